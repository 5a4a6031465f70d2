// Tables of contents made from documents built in code: the generated block
// (paragraph styles, texts, fields and their codes) as a dump, page numbers from
// the chained Update Fields, regenerating in place, a second table, no headings.
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/TocPages.h"
#include "document/Fields.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "files/DocFormats.h"
#include "files/DocWriter.h"
#include "tests/document/FieldTestSupport.h"
#include "tests/document/TableSoundness.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/WriterTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::EditAndCheckUndo;
using test::TFieldDoc;

// Paragraph N gets the built-in style Ids[N] (0: stays "Normal").
// The document gets the standard style sheet first, as documents made by the
// program have it.
void SetStyles(TDoc& Doc, const std::vector<int32_t>& Ids) {
    TOperationGuard Unrecorded(Doc, nullptr);
    StyleManager().AddStandardStyles(*Doc.Styles);
    for (int32_t Id : Ids)
        if (Id) Doc.EnsureBuiltInStyle(Id);
    for (size_t P = 0; P < Ids.size() && P < Doc.Pars.size(); ++P)
        SetParFormatField(Doc.Pars[P]->ParFormat, paStyle, std::max(0, Doc.Styles->IndexOfBuiltIn(Ids[P])));
}

// One line per paragraph: its style, then its text with the field marks, then
// the codes of the fields that start in it.
std::string DumpBlock(TDoc& Doc, int32_t First, int32_t Last) {
    Doc.RebuildFieldIndex();
    std::string Out;
    for (int32_t P = First; P <= Last && P < Doc.ParCount(); ++P) {
        const TStyle* S = Doc.Styles->At(GetParFormatField(Doc.Pars[size_t(P)]->ParFormat, paStyle));
        Out += (S ? S->Name : std::string("?")) + ": ";
        for (int32_t I = 0; I < Doc.ParLength(P) - 1; ++I) {
            const char16_t C = Doc.CharAt(P, I);
            Out += C == 9 ? std::string("\\t") : std::string(1, char(C));
        }
        for (TField* F : Doc.FieldOrder)
            if (F->Range.Start.Par == P && F->Kind == fkField) Out += " {" + WideToAnsi(F->CodeText) + "}";
        Out += "\n";
    }
    return Out;
}

std::vector<std::string> BookmarkNames(TDoc& Doc) {
    Doc.RebuildFieldIndex();
    std::vector<std::string> Out;
    for (TField* B : Doc.Bookmarks) Out.push_back(WideToAnsi(B->CodeText));
    return Out;
}

int32_t TocCount(TDoc& Doc) {
    Doc.RebuildFieldIndex();
    int32_t N = 0;
    for (TField* F : Doc.FieldOrder) N += F->Kind == fkField && F->FieldType == ftTOC;
    return N;
}

TGenerateTOC_Options Levels(int32_t N) {
    TGenerateTOC_Options O;
    O.Levels = N;
    return O;
}

TEST(TableOfContents, HeadingsOfTheLevelsBecomeLinkedEntriesWithPages) {
    TFieldDoc D("Start|Chapter One|body|Section\tA|Deep|Chapter Two|", {});
    TDoc& Doc = *D.Doc;
    SetStyles(Doc, {0, 1, 0, 2, 3, 1, 1});
    Doc.Caret = D.Pos(0, 0);
    TGenerateTOC_Options O = Levels(2);
    uint8_t Regenerate = 0;
    EditAndCheckUndo(Doc, 37, {&O, &Regenerate, nullptr});
    // Title, three entries (the heading of level 3 and the empty one are left
    // out), then an empty paragraph before the old text.
    EXPECT_EQ(DumpBlock(Doc, 0, 5),
              "TOC Title: Table Of Contents {TOC \\h \\o \"1-2\" \\r2 \\e \"Table Of Contents\"}\n"
              "TOC 1: Chapter One\\t1 {HYPERLINK \\l \"Chapter_One\"} {PAGEREF Chapter_One}\n"
              "TOC 2: Section A\\t1 {HYPERLINK \\l \"Section_A\"} {PAGEREF Section_A}\n"
              "TOC 1: Chapter Two\\t1 {HYPERLINK \\l \"Chapter_Two\"} {PAGEREF Chapter_Two}\n"
              "Normal: \n"
              "Normal: Start\n");
    EXPECT_EQ(BookmarkNames(Doc),
              (std::vector<std::string>{"_Table_Of_Contents", "Chapter_One", "Section_A", "Chapter_Two"}));
    EXPECT_EQ(Doc.Caret.Par, 3) << "the caret ends at the end of the table";
    // The entries' right tab stands at the text width.
    const int32_t Tabs = GetParFormatField(Doc.Pars[1]->ParFormat, paTabs);
    EXPECT_GT(Tabs, 0);
}

