// Inserting pictures and documents and pasting: picture files recognised by
// their signature and fitted to the text area, documents poured in with their
// styles, and pastes of text, RTF and files that undo in one step.
#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Editing.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "document/TableRow.h"
#include "files/DocOpen.h"
#include "files/DocWriter.h"
#include "files/SaveSelection.h"
#include "foundation/FontManager.h"
#include "foundation/Memory.h"
#include "foundation/PNG.h"
#include "panels/SelectionContainer.h"
#include "platform/Clipboard.h"
#include "platform/Gif.h"
#include "platform/Jpeg.h"
#include "shell/ClipboardManager.h"
#include "tests/TestSupport.h"
#include "tests/document/DocDump.h"
#include "tests/document/TableSoundness.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qv {
namespace QV_FILE_NS {

using test::DocText;
using test::DumpDoc;
using test::MakeEditableDoc;
using test::SetParContent;
using test::TextPar;
using test::TScratchFolder;
using test::WriteFile;

TDib PasteTestBitmap(int32_t W, int32_t H) {
    TDib Bitmap;
    Bitmap.SetSize(W, H, 24);
    for (int32_t Y = 0; Y < H; ++Y)
        for (int32_t X = 0; X < W; ++X) Bitmap.SetPixelColor(X, Y, uint32_t((X * 7) << 16 | (Y * 5) << 8 | 0x40));
    return Bitmap;
}

std::string PasteTestPng(int32_t W, int32_t H) {
    TPNGImage Png;
    Png = PasteTestBitmap(W, H);
    TMemory Bytes;
    Png.SaveToStream(Bytes);
    return Bytes.AsText();
}

// A BMP file of a 24-bit bitmap.
std::string PasteTestBmp(int32_t W, int32_t H) {
    const int32_t Stride = (W * 3 + 3) & ~3;
    std::string Out(54 + size_t(Stride) * size_t(H), '\0');
    auto Put32 = [&Out](size_t At, uint32_t V) {
        for (int K = 0; K < 4; ++K) Out[At + size_t(K)] = char((V >> (8 * K)) & 0xFF);
    };
    Out[0] = 'B';
    Out[1] = 'M';
    Put32(2, uint32_t(Out.size()));
    Put32(10, 54);
    Put32(14, 40);
    Put32(18, uint32_t(W));
    Put32(22, uint32_t(H));
    Out[26] = 1;
    Out[28] = 24;
    for (int32_t Y = 0; Y < H; ++Y)
        for (int32_t X = 0; X < W; ++X) Out[54 + size_t(Y) * size_t(Stride) + size_t(X) * 3 + 1] = char(X * 9);
    return Out;
}

std::unique_ptr<TDoc> PasteTestDoc(std::initializer_list<const char*> Texts) {
    auto Doc = MakeEditableDoc();
    Doc->InitNew();
    int32_t I = 0;
    for (const char* T : Texts) SetParContent(*Doc, I++, TextPar(T));
    return Doc;
}

void PasteAndCheckUndo(TDoc& Doc, TPasteData& Data) {
    const std::string Before = DumpDoc(Doc);
    Doc.PerformEdit(14, {&Data});
    ASSERT_TRUE(Doc.Switch(dsEditCommitted));
    const std::string After = DumpDoc(Doc);
    Doc.Undo(true);
    EXPECT_EQ(DumpDoc(Doc), Before);
    Doc.Redo();
    EXPECT_EQ(DumpDoc(Doc), After);
}

// ---------------------------------------------------------------------------
// Pictures from files

TEST(PictureFiles, EachKindLoadsAndJpegIsRecognisedBehindAWrongName) {
    TScratchFolder Folder;
    const TDib Bitmap = PasteTestBitmap(20, 10);
    WriteFile(Folder.File("p.png"), PasteTestPng(20, 10));
    WriteFile(Folder.File("j.png"), EncodeJpeg(Bitmap, 90));   // a JPEG named .png
    WriteFile(Folder.File("g.gif"), EncodeGif(Bitmap));
    WriteFile(Folder.File("b.bmp"), PasteTestBmp(20, 10));
    struct TCase {
        const char* Name;
        uint8_t Kind;
    } Cases[] = {{"p.png", pkPng}, {"j.png", pkJpeg}, {"g.gif", pkPng}, {"b.bmp", pkPng}};
    for (const TCase& C : Cases) {
        TDoc Doc(true);
        TShape* Shape = Doc.CreatePictureFromFile(Folder.File(C.Name), pfkRecognise, pcfNoMessages);
        ASSERT_NE(Shape, nullptr) << C.Name;
        EXPECT_EQ(Shape->Picture->Kind, C.Kind) << C.Name;
        EXPECT_EQ(Shape->Props.GoalWidth, 300) << C.Name;
        EXPECT_EQ(Shape->Props.GoalHeight, 150) << C.Name;
        EXPECT_EQ(Shape->Props.GetProp(spLockAspectRatio, 0), 1) << C.Name;
        EXPECT_EQ(Doc.Shapes.size(), 1u);
    }
}

TEST(PictureFiles, UnreadableFileLeavesNoShape) {
    TScratchFolder Folder;
    WriteFile(Folder.File("x.png"), "not a picture at all, just some words");
    TDoc Doc(true);
    EXPECT_EQ(Doc.CreatePictureFromFile(Folder.File("x.png"), pfkRecognise, pcfNoMessages), nullptr);
    EXPECT_EQ(Doc.CreatePictureFromFile(Folder.File("missing.png"), pfkRecognise, pcfNoMessages), nullptr);
    EXPECT_TRUE(Doc.Shapes.empty());
}

TEST(PictureFiles, FitToAreaShrinksButNeverEnlarges) {
    TDoc Doc(true);
    TShape Shape(&Doc);
    Shape.Props.GoalWidth = 30000;
    Shape.Props.GoalHeight = 15000;
    FitPictureToArea(Shape, 9000, 13000);
    EXPECT_EQ(Shape.Props.ScaleX, 30);
    EXPECT_EQ(Shape.Props.ScaleY, 30);
    Shape.Props.GoalWidth = 1500;
    Shape.Props.GoalHeight = 1500;
    FitPictureToArea(Shape, 9000, 13000);
    EXPECT_EQ(Shape.Props.ScaleX, 100);
}

TEST(PasteFiles, ATextFileWithoutALastLineBreakKeepsItsLastCharacter) {
    TScratchFolder Folder;
    WriteFile(Folder.File("plain.txt"), "hello world");
    auto Doc = PasteTestDoc({"ab"});
    MakePos(0, 1, Doc->Caret);
    TPasteData Data;
    Data.Kind = 1;
    Data.DocFormat = dfText;
    Data.Path = Folder.File("plain.txt");
    PasteAndCheckUndo(*Doc, Data);
    EXPECT_EQ(DocText(*Doc), "a hello world b<2>|");
}

TEST(PictureFiles, PastedPictureFileIsAnInlinePictureThatUndoes) {
    TScratchFolder Folder;
    WriteFile(Folder.File("wide.png"), PasteTestPng(2000, 10));
    auto Doc = PasteTestDoc({"ab"});
    MakePos(0, 1, Doc->Caret);
    TPasteData Data;
    Data.Kind = 1;
    Data.Path = Folder.File("wide.png");
    PasteAndCheckUndo(*Doc, Data);
    EXPECT_EQ(DocText(*Doc), "a<10>b<2>|");
    TShape* Shape = Doc->ShapeAtPos(TDocPos{0, 1, 0, 0});
    ASSERT_NE(Shape, nullptr);
    // Fitted to the text width of the page.
    const TSize Area = Doc->GetTextAreaSize();
    EXPECT_LT(Shape->Props.ScaleX, 100);
    EXPECT_LE(Shape->Props.GoalWidth * Shape->Props.ScaleX / 100, Area.Cx + 300);
}

// ---------------------------------------------------------------------------
// Pouring documents in

TEST(BuildStream, TargetStyleOfTheSameNameWinsAndMissingStylesAreAdded) {
    auto Target = PasteTestDoc({""});
    TStyle* Shared = Target->Styles->Add("Shared");
    const int32_t SharedIndex = Shared->Index();
    MakePos(0, 0, Target->Caret);
    TPasteData Data;
    Data.Kind = 2;
    Data.Buffer.AppendText("{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1\\b\\fs40 Shared;}{\\s5\\i Only Here;}}"
                           "\\pard\\s1 Head\\par\\pard\\s5 Body\\par\\pard tail}");
    PasteAndCheckUndo(*Target, Data);
    EXPECT_EQ(GetParFormatField(Target->Pars[0]->ParFormat, paStyle), SharedIndex);
    const int32_t Added = Target->Styles->IndexOfName("Only Here");
    EXPECT_GE(Added, 0);
    EXPECT_EQ(GetParFormatField(Target->Pars[1]->ParFormat, paStyle), Added);
    EXPECT_EQ(DocText(*Target), "Head<2>|Body<2>|tail<2>|");
}

// ---------------------------------------------------------------------------
// Paste from the clipboard

TClipboardSource PasteTestClipboardText(const std::u16string& Text) {
    TClipboardSource C;
    std::string Bytes;
    for (char16_t U : Text) {
        Bytes += char(U & 0xFF);
        Bytes += char(U >> 8);
    }
    C.SetData(CF_UNICODETEXT, Bytes);
    return C;
}

TEST(PasteClipboard, PlainTextBetweenWordsGetsSmartSpacing) {
    auto Doc = PasteTestDoc({"onetwo"});
    MakePos(0, 3, Doc->Caret);
    TClipboardSource Clip = PasteTestClipboardText(u"mid");
    TPasteData Data;
    Data.DropSource = &Clip;
    PasteAndCheckUndo(*Doc, Data);
    EXPECT_EQ(DocText(*Doc), "one mid two<2>|");

    // Without Smart Cut & Paste (the editor's "Edit" flag) the text goes in as it is.
    struct TRestoreFlags {
        uint32_t Old = EditFlagsOption();
        ~TRestoreFlags() { SetEditFlagsOption(Old); }
    } Restore;
    SetEditFlagsOption(Restore.Old & ~0x20u);
    auto Plain = PasteTestDoc({"onetwo"});
    MakePos(0, 3, Plain->Caret);
    PasteAndCheckUndo(*Plain, Data);
    EXPECT_EQ(DocText(*Plain), "onemidtwo<2>|");
}

TEST(PasteClipboard, NonWholeWordsKeepTheirSpacing) {
    auto Doc = PasteTestDoc({"onetwo"});
    MakePos(0, 3, Doc->Caret);
    TClipboardSource Clip = PasteTestClipboardText(u"mid");
    Clip.SetData(RegisterClipboardFormat("Non-whole Words"), std::string(1, '\0'));
    TPasteData Data;
    Data.DropSource = &Clip;
    PasteAndCheckUndo(*Doc, Data);
    EXPECT_EQ(DocText(*Doc), "onemidtwo<2>|");
}

TEST(PasteClipboard, RtfIsPreferredAndKeepsItsFormatUnlessPastedAsEnvironment) {
    const std::string Rtf = "{\\rtf1\\b bold\\b0}";
    for (int32_t Command : {int32_t(pcPaste), int32_t(pcPasteAsEnvironment)}) {
        auto Doc = PasteTestDoc({"x"});
        MakePos(0, 0, Doc->Caret);
        TClipboardSource Clip = PasteTestClipboardText(u"plain");
        Clip.SetData(RegisterClipboardFormat("Rich Text Format"), Rtf);
        Clip.SetData(RegisterClipboardFormat("HTML Format"), MakeClipboardHtml("<b>html</b>"));
        TPasteData Data;
        Data.DropSource = &Clip;
        Data.Command = Command;
        PasteAndCheckUndo(*Doc, Data);
        if (Command == pcPaste) {
            EXPECT_EQ(DocText(*Doc).substr(0, 4), "bold");
            EXPECT_EQ(Doc->GetParCharFormat(0, 1)[csBold], 1);
        } else {
            EXPECT_EQ(DocText(*Doc).substr(0, 5), "plain");
            EXPECT_NE(Doc->GetParCharFormat(0, 1)[csBold], 1);
        }
    }
}

TEST(PasteClipboard, EmptyTextWithABitmapPastesTheBitmap) {
    auto Doc = PasteTestDoc({"x"});
    MakePos(0, 0, Doc->Caret);
    TClipboardSource Clip = PasteTestClipboardText(u"");
    const std::string Bmp = PasteTestBmp(8, 4);
    Clip.SetData(CF_DIB, BmpFileToPackedDib(Bmp));
    TPasteData Data;
    Data.DropSource = &Clip;
    PasteAndCheckUndo(*Doc, Data);
    EXPECT_EQ(DocText(*Doc), "<10>x<2>|");
    ASSERT_EQ(Doc->Shapes.size(), 1u);
    // Undone, the picture leaves the document's shapes; redone it is back.
    const TShape* Picture = Doc->Shapes.front().get();
    Doc->Undo(true);
    EXPECT_TRUE(Doc->Shapes.empty());
    Doc->Redo();
    ASSERT_EQ(Doc->Shapes.size(), 1u);
    EXPECT_EQ(Doc->Shapes.front().get(), Picture);
    EXPECT_FALSE(Picture->Deleted);
}

TEST(PasteClipboard, DamagedBitmapPastesNothing) {
    auto Doc = PasteTestDoc({"x"});
    TClipboardSource Clip;
    Clip.SetData(CF_DIB, std::string("\x28\0\0\0\xFF\xFF\xFF\x7F", 8));
    TPasteData Data;
    Data.DropSource = &Clip;
    const std::string Before = DumpDoc(*Doc);
    Doc->PerformEdit(14, {&Data});
    EXPECT_EQ(DumpDoc(*Doc), Before);
}

TEST(PasteClipboard, HtmlThatNamesNoLookTakesThePlacesAndBringsNoParagraph) {
    // Paste Special > HTML of one word copied from a web page, into a paragraph
    // written in Arial 14: the word takes that font and size and goes in between
    // the letters, in the same paragraph.
    CreateSharedGraphics();
    const int32_t Arial = FontManager().FindOrAddFont("Arial", AnsiCharset, false);
    for (const char* Html : {"word", "<span>word</span>", "<div>word</div>"}) {
        SCOPED_TRACE(Html);
        auto Doc = PasteTestDoc({"x"});
        SetParContent(*Doc, 0, test::TStreamBuilder().Item(csFont, Arial).Item(csSize, 28).Run("ab").Mark());
        Doc->ClearSelection(0);
        MakePos(0, 1, Doc->Caret);
        TClipboardSource Clip;
        Clip.SetData(RegisterClipboardFormat("HTML Format"), MakeClipboardHtml(Html));
        TPasteData Data;
        Data.DropSource = &Clip;
        Data.Format = RegisterClipboardFormat("HTML Format");
        PasteAndCheckUndo(*Doc, Data);
        EXPECT_EQ(DocText(*Doc), "a word b<2>|");
        const TCharFormat Pasted = Doc->GetCharFormatAt(TDocPos{0, 2, 0, 0});
        EXPECT_EQ(Pasted[csSize], 28);
        EXPECT_EQ(Pasted[csFont], Arial);
    }
}

TEST(PasteClipboard, HtmlBoldAndItalicComeOutSo) {
    // Paste Special > HTML of marked-up words: the marks they carry stay, over
    // the look the place gives them.
    struct TCase {
        const char* Html;
        int32_t Slot;
    } Cases[] = {{"<b>word</b>", csBold}, {"<strong>word</strong>", csBold}, {"<i>word</i>", csItalic},
                 {"<p><b>word</b></p>", csBold}, {"<span style=\"font-weight:bold\">word</span>", csBold},
                 {"<meta charset='utf-8'><b>word</b>", csBold},
                 {"<html><body>\n<!--StartFragment--><b>word</b><!--EndFragment-->\n</body></html>", csBold}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Html);
        auto Doc = PasteTestDoc({"x"});
        SetParContent(*Doc, 0, test::TStreamBuilder().Item(csBold, 0).Item(csItalic, 0).Run("ab").Mark());
        Doc->ClearSelection(0);
        MakePos(0, 1, Doc->Caret);
        Doc->UpdateTypingFormats(Doc->Caret, true);
        TClipboardSource Clip;
        Clip.SetData(RegisterClipboardFormat("HTML Format"), MakeClipboardHtml(C.Html));
        TPasteData Data;
        Data.DropSource = &Clip;
        Data.Format = RegisterClipboardFormat("HTML Format");
        PasteAndCheckUndo(*Doc, Data);
        const WideString Text = Doc->ParDisplayText(0);
        const size_t At = Text.find(u"word");
        ASSERT_NE(At, WideString::npos);
        EXPECT_EQ(Doc->GetCharFormatAt(TDocPos{0, int32_t(At) + 1, 0, 0})[C.Slot], 1);
        EXPECT_NE(Doc->GetCharFormatAt(TDocPos{0, 0, 0, 0})[C.Slot], 1);
    }
}

