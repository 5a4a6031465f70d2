// Saving as DOCX: documents built here are written, read back by our own DOCX
// reader and compared as model dumps; the written parts are checked for the
// style ids, properties, numbering, fields, bookmarks, tables, notes, headers
// and sections they must hold; a failed save leaves the previous file.
#include "document/BorderSets.h"
#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "document/TabManager.h"
#include "document/TableRow.h"
#include "files/DocOpen.h"
#include "files/DocWriter.h"
#include "files/SaveCommands.h"
#include "foundation/FontManager.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/PNG.h"
#include "foundation/Units.h"
#include "foundation/Zip.h"
#include "tests/TestSupport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv {
namespace QV_FILE_NS {

using test::AddStreamPar;
using test::Has;
using test::TStreamBuilder;

// ---------------------------------------------------------------------------
// Writing, reading back, looking inside

std::string WriteDocx(TDoc& Doc, const TDocRange* Range = nullptr) {
    // A null Range is handed on as it is. TablesWithIndentedRowsAndPartialSelections is the caller
    // that passes one, to write part of the text.
    return test::WriteToMemory(Doc, 0, Range, dfDocx);
}

// The members of a package, by name.
std::map<std::string, std::string> MembersOf(const std::string& Package) {
    // Reads the whole package into a map keyed by member name, so a name that occurred twice would
    // keep its later text. Tests that need to know whether a part exists ask this map for its
    // count.
    TUnpackedZip Zip(Package.data(), Package.size(), "");
    std::map<std::string, std::string> Out;
    for (int I = 0; I < Zip.Count(); ++I) Out[Zip.Names(I)] = Zip.ReadMember(I);
    return Out;
}

// A part that is absent and a part that is empty both come back as an empty string. A check that
// something is missing from a part therefore also passes when the part itself is missing; use
// MembersOf and count where existence is the point.
std::string Member(const std::string& Package, const std::string& Name) {
    auto Members = MembersOf(Package);
    auto It = Members.find(Name);
    return It == Members.end() ? std::string() : It->second;
}

// Ok is checked with EXPECT because the ASSERT macros need a function returning void. After a
// failed read the test goes on with whatever document came back, so callers that depend on it test
// it themselves.
std::unique_ptr<TDoc> ReadDocx(const std::string& Package) {
    bool Ok = false;
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    auto Doc = test::ReadBytesAs(dfDocx, Package, Flags, &Ok);
    EXPECT_TRUE(Ok);
    return Doc;
}

// The search resumes one byte after each hit, so overlapping matches count separately: "aa" occurs
// twice in "aaa". Patterns such as an opening tag cannot overlap themselves, and for those this is
// a plain count.
int Count(const std::string& Text, const std::string& Part) {
    int N = 0;
    for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1)) ++N;
    return N;
}

// What a document holds, as text: paragraphs of every story with their format
// and runs, fields, sections, table rows and shapes.
std::string Dump(TDoc& Doc) {
    // Field positions and section ranges are derived from the text, so they are brought up to date
    // before being printed. List numbers are not refreshed here although they are printed below; a
    // document that was just read needs UpdateListNumbers before its dump is compared.
    Doc.RebuildFieldIndex();
    Doc.UpdateSectionRanges();
    std::string Out;
    // An unset property prints as a dash, so that a property left open and one set to zero give
    // different dumps.
    auto Num = [](int32_t V) { return V == UnsetInt32 ? std::string("-") : std::to_string(V); };
    for (int32_t I = 0; I < Doc.ParCount(); ++I) {
        TPar& P = *Doc.Pars[size_t(I)];
        const TParFormat& F = P.ParFormat;
        // The paragraph holds its style as an index into the document's own style list. The name
        // is printed instead of the index, so the comparison doesn't depend on the order in which
        // the reader adds styles.
        const TStyle* Style = Doc.Styles->At(GetParFormatField(F, paStyle));
        // Built-in names are written in lower case, as other programs write them.
        std::string Name = Style ? Style->Name : std::string("?");
        // The cast matters for names with bytes above 127: where char is signed they would be
        // negative, and std::tolower is undefined for negative values other than EOF.
        for (char& C : Name) C = char(std::tolower(static_cast<unsigned char>(C)));
        Out += "P" + std::to_string(Doc.StoryOfPar(I)) + " [" + Name;
        // These values come from the paragraph's own format, in this fixed order. A property
        // missing from the list isn't compared by the round trips, so a newly written property has
        // to be added here before those tests can notice its loss.
        for (int A : {int(paAlignment), int(paLeftIndent), int(paFirstIndent), int(paRightIndent), int(paSpaceBefore),
                      int(paSpaceAfter), int(paLineSpacing), int(paKeepWithNext), int(paPageBreakBefore), int(paTableLevel),
                      int(paListLevel)})
            Out += " " + Num(GetParFormatField(F, A));
        // The field holds the number of an interned tab list. The stops themselves are printed,
        // each as its packed value, so a change of alignment or leader shows as well as a change
        // of position.
        const int32_t Tabs = GetParFormatField(F, paTabs);
        if (Tabs > 0)
            if (const TTabTable* T = TabManager().TabList(Tabs))
                for (uint32_t S : T->Stops) Out += " tab" + std::to_string(S);
        const int32_t Borders = GetParFormatField(F, paBorders);
        if (Borders > 0) {
            // Type and width of each side are compared, again by content and not by set number.
            // The other fields of a border record are not in the dump.
            const TBorderSet Set = GetBorderSet(Borders);
            for (const TBorderRecord& B : Set.Borders) Out += " b" + std::to_string(B.Type) + "/" + std::to_string(B.Width);
        }
        if (P.List()) Out += " list:" + WideToUtf8(P.ListNumberText());
        Out += "] " + test::ParText(Doc, I) + " {";
        std::string Last;
        // Formatting is asked for character by character and compared as its effect, not as the
        // codes in the stream. Two paragraphs whose codes come in another order, or are repeated
        // needlessly, still dump alike.
        for (int32_t O = 0; O < P.Length(); ++O) {
            const TCharFormat C = Doc.GetParCharFormat(I, O);
            // The font number is turned into a face name, with a question mark when the number is
            // not registered. The character set is not part of the key; the font table test checks
            // that separately.
            std::string Font = "?";
            if (TRegFont* R = FontManager().Font(C[csFont])) Font = R->GetFaceName();
            std::string Key = Font + "/" + Num(C[csSize]) + (C[csBold] > 0 ? "b" : "") + (C[csItalic] > 0 ? "i" : "") +
                              (C[csUnderline] > 0 ? "u" + std::to_string(C[csUnderline]) : "") +
                              (C[csTextColor] != ColorAutomatic ? "c" + Num(C[csTextColor]) : "");
            // A run is printed at the offset where its key changes. Last starts empty and a key
            // has at least its slash, so the first character opens a run even when its format is
            // plain.
            if (Key != Last) Out += std::to_string(O) + ":" + Key + " ";
            Last = Key;
        }
        Out += "}\n";
    }
    // Fields in position order. Note texts and stories by their start: the reader
    // ends them after their paragraph's mark.
    std::vector<std::string> Fields;
    for (auto& F : Doc.Fields) {
        // Hidden bookmarks are not written to DOCX, as FieldsBookmarksAndHyperlinks checks, so
        // listing them would make a source document differ from the one read back.
        if (F->Kind == fkBookmark && (F->NoteFlags & nfHiddenBookmark)) continue;
        const TDocRange& R = F->Range;
        char Key[32];
        // Padding to eight digits makes the text sort in number order: paragraph 2 comes before
        // paragraph 10, which unpadded text would reverse. Two full-length ints with the dot,
        // space and terminator still fit in 32 bytes.
        std::snprintf(Key, sizeof Key, "%08d.%08d ", R.Start.Par, R.Start.Offset);
        std::string Line = Key + std::to_string(F->Kind) + "/" + std::to_string(F->FieldType) + " " + WideToUtf8(F->CodeText);
        if (F->Kind != fkNoteText && F->Kind != fkStory)
            Line += " -" + std::to_string(R.End.Par) + "." + std::to_string(R.End.Offset);
        Fields.push_back(Line);
    }
    // Sorting removes the influence of the order in which fields were added. FeatureDoc creates
    // the first note's text before the second note's reference, and a reader has no reason to
    // follow that order.
    std::sort(Fields.begin(), Fields.end());
    for (const std::string& F : Fields) Out += "F" + F + "\n";
    for (auto& S : Doc.Sections) {
        Out += "S " + std::to_string(S->FirstPar) + "-" + std::to_string(S->LastPar) + " " +
               std::to_string(S->PageParams.Orientation) + " " + std::to_string(S->PageParams.PageWidth) + "x" +
               std::to_string(S->PageParams.PageHeight) + " break" + std::to_string(S->SectFormat.BreakKind) + " cols" +
               std::to_string(S->SectFormat.ColumnCount) + " hf";
        // One digit for each header and footer slot, 1 where the section has a story of its own.
        // The story's text is compared through its paragraphs, which the first loop prints with
        // their story number.
        for (TField* Story : S->HeaderFooters) Out += Story ? "1" : "0";
        Out += "\n";
    }
    // The cell that starts a vertical merge gets F and the cells continuing it get M. FeatureDoc
    // sets Merged on both cells of the first column, so the second test excludes the starting
    // cell: the rows show 3000F 6000 and 3000M 6000.
    for (auto& R : Doc.TableRows) {
        Out += "R " + std::to_string(R->LeftEdge);
        for (const TTableCell& C : R->Cells)
            Out += " " + std::to_string(C.RightEdge) + (C.FirstMerged ? "F" : "") + (C.Merged && !C.FirstMerged ? "M" : "");
        Out += "\n";
    }
    // The size is printed after scaling, so it doesn't matter whether a reader keeps a goal size
    // with a percentage or the finished size. A width of 1440 at 50 percent prints as 720.
    for (auto& S : Doc.Shapes)
        if (!S->Deleted)
            Out += "Shape " + std::to_string(S->Props.WrapKind) + " " +
                   std::to_string(ScaleByPercent(S->Props.GoalWidth, S->Props.ScaleX)) + "x" +
                   std::to_string(ScaleByPercent(S->Props.GoalHeight, S->Props.ScaleY)) + "\n";
    return Out;
}