// The page numbers its PAGEREF fields show, in order.
std::vector<std::string> ShownPages(TDoc& Doc) {
    Doc.RebuildFieldIndex();
    std::vector<std::string> Out;
    for (TField* F : Doc.FieldOrder)
        if (F->Kind == fkField && F->FieldType == ftPageRef) Out.push_back(WideToAnsi(Doc.GetMultiParRangeTextW(F->Range, 0)));
    return Out;
}

TEST(TableOfContents, PageNumbersAreReadAgainWhileTheirHeadingsMove) {
    TFieldDoc D("Start|Chapter One|body|Chapter Two|", {});
    TDoc& Doc = *D.Doc;
    SetStyles(Doc, {0, 1, 0, 1, 0});
    Doc.Caret = D.Pos(0, 0);
    TGenerateTOC_Options O = Levels(1);
    uint8_t Regenerate = 0;
    Doc.PerformEdit(37, {&O, &Regenerate, nullptr});
    ASSERT_EQ(ShownPages(Doc), (std::vector<std::string>{"1", "1"}));
    Doc.RebuildFieldIndex();
    TField* Toc = nullptr;
    for (TField* F : Doc.FieldOrder)
        if (F->Kind == fkField && F->FieldType == ftTOC) Toc = F;
    ASSERT_TRUE(Toc);
    // The numbers were read from these pages; then the second chapter moves on.
    std::vector<int32_t> Read = TocTargetPages(Doc, *Toc);
    ASSERT_EQ(Read, (std::vector<int32_t>{0, 0}));
    int32_t Second = -1;
    for (int32_t P = 0; P < Doc.ParCount(); ++P)
        if (Doc.GetMultiParRangeTextW(TDocRange{D.Pos(P, 0), D.Pos(P, Doc.ParLength(P) - 1)}, 0) == u"Chapter Two")
            Second = P;
    ASSERT_GE(Second, 0);
    Doc.Caret = D.Pos(Second - 1, Doc.ParLength(Second - 1) - 1);
    AnsiString Break = "\f";
    int32_t Flags = 0;
    Doc.PerformEdit(13, {&Break, &Flags});
    ASSERT_EQ(TocTargetPages(Doc, *Toc), (std::vector<int32_t>{0, 1}));
    const std::string Typed = WideToAnsi(Doc.GetMultiParRangeTextW(TDocRange{D.Pos(0, 0), D.Pos(Doc.ParCount() - 1, 0)}, 0));
    SettleTocPageNumbers(Doc, Toc, Read);
    EXPECT_EQ(ShownPages(Doc), (std::vector<std::string>{"1", "2"}));
    // Read from the pages as they are now, nothing is evaluated again.
    const int32_t Steps = Doc.UndoIndex;
    SettleTocPageNumbers(Doc, Toc, TocTargetPages(Doc, *Toc));
    EXPECT_EQ(Doc.UndoIndex, Steps);
    // The new numbers joined the typing: one undo takes both back.
    Doc.Undo(false);
    EXPECT_EQ(ShownPages(Doc), (std::vector<std::string>{"1", "1"}));
    EXPECT_NE(WideToAnsi(Doc.GetMultiParRangeTextW(TDocRange{D.Pos(0, 0), D.Pos(Doc.ParCount() - 1, 0)}, 0)), Typed);
}

