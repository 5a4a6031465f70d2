// Painting the pieces of a table split over pages: a piece below repeated header
// rows shows those rows as the first piece does, and the first piece keeps its
// cells after the paint.
#include "document/Sections.h"
#include "document/TableRow.h"
#include "document/Fields.h"
#include "document/Shape.h"
#include "document/InsertMarker.h"
#include "foundation/Colors.h"
#include "layout/PagePainting.h"
#include "layout/Pagination.h"
#include "layout/ShapeGeometry.h"
#include "tests/layout/PaintTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

using test::PixelAt;
using test::SetParContent;
using test::Styled;

class PaintTablePieces : public test::LayoutTest {
protected:
    std::unique_ptr<TDoc> Owned = test::MakeEditableDoc();
    TDoc& Doc = *Owned;

    void TearDown() override { Doc.FreePages(); }

    // Pages of three inches by two with half-inch margins.
    void SmallPages() {
        for (auto& S : Doc.Sections) {
            TPageParams& P = S->PageParams;
            P.PageWidth = 4320;
            P.PageHeight = 2880;
            P.LeftMargin = P.RightMargin = P.TopMargin = P.BottomMargin = 720;
            P.HeaderDistance = P.FooterDistance = 360;
            P.TextWidth = 4320 - 1440;
        }
        Doc.UpdatePagePixelSizes();
    }
    TPar* NextPar() {
        if (!UsedFirst && Doc.ParCount() == 1 && Doc.Pars[0]->Length() == 0) {
            UsedFirst = true;
            return Doc.Pars[0].get();
        }
        UsedFirst = true;
        return Doc.AddPar(stMain);
    }
    TTableRow* Row(const std::vector<std::string>& Texts) {
        TTableRow* R = Doc.AddTableRow();
        for (size_t I = 0; I < Texts.size(); ++I) {
            TTableCell C;
            C.RightEdge = int32_t(1440 * (I + 1));
            for (TBorderLine& B : C.Format.Borders) B = TBorderLine{10, 1, 0, 0};
            R->Cells.push_back(C);
            TPar* P = NextPar();
            SetParContent(Doc, P->Index, Styled(test::ArialFont(), 20).Run(Texts[I]).Item(icCellEnd, 0));
            SetParFormatField(P->ParFormat, paTableLevel, 1);
        }
        TPar* End = NextPar();
        SetParContent(Doc, End->Index, test::TContent().Item(icRowEnd, R->Ref()));
        SetParFormatField(End->ParFormat, paTableLevel, 1);
        return R;
    }
    bool UsedFirst = false;
};

TTableBox* TablePieceOn(TBox& Box) {
    if (Box.Kind == bkTableBox) return static_cast<TTableBox*>(&Box);
    for (TBox* C : Box.Children)
        if (TTableBox* T = TablePieceOn(*C)) return T;
    return nullptr;
}

