// Floating shapes under the mouse: moving the selected shapes (snapping to the
// edges of the page's boxes and picking the paragraph they will be anchored in),
// resizing by the grabbed shape's handles, and dragging the anchor marker to
// another paragraph. Each operation starts past a small threshold, shows an
// outline that the window draws, and ends at button-up in one edit of the shapes,
// or in none when nothing changed; a cancel or a focus loss changes nothing.
#include "document/Doc.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/ViewState.h"
#include "layout/Box.h"
#include "layout/DocMouse.h"
#include "layout/HitTest.h"
#include "layout/ShapeRebase.h"
#include "layout/ShapeGeometry.h"
#include "layout/ViewGeometry.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace qv {

namespace {

// Smallest side a shape keeps while resized (twips).
constexpr int32_t MsMinExtent = 72;

bool MsPastThreshold(TPoint A, TPoint B) {
    const int32_t T = HitMetrics().DragThreshold;
    return std::abs(A.X - B.X) >= T || std::abs(A.Y - B.Y) >= T;
}

TPage* MsPageOf(const TShape& S) {
    return S.Page && S.Page->Kind == bkPage ? static_cast<TPage*>(S.Page) : nullptr;
}

TPoint MsPageOrigin(const TPage& Page) { return TPoint{Page.PixelRect.Left, Page.PixelRect.Top}; }

int32_t MsTwipsX(const TDoc& Doc, int32_t Pixels) { return MulDiv(Pixels, 1440, std::max(1, Doc.ZoomedDpiX)); }
int32_t MsTwipsY(const TDoc& Doc, int32_t Pixels) { return MulDiv(Pixels, 1440, std::max(1, Doc.ZoomedDpiY)); }

// Whether a line can take an anchor: a placed line of a paragraph that is not a row end.
bool MsAnchorLine(const TDoc& Doc, const TLine* L) {
    return L && L->Par && L->Box && !Doc.IsRowEnd(L->Par->Index);
}

// A page that holds at least one main-text line a shape can be anchored to.
bool MsHoldsMainText(const TDoc& Doc, const TPage& Page) {
    for (const TLine* L : Page.CollectLines(StoryBit(stMain)))
        if (MsAnchorLine(Doc, L)) return true;
    return false;
}

// The page a move or an anchor drag goes to: the page under the point when it
// holds main text; while a header or footer is edited, the page where it is.
TPage* MsTargetPage(TDoc& Doc, TPoint View) {
    if (Doc.EditedHeaderFooter) {
        const int32_t I = Doc.HeaderFooterEditPage;
        return I >= 0 && I < int32_t(Doc.PageList.size()) ? Doc.PageList[size_t(I)] : nullptr;
    }
    TPage* Page = PageAtViewPoint(Doc, View);
    return Page && MsHoldsMainText(Doc, *Page) ? Page : nullptr;
}

// Ranking of one distance of the anchor choice: any negative value beats any
// non-negative one, a negative value nearer zero beats a farther one, a smaller
// non-negative value beats a larger one. Smaller ranks win.
int64_t MsRank(int32_t D) { return D < 0 ? -int64_t(D) : (int64_t(1) << 40) + D; }

struct TMsAnchorChoice {
    const TLine* Line = nullptr;
    int64_t Dy = 0, Dx = 0;
};

void MsConsider(const TDoc& Doc, const TLine* L, TPoint Corner, TMsAnchorChoice& Best) {
    if (!MsAnchorLine(Doc, L)) return;
    const TBox& B = *L->Box;
    const int32_t Top = B.ToPagePoint(TPoint{0, B.PixelInsets.Top + Doc.TwipsToPixelsY(L->Top)}).Y;
    const int32_t Right = B.ToPagePoint(TPoint{B.PixelRect.Width() - B.PixelInsets.Right, 0}).X;
    const int64_t Dy = MsRank(Top - Corner.Y), Dx = MsRank(Right - Corner.X);
    if (!Best.Line || Dy < Best.Dy || (Dy == Best.Dy && Dx < Best.Dx)) Best = TMsAnchorChoice{L, Dy, Dx};
}

// The line of Story on the page that an object whose top-left corner stands at
// Corner (page pixels) is anchored to: the lines of the box under the corner
// first, all lines of the story when none of those can take it.
const TLine* MsNearestLine(const TDoc& Doc, TPage& Page, uint8_t Story, TPoint Corner) {
    const TStorySet Set = StoryBit(Story);
    TMsAnchorChoice Best;
    if (TBox* Under = Page.FindNearestBox(Corner.X, Corner.Y, Set, false)) {
        const TPoint O = Under->ToPagePoint(TPoint{0, 0});
        const TRect OnPage{O.X, O.Y, O.X + Under->PixelRect.Width(), O.Y + Under->PixelRect.Height()};
        if (Under->Lines && OnPage.Contains(Corner))
            for (const TLine* L : *Under->Lines) MsConsider(Doc, L, Corner, Best);
    }
    if (!Best.Line)
        for (const TLine* L : Page.CollectLines(Set)) MsConsider(Doc, L, Corner, Best);
    return Best.Line;
}

// The first laid-out line of a paragraph.
const TLine* MsFirstLine(const TPar& Par) {
    for (const TLine* L : Par.Lines)
        if (L && L->Box) return L;
    return nullptr;
}

// The top (twips, in its box) of the paragraph's first line in a lines box, as the
// layout measures a paragraph-relative position from it.
int32_t MsLineTopInBox(const TBox& Box, const TPar& Par) {
    if (Box.Lines)
        for (const TLine* L : *Box.Lines)
            if (L && L->Par == &Par) return L->Top;
    return Box.Cursor;
}

// A page rectangle back to the stored rectangle relative to a shape's references,
// measured from an anchor line's box; the alignment becomes absolute in the
// directions that moved. A shape in a table cell is placed from the cell's lines
// box, so the cell's origin comes off first.
void MsStorePageRect(const TDoc& Doc, const TShape& S, const TRect& PageRect, const TBox* AnchorBox, const TPar* AnchorPar,
                     bool MovedH, bool MovedV, TShapeProps& P) {
    if (!AnchorBox || !AnchorPar) {
        // Nothing to measure from: the stored rectangle moves with the page one.
        const TRect Old = S.PageRect;
        TRect R = P.StoredRect;
        if (R.Left == ShapePropUnset || R.Top == ShapePropUnset) R = Old;
        R = TRect{R.Left + PageRect.Left - Old.Left, R.Top + PageRect.Top - Old.Top, R.Left + PageRect.Right - Old.Left,
                  R.Top + PageRect.Bottom - Old.Top};
        P.StoredRect = R;
        if (MovedH) P.SetProp(spPosH, 0);
        if (MovedV) P.SetProp(spPosV, 0);
        return;
    }
    TShapeGeometry G = GeometryOf(S);
    G.PosH = G.PosV = 0;
    TShapeAnchor A;
    A.Box = AnchorBox;
    A.Par = AnchorPar;
    A.InTable = Doc.IsTablePar(AnchorPar->Index);
    A.ViewMode = Doc.ViewMode;
    TRect Page = PageRect;
    if (A.InTable && AnchorBox->Page) {
        const TPoint Origin = AnchorBox->ToAncestorTwips(TPoint{0, 0}, AnchorBox->Page);
        Page = TRect{Page.Left - Origin.X, Page.Top - Origin.Y, Page.Right - Origin.X, Page.Bottom - Origin.Y};
    }
    TRect Stored;
    PageToRelativeRect(G, Page, A, Stored, MsLineTopInBox(*AnchorBox, *AnchorPar));
    TRect R = P.StoredRect;
    if (R.Left == ShapePropUnset || R.Top == ShapePropUnset || R.Right == ShapePropUnset || R.Bottom == ShapePropUnset)
        R = Stored;
    const int32_t PosH = P.GetProp(spPosH, 0), PosV = P.GetProp(spPosV, 0);
    // An aligned direction that did not move keeps its alignment; its extent follows.
    if (MovedH || PosH == 0 || PosH > 3) {
        R.Left = Stored.Left;
        R.Right = Stored.Right;
        P.SetProp(spPosH, 0);
        P.SetProp(spPosRelH, G.PosRelH);
    } else {
        R.Right = R.Left + PageRect.Width();
    }
    if (MovedV || PosV == 0 || PosV > 3) {
        R.Top = Stored.Top;
        R.Bottom = Stored.Bottom;
        P.SetProp(spPosV, 0);
        P.SetProp(spPosRelV, G.PosRelV);
    } else {
        R.Bottom = R.Top + PageRect.Height();
    }
    P.StoredRect = R;
}

// The lines box of the line that holds a paragraph position: the box a shape
// anchored there is placed from.
const TBox* MsAnchorBox(const TPar* Par, int32_t Offset) {
    if (!Par) return nullptr;
    const TBox* Found = nullptr;
    for (const TLine* L : Par->Lines) {
        if (!L || !L->Box) continue;
        if (!Found || L->StartOffset <= Offset) Found = L->Box;
        if (L->StartOffset > Offset) break;
    }
    return Found;
}

} // namespace

