// Wrap points and inline pictures under the document window's mouse. The wrap
// polygon of the shape being edited takes its points by dragging: a point moves,
// a press on an edge drags a new point into it, Ctrl on a point takes it away.
// A handle of the selected inline picture resizes it within 5 % to 1000 % of its
// own size, keeping its proportions on the corners when the picture locks them.
// The document changes only at button-up, by one shape edit; cancelling leaves
// it as it was.
#include "document/Doc.h"
#include "document/PasteData.h"
#include "document/Shape.h"
#include "layout/Box.h"
#include "layout/DocMouse.h"
#include "layout/HitTest.h"
#include "layout/WrapPointDrag.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace qv {

TWrapPointDragShown WrapPointDragShown;

namespace {

// The scales an inline picture may be given, percent.
constexpr int32_t MpMinScale = 5;
constexpr int32_t MpMaxScale = 1000;

bool MpMovesLeft(uint8_t Handle) { return Handle == 1 || Handle == 4 || Handle == 6; }
bool MpMovesRight(uint8_t Handle) { return Handle == 3 || Handle == 5 || Handle == 8; }
bool MpMovesTop(uint8_t Handle) { return Handle == 1 || Handle == 2 || Handle == 3; }
bool MpMovesBottom(uint8_t Handle) { return Handle == 6 || Handle == 7 || Handle == 8; }
bool MpCorner(uint8_t Handle) { return Handle == 1 || Handle == 3 || Handle == 6 || Handle == 8; }

// The polygon a wrap point edit starts from: the shape's own, else the default square.
std::vector<TPoint> MpPolygonOf(const TShapeProps& Props) {
    std::vector<TPoint> Points;
    if (Props.HasWrapPolygon()) {
        for (int32_t I = 0; I < Props.WrapPointCount(); ++I) Points.push_back(Props.WrapPoint(I));
    } else {
        for (size_t I = 0; I + 1 < DefaultWrapPolygon.size(); I += 2)
            Points.push_back(TPoint{DefaultWrapPolygon[I], DefaultWrapPolygon[I + 1]});
    }
    return Points;
}

void MpSetPolygon(TShapeProps& Props, const std::vector<TPoint>& Points) {
    Props.WrapPolygon.Clear();
    for (const TPoint& P : Points) Props.AddWrapPoint(P.X, P.Y);
}

// One edit of a shape's properties (sub-kind 0), one undo step.
void MpApplyProps(TDoc& Doc, TShape& Shape, const TShapeProps& Props) {
    std::vector<TShape*> List{&Shape};
    uint8_t Mode = 0;
    TFormatShapesData Data;
    Data.Props.push_back(Props);
    Doc.PerformEdit(85, {&List, &Mode, &Data});
}

bool MpShapeUsable(const TDoc& Doc, const TShape* Shape) {
    return Shape && !Shape->Deleted && IsShapeSelected(Doc, Shape);
}

TPoint MpPageOrigin(const TShape& Shape) {
    if (!Shape.Page || Shape.Page->Kind != bkPage) return TPoint{};
    const TRect& R = static_cast<const TPage&>(*Shape.Page).PixelRect;
    return TPoint{R.Left, R.Top};
}

// A picture's size in view pixels as a percentage of its own size.
int32_t MpPercent(const TDoc& Doc, int32_t Pixels, int32_t GoalTwips) {
    if (GoalTwips <= 0) return 100;
    const int32_t Twips = MulDiv(Pixels, 1440, std::max(1, Doc.ZoomedDpiX));
    return MulDiv(Twips, 100, GoalTwips);
}

// The picture's rectangle with the dragged edges at a view point (the mouse
// plus the grab offsets), within the limits and, on a corner of a picture that
// locks its proportions, at the ratio it is shown in.
TRect MpResized(const TPictureResize& R, TPoint Mouse) {
    const int32_t X = Mouse.X + R.OffsetX, Y = Mouse.Y + R.OffsetY;
    TRect N = R.Rect;
    if (MpMovesLeft(R.Handle)) N.Left = std::clamp(X, N.Right - R.MaxWidth, N.Right - R.MinWidth);
    if (MpMovesRight(R.Handle)) N.Right = std::clamp(X, N.Left + R.MinWidth, N.Left + R.MaxWidth);
    if (MpMovesTop(R.Handle)) N.Top = std::clamp(Y, N.Bottom - R.MaxHeight, N.Bottom - R.MinHeight);
    if (MpMovesBottom(R.Handle)) N.Bottom = std::clamp(Y, N.Top + R.MinHeight, N.Top + R.MaxHeight);
    const TShapeProps& P = R.Shape->Props;
    if (!MpCorner(R.Handle) || P.GetProp(spLockAspectRatio) <= 0) return N;
    const int64_t RatioW = int64_t(P.GoalWidth) * std::max(1, P.ScaleX);
    const int64_t RatioH = int64_t(P.GoalHeight) * std::max(1, P.ScaleY);
    const int64_t W = N.Right - N.Left, H = N.Bottom - N.Top;
    if (RatioW <= 0 || RatioH <= 0) return N;
    if (W * RatioH < H * RatioW) {
        const int32_t NewW = int32_t((H * RatioW + RatioH / 2) / RatioH);
        if (MpMovesLeft(R.Handle)) N.Left = N.Right - NewW;
        else N.Right = N.Left + NewW;
    } else if (W * RatioH > H * RatioW) {
        const int32_t NewH = int32_t((W * RatioH + RatioW / 2) / RatioW);
        if (MpMovesTop(R.Handle)) N.Top = N.Bottom - NewH;
        else N.Bottom = N.Top + NewH;
    }
    return N;
}

std::string MpSizeText(int32_t Width, int32_t Height) {
    char Text[96];
    std::snprintf(Text, sizeof Text, "Picture size: %d%% on width, %d%% on height", int(Width), int(Height));
    return Text;
}

} // namespace