// ---------------------------------------------------------------------------
// Documents built for the tests

void AddNormal(TDoc& Doc) {
    // Styles are referred to by index, and the zeros below and in AddStyle mean this one. The list
    // is emptied first so that Normal gets index 0; it has to be in place before any other style
    // is added.
    Doc.Styles->Items.clear();
    TStyle* Normal = Doc.Styles->Add("Normal");
    Normal->BuiltInId = 0;
    Normal->NextStyle = 0;
    Normal->CharFormat = DefaultCharFormat;
    Normal->CharFormat[csLanguage] = UnsetInt32;
    Normal->ParFormat = DefaultParFormat;
    SetParFormatField(Normal->ParFormat, paStyle, 0);
}

// Relies on AddNormal having run, since BasedOn 0 would otherwise name the wrong style. The tests
// pass -1 as BuiltIn for a style that is not built in; such a style is expected to be written
// under its name unchanged.
TStyle* AddStyle(TDoc& Doc, const std::string& Name, int32_t BuiltIn) {
    TStyle* S = Doc.Styles->Add(Name);
    S->BuiltInId = BuiltIn;
    S->BasedOn = 0;
    S->NextStyle = 0;
    return S;
}

// A document built this way already has one paragraph and one section. The tests fill paragraph 0
// with SetPar and take Sections[0] without adding either; AddStreamPar is for the paragraphs after
// that.
std::unique_ptr<TDoc> EmptyDoc() {
    auto Doc = std::make_unique<TDoc>(true);
    AddNormal(*Doc);
    return Doc;
}

// The paragraph must exist already: Index goes straight to the vector without a range check.
void SetPar(TDoc& Doc, int32_t Index, const TStreamBuilder& B) { Doc.Pars[size_t(Index)]->SetContent(B.Data(), B.Size()); }

// The new field has no place in the text yet. It gets one when its Ref() is put into a stream
// after icFieldStart and icFieldEnd and RebuildFieldIndex has run.
TField* NewField(TDoc& Doc, uint8_t Kind, uint8_t Type, const char16_t* Code) {
    TField* F = Doc.AddField(Kind, Type);
    F->CodeText = Code;
    return F;
}

// A picture file of its own for a shape, as pictures read from files have.
// Sizes in twips, 15 to a pixel, so that the file's natural size is the shape's.
TShape* AddPicture(TDoc& Doc, int32_t Width, int32_t Height) {
    TPNGImage Image;
    // Whole-number division: 1440 by 720 twips become 96 by 48 pixels. Sizes should be multiples
    // of 15, or the remainder is lost and the file's natural size no longer equals the goal size
    // set below.
    Image.SetSize(Width / 15, Height / 15, 24);
    TMemory Bytes;
    Image.SaveToStream(Bytes);
    TShape* Shape = Doc.AddShape();
    // The shape's picture gets its data by bytes, without a name. The resulting FileName is used
    // by later tests, to let a second shape share the file and to take the file away before a
    // save.
    Shape->Picture->StoreData("", Bytes.Data, Bytes.Size);
    Shape->Picture->Kind = pkPng;
    Shape->Props.GoalWidth = Width;
    Shape->Props.GoalHeight = Height;
    Shape->Props.ScaleX = Shape->Props.ScaleY = 100;
    return Shape;
}