void RebaseShapeRect(TShape& Shape, TShapeProps& Props, bool Vertical, int32_t NewRel) {
    TRect& Stored = Props.StoredRect;
    if (Stored.Left == ShapePropUnset || Stored.Top == ShapePropUnset || Stored.Right == ShapePropUnset ||
        Stored.Bottom == ShapePropUnset)
        Stored = TRect{0, 0, MulDiv(std::max(0, Props.GoalWidth), Props.ScaleX > 0 ? Props.ScaleX : 100, 100),
                       MulDiv(std::max(0, Props.GoalHeight), Props.ScaleY > 0 ? Props.ScaleY : 100, 100)};
    Shape.AnchorLine();   // paginates until the anchor line is placed
    const TBox* Box = MsAnchorBox(Shape.AnchorPar, Shape.AnchorOffset);
    TShapeGeometry Old = GeometryOfProps(Props, Shape.PageRect);
    if (Vertical) {
        Props.SetProp(spPosV, 0);
        Props.SetProp(spPosRelV, NewRel);
    } else {
        Props.SetProp(spPosH, 0);
        Props.SetProp(spPosRelH, NewRel);
    }
    if (!Box || !Shape.AnchorPar || !Shape.Doc) return;
    TShapeAnchor A;
    A.Box = Box;
    A.Par = Shape.AnchorPar;
    A.InTable = Shape.Doc->IsTablePar(Shape.AnchorPar->Index);
    A.ViewMode = Shape.Doc->ViewMode;
    const int32_t LineTop = MsLineTopInBox(*Box, *Shape.AnchorPar);
    // Both conversions measure from the same anchor box, so the cell origin of a
    // shape in a table cancels out.
    TRect OnPage, Back;
    RelativeToPageRect(Old, Stored, A, OnPage, LineTop);
    TShapeGeometry New = GeometryOfProps(Props, Shape.PageRect);
    PageToRelativeRect(New, OnPage, A, Back, LineTop);
    if (Vertical) {
        Stored.Top = Back.Top;
        Stored.Bottom = Back.Bottom;
    } else {
        Stored.Left = Back.Left;
        Stored.Right = Back.Right;
    }
}

