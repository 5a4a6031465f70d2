// What the writer writes, the reader reads back the same: write, read, write gives
// the same bytes, for real documents and for documents with every feature the
// writer covers; encrypted documents and safe copies come back whole.
#include "document/BorderSets.h"
#include "document/Lists.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "document/TabManager.h"
#include "document/TableRow.h"
#include "files/Backups.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/DocWriter.h"
#include "files/EncryptedDocs.h"
#include "formats/WinWordWriter.h"
#include "foundation/Encrypt.h"
#include "foundation/Files.h"
#include "foundation/Links.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/PNG.h"
#include "files/rtf/RtfWords.h"
#include "platform/KeptFile.h"
#include "platform/Shell.h"
#include "tests/TestSupport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace qv {
namespace QV_FILE_NS {

using test::AddStreamPar;
using test::TStreamBuilder;
using test::WriteToMemory;

using test::Has;

// Reads RTF held in memory into a fresh headless document.
std::unique_ptr<TDoc> ReadRtf(const std::string& Rtf) {
    auto Doc = std::make_unique<TDoc>(true);
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    EXPECT_TRUE(OpenRtfText(*Doc, Rtf, Flags)) << Rtf.substr(0, 400);
    return Doc;
}

std::unique_ptr<TDoc> OpenFile(const std::string& Path, TOpenFlags Flags = {}) {
    auto Doc = std::make_unique<TDoc>(true);
    TDocOpeningOptions Options;
    Options.Format = dfDetect;
    Options.FileName = Path;
    Flags.NoPrompts = true;
    Flags.NoCopyQuestion = true;
    if (!OpenDocument(*Doc, Options, Flags)) return nullptr;
    return Doc;
}

// Write, read, write: the two writes must be the same bytes.
void ExpectStableRoundTrip(TDoc& Doc, const std::string& What) {
    const std::string First = WriteToMemory(Doc);
    auto Again = ReadRtf(First);
    const std::string Second = WriteToMemory(*Again);
    if (First == Second) return;
    if (const char* Dump = std::getenv("QV_ROUNDTRIP_DUMP")) {
        test::WriteFile(std::string(Dump) + "/" + What + ".1.rtf", First);
        test::WriteFile(std::string(Dump) + "/" + What + ".2.rtf", Second);
    }
    size_t At = 0;
    while (At < First.size() && At < Second.size() && First[At] == Second[At]) ++At;
    const size_t From = At > 120 ? At - 120 : 0;
    ADD_FAILURE() << What << ": the second write differs at byte " << At << "\nfirst:  "
                  << First.substr(From, 240) << "\nsecond: " << Second.substr(From, 240);
}

// The main text as plain text, one line per paragraph.
std::string PlainMainText(TDoc& Doc) {
    std::string Out;
    for (int32_t I = 0; I <= Doc.LastParOfStory(stMain); ++I) {
        TDocRange R{};
        R.Start.Par = R.End.Par = I;
        R.End.Offset = Doc.ParLength(I);
        Out += Doc.GetRangeText(R) + "\n";
    }
    return Out;
}

TEST(RtfRoundTrip, CorpusDocumentsComeBackWhole) {
    const std::string Folder = test::CorpusPath("rtf");
    if (!FolderExists(Folder)) GTEST_SKIP() << "no corpus";
    MessageBoxesSuppressed = true;
    int Opened = 0;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder)) {
        const std::string Name = Entry.path().filename().string();
        // Read-only, as the other corpus tests open them: a write lock here would make
        // their opens fail while the tests run side by side.
        TOpenFlags ReadOnly;
        ReadOnly.ReadOnly = true;
        auto Doc = OpenFile(Entry.path().string(), ReadOnly);
        if (!Doc) continue;
        ++Opened;
        // What we write opens again with the same text...
        const std::string First = WriteToMemory(*Doc);
        auto Again = ReadRtf(First);
        EXPECT_EQ(PlainMainText(*Again), PlainMainText(*Doc)) << Name;
        // ...and write, read, write gives the same bytes.
        ExpectStableRoundTrip(*Doc, Name);
    }
    MessageBoxesSuppressed = false;
    EXPECT_GT(Opened, 0);
}

TEST(RtfRoundTrip, FontsOfOneNameInTwoCharsetsStayApart) {
    // Text in the Central European member must keep its letters, and two saves
    // in a row give the same bytes.
    auto Doc = ReadRtf("{\\rtf1\\ansi{\\fonttbl{\\f34\\fcharset0 Times;}{\\f35\\fcharset238 Times;}}"
                       "\\f34 caf\\'e9 \\f35 \\'b9\\'e6\\par\\pard\\par\\f34 end\\par}");
    const std::string First = WriteToMemory(*Doc);
    EXPECT_TRUE(Has(First, "\\fcharset0 Times;")) << First;
    EXPECT_TRUE(Has(First, "\\fcharset238 Times;")) << First;
    auto Again = ReadRtf(First);
    EXPECT_EQ(PlainMainText(*Again), PlainMainText(*Doc));
    ExpectStableRoundTrip(*Doc, "two-charsets");
    TPar& P = *Again->Pars[0];
    P.EnsureUnicodeText();
    EXPECT_EQ(P.Side().UnicodeText.substr(0, 7), u"caf\u00e9 \u0105\u0107");
}

