// The document's view state: conversions between twips and pixels at the zoom,
// the zoom with its fit modes and the anchoring of the view across a zoom change,
// print preview with the document's own zoom kept aside, and the temporary view
// modes that writers and converters lay the document out in.
#include "document/Doc.h"

#include "document/Sections.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cstdint>

namespace qv {

namespace {

// Q / D with a remainder of at least Half rounding up (toward +infinity for
// positive values; negative values are truncated toward zero).
int32_t ViewDivideRounding(int64_t Q, int64_t D, int64_t Half) {
    int64_t Result = Q / D;
    if (Q % D >= Half) ++Result;
    return int32_t(std::clamp<int64_t>(Result, INT32_MIN, INT32_MAX));
}

// Percent for Available pixels over Extent pixels; Current when there is no extent.
int32_t ViewFitPercent(int64_t Available, int64_t Extent, int32_t Current) {
    if (Extent <= 0) return Current;
    return int32_t(std::clamp<int64_t>(Available * 100 / Extent, INT32_MIN, INT32_MAX));
}

bool ViewHasWindow(const TDoc& Doc) { return Doc.Switch(dsHasWindow); }

bool WhiteSpaceHidden() { return (Options.View.Flags & 0x08) != 0; }

} // namespace

// ---------------------------------------------------------------------------
// Conversions

int32_t TDoc::TwipsToPixelsX(int32_t Twips) const { return ViewDivideRounding(int64_t(Twips) * ZoomedDpiX, 1440, 720); }

int32_t TDoc::TwipsToPixelsY(int32_t Twips) const { return ViewDivideRounding(int64_t(Twips) * ZoomedDpiY, 1440, 720); }

TRect TDoc::TwipsRectToPixels(const TRect& Twips) const {
    return TRect{TwipsToPixelsX(Twips.Left), TwipsToPixelsY(Twips.Top), TwipsToPixelsX(Twips.Right),
                 TwipsToPixelsY(Twips.Bottom)};
}

int32_t TDoc::ScaledTwipsToPixelsX(int32_t Twips, int32_t Percent) const {
    return ViewDivideRounding(int64_t(Twips) * Percent * ZoomedDpiX, 144000, 72000);
}

int32_t TDoc::ScaledTwipsToPixelsY(int32_t Twips, int32_t Percent) const {
    return ViewDivideRounding(int64_t(Twips) * Percent * ZoomedDpiY, 144000, 72000);
}

int32_t TDoc::ZoomScale(int32_t Value) const {
    if (EffectiveZoom == 100) return Value;
    return ViewDivideRounding(int64_t(Value) * EffectiveZoom, 100, 50);
}

int32_t TDoc::FontPixelHeight(int32_t HalfPoints) const {
    return -std::max(3, ViewDivideRounding(int64_t(HalfPoints) * ZoomedDpiY, 144, 72));
}

// ---------------------------------------------------------------------------
// Page sizes

void TDoc::UpdatePagePixelSizes() {
    for (auto& S : Sections) {
        TPageParams& P = S->PageParams;
        P.PixelPageWidth = TwipsToPixels(P.PageWidth);
        P.PixelPageHeight = TwipsToPixels(P.PageHeight);
        P.PixelLeft = TwipsToPixels(P.LeftMargin);
        P.PixelRight = TwipsToPixels(P.RightMargin);
        P.PixelTop = TwipsToPixels(P.TopMargin);
        P.PixelBottom = TwipsToPixels(P.BottomMargin);
        P.ZoomedPageWidth = TwipsToPixelsX(P.PageWidth);
        P.ZoomedPageHeight = TwipsToPixelsY(P.PageHeight);
        P.ZoomedLeft = ZoomScale(P.PixelLeft);
        P.ZoomedRight = ZoomScale(P.PixelRight);
        P.ZoomedTop = ZoomScale(P.PixelTop);
        P.ZoomedBottom = ZoomScale(P.PixelBottom);
        P.TextHeightPixels = TwipsToPixels(P.PageHeight - P.TopMargin - P.BottomMargin);
        P.TextWidth = P.PageWidth - P.LeftMargin - P.RightMargin;
    }
    UpdateMaxPageSizes();
}

void TDoc::UpdateMaxPageSizes() {
    TMaxPageSizes M{};
    for (size_t I = 0; I < Sections.size(); ++I) {
        // Only a section that begins a page gives the page its size.
        if (I > 0 && Sections[I - 1]->SectFormat.BreakKind == sbContinuous) continue;
        const TPageParams& P = Sections[I]->PageParams;
        M.PageWidth = std::max(M.PageWidth, P.PageWidth);
        M.PageWidthLessMargins = std::max(M.PageWidthLessMargins, P.PageWidth - P.LeftMargin - P.RightMargin);
        M.PageHeight = std::max(M.PageHeight, P.PageHeight);
        M.TextWidth = std::max(M.TextWidth, P.TextWidth);
    }
    MaxPageSizes = M;
    MaxPageSizes.PixelWidth = TwipsToPixels(M.PageWidth);
    MaxPageSizes.PixelHeight = TwipsToPixels(M.PageHeight);
    MaxPageSizes.ZoomedWidth = TwipsToPixelsX(M.PageWidth);
    MaxPageSizes.ZoomedHeight = TwipsToPixelsY(M.PageHeight);
}

// ---------------------------------------------------------------------------
// Zoom

namespace {

// The part of a page's rectangle that the window shows; the whole page when
// the window shows none of it.
TRect SeenPartOfPage(const TRect& Page, const TPoint& Origin, const TSize& View) {
    const TRect Seen{std::max(Page.Left, Origin.X), std::max(Page.Top, Origin.Y),
                     std::min(Page.Right, Origin.X + View.Cx), std::min(Page.Bottom, Origin.Y + View.Cy)};
    return Seen.Right > Seen.Left && Seen.Bottom > Seen.Top ? Seen : Page;
}

} // namespace

void TDoc::SetZoomSettings(const TZoomSettings& Settings) {
    Zoom = Settings.Zoom;
    FitMode = Settings.FitMode;
}

int32_t TDoc::FitZoomPercent() {
    int32_t Result = Zoom;
    if (ViewHasWindow(*this)) {
        UpdateSectionRanges();
        const TMaxPageSizes& M = MaxPageSizes;
        int32_t W = ViewSize.Cx, H = ViewSize.Cy;
        const int32_t TextPixels = TwipsToPixels(M.TextWidth);
        if (ViewMode == vmPrintLayout) {
            if ((FitMode == fmWholePage || FitMode == fmTwoPages) && !Switch(dsFixedViewSize)) {
                if (DocWindowHooks().ArrangeControls) DocWindowHooks().ArrangeControls(*this);
                W = ViewSize.Cx;
                H = ViewSize.Cy;
            }
            switch (FitMode) {
            case fmPageWidth: Result = ViewFitPercent(int64_t(W) - 20, M.PixelWidth, Result); break;
            case fmTextWidth:
                if (TextPixels > 0) Result = MulDiv(W - 40, 100, TextPixels);
                break;
            case fmWholePage:
            case fmTwoPages: {
                Result = FitMode == fmWholePage ? ViewFitPercent(int64_t(W) - 20, M.PixelWidth, Result)
                                                : ViewFitPercent(int64_t(W) - 33, 2 * int64_t(M.PixelWidth), Result);
                const int32_t ByHeight = ViewFitPercent(int64_t(H) - 20, M.PixelHeight, Result);
                if (ByHeight < Result) Result = ByHeight;
                SetSwitch(dsScrollToPageTop, true);
                break;
            }
            default: break;
            }
        } else if (ViewMode == vmDraft && FitMode == fmTextWidth && TextPixels > 0) {
            const int32_t Band = DocWindowHooks().DraftLeftBandWidth ? DocWindowHooks().DraftLeftBandWidth(*this) : 0;
            Result = MulDiv(W - Band, 100, TextPixels);
        }
    }
    return std::clamp(Result, MinZoomPercent, MaxZoomPercent);
}

void TDoc::ChangeZoom(int32_t Percent, const TZoomAnchor* Anchor) {
    const int32_t OldZoom = std::max(1, EffectiveZoom);
    int32_t Best = UnsetInt32;
    TPoint Anchor100{};
    TRect Area100{};
    const bool Ready = !Switch(dsViewNotReady);
    if (Ready) {
        Best = BestVisiblePage();
        if (Anchor) {
            Anchor100 = TPoint{int32_t(int64_t(Anchor->DocPoint.X) * 100 / OldZoom),
                               int32_t(int64_t(Anchor->DocPoint.Y) * 100 / OldZoom)};
        } else if (Best != UnsetInt32) {
            // The part of page b in the window, relative to the page's corner:
            // the pages per row change with the zoom, so a place kept relative
            // to the document (or an area reaching onto the next page) would
            // land on another page.
            TRect Page{};
            GetPageRect(Best, Page);
            const TRect Seen = SeenPartOfPage(Page, ScrollOrigin, ViewSize);
            Area100 = TRect{int32_t((int64_t(Seen.Left) - Page.Left) * 100 / OldZoom),
                            int32_t((int64_t(Seen.Top) - Page.Top) * 100 / OldZoom),
                            int32_t((int64_t(Seen.Right) - Page.Left) * 100 / OldZoom),
                            int32_t((int64_t(Seen.Bottom) - Page.Top) * 100 / OldZoom)};
        }
    }

    Zoom = Percent;
    if (!Switch(dsPreviewOnly) && !Switch(dsHeadless)) Zoom = FitZoomPercent();
    const bool Changed = Zoom != EffectiveZoom;
    EffectiveZoom = Zoom;
    ZoomedDpiX = ZoomedDpiY = int32_t(int64_t(ScreenDpi) * Zoom / 100);
    UpdatePagePixelSizes();
    if (Switch(dsViewNotReady)) return;

    if (DocWindowHooks().HideCaret) DocWindowHooks().HideCaret(*this);
    {
    TStateSwitchGuard ViewChanging(*this, dsViewChanging, true);

    if (ViewMode == vmDraftWrapped && Changed) {
        // Lines wrap to the window, whose width in twips changes with the zoom:
        // every line breaks anew.
        SetSwitch(dsPaginationComplete, false);
        InvalidateAllLines();
        ResetLayout();
        LocatePos(Caret, 0);
        {
            TStateSwitchGuard KeepShapes(*this, dsKeepShapeSelection, true);
            PlaceCaret(Caret, 0);
        }
        if (Best != UnsetInt32) Best = std::min(Best, std::max(0, PageCount() - 1));
    }
    if (Window && DocWindowHooks().ArrangeControls && !Switch(dsFixedViewSize)) {
        // The zoomed pages may now want a scroll bar, or no longer need one, and
        // the rulers take the new scale: the window is arranged as for a view
        // mode change, which arranges the pages too.
        DocWindowHooks().ArrangeControls(*this);
    } else {
        ArrangePages();
    }

    if (!Switch(dsNoScrollAfterZoom)) {
        const int32_t MaxX = std::max(0, DocExtent.Cx - ViewSize.Cx);
        const int32_t MaxY = std::max(0, DocExtent.Cy - ViewSize.Cy);
        if (Anchor) {
            TPoint Point{int32_t(int64_t(Anchor100.X) * Zoom / 100), int32_t(int64_t(Anchor100.Y) * Zoom / 100)};
            if (Anchor->Page != UnsetInt32) {
                TRect Page;
                GetPageRect(Anchor->Page, Page);
                Point.X += Page.Left;
                Point.Y += Page.Top;
            }
            SetScrollPos(TPoint{std::clamp(Point.X - Anchor->WindowPoint.X, 0, MaxX),
                                std::clamp(Point.Y - Anchor->WindowPoint.Y, 0, MaxY)});
        } else if (Switch(dsScrollToPageTop)) {
            TRect Page{};
            if (Best != UnsetInt32) GetPageRect(Best, Page);
            SetScrollPos(TPoint{ScrollOrigin.X, Page.Top - 10});
            SetSwitch(dsScrollToPageTop, false);
        } else {
            TRect Show{};
            if (Best == UnsetInt32) {
                TDocPos At = Caret;
                LocatePos(At, 0);
                GetPageRect(At.Page, Show);
            } else {
                // What the window showed of page b, at the new scale. Also when
                // the caret is on that page: the whole page would be its top (in
                // the draft views, where one page holds the whole text, the
                // document's top), not what the user was looking at.
                TRect Page{};
                GetPageRect(Best, Page);
                Show = TRect{Page.Left + int32_t(int64_t(Area100.Left) * Zoom / 100),
                             Page.Top + int32_t(int64_t(Area100.Top) * Zoom / 100),
                             Page.Left + int32_t(int64_t(Area100.Right) * Zoom / 100),
                             Page.Top + int32_t(int64_t(Area100.Bottom) * Zoom / 100)};
            }
            TPoint To;
            ScrollPosToShow(Show, 0, To);
            SetScrollPos(To);
        }
    }
    }
    if (PrintPreview && DocWindowHooks().IsOpenDocument && DocWindowHooks().IsOpenDocument(*this)) {
        OptionsHolder().PreviewZoomFactor = Zoom;
        OptionsHolder().PreviewZoomKind = FitMode;
    }
    if (Switch(dsCaretUpdates) && DocWindowHooks().RecreateCaret) DocWindowHooks().RecreateCaret(*this);
    RequestSpotlightRefresh();
    if (!Switch(dsNoRepaint)) Repaint();
}

// ---------------------------------------------------------------------------
// Scrolling

void TDoc::ClampScrollPoint(TPoint& Point) {
    if (Switch(dsNoCaretScrollOnLocate)) return;
    TDocPos At = Caret;
    bool CaretOnPage = false;
    if (FitMode == fmTextWidth && ViewMode == vmPrintLayout && PageCount() > 0) {
        LocatePos(At, 0);
        CaretOnPage = At.Page >= 0 && At.Page < PageCount();
    }
    if (CaretOnPage) {
        // Fitted to the text width, the view keeps the text of the caret's page in place.
        TRect Page;
        GetPageRect(At.Page, Page);
        const TSection* S = SectionOfPage(At.Page);
        int32_t Margin = 0;
        if (S) {
            const bool Mirrored = S->PageParams.MirrorMargins && (At.Page % 2) == 1;
            Margin = Mirrored ? S->PageParams.ZoomedRight : S->PageParams.ZoomedLeft;
        }
        Point.X = Page.Left + Margin - 20;
    } else if (Point.X < 0) {
        Point.X = 0;
    } else if (Point.X > DocExtent.Cx - ViewSize.Cx) {
        Point.X = DocExtent.Cx - ViewSize.Cx;
    }
    if (Point.Y < 0) Point.Y = 0;
    else if (Point.Y > DocExtent.Cy - ViewSize.Cy) Point.Y = DocExtent.Cy - ViewSize.Cy;
}

void TDoc::ScrollVertTo(int32_t Y) { SetScrollPos(TPoint{ScrollOrigin.X, Y}); }

// ---------------------------------------------------------------------------
// Print preview

void TDoc::RestoreOwnZoom() { SetZoomSettings(OwnZoomSettings); }

void TDoc::ApplyPreviewZoom() {
    OwnZoomSettings = TZoomSettings{Zoom, FitMode};
    const TOptionsHolder& Holder = OptionsHolder();
    SetZoomSettings(TZoomSettings{std::clamp(Holder.PreviewZoomFactor, MinZoomPercent, MaxZoomPercent),
                                  uint8_t(std::clamp(Holder.PreviewZoomKind, 0, 4))});
}

void TDoc::SetPrintPreview(bool On) {
    if (PrintPreview == On) return;
    const TDocWindowHooks& Hooks = DocWindowHooks();
    if (Hooks.CloseSplitView) Hooks.CloseSplitView(*this);
    {
        // Nothing paints half-way: windows paint only from the event loop, which
        // the switch does not enter.
        TStateSwitchGuard ViewChanging(*this, dsViewChanging, true);
        {
            TStateSwitchGuard NoRepaint(*this, dsNoRepaint, true);
            PrintPreview = On;
            if (On) {
                SavedViewMode = ViewMode;
                PreviewScrollOrigin = ScrollOrigin;
                ApplyPreviewZoom();
                SetZoom(Zoom);
                if (ViewMode != vmPrintLayout || WhiteSpaceHidden()) {
                    ViewMode = vmPrintLayout;
                    RelayoutAll();
                }
            } else {
                RestoreOwnZoom();
                SetSwitch(dsPaginationComplete, false);
                SetZoom(Zoom);
                if (SavedViewMode != ViewMode || WhiteSpaceHidden()) {
                    ViewMode = SavedViewMode;
                    RelayoutAll();
                }
            }
        }
        if (Hooks.ArrangeControls) Hooks.ArrangeControls(*this);
        ArrangePages();
        if (On) {
            if (Options.General.Flags & 0x20) UpdateFieldsInRange(nullptr, GetMainTextRange());
            UpdatePageDependentFields(true);
        } else {
            SetScrollPos(PreviewScrollOrigin);
        }
        RequestUIUpdate();
    }
    Repaint();
}

// ---------------------------------------------------------------------------
// Temporary view modes

void TDoc::BeginTempViewMode(uint8_t Mode) {
    TempViewSavedMode = ViewMode;
    TempViewSavedOrigin = ScrollOrigin;
    PushStateOn(dsFixedViewSize);
    PushStateOn(dsTempViewMode);
    ViewMode = Mode;
    PushStateOn(dsViewChanging);
    PushStateOn(dsFixedViewSize);
    PushStateOn(dsNoRepaint);
    PushStateOff(dsCaretUpdates);
    ResetLayout();
    SetSwitch(dsTempViewModeActive, true);
}

void TDoc::EndTempViewMode(bool Restore) {
    if (!Switch(dsTempViewModeActive)) return;
    if (Restore) {
        ViewMode = TempViewSavedMode;
        ResetLayout();
    }
    PopStates(4);
    if (Restore && CurrentPostActions().CaretAfter.Par == UnsetInt32) {
        ScrollOrigin = TempViewSavedOrigin;
        PaginateAll();
        LocatePos(Caret, 0);
    }
    PopStates(2);
    SetSwitch(dsTempViewModeActive, false);
}

} // namespace qv
