/*
 * Builds a document piece by piece, paginates it and turns its boxes into view pixels, so a test
 * can aim at a place by its content instead of by fixed coordinates. Content comes first through
 * Text, Row or AddHeader, then Layout, and only then the helpers that read lines, boxes and pages.
 * Shapes are put on finished pages after Layout. Hit and HitView then run the real hit test on the
 * computed point.
 */
#pragma once
// Laid-out documents for hit tests and mouse tests: small pages paginated for
// real and placed in one column of document space (10 pixels apart), and the
// view coordinates of lines, boundaries and boxes on them.
#include "document/Fields.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/TableRow.h"
#include "layout/Box.h"
#include "layout/HitTest.h"
#include "layout/Pagination.h"
#include "tests/layout/LayoutTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace qv::test {

class HitFixture : public LayoutTest {
protected:
    std::unique_ptr<TDoc> Owned = MakeEditableDoc();
    // Bound to Owned, so it must stay declared after it.
    TDoc& Doc = *Owned;
    bool UsedFirst = false;
    int32_t NextRowNumber = 0;

    void TearDown() override {
        // Tests point this at a shape of this document, and it must not outlast the document.
        WrapPointEditingShape = nullptr;
        Doc.FreePages();
    }

    // Sizes are in twips, and the page height follows from the wanted body height of 280 per line.
    // With 12 lines the page is 2 * 720 + 12 * 280 = 4800 high, and the text is 5760 - 1440 = 4320
    // wide.
    void SmallPages(int32_t Lines) {
        for (auto& S : Doc.Sections) {
            TPageParams& P = S->PageParams;
            P.PageWidth = 5760;
            P.LeftMargin = P.RightMargin = P.TopMargin = P.BottomMargin = 720;
            P.HeaderDistance = P.FooterDistance = 360;
            P.TextWidth = P.PageWidth - 2 * 720;
            P.PageHeight = 2 * 720 + Lines * 280;
        }
    }
    TPar& Text(int32_t I, const std::string& S) {
        // Paragraph 0 now counts as taken, so a later NextPar adds a paragraph instead of handing
        // it out again.
        UsedFirst = true;
        return SetParContent(Doc, I, Styled(ArialFont(), 20).Run(S).Mark());
    }
    // Hands out the empty paragraph of a new document once, then appends to the main story.
    // Without the reuse, a table built first would start at paragraph 1 and the indexes used by
    // the tests would shift.
    TPar* NextPar() {
        if (!UsedFirst && Doc.ParCount() == 1 && Doc.Pars[0]->Length() == 0) {
            UsedFirst = true;
            return Doc.Pars[0].get();
        }
        UsedFirst = true;
        return Doc.AddPar(stMain);
    }
    // A table row of cells with the given right edges and texts.
    TTableRow* Row(const std::vector<int32_t>& Edges, const std::vector<std::string>& Texts) {
        TTableRow* R = Doc.AddTableRow();
        R->RowNumber = NextRowNumber++;
        // Each cell takes one paragraph and the row end takes one more. Two rows of two cells
        // therefore use paragraphs 0 to 2 and 3 to 5, and the second row's first cell is paragraph
        // 3. Texts needs an entry for each edge.
        for (size_t I = 0; I < Edges.size(); ++I) {
            TTableCell C;
            C.RightEdge = Edges[I];
            R->Cells.push_back(C);
            TPar* P = NextPar();
            SetParContent(Doc, P->Index, Styled(ArialFont(), 20).Run(Texts[I]).Item(icCellEnd, 0));
            SetParFormatField(P->ParFormat, paTableLevel, 1);
        }
        TPar* End = NextPar();
        SetParContent(Doc, End->Index, TContent().Item(icRowEnd, R->Ref()));
        SetParFormatField(End->ParFormat, paTableLevel, 1);
        return R;
    }
    void AddHeader(const std::string& S) {
        TField* Story = Doc.AddField(fkStory);
        TPar* P = Doc.AddPar(stHeadersFooters);
        TStreamBuilder B;
        B.Item(icFieldStart, Story->Ref());
        B.Run(S).Mark().Item(icFieldEnd, Story->Ref());
        P->SetContent(B.Data(), B.Size());
        Doc.Sections.front()->HeaderFooters[hfHeader] = Story;
        // The field's start and end items were written straight into the paragraph's content, so
        // the index is rebuilt once they are in place.
        Doc.RebuildFieldIndex();
    }

