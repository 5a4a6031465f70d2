#include "layout/ViewGeometry.h"

#include "document/Doc.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/TableRow.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "layout/Box.h"
#include "layout/Pagination.h"
#include "layout/ShapeGeometry.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace qv {

TViewGeometryCache& GeometryCache(TDoc& Doc) {
    if (!Doc.ViewGeometry) Doc.ViewGeometry = std::make_shared<TViewGeometryCache>();
    return *Doc.ViewGeometry;
}

namespace {

// The ruler mark size of 96 ppi: an odd number of pixels.
constexpr int32_t RulerMarkSize = 9;

} // namespace

int32_t DraftLeftBandWidth() { return ScaleToUIFont(RulerMarkSize + 48); }

void InvalidateDraftSizes(TDoc& Doc) { GeometryCache(Doc).Valid = false; }

bool TakeDraftSizesChanged(TDoc& Doc) {
    TViewGeometryCache& C = GeometryCache(Doc);
    const bool Changed = C.Changed;
    C.Changed = false;
    return Changed;
}

void GetDraftSizes(TDoc& Doc, TDraftSizes& Out) {
    TViewGeometryCache& C = GeometryCache(Doc);
    if (C.Valid && (Doc.ViewMode != vmDraftWrapped || C.DraftDpi == Doc.ZoomedDpiX)) {
        Out = C.Draft;
        return;
    }
    TDraftSizes D;
    D.Margin = PixelsToTwips(ScaleToUIFont(RulerMarkSize / 2 + 24));
    if (Doc.ViewMode == vmDraftWrapped) {
        // The window's width at the zoom: the lines wrap to the window whatever
        // the zoom, so a zoomed-in view never needs a horizontal scroll.
        D.TextWidth = MulDiv(Doc.ViewSize.Cx, 1440, std::max(1, Doc.ZoomedDpiX)) - 2 * D.Margin;
    } else {
        for (const auto& S : Doc.Sections)
            D.TextWidth = std::max(D.TextWidth, S->PageParams.PageWidth - S->PageParams.LeftMargin - S->PageParams.RightMargin);
    }
    // Tables and shapes wider than the text widen it.
    for (const auto& Row : Doc.TableRows) {
        if (!Row || Row->Cells.empty()) continue;
        const int32_t Left = std::min(0, Row->LeftEdge);
        D.TextWidth = std::max(D.TextWidth, Row->Cells.back().RightEdge - Left);
    }
    for (const auto& Shape : Doc.Shapes) {
        if (!Shape || Shape->Deleted || Shape->IsHorizontalRule() || (Shape->Flags & sfHiddenPictureBullet)) continue;
        if (ShapeEffectiveWrapKind(*Shape) != wkInline) {
            const TRect R = ShapePageRect(*Shape);
            D.TextWidth = std::max(D.TextWidth, R.Right - R.Left);
        } else {
            int32_t Sx = 100, Sy = 100;
            Shape->GetScale(Sx, Sy);
            D.TextWidth = std::max(D.TextWidth, int32_t(int64_t(Shape->Props.GoalWidth) * Sx / 100));
        }
    }
    D.Width = D.TextWidth;
    if (D.Margin != C.Draft.Margin || D.TextWidth != C.Draft.TextWidth || D.Width != C.Draft.Width) C.Changed = true;
    C.Draft = D;
    C.Valid = true;
    C.DraftDpi = Doc.ZoomedDpiX;
    Out = D;
}

void SideMarginsOfPage(const TDoc& Doc, const TPageParams& Params, int32_t PageIndex, int32_t& LeftTwips,
                       int32_t& RightTwips, int32_t& LeftPixels, int32_t& RightPixels) {
    const bool Swap = Params.MirrorMargins && PageIndex % 2 == 1;
    LeftTwips = Swap ? Params.RightMargin : Params.LeftMargin;
    RightTwips = Swap ? Params.LeftMargin : Params.RightMargin;
    LeftPixels = Swap ? Params.ZoomedRight : Params.ZoomedLeft;
    RightPixels = Swap ? Params.ZoomedLeft : Params.ZoomedRight;
}