TEST(TableOfContents, RegeneratingKeepsManualChangesAsStyleChanges) {
    TFieldDoc D("|One|Two", {});
    TDoc& Doc = *D.Doc;
    SetStyles(Doc, {0, 1, 1});
    Doc.Caret = D.Pos(0, 0);
    TGenerateTOC_Options O = Levels(3);
    uint8_t Regenerate = 0;
    Doc.PerformEdit(37, {&O, &Regenerate, nullptr});
    ASSERT_EQ(TocCount(Doc), 1);
    // The user centres the first entry by hand, then updates the whole table.
    {
        TParFormat F = ClearParFormat;
        SetParFormatField(F, paAlignment, 1);
        TDocRange R;
        RangeFromOffsets(1, 0, 1, Doc.ParLength(1), R);
        TOperationGuard Unrecorded(Doc, nullptr);
        Doc.FormatParagraphs(nullptr, &R, F);
    }
    Doc.Caret = D.Pos(1, 2);
    Regenerate = 1;
    TGenerateTOC_Options Stored = Levels(1);   // the stored options are not used: the old code holds
    EditAndCheckUndo(Doc, 37, {&Stored, &Regenerate, nullptr});
    EXPECT_EQ(TocCount(Doc), 1);
    const int32_t Toc1 = Doc.Styles->IndexOfBuiltIn(19);
    ASSERT_GE(Toc1, 0);
    EXPECT_EQ(GetParFormatField(Doc.Styles->At(Toc1)->ParFormat, paAlignment), 1);
    EXPECT_EQ(DumpBlock(Doc, 0, 4),
              "TOC Title: Table Of Contents {TOC \\h \\o \"1-3\" \\r2 \\e \"Table Of Contents\"}\n"
              "TOC 1: One\\t1 {HYPERLINK \\l \"One\"} {PAGEREF One}\n"
              "TOC 1: Two\\t1 {HYPERLINK \\l \"Two\"} {PAGEREF Two}\n"
              "Normal: \n"
              "Normal: \n");
    EXPECT_EQ(BookmarkNames(Doc), (std::vector<std::string>{"_Table_Of_Contents", "One", "Two"}));
}

// A table whose field starts on a row end (a table was made around its first
// lines): built again, it goes after the row, where typed text would, not
// before the row end where no cell holds it.
TEST(TableOfContents, RegeneratingATableThatStartsOnARowEndKeepsTheRowWhole) {
    auto Doc = test::MakeFieldStartingOnARowEnd(ftTOC, u"TOC \\o \"1-3\"", "old table", "One");
    SetStyles(*Doc, {0, 0, 0, 0, 1});
    ASSERT_EQ(test::TableStructureError(*Doc), "");

    Doc->Caret = TDocPos{3, 2, 0, 0};
    TGenerateTOC_Options O = Levels(3);
    uint8_t Regenerate = 1;
    EditAndCheckUndo(*Doc, 37, {&O, &Regenerate, nullptr});
    EXPECT_EQ(TocCount(*Doc), 1);
    EXPECT_EQ(test::TableStructureError(*Doc), "");
    EXPECT_TRUE(Doc->IsRowEnd(2));
    EXPECT_FALSE(Doc->IsTablePar(3));
}