// Notes in a font of their own, of one paragraph and of several, with the mark
// bare or in the note reference style: the second write keeps the font word and
// the style word where the first put them.
TEST(RtfRoundTrip, NotesInTheBodysFontWriteTheSameTwice) {
    const std::string Head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}{\\f1 Courier;}}\\pard\\f0 Body";
    const char* Notes[] = {
        "{\\super\\chftn}{\\*\\footnote\\chftn\\~\\plain\\pard {\\pard\\f0 One.\\par}}",
        "{\\super\\chftn}{\\*\\footnote\\chftn\\~\\plain\\pard {\\pard\\f0 One.\\par}{\\pard\\f0 Two.\\par}}",
        "{\\super\\chftn}{\\footnote\\pard\\plain\\f1\\fs20{\\cs2\\super\\chftn} One.\\par\\pard Two.\\par}",
    };
    for (const char* Note : Notes) {
        auto Doc = ReadRtf(Head + Note + " end.\\par}");
        ExpectStableRoundTrip(*Doc, Note);
    }
}

// Normal as the program's standard sheet has it: the complete default formats.
void AddNormalStyle(TDoc& Doc) {
    TStyle* Normal = Doc.Styles->Add("Normal");
    Normal->BuiltInId = 0;
    Normal->NextStyle = 0;
    Normal->CharFormat = DefaultCharFormat;
    Normal->CharFormat[csLanguage] = UnsetInt32;
    Normal->ParFormat = DefaultParFormat;
}

