// Split view: pane geometry, the pane switch and the picture of the inactive pane.
#include "layout/SplitView.h"

#include "document/Doc.h"
#include "document/Services.h"
#include "document/ViewState.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "layout/ViewGeometry.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qv {

namespace {

TSplitViewHooks SplitHooks;

void SplitRefreshLayout(TDoc& Doc) {
    if (SplitHooks.RefreshLayout) SplitHooks.RefreshLayout(Doc);
}

// The state a pane shows, taken from the live document.
void TakePaneState(TDoc& Doc, TSplitViewPaneData& Out) {
    Out.Selection->AssignMemory(*Doc.Selection);
    Out.Caret = Doc.Caret;
    Out.Scroll = Doc.ScrollOrigin;
    Out.Zoom = Doc.Zoom;
    Out.FitMode = Doc.FitMode;
    Out.ViewMode = Doc.ViewMode;
}

void LeaveHeaderFooter(TDoc& Doc) {
    if (Doc.EditedHeaderFooter) Doc.ToggleHeaderFooterEditing(Doc.EditedHeaderFooter, Doc.HeaderFooterEditPage, Doc.SavedCaret);
}

// Everything laid out again (Draft wrapped to the window depends on the pane's width).
void RelayoutForPane(TDoc& Doc) {
    if (Doc.ViewMode != vmDraftWrapped) return;
    InvalidateDraftSizes(Doc);
    Doc.InvalidateAllLines();
    Doc.FreePages();
    Doc.PaginateAll();
}

// Applies view mode, fit mode and zoom of a pane record.
void ApplyPaneView(TDoc& Doc, const TSplitViewPaneData& P) {
    if (P.ViewMode != Doc.ViewMode) Doc.SetViewMode(P.ViewMode);
    if (P.FitMode != Doc.FitMode || P.Zoom != Doc.Zoom) {
        Doc.FitMode = P.FitMode;
        Doc.SetZoom(P.Zoom);
    }
}

void ApplyPaneSelection(TDoc& Doc, const TSplitViewPaneData& P) {
    Doc.Selection->AssignMemory(*P.Selection);
    // The remembered selection may predate edits made in the live pane, so it is normalized before
    // SelectionChanged announces it.
    Doc.NormalizeFragment(*Doc.Selection);
    Doc.SelectionChanged();
}

// The switches the pane operations hold while they run.
struct TPaneSwitches {
    TStateSwitchGuard Hold, Changing, Fixed, NoRepaint, NoScroll, KeepView, Rearranging, Extra1, Extra2;
    explicit TPaneSwitches(TDoc& Doc)
        : Hold(Doc, dsHoldPainting, true), Changing(Doc, dsViewChanging, true), Fixed(Doc, dsFixedViewSize, true),
          NoRepaint(Doc, dsNoRepaint, true), NoScroll(Doc, dsNoScrollAfterZoom, true), KeepView(Doc, dsKeepView, true),
          Rearranging(Doc, dsSplitRearranging, true), Extra1(Doc, 15, true), Extra2(Doc, 169, true) {}
};

} // namespace

// Defined here, where TServiceBitmap is complete; the header only forward-declares it, and
// PaneBitmap's unique_ptr cannot delete an incomplete type.
TSplitViewState::~TSplitViewState() = default;

TSplitViewState& SplitState(TDoc& Doc) {
    if (!Doc.SplitView) Doc.SplitView = std::make_shared<TSplitViewState>();
    return *Doc.SplitView;
}

bool SplitOpen(const TDoc& Doc) { return Doc.SplitView && Doc.SplitView->Open; }

void SetSplitViewHooks(const TSplitViewHooks& Hooks) { SplitHooks = Hooks; }
const TSplitViewHooks& SplitViewHooks() { return SplitHooks; }