// ---------------------------------------------------------------------------
// Snap candidates

std::vector<int32_t> TDocMouse::CollectSnapPositions(const TPage& Page, bool Vertical, int32_t Extent) {
    std::vector<int32_t> Out;
    auto Add = [&](int32_t V) {
        for (int32_t W : {V, V - Extent})
            if (std::find(Out.begin(), Out.end(), W) == Out.end()) Out.push_back(W);
    };
    std::vector<const TBox*> Work{&Page};
    while (!Work.empty()) {
        const TBox* B = Work.back();
        Work.pop_back();
        const TPoint O = B == &Page ? TPoint{0, 0} : B->ToAncestorTwips(TPoint{0, 0}, &Page);
        if (Vertical) {
            const int32_t Top = O.Y, Bottom = O.Y + B->Height();
            Add(Top);
            Add(Bottom);
            Add(Top + B->Insets.Top);
            Add(Bottom - B->Insets.Bottom);
        } else {
            const int32_t Left = O.X, Right = O.X + B->Width();
            Add(Left);
            Add(Right);
            Add(Left + B->Insets.Left);
            Add(Right - B->Insets.Right);
        }
        for (const TBox* C : B->Children) Work.push_back(C);
    }
    return Out;
}

// ---------------------------------------------------------------------------
// Start