// A document with the features the writer covers.
std::unique_ptr<TDoc> FeatureDoc() {
    auto Doc = std::make_unique<TDoc>(true);
    AddNormalStyle(*Doc);
    TStyle* Heading = Doc->Styles->Add("Heading 1");
    Heading->BuiltInId = 1;
    Heading->BasedOn = 0;
    Heading->NextStyle = 0;
    Heading->CharFormat[csBold] = 1;
    Heading->CharFormat[csSize] = 32;

    TAutoList* List = Doc->AddList();
    List->Levels[0].LevelText = std::u16string(1, char16_t(0)) + u".";
    List->Levels[1].NumberStyle = nsLowerLetter;
    List->Levels[1].LevelText = std::u16string(1, char16_t(1)) + u")";

    Doc->DocProps.Title = u"Features";
    Doc->DocProps.Author = u"Tester";

    // Heading.
    TStreamBuilder H;
    H.AppendFormats().Item(csBold, 1).Item(csSize, 32).Run("Heading").Mark();
    Doc->Pars[0]->SetContent(H.Data(), H.Size());
    SetParFormatField(Doc->Pars[0]->ParFormat, paStyle, 1);

    // A list paragraph with a bold word, a bookmark, a field and a footnote.
    TField* Mark = Doc->AddField(fkBookmark);
    Mark->CodeText = u"here";
    TField* Page = Doc->AddField(fkField, ftPage);
    Page->CodeText = u"PAGE";
    TField* Ref = Doc->AddField(fkNoteRef);
    TField* NoteText = Doc->AddField(fkNoteText);
    Ref->LinkedField = NoteText;
    NoteText->LinkedField = Ref;
    TStreamBuilder L;
    L.AppendFormats().Run("Item with ").Item(csBold, 1).Run("bold").Item(csBold, 0).Run(" and ")
        .Item(icFieldStart, Mark->Ref()).Run("mark").Item(icFieldEnd, Mark->Ref()).Run(" page ")
        .Item(icFieldStart, Page->Ref()).Run("1").Item(icFieldEnd, Page->Ref())
        .Item(icFieldStart, Ref->Ref()).Item(icSpecialChar, tcAutoNoteNumber).Item(icFieldEnd, Ref->Ref())
        .Item(icUnicodeChar, 0x4E2D).Mark();
    TPar& ListPar = AddStreamPar(*Doc, stMain, L);
    SetParFormatField(ListPar.ParFormat, paList, List->Ref());
    SetParFormatField(ListPar.ParFormat, paLeftIndent, 720);
    SetParFormatField(ListPar.ParFormat, paFirstIndent, -360);

    // A paragraph with tab stops and borders.
    TTabTable Tabs;
    TabListAddStop(Tabs, PackTabStop(1440, tkCenter, tlHyphens));
    TabListAddStop(Tabs, PackTabStop(4000, tkBar, tlNone));
    TBorderSet Borders;
    InitBorderSet(Borders);
    Borders.Borders[bsLeft] = TBorderRecord{20, btDotted, 0x00FF00, 100};
    Borders.Borders[bsBottom] = TBorderRecord{30, btThickThinMedium, int32_t(0xFF000000), 0};
    TStreamBuilder T;
    T.AppendFormats().Run("Tabbed").Item(icSpecialChar, tcTab).Run("bordered").Mark();
    TPar& Tabbed = AddStreamPar(*Doc, stMain, T);
    SetParFormatField(Tabbed.ParFormat, paTabs, TabManager().InternTabList(Tabs));
    SetParFormatField(Tabbed.ParFormat, paBorders, FindOrAddBorderSet(Borders));

    // A table of one row and two cells.
    TTableRow* Row = Doc->AddTableRow();
    for (int C = 0; C < 2; ++C) {
        TStreamBuilder B;
        B.AppendFormats().Run(C == 0 ? "left cell" : "right cell").Item(icCellEnd, 0);
        TPar& P = AddStreamPar(*Doc, stMain, B);
        SetParFormatField(P.ParFormat, paTableLevel, 1);
        Row->Cells.push_back(TTableCell{3000 * (C + 1)});
    }
    TStreamBuilder E;
    E.Item(icRowEnd, Row->Ref());
    SetParFormatField(AddStreamPar(*Doc, stMain, E).ParFormat, paTableLevel, 1);

    // A section break, then the second section.
    TSection& First = *Doc->Sections[0];
    TSection* Second = Doc->AddSection(1);
    Second->Assign(First);
    Second->PageParams.Orientation = 1;
    TStreamBuilder S1;
    S1.AppendFormats().Run("End of section one").Item(icSectionBreak, First.Ref());
    AddStreamPar(*Doc, stMain, S1);
    TStreamBuilder S2;
    S2.AppendFormats().Run("Section two, centred").Mark();
    SetParFormatField(AddStreamPar(*Doc, stMain, S2).ParFormat, paAlignment, 1);

    // The footnote's text.
    TField* Number = Doc->AddField(fkNoteNumber);
    TStreamBuilder N;
    N.AppendFormats().Item(icFieldStart, NoteText->Ref()).Item(icFieldStart, Number->Ref())
        .Item(icSpecialChar, tcAutoNoteNumber).Item(icFieldEnd, Number->Ref()).Run(" The note.")
        .Item(icFieldEnd, NoteText->Ref()).Mark();
    AddStreamPar(*Doc, stFootnotes, N);

    // A header in the first section.
    TField* Header = Doc->AddField(fkStory);
    TStreamBuilder HS;
    HS.AppendFormats().Item(icFieldStart, Header->Ref()).Run("Running head").Item(icFieldEnd, Header->Ref()).Mark();
    AddStreamPar(*Doc, stHeadersFooters, HS);
    First.HeaderFooters[hfHeader] = Header;
    Doc->RebuildFieldIndex();
    Doc->UpdateSectionRanges();
    return Doc;
}

TEST(RtfRoundTrip, DocumentWithEveryFeatureReadsBackEqual) {
    auto Doc = FeatureDoc();
    // Numbered as every opened or shown document is, so that its list items
    // carry their list text from the first write on.
    Doc->UpdateListNumbers();
    const std::string Rtf = WriteToMemory(*Doc);
    auto Back = ReadRtf(Rtf);
    ASSERT_TRUE(Back);
    EXPECT_EQ(Back->StoryParCounts[stMain], Doc->StoryParCounts[stMain]) << Rtf;
    EXPECT_EQ(Back->StoryParCounts[stFootnotes], 1);
    EXPECT_EQ(Back->Sections.size(), 2u);
    EXPECT_GE(Back->Styles->Count(), 2);
    EXPECT_EQ(Back->DocProps.Title, u"Features");
    ASSERT_NE(Back->FindBookmark("here"), nullptr);
    EXPECT_EQ(Back->Lists.size(), 1u);
    EXPECT_EQ(Back->TableRows.size(), 1u);
    bool PageField = false;
    for (auto& F : Back->Fields)
        if (F->Kind == fkField && F->CodeText.find(u"PAGE") != WideString::npos) PageField = true;
    EXPECT_TRUE(PageField);
    // Tab lists and border sets are shared tables: equal ones come back as the same index.
    bool Tabbed = false;
    for (int32_t I = 0; I < Doc->StoryParCounts[stMain]; ++I) {
        const TParFormat& Was = Doc->Pars[size_t(I)]->ParFormat;
        const TParFormat& Is = Back->Pars[size_t(I)]->ParFormat;
        EXPECT_EQ(GetParFormatField(Is, paTabs), GetParFormatField(Was, paTabs)) << I;
        EXPECT_EQ(GetParFormatField(Is, paBorders), GetParFormatField(Was, paBorders)) << I;
        if (GetParFormatField(Was, paTabs) > 0 && GetParFormatField(Was, paBorders) > 0) Tabbed = true;
    }
    EXPECT_TRUE(Tabbed);
    // The note's own mark comes back inside its note-number field.
    int32_t Numbers = 0;
    for (auto& F : Back->Fields)
        if (F->Kind == fkNoteNumber) ++Numbers;
    EXPECT_EQ(Numbers, 1);
    ExpectStableRoundTrip(*Doc, "feature document");
}