TEST(ClipboardHtml, OffsetsAreCheckedAgainstTheBlock) {
    const std::string Block = MakeClipboardHtml("<p>hi</p>");
    EXPECT_NE(ClipboardHtmlBody(Block).find("<p>hi</p>"), std::string::npos);
    EXPECT_EQ(ClipboardHtmlBody("Version:0.9\r\nStartHTML:999999\r\n<p>x</p>"), "Version:0.9\r\nStartHTML:999999\r\n<p>x</p>");
}

// ---------------------------------------------------------------------------
// Paste into tables

// "before", a table of Rows rows of two cells (texts r<row>c<cell>), "after"
// (without it the table ends the document).
std::unique_ptr<TDoc> PasteTableDoc(int32_t Rows, const char* Prefix, bool After = true) {
    auto Doc = PasteTestDoc({"before"});
    int32_t I = 1;
    for (int32_t Row = 0; Row < Rows; ++Row) {
        TTableRow* Record = Doc->AddTableRow();
        for (int32_t Cell = 0; Cell < 2; ++Cell) {
            const std::string Text = std::string(Prefix) + std::to_string(Row) + std::to_string(Cell);
            TPar& P = SetParContent(*Doc, I++, test::TStreamBuilder().Run(Text).Item(icCellEnd, 0));
            SetParFormatField(P.ParFormat, paTableLevel, 1);
            Record->Cells.push_back(TTableCell{1440 * (Cell + 1)});
        }
        TPar& End = SetParContent(*Doc, I++, test::TStreamBuilder().Item(icRowEnd, Record->Ref()));
        SetParFormatField(End.ParFormat, paTableLevel, 1);
    }
    if (After) SetParContent(*Doc, I, TextPar("after"));
    return Doc;
}