// Styles, a list, a bookmark across two paragraphs, a PAGE field, a hyperlink,
// two footnotes, a header, two sections (the second landscape), a table with a
// vertical merge, tabs and borders, a picture and a horizontal rule.
std::unique_ptr<TDoc> FeatureDoc() {
    // Fields, lists and shapes are created before the streams that mention them, because a stream
    // holds their Ref(). Paragraphs are added in reading order, body first, then footnotes and
    // header, and the derived data is computed once at the end.
    auto Doc = EmptyDoc();
    TStyle* Heading = AddStyle(*Doc, "Heading 1", 1);
    Heading->CharFormat[csBold] = 1;
    Heading->CharFormat[csSize] = 32;
    SetParFormatField(Heading->ParFormat, paSpaceBefore, 240);

    TAutoList* List = Doc->AddList();
    // A character with the value of a level stands for that level's number: 0 followed by a dot
    // gives "1.", and 1 followed by a bracket gives "a)" with lower-case letters. The string is
    // built by count because a literal beginning with a zero character would be taken as empty.
    List->Levels[0].LevelText = std::u16string(1, char16_t(0)) + u".";
    List->Levels[1].NumberStyle = nsLowerLetter;
    List->Levels[1].LevelText = std::u16string(1, char16_t(1)) + u")";
    Doc->DocProps.Title = u"Features";
    Doc->DocProps.Author = u"Tester";

    TStreamBuilder H;
    // Bold, size and the space before are set here as well as in the style. Nothing in this
    // function carries a style's properties over to the paragraph, so what the dump should show
    // has to be put on the paragraph itself. Style 1 is the heading, added right after Normal.
    H.AppendFormats().Item(csBold, 1).Item(csSize, 32).Run("Heading").Mark();
    SetPar(*Doc, 0, H);
    SetParFormatField(Doc->Pars[0]->ParFormat, paStyle, 1);
    SetParFormatField(Doc->Pars[0]->ParFormat, paSpaceBefore, 240);

    // The bookmark's start goes into the first list paragraph and its end into the second, so the
    // writer has to keep it open across a paragraph boundary.
    TField* Mark = NewField(*Doc, fkBookmark, 0, u"across");
    TField* Page = NewField(*Doc, fkField, ftPage, u"PAGE");
    TField* Link = NewField(*Doc, fkField, ftHyperlink, u"HYPERLINK \"http://example.org/\"");
    TField* Ref = Doc->AddField(fkNoteRef);
    TField* NoteText = Doc->AddField(fkNoteText);
    // A note is two fields that point at each other: the reference in the body and the text in the
    // footnote story. Both links are set by hand here, and again for the second note.
    Ref->LinkedField = NoteText;
    NoteText->LinkedField = Ref;
    Ref->NoteFlags = nfAutoNumbered;
    TStreamBuilder L;
    // A property stays in force until another code changes it, so each one switched on is also
    // switched off. Text between the PAGE field's two marks is its result, while its instruction
    // is in CodeText. The last character lies outside the single-byte sets and has to travel as
    // Unicode.
    L.AppendFormats().Run("Item with ").Item(csBold, 1).Run("bold").Item(csBold, 0).Run(" and ")
        .Item(csItalic, 1).Item(csUnderline, ulSingle).Run("both").Item(csItalic, 0).Item(csUnderline, 0)
        .Item(icFieldStart, Mark->Ref()).Run(" mark").Item(icSpecialChar, tcTab).Run("page ")
        .Item(icFieldStart, Page->Ref()).Run("1").Item(icFieldEnd, Page->Ref())
        .Item(icFieldStart, Ref->Ref()).Item(icSpecialChar, tcAutoNoteNumber).Item(icFieldEnd, Ref->Ref())
        .Item(icUnicodeChar, 0x4E2D).Mark();
    TPar& ListPar = AddStreamPar(*Doc, stMain, L);
    SetParFormatField(ListPar.ParFormat, paList, List->Ref());
    SetParFormatField(ListPar.ParFormat, paListLevel, 0);
    SetParFormatField(ListPar.ParFormat, paLeftIndent, 720);
    // A negative first indent hangs the number out to the left: the first line starts at 720 - 360
    // = 360 and the others at 720. The second level does the same from 1440, starting at 1080.
    SetParFormatField(ListPar.ParFormat, paFirstIndent, -360);

    TStreamBuilder L2;
    // The colour is set and reset inside the field's marks, so the dump shows a separate run
    // covering the link text and nothing after it.
    L2.AppendFormats().Run("ends here").Item(icFieldEnd, Mark->Ref()).Run(" then ")
        .Item(icFieldStart, Link->Ref()).Item(csTextColor, 0xFF0000).Run("a link").Item(csTextColor, ColorAutomatic)
        .Item(icFieldEnd, Link->Ref()).Mark();
    TPar& Second = AddStreamPar(*Doc, stMain, L2);
    SetParFormatField(Second.ParFormat, paList, List->Ref());
    SetParFormatField(Second.ParFormat, paListLevel, 1);
    SetParFormatField(Second.ParFormat, paLeftIndent, 1440);
    SetParFormatField(Second.ParFormat, paFirstIndent, -360);

    TTabTable Tabs;
    TabListAddStop(Tabs, PackTabStop(1440, tkCenter, tlHyphens));
    TabListAddStop(Tabs, PackTabStop(4000, tkRight, tlDots));
    TBorderSet Borders;
    // Gives the sides that are not set below a defined state. Left and bottom then differ in type
    // and width, so a writer that mixed up the sides would change the dump.
    InitBorderSet(Borders);
    Borders.Borders[bsLeft] = TBorderRecord{20, btDotted, 0x00FF00, 100};
    Borders.Borders[bsBottom] = TBorderRecord{30, btDouble, int32_t(0xFF000000), 0};
    TStreamBuilder T;
    T.AppendFormats().Run("Tabbed").Item(icSpecialChar, tcTab).Run("bordered, justified").Mark();
    TPar& Tabbed = AddStreamPar(*Doc, stMain, T);
    SetParFormatField(Tabbed.ParFormat, paTabs, TabManager().InternTabList(Tabs));
    SetParFormatField(Tabbed.ParFormat, paBorders, FindOrAddBorderSet(Borders));
    SetParFormatField(Tabbed.ParFormat, paAlignment, 3);
    SetParFormatField(Tabbed.ParFormat, paSpaceAfter, 120);

    // Two rows of two cells; the first column merged down.
    for (int R = 0; R < 2; ++R) {
        // A table is stored as paragraphs: one or more for each cell, closed by icCellEnd, then
        // one holding the row end. The row object adds the geometry, with one entry in Cells for
        // each cell in the same order.
        TTableRow* Row = Doc->AddTableRow();
        for (int C = 0; C < 2; ++C) {
            TStreamBuilder B;
            B.AppendFormats().Run(R == 0 ? (C == 0 ? "merged" : "b1") : (C == 0 ? "" : "b2")).Item(icCellEnd, 0);
            TPar& P = AddStreamPar(*Doc, stMain, B);
            SetParFormatField(P.ParFormat, paTableLevel, 1);
            // The number is the cell's right edge and not its width: 3000 for the first cell, 6000
            // for the second.
            TTableCell Cell{3000 * (C + 1)};
            if (C == 0) {
                // Both cells of the first column are marked as merged, and the upper one also as
                // the start. The lower cell still needs its own paragraph and cell end, though it
                // has no text.
                Cell.FirstMerged = R == 0;
                Cell.Merged = 1;
            }
            for (TBorderLine& B2 : Cell.Format.Borders) B2 = TBorderLine{10, 1, ColorAutomatic, 0};
            Row->Cells.push_back(Cell);
        }
        TStreamBuilder E;
        // The row end stands in a paragraph of its own after the cells and names the row by Ref().
        // It carries the same table level as the cells; left at level 0 it would not belong to the
        // table.
        E.Item(icRowEnd, Row->Ref());
        SetParFormatField(AddStreamPar(*Doc, stMain, E).ParFormat, paTableLevel, 1);
    }

    TShape* Picture = AddPicture(*Doc, 1440, 720);
    TShape* Rule = Doc->AddShape();
    // The horizontal rule is an ordinary shape marked by a property, with no PNG of its own as
    // Picture has. Its picture is made from the shape after the properties are set.
    Rule->Props.SetProp(spFHorizRule, 1);
    Rule->Props.SetProp(spPctHR, 500);
    Rule->Props.SetProp(spAlignHR, 1);
    Rule->Props.SetProp(spDxHeightHR, 30);
    Rule->MakeFillColorPicture();
    TStreamBuilder Pic;
    Pic.AppendFormats().Run("Picture ").Item(icShape, Picture->Ref()).Run(" rule").Item(icShape, Rule->Ref()).Mark();
    AddStreamPar(*Doc, stMain, Pic);

    TSection& First = *Doc->Sections[0];
    TSection* Next = Doc->AddSection(1);
    // Assign copies the first section's settings, so the changes for landscape must follow it.
    // Orientation doesn't turn the page size by itself here, which is why width and height are
    // swapped too. First stays valid after AddSection because sections are held by pointer.
    Next->Assign(First);
    Next->PageParams.Orientation = 1;
    std::swap(Next->PageParams.PageWidth, Next->PageParams.PageHeight);
    TStreamBuilder S1;
    // The section break takes the place of the paragraph mark and names the section it ends. The
    // last section has no break; it runs to the end of the text.
    S1.AppendFormats().Run("End of section one").Item(icSectionBreak, First.Ref());
    AddStreamPar(*Doc, stMain, S1);
    TField* Ref2 = Doc->AddField(fkNoteRef);
    TField* NoteText2 = Doc->AddField(fkNoteText);
    Ref2->LinkedField = NoteText2;
    NoteText2->LinkedField = Ref2;
    Ref2->NoteFlags = nfAutoNumbered;
    TStreamBuilder S2;
    S2.AppendFormats().Item(csFont, FontManager().ArialFont).Run("Section two, centred")
        .Item(icFieldStart, Ref2->Ref()).Item(icSpecialChar, tcAutoNoteNumber).Item(icFieldEnd, Ref2->Ref()).Mark();
    SetParFormatField(AddStreamPar(*Doc, stMain, S2).ParFormat, paAlignment, 1);

    // The notes are added in the order of their references in the body. In each one the text field
    // encloses the number field and ends before the paragraph mark. The reader puts that end after
    // the mark, which is why the dump leaves out the end of note texts.
    for (TField* Text : {NoteText, NoteText2}) {
        TField* Number = Doc->AddField(fkNoteNumber);
        TStreamBuilder N;
        N.AppendFormats().Item(icFieldStart, Text->Ref()).Item(icFieldStart, Number->Ref())
            .Item(icSpecialChar, tcAutoNoteNumber).Item(icFieldEnd, Number->Ref())
            .Run(Text == NoteText ? " The first note." : " The second note.").Item(icFieldEnd, Text->Ref()).Mark();
        AddStreamPar(*Doc, stFootnotes, N);
    }

    TField* Header = Doc->AddField(fkStory);
    TStreamBuilder HS;
    HS.AppendFormats().Item(icFieldStart, Header->Ref()).Run("Running head").Item(icFieldEnd, Header->Ref()).Mark();
    AddStreamPar(*Doc, stHeadersFooters, HS);
    // Set after Next was assigned from First, so this line gives the header to the first section
    // alone. The dump then has a 1 in this slot for First.
    First.HeaderFooters[hfHeader] = Header;
    // Derived data comes last, when no more text is added. Dump would redo the first two steps but
    // not the list numbers, and those are printed for the two list paragraphs.
    Doc->RebuildFieldIndex();
    Doc->UpdateSectionRanges();
    Doc->UpdateListNumbers();
    return Doc;
}