TEST(RtfRoundTrip, DropCapsComeBackWhole) {
    auto Doc = std::make_unique<TDoc>(true);
    AddNormalStyle(*Doc);
    TField* Drop = Doc->AddField(fkDropCap);
    Drop->DropCapData = std::make_unique<TMemory>();
    Drop->DropCapData->AppendByte(2);   // in the margin
    Drop->DropCapData->AppendByte(3);   // lines
    Drop->DropCapData->AppendWord(144);
    Drop->DropCapData->AppendInt(720);  // exact line height
    TStreamBuilder B;
    B.AppendFormats().Item(icFieldStart, Drop->Ref()).Run("O").Item(icFieldEnd, Drop->Ref()).Run("nce upon a time").Mark();
    Doc->Pars[0]->SetContent(B.Data(), B.Size());
    SetParFormatField(Doc->Pars[0]->ParFormat, paPageBreakBefore, 1);
    SetParFormatField(Doc->Pars[0]->ParFormat, paLeftIndent, 360);
    SetParFormatField(Doc->Pars[0]->ParFormat, paAlignment, 3);
    Doc->RebuildFieldIndex();
    const std::string Rtf = WriteToMemory(*Doc);
    // The letter is a framed paragraph of its own in the file.
    EXPECT_TRUE(Has(Rtf, "\\pard\\sl-720\\slmult0\\li360\\pagebb\\keepn\\pvpara\\dropcapli3\\dropcapt2\\phpg"
                         "\\dxfrtext144\\dfrmtxtx144\\dfrmtxty0 O\\par\\pard\\li360\\qj nce upon a time\\par"))
        << Rtf;
    auto Back = ReadRtf(Rtf);
    EXPECT_EQ(PlainMainText(*Back), PlainMainText(*Doc));
    ASSERT_EQ(Back->StoryParCounts[stMain], 1);
    const TField* Read = Back->DropCapOfPar(0);
    ASSERT_NE(Read, nullptr);
    ASSERT_TRUE(Read->DropCapData);
    EXPECT_EQ(Read->DropCapData->AsText(), Drop->DropCapData->AsText());
    const TParFormat& F = Back->Pars[0]->ParFormat;
    EXPECT_EQ(GetParFormatField(F, paPageBreakBefore), 1);
    EXPECT_EQ(GetParFormatField(F, paLeftIndent), 360);
    EXPECT_EQ(GetParFormatField(F, paAlignment), 3);
    ExpectStableRoundTrip(*Doc, "drop cap");
}

TEST(RtfRoundTrip, FloatingShapeKeepsItsGeometry) {
    // A tight-wrapped picture with its page rectangle, wrap side and own polygon.
    TPNGImage Image;
    Image.SetSize(2, 2, 24);
    TMemory Bytes;
    Image.SaveToStream(Bytes);
    std::string Png(size_t(Bytes.Size) * 2, '0');
    RtfBytesToHex(Bytes.Data, Bytes.Size, Png.data());
    const std::string Rtf = "{\\rtf1 x{\\shp{\\*\\shpinst\\shpleft100\\shptop200\\shpright1100\\shpbottom1200"
                            "\\shpleftpg1540\\shptoppg2640\\shprightpg2540\\shpbottompg3640\\shpwr4\\shpwrk2\\shpz0"
                            "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn posv}{\\sv 1}}"
                            "{\\sp{\\sn pWrapPolygonVertices}{\\sv 8;5;(0,0);(0,21600);(21600,21600);(21600,500);(0,0)}}"
                            "{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\picwgoal1000\\pichgoal1000 " +
                            Png + "}}}}}y\\par}";
    auto Doc = ReadRtf(Rtf);
    ASSERT_EQ(Doc->Shapes.size(), 1u);
    // The closing point, a repeat of the first, is not a point of its own.
    EXPECT_EQ(Doc->Shapes[0]->Props.WrapPointCount(), 4);
    const std::string Written = WriteToMemory(*Doc);
    // Horizontal page edges only: the vertical position is relative to the margin (posv 1).
    EXPECT_TRUE(Has(Written, "\\shpleftpg1540\\shprightpg2540\\shpfhdr0\\shpwr4\\shpwrk2")) << Written;
    EXPECT_FALSE(Has(Written, "shptoppg")) << Written;
    EXPECT_TRUE(Has(Written, "{\\sp{\\sn pWrapPolygonVertices}{\\sv 8;5;(0,0);(0,21600);(21600,21600);(21600,500);(0,0)}}"))
        << Written;
    // In id order: the picture (260) before the vertical position (913), the polygon (899) between.
    const size_t Pib = Written.find("{\\sn pib}"), Polygon = Written.find("pWrapPolygonVertices"),
                 PosV = Written.find("{\\sn posv}");
    EXPECT_TRUE(Pib < Polygon && Polygon < PosV) << Written;
    auto Back = ReadRtf(Written);
    ASSERT_EQ(Back->Shapes.size(), 1u);
    EXPECT_EQ(Back->Shapes[0]->Props.WrapPointCount(), 4);
    EXPECT_EQ(Back->Shapes[0]->Props.WrapSide, 2);
    EXPECT_EQ(Back->Shapes[0]->StoredPageRect.Left, 1540);
    ExpectStableRoundTrip(*Doc, "floating shape");

    // A picture fitted to the page writes the fitted scale for both sides.
    Doc->Shapes[0]->Props.FitToPage = 1;
    Doc->Shapes[0]->Props.FitToPageScale = 40;
    const std::string Fitted = WriteToMemory(*Doc);
    EXPECT_TRUE(Has(Fitted, "\\picscalex40\\picscaley40\\zoomtofitpage")) << Fitted;
}

