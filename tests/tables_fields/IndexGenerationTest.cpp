// Index generation from documents built in code: XE entries on given pages give
// the generated block (styles and texts) compared as a dump; grouping, levels,
// case, cross-references, heading letters, run-in, no entries, columns, and
// undo of the whole generation.
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Fields.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "tests/SharedGraphics.h"
#include "tests/document/FieldTestSupport.h"
#include "tests/document/TableSoundness.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::EditAndCheckUndo;
using test::TFieldDoc;

// A document of one paragraph per entry (an XE field with that code), each
// starting a new page when its page (ascending by at most one) grows, and an empty paragraph at the end for
// the index.
struct TIndexDoc {
    std::unique_ptr<TFieldDoc> D;
    TIndexDoc(const std::vector<std::u16string>& Codes, const std::vector<int32_t>& PageOfEntry) {
        std::string Text;
        std::vector<test::TFieldSpec> Specs;
        for (size_t K = 0; K < Codes.size(); ++K) {
            const char Id = char('A' + K);
            Text += std::string("x<") + Id + Id + ">|";
            Specs.push_back({Id, fkField, ftXE, u"XE " + Codes[K]});
        }
        D = std::make_unique<TFieldDoc>(Text, Specs);
        StyleManager().AddStandardStyles(*D->Doc->Styles);
        int32_t Page = 1;
        for (size_t K = 0; K < PageOfEntry.size(); ++K) {
            if (PageOfEntry[K] > Page)
                SetParFormatField(D->Doc->Pars[K]->ParFormat, paPageBreakBefore, 1);
            Page = PageOfEntry[K];
        }
        D->Doc->Caret = D->Pos(int32_t(Codes.size()), 0);
    }
    TDoc& Doc() { return *D->Doc; }
};

std::string IndexDump(TDoc& Doc) {
    Doc.RebuildFieldIndex();
    TField* Index = nullptr;
    for (TField* F : Doc.FieldOrder)
        if (F->Kind == fkField && F->FieldType == ftIndex) Index = F;
    if (!Index) return "no index";
    std::string Out;
    const int32_t Last = Index->Range.End.Offset == 0 ? Index->Range.End.Par - 1 : Index->Range.End.Par;
    for (int32_t P = Index->Range.Start.Par; P <= Last; ++P) {
        const TStyle* S = Doc.Styles->At(GetParFormatField(Doc.Pars[size_t(P)]->ParFormat, paStyle));
        Out += (S ? S->Name : std::string("?")) + ": ";
        for (int32_t I = 0; I < Doc.ParLength(P) - 1; ++I) {
            const char16_t C = Doc.CharAt(P, I);
            Out += C == 9 ? std::string("\\t") : C < 128 ? std::string(1, char(C)) : "U+" + std::to_string(int(C));
        }
        Out += "\n";
    }
    return Out;
}

std::string Generate(TDoc& Doc, const std::u16string& Code) {
    WideString C = Code;
    EditAndCheckUndo(Doc, 80, {&C});
    return IndexDump(Doc);
}

TEST(IndexGeneration, LevelsGroupsAndCase) {
    TIndexDoc X({u"\"mammals:cats\"", u"\"Mammals:fish\"", u"\"mammals\"", u"\"mammals:bears\"", u"\"mammals\""},
                {1, 2, 3, 3, 4});
    EXPECT_EQ(Generate(X.Doc(), u"INDEX"),
              "Index 1: mammals, 3, 4\n"
              "Index 2: bears, 3\n"
              "Index 2: cats, 1\n"
              "Index 1: Mammals\n"
              "Index 2: fish, 2\n");
}

TEST(IndexGeneration, SamePagesOnceAndSortedPageLists) {
    TIndexDoc X({u"\"b\"", u"\"a\"", u"\"a\"", u"\"b\"", u"\"b\""}, {1, 1, 1, 2, 3});
    EXPECT_EQ(Generate(X.Doc(), u"INDEX"), "Index 1: a, 1\nIndex 1: b, 1, 2, 3\n");
}