void TDocMouse::PrepareShapeMove(const TDocHitInfo& H, TPoint Client) {
    ShapeDrag = TShapeDrag{};
    TShape* S = H.Shape;
    const TPage* Page = S ? MsPageOf(*S) : nullptr;
    if (!S || !Page) return;
    ShapeDrag.Shape = S;
    ShapeDrag.PageIndex = Page->Index;
    const TPoint View = Host.ClientToView(Doc, Client);
    const TRect Px = S->GetPixelRect();
    ShapeDrag.GrabOffset = TPoint{View.X - Page->PixelRect.Left - Px.Left, View.Y - Page->PixelRect.Top - Px.Top};
    // The caret goes to the shape's anchor, so that the keys and the interface
    // work on the shape's paragraph; the shapes stay selected.
    if (S->AnchorPar && S->AnchorPar->Index != Doc.Caret.Par) {
        TStateSwitchGuard Keep(Doc, dsKeepShapeSelection, true);
        Doc.MoveCaretTo(S->AnchorPar->Index, S->AnchorOffset, 0, 0);
    }
}

void TDocMouse::StartShapeResize(const TDocHitInfo& H, TPoint Client) {
    ShapeDrag = TShapeDrag{};
    TShape* S = H.HandleShape;
    const TPage* Page = S ? MsPageOf(*S) : nullptr;
    if (!S || !Page || H.ShapeHandle < 1 || H.ShapeHandle > 8) return;
    ShapeDrag.Shape = S;
    ShapeDrag.Handle = H.ShapeHandle;
    ShapeDrag.PageIndex = Page->Index;
    const TRect Px = S->GetPixelRect();
    const TPoint O = MsPageOrigin(*Page);
    const TPoint TopLeft = Host.ViewToClient(Doc, TPoint{Px.Left + O.X, Px.Top + O.Y});
    const TPoint BottomRight = Host.ViewToClient(Doc, TPoint{Px.Right + O.X, Px.Bottom + O.Y});
    const int32_t K = H.ShapeHandle;
    if (K == 1 || K == 4 || K == 6) ShapeDrag.EdgeOffset.X = TopLeft.X - Client.X;
    if (K == 3 || K == 5 || K == 8) ShapeDrag.EdgeOffset.X = BottomRight.X - Client.X;
    if (K == 1 || K == 2 || K == 3) ShapeDrag.EdgeOffset.Y = TopLeft.Y - Client.Y;
    if (K == 6 || K == 7 || K == 8) ShapeDrag.EdgeOffset.Y = BottomRight.Y - Client.Y;
}

bool TDocMouse::StartAnchorDrag(TPoint Client) {
    ShapeDrag = TShapeDrag{};
    if (Doc.ShapeSelection.empty()) return false;
    TShape* S = Doc.ShapeSelection.front();
    if (!S || !S->AnchorPar || !MsPageOf(*S)) return false;
    ShapeDrag.Shape = S;
    ShapeDrag.PageIndex = MsPageOf(*S)->Index;
    DownScreenPoint = Host.ClientToScreen(Client);
    return true;
}

// ---------------------------------------------------------------------------
// Steps