// Gives every cell of the source a border, shading and vertical alignment of its own.
void PasteTestFormatCells(TDoc& Doc) {
    int32_t N = 0;
    for (const auto& Row : Doc.TableRows)
        for (TTableCell& Cell : Row->Cells) {
            ++N;
            Cell.Format.Borders[1] = TBorderLine{15, 1, 0x0000FF, 0};
            Cell.Format.Background = 0x00FF00 + N;
            Cell.Format.VerticalAlign = uint8_t(1 + N % 2);
        }
}

// The RTF of a table copied as rows (kind 2), columns (kind 1) or cells (kind 0).
void PasteTestCopyTable(TPasteData& Data, int32_t Rows, int32_t Kind, bool Formatted = false) {
    auto Source = PasteTableDoc(Rows, "s");
    if (Formatted) PasteTestFormatCells(*Source);
    Source->FileState.TableSelectionCopy = true;
    Source->FileState.TableSelectionKind = Kind;
    TDocSavingOptions Request;
    Request.ToMemory = 1;
    Request.Output = &Data.Buffer;
    RangeFromOffsets(1, 0, 3 * Rows, 1, Request.Range);
    ASSERT_EQ(WriteDocument(*Source, Request), WriteSucceeded);
    Data.Kind = 2;
}

TEST(PasteTables, CopiedRowGoesBeforeTheCaretsRow) {
    auto Doc = PasteTableDoc(2, "t");
    MakePos(4, 0, Doc->Caret);   // first cell of the second row
    TPasteData Data;
    PasteTestCopyTable(Data, 1, 2);
    PasteAndCheckUndo(*Doc, Data);
    EXPECT_EQ(DocText(*Doc), "before<2>|t00<4>|t01<4>|<5>|s00<4>|s01<4>|<5>|t10<4>|t11<4>|<5>|after<2>|");
}