TEST_F(PaintTablePieces, APieceBelowRepeatedHeaderRowsShowsThemAsTheFirstPieceDoes) {
    SmallPages();
    Row({"Head", "Row"})->Format.HeaderRow = 1;
    for (int32_t I = 0; I < 12; ++I) Row({"body " + std::to_string(I), "x"});
    Doc.PaginateAll();
    ASSERT_GE(Doc.PageCount(), 2);
    TPage& First = *PageAt(Doc, 0);
    TPage& Second = *PageAt(Doc, 1);
    ASSERT_TRUE(Second.HasFlag(bfRepeatedHeader));
    TTableBox* Start = TablePieceOn(First);
    TTableBox* Piece = TablePieceOn(Second);
    ASSERT_TRUE(Start && Piece && Start != Piece);
    ASSERT_GT(Piece->HeaderRowsHeight, 0);
    const size_t StartCells = Start->Children.size(), PieceCells = Piece->Children.size();
    const TRect StartCell = Start->Children.front()->Rect;

    auto One = test::RenderToBitmap(Doc, First);
    auto Two = test::RenderToBitmap(Doc, Second);
    // The header band of both pieces, pixel for pixel (both pages drawn at 10, 10).
    const TPoint A = Start->ToAncestorPixels(TPoint{0, 0}, &First);
    const TPoint B = Piece->ToAncestorPixels(TPoint{0, 0}, &Second);
    const int32_t Band = Doc.TwipsToPixelsY(Piece->HeaderRowsHeight);
    const int32_t Width = Start->PixelRect.Right - Start->PixelRect.Left;
    int32_t Ink = 0, Different = 0;
    for (int32_t Y = 0; Y < Band; ++Y)
        for (int32_t X = 0; X < Width; ++X) {
            const TColor C = PixelAt(*Two, 10 + B.X + X, 10 + B.Y + Y);
            if (GetRValue(C) < 128) ++Ink;
            if (C != PixelAt(*One, 10 + A.X + X, 10 + A.Y + Y)) ++Different;
        }
    EXPECT_GT(Ink, 40);
    EXPECT_EQ(Different, 0);
    // The loan is over: each piece has its own cells again, in their places.
    EXPECT_EQ(Start->Children.size(), StartCells);
    EXPECT_EQ(Piece->Children.size(), PieceCells);
    EXPECT_EQ(Start->Children.front()->Rect.Left, StartCell.Left);
    EXPECT_EQ(Start->Children.front()->Rect.Right, StartCell.Right);
}

// The word list of the pages walks a piece under the same loan as the painter:
// the piece holds the header row's cells first, at the piece's own left edge.
TEST_F(PaintTablePieces, AHeaderRowLoanPutsTheHeaderCellsInFrontOfThePiecesOwn) {
    SmallPages();
    Row({"Head", "Row"})->Format.HeaderRow = 1;
    for (int32_t I = 0; I < 12; ++I) Row({"body " + std::to_string(I), "x"});
    Doc.PaginateAll();
    ASSERT_GE(Doc.PageCount(), 2);
    TTableBox* Start = TablePieceOn(*PageAt(Doc, 0));
    TTableBox* Piece = TablePieceOn(*PageAt(Doc, 1));
    ASSERT_TRUE(Start && Piece && Start != Piece);
    const std::vector<TBox*> Own = Piece->Children;
    TBox* HeadCell = Start->Children.front();
    const int32_t Left = HeadCell->Rect.Left;
    {
        const THeaderRowLoan Loan(*Piece);
        // The header row's two cells and its row end, in the first piece's order.
        ASSERT_EQ(Piece->Children.size(), Own.size() + 3);
        for (size_t I = 0; I < 3; ++I) EXPECT_EQ(Piece->Children[I], Start->Children[I]);
        EXPECT_EQ(Piece->Children[3], Own.front());
        EXPECT_EQ(HeadCell->Rect.Left, Left + Piece->Insets.Left - Start->Insets.Left);
        EXPECT_LT(HeadCell->Rect.Top, Own.front()->Rect.Top);
        const THeaderRowLoan Nothing(*Start);   // the first piece borrows nothing
        EXPECT_EQ(Start->Children.front(), HeadCell);
    }
    EXPECT_EQ(Piece->Children, Own);
    EXPECT_EQ(HeadCell->Rect.Left, Left);
}