// ---------------------------------------------------------------------------
// Round trips through our own reader

TEST(DocxWriter, FeatureDocumentReadsBackWithEqualDump) {
    auto Doc = FeatureDoc();
    const std::string Package = WriteDocx(*Doc);
    ASSERT_FALSE(Package.empty());
    auto Back = ReadDocx(Package);
    // FeatureDoc has already numbered its lists; the document just read has not been numbered by
    // this test, and without this the list texts could differ for no fault of the file.
    Back->UpdateListNumbers();
    EXPECT_EQ(Dump(*Back), Dump(*Doc)) << Member(Package, "word/document.xml");
    EXPECT_EQ(Back->DocProps.Title, u"Features");
    EXPECT_EQ(Back->DocProps.Author, u"Tester");
    // What we read back writes the same package again.
    // What we read back goes through a second save unchanged.
    auto Twice = ReadDocx(WriteDocx(*Back));
    // The second pass is compared with Back and not with Doc, so it shows whether a document made
    // by the reader, with its own order of fields and styles, can be saved as faithfully as one
    // built by hand.
    Twice->UpdateListNumbers();
    EXPECT_EQ(Dump(*Twice), Dump(*Back));
    // When the variable is set, its value is taken as a path and the first package is kept there,
    // to be opened in another program. Otherwise nothing is left behind.
    if (const char* Keep = std::getenv("QV_DOCX_KEEP")) test::WriteFile(Keep, Package);
}

TEST(DocxWriter, TextBeyondTheBasicPlaneAndSpacesSurvive) {
    auto Doc = EmptyDoc();
    TStreamBuilder B;
    // U+1F600 as its surrogate pair, a leading and a trailing space, special characters.
    B.AppendFormats().Run(" lead").Item(icUnicodeChar, 0xD83D).Item(icUnicodeChar, 0xDE00)
        .Item(icSpecialChar, tcEmDash).Item(icSpecialChar, tcNoBreakSpace).Run("trail ").Item(icSpecialChar, tcLineBreak)
        .Run("x").Mark();
    SetPar(*Doc, 0, B);
    const std::string Package = WriteDocx(*Doc);
    const std::string Body = Member(Package, "word/document.xml");
    // Without this attribute a reader may drop the space before "lead" and the one after "trail".
    EXPECT_TRUE(Has(Body, "xml:space=\"preserve\"")) << Body;
    // The two halves are D83D and DE00: 1F600 less 10000 is F600, whose upper ten bits are 3D and
    // lower ten bits 200. They must be joined before encoding, since a half encoded alone is not
    // valid UTF-8.
    EXPECT_TRUE(Has(Body, "\xF0\x9F\x98\x80")) << Body;   // one four-byte sequence
    EXPECT_TRUE(Has(Body, "<w:br w:type=\"textWrapping\"/>")) << Body;
    auto Back = ReadDocx(Package);
    // The Unicode text is built on demand, so it has to be asked for in both documents before the
    // two can be compared.
    Back->Pars[0]->EnsureUnicodeText();
    Doc->Pars[0]->EnsureUnicodeText();
    EXPECT_EQ(Back->Pars[0]->Side().UnicodeText, Doc->Pars[0]->Side().UnicodeText);
    EXPECT_EQ(Dump(*Back), Dump(*Doc));
}

TEST(DocxWriter, DropCapComesBackWhole) {
    auto Doc = EmptyDoc();
    TField* Drop = Doc->AddField(fkDropCap);
    Drop->DropCapData = std::make_unique<TMemory>();
    // The order of these appends is the record's layout: two bytes, a word and an int, eight bytes
    // together. The 3 and the 144 turn up below as w:lines and w:hSpace; the whole record is
    // compared again after reading.
    Drop->DropCapData->AppendByte(1);
    Drop->DropCapData->AppendByte(3);
    Drop->DropCapData->AppendWord(144);
    Drop->DropCapData->AppendInt(720);
    TStreamBuilder B;
    B.AppendFormats().Item(icFieldStart, Drop->Ref()).Run("O").Item(icFieldEnd, Drop->Ref()).Run("nce upon a time").Mark();
    SetPar(*Doc, 0, B);
    SetParFormatField(Doc->Pars[0]->ParFormat, paLeftIndent, 360);
    Doc->RebuildFieldIndex();
    const std::string Package = WriteDocx(*Doc);
    const std::string Body = Member(Package, "word/document.xml");
    EXPECT_TRUE(Has(Body, "<w:framePr w:dropCap=\"drop\" w:lines=\"3\" w:hSpace=\"144\" w:wrap=\"auto\" w:vAnchor=\"text\" "
                          "w:hAnchor=\"text\"/>")) << Body;
    // The format keeps a drop cap as a framed paragraph ahead of the rest, so one paragraph here
    // becomes two in the body. The pattern includes the closing bracket, so paragraph properties
    // don't count. The reader has to join the two again, which the count of 1 below checks.
    EXPECT_EQ(Count(Body, "<w:p>") + Count(Body, "<w:p/>"), 2) << Body;
    auto Back = ReadDocx(Package);
    ASSERT_EQ(Back->StoryParCounts[stMain], 1);
    const TField* Read = Back->DropCapOfPar(0);
    ASSERT_NE(Read, nullptr);
    ASSERT_TRUE(Read->DropCapData);
    EXPECT_EQ(Read->DropCapData->AsText(), Drop->DropCapData->AsText());
    EXPECT_EQ(test::ParText(*Back, 0), test::ParText(*Doc, 0));
}

// ---------------------------------------------------------------------------
// Properties, styles, numbering

TEST(DocxWriter, StyleIdsAndNames) {
    auto Doc = EmptyDoc();
    AddStyle(*Doc, "Heading 1", 1);
    // Without its hyphen this name would give Heading1, the id the built-in style already holds,
    // and the next name has no letter or digit to make an id from. Both are expected under counted
    // ids, Style0 and Style1, while their names are kept exactly.
    AddStyle(*Doc, "Heading-1", -1);
    AddStyle(*Doc, "***", -1);
    const std::string Styles = Member(WriteDocx(*Doc), "word/styles.xml");
    EXPECT_TRUE(Has(Styles, "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"))
        << Styles;
    EXPECT_TRUE(Has(Styles, "w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>")) << Styles;
    EXPECT_TRUE(Has(Styles, "w:styleId=\"Style0\"><w:name w:val=\"Heading-1\"/>")) << Styles;
    EXPECT_TRUE(Has(Styles, "w:styleId=\"Style1\"><w:name w:val=\"***\"/>")) << Styles;
    EXPECT_EQ(Count(Styles, "w:default=\"1\""), 1);
}