TEST(TableOfContents, ASecondTableStopsTheFirstsSearchAndGetsNumberedBookmark) {
    TFieldDoc D("|A|mid|B", {});
    TDoc& Doc = *D.Doc;
    SetStyles(Doc, {0, 1, 0, 1});
    TGenerateTOC_Options O = Levels(3);
    O.ShowTitle = 0;
    uint8_t Regenerate = 0;
    Doc.Caret = D.Pos(2, 0);
    Doc.PerformEdit(37, {&O, &Regenerate, nullptr});   // lists B only
    Doc.Caret = D.Pos(0, 0);
    Doc.PerformEdit(37, {&O, &Regenerate, nullptr});   // lists A, stops before the second table
    EXPECT_EQ(TocCount(Doc), 2);
    const std::string Dump = DumpBlock(Doc, 0, 1);
    EXPECT_EQ(Dump, "TOC 1: A\\t1 {TOC \\h \\o \"1-3\" \\r2} {HYPERLINK \\l \"A\"} {PAGEREF A}\nNormal: \n");
    const auto Names = BookmarkNames(Doc);
    EXPECT_NE(std::find(Names.begin(), Names.end(), "_Table_Of_Contents_2"), Names.end());
}

TEST(TableOfContents, NoHeadingsChangesNothingAndSaysSo) {
    TFieldDoc D("plain|text", {});
    TDoc& Doc = *D.Doc;
    SetStyles(Doc, {0, 0});
    const std::string Before = test::DumpDoc(Doc);
    TMessageBoxScript Script({mrOk});
    TGenerateTOC_Options O = Levels(3);
    uint8_t Regenerate = 0;
    Doc.PerformEdit(37, {&O, &Regenerate, nullptr});
    EXPECT_EQ(test::DumpDoc(Doc), Before);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text.rfind("Quenvale found no paragraph associated with \"Heading\" styles", 0), 0u);
}

TEST(TableOfContents, RemovingKeepsTheTextAndOffersTheBookmarks) {
    TFieldDoc D("|One", {});
    TDoc& Doc = *D.Doc;
    SetStyles(Doc, {0, 1});
    TGenerateTOC_Options O = Levels(3);
    uint8_t Regenerate = 0;
    Doc.PerformEdit(37, {&O, &Regenerate, nullptr});
    Doc.Caret = D.Pos(1, 1);
    TMessageBoxScript Script({mrYes});
    Doc.PerformEdit(38, {nullptr});
    Doc.RebuildFieldIndex();
    EXPECT_EQ(TocCount(Doc), 0);
    for (TField* F : Doc.FieldOrder) EXPECT_NE(F->FieldType, ftHyperlink);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_TRUE(BookmarkNames(Doc).empty()) << "Yes removed the heading's and the table's bookmarks";
    Doc.Undo(true);
    EXPECT_EQ(TocCount(Doc), 1);
}

} // namespace QV_FILE_NS
} // namespace qv

namespace qv {
namespace QV_FILE_NS {

// Codes, results and bookmarks of the generated blocks survive RTF.
TEST(TableOfContents, TocAndIndexKeepCodesResultsAndBookmarksThroughRtf) {
    TFieldDoc D("|One|x<1y1>|", {{'1', fkField, ftXE, u"XE \"entry\""}});
    TDoc& Doc = *D.Doc;
    SetStyles(Doc, {0, 1, 0, 0});
    TGenerateTOC_Options O = Levels(3);
    uint8_t Regenerate = 0;
    Doc.Caret = D.Pos(0, 0);
    Doc.PerformEdit(37, {&O, &Regenerate, nullptr});
    Doc.ClearSelection(0);
    Doc.Caret = TDocPos{Doc.ParCount() - 1, 0, 0, 0};
    WideString Index = u"INDEX";
    Doc.PerformEdit(80, {&Index});
    auto Codes = [](TDoc& D2) {
        D2.RebuildFieldIndex();
        std::string Out;
        for (TField* F : D2.FieldOrder) {
            if (F->Kind == fkField)
                Out += WideToAnsi(F->CodeText) + " = " + WideToAnsi(D2.GetMultiParRangeTextW(F->Range, 0)) + "\n";
            else if (F->Kind == fkBookmark)
                Out += "bookmark " + WideToAnsi(F->CodeText) + "\n";
        }
        return Out;
    };
    const std::string Before = Codes(Doc);
    EXPECT_NE(Before.find("TOC \\h"), std::string::npos);
    EXPECT_NE(Before.find("INDEX = entry, 1"), std::string::npos);
    auto Again = test::ReadBytesAs(dfRtf, test::WriteToMemory(Doc));
    EXPECT_EQ(Codes(*Again), Before);
}

} // namespace QV_FILE_NS
} // namespace qv