TEST_F(PaintTablePieces, APieceBelowRepeatedHeaderRowsBorrowsTheHeaderRowsShapes) {
    SmallPages();
    // A paragraph above the table puts the first piece lower than the second.
    SetParContent(Doc, NextPar()->Index, Styled(test::ArialFont(), 20).Run("Intro").Mark());
    Row({"Head", "Row"})->Format.HeaderRow = 1;
    // Two shapes anchored in the header row's first cell: one placed from its
    // paragraph (it follows the row onto the next page), one from the margin.
    std::vector<TShape*> Shapes;
    test::TContent Head = Styled(test::ArialFont(), 20);
    for (int32_t RelV : {2, 0}) {
        TShape* Shape = Doc.AddShape();
        Shape->Props.WrapKind = wkNone;
        Shape->Props.StoredRect = TRect{0, 0, 300, 200};
        Shape->Props.SetProp(spPosH, 0);
        Shape->Props.SetProp(912, 2);
        Shape->Props.SetProp(spPosV, 0);
        Shape->Props.SetProp(spPosRelV, RelV);
        TField* Anchor = Doc.AddField(fkAnchored);
        Anchor->FieldObject = Shape;
        Shape->AnchorField = Anchor;
        Head.Item(icFieldStart, Anchor->Ref()).Item(icFieldEnd, Anchor->Ref());
        Shapes.push_back(Shape);
    }
    SetParContent(Doc, 1, Head.Run("Head").Item(icCellEnd, 0));
    Doc.AnchoredShapesKnown = false;
    for (int32_t I = 0; I < 12; ++I) Row({"body " + std::to_string(I), "x"});
    Doc.PaginateAll();
    ASSERT_GE(Doc.PageCount(), 2);
    TPage& First = *PageAt(Doc, 0);
    TPage& Second = *PageAt(Doc, 1);
    ASSERT_TRUE(Second.HasFlag(bfRepeatedHeader));
    for (TShape* S : Shapes) ASSERT_NE(std::find(First.Shapes.begin(), First.Shapes.end(), S), First.Shapes.end());
    TTableBox* Start = TablePieceOn(First);
    TTableBox* Piece = TablePieceOn(Second);
    ASSERT_TRUE(Start && Piece && Start != Piece);
    const TPoint From = Start->ToAncestorTwips(TPoint{0, 0}, &First);
    const TPoint To = Piece->ToAncestorTwips(TPoint{0, 0}, &Second);
    ASSERT_GT(From.Y, To.Y);
    const TRect Follows = Shapes[0]->PageRect, Stays = Shapes[1]->PageRect;
    const size_t SecondShapes = Second.Shapes.size();
    {
        THeaderRowShapeLoan Loan(Second);
        EXPECT_EQ(Second.Shapes.size(), SecondShapes + 2);
        TRect Moved = Follows;
        Moved.Offset(To.X - From.X, To.Y - From.Y);
        EXPECT_EQ(Shapes[0]->PageRect, Moved);
        EXPECT_EQ(Shapes[1]->PageRect, Stays);
        // The first piece's own page lends nothing to itself.
        THeaderRowShapeLoan None(First);
        EXPECT_EQ(std::count(First.Shapes.begin(), First.Shapes.end(), Shapes[0]), 1);
    }
    EXPECT_EQ(Second.Shapes.size(), SecondShapes);
    EXPECT_EQ(Shapes[0]->PageRect, Follows);
    // A paint of the second page gives the shapes back too.
    test::RenderToBitmap(Doc, Second);
    EXPECT_EQ(Second.Shapes.size(), SecondShapes);
    EXPECT_EQ(Shapes[0]->PageRect, Follows);
    EXPECT_EQ(Shapes[0]->Page, &First);
}