TEST(DocxWriter, CorePropertiesFollowTheirConditions) {
    auto Doc = EmptyDoc();
    Doc->DocProps.Author.clear();
    Doc->DocProps.CreationTime = 45000.5;
    Doc->DocProps.Title = u"T";
    TDocSavingOptions R;
    TMemory Out;
    R.ToMemory = 1;
    R.Output = &Out;
    R.Format = dfDocx;
    R.Range = Doc->GetMainTextRange();
    ASSERT_EQ(WriteDocument(*Doc, R), WriteSucceeded);
    // A save to memory keeps the revision time: equal to the creation time here.
    Doc->DocProps.RevisionTime = Doc->DocProps.CreationTime;
    const std::string Core = Member(WriteDocx(*Doc), "docProps/core.xml");
    EXPECT_FALSE(Has(Core, "dc:creator")) << Core;
    EXPECT_FALSE(Has(Core, "cp:lastModifiedBy")) << Core;
    EXPECT_TRUE(Has(Core, "<dcterms:created xsi:type=\"dcterms:W3CDTF\">")) << Core;
    EXPECT_TRUE(Has(Core, "Z</dcterms:created>")) << Core;
    EXPECT_FALSE(Has(Core, "dcterms:modified")) << Core;
    EXPECT_TRUE(Has(Core, "<dc:title>T</dc:title>")) << Core;

    Doc->DocProps.Author = u"A";
    // Times are day numbers with the time of day as the fraction: 45000.5 is noon, and 45001.25 is
    // 18 hours later. The two now differ, so the modified stamp must appear.
    Doc->DocProps.RevisionTime = 45001.25;
    const std::string Package = WriteDocx(*Doc);
    const std::string Again = Member(Package, "docProps/core.xml");
    EXPECT_TRUE(Has(Again, "<dc:creator>A</dc:creator><cp:lastModifiedBy>")) << Again;
    EXPECT_TRUE(Has(Again, "Z</dcterms:modified>")) << Again;
    const std::string App = Member(Package, "docProps/app.xml");
    EXPECT_TRUE(Has(App, "<Application>Quenvale Word Processor</Application><!-- qdx:appVersion=")) << App;
    auto Back = ReadDocx(Package);
    // One day divided by 86400 is one second, which leaves room for stamps written in whole
    // seconds.
    EXPECT_NEAR(Back->DocProps.RevisionTime, Doc->DocProps.RevisionTime, 1.0 / 86400);
    EXPECT_NEAR(Back->DocProps.CreationTime, Doc->DocProps.CreationTime, 1.0 / 86400);
}

TEST(DocxWriter, SingleLevelBulletListAndLevelTexts) {
    auto Doc = EmptyDoc();
    TAutoList* Bullets = Doc->AddList();
    Bullets->SingleLevel = 1;
    Bullets->Levels[0].NumberStyle = nsFirstBullet;
    Bullets->Levels[0].LevelText = u"\u2022";
    TAutoList* Numbers = Doc->AddList();
    Numbers->Levels[0].LevelText = std::u16string(1, char16_t(0)) + u".";
    TStreamBuilder A, B;
    A.AppendFormats().Run("bullet").Mark();
    B.AppendFormats().Run("number").Mark();
    SetPar(*Doc, 0, A);
    SetParFormatField(Doc->Pars[0]->ParFormat, paList, Bullets->Ref());
    SetParFormatField(Doc->Pars[0]->ParFormat, paListLevel, 0);
    TPar& Second = AddStreamPar(*Doc, stMain, B);
    SetParFormatField(Second.ParFormat, paList, Numbers->Ref());
    SetParFormatField(Second.ParFormat, paListLevel, 0);
    const std::string Package = WriteDocx(*Doc);
    const std::string Numbering = Member(Package, "word/numbering.xml");
    const size_t Single = Numbering.find("<w:multiLevelType w:val=\"singleLevel\"/>");
    ASSERT_NE(Single, std::string::npos) << Numbering;
    // Cuts out the bullet list's definition, from its type to its closing tag. The level count
    // then covers that list alone; the numbered list has levels too, and counting over the whole
    // part would include them.
    const std::string BulletList = Numbering.substr(Single, Numbering.find("</w:abstractNum>", Single) - Single);
    EXPECT_EQ(Count(BulletList, "<w:lvl "), 1) << BulletList;
    EXPECT_TRUE(Has(BulletList, "<w:numFmt w:val=\"bullet\"/>")) << BulletList;
    // The placeholder counts from 0 in the model and from 1 in the file, so character 0 followed
    // by a dot is written as %1 and a dot. The comparison of LevelText below checks that the
    // reader turns it back.
    EXPECT_TRUE(Has(Numbering, "<w:lvlText w:val=\"%1.\"/>")) << Numbering;
    EXPECT_EQ(Count(Numbering, "<w:num w:numId="), 2);
    auto Back = ReadDocx(Package);
    ASSERT_TRUE(Back->Pars[0]->List());
    EXPECT_TRUE(Back->Pars[0]->List()->SingleLevel);
    ASSERT_TRUE(Back->Pars[1]->List());
    EXPECT_EQ(Back->Pars[1]->List()->Levels[0].LevelText, Numbers->Levels[0].LevelText);

    // Without lists: no numbering part and no relationship to one.
    auto Plain = EmptyDoc();
    const std::string PlainPackage = WriteDocx(*Plain);
    // Asks the map and not Member, because an empty result from Member would not tell a missing
    // part from an empty one.
    EXPECT_EQ(MembersOf(PlainPackage).count("word/numbering.xml"), 0u);
    EXPECT_FALSE(Has(Member(PlainPackage, "word/_rels/document.xml.rels"), "numbering"));
}

// ---------------------------------------------------------------------------
// Body

TEST(DocxWriter, FieldsBookmarksAndHyperlinks) {
    auto Doc = EmptyDoc();
    TField* Xe = NewField(*Doc, fkField, ftXE, u"XE \"entry\"");
    TField* Link = NewField(*Doc, fkField, ftHyperlink, u"HYPERLINK \"http://example.org/\"");
    TField* Mark = NewField(*Doc, fkBookmark, 0, u"span");
    TField* Hidden = NewField(*Doc, fkBookmark, 0, u"_Hidden");
    Hidden->NoteFlags = nfHiddenBookmark;
    TStreamBuilder A, B;
    // XE and the hidden bookmark enclose no text: their start and end follow each other directly.
    // The visible bookmark opens here and is closed in the second stream.
    A.AppendFormats().Run("a").Item(icFieldStart, Xe->Ref()).Item(icFieldEnd, Xe->Ref())
        .Item(icFieldStart, Hidden->Ref()).Item(icFieldEnd, Hidden->Ref())
        .Item(icFieldStart, Mark->Ref()).Run("b").Mark();
    B.AppendFormats().Run("c").Item(icFieldEnd, Mark->Ref()).Item(icFieldStart, Link->Ref()).Run("link")
        .Item(icFieldEnd, Link->Ref()).Mark();
    SetPar(*Doc, 0, A);
    AddStreamPar(*Doc, stMain, B);
    Doc->RebuildFieldIndex();
    const std::string Package = WriteDocx(*Doc);
    const std::string Body = Member(Package, "word/document.xml");
    // XE: begin, instruction, end; no separate.
    EXPECT_TRUE(Has(Body, "<w:instrText xml:space=\"preserve\"> XE \"entry\" </w:instrText></w:r><w:r><w:fldChar "
                          "w:fldCharType=\"end\"/>")) << Body;
    // The separator stands between a field's instruction and its result. XE has no result and gets
    // none, so the single one belongs to the hyperlink, which is expected as a field and not as a
    // w:hyperlink element.
    EXPECT_EQ(Count(Body, "fldCharType=\"separate\""), 1) << Body;
    EXPECT_FALSE(Has(Body, "w:hyperlink")) << Body;
    EXPECT_TRUE(Has(Body, "HYPERLINK")) << Body;
    EXPECT_FALSE(Has(Body, "_Hidden")) << Body;
    // The bookmark starts in the first paragraph and ends in the second.
    const size_t SecondPar = Body.find("<w:p>", Body.find("</w:p>"));
    const size_t Start = Body.find("<w:bookmarkStart");
    const size_t End = Body.find("<w:bookmarkEnd");
    EXPECT_LT(Start, SecondPar);
    EXPECT_GT(End, SecondPar);
    auto Back = ReadDocx(Package);
    const TField* Span = Back->FindBookmark("span");
    ASSERT_NE(Span, nullptr);
    EXPECT_EQ(Span->Range.Start.Par, 0);
    EXPECT_EQ(Span->Range.End.Par, 1);
    EXPECT_EQ(test::ParText(*Back, 1), "clink<2>");
    bool Hyperlink = false;
    // The instruction must come back character for character, with its quotation marks, or the
    // address would change on the next save.
    for (auto& F : Back->Fields)
        if (F->Kind == fkField && F->FieldType == ftHyperlink) Hyperlink = F->CodeText == Link->CodeText;
    EXPECT_TRUE(Hyperlink);
}