TEST(IndexGeneration, CrossReferenceSeeInItalicsAfterThePages) {
    TIndexDoc X({u"\"whale\" \\t \"See fish\"", u"\"whale\""}, {1, 1});
    TDoc& Doc = X.Doc();
    EXPECT_EQ(Generate(Doc, u"INDEX \\z \"1033\""), "Index 1: whale, 1. See fish\n");
    // "See " is italic, the rest is not.
    Doc.RebuildFieldIndex();
    int32_t P = 0;
    while (Doc.ParDisplayText(P).find(u"See") == WideString::npos) ++P;
    const int32_t At = int32_t(Doc.ParDisplayText(P).find(u"See"));
    EXPECT_EQ(Doc.GetParCharFormat(P, At + 1)[csItalic], 1);
    EXPECT_NE(Doc.GetParCharFormat(P, At + 5)[csItalic], 1);
}

TEST(IndexGeneration, HeadingLettersFoldAccents) {
    TIndexDoc X({u"\"\u00C9cole\"", u"\"Eagle\"", u"\"fox\""}, {1, 1, 1});
    EXPECT_EQ(Generate(X.Doc(), u"INDEX \\h \"A\""),
              "Index Heading: E\n"
              "Index 1: Eagle, 1\n"
              "Index 1: U+201cole, 1\n"
              "Index Heading: F\n"
              "Index 1: fox, 1\n");
}

TEST(IndexGeneration, RunInJoinsSubentries) {
    TIndexDoc X({u"\"mammals:bears\"", u"\"mammals:cats\""}, {1, 2});
    const std::string Dump = Generate(X.Doc(), u"INDEX \\r");
    EXPECT_EQ(Dump, "Index 1: mammals: bears, 1; cats, 2\n");
}

TEST(IndexGeneration, NoEntriesSaysSoInBoldColour) {
    TFieldDoc D("text|", {});
    TDoc& Doc = *D.Doc;
    StyleManager().AddStandardStyles(*Doc.Styles);
    Doc.Caret = D.Pos(1, 0);
    EXPECT_EQ(Generate(Doc, u"INDEX"), "Normal: No index entries found.\n");
    Doc.RebuildFieldIndex();
    TField* Index = Doc.FieldOrder.back();
    EXPECT_EQ(Doc.GetParCharFormat(Index->Range.Start.Par, 1)[csBold], 1);
    EXPECT_EQ(Doc.GetParCharFormat(Index->Range.Start.Par, 1)[csTextColor], 0x0000C0);
}

// An index whose field starts on a row end (a table was made around its first
// lines): built again, its paragraphs go after the row, where typed text would,
// not before the row end where no cell holds them.
TEST(IndexGeneration, RegeneratingAnIndexThatStartsOnARowEndKeepsTheRowWhole) {
    auto Doc = test::MakeFieldStartingOnARowEnd(ftIndex, u"INDEX", "old index", "after");
    StyleManager().AddStandardStyles(*Doc->Styles);
    ASSERT_EQ(test::TableStructureError(*Doc), "");

    Doc->Caret = TDocPos{3, 2, 0, 0};
    EXPECT_EQ(Generate(*Doc, u"INDEX"), "Normal: No index entries found.\n");
    EXPECT_EQ(test::TableStructureError(*Doc), "");
    EXPECT_TRUE(Doc->IsRowEnd(2));
    EXPECT_FALSE(Doc->IsTablePar(3));
}