TEST(RtfRoundTrip, TablesInHeadersStayTables) {
    // The text's range holds no table; the header's table keeps its row and cell marks.
    auto Doc = ReadRtf("{\\rtf1{\\header\\trowd\\cellx3000\\cellx6000\\intbl a\\cell b\\cell\\row\\pard h\\par}x\\par}");
    const std::string Written = WriteToMemory(*Doc);
    const size_t Header = Written.find("{\\header");
    ASSERT_NE(Header, std::string::npos) << Written;
    const std::string HeaderText = Written.substr(Header);
    EXPECT_TRUE(Has(HeaderText, "\\cellx3000\\cellx6000")) << Written;
    EXPECT_TRUE(Has(HeaderText, "\\intbl")) << Written;
    auto Back = ReadRtf(Written);
    const int32_t First = Back->FirstParOfStory(stHeadersFooters);
    EXPECT_TRUE(Back->IsTablePar(First));
    ASSERT_EQ(Back->TableRows.size(), 1u);
    EXPECT_EQ(Back->TableRows[0]->Cells.size(), 2u);
}

TEST(RtfRoundTrip, AFieldAcrossASectionBreakRestatesTheSection) {
    auto Doc = ReadRtf("{\\rtf1{\\field{\\*\\fldinst TOC}{\\fldrslt a\\sect\\sbkodd\\lndscpsxn b}} c\\par}");
    ASSERT_EQ(Doc->Sections.size(), 2u);
    const std::string Written = WriteToMemory(*Doc);
    // Once at the break, once after the field's end, without a second copy of its stories.
    const size_t End = Written.find("}}}}");
    ASSERT_NE(End, std::string::npos) << Written;
    EXPECT_TRUE(Has(Written.substr(End), "\\sectd\\lndscpsxn")) << Written;
    auto Back = ReadRtf(Written);
    EXPECT_EQ(Back->Sections.size(), 2u);
    EXPECT_EQ(PlainMainText(*Back), PlainMainText(*Doc));
}

TEST(RtfRoundTrip, AnUnescapedFieldSwitchStaysASwitch) {
    // Some writers leave a field's switches unescaped; read as control words they
    // vanished, and a link to a bookmark became a link to a file of that name.
    struct TCase {
        const char* Written;
        const char16_t* Code;
    } Cases[] = {
        {"HYPERLINK \\l \"target\"", u"HYPERLINK \\l \"target\""},
        {"HYPERLINK \\o \"tip\" \\l \"target\"", u"HYPERLINK \\o \"tip\" \\l \"target\""},
        {"TOC \\o \"1-3\" \\h \\z \\u", u"TOC \\o \"1-3\" \\h \\z \\u"},
        // Escaped switches read as before; formatting inside the code is still formatting.
        {"HYPERLINK \\\\l \"target\"", u"HYPERLINK \\l \"target\""},
        {"{\\b HYPERLINK} \\\\l \"target\"", u"HYPERLINK \\l \"target\""},
    };
    for (const TCase& C : Cases) {
        auto Doc = ReadRtf(std::string("{\\rtf1 {\\*\\bkmkstart target}x{\\*\\bkmkend target} "
                                       "{\\field{\\*\\fldinst ") + C.Written + "}{\\fldrslt go}}}");
        Doc->RebuildFieldIndex();
        const auto Field = std::find_if(Doc->Fields.begin(), Doc->Fields.end(), [](const auto& F) { return F->Kind == fkField; });
        ASSERT_NE(Field, Doc->Fields.end()) << C.Written;
        EXPECT_EQ(WideToAnsi((*Field)->CodeText), WideToAnsi(C.Code)) << C.Written;
    }
}