TEST_F(PaintTablePieces, TheInsertMarkerOfTheHoveredTableShowsWithItsGuides) {
    SmallPages();
    TTableRow* Upper = Row({"a", "b"});
    TTableRow* Lower = Row({"c", "d"});
    Doc.PaginateAll();
    TPage& Page = *PageAt(Doc, 0);
    TTableBox* Table = TablePieceOn(Page);
    ASSERT_NE(Table, nullptr);
    std::vector<const TCellBox*> Cells;   // a, b, c, d
    for (const TBox* C : Table->Children)
        if (C->Kind == bkCellBox && !C->HasFlag(bfRowEnd)) Cells.push_back(static_cast<const TCellBox*>(C));
    ASSERT_EQ(Cells.size(), 4u);
    std::sort(Cells.begin(), Cells.end(), [](const TCellBox* A, const TCellBox* B) {
        return A->CellRange.Start.Par < B->CellRange.Start.Par;
    });
    auto Origin = [](const TBox* B) { return B->ToPagePoint(TPoint{0, 0}); };
    auto Width = [](const TBox* B) { return B->PixelRect.Right - B->PixelRect.Left; };
    auto Height = [](const TBox* B) { return B->PixelRect.Bottom - B->PixelRect.Top; };
    const TColor Red = ColorManager().VisibleColor(RGB(255, 0, 0));
    const TColor Paper = PaintPalette()[crPageBackground];
    const TPoint P0{Page.PixelRect.Left, Page.PixelRect.Top};
    Doc.HoveredTablePar = Table->Index;
    Doc.HoveredTablePage = Page.Index;
    TTableInsertMarker& M = Doc.HoveredInsertMarker;

    // A column marker on the boundary between the two columns.
    const int32_t Boundary = Origin(Cells[0]).X + Width(Cells[0]);
    M.Kind = imColumn;
    M.Boundary = Upper->Cells[0].RightEdge - Upper->LeftEdge;
    M.Left = P0.X + Boundary - 10;
    M.Right = M.Left + 20;
    M.Bottom = P0.Y + Origin(Cells[0]).Y;
    M.Top = M.Bottom - 20;
    auto Column = test::RenderToBitmap(Doc, Page);
    for (const TCellBox* C : {Cells[0], Cells[2]}) {
        const int32_t Y = 10 + Origin(C).Y + Height(C) / 2;
        EXPECT_EQ(PixelAt(*Column, 10 + Boundary - 3, Y), Red);
        EXPECT_EQ(PixelAt(*Column, 10 + Boundary + 2, Y), Red);
        EXPECT_EQ(PixelAt(*Column, 10 + Boundary, Y), Paper);   // the page colour between the bars
        EXPECT_NE(PixelAt(*Column, 10 + Origin(C).X - 3, Y), Red) << "no guide at the table's left edge";
    }
    // The marker: outlined twice, then the page colour, and a plus sign.
    const int32_t Mx = 10 + M.Left - P0.X, My = 10 + M.Top - P0.Y;
    EXPECT_EQ(PixelAt(*Column, Mx, My + 10), Red);
    EXPECT_EQ(PixelAt(*Column, Mx + 1, My + 10), Red);
    EXPECT_EQ(PixelAt(*Column, Mx + 2, My + 15), Paper);
    int32_t PlusInk = 0;
    for (int32_t Y = My + 2; Y < My + 12; ++Y)
        for (int32_t X = Mx + 2; X < Mx + 12; ++X) PlusInk += PixelAt(*Column, X, Y) == Red;
    EXPECT_GE(PlusInk, 8);

    // A row marker at the lower row's top edge: a double bar over that row's cells.
    M = TTableInsertMarker{};
    M.Kind = imRow;
    M.RowHit = Lower;
    const TPoint C2 = Origin(Cells[2]);
    M.Right = P0.X + C2.X;
    M.Left = M.Right - 20;
    M.Top = P0.Y + C2.Y - 10;
    M.Bottom = M.Top + 20;
    auto RowMarker = test::RenderToBitmap(Doc, Page);
    for (int32_t X : {10 + C2.X + 5, 10 + Origin(Cells[3]).X + Width(Cells[3]) - 5}) {
        EXPECT_EQ(PixelAt(*RowMarker, X, 10 + C2.Y - 3), Red) << X;
        EXPECT_EQ(PixelAt(*RowMarker, X, 10 + C2.Y + 2), Red) << X;
        EXPECT_EQ(PixelAt(*RowMarker, X, 10 + C2.Y - 1), Paper) << X;
    }
    // Over the upper row, which was not hit, nothing.
    EXPECT_NE(PixelAt(*RowMarker, 10 + C2.X + 5, 10 + Origin(Cells[0]).Y - 3), Red);

    // Another page, or no marker: no overlay.
    Doc.HoveredTablePage = Page.Index + 1;
    auto Elsewhere = test::RenderToBitmap(Doc, Page);
    EXPECT_NE(PixelAt(*Elsewhere, 10 + C2.X + 5, 10 + C2.Y - 3), Red);
    Doc.HoveredInsertMarker = TTableInsertMarker{};
    Doc.HoveredTablePar = Doc.HoveredTablePage = -1;
}

} // namespace
} // namespace qv