TEST(DocxWriter, TablesWithIndentedRowsAndPartialSelections) {
    auto Doc = EmptyDoc();
    for (int R = 0; R < 2; ++R) {
        TTableRow* Row = Doc->AddTableRow();
        // The second row starts 500 further right but shares its right edges with the first. The
        // edges 0, 500, 2000 and 4000 give three grid columns, of 500, 1500 and 2000, and the
        // second row skips the first of them: one column before it, 500 wide.
        Row->LeftEdge = R == 0 ? 0 : 500;
        for (int C = 0; C < 2; ++C) {
            TStreamBuilder B;
            B.AppendFormats().Run("cell" + std::to_string(R) + std::to_string(C)).Item(icCellEnd, 0);
            // The first cell takes over the paragraph a new document comes with, since otherwise
            // an empty paragraph would stand before the table. Only the chosen branch runs, so
            // nothing is added in that case and the content has to be set separately on the next
            // line.
            TPar& P = R == 0 && C == 0 ? *Doc->Pars[0] : AddStreamPar(*Doc, stMain, B);
            if (R == 0 && C == 0) P.SetContent(B.Data(), B.Size());
            SetParFormatField(P.ParFormat, paTableLevel, 1);
            Row->Cells.push_back(TTableCell{2000 * (C + 1)});
        }
        TStreamBuilder E;
        E.Item(icRowEnd, Row->Ref());
        SetParFormatField(AddStreamPar(*Doc, stMain, E).ParFormat, paTableLevel, 1);
    }
    TStreamBuilder After;
    After.AppendFormats().Run("after").Mark();
    AddStreamPar(*Doc, stMain, After);
    const std::string Package = WriteDocx(*Doc);
    const std::string Body = Member(Package, "word/document.xml");
    EXPECT_TRUE(Has(Body, "<w:gridBefore w:val=\"1\"/>")) << Body;
    EXPECT_TRUE(Has(Body, "<w:wBefore w:w=\"500\" w:type=\"dxa\"/>")) << Body;
    EXPECT_EQ(Count(Body, "<w:gridCol "), 3) << Body;
    auto Back = ReadDocx(Package);
    EXPECT_EQ(Dump(*Back), Dump(*Doc));

    // A selection from the middle of the first cell: plain paragraphs.
    TDocRange Range = Doc->GetMainTextRange();
    // Offset 2 in "cell00" leaves "ll00". The selection then holds only part of the first row, and
    // its text is expected without table markup.
    Range.Start.Offset = 2;
    const std::string Part = Member(WriteDocx(*Doc, &Range), "word/document.xml");
    EXPECT_FALSE(Has(Part, "<w:tbl>")) << Part;
    EXPECT_TRUE(Has(Part, "ll00")) << Part;
}

TEST(DocxWriter, NoteIdsAndSeparators) {
    auto Doc = FeatureDoc();
    const std::string Package = WriteDocx(*Doc);
    const std::string Notes = Member(Package, "word/footnotes.xml");
    EXPECT_TRUE(Has(Notes, "<w:footnote w:type=\"separator\" w:id=\"0\"><w:p><w:pPr><w:spacing w:after=\"0\" "
                           "w:line=\"240\" w:lineRule=\"auto\"/></w:pPr><w:r><w:separator/></w:r></w:p></w:footnote>"))
        << Notes;
    // Ids 0 and 1 belong to the two separator notes that the settings part lists, so the
    // document's own notes start at 2.
    EXPECT_TRUE(Has(Notes, "<w:footnote w:id=\"2\">")) << Notes;
    EXPECT_TRUE(Has(Notes, "<w:footnote w:id=\"3\">")) << Notes;
    EXPECT_TRUE(Has(Member(Package, "word/settings.xml"), "<w:footnotePr><w:footnote w:id=\"0\"/><w:footnote w:id=\"1\"/>"));
    EXPECT_TRUE(Has(Member(Package, "word/styles.xml"), "w:type=\"character\" w:styleId=\"FootnoteReference\""));

    // Hidden separators: the separator notes are written without them, endnotes too.
    auto Plain = EmptyDoc();
    // Bit 0 is for footnotes and bit 1 for endnotes, so 2 hides the line for footnotes alone. The
    // separator note must still be written, without its line, because its id is referred to.
    Plain->FileState.NoteSeparators = 2;
    const std::string Hidden = WriteDocx(*Plain);
    const std::string Foot = Member(Hidden, "word/footnotes.xml");
    EXPECT_TRUE(Has(Foot, "w:type=\"separator\"")) << Foot;
    EXPECT_FALSE(Has(Foot, "<w:separator/>")) << Foot;
    EXPECT_TRUE(Has(Member(Hidden, "word/endnotes.xml"), "<w:separator/>"));
    auto Back = ReadDocx(Hidden);
    // Looks at the footnote bit alone, the one this document has cleared.
    EXPECT_EQ(Back->FileState.NoteSeparators & 1, 0);
}

TEST(DocxWriter, EmptyHeadersAndSectionBreaks) {
    auto Doc = EmptyDoc();
    TSection& First = *Doc->Sections[0];
    First.SectFormat.BreakKind = sbContinuous;
    TSection* Next = Doc->AddSection(1);
    Next->Assign(First);
    // Must follow Assign, which has just copied the continuous break from the first section.
    Next->SectFormat.BreakKind = sbNewPage;
    TStreamBuilder A, B;
    A.AppendFormats().Run("one").Item(icSectionBreak, First.Ref());
    B.AppendFormats().Run("two").Mark();
    SetPar(*Doc, 0, A);
    AddStreamPar(*Doc, stMain, B);
    for (TSection* S : {&First, Next}) {
        TField* Story = Doc->AddField(fkStory);
        TStreamBuilder H;
        // The story exists but holds nothing: its start and end meet, with only the paragraph mark
        // after them.
        H.AppendFormats().Item(icFieldStart, Story->Ref()).Item(icFieldEnd, Story->Ref()).Mark();
        AddStreamPar(*Doc, stHeadersFooters, H);
        S->HeaderFooters[hfHeader] = Story;
    }
    Doc->RebuildFieldIndex();
    Doc->UpdateSectionRanges();
    const std::string Package = WriteDocx(*Doc);
    const std::string Body = Member(Package, "word/document.xml");
    // Two sections have an empty header, yet one reference is expected. The first section has no
    // predecessor, so leaving its header out means the same. A later section without a reference
    // would take over the previous section's header, so its empty one has to be stated.
    EXPECT_EQ(Count(Body, "<w:headerReference"), 1) << Body;
    EXPECT_TRUE(Has(Body, "<w:type w:val=\"continuous\"/>")) << Body;
    const size_t Reference = Body.find("<w:headerReference");
    // The last section's properties stand at the end of the body, after "two", while those of the
    // first stand in the paragraph "one" that ends it. The position therefore tells which section
    // the reference belongs to.
    EXPECT_GT(Reference, Body.find("two")) << Body;   // the second section's
    auto Back = ReadDocx(Package);
    ASSERT_EQ(Back->Sections.size(), 2u);
    EXPECT_EQ(Back->Sections[0]->SectFormat.BreakKind, sbContinuous);
}

