// Pagination: pages built from the document's text with the layout's own line
// breaker in Liberation fonts. The edge cases of keep rules, widows, section
// starts, column balancing, header caps and tables are pinned by golden dumps of
// the page trees (tests/layout/golden/pages-*.txt) and by the facts they show;
// a property test checks that incremental re-layout after random edits gives
// exactly the pages of a fresh layout.
#include "document/BorderSets.h"
#include "document/EditEntry.h"
#include "document/Editing.h"
#include "document/Fields.h"
#include "document/PasteData.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/TableRow.h"
#include "layout/Pagination.h"
#include "layout/ShapeGeometry.h"
#include "layout/ViewGeometry.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>

namespace qv {
namespace QV_FILE_NS {

using test::ExpectGolden;
using test::SetParContent;
using test::Styled;
using test::TStreamBuilder;

constexpr int32_t PageWidth = 4320;   // three inches: a 1.5-inch text width
constexpr int32_t PageMargin = 720;

class Pagination : public test::LayoutTest {
protected:
    std::unique_ptr<TDoc> Owned = test::MakeEditableDoc();
    TDoc& Doc = *Owned;

    void TearDown() override { Doc.FreePages(); }

    // Small pages whose text area holds Lines lines of 10-point Arial.
    void SmallPages(int32_t Lines) {
        for (auto& S : Doc.Sections) SetParams(S->PageParams, Lines);
    }
    void SetParams(TPageParams& P, int32_t Lines) {
        P.PageWidth = PageWidth;
        P.LeftMargin = P.RightMargin = P.TopMargin = P.BottomMargin = PageMargin;
        P.HeaderDistance = P.FooterDistance = 360;
        P.TextWidth = PageWidth - 2 * PageMargin;
        P.PageHeight = 2 * PageMargin + Lines * LineHeight();
    }
    int32_t LineHeight() {
        static int32_t Height = 0;
        if (!Height) {
            TDoc Scratch(true);
            TPar& P = SetParContent(Scratch, 0, Styled(test::ArialFont(), 20).Run("x").Mark());
            P.InvalidateLines(true, 2880);
            Height = P.Lines.front()->Height;
        }
        return Height;
    }
    TPar& Text(int32_t I, const std::string& S) { return SetParContent(Doc, I, Styled(test::ArialFont(), 20).Run(S).Mark()); }
    TPar& Words(int32_t I, int32_t Count) {
        std::string S;
        for (int32_t K = 0; K < Count; ++K) S += "word" + std::to_string(K % 10) + " ";
        return Text(I, S);
    }
    TPar& EndSection(int32_t I, const std::string& S, uint8_t Kind) {
        TSection* Ended = Doc.AddSection(int32_t(Doc.Sections.size()) - 1);
        Ended->SectFormat.BreakKind = Kind;
        SetParams(Ended->PageParams, PageLines);
        TPar& P = SetParContent(Doc, I, Styled(test::ArialFont(), 20).Run(S).Item(icSectionBreak, Ended->Ref()));
        return P;
    }
    void Set(TPar& P, int Attribute, int32_t Value) { SetParFormatField(P.ParFormat, Attribute, Value); }

    // Which lines each page holds: "p0: 0.0 0.1 | p1: 1.0" (paragraph.line of the
    // main text, in order).
    std::string Placement() {
        std::string Out;
        for (const TPage* Page : Doc.PageList) {
            Out += "p" + std::to_string(Page->Index) + ":";
            for (const TLine* L : Page->CollectLines(StoryBit(stMain))) Out += " " + std::to_string(L->Par->Index) + "." + std::to_string(L->Index);
            Out += " |";
        }
        return Out;
    }
    int32_t PageOfPar(int32_t Par) { return Doc.PageOfLine(Doc.Pars[size_t(Par)]->Lines.front()); }