void TDocMouse::ShapeDragStep(uint32_t Keys, TPoint Client) {
    TShapeDrag& D = ShapeDrag;
    TShape* S = D.Shape;
    if (!S || S->Deleted || !MsPageOf(*S)) return;
    if (!D.Started) {
        if (!MsPastThreshold(Host.ClientToScreen(Client), DownScreenPoint)) return;
        D.Started = true;
    }
    CheckAutoScroll(Client, Keys);
    const TPoint View = Host.ClientToView(Doc, Client);
    TViewGeometryCache& Cache = GeometryCache(Doc);

    if (Has(msShapeResize)) {
        const TPage& Page = *MsPageOf(*S);
        if (D.NewWidth == INT32_MIN) {
            D.NewWidth = S->PageRect.Width();
            D.NewHeight = S->PageRect.Height();
        }
        const TPoint Edge = Host.ClientToView(Doc, TPoint{Client.X + D.EdgeOffset.X, Client.Y + D.EdgeOffset.Y});
        const int32_t X = MsTwipsX(Doc, Edge.X - Page.PixelRect.Left), Y = MsTwipsY(Doc, Edge.Y - Page.PixelRect.Top);
        const int32_t K = D.Handle;
        int32_t W = D.NewWidth, Ht = D.NewHeight;
        if (K == 1 || K == 4 || K == 6) W = S->PageRect.Right - X;
        else if (K == 3 || K == 5 || K == 8) W = X - S->PageRect.Left;
        if (K == 1 || K == 2 || K == 3) Ht = S->PageRect.Bottom - Y;
        else if (K == 6 || K == 7 || K == 8) Ht = Y - S->PageRect.Top;
        if (K != 2 && K != 7) W = std::max(MsMinExtent, SnapDragPosition(W, S->PageRect.Width(), {}, AltDown));
        if (K != 4 && K != 5) Ht = std::max(MsMinExtent, SnapDragPosition(Ht, S->PageRect.Height(), {}, AltDown));
        if (W != D.NewWidth || Ht != D.NewHeight || !D.OutlineDrawn) {
            D.NewWidth = W;
            D.NewHeight = Ht;
            D.OutlineDrawn = true;
            Host.UpdateFeedback();
        }
        Host.SetCursorNow(crNoChange);
        return;
    }

    if (Has(msAnchorDrag)) {
        if (D.AnchorPar < 0 && S->AnchorPar) {
            D.AnchorPar = S->AnchorPar->Index;
            D.AnchorOffset = S->AnchorOffset;
        }
        if (TPage* Page = MsTargetPage(Doc, View)) {
            const TPoint Corner{View.X - Page->PixelRect.Left, View.Y - Page->PixelRect.Top};
            const uint8_t Story = uint8_t(Doc.StoryOfPar(S->AnchorPar ? S->AnchorPar->Index : 0));
            if (const TLine* L = MsNearestLine(Doc, *Page, Story, Corner)) {
                const TLine* First = MsFirstLine(*L->Par);
                const bool SameColumn = First && First->Box && First->Box->ColumnBox() == L->Box->ColumnBox();
                const int32_t Offset = SameColumn ? 0 : L->StartOffset;
                if (L->Par->Index != D.AnchorPar || Offset != D.AnchorOffset || Page->Index != D.PageIndex) {
                    D.AnchorPar = L->Par->Index;
                    D.AnchorOffset = Offset;
                    D.AnchorBox = L->Box;
                    D.PageIndex = Page->Index;
                    Cache.DraggedAnchorPar = L->Par;
                    Cache.DraggedAnchorPage = Page->Index;
                    Host.Repaint();
                }
            }
        }
        Host.SetCursorNow(crMoveAnchor);
        return;
    }

    // The move.
    if (D.NewPos.X == INT32_MIN) D.NewPos = TPoint{S->PageRect.Left, S->PageRect.Top};
    TPage* Page = MsTargetPage(Doc, View);
    if (!Page && D.PageIndex >= 0 && D.PageIndex < int32_t(Doc.PageList.size())) Page = Doc.PageList[size_t(D.PageIndex)];
    if (!Page) return;
    const int32_t Width = S->PageRect.Width(), Height = S->PageRect.Height();
    TPoint Pos;
    Pos.X = SnapDragPosition(MsTwipsX(Doc, View.X - Page->PixelRect.Left - D.GrabOffset.X), D.NewPos.X,
                             CollectSnapPositions(*Page, false, Width), AltDown);
    Pos.Y = SnapDragPosition(MsTwipsY(Doc, View.Y - Page->PixelRect.Top - D.GrabOffset.Y), D.NewPos.Y,
                             CollectSnapPositions(*Page, true, Height), AltDown);
    // The paragraph the shape will be anchored in.
    int32_t AnchorPar = D.AnchorPar, AnchorOffset = D.AnchorOffset;
    TBox* AnchorBox = D.AnchorBox;
    const TPoint Corner{Doc.TwipsToPixelsX(Pos.X), Doc.TwipsToPixelsY(Pos.Y)};
    const uint8_t Story = S->StoryKind == HeaderFooterStoryKind ? uint8_t(stHeadersFooters) : uint8_t(stMain);
    if (const TLine* L = MsNearestLine(Doc, *Page, Story, Corner)) {
        AnchorPar = L->Par->Index;
        AnchorBox = L->Box;
        if (Doc.ViewMode == vmPrintLayout) {
            const TLine* First = MsFirstLine(*L->Par);
            AnchorOffset = First && First->Box && First->Box->ColumnBox() == L->Box->ColumnBox() ? 0 : L->StartOffset;
        } else {
            AnchorOffset = S->AnchorPar == L->Par ? S->AnchorOffset : 0;
        }
    }
    uint8_t Alignment = D.Alignment;
    bool Shown = D.AlignmentShown;
    if (Doc.ViewMode != vmPrintLayout && AnchorPar >= 0 && Doc.Par(AnchorPar)) {
        // The draft views place shapes left, centred or right in the text column:
        // the nearest of the three wins, ties going left, then centre.
        const TPar& Par = *Doc.Par(AnchorPar);
        const TLine* First = MsFirstLine(Par);
        const TBox* Box = First ? First->Box : AnchorBox;
        if (Box) {
            const int32_t Left = Box->ToAncestorTwips(TPoint{0, 0}, Page).X + Box->Insets.Left;
            int32_t Text;
            if (Doc.IsTablePar(AnchorPar)) {
                Text = Box->Width() - Box->Insets.Left - Box->Insets.Right;
            } else if (Doc.ViewMode == vmDraftWrapped) {
                TDraftSizes Draft;
                GetDraftSizes(Doc, Draft);
                Text = Draft.TextWidth;
            } else {
                const TSection* Sec = Doc.PageSectionOfPar(AnchorPar);
                Text = Sec ? Sec->PageParams.TextWidth : Box->Width() - Box->Insets.Left - Box->Insets.Right;
            }
            const int32_t StoredWidth = S->Props.StoredRect.Left != ShapePropUnset && S->Props.StoredRect.Right != ShapePropUnset
                                            ? S->Props.StoredRect.Width()
                                            : Width;
            const int64_t ToLeft = std::llabs(int64_t(Pos.X) - Left);
            const int64_t ToCentre = std::llabs(int64_t(Pos.X) + Width / 2 - (int64_t(Left) + Text / 2));
            const int64_t ToRight = std::llabs(int64_t(Pos.X) + Width - (int64_t(Left) + Text));
            if (ToLeft <= ToCentre && ToLeft <= ToRight) {
                Alignment = 1;
                Pos.X = Left;
            } else if (ToCentre <= ToRight) {
                Alignment = 2;
                Pos.X = Left + std::max(0, Text - StoredWidth) / 2;
            } else {
                Alignment = 3;
                Pos.X = Left + Text - StoredWidth;
            }
            Shown = true;
            if (S->AnchorPar == &Par) Pos.Y = S->PageRect.Top;
        }
    }
    const bool AnchorChanged = AnchorPar != D.AnchorPar || AnchorOffset != D.AnchorOffset;
    if (Pos.X != D.NewPos.X || Pos.Y != D.NewPos.Y || AnchorChanged || Alignment != D.Alignment || Shown != D.AlignmentShown ||
        Page->Index != D.PageIndex || !D.OutlineDrawn) {
        D.NewPos = Pos;
        D.PageIndex = Page->Index;
        D.Alignment = Alignment;
        D.AlignmentShown = Shown;
        D.AnchorPar = AnchorPar;
        D.AnchorOffset = AnchorOffset;
        D.AnchorBox = AnchorBox;
        D.OutlineDrawn = true;
        if (AnchorChanged) {
            // The anchor marker moves to the new paragraph.
            Cache.DraggedAnchorPar = AnchorPar >= 0 ? Doc.Par(AnchorPar) : nullptr;
            Cache.DraggedAnchorPage = Page->Index;
            Host.Repaint();
        }
        Host.UpdateFeedback();
    }
    Host.SetCursorNow(crMovePic);
}