TEST(IndexGeneration, RegeneratingReplacesTheIndexAndColumnsGetTheirSection) {
    TIndexDoc X({u"\"b\"", u"\"a\""}, {1, 1});
    TDoc& Doc = X.Doc();
    Generate(Doc, u"INDEX");
    const int32_t Pars = Doc.ParCount();
    // Again at the index: it is replaced, not added.
    Doc.Caret = TDocPos{3, 1, 0, 0};
    EXPECT_EQ(Generate(Doc, u"INDEX \\c \"2\""), "Normal: \nIndex 1: a, 1\nIndex 1: b, 1\nNormal: \n");
    EXPECT_EQ(Doc.ParCount(), Pars + 2) << "two section-break paragraphs around the index";
    Doc.UpdateSectionRanges();
    TSection* S = Doc.SectionOfPar(4);
    ASSERT_TRUE(S);
    EXPECT_EQ(S->SectFormat.ColumnCount, 2);
    int32_t Indexes = 0;
    for (TField* F : Doc.FieldOrder) Indexes += F->FieldType == ftIndex && F->Kind == fkField;
    EXPECT_EQ(Indexes, 1);
}

TEST(IndexGeneration, TwoColumnIndexPushingItsEntriesToTheNextPageRunsAgainWithTheirNewPages) {
    // An empty paragraph for the index, then twelve entries that all fit on a
    // short first page until the index comes in front of them.
    std::string Text = "|";
    std::vector<test::TFieldSpec> Specs;
    for (int K = 0; K < 12; ++K) {
        const char Id = char('A' + K);
        Text += std::string("w<") + Id + Id + ">|";
        Specs.push_back({Id, fkField, ftXE, AnsiToWide("XE \"e" + std::to_string(10 + K) + "\"")});
    }
    TFieldDoc D(Text, Specs);
    TDoc& Doc = *D.Doc;
    StyleManager().AddStandardStyles(*Doc.Styles);
    TPageParams& Page = Doc.Sections.front()->PageParams;
    Page.TopMargin = Page.BottomMargin = 720;
    Page.PageHeight = 1440 + 4200;
    Doc.FreePages();
    Doc.Caret = D.Pos(0, 0);
    auto PageOf = [&Doc](TField* F) {
        Doc.PaginateAll();
        TDocPos At = F->Range.Start;
        Doc.LocatePos(At, 0);
        return At.Page + 1;
    };
    for (const auto& [Id, F] : D.Named) ASSERT_EQ(PageOf(F), 1) << Id;

    WideString Code = u"INDEX \\c \"2\"";
    const std::string Before = test::DumpDoc(Doc);
    Doc.PerformEdit(80, {&Code});
    ASSERT_TRUE(Doc.NewestOperation());
    EXPECT_TRUE(Doc.NewestOperation()->HasFlag(ofChained)) << "the first run's numbers were wrong: a second run";

    // Every entry shows the page it is on now; some moved.
    Doc.RebuildFieldIndex();
    TField* Index = nullptr;
    for (TField* F : Doc.FieldOrder)
        if (F->Kind == fkField && F->FieldType == ftIndex) Index = F;
    ASSERT_TRUE(Index);
    int32_t Moved = 0, Listed = 0;
    for (int32_t P = Index->Range.Start.Par; P < Index->Range.End.Par; ++P) {
        const std::string Line = WideToAnsi(Doc.ParDisplayText(P));
        if (Line.size() < 5 || Line[0] != 'e') continue;
        const int32_t K = std::stoi(Line.substr(1, 2)) - 10;
        const int32_t Shown = std::stoi(Line.substr(Line.find(", ") + 2));
        const int32_t Now = PageOf(D[char('A' + K)]);
        EXPECT_EQ(Shown, Now) << Line;
        Moved += Now > 1;
        ++Listed;
    }
    EXPECT_EQ(Listed, 12);
    EXPECT_GT(Moved, 0);
    Doc.UpdateSectionRanges();
    ASSERT_TRUE(Doc.SectionOfPar(Index->Range.Start.Par + 1));
    EXPECT_EQ(Doc.SectionOfPar(Index->Range.Start.Par + 1)->SectFormat.ColumnCount, 2);

    Doc.Undo(true);
    EXPECT_EQ(test::DumpDoc(Doc), Before) << "one Undo takes back every run";
}

} // namespace QV_FILE_NS
} // namespace qv