// ---------------------------------------------------------------------------
// Wrap points

void TDocMouse::StartWrapPointDrag(uint32_t Keys, const TDocHitInfo& H) {
    TShape* S = Doc.ShapeSelection.size() == 1 ? Doc.ShapeSelection.front() : nullptr;
    if (!MpShapeUsable(Doc, S)) return;
    if (H.WrapPoint >= 0 && (Keys & mkControl)) {
        // Ctrl takes the point away at once; a polygon keeps at least three.
        if (S->Props.HasWrapPolygon() && S->Props.WrapPointCount() <= 3) return;
        std::vector<TPoint> Points = MpPolygonOf(S->Props);
        if (H.WrapPoint >= int32_t(Points.size())) return;
        Points.erase(Points.begin() + H.WrapPoint);
        TShapeProps P = S->Props;
        MpSetPolygon(P, Points);
        MpApplyProps(Doc, *S, P);
        Host.Repaint();
        return;
    }
    TWrapPointDrag D;
    D.Shape = S;
    D.Index = H.WrapPoint >= 0 ? H.WrapPoint : -H.WrapSegment;
    D.Point = TPoint{H.WrapX, H.WrapY};
    D.PageOrigin = MpPageOrigin(*S);
    // The point keeps its distance to the mouse, so a click alone moves nothing.
    const TPoint Down = ViewToShapeUnits(Doc, *S, Host.ClientToView(Doc, DownClient), D.PageOrigin);
    D.Grab = TPoint{D.Point.X - Down.X, D.Point.Y - Down.Y};
    WrapPointDrag = D;
    SetBits(msWrapPointDrag);
    Capture();
    WrapPointDragShown = TWrapPointDragShown{S, D.Index, D.Point};
    Host.SetCursorNow(crMoveWrapPoint);
    Host.Repaint();
}

TPoint TDocMouse::WrapPointAt(TPoint Client) const {
    const TWrapPointDrag& D = WrapPointDrag;
    const TPoint U = ViewToShapeUnits(Doc, *D.Shape, Host.ClientToView(Doc, Client), D.PageOrigin);
    return TPoint{U.X + D.Grab.X, U.Y + D.Grab.Y};
}

void TDocMouse::WrapPointDragStep(TPoint Client) {
    TWrapPointDrag& D = WrapPointDrag;
    if (!D.Shape) return;
    const TPoint P = WrapPointAt(Client);
    Host.SetCursorNow(crMoveWrapPoint);
    if (P.X == D.Point.X && P.Y == D.Point.Y) return;
    D.Point = P;
    if (WrapPointDragShown.Shape == D.Shape) WrapPointDragShown.Point = P;
    Host.Repaint();
}

void TDocMouse::CommitWrapPointDrag(TPoint Client) {
    TWrapPointDrag D = WrapPointDrag;
    const bool Usable = MpShapeUsable(Doc, D.Shape);
    if (Usable) D.Point = WrapPointAt(Client);
    WrapPointDrag = TWrapPointDrag{};
    if (!Usable) return;
    std::vector<TPoint> Points = MpPolygonOf(D.Shape->Props);
    if (D.Index >= 0) {
        if (D.Index >= int32_t(Points.size())) return;
        TPoint& Old = Points[size_t(D.Index)];
        if (Old.X == D.Point.X && Old.Y == D.Point.Y) return;
        Old = D.Point;
    } else {
        const int32_t At = -D.Index;
        if (At > int32_t(Points.size())) return;
        Points.insert(Points.begin() + At, D.Point);
    }
    TShapeProps P = D.Shape->Props;
    MpSetPolygon(P, Points);
    if (P.Equals(D.Shape->Props)) return;
    MpApplyProps(Doc, *D.Shape, P);
    Host.Repaint();
}