// ---------------------------------------------------------------------------
// Feedback

std::vector<TRect> TDocMouse::ShapeOutlineRects() const {
    std::vector<TRect> Out;
    const TShapeDrag& D = ShapeDrag;
    if (!D.OutlineDrawn || !D.Shape) return Out;
    auto ToClient = [this](const TPage& Page, const TRect& Twips) {
        const TRect Px = Doc.TwipsRectToPixels(Twips);
        const TPoint A = Host.ViewToClient(Doc, TPoint{Px.Left + Page.PixelRect.Left, Px.Top + Page.PixelRect.Top});
        return TRect{A.X, A.Y, A.X + Px.Width(), A.Y + Px.Height()};
    };
    if (Has(msShapeMove) && D.NewPos.X != INT32_MIN) {
        if (D.PageIndex < 0 || D.PageIndex >= int32_t(Doc.PageList.size())) return Out;
        const TPage& Target = *Doc.PageList[size_t(D.PageIndex)];
        const int32_t Dx = D.NewPos.X - D.Shape->PageRect.Left, Dy = D.NewPos.Y - D.Shape->PageRect.Top;
        if (Doc.ViewMode != vmPrintLayout) {
            TRect R = D.Shape->PageRect;
            R.Offset(Dx, Dy);
            Out.push_back(ToClient(Target, R));
            return Out;
        }
        for (const TShape* S : Doc.ShapeSelection) {
            if (!S || S->Deleted || !MsPageOf(*S)) continue;
            TRect R = S->PageRect;
            R.Offset(Dx, Dy);
            Out.push_back(ToClient(S == D.Shape ? Target : *MsPageOf(*S), R));
        }
    } else if (Has(msShapeResize) && D.NewWidth != INT32_MIN) {
        THandleDrag Drag{D.Handle, D.Shape->PageRect, D.NewWidth, D.NewHeight};
        for (const TShape* S : Doc.ShapeSelection)
            if (S && !S->Deleted && MsPageOf(*S)) Out.push_back(ToClient(*MsPageOf(*S), S->ResizeByHandle(Drag)));
    }
    return Out;
}