TEST(PasteTables, RowsPastedAtARowKeepItsMarksAndTheirOwnBookmarks) {
    // A note-like bookmark opening the second row's first cell stays with that cell;
    // a bookmark from the first row's end into the second row is copied whole.
    auto Doc = PasteTableDoc(2, "t");
    auto Opening = std::make_unique<TField>(fkBookmark);
    Opening->CodeText = u"Opening";
    Doc->WrapRangeInField(std::move(Opening), 4, 0, 4, 3);
    auto Across = std::make_unique<TField>(fkBookmark);
    Across->CodeText = u"Across";
    Doc->WrapRangeInField(std::move(Across), 3, 0, 4, 2);
    Doc->RebuildFieldIndex();
    TPasteData Data;
    Data.Kind = 2;
    TDocSavingOptions Request;
    Request.ToMemory = 1;
    Request.Output = &Data.Buffer;
    RangeFromOffsets(1, 0, 6, 1, Request.Range);
    Doc->FileState.TableSelectionCopy = true;
    Doc->FileState.TableSelectionKind = 2;
    {
        TStateSwitchGuard Writing(*Doc, dsWritingClipboardPart, true);
        ASSERT_EQ(WriteDocument(*Doc, Request), WriteSucceeded);
    }
    Doc->FileState.TableSelectionCopy = false;
    MakePos(4, 0, Doc->Caret);   // first cell of the second row
    PasteAndCheckUndo(*Doc, Data);
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
    EXPECT_EQ(DocText(*Doc), "before<2>|t00<4>|t01<4>|<5>|t00<4>|t01<4>|<5>|t10<4>|t11<4>|<5>|t10<4>|t11<4>|<5>|after<2>|");
    Doc->RebuildFieldIndex();
    TField* Kept = Doc->FindBookmark("Opening");
    ASSERT_TRUE(Kept);
    EXPECT_EQ(Kept->Range.Start.Par, 10);
}

TEST(PasteTables, CellsAtTheLastRowAddARowAndKeepTheWidths) {
    auto Doc = PasteTableDoc(2, "t");
    MakePos(4, 0, Doc->Caret);
    TPasteData Data;
    PasteTestCopyTable(Data, 2, 0);
    PasteAndCheckUndo(*Doc, Data);
    EXPECT_EQ(DocText(*Doc), "before<2>|t00<4>|t01<4>|<5>|s00<4>|s01<4>|<5>|s10<4>|s11<4>|<5>|after<2>|");
    ASSERT_EQ(Doc->TableRows.size(), 3u);
    for (const auto& Row : Doc->TableRows) {
        ASSERT_EQ(Row->Cells.size(), 2u);
        EXPECT_EQ(Row->Cells[1].RightEdge, 2880);
    }
}

TEST(PasteTables, AWordCopiedWithoutItsMarkFillsEachSelectedCell) {
    // Copied from inside a paragraph, the word comes without a mark; pasted over
    // whole cells of two rows it takes the place of each cell's text.
    auto Source = PasteTableDoc(1, "s");
    TPasteData Data;
    TDocSavingOptions Request;
    Request.ToMemory = 1;
    Request.Output = &Data.Buffer;
    RangeFromOffsets(4, 0, 4, 3, Request.Range);   // "aft"
    ASSERT_EQ(WriteDocument(*Source, Request), WriteSucceeded);
    Data.Kind = 2;
    auto Doc = PasteTableDoc(2, "t");
    Doc->Selection->SetSingleRange(1, 0, 5, Doc->ParLength(5));
    Doc->Caret = Doc->Selection->GetRange(0)->Start;
    Doc->SelectionChanged();
    PasteAndCheckUndo(*Doc, Data);
    EXPECT_EQ(DocText(*Doc), "before<2>|aft<4>|aft<4>|<5>|aft<4>|aft<4>|<5>|after<2>|");
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
}

TEST(PasteTables, CellsPastTheEndOfATableThatEndsTheDocumentAddRows) {
    // The caret in the last row of a table with nothing after it; three copied
    // rows need two more rows.
    auto Doc = PasteTableDoc(2, "t", false);
    MakePos(4, 0, Doc->Caret);
    TPasteData Data;
    PasteTestCopyTable(Data, 3, 0);
    PasteAndCheckUndo(*Doc, Data);
    EXPECT_EQ(DocText(*Doc), "before<2>|t00<4>|t01<4>|<5>|s00<4>|s01<4>|<5>|s10<4>|s11<4>|<5>|s20<4>|s21<4>|<5>|");
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
}

TEST(PasteTables, ParagraphsPastedOverARowEndLandAfterTheTableOutsideIt) {
    // The selection runs from the row end's paragraph to the start of the one
    // after the table: the row end stays, and the pasted paragraphs go after it
    // as body text, not at the row end's table level in no cell (where no page
    // showed them).
    auto Source = PasteTestDoc({"aa", "bb", "cc"});
    TPasteData Data;
    TDocSavingOptions Request;
    Request.ToMemory = 1;
    Request.Output = &Data.Buffer;
    RangeFromOffsets(0, 1, 2, 1, Request.Range);
    ASSERT_EQ(WriteDocument(*Source, Request), WriteSucceeded);
    Data.Kind = 2;
    auto Doc = PasteTableDoc(1, "t");
    Doc->Selection->SetSingleRange(3, 0, 4, 0);
    Doc->Caret = Doc->Selection->GetRange(0)->Start;
    Doc->SelectionChanged();
    PasteAndCheckUndo(*Doc, Data);
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
    EXPECT_EQ(test::TableStructureError(*Doc), "");
    EXPECT_EQ(test::UnplacedParagraphError(*Doc), "");
    for (int32_t P = 4; P < Doc->StoryParCounts[stMain]; ++P) EXPECT_FALSE(Doc->IsTablePar(P)) << "paragraph " << P;
}