TEST(RtfRoundTrip, ALinkToABookmarkIsFollowedAndSavedAsOne) {
    const TLinkServices Saved = LinkServices();
    std::vector<std::string> Opened, Errors;
    SetDesktopOpener([&Opened](const std::string& Url) {
        Opened.push_back(Url);
        return true;
    });
    LinkServices().ShowError = [&Errors](const std::string& Message) { Errors.push_back(Message); };
    LinkServices().ActivateOpenDocument = [](const std::string&) { return false; };
    LinkServices().OpenAsDocument = [](const std::string&) { return false; };
    auto Doc = ReadRtf("{\\rtf1 Top\\par {\\*\\bkmkstart target}There{\\*\\bkmkend target}\\par "
                       "{\\field{\\*\\fldinst HYPERLINK \\l \"target\"}{\\fldrslt go}}\\par}");
    Doc->DocFileName = "/nonexistent-folder/doc.rtf";
    Doc->RebuildFieldIndex();
    TField* Link = nullptr;
    for (const auto& F : Doc->Fields)
        if (F->Kind == fkField && F->FieldType == ftHyperlink) Link = F.get();
    ASSERT_NE(Link, nullptr);
    Doc->FollowHyperlink(*Link);
    EXPECT_EQ(Doc->LastBookmarkGoneTo, "target");
    EXPECT_EQ(Doc->Caret.Par, 1);
    EXPECT_TRUE(Opened.empty());
    EXPECT_TRUE(Errors.empty()) << (Errors.empty() ? "" : Errors[0]);
    SetDesktopOpener(nullptr);
    LinkServices() = Saved;
    // Every writer keeps the target a place in the document.
    EXPECT_TRUE(Has(WriteToMemory(*Doc), "HYPERLINK \\\\l \"target\""));
    for (int32_t Format : {dfRtf, dfDoc, dfDocx}) {
        const std::string Bytes = WriteToMemory(*Doc, 0, nullptr, Format);
        bool Ok = false;
        TOpenFlags Flags;
        Flags.NoPrompts = true;
        auto Back = test::ReadBytesAs(Format, Bytes, Flags, &Ok);
        ASSERT_TRUE(Ok) << Format;
        Back->RebuildFieldIndex();
        std::string Codes;
        for (const auto& F : Back->Fields)
            if (F->Kind == fkField) Codes += WideToAnsi(F->CodeText) + ";";
        EXPECT_NE(Codes.find("\\l \"target\""), std::string::npos) << Format << ": " << Codes;
    }
}

TEST(RtfRoundTrip, HybridListsKeepTheirMarkInEveryWordFormat) {
    // Three paragraphs: a hybrid list, an ordinary multilevel list, a simple list.
    auto Doc = std::make_unique<TDoc>(true);
    const uint8_t Marks[3] = {ListFlagHybrid, 0, 0};
    for (int I = 0; I < 3; ++I) {
        TAutoList* List = Doc->AddList();
        List->SingleLevel = uint8_t(I == 2);
        List->Flags = Marks[I];
        for (TListLevel& L : List->Levels) L.LevelText = std::u16string(1, char16_t(0)) + u".";
        TStreamBuilder B;
        B.AppendFormats().Run("item").Mark();
        TPar& P = I == 0 ? *Doc->Pars[0] : *Doc->AddPar(stMain);
        P.SetContent(B.Data(), B.Size());
        SetParFormatField(P.ParFormat, paList, List->Ref());
        SetParFormatField(P.ParFormat, paListLevel, 0);
    }
    struct TCase {
        int32_t Format;
        const char* Name;
    } Cases[] = {{dfRtf, "RTF"}, {dfDoc, "DOC"}, {dfDocx, "DOCX"}};
    for (const TCase& C : Cases) {
        const std::string Bytes = WriteToMemory(*Doc, 0, nullptr, C.Format);
        bool Ok = false;
        TOpenFlags Flags;
        Flags.NoPrompts = true;
        auto Back = test::ReadBytesAs(C.Format, Bytes, Flags, &Ok);
        ASSERT_TRUE(Ok) << C.Name;
        for (int32_t I = 0; I < 3; ++I) {
            const TAutoList* List = Back->Pars[size_t(I)]->List();
            ASSERT_NE(List, nullptr) << C.Name << " " << I;
            EXPECT_EQ(List->Flags & ListFlagHybrid, Marks[I]) << C.Name << " " << I;
            EXPECT_EQ(List->SingleLevel, I == 2) << C.Name << " " << I;
        }
    }
    EXPECT_TRUE(Has(WriteToMemory(*Doc), "{\\list\\listhybrid{"));
}