void TDocMouse::EndShapeFeedback() {
    TViewGeometryCache& Cache = GeometryCache(Doc);
    const bool Marked = Cache.DraggedAnchorPar != nullptr;
    Cache.DraggedAnchorPar = nullptr;
    Cache.DraggedAnchorPage = -1;
    if (ShapeDrag.OutlineDrawn) {
        ShapeDrag.OutlineDrawn = false;
        Host.UpdateFeedback();
    }
    if (Marked) Host.Repaint();
}

// ---------------------------------------------------------------------------
// Commit

void TDocMouse::CommitShapeDrag(uint32_t Saved) {
    const TShapeDrag D = ShapeDrag;
    ShapeDrag = TShapeDrag{};
    EndShapeFeedback();
    TShape* S = D.Shape;
    if (!S || S->Deleted || !D.Started || !MsPageOf(*S) || (!IsShapeSelected(Doc, S) && !(Saved & msAnchorDrag))) return;
    std::vector<TShape*> List;
    for (TShape* T : Doc.ShapeSelection)
        if (T && !T->Deleted && MsPageOf(*T)) List.push_back(T);
    if (List.empty()) return;
    const bool Print = Doc.ViewMode == vmPrintLayout;
    const TPar* NewAnchorPar = D.AnchorPar >= 0 ? Doc.Par(D.AnchorPar) : nullptr;
    TFormatShapesData Data;
    Data.AnchorPar = -1;
    uint8_t Mode = 0;

    if (Saved & msShapeMove) {
        if (D.NewPos.X == INT32_MIN) return;
        const bool AnchorMoved = NewAnchorPar && (NewAnchorPar != S->AnchorPar || D.AnchorOffset != S->AnchorOffset);
        const int32_t Dx = D.NewPos.X - S->PageRect.Left, Dy = D.NewPos.Y - S->PageRect.Top;
        const bool AlignmentChanged = !Print && D.AlignmentShown && D.Alignment != S->Props.GetProp(spPosH, 0);
        if (Dx == 0 && Dy == 0 && !AnchorMoved && !AlignmentChanged) return;
        Mode = 1;
        // Several shapes move together and keep their own anchors.
        if (AnchorMoved && List.size() == 1) {
            Data.AnchorPar = D.AnchorPar;
            Data.AnchorOffset = D.AnchorOffset;
        }
        for (TShape* T : List) {
            TShapeProps P = T->Props;
            TRect R = T->PageRect;
            R.Offset(Dx, Dy);
            if (!Print) {
                if (D.AlignmentShown) P.SetProp(spPosH, D.Alignment);
                Data.DragRects.push_back(TRect{});
            } else {
                const bool OwnAnchor = Data.AnchorPar >= 0;
                const TPar* Par = OwnAnchor ? NewAnchorPar : T->AnchorPar;
                MsStorePageRect(Doc, *T, R, MsAnchorBox(Par, OwnAnchor ? D.AnchorOffset : T->AnchorOffset), Par, Dx != 0,
                                Dy != 0, P);
                Data.DragRects.push_back(R);
            }
            Data.Props.push_back(P);
        }
    } else if (Saved & msShapeResize) {
        if (D.NewWidth == INT32_MIN) return;
        if (D.NewWidth == S->PageRect.Width() && D.NewHeight == S->PageRect.Height()) return;
        Mode = 2;
        const THandleDrag Drag{D.Handle, S->PageRect, D.NewWidth, D.NewHeight};
        for (TShape* T : List) {
            TShapeProps P = T->Props;
            const TRect R = T->ResizeByHandle(Drag);
            const bool MovedH = R.Left != T->PageRect.Left, MovedV = R.Top != T->PageRect.Top;
            MsStorePageRect(Doc, *T, R, MsAnchorBox(T->AnchorPar, T->AnchorOffset), T->AnchorPar, MovedH, MovedV, P);
            // The picture is shown at the new size.
            if (P.GoalWidth > 0) P.ScaleX = MulDiv(R.Width(), 100, P.GoalWidth);
            if (P.GoalHeight > 0) P.ScaleY = MulDiv(R.Height(), 100, P.GoalHeight);
            Data.Props.push_back(P);
            Data.DragRects.push_back(Print ? R : TRect{});
        }
    } else if (Saved & msAnchorDrag) {
        if (!NewAnchorPar || (NewAnchorPar == S->AnchorPar && D.AnchorOffset == S->AnchorOffset)) return;
        Mode = 3;
        Data.AnchorPar = D.AnchorPar;
        Data.AnchorOffset = D.AnchorOffset;
        for (TShape* T : List) {
            TShapeProps P = T->Props;
            if (Print) {
                // The shape keeps its place on the page: the directions measured from
                // the paragraph or its character are measured from the new one.
                TShapeProps Moved = P;
                MsStorePageRect(Doc, *T, T->PageRect, MsAnchorBox(NewAnchorPar, D.AnchorOffset), NewAnchorPar, false, false,
                                Moved);
                const int32_t RelH = P.GetProp(spPosRelH, 2), RelV = P.GetProp(spPosRelV, 2);
                if ((RelH == 2 || RelH == 3) && P.GetProp(spPosH, 0) == 0) {
                    P.StoredRect.Left = Moved.StoredRect.Left;
                    P.StoredRect.Right = Moved.StoredRect.Right;
                }
                if ((RelV == 2 || RelV == 3) && P.GetProp(spPosV, 0) == 0) {
                    P.StoredRect.Top = Moved.StoredRect.Top;
                    P.StoredRect.Bottom = Moved.StoredRect.Bottom;
                }
                Data.DragRects.push_back(T->PageRect);
            } else {
                Data.DragRects.push_back(TRect{});
            }
            Data.Props.push_back(P);
        }
    } else {
        return;
    }
    Doc.PerformEdit(85, {&List, &Mode, &Data});
    Host.Repaint();
}

} // namespace qv