TEST(PasteTables, UndoTakesBackPastedCellFormatsAndRedoBringsThemAgain) {
    struct TCase {
        const char* Name;
        int32_t Kind;      // what the copy was: 0 cells, 1 columns, 2 rows
        int32_t CaretPar;
        const char* Text;
    };
    const TCase Cases[] = {
        {"cells over cells", 0, 4, "before<2>|t00<4>|t01<4>|<5>|s00<4>|s01<4>|<5>|after<2>|"},
        {"new columns", 1, 1, "before<2>|s00<4>|s01<4>|t00<4>|t01<4>|<5>|t10<4>|t11<4>|<5>|after<2>|"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto Doc = PasteTableDoc(2, "t");
        MakePos(C.CaretPar, 0, Doc->Caret);
        TPasteData Data;
        PasteTestCopyTable(Data, 1, C.Kind, true);
        PasteAndCheckUndo(*Doc, Data);
        EXPECT_EQ(DocText(*Doc), C.Text);
        const TTableRow* Row = Doc->GetTableRow(C.CaretPar);
        ASSERT_TRUE(Row);
        ASSERT_GE(Row->Cells.size(), 2u);
        // The pasted cells carry the source's formats; a target cell keeps its default one.
        EXPECT_EQ(Row->Cells[0].Format.Background, 0x00FF00 + 1);
        EXPECT_EQ(Row->Cells[1].Format.Background, 0x00FF00 + 2);
        EXPECT_GT(Row->Cells[0].Format.Borders[1].Width, 0);
        if (C.Kind == 1) {
            ASSERT_EQ(Row->Cells.size(), 4u);
            EXPECT_EQ(Row->Cells[2].Format.Background, TTableCellFormat{}.Background);
            EXPECT_EQ(Row->Cells[3].RightEdge, 2880 + 2880);
        }
    }
}

TEST(PasteTables, CellsThatNoRowClosesPasteAsParagraphs) {
    // Rows copied as earlier copies wrote them: each first cell ends, its second
    // cell and the row are gone. Into a cell and into text alike, the text comes
    // in as paragraphs, and every cell still belongs to a row.
    const std::string Rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}{\\info{\\tblseltype2}}\\pard\\plain\\f0"
                            "\\fs24\\intbl r1a\\cell\n\\pard r1b\\par\n\\par\n\\intbl r2a\\cell\n\\pard r2b\\par\n"
                            "\\par\n}";
    struct TCase {
        const char* Where;
        std::unique_ptr<TDoc> Doc;
        int32_t Par;
        const char* Text;
    } Cases[] = {
        {"in a table", PasteTableDoc(2, "t"), 4, "before<2>|t00<4>|t01<4>|<5>|r1a<2>|r1b<2>|<2>|r2a<2>|r2b<2>|t10<4>|t11<4>|<5>|after<2>|"},
        {"in text", PasteTestDoc({"x"}), 0, "r1a<2>|r1b<2>|<2>|r2a<2>|r2b<2>|x<2>|"},
    };
    for (TCase& C : Cases) {
        SCOPED_TRACE(C.Where);
        MakePos(C.Par, 0, C.Doc->Caret);
        TPasteData Data;
        Data.Kind = 2;
        Data.Buffer.AssignText(Rtf);
        PasteAndCheckUndo(*C.Doc, Data);
        EXPECT_EQ(DocText(*C.Doc), C.Text);
        EXPECT_EQ(test::TableStructureError(*C.Doc), "");
    }
}

// What Copy puts on the clipboard for the document's selection, through the
// program's own clipboard container (every format but the web page).
TClipboardSource PasteTestCopySelection(TDoc& Doc) {
    const auto Saved = SelectionSaveServices().MakeSelectionContainer;
    InstallSelectionContainer();
    TClipboardSource Clip;
    TClipboardManager& M = ClipboardManager();
    for (int32_t Format : M.SelectionFormats(Doc)) {
        if (Format == M.HtmlFormat) continue;
        std::string Bytes = M.RenderSelectionFormat(Doc, Format);
        if (!Bytes.empty()) Clip.SetData(Format, std::move(Bytes));
    }
    SelectionSaveServices().MakeSelectionContainer = Saved;
    return Clip;
}

TEST(PasteTables, CellsPastedOverAWholeRowAfterBodyTextStayInTheirCells) {
    // A row's cells copied and pasted at its first cell replace all of its cells,
    // which leaves only the row end before the pasted cells go in. A cell of two
    // paragraphs kept its first one in the table only when a table paragraph came
    // before the row: after body text it took that text's level, and the cells
    // before it belonged to no row.
    auto Doc = test::ReadRtfText("{\\rtf1\\ansi before\\par\\trowd\\cellx1440\\cellx2880\\intbl a\\cell b1\\par "
                                 "b2\\cell\\row\\pard after\\par}");
    ASSERT_TRUE(Doc);
    Doc->SetSwitch(dsHeadless, false);
    ASSERT_EQ(DocText(*Doc), "before<2>|a<4>|b1<2>|b2<4>|<5>|after<2>|");
    // The row's cells with an empty range in the text before it (a click with Ctrl
    // held): no selection of whole cells, so the paste puts cells over cells.
    Doc->Selection->SetSingleRange(0, 0, 0, 0);
    TDocRange Row;
    RangeFromOffsets(1, 0, 3, Doc->ParLength(3), Row);
    Doc->Selection->InsertRange(1, Row);
    Doc->Caret = TDocPos{0, 0};
    Doc->SelectionChanged();
    TClipboardSource Clip = PasteTestCopySelection(*Doc);
    Doc->ClearSelection(0);
    MakePos(1, 0, Doc->Caret);
    TPasteData Data;
    Data.DropSource = &Clip;
    Data.Command = pcPaste;
    PasteAndCheckUndo(*Doc, Data);
    EXPECT_EQ(DocText(*Doc), "before<2>|a<4>|b1<2>|b2<4>|<5>|after<2>|");
    for (int32_t P = 1; P <= 4; ++P) EXPECT_TRUE(Doc->IsTablePar(P)) << "paragraph " << P;
    EXPECT_EQ(test::TableStructureError(*Doc), "");
}

TEST(PasteTables, RowsPastedOverASelectionFromTextIntoACellGoWhereTheCaretWouldBe) {
    // A selection from body text into a cell is not taken out: typing goes at its
    // end. A copied row pasted over it went there as the rows of a table of its
    // own, in the middle of the cell's text, and cut that cell's row in two.
    auto Doc = PasteTableDoc(2, "t");
    Doc->Selection->SetSingleRange(0, 0, 0, 0);
    TDocRange Row;
    RangeFromOffsets(4, 0, 5, Doc->ParLength(5), Row);
    Doc->Selection->InsertRange(1, Row);
    Doc->Caret = TDocPos{0, 0};
    Doc->SelectionChanged();
    TClipboardSource Clip = PasteTestCopySelection(*Doc);
    Doc->Selection->SetSingleRange(0, 2, 1, 2);
    Doc->Caret = TDocPos{0, 2};
    Doc->SelectionChanged();
    TPasteData Data;
    Data.DropSource = &Clip;
    Data.Command = pcPaste;
    PasteAndCheckUndo(*Doc, Data);
    EXPECT_EQ(test::TableStructureError(*Doc), "");
    // At a caret in a cell the copied cells go over the row's cells.
    EXPECT_EQ(DocText(*Doc), "before<2>|t10<4>|t11<4>|<5>|t10<4>|t11<4>|<5>|after<2>|");
}