TEST(DocxWriter, PicturesAreStoredOnceAndUnpacked) {
    auto Doc = EmptyDoc();
    TShape* A = AddPicture(*Doc, 1440, 1440);
    TShape* B = Doc->AddShape();
    // Passing the first picture's file name without bytes makes the second shape use the same
    // file. That is what lets the test expect one media part for two shapes.
    B->Picture->StoreData(A->Picture->FileName, nullptr, 0);
    B->Picture->Kind = pkPng;
    B->Props = A->Props;
    // Changed after the properties are copied, or the copy would set it back to 100.
    B->Props.ScaleX = 50;
    TStreamBuilder P;
    P.AppendFormats().Item(icShape, A->Ref()).Item(icShape, B->Ref()).Mark();
    SetPar(*Doc, 0, P);
    const std::string Package = WriteDocx(*Doc);
    const auto Members = MembersOf(Package);
    EXPECT_EQ(Members.count("word/media/image1.png"), 1u);
    EXPECT_EQ(Members.count("word/media/image2.png"), 0u);
    const std::string Body = Member(Package, "word/document.xml");
    EXPECT_EQ(Count(Body, "r:embed=\"rId"), 2) << Body;
    // The file measures in units of 914400 to the inch, and 1440 twips are an inch. The second
    // shape is scaled to half in width alone, hence 457200 by 914400.
    EXPECT_TRUE(Has(Body, "<wp:extent cx=\"914400\" cy=\"914400\"/>")) << Body;
    EXPECT_TRUE(Has(Body, "<wp:extent cx=\"457200\" cy=\"914400\"/>")) << Body;
    EXPECT_TRUE(Has(Member(Package, "[Content_Types].xml"), "<Default Extension=\"png\" ContentType=\"image/png\"/>"));
    auto Back = ReadDocx(Package);
    EXPECT_EQ(Dump(*Back), Dump(*Doc));
}

// ---------------------------------------------------------------------------
// The package and the file

TEST(DocxWriter, PackageLayout) {
    auto Doc = FeatureDoc();
    const std::string Package = WriteDocx(*Doc);
    TUnpackedZip Zip(Package.data(), Package.size(), "");
    ASSERT_GT(Zip.Count(), 5);
    // The central directory lists the content types first.
    EXPECT_EQ(Package.substr(30, 19), "[Content_Types].xml");
    for (const auto& [Name, Text] : MembersOf(Package)) {
        if (Name.find("media/") != std::string::npos) continue;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the text begins with the declaration. A single carriage return follows it, and the next
        // check allows no line feed anywhere in the part.
        EXPECT_EQ(Text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r<", 0), 0u) << Name;
        EXPECT_FALSE(Has(Text, "\n")) << Name;
    }
    const std::string Rels = Member(Package, "_rels/.rels");
    EXPECT_TRUE(Has(Rels, "Id=\"rId1\"") && Has(Rels, "Id=\"rId2\"") && Has(Rels, "Id=\"rId3\"")) << Rels;
    const std::string DocRels = Member(Package, "word/_rels/document.xml.rels");
    // The document's relationships count from rId0, while those of the package above start at
    // rId1.
    EXPECT_TRUE(Has(DocRels, "<Relationship Id=\"rId0\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                             "relationships/settings\" Target=\"settings.xml\"/>")) << DocRels;
    EXPECT_TRUE(Has(Member(Package, "word/header1.xml"), "Running head"));
}

TEST(DocxWriter, FontTableCarriesCharacterSetsThroughARoundTrip) {
    // A Wingdings bullet and text in a Greek-set face: the runs name only the faces,
    // the font table gives their sets, and reading back asks for them in those sets.
    auto Doc = test::ReadRtfText(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}{\\f1\\fnil\\fcharset2 Wingdings;}"
        "{\\f2\\fnil\\fcharset161 Quenvale Greek;}}"
        "{\\*\\listtable{\\list\\listtemplateid1\\listhybrid{\\listlevel\\levelnfc23\\leveljc0\\levelfollow0\\levelstartat1"
        "{\\leveltext\\'01\\'a7;}{\\levelnumbers;}\\f1\\fi-360\\li720}{\\listname ;}\\listid7}}"
        "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}}"
        "\\pard\\ls1\\fi-360\\li720\\f0 item\\par\\pard\\f2 \\'e1\\'e2\\'e3\\par}");
    ASSERT_TRUE(Doc);
    const std::string Package = WriteDocx(*Doc);
    const std::string Fonts = Member(Package, "word/fontTable.xml");
    // Character sets are written as two hexadecimal digits: 2 becomes 02, and 161 becomes A1.
    EXPECT_TRUE(Has(Fonts, "<w:font w:name=\"Wingdings\"><w:charset w:val=\"02\"/><w:family w:val=\"auto\"/>"
                           "<w:pitch w:val=\"default\"/></w:font>")) << Fonts;
    EXPECT_TRUE(Has(Fonts, "<w:font w:name=\"Quenvale Greek\"><w:charset w:val=\"A1\"/>")) << Fonts;
    EXPECT_EQ(Count(Fonts, "w:name=\"Times New Roman\""), 1) << Fonts;
    EXPECT_TRUE(Has(Member(Package, "[Content_Types].xml"),
                    "<Override PartName=\"/word/fontTable.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
                    "wordprocessingml.fontTable+xml\"/>"));
    EXPECT_TRUE(Has(Member(Package, "word/_rels/document.xml.rels"),
                    "relationships/fontTable\" Target=\"fontTable.xml\"/>"));

    auto Back = ReadDocx(Package);
    ASSERT_TRUE(Back);
    ASSERT_EQ(Back->Lists.size(), 1u);
    const TListLevel& Level = Back->Lists[0]->Levels[0];
    // The source gives the bullet as byte A7 in a symbol font. Such bytes are kept in the private
    // range that starts at F000, so it comes back as F0A7.
    EXPECT_EQ(Level.LevelText, u"\uF0A7");
    const TRegFont* Bullet = FontManager().Font(Level.CharFormat[csFont]);
    ASSERT_TRUE(Bullet);
    EXPECT_EQ(Bullet->FaceName, "Wingdings");
    EXPECT_EQ(Bullet->Charset, SymbolCharset);
    // Offset 1 of the second paragraph is the middle one of its three Greek letters.
    const TRegFont* Greek = FontManager().Font(Back->GetParCharFormat(1, 1)[csFont]);
    ASSERT_TRUE(Greek);
    EXPECT_EQ(Greek->FaceName, "Quenvale Greek");
    EXPECT_EQ(Greek->Charset, 161);
    Back->Par(1)->EnsureUnicodeText();
    // Bytes E1, E2 and E3 are alpha, beta and gamma in character set 161. Read in the Western set
    // they would be accented Latin letters, so this shows that the set belongs to the text as well
    // as to the font's name.
    EXPECT_EQ(Back->Par(1)->Side().UnicodeText.substr(0, 3), u"\u03B1\u03B2\u03B3");
}