TEST(RtfRoundTrip, EncryptedDocumentOpensOnlyWithItsPassword) {
    test::TDocumentFolder Folder;
    auto Doc = test::TextDoc("confidential");
    Doc->FileState.Password = EncryptionManager().EncryptText("right");
    Doc->FileState.WritePath = Folder.File("secret.cod");
    TDocSavingOptions R;
    R.Range = Doc->GetMainTextRange();
    R.Format = dfEncrypted;
    R.Flags = dsfCopy;
    ASSERT_EQ(WriteDocument(*Doc, R), WriteSucceeded);

    std::vector<std::string> Typed;
    EncryptedDocServices().AskPasswordForOpening = [&Typed](std::string& P) {
        if (Typed.empty()) return false;
        P = Typed.front();
        Typed.erase(Typed.begin());
        return true;
    };
    {
        // A wrong password, the question, then the right one.
        Typed = {"wrong", "right"};
        TMessageBoxScript Script({mrYes});
        auto Opened = OpenFile(Folder.File("secret.cod"));
        ASSERT_TRUE(Opened);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "The password is wrong, or the file is damaged. Would you like to try "
                                            "opening this encrypted document with another password?");
        EXPECT_EQ(Opened->FormatId, dfEncrypted);
        EXPECT_EQ(Opened->GetRangeText(Opened->GetMainTextRange()).substr(0, 12), "confidential");
    }
    {
        // A wrong password and No: nothing is read.
        Typed = {"wrong"};
        TMessageBoxScript Script({mrNo});
        EXPECT_FALSE(OpenFile(Folder.File("secret.cod")));
    }
    {
        // Damage past the start of the text, with the right password: the file
        // is called damaged, and no other password is asked for.
        std::string Bytes = test::ReadFile(Folder.File("secret.cod"));
        Bytes[EncryptedHeaderSize + 20] = char(Bytes[EncryptedHeaderSize + 20] ^ 0x5A);
        test::WriteFile(Folder.File("damaged.cod"), Bytes);
        Typed = {"right", "right"};
        TMessageBoxScript Script({mrYes});
        EXPECT_FALSE(OpenFile(Folder.File("damaged.cod")));
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "Document \"" + Folder.File("damaged.cod") +
                                                "\" is damaged: the password is right, but the contents of the file "
                                                "do not match their check value.");
        EXPECT_EQ(Typed.size(), 1u);
    }
    EncryptedDocServices().AskPasswordForOpening = nullptr;
}

TEST(RtfRoundTrip, SafeCopyIsRestoredAsTheModifiedDocument) {
    test::TDocumentFolder Folder;
    const char* State = std::getenv("XDG_STATE_HOME");
    const std::string SavedState = State ? State : "";
    setenv("XDG_STATE_HOME", Folder.File("state").c_str(), 1);
    auto Doc = test::TextDoc("work in progress");
    Doc->DocFileName = Folder.File("Draft.rtf");
    Doc->Modified = 1;
    Doc->SetSwitch(dsNeedsSafeCopy, true);
    MakeSafeCopy(*Doc);
    ASSERT_TRUE(Doc->FileState.HasSafeCopy);
    const std::string Copy = Doc->FileState.SafeCopyPath;
    Doc->SafeCopyFile.reset();   // the program stops without closing the document

    TMessageBoxScript Script({mrYes});
    const std::vector<std::string> Offered = OfferSafeCopies();
    ASSERT_EQ(Offered, std::vector<std::string>{Copy});
    TOpenFlags Flags;
    Flags.RestoringSafeCopy = true;
    auto Restored = OpenFile(Copy, Flags);
    ASSERT_TRUE(Restored);
    EXPECT_EQ(Restored->DocFileName, Folder.File("Draft.rtf"));
    EXPECT_TRUE(Restored->Modified);
    EXPECT_TRUE(Restored->FileState.HasSafeCopy);
    EXPECT_TRUE(Has(Restored->GetRangeText(Restored->GetMainTextRange()), "work in progress"));
    // The restored document holds its safe copy as its own: another copy of the
    // program does not offer it, and the next safe copy goes to the same file.
    ASSERT_NE(Restored->SafeCopyFile, nullptr);
    EXPECT_EQ(Restored->SafeCopyFile->Path(), Copy);
    EXPECT_TRUE(FindLeftSafeCopies().empty());
    if (State) setenv("XDG_STATE_HOME", SavedState.c_str(), 1);
    else unsetenv("XDG_STATE_HOME");
}

