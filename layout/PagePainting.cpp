// PaintBox: the page painter. Boxes outside the update region are skipped at
// every level; lines go to the line painter, tables to the border painter, and
// the page adds its margin shading, shapes, separators, margin borders and the
// labels shown while headers and footers are edited.
#include "layout/PagePainting.h"

#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/TableRow.h"
#include "foundation/Colors.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "layout/Box.h"
#include "layout/PageFurniture.h"
#include "layout/Painting.h"
#include "layout/ShapeGeometry.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv {

namespace {

constexpr TColor PageGrey = RGB(0xC0, 0xC0, 0xC0);

// The order is part of the logic: HeaderFooterLabel computes indexes 0 to 3 from page parity and
// header or footer, and picks 4 to 7 by number. Entry 8 is a format string that must keep its
// number before its text, and entry 9 marks an inherited header or footer.
constexpr const char* HeaderFooterLabels[] = {"Even Page Header", "Odd Page Header",   "Even Page Footer",
                                              "Odd Page Footer",  "First Page Header", "First Page Footer",
                                              "Header",           "Footer",            "Section %d %s",
                                              "Same as Previous"};

// Tells whether the page has any body content laid out. Header and footer boxes don't count, so a
// page holding nothing else gets no margin shading, handles or labels from PaintBox.
bool PageHasLines(const TBox& Page) {
    for (const TBox* C : Page.Children) {
        if (C->Story == stHeadersFooters) continue;
        if (!C->IsEmpty()) return true;
    }
    return false;
}

// Pagination keeps only the size of a page's header and footer boxes (one header
// paragraph shows on many pages): the text is laid out for this page, painted and
// given back. The header or footer being edited on its own page paints its live
// lines; shown on another page, its paragraphs' layouts are set aside first and
// put back after, so editing keeps the lines it works with.
void PaintHeaderFooterBox(TPage& Page, TBox& Box, TDeviceContext& Dc, int32_t X, int32_t Y) {
    TDoc& Doc = *Page.Doc;
    TField* Field = &Box == Page.HeaderBox ? Page.HeaderField : Page.FooterField;
    const bool Edited = Field && Doc.EditedHeaderFooter == Field;
    // Without a field there is nothing to lay out, and on the page being edited the box already
    // holds the live lines, so both cases paint what is there and must not release it.
    if (!Field || (Edited && Doc.HeaderFooterEditPage == Page.Index)) {
        PaintBox(Box, Dc, X, nullptr, Y);
        return;
    }
    std::vector<std::pair<TPar*, std::unique_ptr<TParLayoutSnapshot>>> Saved;
    if (Edited) {
        TDocRange Range;
        Doc.GetFieldRange(*Field, Range);
        // End.Par is included. The snapshots have to be taken before LayoutHeaderFooter, which
        // lays out these same paragraphs again for this page.
        for (int32_t I = Range.Start.Par; I <= Range.End.Par; ++I)
            if (TPar* P = Doc.Par(I)) {
                Saved.emplace_back(P, std::make_unique<TParLayoutSnapshot>());
                P->SaveLayoutSnapshot(*Saved.back().second);
            }
    }
    Page.LayoutHeaderFooter(Field);
    // The lines were made just now, so the box is painted without a fragment, that is in full.
    // Only after that are they released and the saved layouts put back; restoring earlier would
    // mix the editing lines with the temporary ones.
    PaintBox(Box, Dc, X, nullptr, Y);
    Box.ReleaseChildren();
    for (auto& [P, Snapshot] : Saved) P->RestoreLayoutSnapshot(*Snapshot);
}

// Saves the clip of the target and of the bitmap, and narrows both to a rectangle.
class TBoxClip {
public:
    // The bitmap carries a clip of its own because drawing on it directly does not pass through
    // the device context. Both must outlive this object, which keeps only a reference and a
    // pointer.
    TBoxClip(TDeviceContext& Dc, TServiceBitmap* Bitmap, const TRect& Rect) : FDc(Dc), FBitmap(Bitmap) {
        FSaved = Dc.SaveDC();
        Dc.IntersectClipRect(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
        if (Bitmap) {
            FOldClip = Bitmap->ClipRect;
            ClipRectTo(Bitmap->ClipRect, Rect);
        }
    }
    ~TBoxClip() {
        // Boxes nest, so clips are undone in reverse order by scope. FSaved names the exact saved
        // state to return to.
        FDc.RestoreDC(FSaved);
        if (FBitmap) FBitmap->ClipRect = FOldClip;
    }
    // A copy would restore the same saved state a second time.
    TBoxClip(const TBoxClip&) = delete;
    TBoxClip& operator=(const TBoxClip&) = delete;

private:
    TDeviceContext& FDc;
    TServiceBitmap* FBitmap;
    TRect FOldClip{};
    int32_t FSaved = 0;
};

// Without a current view paint or an update region there is nothing to limit painting, so every
// rectangle counts as meeting it.
bool MeetsUpdateRegion(const TRect& Rect) {
    TViewPaint* View = CurrentViewPaint();
    if (!View || !View->UpdateRegion) return true;
    TRegion Probe(Rect), Meet;
    return Meet.Combine(Probe, *View->UpdateRegion, RGN_AND) != NULLREGION;
}

void PaintMarginShading(TPage& Page, TDeviceContext& Dc, int32_t X, int32_t Y, int32_t PageIndex) {
    TDoc& Doc = *Page.Doc;
    // A scheme colour of -1 means that margins are not shaded at all.
    if (CurrentColorScheme.Colors[crPageMargin] == -1) return;
    const TColor Color = CurrentColorScheme.GetColor(crPageMargin);
    TSection* S = Page.GetSection();
    if (!S) return;
    int32_t LeftTw = 0, RightTw = 0;
    SideMarginsOfPage(S->PageParams, PageIndex, LeftTw, RightTw);
    const int32_t W = Page.PixelRect.Right - Page.PixelRect.Left, H = Page.PixelRect.Bottom - Page.PixelRect.Top;
    const int32_t L = Doc.TwipsToPixelsX(LeftTw), R = W - Doc.TwipsToPixelsX(RightTw);
    // The bands end where the header and footer boxes do, so a tall header gets a taller band;
    // without such a box the section's margin decides.
    int32_t Top = Page.HeaderBox ? Page.HeaderBox->PixelRect.Bottom : Doc.TwipsToPixelsY(S->PageParams.TopMargin);
    int32_t Bottom = (Page.FooterBox ? Page.FooterBox->PixelRect.Top : H - Doc.TwipsToPixelsY(S->PageParams.BottomMargin)) + 1;
    // With this flag, or while a header or footer is edited, only the two side strips are filled,
    // over the full page height. On a page 800 wide with margins of 100 and 80 pixels they cover x
    // 0 to 100 and 720 to 800.
    const bool NoBands = (Options.View.Flags & 0x08) != 0 || Doc.EditedHeaderFooter != nullptr;
    if (NoBands) {
        Top = 0;
        Bottom = H;
    }
    if (!NoBands) {
        PaintFill(Dc, TRect{X + L, Y, X + R, Y + Top}, Color);
        PaintFill(Dc, TRect{X + L, Y + Bottom, X + R, Y + H}, Color);
    }
    PaintFill(Dc, TRect{X, Y + Top, X + L, Y + Bottom}, Color);
    PaintFill(Dc, TRect{X + R, Y + Top, X + W, Y + Bottom}, Color);
    if (!NoBands) {
        // The four corners belong to a side and a band at once and get their own slightly shifted
        // tone. The side strips stop at Top and Bottom, so no area is filled twice.
        const TColor Corner = MarginCornerColor(Color);
        PaintFill(Dc, TRect{X, Y, X + L, Y + Top}, Corner);
        PaintFill(Dc, TRect{X + R, Y, X + W, Y + Top}, Corner);
        PaintFill(Dc, TRect{X, Y + Bottom, X + L, Y + H}, Corner);
        PaintFill(Dc, TRect{X + R, Y + Bottom, X + W, Y + H}, Corner);
    }
}

void PaintMarginBorders(TPage& Page, TDeviceContext& Dc, int32_t X, int32_t Y, int32_t PageIndex) {
    TDoc& Doc = *Page.Doc;
    TServiceBitmap* B = PaintBitmapFor(Dc);
    TSection* S = Page.GetSection();
    if (!B || !S) return;
    Dc.Flush();
    const TColor C = PaintPalette()[crPageMarginBorder];
    int32_t LeftTw = 0, RightTw = 0;
    SideMarginsOfPage(S->PageParams, PageIndex, LeftTw, RightTw);
    const int32_t W = Page.PixelRect.Right - Page.PixelRect.Left, H = Page.PixelRect.Bottom - Page.PixelRect.Top;
    // Each line runs just outside the text area: the left one on the last pixel of the margin, the
    // right one on the first pixel after the text. The top and bottom lines follow the same rule.
    const int32_t L = X + Doc.TwipsToPixelsX(LeftTw) - 1, R = X + W - Doc.TwipsToPixelsX(RightTw);
    if ((Options.View.Flags & 0x08) == 0 && !Doc.EditedHeaderFooter) {
        const int32_t Top = Y + Doc.TwipsToPixelsY(Page.EffectiveTopMargin()) - 1;
        const int32_t Bottom = Y + H - Doc.TwipsToPixelsY(Page.EffectiveBottomMargin());
        B->DottedHLine(X, X + W - 1, Top, C, 2);
        B->DottedHLine(X, X + W - 1, Bottom, C, 2);
    }
    B->DottedVLine(L, Y, Y + H - 1, C, 2);
    B->DottedVLine(R, Y, Y + H - 1, C, 2);
}

void PaintHeaderFooterLabels(TPage& Page, TDeviceContext& Dc, int32_t X, int32_t Y, int32_t PageIndex) {
    TDoc& Doc = *Page.Doc;
    TServiceBitmap* B = PaintBitmapFor(Dc);
    const int32_t W = Page.PixelRect.Right - Page.PixelRect.Left;
    TLogFont Lf;
    const int32_t Points = Doc.Zoom <= 50 ? 7 : 8;
    // A negative height asks GDI for the character height rather than the cell height. At 96 dpi 8
    // points give -(768 / 72) = -10.
    Lf.Height = -(Points * ScreenDpi / 72);
    Lf.Weight = FW_NORMAL;
    Lf.CharSet = gdi::ANSI_CHARSET;
    Lf.SetFaceName("Arial");
    HFONT Font = CreateFontIndirect(Lf);
    const HFONT Saved = Dc.SelectFont(Font);
    const TColor OldColor = Dc.SetTextColor(PaintPalette()[crAutoText]);
    Dc.SetBkMode(TRANSPARENT);
    Dc.SetTextAlign(TA_TOP);
    TSection* S = Page.GetSection();
    int32_t LeftX = X + 10, RightX = X + W - 10;
    // When the margin borders are shown, the labels line up with them instead of standing 10
    // pixels in from the page's sides.
    if ((Options.View.Flags & 0x20) && S) {
        int32_t LeftTw = 0, RightTw = 0;
        SideMarginsOfPage(S->PageParams, PageIndex, LeftTw, RightTw);
        LeftX = X + Doc.TwipsToPixelsX(LeftTw);
        RightX = X + W - Doc.TwipsToPixelsX(RightTw);
    }
    for (int I = 0; I < 2; ++I) {
        TBox* Box = I == 0 ? Page.HeaderBox : Page.FooterBox;
        if (!Box) continue;
        const TRect R{X + Box->PixelRect.Left, Y + Box->PixelRect.Top, X + Box->PixelRect.Right, Y + Box->PixelRect.Bottom};
        if (B) {
            Dc.Flush();
            B->DottedHLine(X, X + W - 1, R.Top - 1, PaintPalette()[crSpecialSymbol], 2);
            B->DottedHLine(X, X + W - 1, R.Bottom, PaintPalette()[crSpecialSymbol], 2);
        }
        const std::string Text = HeaderFooterLabel(Doc, Page, PageIndex, I == 1);
        const TSize Ext = Dc.GetTextExtentPoint(Text.data(), int32_t(Text.size()));
        // The header's label stands above its box, so the text height is taken off; the footer's
        // label hangs below its box.
        const int32_t Ty = I == 0 ? R.Top - 2 - Ext.Cy : R.Bottom + 2;
        Dc.TextOut(LeftX, Ty, Text.data(), int32_t(Text.size()));
        TField* Field = I == 0 ? Page.HeaderField : Page.FooterField;
        // A field that the page uses but its section doesn't list comes from another section, and
        // this is what the second label at the right margin tells the user.
        const bool Own = S && Field && std::find(S->HeaderFooters.begin(), S->HeaderFooters.end(), Field) != S->HeaderFooters.end();
        if (Field && !Own) {
            const char* Same = HeaderFooterLabelText(9);
            const TSize E2 = Dc.GetTextExtentPoint(Same, int32_t(std::strlen(Same)));
            Dc.TextOut(RightX - E2.Cx, Ty, Same, int32_t(std::strlen(Same)));
        }
    }
    Dc.SetTextColor(OldColor);
    Dc.SelectFont(Saved);
}

// Paints the page's shapes in one of three passes. Mode 0 draws those behind the text and mode 1
// the rest, both limited to header/footer shapes or to the others by HeaderFooter. Mode 2 draws no
// shapes but the frames and handles of the selected ones, and ignores HeaderFooter. PaintBox sorts
// Page.Shapes beforehand, so later shapes cover earlier ones.
void PaintShapes(TPage& Page, TDeviceContext& Dc, int32_t X, int32_t Y, int Mode, bool HeaderFooter, bool FullPaint) {
    TDoc& Doc = *Page.Doc;
    const bool Preview = IsPreviewDocument(Doc);
    for (size_t I = 0; I < Page.Shapes.size(); ++I) {
        TShape* Shape = Page.Shapes[I];
        if (!Shape || Shape->Deleted) continue;
        if (Mode != 2 && (Shape->StoryKind == stHeadersFooters) != HeaderFooter) continue;
        const TRect Px = Doc.TwipsRectToPixels(ShapeTwipsOnPage(Page, *Shape));
        const TRect R{X + Px.Left, Y + Px.Top, X + Px.Right, Y + Px.Bottom};
        if (Mode == 2) {
            if (std::find(Doc.ShapeSelection.begin(), Doc.ShapeSelection.end(), Shape) == Doc.ShapeSelection.end()) continue;
            if (TServiceBitmap* B = PaintBitmapFor(Dc)) {
                Dc.Flush();
                const TColor C = PaintPalette()[crSelection];
                B->FrameRect(R, C);
                std::array<TRect, 8> Handles;
                const uint16_t Count = Shape->GetHandleRects(Handles);
                // Handle rectangles come in page pixels and are moved to the page's place on the
                // target. The second limit keeps the loop inside the array of 8.
                for (uint16_t K = 0; K < Count && K < 8; ++K) {
                    TRect H = Handles[K];
                    H.Left += X;
                    H.Right += X;
                    H.Top += Y;
                    H.Bottom += Y;
                    B->FrameRect(H, C);
                    B->InnerFrameRect(H, C);
                    B->FillArea(H.Left + 2, H.Top + 2, H.Right - 2, H.Bottom - 2, PaintPalette()[crPageBackground]);
                }
            }
            continue;
        }
        const bool Behind = IsBehindText(GeometryOf(*Shape), Doc.ViewMode);
        // Keeps shapes behind the text in mode 0 and the others in mode 1, so each shape is drawn
        // in just one of the two passes.
        if (Behind != (Mode == 0)) continue;
        TPaintRequest Request;
        Request.Dc = &Dc;
        Request.Target = R;
        if (Shape->AnchorPar && Doc.IsParTextHiddenForHeaders(Shape->AnchorPar->Index)) continue;
        if (Shape->AnchorPar && Doc.IsParDimmed(Shape->AnchorPar->Index)) Request.Flags |= prLightened;
        // In a partial paint the shape covers an area that no changed line accounts for, so its
        // rectangle is added to the painted region here. In a full paint that isn't needed.
        if (!Preview && !FullPaint)
            if (TViewPaint* View = CurrentViewPaint()) AddRectToRegion(R, View->Painted);
        Shape->Draw(Request);
    }
}

void PaintNoteSeparator(TBox& Box, TDeviceContext& Dc, int32_t X, int32_t Y) {
    TDoc& Doc = *Box.Doc;
    // At most 2880 twips, which is 2 inches, or 192 pixels at 96 dpi and 100% zoom; a narrow
    // column shortens it to the width between its insets.
    const int32_t Width = std::min(Doc.TwipsToPixelsX(2880),
                                   (Box.PixelRect.Right - Box.PixelRect.Left) - Box.PixelInsets.Left - Box.PixelInsets.Right);
    const int32_t Height = std::max(1, Doc.TwipsToPixelsY(16));
    // Centres the line in the box's top inset: an inset of 20 pixels and a line of 1 give (20 - 1)
    // / 2 = 9. The caller makes sure that the inset is above 0.
    const int32_t Top = (Box.PixelInsets.Top - Doc.TwipsToPixelsY(16)) / 2;
    const TColor C = IsPreviewDocument(Doc) || Doc.PrintPreview ? PaintPalette()[crAutoText] : PageGrey;
    PaintFill(Dc, TRect{X + Box.PixelInsets.Left, Y + Top, X + Box.PixelInsets.Left + Width, Y + Top + Height}, C);
}

void PaintColumnSeparators(TBox& Band, TDeviceContext& Dc, int32_t X, int32_t Y) {
    TDoc& Doc = *Band.Doc;
    const bool Preview = IsPreviewDocument(Doc);
    const TColor C = Doc.EditedHeaderFooter && !Doc.PrintPreview ? PageGrey : PaintPalette()[crAutoText];
    const int32_t Height = Doc.TwipsToPixelsY(Band.SeparatorHeight);
    // The last child is left out, since a line belongs between two columns and not after the last
    // one.
    for (size_t I = 0; I + 1 < Band.Children.size(); ++I) {
        const TBox* Col = Band.Children[I];
        if (!Col->HasFlag(bfColumn)) continue;
        const int32_t Edge = X + Col->PixelRect.Right;
        if (Preview) {
            const int32_t W = std::max(1, Doc.TwipsToPixelsX(16));
            // In a preview the line is as thick as 16 twips scale to and centred on the column's
            // edge: with W = 5 it reaches from Edge - 2 to Edge + 3. On screen it is a single
            // pixel just inside the edge.
            PaintFill(Dc, TRect{Edge - W / 2, Y + Col->PixelRect.Top, Edge - W / 2 + W, Y + Col->PixelRect.Top + Height}, C);
        } else {
            PaintFill(Dc, TRect{Edge - 1, Y + Col->PixelRect.Top, Edge, Y + Col->PixelRect.Top + Height}, C);
        }
    }
}

void PaintCellBackground(TCellBox& Cell, TDeviceContext& Dc, const TRect& R) {
    TDoc& Doc = *Cell.Doc;
    // The selection is not painted here: the cell's rectangle is handed to the document's
    // selection rectangles. Cells in headers and footers are left out.
    if (!IsPreviewDocument(Doc) && Cell.IsCellSelected()) {
        const bool HeaderFooter = Doc.StoryOfPar(Cell.CellRange.Start.Par) == stHeadersFooters;
        if (!HeaderFooter) AddSelectionRect(Doc, R);
    }
    int32_t Background = Cell.Cell ? Cell.Cell->Format.Background : ColorAutomatic;
    // A cell without a colour of its own takes its row's. If that is automatic or unset too,
    // nothing is filled and whatever lies beneath stays visible.
    if ((Background == ColorAutomatic || Background == UnsetInt32) && Cell.Row) Background = Cell.Row->Format.Background;
    if (Background == ColorAutomatic || Background == UnsetInt32 || Background < 0) return;
    PaintFill(Dc, R, TColor(Background));
}

// The first piece of the table a continuing piece belongs to (nil when the piece
// does not continue a table below repeated header rows).
TTableBox* FirstPieceBelowHeaderRows(TBox& Box) {
    if (Box.Kind != bkTableBox || Box.HasFlag(bfTableStarts) || !Box.Doc) return nullptr;
    TTableBox& Piece = static_cast<TTableBox&>(Box);
    if (Piece.HeaderRowsHeight <= 0) return nullptr;
    const TPar* First = Box.Doc->Par(Piece.Index);
    if (!First || First->Lines.empty() || !First->Lines.front()) return nullptr;
    // Piece.Index is the paragraph that the table starts with, so the box holding its first line
    // lies inside the first piece. Climbing the parents finds the nearest table box; it counts
    // only when it starts a table and isn't the piece itself.
    for (TBox* B = First->Lines.front()->Box; B; B = B->Parent)
        if (B->Kind == bkTableBox) return B != &Piece && B->HasFlag(bfTableStarts) ? static_cast<TTableBox*>(B) : nullptr;
    return nullptr;
}

void CollectContinuingTablePieces(TBox& Box, std::vector<TTableBox*>& Out) {
    // The search goes on below a match, because a nested table can continue in a cell too.
    if (Box.Kind == bkTableBox && FirstPieceBelowHeaderRows(Box)) Out.push_back(static_cast<TTableBox*>(&Box));
    for (TBox* C : Box.Children)
        if (C) CollectContinuingTablePieces(*C, Out);
}

} // namespace

// Lends the header cells of the table's first piece to a piece that continues the table, so that
// painting this piece repeats them. The cells go to the front of Children and are shifted sideways
// by the difference of the two pieces' insets. They stay in the first piece's list as well, and
// their Parent is not changed. For other boxes the object does nothing.
THeaderRowLoan::THeaderRowLoan(TBox& Box) {
    TTableBox* Start = FirstPieceBelowHeaderRows(Box);
    if (!Start) return;
    TTableBox& Piece = static_cast<TTableBox&>(Box);
    for (TBox* C : Start->Children) {
        if (C->Kind != bkCellBox || C->HasFlag(bfMergedAway)) continue;
        // Only cells whose whole row ends at or before LastHeaderPar belong to the repeated rows.
        if (static_cast<TCellBox*>(C)->RowRange.End.Par > Piece.LastHeaderPar) continue;
        FCells.push_back(C);
    }
    if (FCells.empty()) return;
    FPiece = &Piece;
    FTwips = Piece.Insets.Left - Start->Insets.Left;
    FPixels = Piece.PixelInsets.Left - Start->PixelInsets.Left;
    for (TBox* C : FCells) Shift(*C, FTwips, FPixels);
    Piece.Children.insert(Piece.Children.begin(), FCells.begin(), FCells.end());
}

THeaderRowLoan::~THeaderRowLoan() {
    if (!FPiece) return;
    std::vector<TBox*>& Kids = FPiece->Children;
    // The borrowed cells are removed by count from the front, so nothing may reorder Children or
    // insert before them while the loan lasts.
    Kids.erase(Kids.begin(), Kids.begin() + std::ptrdiff_t(FCells.size()));
    for (TBox* C : FCells) Shift(*C, -FTwips, -FPixels);
}

// Twips and pixels are moved together, so that both sets of coordinates agree during the loan.
// Vertical positions stay as they are.
void THeaderRowLoan::Shift(TBox& C, int32_t Twips, int32_t Pixels) {
    C.Rect.Left += Twips;
    C.Rect.Right += Twips;
    C.PixelRect.Left += Pixels;
    C.PixelRect.Right += Pixels;
}

// Does for shapes what THeaderRowLoan does for cells: shapes anchored in repeated header rows are
// added to this page's list. Their PageRect is changed in place and shared with the page they come
// from, so that page must not be painted until the loan ends.
THeaderRowShapeLoan::THeaderRowShapeLoan(TPage& Page) {
    if (!Page.Doc) return;
    std::vector<TTableBox*> Pieces;
    for (TBox* C : Page.Children)
        if (C && C != Page.HeaderBox && C != Page.FooterBox) CollectContinuingTablePieces(*C, Pieces);
    for (TTableBox* Piece : Pieces) {
        TTableBox* Start = FirstPieceBelowHeaderRows(*Piece);
        TPage* StartPage = Start ? Start->Page : nullptr;
        // When the table starts on this same page its shapes are in the list already.
        if (!StartPage || StartPage == &Page) continue;
        const TPoint From = Start->ToAncestorTwips(TPoint{0, 0}, StartPage);
        const TPoint To = Piece->ToAncestorTwips(TPoint{0, 0}, &Page);
        for (TShape* Shape : StartPage->Shapes) {
            if (!Shape || Shape->Deleted || !Shape->AnchorPar) continue;
            const int32_t At = Shape->AnchorPar->Index;
            if (At < Start->Index || At >= Piece->LastHeaderPar) continue;
            // Prevents a shape from being listed, and thus drawn, twice.
            if (std::find(Page.Shapes.begin(), Page.Shapes.end(), Shape) != Page.Shapes.end()) continue;
            const int32_t RelV = GeometryOf(*Shape).PosRelV;
            const bool Follows = RelV == 2 || RelV == 3;   // placed from its paragraph or line
            // A shape placed from its paragraph or line moves with the table: if the first piece
            // stands at (1440, 9000) and this one at (1440, 1800), it is moved by (0, -7200), and
            // a top of 9300 becomes 2100. Other shapes keep their place on the page. The offset is
            // recorded so that the destructor can undo exactly this amount.
            const TLent Lent{Shape, Follows ? To.X - From.X : 0, Follows ? To.Y - From.Y : 0};
            Shape->PageRect.Offset(Lent.Dx, Lent.Dy);
            Page.Shapes.push_back(Shape);
            FLent.push_back(Lent);
        }
    }
    if (!FLent.empty()) FPage = &Page;
}

THeaderRowShapeLoan::~THeaderRowShapeLoan() {
    if (!FPage) return;
    for (const TLent& L : FLent) {
        L.Shape->PageRect.Offset(-L.Dx, -L.Dy);
        // Searched by pointer, not by position, because PaintBox sorts the list while the shapes
        // are on loan.
        auto It = std::find(FPage->Shapes.begin(), FPage->Shapes.end(), L.Shape);
        if (It != FPage->Shapes.end()) FPage->Shapes.erase(It);
    }
}

namespace {

void PaintLinesBox(TBox& Box, TDeviceContext& Dc, int32_t X, const TCompoundFragment* Fragment, int32_t Y) {
    TDoc& Doc = *Box.Doc;
    const int32_t Top = Y + Box.PixelInsets.Top;
    std::vector<TLine*>& Lines = *Box.Lines;
    if (!Fragment) {
        for (TLine* L : Lines)
            if (L) L->Paint(Dc, X, Top + Doc.TwipsToPixelsY(L->Top));
        for (TBox* C : Box.Children) PaintBox(*C, Dc, X + C->PixelRect.Left, nullptr, Y + C->PixelRect.Top);
        return;
    }
    // Lines near a changed one are painted again, and the band they cover recorded.
    std::vector<char> Marked(Lines.size(), 0);
    TViewPaint* View = CurrentViewPaint();
    for (size_t I = 0; I < Lines.size(); ++I) {
        TLine* L = Lines[I];
        if (!L || !L->Par) continue;
        TDocRange Mine;
        RangeFromOffsets(L->Par->Index, L->StartOffset, L->Par->Index, L->EndOffset(), Mine);
        // With child boxes in the way every line counts as changed, since the ranges alone don't
        // tell what the children cover.
        bool Changed = !Box.Children.empty();
        for (int32_t K = 0; !Changed && K < Fragment->RangeCount(); ++K)
            Changed = IntersectRanges(nullptr, *Fragment->GetRange(K), Mine);
        if (!Changed) continue;
        const size_t From = I >= 4 ? I - 4 : 0, To = std::min(Lines.size() - 1, I + 4);
        for (size_t K = From; K <= To; ++K) Marked[K] = 1;
        if (View) {
            // The recorded band is narrower than the marked lines: it runs from the top of the
            // previous line to the bottom of the next one, and is then cut to the bitmap's clip.
            const int32_t BandTop = Top + Doc.TwipsToPixelsY(I > 0 && Lines[I - 1] ? Lines[I - 1]->Top : L->Top);
            int32_t BandBottom = Top + Doc.TwipsToPixelsY(L->Top) + L->PixelHeight() + 3;
            BandBottom = std::min(BandBottom, Y + (Box.PixelRect.Bottom - Box.PixelRect.Top));
            if (I + 1 < Lines.size() && Lines[I + 1])
                BandBottom = std::max(BandBottom, Top + Doc.TwipsToPixelsY(Lines[I + 1]->Top) + Lines[I + 1]->PixelHeight());
            TRect Band{X, BandTop, X + (Box.PixelRect.Right - Box.PixelRect.Left), BandBottom};
            if (View->Bitmap) ClipRectTo(Band, View->Bitmap->ClipRect);
            AddRectToRegion(Band, View->Painted);
        }
    }
    // Painting waits until all marks are set, so a line near several changes is painted once.
    for (size_t I = 0; I < Lines.size(); ++I)
        if (Marked[I] && Lines[I]) Lines[I]->Paint(Dc, X, Top + Doc.TwipsToPixelsY(Lines[I]->Top));
    if (!Box.Children.empty()) {
        // The children get a fragment that covers all paragraphs instead of nil: every line in
        // them is then painted, and their bands are still added to the painted region, which the
        // path without a fragment doesn't do.
        TPooledFragment All = AcquirePooledFragment();
        All->SetRangeCount(1);
        *All->GetRange(0) = Doc.GetAllParsRange();
        for (TBox* C : Box.Children) PaintBox(*C, Dc, X + C->PixelRect.Left, All.get(), Y + C->PixelRect.Top);
    }
}

} // namespace

// An index outside the table gives the nearest label instead of reading past the array.
const char* HeaderFooterLabelText(int32_t Index) { return HeaderFooterLabels[std::clamp(Index, 0, 9)]; }

std::string HeaderFooterLabel(TDoc& Doc, TPage& Page, int32_t PageIndex, bool Footer) {
    TSection* S = Page.GetSection();
    if (!S) S = Page.Section;
    std::string Label = HeaderFooterLabelText(Footer ? 7 : 6);
    if (S) {
        // The first-page label needs this page to begin with the very first line of the section,
        // not merely with a later line of its first paragraph.
        const TLine* First = Page.FirstLine(StoryBit(stMain));
        const bool FirstOfSection = First && First->Par && First->Par->Index == S->FirstPar && First->Index == 0;
        if (S->PageParams.TitlePage && FirstOfSection) Label = HeaderFooterLabelText(Footer ? 5 : 4);
        else if (S->PageParams.FacingPages) Label = HeaderFooterLabelText(((PageIndex + 1) % 2 == 1 ? 1 : 0) + (Footer ? 2 : 0));
        if (Doc.Sections.size() > 1) {
            char Buffer[96];
            // S->Number counts from 0 as well: number 1 with a first-page footer reads "Section 2
            // First Page Footer". The text is built in a separate buffer because Label is one of
            // its inputs.
            std::snprintf(Buffer, sizeof Buffer, HeaderFooterLabelText(8), S->Number + 1, Label.c_str());
            Label = Buffer;
        }
    }
    return Label;
}

TColor MarginCornerColor(TColor Color) {
    if (Color == RGB(255, 255, 255)) return Color;
    // Shifts each channel by 4, downwards from 64 on and upwards below it, so it can't leave the
    // range 0 to 255: (200, 100, 20) becomes (196, 96, 24).
    auto Move = [](int C) { return uint8_t(C >= 64 ? C - 4 : C + 4); };
    return RGB(Move(GetRValue(Color)), Move(GetGValue(Color)), Move(GetBValue(Color)));
}

// Paints a box and everything in it with its top-left corner at (X, Y) of the target, calling
// itself for the children with their offsets added. A nil Fragment means a full paint; otherwise
// it names the changed ranges, and PaintLinesBox repaints only lines near them.
void PaintBox(TBox& Box, TDeviceContext& Dc, int32_t X, const TCompoundFragment* Fragment, int32_t Y) {
    if (!Box.Doc) return;
    TDoc& Doc = *Box.Doc;
    const TRect Rect{X, Y, X + (Box.PixelRect.Right - Box.PixelRect.Left), Y + (Box.PixelRect.Bottom - Box.PixelRect.Top)};
    if (Box.Kind == bkCellBox && Box.HasFlag(bfMergedAway)) return;
    const bool Preview = IsPreviewDocument(Doc);
    // Leaving here also skips all children, which keeps a small update cheap. A preview document
    // ignores the update region.
    if (!Preview && !MeetsUpdateRegion(Rect)) return;
    const bool IsPage = Box.Kind == bkPage && !Box.Parent;
    TPage* Page = IsPage ? static_cast<TPage*>(&Box) : nullptr;
    const int32_t PageIndex = Page ? Page->Index : 0;
    if (Page) {
        if (!Preview && Fragment) {
            // Shapes that may change with the selection make it a full paint of the page.
            for (TShape* S : Page->Shapes)
                if (S && IsBehindText(GeometryOf(*S), Doc.ViewMode)) {
                    Fragment = nullptr;
                    if (TViewPaint* View = CurrentViewPaint()) AddRectToRegion(Rect, View->Painted);
                    break;
                }
        }
        if (!Doc.PrintPreview && Doc.ViewMode == 0 && PageHasLines(Box)) PaintMarginShading(*Page, Dc, X, Y, PageIndex);
    }
    {
        // The clip lasts for this block only. The borders, labels, handles and anchor mark after
        // it are drawn without it and may reach over the box's edges.
        TBoxClip Clip(Dc, PaintBitmapFor(Dc), Rect);
        if (Box.Lines) {
            PaintLinesBox(Box, Dc, X, Fragment, Y);
        } else if (Page) {
            std::optional<THeaderRowShapeLoan> Borrowed;
            // The loan has to come before the sort, so that borrowed shapes take their proper
            // place in the drawing order, and it lasts until the final shape pass.
            if (Page->HasFlag(bfRepeatedHeader)) Borrowed.emplace(*Page);
            std::sort(Page->Shapes.begin(), Page->Shapes.end(),
                      [](const TShape* A, const TShape* B) { return CompareShapesForDrawing(A, B) < 0; });
            // The layers go from bottom to top: header/footer shapes behind the text, the headers
            // and footers, their front shapes, body shapes behind the text, the body, and the
            // body's front shapes. Everything in the body thus lies over the headers and footers.
            PaintShapes(*Page, Dc, X, Y, 0, true, !Fragment);
            // Hidden white space leaves headers and footers out of the view.
            const bool HideWhite = (Options.View.Flags & 0x08) != 0 && !Doc.PrintPreview && Doc.ViewMode == 0;
            for (TBox* C : {Page->HeaderBox, Page->FooterBox})
                if (C && !HideWhite) PaintHeaderFooterBox(*Page, *C, Dc, X + C->PixelRect.Left, Y + C->PixelRect.Top);
            PaintShapes(*Page, Dc, X, Y, 1, true, !Fragment);
            PaintShapes(*Page, Dc, X, Y, 0, false, !Fragment);
            for (TBox* C : Box.Children)
                if (C != Page->HeaderBox && C != Page->FooterBox) PaintBox(*C, Dc, X + C->PixelRect.Left, Fragment, Y + C->PixelRect.Top);
            PaintShapes(*Page, Dc, X, Y, 1, false, !Fragment);
        } else {
            if (Box.Kind == bkCellBox) PaintCellBackground(static_cast<TCellBox&>(Box), Dc, Rect);
            // The loan must outlive both the children and the borders: PaintTableBorders runs
            // while the repeated header cells are still among the table's children.
            THeaderRowLoan Loan(Box);
            for (TBox* C : Box.Children) PaintBox(*C, Dc, X + C->PixelRect.Left, Fragment, Y + C->PixelRect.Top);
            if (Box.Kind == bkTableBox) PaintTableBorders(static_cast<TTableBox&>(Box), Dc, X, Y);
        }
        const bool NoteBox = (Box.Story == stFootnotes && (Doc.FileState.NoteSeparators & 1)) ||
                             (Box.Story == stEndnotes && (Doc.FileState.NoteSeparators & 2));
        if (NoteBox && Box.Parent && Box.Parent->HasFlag(bfColumn) && Box.Insets.Top > 0) PaintNoteSeparator(Box, Dc, X, Y);
        if (Box.SeparatorHeight > 0) PaintColumnSeparators(Box, Dc, X, Y);
    }
    // Marks for the user come last, over the finished page, and are left out of previews.
    // Selection frames are also left out on pages other than the one whose header or footer is
    // being edited.
    if (Page && !Preview && Doc.ViewMode == 0 && !Doc.PrintPreview && PageHasLines(Box)) {
        if (Options.View.Flags & 0x20) PaintMarginBorders(*Page, Dc, X, Y, PageIndex);
        if (Doc.EditedHeaderFooter) PaintHeaderFooterLabels(*Page, Dc, X, Y, PageIndex);
        PaintTableHandles(*Page, Dc, X, Y);
        if (Doc.EditedHeaderFooter == nullptr || Doc.HeaderFooterEditPage == PageIndex)
            PaintShapes(*Page, Dc, X, Y, 2, false, !Fragment);
        PaintAnchorMark(*Page, Dc, X, Y);
    }
}

} // namespace qv