TEST(DocxWriter, FailedSaveLeavesThePreviousFile) {
    test::TDocumentFolder Folder;
    const std::string Target = Folder.File("kept.docx");
    test::WriteFile(Target, "previous bytes");
    // Enough answers for the message boxes these saves may bring up; the ones shown are recorded
    // in Questions.
    TMessageBoxScript Script({mrCancel, mrCancel, mrCancel});
    TDocSavingOptions R;
    R.Format = dfDocx;
    R.Flags = dsfCopy;

    // A picture whose file vanished before the save: the package cannot be completed.
    auto Doc = EmptyDoc();
    TShape* Picture = AddPicture(*Doc, 150, 150);
    TStreamBuilder P;
    P.AppendFormats().Item(icShape, Picture->Ref()).Mark();
    SetPar(*Doc, 0, P);
    // The destination comes from the document's state; the options passed to WriteDocument carry
    // no path.
    Doc->FileState.WritePath = Target;
    R.Range = Doc->GetMainTextRange();
    const std::string Source = Picture->Picture->FileName;
    ASSERT_FALSE(Source.empty());
    // The file is swapped for a link to nothing in one step rather than moved away:
    // a freed temporary name can be taken at once by another running copy's next
    // picture, and the save would then find a file there.
    const std::string Moved = Source + ".away";
    const std::string Dangling = Source + ".link";
    // The hard link keeps the picture's bytes under a second name, so they survive when the rename
    // below puts the dangling link over the original. Moving that name back later restores the
    // picture for the remaining saves.
    std::filesystem::create_hard_link(Source, Moved);
    std::filesystem::create_symlink(Source + ".nowhere", Dangling);
    std::filesystem::rename(Dangling, Source);
    EXPECT_EQ(WriteDocument(*Doc, R), WriteFailed);
    ASSERT_EQ(Script.Questions.size(), 1u);   // the failure is told, not only the missing picture
    EXPECT_TRUE(Has(Script.Questions[0].Text, "Error writing file")) << Script.Questions[0].Text;
    std::filesystem::rename(Moved, Source);
    EXPECT_EQ(test::ReadFile(Target), "previous bytes");
    std::vector<std::string> Left;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder.Path())) Left.push_back(Entry.path().string());
    EXPECT_EQ(Left.size(), 1u);   // no half-written file beside it

    // A folder that cannot be written to.
    if (geteuid() != 0) {
        chmod(Folder.Path().c_str(), 0500);
        EXPECT_EQ(WriteDocument(*Doc, R), WriteFailed);
        // Restored at once, so that the last save and the removal of the folder can go ahead.
        chmod(Folder.Path().c_str(), 0700);
        EXPECT_EQ(test::ReadFile(Target), "previous bytes");
    }

    // The same save, possible again, replaces it with a package.
    EXPECT_EQ(WriteDocument(*Doc, R), WriteSucceeded);
    EXPECT_EQ(test::ReadFile(Target).substr(0, 2), "PK");
}

// Saving in place into a folder that cannot be written to, and onto a full disk
// (a file-size limit stands in for it): each runs in a child process, which
// reports what it saw by its exit code; the previous file stays byte for byte.
int RunDocxSaveInChild(const std::function<int()>& Body) {
    // Output still in the buffers would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t Child = fork();
    // _exit ends the child without running exit handlers or flushing the parent's buffers a second
    // time. The value returned by Body becomes the exit code, so it has to lie between 0 and 255.
    if (Child == 0) _exit(Body());
    int Status = 0;
    waitpid(Child, &Status, 0);
    // A child ended by a signal has no exit code and is reported as 100, which neither of the
    // bodies below returns.
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 100;
}

// Text that does not compress, so the package outgrows the size limit.
std::unique_ptr<TDoc> DocxToSaveInPlace(const std::string& Path, size_t Letters) {
    Options.LoadSave.Flags &= uint16_t(~0x10);   // no backup (the child may not write its folder)
    // A fixed seed gives the same text in each run. Random letters out of 26 carry about 4.7 bits
    // each, so 200000 of them need well over 100000 bytes however well they are packed, far above
    // the limit of 8192.
    std::mt19937 Random(7);
    std::string Text;
    for (size_t I = 0; I < Letters; ++I) Text += char('a' + Random() % 26);
    auto Doc = test::TextDoc(Text);
    // Path, format and the modified mark together make DocSave write in place without asking for a
    // name. The mark also lets the tests see that a failed save does not count the document as
    // saved.
    Doc->DocFileName = Path;
    Doc->FormatId = dfDocx;
    Doc->Modified = 1;
    return Doc;
}

TEST(DocxWriter, SavesIntoAReadOnlyFolderOrOntoAFullDiskKeepThePreviousFile) {
    const uint16_t SavedFlags = Options.LoadSave.Flags;
    {
        test::TDocumentFolder Scratch;
        const std::string Folder = Scratch.File("ro/");
        ASSERT_EQ(mkdir(Folder.c_str(), 0755), 0);
        const std::string Target = Folder + "kept.docx";
        test::WriteFile(Target, "old contents");
        // The child may run as an ordinary user, who must be able to pass through the outer
        // folder. The file itself is open for writing, so the closed inner folder is what stands
        // in the way.
        chmod(Scratch.Path().c_str(), 0755);
        chmod(Target.c_str(), 0666);
        chmod(Folder.c_str(), 0555);
        const int Code = RunDocxSaveInChild([&] {
            // Root may write anywhere: drop to an ordinary user for the check.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
            auto Doc = DocxToSaveInPlace(Target, 100);
            TMessageBoxScript Script({mrCancel});
            if (DocSave(*Doc) != srNotSaved) return 1;
            if (Script.Questions.empty() || !Has(Script.Questions[0].Text, "Error writing file")) return 2;
            // Code 1 is a wrong result, 2 a missing or wrong message and 3 a lost modified mark; 0
            // means that all held.
            return Doc->Modified ? 0 : 3;
        });
        // Opened again before anything is checked, so that the scratch folder can be removed
        // whatever the outcome.
        chmod(Folder.c_str(), 0755);
        EXPECT_EQ(Code, 0) << "read-only folder";
        EXPECT_EQ(test::ReadFile(Target), "old contents");
    }
    {
        test::TDocumentFolder Folder;
        const std::string Target = Folder.File("big.docx");
        test::WriteFile(Target, "old contents");
        const int Code = RunDocxSaveInChild([&] {
            // By default this signal ends the process when a file grows past the limit. Ignored,
            // it lets the write fail with an error, as it would on a full disk.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit Limit {8192, 8192};
            // The limit holds for the child alone and ends with it, which is a reason for running
            // the save in a process of its own.
            if (setrlimit(RLIMIT_FSIZE, &Limit) != 0) return 10;
            auto Doc = DocxToSaveInPlace(Target, 200000);
            // Retry makes the save try again under the same limit, and Cancel then ends it, so two
            // messages are expected.
            TMessageBoxScript Script({mrRetry, mrCancel});
            if (DocSave(*Doc) != srNotSaved) return 1;
            // Told once, and again after Retry found the disk still full.
            if (Script.Questions.size() != 2) return 4;
            for (const auto& Question : Script.Questions)
                if (!Has(Question.Text, "Error writing file \"" + Target + "\".")) return 2;
            return Doc->Modified ? 0 : 3;
        });
        EXPECT_EQ(Code, 0) << "full disk";
        EXPECT_EQ(test::ReadFile(Target), "old contents");
        std::vector<std::string> Left;
        for (const auto& Entry : std::filesystem::directory_iterator(Folder.Path())) Left.push_back(Entry.path().string());
        EXPECT_EQ(Left.size(), 1u);   // the unfinished package is gone
    }
    // Options is shared by the whole test program, so the flags are put back for the tests that
    // follow.
    Options.LoadSave.Flags = SavedFlags;
}

TEST(DocxWriter, SaveAsDocxFromTheSaveDialog) {
    EXPECT_TRUE(WritableFormat(dfDocx, nullptr));
    test::TDocumentFolder Folder;
    const std::string Target = Folder.File("saved.docx");
    // Stands in for the dialog: it fills in a name and a format and returns true as if confirmed.
    // It refers to the local Target, so it must be removed before this function ends.
    SaveServices().RunSaveDialog = [&Target](TSaveDialogRequest& R) {
        R.FileName = Target;
        R.Format = dfDocx;
        return true;
    };
    auto Doc = test::TextDoc("saved through the dialog");
    Doc->SetSwitch(dsUntitled, true);
    Doc->Modified = 1;
    // The path given here is a different name with another extension. The checks below show that
    // the dialog's choice wins for both the name and the format.
    const int32_t Result = DocSaveAs(*Doc, Folder.File("first.rtf"), true);
    // Cleared before the first check, so that no later test can call a function whose Target is
    // gone.
    SaveServices().RunSaveDialog = nullptr;
    EXPECT_EQ(Result, srSaved);
    EXPECT_EQ(Doc->FormatId, dfDocx);
    EXPECT_EQ(Doc->DocFileName, Target);
    // Opened without naming a format, so the saved file must also be recognised as what it is.
    auto Back = test::OpenFileAs(dfDetect, Target);
    EXPECT_EQ(test::MainText(*Back), "saved through the dialog<2>");
}

} // namespace QV_FILE_NS
} // namespace qv