// Ratio sizes the first pane, whichever one is live. An area from 0 to 1004 at ratio 2500 gives
// First = 250: the bar is 250..254, and the live pane is 0..250 for pane 0 or 254..1004 for pane
// 1. Flipping ActivePane alone therefore exchanges the Active and Inactive rectangles without
// moving the bar.
TSplitLayout ComputeSplitLayout(const TRect& Area, int32_t Ratio, bool Vertical, uint8_t ActivePane) {
    TSplitLayout L;
    const int32_t Start = Vertical ? Area.Left : Area.Top;
    const int32_t End = Vertical ? Area.Right : Area.Bottom;
    const int32_t Length = std::max(0, End - Start);
    const int32_t First = MulDiv(std::max(0, Length - SplitBarThickness), Ratio, 10000);
    int32_t A0, A1, B0, I0, I1;
    if ((ActivePane & 1) == 0) {
        A0 = Start;
        A1 = Start + First;
        B0 = A1;
        I0 = B0 + SplitBarThickness;
        I1 = End;
    } else {
        // The live pane is the second one: its length counts from the far end.
        const int32_t Second = std::max(0, Length - SplitBarThickness - First);
        A1 = End;
        A0 = End - Second;
        B0 = A0 - SplitBarThickness;
        I0 = Start;
        I1 = B0;
    }
    auto Span = [&](int32_t From, int32_t To) {
        return Vertical ? TRect{From, Area.Top, To, Area.Bottom} : TRect{Area.Left, From, Area.Right, To};
    };
    L.Active = Span(A0, A1);
    L.Bar = Span(B0, B0 + SplitBarThickness);
    L.Inactive = Span(I0, I1);
    return L;
}

int32_t SplitRatioOfOffset(int32_t Offset, int32_t BarStart, int32_t AreaStart, int32_t Length) {
    if (Length <= 0) return 5000;
    const int32_t Raw = MulDiv(Offset + BarStart - AreaStart, 10000, Length);
    // Both limits are multiples of 50, so clamping keeps the step. With Length 800, the bar at
    // 396, the area starting at 0 and an offset of 25, Raw is 421 * 10000 / 800 = 5263, which
    // becomes 5250.
    const int32_t Rounded = int32_t(std::lround(Raw / 50.0)) * 50;
    return std::clamp(Rounded, MinSplitRatio, MaxSplitRatio);
}

int32_t SplitOffsetOfRatio(int32_t Ratio, int32_t BarStart, int32_t AreaStart, int32_t AreaLength) {
    // Subtracts the bar itself, whereas SplitRatioOfOffset divides by Length as given. An
    // AreaLength of 804 at ratio 5250 puts the bar at 420, so from 396 the offset is 24.
    return MulDiv(AreaLength - SplitBarThickness, Ratio, 10000) + AreaStart - BarStart;
}

std::string SplitRatioText(int32_t Ratio) {
    char Buffer[32];
    // %g drops trailing zeros: 5250 gives "52.5%", 5000 gives "50%".
    std::snprintf(Buffer, sizeof Buffer, "%g%%", Ratio * 0.01);
    return Buffer;
}

void DimPaneBitmap(TServiceBitmap& Bitmap, const TRect& Rect) {
    uint32_t* Bits = Bitmap.Bits();
    if (!Bits) return;
    // GDI batches its drawing; the flush makes the pixels final before they are read and written
    // directly.
    GdiFlush();
    const int32_t L = std::max(0, Rect.Left), T = std::max(0, Rect.Top);
    const int32_t R = std::min(Bitmap.Width, Rect.Right), B = std::min(Bitmap.Height, Rect.Bottom);
    for (int32_t Y = T; Y < B; ++Y) {
        uint32_t* Row = Bits + size_t(Y) * size_t(Bitmap.Width);
        for (int32_t X = L; X < R; ++X) {
            const uint32_t P = Row[X];
            // Integer division rounds down, so 255 becomes 212; the top byte is kept. A second
            // call would darken the result again, so a picture is dimmed once after each painting.
            const uint32_t C0 = (P & 0xFF) * 10 / 12, C1 = ((P >> 8) & 0xFF) * 10 / 12, C2 = ((P >> 16) & 0xFF) * 10 / 12;
            Row[X] = (P & 0xFF000000u) | (C2 << 16) | (C1 << 8) | C0;
        }
    }
}

// ---------------------------------------------------------------------------
// TDoc