int32_t EstimatedPageCount(const TDoc& Doc) { return Doc.ViewGeometry ? int32_t(Doc.ViewGeometry->Estimated.size()) : 0; }

bool EstimatedPageRect(const TDoc& Doc, int32_t Index, TRect& Out) {
    if (!Doc.ViewGeometry || Index < 0 || Index >= int32_t(Doc.ViewGeometry->Estimated.size())) return false;
    Out = Doc.ViewGeometry->Estimated[size_t(Index)];
    return true;
}

} // namespace qv

namespace qv {

namespace {

bool SpotlightCentres(const TDoc& Doc) { return Doc.SpotlightActive() && (Options.View.Spotlight & 0x40) != 0; }

int32_t HalfScreenHeight() { return 384; }

// Height in twips of a built page as the arrangement shows it. Cut is what the
// view trims from the page's top: down to its first box in the draft views, to 100
// twips above it while white space is hidden.
int32_t ArrangedPageHeight(TDoc& Doc, TPage& Page, bool Last, int32_t& Cut) {
    Cut = 0;
    const bool Draft = Doc.ViewMode != vmPrintLayout;
    const bool HideWhite = !Draft && (Options.View.Flags & 0x08) != 0 && !Doc.PrintPreview;
    if (!Draft && !HideWhite) return Page.Height();
    int32_t Top = INT32_MAX, Bottom = INT32_MIN;
    for (TBox* C : Page.Children) {
        if (HideWhite && (C == Page.HeaderBox || C == Page.FooterBox)) continue;
        Top = std::min(Top, C->Rect.Top);
        Bottom = std::max(Bottom, C->Rect.Bottom);
    }
    if (Top == INT32_MAX) return HideWhite ? -2 : 0;
    if (Draft) {
        // The page reaches down to its lowest floating object too (their page
        // rectangles stand moved up by the trim the page has now).
        for (const TShape* Shape : Page.Shapes)
            if (Shape) Bottom = std::max(Bottom, Shape->PageRect.Bottom + Page.TopTrim);
        Cut = Top;
        return Bottom - Top;
    }
    Top = std::max(0, Top - 100);
    Cut = Top;
    Bottom = Last && Doc.Switch(dsPaginationComplete) ? Page.Height() : std::min(Page.Height(), Bottom + 100);
    return Bottom - Top;
}

// Moves a built page's contents up by its cut: the child boxes in pixels (their
// pixel rectangles were just made again from twips) and its floating objects by
// the change of the trim, so that a cut going back to 0 puts them back too.
void TrimArrangedPageTop(TDoc& Doc, TPage& Page, int32_t Cut) {
    if (Cut != Page.TopTrim) {
        const int32_t Delta = Cut - Page.TopTrim;
        for (TShape* Shape : Page.Shapes) {
            if (!Shape) continue;
            Shape->PageRect.Top -= Delta;
            Shape->PageRect.Bottom -= Delta;
        }
        Page.TopTrim = Cut;
    }
    if (Cut == 0) return;
    const int32_t Pixels = Doc.TwipsToPixelsY(Cut);
    for (TBox* C : Page.Children) {
        C->PixelRect.Top -= Pixels;
        C->PixelRect.Bottom -= Pixels;
    }
}

} // namespace

namespace {

void ArrangeDocPagesKeeping(TDoc& Doc, int32_t KeptPages);

} // namespace

void ArrangeDocPages(TDoc& Doc) { ArrangeDocPagesKeeping(Doc, 0); }

void ArrangeDocPagesAfterPagination(TDoc& Doc, int32_t KeptPages) { ArrangeDocPagesKeeping(Doc, KeptPages); }

void ArrangeDocPagesAfterScroll(TDoc& Doc) { ArrangeDocPagesKeeping(Doc, INT32_MAX); }

void ForgetPagePixels(TDoc& Doc, int32_t FirstPage) {
    std::vector<const TPage*>& Pages = GeometryCache(Doc).PixelPages;
    if (FirstPage >= 0 && size_t(FirstPage) < Pages.size()) Pages.resize(size_t(FirstPage));
}

namespace {

// Makes a built page's box pixel rectangles from twips unless it is one of the
// first KeptPages, holds the place it held when they were last made for the same
// zoom, view mode and resolution, and keeps the same cut. On a long document this
// walk over every box of every page was most of a keystroke that adds a line.
// Returns the page's arranged height in twips.
int32_t RefreshPagePixels(TDoc& Doc, TViewGeometryCache& Cache, TPage& Page, int32_t PageIndex, int32_t Built,
                          int32_t KeptPages) {
    int32_t Cut = 0;
    const int32_t HeightTw = ArrangedPageHeight(Doc, Page, PageIndex == Built - 1, Cut);
    const bool Current = PageIndex < KeptPages && size_t(PageIndex) < Cache.PixelPages.size() &&
                         Cache.PixelPages[size_t(PageIndex)] == &Page && Cut == Page.TopTrim;
    if (Current) return HeightTw;
    Page.UpdatePixelRects();
    TrimArrangedPageTop(Doc, Page, Cut);
    if (Cache.PixelPages.size() <= size_t(PageIndex)) Cache.PixelPages.resize(size_t(PageIndex) + 1, nullptr);
    Cache.PixelPages[size_t(PageIndex)] = &Page;
    return HeightTw;
}

void ArrangeDocPagesKeeping(TDoc& Doc, int32_t KeptPages) {
    if (Doc.Switch(dsHeadless) && Doc.ViewSize.Cx <= 0) {
        // No view to arrange for: the origin only stays inside the extent.
        TPoint Origin = Doc.ScrollOrigin;
        Doc.ClampScrollPoint(Origin);
        Doc.ScrollOrigin = Origin;
        return;
    }
    TViewGeometryCache& Cache = GeometryCache(Doc);
    // Pixel rectangles made for another zoom, view or resolution are all stale.
    if (Cache.PixelZoom != Doc.Zoom || Cache.PixelViewMode != Doc.ViewMode || Cache.PixelDpi != ScreenDpi) {
        Cache.PixelPages.clear();
        Cache.PixelZoom = Doc.Zoom;
        Cache.PixelViewMode = Doc.ViewMode;
        Cache.PixelDpi = ScreenDpi;
    }
    const TMaxPageSizes& M = Doc.MaxPageSizes;
    const int32_t Pw = std::max(1, M.ZoomedWidth);
    const int32_t W = std::max(1, Doc.ViewSize.Cx), H = std::max(1, Doc.ViewSize.Cy);
    const TSize OldExtent = Doc.DocExtent;
    const bool Draft = Doc.ViewMode != vmPrintLayout;
    const bool HideWhite = !Draft && (Options.View.Flags & 0x08) != 0 && !Doc.PrintPreview;
    const int32_t Built = Doc.PageCount();
    int32_t PerRow = 1;
    if (!Draft && Doc.FitMode == fmTwoPages) PerRow = 2;
    else if (!Draft && (Doc.FitMode < fmPageWidth || Doc.FitMode > fmWholePage))
        PerRow = std::max(1, std::min(std::max(1, Built), (W - 10) / (Pw + 10)));
    const bool EmptyFirstSlot = !Draft && Doc.FitMode == fmTwoPages;
    const bool Complete = Doc.Switch(dsPaginationComplete);
    TDraftSizes D;
    if (Draft) GetDraftSizes(Doc, D);
    int32_t DocWidth = Draft ? Doc.TwipsToPixelsY(2 * D.Margin + D.Width) : (Pw + 10) * PerRow + 10;
    DocWidth = std::max(DocWidth, W);
    int32_t RowTop = SpotlightCentres(Doc) ? HalfScreenHeight() : 0;
    int32_t RowHeight = 0;
    int32_t X = 0;
    const int32_t Slots = Complete ? Built + (EmptyFirstSlot ? 1 : 0) : INT32_MAX;
    Cache.Estimated.clear();
    int32_t Row = -1;
    for (int32_t Slot = 0; Slot < Slots; ++Slot) {
        const int32_t PageIndex = Slot - (EmptyFirstSlot ? 1 : 0);
        int32_t HeightTw = 0;
        TPage* Page = PageIndex >= 0 && PageIndex < Built ? PageAt(Doc, PageIndex) : nullptr;
        if (PageIndex < 0) {
            HeightTw = 0;
        } else if (Built == 0) {
            HeightTw = Doc.Sections.empty() ? 15840 : Doc.Sections.front()->PageParams.PageHeight;
        } else if (!Page) {
            TPage* Model = PageAt(Doc, Built - 1);
            if (Model && Model->IsEmpty() && Built > 1) Model = PageAt(Doc, Built - 2);
            int32_t ModelCut = 0;
            HeightTw = Model ? ArrangedPageHeight(Doc, *Model, false, ModelCut)
                             : (Doc.Sections.empty() ? 15840 : Doc.Sections.front()->PageParams.PageHeight);
        } else {
            HeightTw = RefreshPagePixels(Doc, Cache, *Page, PageIndex, Built, KeptPages);
        }
        int32_t HeightPx = HeightTw > 0 ? Doc.TwipsToPixelsY(HeightTw) - (Draft ? 1 : 0) : (HeightTw < 0 ? 2 : 0);
        // Estimates of no height would never reach the old extent.
        if (!Page && PageIndex >= Built && Built > 0 && HeightPx <= 0) break;
        const int32_t ThisRow = Slot / PerRow;
        if (ThisRow != Row) {
            const int32_t Gap = Row < 0 ? (HideWhite ? 5 : 10) : (Draft ? 0 : HideWhite ? 2 : 10);
            RowTop = Row < 0 ? RowTop + Gap : RowTop + RowHeight + Gap;
            RowHeight = 0;
            Row = ThisRow;
            // Centred text wider than the window (a high zoom) starts at the
            // document's left edge: centred, its left part would lie left of
            // anywhere the view can scroll to.
            if (Draft) X = (Doc.ViewMode == vmDraftWrapped || (Options.View.Flags & 0x04))
                               ? std::max(0, (W - Doc.TwipsToPixelsY(2 * D.Margin + D.Width)) / 2)
                               : Doc.TwipsToPixelsY(D.Margin);
            else X = (DocWidth - PerRow * Pw - (PerRow - 1) * 10) / 2;
            if (!Complete && PageIndex >= Built && RowTop + 10 > OldExtent.Cy && Slot > 0) break;
        }
        RowHeight = std::max(RowHeight, HeightPx);
        if (Page) {
            const int32_t PageW = Page->PixelRect.Right - Page->PixelRect.Left;
            int32_t Left = X;
            if (!Draft && PerRow == 1 && PageW < Pw && PageW < W - 20) Left = (W - 20 - PageW) / 2;
            Page->PixelRect = TRect{Left, RowTop, Left + PageW, RowTop + HeightPx};
        } else if (PageIndex >= 0) {
            Cache.Estimated.push_back(TRect{X, RowTop, X + Pw, RowTop + HeightPx});
        }
        X += Pw + 10;
        if (!Complete && PageIndex >= Built && RowTop + RowHeight + 10 > OldExtent.Cy) break;
        if (Built == 0 && Slot >= (EmptyFirstSlot ? 1 : 0)) break;
    }
    int32_t Height = RowTop + RowHeight + (HideWhite ? 5 : 10);
    Height = std::max(Height, H);
    if (SpotlightCentres(Doc)) Height += HalfScreenHeight();
    if (!Complete) Height = std::max(Height, OldExtent.Cy);
    Doc.DocExtent = TSize{DocWidth, Height};
    TPoint Origin = Doc.ScrollOrigin;
    Origin.X = std::clamp(Origin.X, 0, std::max(0, DocWidth - W));
    Origin.Y = std::clamp(Origin.Y, 0, std::max(0, Height - H));
    Doc.ScrollOrigin = Origin;
}

} // namespace

TRect DocPageRect(TDoc& Doc, int32_t Index) {
    if (TPage* Page = Index >= 0 && Index < Doc.PageCount() ? PageAt(Doc, Index) : nullptr) return Page->PixelRect;
    TRect R{};
    EstimatedPageRect(Doc, Index - Doc.PageCount(), R);
    return R;
}

int32_t FirstVisiblePageIndex(TDoc& Doc) {
    const int32_t Top = Doc.ScrollOrigin.Y;
    int32_t Lo = 0, Hi = Doc.PageCount() - 1, Found = 0;
    // Pages lie in rows from the top: a binary search keeps the cost flat with the scroll position.
    while (Lo <= Hi) {
        const int32_t Mid = (Lo + Hi) / 2;
        if (DocPageRect(Doc, Mid).Bottom <= Top) Lo = Mid + 1;
        else {
            Found = Mid;
            Hi = Mid - 1;
        }
    }
    return Lo > Doc.PageCount() - 1 ? std::max(0, Doc.PageCount() - 1) : Found;
}

int32_t TDoc::LastVisiblePage() { return LastVisiblePageIndex(*this); }

int32_t TDoc::BestVisiblePage() {
    if (PageCount() <= 0) return UnsetInt32;
    const int32_t Top = ScrollOrigin.Y, Bottom = ScrollOrigin.Y + ViewSize.Cy;
    const int32_t First = FirstVisiblePageIndex(*this);
    const int32_t Last = std::min(LastVisiblePageIndex(*this), PageCount() - 1);
    int32_t Best = UnsetInt32;
    int64_t BestScore = INT64_MAX;
    for (int32_t I = std::max(0, First); I <= std::max(First, Last); ++I) {
        TRect R;
        GetPageRect(I, R);
        const int64_t Score = std::abs(int64_t(R.Top) - Top) + std::abs(int64_t(R.Bottom) - Bottom);
        if (Score >= BestScore) continue;
        BestScore = Score;
        Best = I;
        // A page wholly in the window is the answer.
        if (R.Top >= Top && R.Bottom < Bottom) return I;
    }
    return Best;
}

int32_t LastVisiblePageIndex(TDoc& Doc) {
    const int32_t Bottom = Doc.ScrollOrigin.Y + Doc.ViewSize.Cy;
    const int32_t Total = Doc.PageCount() + EstimatedPageCount(Doc);
    int32_t Lo = 0, Hi = Total - 1, Found = -1;
    while (Lo <= Hi) {
        const int32_t Mid = (Lo + Hi) / 2;
        if (DocPageRect(Doc, Mid).Top < Bottom) {
            Found = Mid;
            Lo = Mid + 1;
        } else {
            Hi = Mid - 1;
        }
    }
    return std::max(0, Found);
}

} // namespace qv