// Properties in Greek, Chinese and Danish come back from every format that is
// written, not only those the Western code page holds; the user's name too.
TEST(RtfRoundTrip, PropertiesInAnyScriptSurviveEverySavedFormat) {
    const std::string SavedUser = Options.General.UsrName;
    Options.General.UsrName = "\xCE\x96\xCF\x89\xCE\xAE";   // Ζωή in UTF-8
    for (const int32_t Format : {int32_t(dfRtf), int32_t(dfDoc), int32_t(dfDocx)}) {
        SCOPED_TRACE(DocFormatName(Format));
        auto Doc = test::TextDoc("x");
        TDocProps& P = Doc->DocProps;
        P.Title = u"\u0391\u03BD\u03B1\u03C6\u03BF\u03C1\u03AC";   // Αναφορά
        P.Subject = u"\u5E74\u5EA6";                                      // 年度
        P.Author = u"\u5F20\u4F1F";                                       // 张伟
        P.Keywords = u"caf\u00E9, \u20AC";
        P.Comments = u"\u0394\u03B5\u03CD\u03C4\u03B5\u03C1\u03BF";
        P.Manager = u"\u00D8rsted";
        P.Company = u"\u041C\u0438\u0440";                               // Мир
        P.Category = u"\u05D0";
        bool Ok = false;
        auto Back = test::ReadBytesAs(Format, test::WriteToMemory(*Doc, 0, nullptr, Format), {}, &Ok);
        ASSERT_TRUE(Ok);
        const TDocProps& B = Back->DocProps;
        EXPECT_EQ(B.Title, P.Title);
        EXPECT_EQ(B.Subject, P.Subject);
        EXPECT_EQ(B.Author, P.Author);
        EXPECT_EQ(B.Keywords, P.Keywords);
        EXPECT_EQ(B.Comments, P.Comments);
        EXPECT_EQ(B.Manager, P.Manager);
        EXPECT_EQ(B.Company, P.Company);
        EXPECT_EQ(B.Category, P.Category);
        EXPECT_EQ(B.LastAuthor, u"\u0396\u03C9\u03AE");
    }
    Options.General.UsrName = SavedUser;
}

// Check boxes and drop-downs keep an empty result (the field draws its box);
// saving in any format and opening again must not turn them into text, and an
// empty field alone in a paragraph must not swallow the text after it.
TEST(RtfRoundTrip, FieldsWithAnEmptyResultStayEmptyInEverySavedFormat) {
    for (const int32_t Format : {int32_t(dfRtf), int32_t(dfDoc), int32_t(dfDocx)}) {
        SCOPED_TRACE(DocFormatName(Format));
        auto Doc = std::make_unique<TDoc>(true);
        AddNormalStyle(*Doc);
        TField* Box = Doc->AddField(fkField, 71);
        Box->CodeText = u"FORMCHECKBOX";
        TField* Choice = Doc->AddField(fkField, 83);
        Choice->CodeText = u"FORMDROPDOWN";
        TStreamBuilder B;
        B.AppendFormats().Run("Yes ").Item(icFieldStart, Box->Ref()).Item(icFieldEnd, Box->Ref()).Run(" No ")
            .Item(icFieldStart, Choice->Ref()).Item(icFieldEnd, Choice->Ref()).Run(" end").Mark();
        Doc->Pars[0]->SetContent(B.Data(), B.Size());
        TField* Alone = Doc->AddField(fkField, 71);
        Alone->CodeText = u"FORMCHECKBOX";
        TStreamBuilder A;
        A.AppendFormats().Item(icFieldStart, Alone->Ref()).Item(icFieldEnd, Alone->Ref()).Mark();
        AddStreamPar(*Doc, stMain, A);
        TStreamBuilder After;
        After.AppendFormats().Run("after").Mark();
        AddStreamPar(*Doc, stMain, After);
        Doc->RebuildFieldIndex();
        bool Ok = false;
        auto Back = test::ReadBytesAs(Format, test::WriteToMemory(*Doc, 0, nullptr, Format), {}, &Ok);
        ASSERT_TRUE(Ok);
        // The DOC and DOCX readers give an empty result one space, as they do for
        // any field; the letters must be the same and no "?" may appear.
        auto Letters = [&](TDoc& D) {
            std::string T = PlainMainText(D);
            if (Format != dfRtf) T.erase(std::remove(T.begin(), T.end(), ' '), T.end());
            return T;
        };
        EXPECT_EQ(Letters(*Back), Letters(*Doc));
        int32_t Fields = 0;
        for (auto& F : Back->Fields)
            if (F->Kind == fkField && (F->FieldType == 71 || F->FieldType == 83)) ++Fields;
        EXPECT_EQ(Fields, 3);
        if (Format == dfRtf) ExpectStableRoundTrip(*Doc, "empty results");
    }
}

} // namespace
} // namespace qv