void TDoc::ToggleSplitView() {
    if (PrintPreview && SplitHooks.ExecuteCommand) SplitHooks.ExecuteCommand(290);
    LeaveHeaderFooter(*this);
    TSplitViewState& S = SplitState(*this);
    S.Open = !S.Open;
    S.Vertical = (Options.View.Flags & 0x1000) != 0;
    if (Switch(dsSplitRearranging)) SplitRefreshLayout(*this);
    else {
        TStateSwitchGuard Rearranging(*this, dsSplitRearranging, true);
        SplitRefreshLayout(*this);
    }
    if (S.Open) {
        TakePaneState(*this, S.Other);
        S.Other.Scroll.X = 0;
        DrawInactivePane();
    } else {
        SetSwitch(dsInactivePaneStale, false);
        // The live pane now has the whole area, and this mode breaks lines to the pane's width, so
        // the text is laid out again and the caret placed on the new lines.
        if (ViewMode == vmDraftWrapped) {
            TPaneSwitches Switches(*this);
            TStateSwitchGuard NoCaret(*this, dsCaretUpdates, false);
            RelayoutForPane(*this);
            PlaceCaret(Caret, 0);
        }
    }
    if (SplitHooks.InvalidateWindow) SplitHooks.InvalidateWindow(*this);
}

void TDoc::SwapPanes() {
    TSplitViewState& S = SplitState(*this);
    if (!S.Open) return;
    // Reversing the ratio along with the active pane keeps the live pane's length. In an area from
    // 0 to 1004 at 2500, a live first pane at 0..250 moves to 754..1004.
    SplitPosition = 10000 - SplitPosition;
    S.ActivePane ^= 1;
    SplitRefreshLayout(*this);
}

void TDoc::DrawInactivePane() {
    TSplitViewState& S = SplitState(*this);
    // Layout, painting and hooks run below and could ask for another drawing; Drawing makes such a
    // nested call return at once.
    if (!S.Open || S.Drawing) return;
    LeaveHeaderFooter(*this);
    {
        // Sized like the shared bitmap, and never smaller than the pane it pictures.
        int32_t W = ServiceBitmap ? ServiceBitmap->Width : std::max(1, ViewSize.Cx);
        int32_t H = ServiceBitmap ? ServiceBitmap->Height : std::max(1, ViewSize.Cy);
        if (SplitHooks.InactivePaneRect) {
            const TRect Pane = SplitHooks.InactivePaneRect(*this);
            // The picture uses window coordinates, so the pane's right and bottom edges count, not
            // its size: a pane at 504..1004 needs a width of 1004.
            W = std::max(W, Pane.Right);
            H = std::max(H, Pane.Bottom);
        }
        if (!S.PaneBitmap || S.PaneBitmap->Width < W || S.PaneBitmap->Height < H)
            S.PaneBitmap = std::make_unique<TServiceBitmap>(W, H);
    }
    if (!S.PaneBitmap->DIB) S.PaneBitmap->AllocateBits();
    S.Drawing = true;
    // Clears Drawing on every way out, also by an exception. It lives until the function returns,
    // so the hooks called at the end are covered too.
    struct TDone {
        TSplitViewState& S;
        ~TDone() { S.Drawing = false; }
    } Done{S};
    TSplitViewPaneData Active;
    {
        TPaneSwitches Switches(*this);
        TStateSwitchGuard NoCaret(*this, dsCaretUpdates, false);
        // The live document itself is turned into the other pane, painted and turned back, so its
        // own state is recorded first.
        TakePaneState(*this, Active);
        S.ActivePane ^= 1;
        SplitRefreshLayout(*this);
        ApplyPaneView(*this, S.Other);
        ApplyPaneSelection(*this, S.Other);
        // Caret line and scroll origin depend on the layout, so view mode, zoom and pagination
        // come before them.
        RelayoutForPane(*this);
        MoveCaretTo(S.Other.Caret.Par, S.Other.Caret.Offset, 0, S.Other.Caret.Line);
        SetScrollPos(S.Other.Scroll);
        // What the view made of it (a scroll origin kept inside the extent).
        TakePaneState(*this, S.Other);
        SplitRefreshLayout(*this);
        {
            // The picture shows the text as it is, without Spotlight's dimming.
            TStateSwitchGuard Preview(*this, dsPreviewOnly, false);
            // TPaneSwitches has turned repainting off; it is allowed again just around this Paint.
            TStateSwitchGuard Repaint(*this, dsNoRepaint, false);
            Paint(&S.PaneBitmap->DC, nullptr);
            S.PaneBitmap->DC.Flush();
        }
        if (SplitHooks.PaintPaneControls) SplitHooks.PaintPaneControls(*this, *S.PaneBitmap);
        S.ActivePane ^= 1;
        SplitRefreshLayout(*this);
        ApplyPaneView(*this, Active);
        SetScrollPos(Active.Scroll);
        ApplyPaneSelection(*this, Active);
        MoveCaretTo(Active.Caret.Par, Active.Caret.Offset, 0, Active.Caret.Line);
        Caret = Active.Caret;
    }
    if (Options.View.Flags & 0x2000) {
        // Asked after ActivePane has been flipped back, so the hook gives the pictured pane rather
        // than the live one.
        const TRect Rect = SplitHooks.InactivePaneRect ? SplitHooks.InactivePaneRect(*this)
                                                       : TRect{0, 0, S.PaneBitmap->Width, S.PaneBitmap->Height};
        DimPaneBitmap(*S.PaneBitmap, Rect);
    }
    if (SplitHooks.InvalidateWindow) SplitHooks.InvalidateWindow(*this);
    if (SplitHooks.UpdateCaretWanted) SplitHooks.UpdateCaretWanted(*this);
    // Cleared last, so that a stale mark set while drawing does not cause another redraw.
    SetSwitch(dsInactivePaneStale, false);
}