TEST(PasteTables, CellTextWithoutItsRowPastedAsNewRowsGoesIntoTheCell) {
    // Copied from inside a cell through its end, the cell's paragraphs come
    // without their row; Paste Options still offers the table commands. As new
    // rows, they went in at the start of the caret's row, not where the caret
    // is (and a paragraph copied at body level stood there in no cell).
    auto Doc = test::ReadRtfText("{\\rtf1\\ansi before\\par\\trowd\\cellx1440\\cellx2880\\intbl a\\cell b1\\par "
                                 "b2\\cell\\row\\pard after\\par}");
    ASSERT_TRUE(Doc);
    Doc->SetSwitch(dsHeadless, false);
    ASSERT_EQ(DocText(*Doc), "before<2>|a<4>|b1<2>|b2<4>|<5>|after<2>|");
    Doc->Selection->SetSingleRange(2, 1, 4, 0);
    Doc->Caret = TDocPos{2, 1};
    Doc->SelectionChanged();
    TClipboardSource Clip = PasteTestCopySelection(*Doc);
    ASSERT_FALSE(Clip.GetData(ClipboardManager().TableSelectionTypeFormat).empty());
    Doc->ClearSelection(0);
    MakePos(1, 1, Doc->Caret);
    Doc->SelectionChanged();
    TPasteData Data;
    Data.DropSource = &Clip;
    Data.Command = pcPasteAsNewRows;
    PasteAndCheckUndo(*Doc, Data);
    EXPECT_EQ(test::TableStructureError(*Doc), "");
    EXPECT_EQ(DocText(*Doc), "before<2>|a1<2>|b2<4>|b1<2>|b2<4>|<5>|after<2>|");
}

TEST(PasteTables, ParagraphsPastedOverTheParagraphBeforeATableStayBeforeIt) {
    // Pasted over a whole paragraph that stands right before a table, its mark
    // included: the mark went with it, the pasted paragraphs went into the
    // table's first cell, and one that ended inside a cell where it was copied
    // joined that cell's first paragraph.
    auto Doc = test::ReadRtfText("{\\rtf1\\ansi intro\\par\\trowd\\cellx1440\\cellx2880\\intbl a1\\par "
                                 "a2\\cell b\\cell\\row\\pard after\\par}");
    ASSERT_TRUE(Doc);
    Doc->SetSwitch(dsHeadless, false);
    TPasteData Data;
    TDocSavingOptions Request;
    Request.ToMemory = 1;
    Request.Output = &Data.Buffer;
    RangeFromOffsets(0, 2, 2, 1, Request.Range);   // "tro", "a1" and the "a" of "a2"
    ASSERT_EQ(WriteDocument(*Doc, Request), WriteSucceeded);
    Data.Kind = 2;
    Doc->Selection->SetSingleRange(0, 0, 0, Doc->ParLength(0));
    Doc->Caret = TDocPos{0, 0};
    Doc->SelectionChanged();
    PasteAndCheckUndo(*Doc, Data);
    EXPECT_EQ(test::TableStructureError(*Doc), "");
    EXPECT_EQ(DocText(*Doc), "tro<2>|a1<2>|a<2>|a1<2>|a2<4>|b<4>|<5>|after<2>|");
    for (int32_t P = 0; P <= 2; ++P) EXPECT_FALSE(Doc->IsTablePar(P)) << "paragraph " << P;
}

TEST(PasteTables, CellTextPastedOverTheTablesLastRowAndPastItStandsOutsideTheTable) {
    // A first cell and part of the second, copied without their row, pasted over
    // the whole last row and on into the paragraph after the table: the row goes,
    // so there is no cell left to go into. The pasted paragraphs took the table
    // level of the selection's start and stood as table text that no cell ended.
    auto Doc = test::ReadRtfText("{\\rtf1\\ansi before\\par\\trowd\\cellx1440\\cellx2880\\intbl a\\cell b\\cell\\row"
                                 "\\trowd\\cellx1440\\cellx2880\\intbl c\\cell d1\\par d2\\cell\\row\\pard after\\par}");
    ASSERT_TRUE(Doc);
    Doc->SetSwitch(dsHeadless, false);
    ASSERT_EQ(DocText(*Doc), "before<2>|a<4>|b<4>|<5>|c<4>|d1<2>|d2<4>|<5>|after<2>|");
    Doc->Selection->SetSingleRange(4, 0, 6, 1);   // "c", its cell end, "d1" and the "d" of "d2"
    Doc->Caret = TDocPos{4, 0};
    Doc->SelectionChanged();
    TClipboardSource Clip = PasteTestCopySelection(*Doc);
    Doc->Selection->SetSingleRange(4, 0, 8, 0);   // the last row whole, up to "after"
    Doc->Caret = TDocPos{4, 0};
    Doc->SelectionChanged();
    TPasteData Data;
    Data.DropSource = &Clip;
    Data.Command = pcPaste;
    PasteAndCheckUndo(*Doc, Data);
    EXPECT_EQ(test::TableStructureError(*Doc), "");
    EXPECT_EQ(DocText(*Doc), "before<2>|a<4>|b<4>|<5>|c<2>|d1<2>|dafter<2>|");
    for (int32_t P = 4; P < Doc->StoryParCounts[stMain]; ++P) EXPECT_FALSE(Doc->IsTablePar(P)) << "paragraph " << P;
}

TEST(PasteTables, PastedParagraphsKeepTheFormatTheyShare) {
    // A stream names a paragraph's format only where it differs from the one
    // before: a copied row's cells, or two centred paragraphs, keep theirs.
    auto Source = PasteTableDoc(1, "s", false);
    SetParContent(*Source, 4, TextPar("c1"));
    SetParContent(*Source, 5, TextPar("c2"));
    SetParContent(*Source, 6, TextPar("end"));
    for (int32_t P : {4, 5}) SetParFormatField(Source->Pars[size_t(P)]->ParFormat, paAlignment, 1);
    for (const TDocRange& Range : {TDocRange{{1, 0, 0, 0}, {2, 4, 0, 0}}, TDocRange{{4, 0, 0, 0}, {6, 3, 0, 0}}}) {
        TPasteData Data;
        TDocSavingOptions Request;
        Request.ToMemory = 1;
        Request.Output = &Data.Buffer;
        Request.Flags = dsfCopy;
        Request.Range = Range;
        ASSERT_EQ(WriteDocument(*Source, Request), WriteSucceeded);
        Data.Kind = 2;
        auto Doc = PasteTestDoc({"x"});
        MakePos(0, 0, Doc->Caret);
        PasteAndCheckUndo(*Doc, Data);
        SCOPED_TRACE(DocText(*Doc));
        if (Range.Start.Par == 1) {
            EXPECT_EQ(DocText(*Doc).substr(0, 17), "s00<4>|s01<4>|<5>");
            for (int32_t P : {0, 1, 2}) EXPECT_TRUE(Doc->IsTablePar(P)) << P;
            EXPECT_EQ(test::TableStructureError(*Doc), "");
        } else {
            for (int32_t P : {0, 1}) EXPECT_EQ(GetParFormatField(Doc->Pars[size_t(P)]->ParFormat, paAlignment), 1) << P;
        }
    }
}