    int32_t PageLines = 6;
};

TEST_F(Pagination, EveryLineIsPlacedOnceWithinItsPage) {
    PageLines = 6;
    SmallPages(6);
    for (int32_t I = 0; I < 12; ++I) Words(I, 3 + I * 2);
    Doc.PaginateAll();
    ASSERT_GT(Doc.PageCount(), 3);
    EXPECT_TRUE(Doc.Switch(dsPaginationComplete));
    const int32_t TextHeight = 6 * LineHeight();
    int32_t Lines = 0;
    for (const TPage* Page : Doc.PageList) {
        for (const TLine* L : Page->CollectLines(StoryBit(stMain))) {
            ++Lines;
            EXPECT_EQ(Doc.PageOfLine(L), Page->Index);
            EXPECT_LE(L->Top + L->Height, TextHeight) << "a line runs below the text area on page " << Page->Index;
        }
    }
    int32_t Expected = 0;
    for (auto& P : Doc.Pars) Expected += P->LineCount();
    EXPECT_EQ(Lines, Expected);
    // Asking again builds nothing new; asking from a page rebuilds the same pages.
    const std::string Before = DumpPages(Doc);
    Doc.PaginateAll();
    Doc.Paginate(1, 0x7FFFFFFF);
    EXPECT_EQ(DumpPages(Doc), Before);
}

TEST_F(Pagination, AnEmptyDocumentStillHasOnePage) {
    Text(0, "");
    Doc.PaginateAll();
    EXPECT_EQ(Doc.PageCount(), 1);
    TDocPos Start;
    EXPECT_EQ(Doc.PageOfPos(Start), 0);
}

// An empty file read as text leaves one paragraph without even its mark: nothing
// to place, yet the layout completes on its one page.
TEST_F(Pagination, AParagraphWithoutItsMarkCompletesTheLayout) {
    for (const bool TextBefore : {false, true}) {
        if (TextBefore) Words(0, 3);
        TPar& Last = TextBefore ? *Doc.AddPar(stMain) : *Doc.Pars[0];
        Last.SetContent(nullptr, 0, TContentShape::Piece);
        ASSERT_EQ(Last.Length(), 0);
        Doc.FreePages();
        Doc.PaginateAll();
        EXPECT_EQ(Doc.PageCount(), 1) << TextBefore;
        EXPECT_TRUE(IsLayoutComplete(Doc)) << TextBefore;
        EXPECT_TRUE(Doc.Switch(dsPaginationComplete)) << TextBefore;
    }
}

TEST_F(Pagination, PagesAreBuiltOnlyAsFarAsAsked) {
    SmallPages(4);
    for (int32_t I = 0; I < 40; ++I) Words(I, 6);
    Doc.Paginate(0, 2);
    EXPECT_EQ(Doc.PageCount(), 3);
    EXPECT_FALSE(Doc.Switch(dsPaginationComplete));
    TDocPos Late;
    MakePos(30, 0, Late);
    const int32_t Page = Doc.PageOfPos(Late);
    EXPECT_GE(Page, 3);
    EXPECT_GT(Doc.PageCount(), Page);
}

TEST_F(Pagination, KeepWithNextChainsMoveTogether) {
    SmallPages(6);
    Words(0, 16);   // four lines
    TPar& A = Text(1, "Heading one");
    TPar& B = Text(2, "Heading two");
    Set(A, paKeepWithNext, 1);
    Set(B, paKeepWithNext, 1);
    Words(3, 12);
    Doc.PaginateAll();
    // The two headings would fit on page 0, the next paragraph's first line would not.
    EXPECT_EQ(PageOfPar(1), 1);
    EXPECT_EQ(PageOfPar(2), 1);
    EXPECT_EQ(PageOfPar(3), 1);
    ExpectGolden("pages-keep-chain", DumpPages(Doc));

    // A paragraph with a page break character starts no chain.
    Doc.FreePages();
    SetParContent(Doc, 1, Styled(test::ArialFont(), 20).Run("Heading one").Item(icSpecialChar, tcPageBreak).Mark());
    Set(*Doc.Pars[1], paKeepWithNext, 1);
    Set(*Doc.Pars[2], paKeepWithNext, 0);
    Doc.PaginateAll();
    EXPECT_EQ(PageOfPar(1), 0);
}

TEST_F(Pagination, AChainAtTheTopOfAColumnIsBrokenWhereItMust) {
    SmallPages(3);
    for (int32_t I = 0; I < 3; ++I) Set(Words(I, 16), paKeepWithNext, 1);   // four lines each
    Words(3, 4);
    Doc.PaginateAll();
    EXPECT_EQ(PageOfPar(0), 0);
    EXPECT_EQ(Placement().substr(0, 13), "p0: 0.0 0.1 0");
}

TEST(PaginationTables, RowsKeptWithTheNextThatDoNotFitBelowOthersGoToTheNextPage) {
    // Table rows kept with the next ones start below rows that are not and run
    // past the page: the kept rows go to the next page, the rows before stay. The
    // page was taken back whole instead, every page after it too, and the table
    // stood on no page.
    std::string Rtf = "{\\rtf1 ";
    for (int32_t I = 0; I < 80; ++I)
        Rtf += std::string("\\trowd\\cellx2000\\cellx4000\\pard\\intbl") + (I >= 10 ? "\\keepn" : "") +
               " a\\cell b\\cell\\row";
    Rtf += "\\pard after\\par}";
    auto Doc = test::ReadRtfText(Rtf);
    ASSERT_TRUE(Doc);
    Doc->SetSwitch(dsHeadless, false);
    Doc->PaginateAll();
    EXPECT_GT(Doc->PageCount(), 1);
    for (int32_t P = 0; P < Doc->StoryParCounts[stMain]; ++P) {
        const TPar& Par = *Doc->Pars[size_t(P)];
        ASSERT_TRUE(!Par.Lines.empty() && Par.Lines.front()->Box) << "paragraph " << P << " is on no page";
    }
    // The first row stays on the first page.
    EXPECT_EQ(Doc->PageOfLine(Doc->Pars[0]->Lines.front()), 0);
}

TEST_F(Pagination, WidowControlSplitsFiveLinesThreeAndTwo) {
    SmallPages(6);
    Words(0, 8);    // two lines: four of the next paragraph's five would fit
    TPar& P = Words(1, 20);
    Set(P, paWidowControl, 1);
    Doc.PaginateAll();
    ASSERT_EQ(Doc.Pars[0]->LineCount(), 2);
    ASSERT_EQ(P.LineCount(), 5);
    EXPECT_EQ(Doc.PageOfLine(P.Lines[2]), 0);
    EXPECT_EQ(Doc.PageOfLine(P.Lines[3]), 1);
    ExpectGolden("pages-widow", DumpPages(Doc));
}

TEST_F(Pagination, OrphanControlMovesATwoLineParagraph) {
    SmallPages(6);
    Words(0, 20);   // five lines
    TPar& P = Words(1, 8);   // two lines
    Set(P, paWidowControl, 1);
    Doc.PaginateAll();
    ASSERT_EQ(P.LineCount(), 2);
    EXPECT_EQ(PageOfPar(1), 1);
    // Without widow control the first line stays.
    Doc.FreePages();
    Set(P, paWidowControl, 0);
    Doc.PaginateAll();
    EXPECT_EQ(PageOfPar(1), 0);
}

TEST_F(Pagination, SpacingCollapsesAndVanishesAtThePageTop) {
    SmallPages(20);
    TPar& A = Text(0, "one");
    TPar& B = Text(1, "two");
    TPar& C = Text(2, "three");
    TPar& D = Text(3, "four");
    Set(A, paSpaceAfter, 240);
    Set(B, paSpaceBefore, 120);
    Set(C, paSpaceBefore, -20);
    Set(D, paSpaceBefore, -20);
    const int32_t Auto = 1;
    Set(C, paList, Auto);
    Set(D, paList, Auto);
    Set(A, paSpaceBefore, 300);   // the first paragraph of the page loses it? It is paragraph 0: kept.
    Doc.PaginateAll();
    const int32_t H = LineHeight();
    // Paragraph 0 keeps its space before; 240 after and 120 before give 240.
    EXPECT_EQ(A.Lines[0]->Height, H + 300 + 240);
    EXPECT_EQ(B.Lines[0]->Top, A.Lines[0]->Height);
    EXPECT_EQ(B.Lines[0]->Height, H);
    // Automatic space before: 280 after another paragraph, 0 within one list.
    EXPECT_EQ(C.Lines[0]->Height, H + 280);
    EXPECT_EQ(D.Lines[0]->Height, H);
}

TEST_F(Pagination, PageBreakBeforeAndTheLastLinesSpaceAfter) {
    SmallPages(4);
    TPar& A = Words(0, 4);
    Set(A, paPageBreakBefore, 1);   // ignored for the first paragraph
    TPar& B = Words(1, 4);
    Set(B, paPageBreakBefore, 1);
    Words(2, 8);
    TPar& D = Words(3, 4);
    Set(D, paSpaceAfter, 400);   // only its space after does not fit
    Doc.PaginateAll();
    EXPECT_EQ(PageOfPar(0), 0);
    EXPECT_EQ(PageOfPar(1), 1);
    EXPECT_EQ(PageOfPar(3), 1);
}

TEST_F(Pagination, AnEvenPageSectionLeavesABlankPage) {
    PageLines = 4;
    SmallPages(4);
    Words(0, 12);                          // page 0, with the next
    EndSection(1, "end one", sbNewPage);  // page 0 full: next page
    Words(2, 4);                           // page 1
    EndSection(3, "end two", sbEvenPage); // the next section starts on an even page
    Words(4, 4);
    SmallPages(4);
    Doc.PaginateAll();
    ASSERT_GE(Doc.PageCount(), 4);
    EXPECT_EQ(PageOfPar(2), 1);
    EXPECT_TRUE(Doc.PageList[2]->Children.empty()) << DumpPages(Doc);
    EXPECT_EQ(Doc.PageList[2]->HeaderField, nullptr);
    EXPECT_EQ(PageOfPar(4), 3);
    ExpectGolden("pages-even-section", DumpPages(Doc));
}

TEST_F(Pagination, BalancingThreeLinesGivesTwoAndOne) {
    PageLines = 10;
    SmallPages(10);
    Text(0, "one");
    Text(1, "two");
    TPar& Last = EndSection(2, "three", sbContinuous);
    (void)Last;
    Words(3, 4);
    TSection& Columns = *Doc.Sections.front();
    Columns.SectFormat.ColumnCount = 2;
    Columns.SectFormat.EqualColumns = 1;
    Columns.SectFormat.ColumnSpacing = 360;
    Doc.Sections.back()->SectFormat.BreakKind = sbContinuous;
    Doc.PaginateAll();
    ASSERT_EQ(Doc.PageCount(), 1);
    const TBox* Band = Doc.PageList[0]->Children.front();
    ASSERT_TRUE(Band->HasFlag(bfSectionBand));
    ASSERT_EQ(Band->Children.size(), 2u);
    EXPECT_EQ(Band->Children[0]->CountLines(StoryBit(stMain)), 2);
    EXPECT_EQ(Band->Children[1]->CountLines(StoryBit(stMain)), 1);
    // The next section follows on the same page, below the band.
    EXPECT_EQ(PageOfPar(3), 0);
    ExpectGolden("pages-balanced", DumpPages(Doc));
}

TEST_F(Pagination, AHeaderIsCappedAtAThirdOfThePage) {
    SmallPages(12);
    Words(0, 8);
    TField* Story = Doc.AddField(fkStory);
    TPar* First = nullptr;
    for (int32_t I = 0; I < 20; ++I) {
        TPar* P = Doc.AddPar(stHeadersFooters);
        SetParContent(Doc, P->Index, Styled(test::ArialFont(), 20).Run("header line").Mark());
        if (!First) First = P;
    }
    TStreamBuilder Marked;
    Marked.Item(icFieldStart, Story->Ref());
    Marked.Run("header line").Mark();
    First->SetContent(Marked.Data(), Marked.Size());
    TPar* LastHeader = Doc.Par(Doc.LastParOfStory(stHeadersFooters));
    TStreamBuilder Closing;
    Closing.Run("header line").Mark().Item(icFieldEnd, Story->Ref());
    LastHeader->SetContent(Closing.Data(), Closing.Size());
    Doc.Sections.front()->HeaderFooters[hfHeader] = Story;
    Doc.RebuildFieldIndex();
    Doc.PaginateAll();
    ASSERT_GE(Doc.PageCount(), 1);
    const TPage& Page = *Doc.PageList[0];
    ASSERT_NE(Page.HeaderBox, nullptr);
    const TPageParams& P = Doc.Sections.front()->PageParams;
    EXPECT_EQ(Page.HeaderBox->Height(), (P.PageHeight - P.HeaderDistance - P.FooterDistance) / 3);
    EXPECT_TRUE(Page.HeaderBox->Children.empty());   // only its size is kept
    ExpectGolden("pages-header-cap", DumpPages(Doc));
}

// A header story of the given lines set as the first section's default header.
TField* AddHeaderStory(TDoc& Doc, int32_t Slot, const std::vector<std::string>& Lines) {
    TField* Story = Doc.AddField(fkStory);
    for (size_t I = 0; I < Lines.size(); ++I) {
        TPar* P = Doc.AddPar(stHeadersFooters);
        test::TContent Content = Styled(test::ArialFont(), 20);
        if (I == 0) Content.Item(icFieldStart, Story->Ref());
        Content.Run(Lines[I]).Mark();
        if (I + 1 == Lines.size()) Content.Item(icFieldEnd, Story->Ref());
        SetParContent(Doc, P->Index, Content);
    }
    Doc.Sections.front()->HeaderFooters[size_t(Slot)] = Story;
    Doc.RebuildFieldIndex();
    return Story;
}

TEST_F(Pagination, AHeaderOrFooterIsLaidOutAgainOnThePageThatShowsIt) {
    SmallPages(6);
    for (int32_t I = 0; I < 12; ++I) Words(I, 8);
    TField* Header = AddHeaderStory(Doc, hfHeader, {"head one", "head two"});
    TField* Footer = AddHeaderStory(Doc, hfFooter, {"foot"});
    Doc.PaginateAll();
    ASSERT_GE(Doc.PageCount(), 2);
    TPage& Page = *Doc.PageList[1];
    ASSERT_EQ(Page.HeaderField, Header);
    ASSERT_EQ(Page.FooterField, Footer);
    const int32_t HeaderHeight = Page.HeaderBox->Height(), FooterTop = Page.FooterBox->Rect.Top;
    // Twice in a row: the second layout replaces the first instead of adding to it.
    for (int Round = 0; Round < 2; ++Round) {
        Page.LayoutHeaderFooter(Header);
        Page.LayoutHeaderFooter(Footer);
        const std::vector<TLine*> HeaderLines = Page.HeaderBox->CollectLines(0);
        ASSERT_EQ(HeaderLines.size(), 2u);
        for (const TLine* L : HeaderLines) EXPECT_EQ(Doc.PageOfLine(L), 1);
        EXPECT_EQ(HeaderLines[0]->Par->Index + 1, HeaderLines[1]->Par->Index);
        // A header stacks from its top, a footer from its bottom; the measured sizes stay.
        EXPECT_EQ(Page.HeaderBox->Children.front()->Rect.Top, Page.HeaderBox->Insets.Top);
        const TBox& FooterLines = *Page.FooterBox->Children.back();
        EXPECT_EQ(FooterLines.Rect.Bottom, Page.FooterBox->Height() - Page.FooterBox->Insets.Bottom);
        EXPECT_EQ(Page.FooterBox->CountLines(0), 1);
        EXPECT_EQ(Page.HeaderBox->Height(), HeaderHeight);
        EXPECT_EQ(Page.FooterBox->Rect.Top, FooterTop);
    }
    // Another page's field is not this page's to lay out.
    TField* Other = Doc.AddField(fkStory);
    Page.LayoutHeaderFooter(Other);
    EXPECT_EQ(Page.HeaderBox->CountLines(0), 2);
}

TEST_F(Pagination, TheEditedHeaderKeepsItsLinesWhileOtherPagesAreMeasured) {
    SmallPages(6);
    for (int32_t I = 0; I < 16; ++I) Words(I, 8);
    TField* Header = AddHeaderStory(Doc, hfHeader, {"edited head"});
    Doc.PaginateAll();
    ASSERT_GE(Doc.PageCount(), 4);
    TPage& Edited = *Doc.PageList[1];
    Edited.LayoutHeaderFooter(Header);
    Doc.EditedHeaderFooter = Header;
    const TPar& HeaderPar = *Doc.Par(Doc.FirstParOfStory(stHeadersFooters));
    const TLine* Line = HeaderPar.Lines.front();
    ASSERT_EQ(Line->Box->Page, &Edited);
    // Pages after the edited one are built again: their headers are measured with
    // the same paragraph, which gets its edited lines back afterwards.
    Doc.Paginate(2, 0x7FFFFFFF);
    EXPECT_EQ(Doc.EditedHeaderFooter, Header);
    ASSERT_EQ(HeaderPar.Lines.size(), 1u);
    EXPECT_EQ(HeaderPar.Lines.front(), Line);
    EXPECT_EQ(Line->Box ? Line->Box->Page : nullptr, &Edited);
    EXPECT_NE(Doc.PageList[3]->HeaderBox, nullptr);
    Doc.EditedHeaderFooter = nullptr;
}

TEST_F(Pagination, DraftPagesHaveTheDraftMarginOnBothSides) {
    SmallPages(6);
    for (int32_t I = 0; I < 4; ++I) Words(I, 8);
    Doc.ViewMode = vmDraft;
    InvalidateDraftSizes(Doc);
    TDraftSizes Draft;
    GetDraftSizes(Doc, Draft);
    ASSERT_GT(Draft.Margin, 0);
    Doc.PaginateAll();
    ASSERT_EQ(Doc.PageCount(), 1);
    const TPage& Page = *Doc.PageList[0];
    EXPECT_EQ(Page.Width(), 2 * Draft.Margin + Draft.TextWidth);
    const TBox* Column = Page.Children.front()->Children.front();
    ASSERT_TRUE(Column->HasFlag(bfColumn));
    EXPECT_EQ(Column->Insets.Left, Draft.Margin);
    EXPECT_EQ(Column->Insets.Right, Draft.Margin);
    // Lines are broken for the section's text width, not the strip's.
    for (const TLine* L : Page.CollectLines(StoryBit(stMain))) EXPECT_LE(L->RightLimit, Doc.Sections[0]->PageParams.TextWidth);
}

// ---------------------------------------------------------------------------
// Floating shapes and drop caps

class FloatingLayout : public Pagination {
protected:
    // A square-wrapped shape W x H twips at the left of the column, its top at its
    // paragraph's top, anchored at the start of paragraph I (which holds Words words).
    TShape* ShapeAtStartOf(int32_t I, int32_t Count, int32_t W, int32_t H) {
        TShape* Shape = Doc.AddShape();
        Shape->Props.WrapKind = wkSquare;
        Shape->Props.StoredRect = TRect{0, 0, W, H};
        Shape->Props.SetProp(spPosH, 1);   // left
        Shape->Props.SetProp(912, 2);      // of the column
        Shape->Props.SetProp(spPosV, 0);   // absolute
        Shape->Props.SetProp(914, 2);      // from the paragraph
        for (int32_t Id : {900, 901, 902, 903}) Shape->Props.SetProp(Id, 0);
        TField* Anchor = Doc.AddField(fkAnchored);
        Anchor->FieldObject = Shape;
        Shape->AnchorField = Anchor;
        std::string S;
        for (int32_t K = 0; K < Count; ++K) S += "word" + std::to_string(K % 10) + " ";
        SetParContent(Doc, I,
                      Styled(test::ArialFont(), 20).Item(icFieldStart, Anchor->Ref()).Item(icFieldEnd, Anchor->Ref()).Run(S).Mark());
        Doc.AnchoredShapesKnown = false;
        return Shape;
    }
    // Every main-text line is placed once and the layout is complete.
    void ExpectAllPlacedOnce() {
        int32_t Lines = 0, Expected = 0;
        for (const TPage* Page : Doc.PageList) Lines += Page->CountLines(StoryBit(stMain));
        for (auto& P : Doc.Pars) Expected += P->LineCount();
        EXPECT_EQ(Lines, Expected);
        EXPECT_TRUE(IsLayoutComplete(Doc));
    }
};

TEST_F(FloatingLayout, TextWrapsBesideASquareShapeAndBelowIt) {
    SmallPages(20);
    Words(0, 6);
    Doc.AddPar(stMain);
    TShape* Shape = ShapeAtStartOf(1, 40, 1000, 700);
    Doc.PaginateAll();
    ASSERT_GE(Doc.PageCount(), 1);
    const TPage& Page = *Doc.PageList[0];
    ASSERT_EQ(Page.Shapes.size(), 1u);
    EXPECT_EQ(Page.Shapes[0], Shape);
    EXPECT_EQ(Shape->Page, &Page);
    EXPECT_EQ(Shape->PageRect.Left, PageMargin);   // the column's left edge
    const TLine& First = *Doc.Pars[1]->Lines.front();
    const TPoint LinesOrigin = First.Box->ToAncestorTwips(TPoint{0, 0}, &Page);
    EXPECT_EQ(Shape->PageRect.Top, LinesOrigin.Y + First.Box->Insets.Top + First.Top);   // at its paragraph
    // Lines beside the shape start right of it; lines below it use the full width.
    bool Beside = false, Below = false;
    for (const TLine* L : Doc.Pars[1]->Lines) {
        const int32_t Top = LinesOrigin.Y + L->Top;
        if (Top + L->Height <= Shape->PageRect.Top || Top >= Shape->PageRect.Bottom) {
            Below = true;
            EXPECT_EQ(LayoutToTwips(L->X(0), &Doc), 0);
        } else {
            Beside = true;
            EXPECT_GE(LayoutToTwips(L->X(0), &Doc), 1000);
        }
    }
    EXPECT_TRUE(Beside);
    EXPECT_TRUE(Below);
    // The paragraph before the anchor is not wrapped.
    for (const TLine* L : Doc.Pars[0]->Lines) EXPECT_EQ(LayoutToTwips(L->X(0), &Doc), 0);
    ExpectAllPlacedOnce();
    // Laying the pages out again gives the same pages.
    const std::string Before = DumpPages(Doc);
    Doc.Paginate(0, 0x7FFFFFFF);
    EXPECT_EQ(DumpPages(Doc), Before);
}

TEST_F(FloatingLayout, AShapeGoesOnThePageOfItsAnchor) {
    SmallPages(6);
    for (int32_t I = 0; I < 6; ++I) Words(I, 12);
    TShape* Shape = ShapeAtStartOf(5, 12, 600, 300);
    Doc.PaginateAll();
    const int32_t AnchorPage = PageOfPar(5);
    ASSERT_GT(AnchorPage, 0);
    for (const TPage* Page : Doc.PageList)
        EXPECT_EQ(std::count(Page->Shapes.begin(), Page->Shapes.end(), Shape), Page->Index == AnchorPage ? 1 : 0) << Page->Index;
    ExpectAllPlacedOnce();
}

// A shape that moves with its paragraph does not keep the columns from being
// balanced, and it goes where the chosen height puts its paragraph: here into
// the second column, beside its paragraph's first line.
TEST_F(FloatingLayout, ColumnsBalanceAroundAShapeThatFollowsItsParagraph) {
    PageLines = 20;
    SmallPages(20);
    Words(0, 20);
    TShape* Shape = ShapeAtStartOf(1, 4, 400, 300);
    EndSection(2, "end", sbContinuous);
    Words(3, 4);
    TSection& Columns = *Doc.Sections.front();
    Columns.SectFormat.ColumnCount = 2;
    Columns.SectFormat.EqualColumns = 1;
    Columns.SectFormat.ColumnSpacing = 360;
    Doc.Sections.back()->SectFormat.BreakKind = sbContinuous;
    Doc.PaginateAll();
    ASSERT_EQ(Doc.PageCount(), 1) << DumpPages(Doc);
    const TPage& Page = *Doc.PageList[0];
    const TBox* Band = Page.Children.front();
    ASSERT_TRUE(Band->HasFlag(bfSectionBand));
    ASSERT_EQ(Band->Children.size(), 2u);
    const TBox* Right = Band->Children[1];
    EXPECT_GT(Right->CountLines(StoryBit(stMain)), 0) << DumpPages(Doc);
    EXPECT_GE(Band->Children[0]->CountLines(StoryBit(stMain)), Right->CountLines(StoryBit(stMain)));
    EXPECT_LT(Band->Height(), (PageLines - 2) * LineHeight());
    // The anchor paragraph starts the second column; the shape stands there once.
    const TLine& First = *Doc.Pars[1]->Lines.front();
    const TBox* Column = First.Box;
    while (Column && !Column->HasFlag(bfColumn)) Column = Column->Parent;
    ASSERT_EQ(Column, Right) << DumpPages(Doc);
    EXPECT_EQ(std::count(Page.Shapes.begin(), Page.Shapes.end(), Shape), 1);
    EXPECT_GE(Shape->PageRect.Left, Right->ToAncestorTwips(TPoint{0, 0}, &Page).X);
    EXPECT_EQ(Shape->PageRect.Top, First.Box->ToAncestorTwips(TPoint{0, 0}, &Page).Y + First.Box->Insets.Top + First.Top);
    EXPECT_GE(LayoutToTwips(First.X(0), &Doc), 400);   // the text of its paragraph wraps beside it
    // The next section follows on the same page below the balanced band.
    EXPECT_EQ(PageOfPar(3), 0);
    ExpectAllPlacedOnce();
}

// Shapes left selected by an edit are laid out (their anchors chased past the
// pages built so far) and brought into the window.
TEST_F(FloatingLayout, SelectedShapesAreLaidOutAndBroughtIntoView) {
    SmallPages(6);
    for (int32_t I = 0; I < 12; ++I) Words(I, 12);
    TShape* Shape = ShapeAtStartOf(11, 12, 600, 300);
    Doc.Pars[11]->Normalize();   // as a read document's paragraphs are: the shape knows its anchor
    Doc.SetSwitch(dsHeadless, false);
    Doc.SetSwitch(dsHasWindow, true);
    Doc.SetSwitch(dsViewNotReady, false);
    Doc.ViewSize = TSize{300, 200};
    Doc.UpdatePagePixelSizes();
    Doc.Paginate(0, 0);
    ASSERT_FALSE(Shape->IsLaidOut());
    Doc.ShapeSelection = {Shape};
    Doc.ShowSelectedShapes();
    ASSERT_TRUE(Shape->IsLaidOut());
    const TPage* Page = nullptr;
    for (const TPage* P : Doc.PageList)
        if (std::count(P->Shapes.begin(), P->Shapes.end(), Shape)) Page = P;
    ASSERT_NE(Page, nullptr);
    EXPECT_GT(Page->Index, 0);
    const TRect R = Shape->GetPixelRect();
    const int32_t Top = Page->PixelRect.Top + R.Top, Bottom = Page->PixelRect.Top + R.Bottom;
    EXPECT_GE(Top, Doc.ScrollOrigin.Y);
    EXPECT_LE(Bottom, Doc.ScrollOrigin.Y + Doc.ViewSize.Cy);
    EXPECT_GT(Doc.ScrollOrigin.Y, 0);
}

TEST_F(FloatingLayout, ADropCapStandsInItsOwnBoxAndTheTextFlowsBesideIt) {
    SmallPages(20);
    TField* Drop = Doc.AddField(fkDropCap);
    Drop->DropCapData = std::make_unique<TMemory>();
    Drop->DropCapData->AppendByte(1);   // in the text
    Drop->DropCapData->AppendByte(3);   // three lines
    Drop->DropCapData->AppendWord(0);
    Drop->DropCapData->AppendInt(0);
    std::string S;
    for (int32_t K = 0; K < 30; ++K) S += "word ";
    SetParContent(Doc, 0,
                  test::TContent()
                      .Item(csFont, test::ArialFont())
                      .Item(icFieldStart, Drop->Ref())
                      .Item(csSize, 60)
                      .Run("W")
                      .Item(icFieldEnd, Drop->Ref())
                      .Item(csSize, 20)
                      .Run(S)
                      .Mark());
    Doc.PaginateAll();
    const TPar& P = *Doc.Pars[0];
    ASSERT_GE(P.LineCount(), 3);
    ASSERT_TRUE(P.Lines[0]->HasFlag(lfDropCap));
    const TBox* DropBox = P.Lines[0]->Box;
    ASSERT_NE(DropBox, nullptr);
    EXPECT_TRUE(DropBox->HasFlag(bfDropCap));
    EXPECT_EQ(DropBox->Parent, P.Lines[1]->Box);   // a child of the lines box
    EXPECT_EQ(DropBox->Height(), P.Lines[0]->Height);
    // The drop cap's height is recorded with it.
    EXPECT_EQ(Drop->DropCapData->IntAt(4), P.Lines[0]->Height);
    // The first text line stands beside the drop cap, a later one below it at the margin.
    EXPECT_GE(LayoutToTwips(P.Lines[1]->X(0), &Doc), P.Lines[0]->MeasuredWidth());
    EXPECT_EQ(LayoutToTwips(P.Lines.back()->X(0), &Doc), 0);
    ExpectAllPlacedOnce();
}

// ---------------------------------------------------------------------------
// Where re-layout starts after an edit

TEST_F(Pagination, AChangedParagraphIsLaidOutAgainFromThePageBeforeIt) {
    SmallPages(3);
    for (int32_t I = 0; I < 12; ++I) Text(I, "line " + std::to_string(I));
    // Nothing laid out yet: no page to redo.
    Doc.CurrentPostActions().Reset();
    Doc.MarkParForRelayout(7);
    EXPECT_EQ(Doc.CurrentPostActions().FirstPage, UnsetInt32);
    Doc.PaginateAll();
    ASSERT_EQ(PageOfPar(7), 2);
    Doc.MarkParForRelayout(7);
    EXPECT_EQ(Doc.CurrentPostActions().FirstPage, 1);
    // A later change keeps the earlier start, an earlier one moves it back, page 0 stays 0.
    Doc.MarkParForRelayout(10);
    EXPECT_EQ(Doc.CurrentPostActions().FirstPage, 1);
    Doc.MarkParForRelayout(1);
    EXPECT_EQ(Doc.CurrentPostActions().FirstPage, 0);
    Doc.MarkParForRelayout(57);   // no such paragraph
    EXPECT_EQ(Doc.CurrentPostActions().FirstPage, 0);
    Doc.CurrentPostActions().Reset();
}

TEST_F(Pagination, AChangeInsideAKeepWithNextChainStartsAtTheChainsFirstParagraph) {
    SmallPages(3);
    for (int32_t I = 0; I < 12; ++I) Text(I, "line " + std::to_string(I));
    // Paragraphs 1 to 8 hold together; the chain is longer than a page and is broken.
    for (int32_t I = 1; I <= 7; ++I) Set(*Doc.Pars[size_t(I)], paKeepWithNext, 1);
    Doc.PaginateAll();
    ASSERT_GE(PageOfPar(8), 2);
    Doc.CurrentPostActions().Reset();
    Doc.MarkParForRelayout(8);
    EXPECT_EQ(Doc.CurrentPostActions().FirstPage, std::max(0, PageOfPar(1) - 1));
    // The chain never reaches before its story's first paragraph.
    Set(*Doc.Pars[0], paKeepWithNext, 1);
    Doc.CurrentPostActions().Reset();
    Doc.MarkParForRelayout(8);
    EXPECT_EQ(Doc.CurrentPostActions().FirstPage, 0);
    Doc.CurrentPostActions().Reset();
}

// ---------------------------------------------------------------------------
// Tables

TEST_F(Pagination, ABorderAddedAndUndoneLeavesThePagesAFreshLayoutWouldMake) {
    // A two-column continuous section between one-column text on a small page;
    // its last paragraph gets a box border. The edit dropped the lines of the
    // paragraph and its neighbours before noting their page, so the page kept
    // empty places (the section lost three lines, the document stayed at one
    // page), and Undo left pages a fresh layout would not make.
    std::string Rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw5760\\paperh2880\\margl720\\margr720\\margt720\\margb720"
                      "\\f0\\fs20 Intro\\par\\sect\\sectd\\sbknone\\cols2\\colsx360 ";
    for (int I = 0; I < 8; ++I) Rtf += "\\pard line " + std::to_string(I) + "\\par ";
    Rtf += "\\sect\\sectd\\sbknone\\pard After\\par}";
    auto Edited = test::ReadRtfText(Rtf);
    TDoc& D = *Edited;
    D.SetSwitch(dsHeadless, false);
    D.PaginateAll();
    ASSERT_EQ(D.PageCount(), 1);
    const std::string Before = DumpPages(D);
    auto Fresh = [&D] {
        const std::string Kept = DumpPages(D);
        D.Paginate(0, 0x7FFFFFFF);
        return std::make_pair(Kept, DumpPages(D));
    };
    TBorderSet Set;
    InitBorderSet(Set);
    for (int Side : {bsTop, bsBottom, bsLeft, bsRight}) {
        Set.Borders[Side].Type = btSingle;
        Set.Borders[Side].Width = 15;
        Set.Borders[Side].Distance = 20;
    }
    TParFormat Box = ClearParFormat;
    SetParFormatField(Box, paBorders, FindOrAddBorderSet(Set));
    TDocRange Last;
    RangeFromOffsets(9, 0, 9, 1, Last);   // "line 7"
    D.PerformEdit(1, {nullptr, &Last, &Box});
    D.PaginateAll();
    const auto [Bordered, BorderedFresh] = Fresh();
    EXPECT_EQ(Bordered, BorderedFresh);
    // The border's room (15 + 20 above and below) is in the line once.
    EXPECT_EQ(D.Pars[9]->Lines.front()->Height, D.Pars[8]->Lines.front()->Height + 70);
    D.Undo(true);
    D.PaginateAll();
    const auto [Undone, UndoneFresh] = Fresh();
    EXPECT_EQ(Undone, UndoneFresh);
    EXPECT_EQ(Undone, Before);
    EXPECT_EQ(D.PageCount(), 1);
    D.FreePages();
}

class TableLayout : public Pagination {
protected:
    // A row of cells of the given right edges; each cell holds its text.
    TTableRow* Row(const std::vector<int32_t>& Edges, const std::vector<std::string>& Texts) {
        TTableRow* R = Doc.AddTableRow();
        for (size_t I = 0; I < Edges.size(); ++I) {
            TTableCell C;
            C.RightEdge = Edges[I];
            R->Cells.push_back(C);
            TPar* P = NextPar();
            SetParContent(Doc, P->Index, Styled(test::ArialFont(), 20).Run(Texts[I]).Item(icCellEnd, 0));
            Set(*P, paTableLevel, 1);
        }
        TPar* End = NextPar();
        SetParContent(Doc, End->Index, test::TContent().Item(icRowEnd, R->Ref()));
        Set(*End, paTableLevel, 1);
        return R;
    }
    TPar* NextPar() {
        if (!UsedFirst && Doc.ParCount() == 1 && Doc.Pars[0]->Length() == 0) {
            UsedFirst = true;
            return Doc.Pars[0].get();
        }
        UsedFirst = true;
        return Doc.AddPar(stMain);
    }
    bool UsedFirst = false;
};

TEST_F(TableLayout, AChangeInASecondRowStartsBeforeThePageOfTheRowAbove) {
    SmallPages(3);
    for (int32_t I = 0; I < 4; ++I) Text(I, "line " + std::to_string(I));
    UsedFirst = true;
    Row({2880}, {"first row"});
    TTableRow* Second = Row({2880}, {"second row holds enough words to need two lines"});
    Second->Format.KeepTogether = 1;
    Doc.PaginateAll();
    const int32_t FirstCell = 4, SecondCell = 6;
    ASSERT_EQ(PageOfPar(FirstCell), 1);
    ASSERT_EQ(PageOfPar(SecondCell), 2);
    Doc.CurrentPostActions().Reset();
    Doc.MarkParForRelayout(SecondCell);
    // From the page before the row above (whose height the change may alter).
    EXPECT_EQ(Doc.CurrentPostActions().FirstPage, 0);
    Doc.CurrentPostActions().Reset();
}

TEST_F(TableLayout, EdgesWithinFourTwipsShareOneBorder) {
    struct TCase {
        int32_t Upper;
        int32_t Lower;
        bool Shared;
    };
    for (const TCase C : {TCase{1440, 1443, true}, TCase{1440, 1444, false}}) {
        TTableRow A, B;
        A.Cells.resize(2);
        B.Cells.resize(2);
        A.Cells[0].RightEdge = C.Upper;
        B.Cells[0].RightEdge = C.Lower;
        A.Cells[1].RightEdge = B.Cells[1].RightEdge = 2880;
        A.Cells[0].Format.Borders[2] = TBorderLine{60, 1, 0, 0};    // a thick right border above
        B.Cells[0].Format.Borders[2] = TBorderLine{10, 1, 0, 0};
        B.Cells[0].Format.Borders[3] = TBorderLine{30, 1, 0, 0};
        A.Cells[0].Format.Borders[3] = TBorderLine{20, 1, 0, 0};
        ResolveTableGeometry({&A, &B});
        TCellEdgeWidths Lower;
        ASSERT_TRUE(CellSharedWidths(&B, 0, Lower));
        EXPECT_EQ(Lower.Right, C.Shared ? 60 : 10) << C.Lower;
        // The boundary between the rows takes the widest of both sides.
        TCellEdgeWidths Upper;
        ASSERT_TRUE(CellSharedWidths(&A, 0, Upper));
        EXPECT_EQ(Upper.Bottom, 20);
        EXPECT_EQ(Lower.Top, 20);
    }
}

// A covered cell joins the merged cell above when their right edges are within
// four twips: one cell box then spans both rows; four twips apart it is a cell
// box of its own.
TEST_F(TableLayout, ACoveredCellJoinsTheCellAboveOnlyWithinFourTwips) {
    SmallPages(30);
    std::vector<TTableRow*> Covered;
    for (const int32_t Edge : {1443, 1444}) {
        TTableRow* Top = Row({1440, 2880}, {"merged", "a"});
        Top->Cells[0].FirstMerged = Top->Cells[0].Merged = 1;
        TTableRow* Below = Row({Edge, 2880}, {"", "b"});
        Below->Cells[0].Merged = 1;
        Covered.push_back(Below);
        Text(Doc.ParCount(), "between");
    }
    Doc.PaginateAll();
    ASSERT_EQ(Doc.PageCount(), 1);
    ExpectGolden("pages-merge-tolerance", DumpPages(Doc));
    // The cell boxes of each table that show a cell (not the hidden covered ones).
    std::vector<std::vector<const TCellBox*>> Tables;
    std::function<void(const TBox*)> Walk = [&](const TBox* B) {
        if (B->Kind == bkTableBox) Tables.emplace_back();
        if (B->Kind == bkCellBox && !B->HasFlag(bfRowEnd) && !B->HasFlag(bfMergedAway)) Tables.back().push_back(static_cast<const TCellBox*>(B));
        for (const TBox* C : B->Children) Walk(C);
    };
    Walk(Doc.PageList[0]);
    ASSERT_EQ(Tables.size(), 2u);
    auto BoxesOfRow = [](const std::vector<const TCellBox*>& Boxes, const TTableRow* R) {
        return std::count_if(Boxes.begin(), Boxes.end(), [R](const TCellBox* C) { return C->Row == R; });
    };
    // Within tolerance: the first column's box covers the second row too.
    ASSERT_EQ(Tables[0].size(), 3u);
    EXPECT_EQ(BoxesOfRow(Tables[0], Covered[0]), 1);
    EXPECT_EQ(Tables[0][0]->Rect.Bottom, Tables[0].back()->Rect.Bottom);
    // Four twips apart: a box of its own in the second row.
    EXPECT_EQ(Tables[1].size(), 4u);
    EXPECT_EQ(BoxesOfRow(Tables[1], Covered[1]), 2);
}

TEST_F(TableLayout, AnExactRowHeightHoldsHoweverMuchText) {
    SmallPages(30);
    TTableRow* R = Row({1440, 2880}, {"one two three four five six seven eight nine ten", "short"});
    R->Format.Height = -500;
    Row({1440, 2880}, {"a", "b"});
    Text(Doc.ParCount(), "after");
    Doc.PaginateAll();
    std::vector<const TCellBox*> Cells;
    for (const TLine* L : Doc.PageList[0]->CollectLines(StoryBit(stMain)))
        if (L->Par->Index == 0 || L->Par->Index == 3)
            for (const TBox* B = L->Box; B; B = B->Parent)
                if (B->Kind == bkCellBox) {
                    Cells.push_back(static_cast<const TCellBox*>(B));
                    break;
                }
    ASSERT_GE(Cells.size(), 2u);
    EXPECT_EQ(Cells.front()->Height(), 500);
    EXPECT_EQ(Cells.back()->Rect.Top, Cells.front()->Rect.Bottom);
    ExpectGolden("pages-exact-row", DumpPages(Doc));
}

TEST_F(TableLayout, HeaderRowsRepeatAndPushTheNextPieceDown) {
    SmallPages(8);
    for (int32_t I = 0; I < 3; ++I) Row({1440, 2880}, {"head", "head"})->Format.HeaderRow = 1;
    for (int32_t I = 0; I < 10; ++I) Row({1440, 2880}, {"body " + std::to_string(I), "x"});
    Text(Doc.ParCount(), "after");
    Doc.PaginateAll();
    ASSERT_GE(Doc.PageCount(), 2);
    const TPage& Second = *Doc.PageList[1];
    EXPECT_TRUE(Second.HasFlag(bfRepeatedHeader));
    const TLine* First = Second.FirstLine(StoryBit(stMain));
    ASSERT_NE(First, nullptr);
    const TCellBox* Cell = nullptr;
    for (const TBox* B = First->Box; B && !Cell; B = B->Parent)
        if (B->Kind == bkCellBox) Cell = static_cast<const TCellBox*>(B);
    ASSERT_NE(Cell, nullptr);
    const TTableBox* FirstPiece = nullptr;
    for (const TBox* B = Doc.Pars[0]->Lines.front()->Box; B && !FirstPiece; B = B->Parent)
        if (B->Kind == bkTableBox) FirstPiece = static_cast<const TTableBox*>(B);
    ASSERT_NE(FirstPiece, nullptr);
    EXPECT_EQ(FirstPiece->HeaderRowCount, 3);
    EXPECT_GT(FirstPiece->HeaderRowsHeight, 0);
    EXPECT_EQ(Cell->Rect.Top, FirstPiece->HeaderRowsHeight);
    ExpectGolden("pages-header-rows", DumpPages(Doc));
}

TEST_F(TableLayout, ARowThatMayNotSplitMovesWhole) {
    SmallPages(6);
    Words(0, 12);   // three lines
    TTableRow* R = Row({1440, 2880}, {"one two three four five six seven eight nine ten eleven", "x"});
    R->Format.KeepTogether = 1;
    Text(Doc.ParCount(), "after");
    Doc.PaginateAll();
    const int32_t CellPar = 1;
    ASSERT_GT(Doc.Pars[CellPar]->LineCount(), 3);
    EXPECT_EQ(Doc.PageOfLine(Doc.Pars[CellPar]->Lines.front()), 1);
    ExpectGolden("pages-unsplit-row", DumpPages(Doc));
    // Allowed to split, the row starts on the first page.
    Doc.FreePages();
    R->Format.KeepTogether = 0;
    Doc.PaginateAll();
    EXPECT_EQ(Doc.PageOfLine(Doc.Pars[CellPar]->Lines.front()), 0);
    EXPECT_EQ(Doc.PageOfLine(Doc.Pars[CellPar]->Lines.back()), 1);
}

// A cell's text width is its width less, on each side, the row's padding or half
// that side's border, whichever is wider. A word wider than that is cut after the
// last character that fits (at least one character a line); a word that fits stays
// whole.
TEST_F(TableLayout, AWordWiderThanItsCellIsCutAfterTheLastCharacterThatFits) {
    struct TCase {
        int32_t Edge, Padding, Border, Limit;
        const char* Text;
    };
    const TCase Cases[] = {
        {600, 0, 0, 600, "abcdefghijklmnopqrstuvwxyz"},
        {600, 0, 30, 570, "abcdefghijklmnopqrstuvwxyz"},     // half of each border
        {600, 100, 30, 400, "abcdefghijklmnopqrstuvwxyz"},   // the padding is wider
        {40, 0, 0, 40, "abcdefghijklmnopqrstuvwxyz"},        // narrower than any letter
        {1440, 0, 30, 1410, "abcdef"},                       // fits: one line
    };
    SmallPages(200);
    std::vector<int32_t> CellPars;
    for (const TCase& C : Cases) {
        CellPars.push_back(Doc.ParCount() == 1 && Doc.Pars[0]->Length() == 0 ? 0 : Doc.ParCount());
        TTableRow* R = Row({C.Edge, C.Edge + 1440}, {C.Text, "b"});
        R->Format.Paddings = {C.Padding, 0, C.Padding, 0};
        for (TTableCell& Cell : R->Cells)
            for (const int Side : {0, 2}) Cell.Format.Borders[size_t(Side)] = TBorderLine{C.Border, C.Border ? 1 : 255, 0, 0};
        Text(Doc.ParCount(), "between");
    }
    Doc.PaginateAll();
    for (size_t K = 0; K < std::size(Cases); ++K) {
        const TCase& C = Cases[K];
        const TPar& P = *Doc.Pars[size_t(CellPars[K])];
        SCOPED_TRACE(testing::Message() << "edge " << C.Edge << " padding " << C.Padding << " border " << C.Border);
        ASSERT_GE(P.LineCount(), 1);
        const int32_t Letters = int32_t(std::strlen(C.Text));
        std::string Shown;
        int32_t Lines = 0;
        for (size_t I = 0; I < P.Lines.size(); ++I) {
            TLine& L = *P.Lines[I];
            EXPECT_EQ(L.RightLimit, C.Limit);
            for (int32_t O = L.StartOffset; O < L.EndOffset() && O < Letters; ++O) Shown += char(P.CharAt(O));
            if (L.StartOffset >= Letters) continue;
            ++Lines;
            const int32_t Own = std::min(L.EndOffset(), Letters) - L.StartOffset;
            EXPECT_GE(Own, 1);
            if (C.Limit < 100) {
                EXPECT_EQ(Own, 1);
                continue;
            }
            EXPECT_LE(L.MeasuredWidth(), C.Limit);
            // Nothing more would have fitted: with the next line's first letter the
            // line runs past the limit.
            if (L.EndOffset() < Letters && I + 1 < P.Lines.size()) {
                const TLine& N = *P.Lines[I + 1];
                EXPECT_GT(L.MeasuredWidth() + LayoutToTwips(N.X(1) - N.X(0), &Doc), C.Limit);
            }
        }
        EXPECT_EQ(Shown, C.Text);
        if (Letters < 10) EXPECT_EQ(Lines, 1);
        else EXPECT_GT(Lines, 1);
    }
}

TEST_F(TableLayout, TheDraftViewKeepsATablesFirstPieceWhole) {
    SmallPages(6);
    Doc.ViewMode = vmDraft;
    InvalidateDraftSizes(Doc);
    // How many four-word lines a draft page holds.
    Words(0, 4 * 800);
    Doc.PaginateAll();
    ASSERT_GE(Doc.PageCount(), 2);
    int32_t Fit = 0;
    for (const TLine* L : Doc.Pars[0]->Lines) Fit += Doc.PageOfLine(L) == 0;
    Doc.FreePages();
    // Two lines stay free below the paragraph; the table has four rows.
    Words(0, 4 * (Fit - 2));
    UsedFirst = true;
    for (int32_t I = 0; I < 4; ++I) Row({1440, 2880}, {"row " + std::to_string(I), "x"});
    Text(Doc.ParCount(), "after");
    Doc.PaginateAll();
    const int32_t FirstCell = 1, LastCell = 1 + 3 * 3;
    ASSERT_EQ(Doc.Pars[0]->Lines.size(), size_t(Fit - 2));
    EXPECT_EQ(PageOfPar(0), 0);
    // The whole table moves on to the next page (Print Layout would split it).
    EXPECT_EQ(PageOfPar(FirstCell), 1);
    EXPECT_EQ(PageOfPar(LastCell), 1);
}

// ---------------------------------------------------------------------------
// Incremental layout

TEST_F(Pagination, RetypingKeepsThePagesAddingALineRepaginates) {
    SmallPages(5);
    // Text in the format typing gives, so that a typed character keeps the heights.
    for (int32_t I = 0; I < 20; ++I) SetParContent(Doc, I, test::TextPar("word0 word1 word2 word3 word4 word5 word6"));
    Doc.PaginateAll();
    const std::vector<TPage*> Before = Doc.PageList;
    // A changed character that keeps the line heights: no page is rebuilt, the
    // new lines take the old ones' places.
    SetParContent(Doc, 10, test::TextPar("word0 word1 word2 word3 word4 word5 wordX"));
    Doc.CurrentPostActions().Reset();
    Doc.RelayoutPar(10);
    EXPECT_EQ(Doc.CurrentPostActions().FirstPage, UnsetInt32);
    EXPECT_EQ(Doc.PageList, Before);
    ASSERT_TRUE(Doc.Pars[10]->IsLaidOut());
    const std::string Kept = DumpPages(Doc);
    Doc.FreePages();
    Doc.PaginateAll();
    EXPECT_EQ(DumpPages(Doc), Kept);
    const int32_t Flags = 0;
    // Enough text for a new line: pages from the one before are built again, the
    // first page stays.
    const TPage* First = Doc.PageList.front();
    const int32_t LinesBefore = Doc.Pars[10]->LineCount();
    Doc.MoveCaretTo(10, 5, 0, 0);
    AnsiString Long(" more words for a new line and more");
    Doc.PerformEdit(13, {&Long, const_cast<int32_t*>(&Flags)});
    ASSERT_TRUE(Doc.Pars[10]->IsLaidOut());
    EXPECT_GT(Doc.Pars[10]->LineCount(), LinesBefore);
    EXPECT_EQ(Doc.PageList.front(), First);
}

// Random typing, new paragraphs and replaced selections in the main text; after
// each edit the incrementally updated pages must equal a fresh layout's.
void ExpectIncrementalEqualsFresh(TDoc& Doc, std::mt19937& Random, int32_t Rounds) {
    auto Int = [&Random](int32_t Low, int32_t High) { return std::uniform_int_distribution<int32_t>(Low, High)(Random); };
    const int32_t Flags = 0;
    for (int32_t Round = 0; Round < Rounds; ++Round) {
        Doc.PaginateAll();
        const int32_t Par = Int(0, Doc.StoryParCounts[stMain] - 1);
        Doc.MoveCaretTo(Par, Int(0, std::max(0, Doc.ParLength(Par) - 1)), 0, 0);
        const int32_t Choice = Int(0, 9);
        AnsiString Key = Choice == 0 ? AnsiString("\r") : Choice < 3 ? AnsiString(" some more words") : AnsiString(1, char('a' + Choice));
        if (Choice == 9) {
            const int32_t Offset = Int(0, std::max(0, Doc.ParLength(Par) - 2));
            Doc.SelectRange(Par, Offset, Par, std::min(Doc.ParLength(Par) - 1, Offset + Int(1, 30)), 0);
            Key = "z";
        }
        Doc.PerformEdit(13, {&Key, const_cast<int32_t*>(&Flags)});
        Doc.PaginateAll();
        const std::string Incremental = DumpPages(Doc);
        Doc.FreePages();
        for (auto& P : Doc.Pars) P->InvalidateLines(false, 0);
        Doc.PaginateAll();
        ASSERT_EQ(DumpPages(Doc), Incremental) << "round " << Round << " edit " << Choice << " in paragraph " << Par;
    }
}

TEST_F(Pagination, IncrementalLayoutAfterRandomEditsEqualsAFreshLayout) {
    SmallPages(7);
    std::mt19937 Random(1919);
    auto Int = [&Random](int32_t Low, int32_t High) { return std::uniform_int_distribution<int32_t>(Low, High)(Random); };
    for (int32_t I = 0; I < 40; ++I) {
        TPar& P = Words(I, Int(1, 25));
        if (Int(0, 4) == 0) Set(P, paKeepWithNext, 1);
        if (Int(0, 2) == 0) Set(P, paWidowControl, 1);
        if (Int(0, 5) == 0) Set(P, paSpaceAfter, 120);
    }
    ExpectIncrementalEqualsFresh(Doc, Random, 60);
}

// The same with tables (a repeated header row, a row that may not split, an
// exact height), a page break and a two-column section in the text.
TEST_F(TableLayout, IncrementalLayoutAfterRandomEditsEqualsAFreshLayoutAroundTablesAndSections) {
    PageLines = 7;
    SmallPages(7);
    std::mt19937 Random(2718);
    auto Int = [&Random](int32_t Low, int32_t High) { return std::uniform_int_distribution<int32_t>(Low, High)(Random); };
    auto Paragraphs = [&](int32_t Count) {
        for (int32_t I = 0; I < Count; ++I) {
            TPar& P = Words(NextPar()->Index, Int(1, 25));
            if (Int(0, 4) == 0) Set(P, paKeepWithNext, 1);
            if (Int(0, 2) == 0) Set(P, paWidowControl, 1);
        }
    };
    Paragraphs(6);
    Row({1440, 2880}, {"head", "head"})->Format.HeaderRow = 1;
    for (int32_t I = 0; I < 8; ++I) {
        TTableRow* R = Row({1440, 2880}, {"body " + std::to_string(I) + " with a few more words", "x"});
        if (I == 3) R->Format.KeepTogether = 1;
        if (I == 5) R->Format.Height = -400;
    }
    Paragraphs(4);
    SetParContent(Doc, NextPar()->Index, Styled(test::ArialFont(), 20).Run("before the break").Item(icSpecialChar, tcPageBreak).Mark());
    Paragraphs(3);
    EndSection(NextPar()->Index, "end of the first section", sbContinuous);
    Paragraphs(8);
    EndSection(NextPar()->Index, "end of the columns", sbNewPage);
    Paragraphs(5);
    // Sections in order: the first, a two-column one from a new page, the last
    // continuing on the columns' page below them.
    ASSERT_EQ(Doc.Sections.size(), 3u);
    TSection& Columns = *Doc.Sections[1];
    Columns.SectFormat.ColumnCount = 2;
    Columns.SectFormat.EqualColumns = 1;
    Columns.SectFormat.ColumnSpacing = 360;
    Doc.Sections.back()->SectFormat.BreakKind = sbContinuous;
    SmallPages(7);
    Doc.PaginateAll();
    ASSERT_GT(Doc.PageCount(), 4);
    ExpectIncrementalEqualsFresh(Doc, Random, 60);
}

// A table of many pages: the rows placed before a page's current row are sealed
// and pass out of the page states; the layout after edits that grow, shrink and
// split rows (and a merge that crosses pages) is still the fresh one.
TEST_F(TableLayout, IncrementalLayoutInALongTableEqualsAFreshLayout) {
    PageLines = 7;
    SmallPages(7);
    std::mt19937 Random(4242);
    Words(NextPar()->Index, 6);
    for (int32_t I = 0; I < 40; ++I) {
        TTableRow* R = Row({1440, 2880}, {"row " + std::to_string(I), I % 7 == 3 ? "two words" : "x"});
        if (I == 9 || I == 10 || I == 11) {
            R->Cells[1].Merged = 1;
            R->Cells[1].FirstMerged = I == 9;
        }
        if (I == 20) R->Format.KeepTogether = 1;
    }
    Words(NextPar()->Index, 8);
    SmallPages(7);
    Doc.PaginateAll();
    ASSERT_GT(Doc.PageCount(), 5);
    ExpectIncrementalEqualsFresh(Doc, Random, 40);
}

// A table that ends the text, its last row broken over a page: the row's end
// mark goes with the row's first piece, and the pages after must still take the
// rest of its cells (the band took the placed mark for the text's end and left
// them on no page, page after empty page).
TEST_F(TableLayout, TheLastRowOfATableEndingTheTextGoesOnOverThePage) {
    SmallPages(6);
    std::string Nine;
    for (int32_t I = 0; I < 9; ++I) Nine += "w" + std::to_string(I) + " ";
    Row({300, 2880}, {Nine, "x"});
    Row({300, 2880}, {"y", Nine + Nine + Nine + Nine});
    const int32_t LongCell = 4;
    ASSERT_TRUE(Doc.IsRowEnd(Doc.ParCount() - 1));
    Doc.PaginateAll();
    TPar& Long = *Doc.Pars[size_t(LongCell)];
    ASSERT_FALSE(Long.Lines.empty());
    EXPECT_EQ(PageOfPar(LongCell), 1);
    EXPECT_TRUE(IsParPlacedToEnd(Doc, LongCell)) << Placement();
    EXPECT_EQ(Doc.PageOfLine(Long.Lines.back()), 2) << Placement();
    EXPECT_EQ(Doc.PageCount(), 3);
}

// A row broken over a page beside a cell merged down from the row above (and on
// into the row below): the next page goes on with that row, not with the row the
// merge starts in. Taken from the merged cell, the layout placed the row above a
// second time and skipped what the broken cell had left, which was on no page.
TEST_F(TableLayout, ARowBrokenBesideACellMergedFromAboveGoesOnOverThePage) {
    SmallPages(6);
    std::string Long;
    for (int32_t I = 0; I < 30; ++I) Long += "w" + std::to_string(I) + " ";
    TTableRow* Top = Row({1440, 2880}, {"merged", "a"});
    Top->Cells[0].FirstMerged = Top->Cells[0].Merged = 1;
    Row({1440, 2880}, {"", Long})->Cells[0].Merged = 1;
    Row({1440, 2880}, {"", "b"})->Cells[0].Merged = 1;
    Text(Doc.ParCount(), "after");
    const int32_t UpperCell = 1, LongCell = 4;
    Doc.PaginateAll();
    ASSERT_GT(Doc.PageCount(), 1);
    for (int32_t P = 0; P < Doc.ParCount(); ++P) EXPECT_TRUE(IsParPlacedToEnd(Doc, P)) << P << " " << Placement();
    EXPECT_GT(Doc.PageOfLine(Doc.Pars[size_t(LongCell)]->Lines.back()), PageOfPar(LongCell)) << Placement();
    // Each line is on the pages once: the row above is not laid out again.
    int32_t UpperLines = 0;
    for (const TPage* Page : Doc.PageList)
        for (const TLine* L : Page->CollectLines(StoryBit(stMain))) UpperLines += L->Par->Index == UpperCell;
    EXPECT_EQ(UpperLines, 1) << Placement();
}

// A row kept with the next that does not fit below the rows before it goes to
// the next page with that row, and the rows before stay where they were. The
// chain's start gave back the flags of a box not yet full: the page was taken
// for one that held nothing, and every page of the document came out empty.
TEST_F(TableLayout, ARowKeptWithTheNextGoesOverThePageWithIt) {
    SmallPages(6);
    for (int32_t I = 0; I < 12; ++I) Row({1440, 2880}, {"a" + std::to_string(I), "b" + std::to_string(I)});
    Text(Doc.ParCount(), "after");
    auto FirstParOfRow = [](int32_t Row) { return 3 * Row; };
    Doc.PaginateAll();
    int32_t LastOnFirst = 0;
    while (PageOfPar(FirstParOfRow(LastOnFirst + 1)) == 0) ++LastOnFirst;
    ASSERT_GT(LastOnFirst, 0) << Placement();
    for (int32_t Cell : {0, 1}) Set(*Doc.Pars[size_t(FirstParOfRow(LastOnFirst) + Cell)], paKeepWithNext, 1);
    Doc.FreePages();
    Doc.PaginateAll();
    for (int32_t P = 0; P < Doc.ParCount(); ++P) ASSERT_TRUE(IsParPlacedToEnd(Doc, P)) << P << " " << Placement();
    EXPECT_EQ(PageOfPar(FirstParOfRow(LastOnFirst - 1)), 0) << Placement();
    EXPECT_EQ(PageOfPar(FirstParOfRow(LastOnFirst)), 1) << Placement();
    EXPECT_EQ(PageOfPar(FirstParOfRow(LastOnFirst + 1)), 1) << Placement();
}

// A row over three pages whose short cell ends on the first: its box on the
// second page is empty, and the third page must not take that for a cell not
// begun (it laid the cell's text out again there, off the first page).
TEST_F(TableLayout, ACellThatEndedOnAnEarlierPageOfItsRowIsNotLaidOutAgain) {
    SmallPages(6);
    std::string Long;
    for (int32_t I = 0; I < 60; ++I) Long += "w" + std::to_string(I) + " ";
    Row({1440, 2880}, {Long, "short"});
    Text(Doc.ParCount(), "after");
    const int32_t LongCell = 0, ShortCell = 1;
    Doc.PaginateAll();
    ASSERT_GE(Doc.PageOfLine(Doc.Pars[size_t(LongCell)]->Lines.back()), 2) << Placement();
    for (int32_t P = 0; P < Doc.ParCount(); ++P) EXPECT_TRUE(IsParPlacedToEnd(Doc, P)) << P << " " << Placement();
    EXPECT_EQ(PageOfPar(ShortCell), 0) << Placement();
    int32_t ShortLines = 0;
    for (const TPage* Page : Doc.PageList)
        for (const TLine* L : Page->CollectLines(StoryBit(stMain))) ShortLines += L->Par->Index == ShortCell;
    EXPECT_EQ(ShortLines, 1) << Placement();
}

// A paragraph between a row's last cell and its row mark (a field result
// updated there) is in no cell of the row's definition: it is laid out with
// the mark rather than left off every page.
TEST_F(TableLayout, AParagraphBetweenTheLastCellAndTheRowMarkIsOnAPage) {
    SmallPages(6);
    TTableRow* R = Doc.AddTableRow();
    for (int32_t Edge : {1440, 2880}) {
        TTableCell C;
        C.RightEdge = Edge;
        R->Cells.push_back(C);
        TPar* P = NextPar();
        SetParContent(Doc, P->Index, Styled(test::ArialFont(), 20).Run("cell").Item(icCellEnd, 0));
        Set(*P, paTableLevel, 1);
    }
    TPar* Stray = NextPar();
    SetParContent(Doc, Stray->Index, Styled(test::ArialFont(), 20).Run("No index entries found.").Mark());
    Set(*Stray, paTableLevel, 1);
    TPar* Mark = NextPar();
    SetParContent(Doc, Mark->Index, test::TContent().Item(icRowEnd, R->Ref()));
    Set(*Mark, paTableLevel, 1);
    Text(Doc.ParCount(), "after");
    Doc.PaginateAll();
    for (int32_t P = 0; P < Doc.ParCount(); ++P) EXPECT_TRUE(IsParPlacedToEnd(Doc, P)) << P << " " << Placement();
    EXPECT_EQ(PageOfPar(Stray->Index), 0) << Placement();
}


// A small page (4 x 2 in, half-inch margins) in Arial 10 pt: a few lines a page.
constexpr const char* SmallPageRtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw5760\\paperh2880\\margl720\\margr720"
                                     "\\margt720\\margb720\\f0\\fs20 ";

// The RTF text read as a window shows it, with only its first page laid out.
std::unique_ptr<TDoc> FirstPageLaidOut(const std::string& Rtf) {
    auto Doc = test::ReadRtfText(Rtf);
    Doc->SetSwitch(dsHeadless, false);
    Doc->Paginate(0, 0);
    return Doc;
}

TEST_F(Pagination, ANoteCarriedOffALaidOutPageStaysItsOwnWhenParagraphsComeInAfterThePage) {
    // A footnote that runs on from the first page; only that page is laid out when
    // paragraphs are pasted into the text after it. The page's carry names the
    // note's paragraph by index, and the pasted paragraphs moved the note story
    // on: laying out the next pages from that carry put main-text lines in the
    // footnote area and left paragraphs on no page.
    std::string Rtf = std::string(SmallPageRtf) + "one{\\super\\chftn}{\\footnote\\pard{\\super\\chftn}";
    for (int I = 0; I < 30; ++I) Rtf += " note" + std::to_string(I);
    Rtf += "}\\par ";
    for (int I = 0; I < 12; ++I) Rtf += "\\pard line " + std::to_string(I) + "\\par ";
    Rtf += "\\pard end\\par}";
    auto Edited = FirstPageLaidOut(Rtf);
    TDoc& D = *Edited;
    ASSERT_EQ(D.PageCount(), 1);
    ASSERT_TRUE(D.PageHasContinuedNotes(0));
    const int32_t MainPars = D.StoryParCounts[stMain];
    const int32_t Into = MainPars - 1;   // past the laid-out page
    ASSERT_FALSE(IsParPlacedToEnd(D, Into));
    D.ClearSelection(0);
    MakePos(Into, 0, D.Caret);
    D.SelectionChanged();
    TPasteData Data;
    const std::string Pasted = "{\\rtf1 new one\\par new two\\par new three\\par}";
    Data.Buffer.Append(Pasted.data(), int32_t(Pasted.size()));
    Data.Kind = 2;
    D.PerformEdit(14, {&Data});
    ASSERT_GT(D.StoryParCounts[stMain], MainPars);
    D.PaginateAll();
    const std::string Continued = DumpPages(D);
    for (int32_t P = 0; P < D.ParCount(); ++P) {
        const TPar& Par = *D.Pars[size_t(P)];
        ASSERT_FALSE(Par.Lines.empty()) << P;
        const TLine& First = *Par.Lines.front();
        ASSERT_TRUE(First.Box) << P << "\n" << Continued;
        EXPECT_EQ(First.Box->Story, D.StoryOfPar(P)) << P << "\n" << Continued;
    }
    D.Paginate(0, 0x7FFFFFFF);
    EXPECT_EQ(Continued, DumpPages(D));
    D.FreePages();
}

// Lays the rest of the document out after an edit: every paragraph is placed to
// its end, and the pages are those a layout from scratch gives.
void ExpectLaidOutWholeAsFromScratch(TDoc& D) {
    D.PaginateAll();
    const std::string Continued = DumpPages(D);
    for (int32_t P = 0; P < D.ParCount(); ++P) EXPECT_TRUE(IsParPlacedToEnd(D, P)) << P << "\n" << Continued;
    D.Paginate(0, 0x7FFFFFFF);
    EXPECT_EQ(Continued, DumpPages(D));
}

TEST_F(Pagination, TextTypedIntoTheCarriedRestOfANoteIsLaidOutWhole) {
    // Only the first page is laid out, and the rest of a long note goes on to the
    // next page, named by paragraph and offset. Text typed into that rest (on no
    // page yet) made its last paragraph longer than the carried range: the next
    // pages set the note up to the old end and the words after it were on no page.
    // Endnotes follow the main text: it is one line for them to start on the page.
    const std::pair<const char*, int> Cases[] = {{"", 8}, {"\\ftnalt", 0}};
    for (const auto& [Kind, MainLines] : Cases) {
        SCOPED_TRACE(*Kind ? "endnote" : "footnote");
        std::string Rtf = std::string(SmallPageRtf) + "one{\\super\\chftn}{\\footnote";
        Rtf += Kind;
        Rtf += "\\pard{\\super\\chftn}";
        for (int I = 0; I < 30; ++I) Rtf += " note" + std::to_string(I);
        Rtf += "\\par\\pard middle\\par\\pard last}\\par ";
        for (int I = 0; I < MainLines; ++I) Rtf += "\\pard line " + std::to_string(I) + "\\par ";
        Rtf += "}";
        auto Edited = FirstPageLaidOut(Rtf);
        TDoc& D = *Edited;
        ASSERT_EQ(D.PageCount(), 1);
        ASSERT_TRUE(D.PageHasContinuedNotes(0));
        const int32_t Story = *Kind ? stEndnotes : stFootnotes;
        const int32_t Last = D.LastParOfStory(Story);
        const auto& LastLines = D.Pars[size_t(Last)]->Lines;
        ASSERT_TRUE(LastLines.empty() || !LastLines.front()->Box);   // the typing goes into the carried rest
        D.ClearSelection(0);
        MakePos(Last, 2, D.Caret);
        D.SelectionChanged();
        const AnsiString Typed(" and many more words typed into the note, enough to run it over several lines");
        const int32_t Flags = 0;
        D.PerformEdit(13, {const_cast<AnsiString*>(&Typed), const_cast<int32_t*>(&Flags)});
        ExpectLaidOutWholeAsFromScratch(D);
        D.FreePages();
    }
}
TEST_F(Pagination, NotesWhoseReferencesAreDeletedLeaveNoParagraphOffThePages) {
    // Whole paragraphs of the laid-out text that hold note references are deleted.
    // Each note kept an empty last paragraph that belonged to no reference, and
    // the pages laid out after the delete placed it nowhere.
    for (const char* Kind : {"", "\\ftnalt"}) {
        SCOPED_TRACE(*Kind ? "endnote" : "footnote");
        std::string Rtf = SmallPageRtf;
        for (int I = 0; I < 6; ++I) {
            Rtf += "\\pard line" + std::to_string(I) + "{\\super\\chftn}{\\footnote";
            Rtf += Kind;
            Rtf += "\\pard{\\super\\chftn} note" + std::to_string(I) + "}\\par ";
        }
        Rtf += "\\pard end\\par}";
        auto Edited = test::ReadRtfText(Rtf);
        TDoc& D = *Edited;
        D.SetSwitch(dsHeadless, false);
        D.PaginateAll();
        const int32_t Story = *Kind ? stEndnotes : stFootnotes;
        ASSERT_EQ(D.StoryParCounts[Story], 6);
        // The last two references with their paragraphs, then the first two.
        for (const int32_t First : {4, 0}) {
            TDocPos A, B;
            MakePos(First, 0, A);
            MakePos(First + 2, 0, B);
            int32_t Flags = dfAllowFinalMark;
            D.PerformEdit(16, {nullptr, &A, &B, &Flags});
        }
        EXPECT_EQ(D.StoryParCounts[stMain], 3);
        EXPECT_EQ(D.StoryParCounts[Story], 2);
        ExpectLaidOutWholeAsFromScratch(D);
        // Undone, the notes are back on the pages they were laid out on.
        D.Undo(true);
        D.Undo(true);
        EXPECT_EQ(D.StoryParCounts[Story], 6);
        ExpectLaidOutWholeAsFromScratch(D);
        D.FreePages();
    }
}
} // namespace
} // namespace qv