void TDoc::SwitchPane(bool KeepSelection) {
    TSplitViewState& S = SplitState(*this);
    if (!S.Open) return;
    LeaveHeaderFooter(*this);
    {
        TPaneSwitches Switches(*this);
        TStateSwitchGuard NoCaret(*this, dsCaretUpdates, false);
        // TakePaneState below overwrites S.Other, so the state to be shown is first copied aside,
        // the selection by its contents into a fragment of its own.
        TSplitViewPaneData Remembered;
        Remembered.Selection->AssignMemory(*S.Other.Selection);
        Remembered.Caret = S.Other.Caret;
        Remembered.Scroll = S.Other.Scroll;
        Remembered.Zoom = S.Other.Zoom;
        Remembered.FitMode = S.Other.FitMode;
        Remembered.ViewMode = S.Other.ViewMode;
        TakePaneState(*this, S.Other);
        S.ActivePane ^= 1;
        SplitRefreshLayout(*this);
        ApplyPaneView(*this, Remembered);
        RelayoutForPane(*this);
        // With KeepSelection the pane takes over the other's view and scroll position, while
        // selection and caret stay those of the live view.
        if (!KeepSelection) {
            ApplyPaneSelection(*this, Remembered);
            MoveCaretTo(Remembered.Caret.Par, Remembered.Caret.Offset, 0, Remembered.Caret.Line);
            Caret = Remembered.Caret;
        }
        SetScrollPos(Remembered.Scroll);
        SplitRefreshLayout(*this);
    }
    if (SplitHooks.InvalidateWindow) SplitHooks.InvalidateWindow(*this);
    DrawInactivePane();
    RequestUIUpdate();
}

void TDoc::SwitchPaneBeforeJump() {
    // Option bit 0x4000 sends jumps to the other pane; the place jumped from stays in the pane
    // that becomes the picture.
    if (SplitOpen(*this) && (Options.View.Flags & 0x4000)) SwitchPane(true);
}

bool RunInactivePaneRedraw(TDoc& Doc, uint32_t IdleMilliseconds) {
    if (!Doc.Switch(dsInactivePaneStale)) return false;
    if (!SplitOpen(Doc)) {
        Doc.SetSwitch(dsInactivePaneStale, false);
        return false;
    }
    // The flag stays set here, so a later idle call tries again.
    if (IdleMilliseconds < 500 || Doc.EditedHeaderFooter) return false;
    Doc.DrawInactivePane();
    return true;
}

} // namespace qv