// A field over a section break ends after the break, the last character of its
// paragraph. Pasted over that paragraph, the field goes with the text it holds:
// its end's place was refused as outside the paragraph, and the paste failed.
TEST(PasteFields, AFieldEndingAfterASectionBreakGoesWithTheTextPastedOver) {
    auto Doc = test::ReadRtfText("{\\rtf1 one\\sect two\\par}");
    ASSERT_TRUE(Doc);
    Doc->SetSwitch(dsHeadless, false);
    ASSERT_EQ(Doc->Sections.size(), 2u);
    auto Field = std::make_unique<TField>(fkField);
    Field->FieldType = ftNumWords;
    Field->CodeText = u"NUMWORDS";
    Doc->WrapRangeInField(std::move(Field), 0, 1, 0, Doc->ParLength(0));
    Doc->RebuildFieldIndex();
    ASSERT_EQ(test::DocInvariantError(*Doc), "");
    TClipboardSource Clip = PasteTestClipboardText(u"new");
    TPasteData Data;
    Data.DropSource = &Clip;
    Doc->Selection->SetSingleRange(0, 0, 0, Doc->ParLength(0));
    Doc->Caret = TDocPos{0, 0};
    Doc->SelectionChanged();
    PasteAndCheckUndo(*Doc, Data);
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
    EXPECT_EQ(DocText(*Doc).substr(0, 3), "new");
    Doc->RebuildFieldIndex();
    EXPECT_TRUE(Doc->Fields.empty());
}

TEST(PasteFields, ABookmarkCopiedUpToACellsEndEndsWithThePastedText) {
    // Copied from inside a row up to its row end, a bookmark that reaches into the
    // next row ends after the last copied cell's mark, which the paste into a
    // cell leaves out: its end was left out with it, and the pasted bookmark
    // never ended.
    auto Doc = PasteTableDoc(2, "t");
    auto Mark = std::make_unique<TField>(fkBookmark);
    Mark->CodeText = u"Across";
    Doc->WrapRangeInField(std::move(Mark), 2, 1, 4, 2);
    Doc->RebuildFieldIndex();
    Doc->Selection->SetSingleRange(1, 1, 3, 0);
    Doc->Caret = TDocPos{1, 1};
    Doc->SelectionChanged();
    TClipboardSource Clip = PasteTestCopySelection(*Doc);
    Doc->ClearSelection(0);
    MakePos(5, 1, Doc->Caret);
    Doc->SelectionChanged();
    TPasteData Data;
    Data.DropSource = &Clip;
    Data.Command = pcPaste;
    PasteAndCheckUndo(*Doc, Data);
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
    EXPECT_EQ(DocText(*Doc), "before<2>|t00<4>|t01<4>|<5>|t10<4>|t00<2>|t0111<4>|<5>|after<2>|");
    Doc->RebuildFieldIndex();
    ASSERT_EQ(Doc->Bookmarks.size(), 2u);
    for (const TField* B : Doc->Bookmarks) EXPECT_LT(ComparePos(B->Range.Start, B->Range.End), 0) << WideToAnsi(B->CodeText);
}

// Paragraphs that open with a note reference, pasted where a field starts: the
// reference opens outside every other field, so it goes in before the field's
// start. Put in after it, normalising moved the reference's start in front of
// the field's and undo took the field's start away with the pasted paragraphs.
TEST(PasteFields, ParagraphsOpeningWithANoteReferencePastedAtAFieldsStartUndoExactly) {
    auto Doc = test::ReadRtfText("{\\rtf1 one two\\par three\\par}");
    ASSERT_TRUE(Doc);
    Doc->SetSwitch(dsHeadless, false);
    auto Field = std::make_unique<TField>(fkField);
    Field->FieldType = ftNumWords;
    Field->CodeText = u"NUMWORDS";
    Doc->WrapRangeInField(std::move(Field), 0, 0, 0, 3);
    Doc->RebuildFieldIndex();
    ASSERT_EQ(test::DocInvariantError(*Doc), "");
    TClipboardSource Clip;
    Clip.SetData(RegisterClipboardFormat("Rich Text Format"),
                 "{\\rtf1 {\\super\\chftn}{\\footnote\\pard{\\super\\chftn} note}\\par pasted}");
    TPasteData Data;
    Data.DropSource = &Clip;
    Doc->ClearSelection(0);
    MakePos(0, 0, Doc->Caret);
    Doc->SelectionChanged();
    PasteAndCheckUndo(*Doc, Data);
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
    Doc->Undo(true);
    Doc->RebuildFieldIndex();
    ASSERT_EQ(Doc->Fields.size(), 1u);
    EXPECT_EQ(Doc->Fields.front()->Range.Start.Offset, 0);
    EXPECT_EQ(Doc->Fields.front()->Range.End.Offset, 3);
}

TEST(PasteFields, SmartSpacingLeavesTheSpacesAroundAFieldMark) {
    // The pasted field's result ends in a paragraph of one space, its end mark
    // after it, and goes in before " two": smart spacing took out both spaces and
    // the end mark between them, and the field never ended.
    const bool Smart = SmartCutAndPasteOption();
    SetSmartCutAndPasteOption(true);
    auto Doc = PasteTestDoc({"one two"});
    TPasteData Data;
    const std::string Rtf = "{\\rtf1 {\\field{\\*\\fldinst NUMPAGES}{\\fldrslt x\\par  }}}";
    Data.Buffer.Append(Rtf.data(), int32_t(Rtf.size()));
    Data.Kind = 2;
    MakePos(0, 3, Doc->Caret);
    PasteAndCheckUndo(*Doc, Data);
    SetSmartCutAndPasteOption(Smart);
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
    EXPECT_EQ(DocText(*Doc), "onex<2>|  two<2>|");
}

// A copy ends the bookmarks still open at its end after the note that holds
// their start, or holds the end of a bookmark begun before the note: read so,
// the bookmark went from one story into the other, and ended before it started.
TEST(PasteFields, ABookmarkCrossingANoteStaysInTheStoryItStartsIn) {
    const char* const Sources[] = {
        "{\\rtf1 {\\*\\bkmkstart Top}x{\\footnote \\chftn {\\*\\bkmkstart In}note} y{\\*\\bkmkend In}{\\*\\bkmkend Top}\\par}",
        "{\\rtf1 {\\*\\bkmkstart In}x{\\footnote \\chftn no{\\*\\bkmkend In}te} y\\par}",
    };
    for (const char* Rtf : Sources) {
        SCOPED_TRACE(Rtf);
        auto Doc = PasteTestDoc({"one two"});
        TPasteData Data;
        Data.Buffer.Append(Rtf, int32_t(std::strlen(Rtf)));
        Data.Kind = 2;
        MakePos(0, 3, Doc->Caret);
        PasteAndCheckUndo(*Doc, Data);
        EXPECT_EQ(test::DocInvariantError(*Doc), "");
        Doc->RebuildFieldIndex();
        int32_t Bookmarks = 0;
        for (const auto& F : Doc->Fields) {
            if (F->Kind != fkBookmark) continue;
            ++Bookmarks;
            TDocRange R;
            Doc->GetFieldRange(*F, R);
            EXPECT_EQ(Doc->StoryOfPar(R.Start.Par), Doc->StoryOfPar(R.End.Par)) << WideToAnsi(F->CodeText);
        }
        EXPECT_GT(Bookmarks, 0);
    }
}