// ---------------------------------------------------------------------------
// Inline picture resize

bool TDocMouse::StartPictureResize(const TDocHitInfo& H, TPoint Client) {
    TShape* S = H.ObjectShape;
    if (!S || H.ObjectHandle < 1 || H.ObjectHandle > 8 || S->Props.GoalWidth <= 0 || S->Props.GoalHeight <= 0) return false;
    TPictureResize R;
    R.Shape = S;
    R.Handle = H.ObjectHandle;
    R.StartRect = R.Rect = H.ObjectRect;
    const TPoint M = Host.ClientToView(Doc, Client);
    if (MpMovesLeft(R.Handle)) R.OffsetX = R.Rect.Left - M.X;
    if (MpMovesRight(R.Handle)) R.OffsetX = R.Rect.Right - M.X;
    if (MpMovesTop(R.Handle)) R.OffsetY = R.Rect.Top - M.Y;
    if (MpMovesBottom(R.Handle)) R.OffsetY = R.Rect.Bottom - M.Y;
    // The limits: 5 % and 1000 % of the picture's own size at the zoom.
    const TSize Natural = S->NaturalPixelSize();
    const int32_t W = std::max(1, Doc.ZoomScale(Natural.Cx)), Ht = std::max(1, Doc.ZoomScale(Natural.Cy));
    R.MinWidth = std::max(1, W * MpMinScale / 100);
    R.MinHeight = std::max(1, Ht * MpMinScale / 100);
    R.MaxWidth = std::max(R.MinWidth, W * MpMaxScale / 100);
    R.MaxHeight = std::max(R.MinHeight, Ht * MpMaxScale / 100);
    PictureResize = R;
    SetBits(msPictureResize);
    return true;
}

void TDocMouse::PictureResizeStep(TPoint Client) {
    TPictureResize& R = PictureResize;
    if (!R.Shape) return;
    if (R.FrameShown) ToggleResizeFrame();
    R.Rect = MpResized(R, Host.ClientToView(Doc, Client));
    ToggleResizeFrame();
    const TShapeProps& P = R.Shape->Props;
    Host.ShowStatusMessage(MpSizeText(MpPercent(Doc, R.Rect.Right - R.Rect.Left, P.GoalWidth),
                                      MpPercent(Doc, R.Rect.Bottom - R.Rect.Top, P.GoalHeight)));
}

void TDocMouse::ToggleResizeFrame() {
    PictureResize.FrameShown = !PictureResize.FrameShown;
    Host.UpdateFeedback();
}

void TDocMouse::CommitPictureResize(TPoint Client) {
    if (PictureResize.FrameShown) ToggleResizeFrame();
    TPictureResize R = PictureResize;
    PictureResize = TPictureResize{};
    if (!R.Shape || R.Shape->Deleted) return;
    R.Rect = MpResized(R, Host.ClientToView(Doc, Client));
    const TRect& N = R.Rect;
    if (N.Left == R.StartRect.Left && N.Top == R.StartRect.Top && N.Right == R.StartRect.Right && N.Bottom == R.StartRect.Bottom)
        return;
    TShapeProps P = R.Shape->Props;
    P.ScaleX = std::clamp(MpPercent(Doc, N.Right - N.Left, P.GoalWidth), MpMinScale, MpMaxScale);
    P.ScaleY = std::clamp(MpPercent(Doc, N.Bottom - N.Top, P.GoalHeight), MpMinScale, MpMaxScale);
    if (P.Equals(R.Shape->Props)) return;
    MpApplyProps(Doc, *R.Shape, P);
}

// ---------------------------------------------------------------------------
// Shared ends

void TDocMouse::EndPicturesFeedback() {
    if (PictureResize.FrameShown) ToggleResizeFrame();
    if (WrapPointDragShown.Shape && WrapPointDragShown.Shape == WrapPointDrag.Shape) {
        WrapPointDragShown = TWrapPointDragShown{};
        Host.Repaint();
    }
}

bool TDocMouse::PicturesMouseMove(uint32_t Keys, TPoint Client) {
    if (Has(msPictureResize)) {
        CheckAutoScroll(Client, Keys);
        PictureResizeStep(Client);
        return true;
    }
    if (Has(msWrapPointDrag)) {
        CheckAutoScroll(Client, Keys);
        WrapPointDragStep(Client);
        return true;
    }
    return false;
}

void TDocMouse::PicturesButtonUp(uint32_t Saved, TPoint Client) {
    if (Saved & msPictureResize) CommitPictureResize(Client);
    if (Saved & msWrapPointDrag) CommitWrapPointDrag(Client);
}

} // namespace qv