namespace qv {

void TDoc::ArrangePages() { ArrangeDocPages(*this); }

void TDoc::GetPageRect(int32_t PageIndex, TRect& Out) { Out = DocPageRect(*this, PageIndex); }

void TDoc::SetZoomMode(int32_t Mode) {
    const uint8_t New = uint8_t(std::clamp(Mode, 0, 4));
    const bool Changed = New != FitMode;
    FitMode = New;
    const int32_t Percent = FitZoomPercent();
    if (Percent != EffectiveZoom || Changed) SetZoom(Percent);
}

void TDoc::SetViewMode(uint8_t Mode) {
    if (Mode == ViewMode || Mode > vmDraftWrapped) return;
    InvalidateDraftSizes(*this);
    ViewMode = Mode;
    if (FormatId == 6) Options.ViewModeTXT = Mode;
    else Options.ViewMode = Mode;
    {
        TStateSwitchGuard Hold(*this, dsViewChanging, true);
        TStateSwitchGuard Fixed(*this, dsFixedViewSize, true);
        TStateSwitchGuard NoRepaint(*this, dsNoRepaint, true);
        if (DocWindowHooks().ArrangeControls) DocWindowHooks().ArrangeControls(*this);
        if (EditedHeaderFooter) {
            RelayoutAll();
        } else {
            TStateSwitchGuard KeepShapes(*this, dsKeepShapeSelection, true);
            RelayoutAll();
        }
    }
    RequestUIUpdate();
}

} // namespace qv