// Text that goes in where a note reference starts goes in before it: typed,
// pasted or dropped there, it went inside the reference, which then ran over it
// (over lines and columns, the layout took those lines for the note's and left
// the paragraph on no page).
TEST(PasteFields, TextPutInWhereANoteReferenceStartsStandsBeforeIt) {
    for (int Way = 0; Way < 3; ++Way) {
        SCOPED_TRACE(Way);
        auto Doc = test::ReadRtfText("{\\rtf1 one two{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} "
                                     "note} three\\par}");
        ASSERT_TRUE(Doc);
        Doc->SetSwitch(dsHeadless, false);
        const int32_t Reference = 7;
        const std::string Before = DumpDoc(*Doc);
        Doc->ClearSelection(0);
        MakePos(0, Reference, Doc->Caret);
        Doc->SelectionChanged();
        if (Way == 0) {
            AnsiString Typed = "xy";
            int32_t Flags = 0;
            Doc->PerformEdit(13, {&Typed, &Flags});
        } else if (Way == 1) {
            TPasteData Data;
            const std::string Rtf = "{\\rtf1 xy}";
            Data.Buffer.Append(Rtf.data(), int32_t(Rtf.size()));
            Data.Kind = 2;
            Doc->PerformEdit(14, {&Data});
        } else {
            TDocPos A{0, 9, 0, 0}, B{0, 14, 0, 0}, To{0, Reference, 0, 0};   // "three"
            int32_t Copy = 0;
            Doc->PerformEdit(18, {nullptr, &A, &B, &To, &Copy});
        }
        Doc->RebuildFieldIndex();
        TField* Ref = nullptr;
        for (const auto& F : Doc->Fields)
            if (F->Kind == fkNoteRef) Ref = F.get();
        ASSERT_TRUE(Ref);
        TDocRange R;
        Doc->GetFieldRange(*Ref, R);
        EXPECT_EQ(R.End.Offset - R.Start.Offset, 1);
        EXPECT_GT(R.Start.Offset, Reference);
        Doc->Undo(true);
        EXPECT_EQ(DumpDoc(*Doc), Before);
    }
}

// ---------------------------------------------------------------------------
// Dragging

TEST(CopyOrMoveRange, DropInsideTheSourceDoesNothingElsewhereItMoves) {
    auto Doc = PasteTestDoc({"alpha beta gamma"});
    TDocPos A{0, 0, 0, 0}, B{0, 5, 0, 0}, Inside{0, 2, 0, 0}, End{0, 16, 0, 0};
    int32_t Move = 0x4000 | isSmartSpacing;
    const std::string Before = DumpDoc(*Doc);
    Doc->PerformEdit(18, {nullptr, &A, &B, &Inside, &Move});
    EXPECT_EQ(DumpDoc(*Doc), Before);
    Doc->PerformEdit(18, {nullptr, &A, &B, &End, &Move});
    ASSERT_TRUE(Doc->Switch(dsEditCommitted));
    EXPECT_EQ(DocText(*Doc), "beta gamma alpha<2>|");
    Doc->Undo(true);
    EXPECT_EQ(DumpDoc(*Doc), Before);
}

// Paragraphs that end a section pasted over a selection that runs from the first
// section through the end of the text: the pasted section is the document's
// before its break goes in, and the delete that gives the first section's
// settings to the whole text counted it among the sections of the text, so the
// paste failed ("Section format change for sections that are not there.") and
// left the section behind. It pastes, and undo and redo are exact.
TEST(PasteSections, ASectionPastedOverTheEndOfTheTextOfTwoSectionsPastes) {
    auto Doc = test::ReadRtfText("{\\rtf1 one\\par two\\sect three\\par four}");
    ASSERT_TRUE(Doc);
    Doc->SetSwitch(dsHeadless, false);
    ASSERT_EQ(Doc->Sections.size(), 2u);
    const int32_t Last = Doc->StoryParCounts[stMain] - 1;
    TClipboardSource Clip;
    Clip.SetData(RegisterClipboardFormat("Rich Text Format"), "{\\rtf1 pasted\\sect tail}");
    TPasteData Data;
    Data.DropSource = &Clip;
    Doc->Selection->SetSingleRange(0, 1, Last, Doc->ParLength(Last));
    Doc->Caret = TDocPos{0, 1};
    Doc->SelectionChanged();
    const std::string Before = DumpDoc(*Doc);
    Doc->PerformEdit(14, {&Data});
    ASSERT_TRUE(Doc->Switch(dsEditCommitted));
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
    EXPECT_NE(DocText(*Doc).find("pasted"), std::string::npos) << DocText(*Doc);
    const std::string After = DumpDoc(*Doc);
    Doc->Undo(true);
    EXPECT_EQ(DumpDoc(*Doc), Before);
    Doc->Redo();
    EXPECT_EQ(DumpDoc(*Doc), After);
}

// Mirrored margins and facing pages hold for the whole document. A section pasted
// from a document without them kept its own settings, and its pages alone were
// laid out unmirrored.
TEST(PasteSections, APastedSectionTakesTheDocumentsFacingPages) {
    auto Doc = test::ReadRtfText("{\\rtf1\\facingp\\margmirror one\\par two}");
    ASSERT_TRUE(Doc);
    Doc->SetSwitch(dsHeadless, false);
    ASSERT_EQ(Doc->Sections.front()->PageParams.FacingPages, 1);
    ASSERT_EQ(Doc->Sections.front()->PageParams.MirrorMargins, 1);
    TClipboardSource Clip;
    Clip.SetData(RegisterClipboardFormat("Rich Text Format"), "{\\rtf1 pasted\\sect tail}");
    TPasteData Data;
    Data.DropSource = &Clip;
    Doc->Caret = TDocPos{0, 1};
    PasteAndCheckUndo(*Doc, Data);
    ASSERT_EQ(Doc->Sections.size(), 2u);
    for (const auto& S : Doc->Sections) {
        EXPECT_EQ(S->PageParams.FacingPages, 1);
        EXPECT_EQ(S->PageParams.MirrorMargins, 1);
    }
}

} // namespace
} // namespace qv