namespace qv {
namespace QV_FILE_NS {

// Headings of a document read from RTF (style names in any case) are found.
TEST(TableOfContents, HeadingsOfAReadDocument) {
    auto Doc = test::ReadRtfText(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}{\\stylesheet{\\s0\\f0\\fs24 Normal;}{\\s1\\b\\fs32 heading 1;}"
        "{\\s2\\b\\fs28 heading 2;}}\\pard\\plain\\s0 \\par\\pard\\plain\\s1 Introduction\\par\\pard\\plain\\s0 Text.\\par"
        "\\pard\\plain\\s2 Background\\par\\pard\\plain\\s0 More.\\par}");
    ASSERT_TRUE(Doc);
    Doc->SetSwitch(dsHeadless, false);
    Doc->ClearSelection(0);
    Doc->Caret = TDocPos{0, 0, 0, 0};
    TGenerateTOC_Options O = Levels(3);
    uint8_t Regenerate = 0;
    TMessageBoxScript Quiet;
    Doc->PerformEdit(37, {&O, &Regenerate, nullptr});
    EXPECT_TRUE(Quiet.Questions.empty());
    EXPECT_EQ(DumpBlock(*Doc, 1, 2),
              "TOC 1: Introduction\\t1 {HYPERLINK \\l \"Introduction\"} {PAGEREF Introduction}\n"
              "TOC 2: Background\\t1 {HYPERLINK \\l \"Background\"} {PAGEREF Background}\n");
}

TEST(TableOfContents, FormatsFromATemplateOfTheTemplatesFolder) {
    // A templates folder of the test's own, holding one template whose "TOC 1" is large.
    test::TScratchFolder Scratch;
    struct TRestore {
        std::string Folder = ProgramFolder;
        bool Portable = PortableMode;
        ~TRestore() {
            ProgramFolder = Folder;
            PortableMode = Portable;
            ResetDataFolders();
        }
    } Restore;
    ProgramFolder = Scratch.Path();
    PortableMode = true;
    ResetDataFolders();
    ASSERT_TRUE(CreateFolderTree(GetTemplatesFolder()));
    const std::string Rtf = "{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}{\\s1\\fs44 toc 1;}}\\pard x\\par}";
    SaveTextToFile(GetTemplatesFolder() + "Fancy.rtf", Rtf);
    auto TocOneSize = [](const std::string& Template) {
        TFieldDoc D("Start|Chapter One|", {});
        TDoc& Doc = *D.Doc;
        SetStyles(Doc, {0, 1, 0});
        Doc.Caret = D.Pos(0, 0);
        TGenerateTOC_Options O = Levels(1);
        O.Template = Template;
        uint8_t Regenerate = 0;
        TMessageBoxScript Quiet({});
        EditAndCheckUndo(Doc, 37, {&O, &Regenerate, nullptr});
        EXPECT_TRUE(Quiet.Questions.empty()) << "a missing template is no error";
        const TStyle* S = Doc.Styles->At(Doc.Styles->IndexOfBuiltIn(19));
        return S ? S->CharFormat[csSize] : -1;
    };
    EXPECT_EQ(TocOneSize("Fancy.rtf"), 44);
    const int32_t Own = TocOneSize("");
    EXPECT_NE(Own, 44);
    EXPECT_EQ(TocOneSize("Gone.rtf"), Own);
}

} // namespace QV_FILE_NS
} // namespace qv