    // Paginates and places the pages in one column of document space.
    void Layout(int32_t Lines = 12) {
        // The page parameters must be set before the pixel sizes and the pagination that depend on
        // them.
        SmallPages(Lines);
        Doc.UpdatePagePixelSizes();
        Doc.PaginateAll();
        int32_t Y = 10;
        for (TPage* Page : Doc.PageList) {
            Page->UpdatePixelRects();
            const int32_t W = Page->PixelRect.Right - Page->PixelRect.Left, H = Page->PixelRect.Bottom - Page->PixelRect.Top;
            // Keeps the page's size but moves it to x 20 and the running Y. Pages 320 pixels high
            // would lie at 10 to 330 and 340 to 660.
            Page->PixelRect = TRect{20, Y, 20 + W, Y + H};
            Y += H + 10;
        }
    }

    TLine& LineOf(int32_t Par, int32_t Line) {
        TPar* P = Doc.Par(Par);
        EXPECT_TRUE(P && Line < P->LineCount());
        return *P->Lines[size_t(Line)];
    }
    TPoint PageOrigin(const TBox& Box) {
        // A page box is its own page, while other boxes refer to theirs. A box without a page gets
        // the origin 0, 0.
        const TPage* Page = Box.Kind == bkPage ? static_cast<const TPage*>(&Box) : Box.Page;
        return Page ? TPoint{Page->PixelRect.Left, Page->PixelRect.Top} : TPoint{0, 0};
    }
    // Takes the position from ToPagePoint and only the width and height from PixelRect. A 100 by
    // 15 box at 48, 60 on a page placed at 20, 10 gives 68, 70, 168, 85.
    TRect ViewRectOf(const TBox& Box) {
        const TPoint O = Box.ToPagePoint(TPoint{0, 0}), P = PageOrigin(Box);
        return TRect{O.X + P.X, O.Y + P.Y, O.X + P.X + (Box.PixelRect.Right - Box.PixelRect.Left),
                     O.Y + P.Y + (Box.PixelRect.Bottom - Box.PixelRect.Top)};
    }
    // View x of boundary K of a line.
    int32_t BoundaryX(TLine& L, int32_t K) {
        // Only the offset within the line is scaled by the zoom, as the box position and its inset
        // are already in pixels.
        return ViewRectOf(*L.Box).Left + L.Box->PixelInsets.Left + Doc.ZoomScale(L.OffsetToX(K));
    }
    int32_t LineTopY(TLine& L) { return ViewRectOf(*L.Box).Top + L.Box->PixelInsets.Top + Doc.TwipsToPixelsY(L.Top); }
    int32_t LineMidY(TLine& L) { return LineTopY(L) + L.PixelHeight() / 2; }

    // Stories of 0 sets no limit to one story, and each call starts with a fresh result and
    // context.
    TDocHitInfo HitView(TPoint P, TStorySet Stories = 0, bool Alt = false) {
        TDocHitInfo H;
        THitTestContext Context;
        Context.AltHeld = Alt;
        HitTestDocument(Doc, P, H, Stories, Context);
        return H;
    }
    TDocHitInfo Hit(int32_t X, int32_t Y, TStorySet Stories = 0, bool Alt = false) { return HitView(TPoint{X, Y}, Stories, Alt); }

    // A floating shape placed on a page at a twips rectangle, anchored in a paragraph.
    TShape* PlaceShape(TPage& Page, const TRect& Rect, int32_t AnchorPar) {
        TShape* S = Doc.AddShape();
        S->AnchorPar = Doc.Par(AnchorPar);
        S->PageRect = Rect;
        S->Page = &Page;
        S->Props.WrapKind = 2;
        // The shape is listed on the page by hand, so it sits at the given rectangle wherever its
        // anchor paragraph is.
        Page.Shapes.push_back(S);
        return S;
    }
    TRect ShapeViewRect(const TShape& S) {
        const TRect R = S.GetPixelRect();
        const TPoint O = PageOrigin(*S.Page);
        return TRect{R.Left + O.X, R.Top + O.Y, R.Right + O.X, R.Bottom + O.Y};
    }
};

} // namespace qv::test
