/*
 * Composes the visible pages of a document and blends the selection and other highlights over the
 * finished pixels. PaintDocView refuses nested paints and runs PaintDocViewOnce, which fills the
 * background, paints the page boxes and, for the shared bitmap only, adds the Spotlight or the
 * overlays. One TViewPaint carries the state of a paint: PrepareOverlaySources sets its fragments
 * before the boxes are painted, and BlendOverlays reads its regions afterwards. RenderPage takes
 * the same steps for a single page. Delayed repaints wait as a deadline in the document's geometry
 * cache until RunDueRepaint finds them due.
 */
#include "layout/DocView.h"

#include "document/Doc.h"
#include "foundation/Colors.h"
#include "foundation/PNG.h"
#include "foundation/ServiceBitmap.h"
#include "layout/Box.h"
#include "layout/Caret.h"
#include "layout/HoverPreview.h"
#include "layout/LineLayout.h"
#include "layout/PagePainting.h"
#include "platform/Dib.h"
#include "platform/Gdi.h"

#include <algorithm>

namespace qv {

namespace {

// Which pixels of a pass are coloured, by their document-space coordinates.
bool OverlayPixelOn(int32_t Pass, int64_t X, int64_t Y) {
    switch (Pass) {
    case opLocked: {
        // The second remainder keeps M within 0 to 5 for negative sums, where % alone answers a
        // negative number: -1 becomes 5. Two of every six diagonals are coloured, giving stripes
        // two pixels wide with gaps of four.
        const int64_t M = ((X + Y) % 6 + 6) % 6;
        return M == 0 || M == 1;
    }
    case opOccurrences:
    case opFindHits: return ((X + Y) & 1) != 0;
    default: return true;
    }
}

// Recolours the region's pixels in place, reading each one back from the bitmap, so the pages must
// be fully drawn before this runs.
void BlendRegion(TServiceBitmap& Bitmap, const TRegion& Region, TColor Color, int32_t Pass, TPoint Scroll) {
    if (Region.IsEmpty()) return;
    uint32_t* Bits = Bitmap.Bits();
    if (!Bits) return;
    const uint8_t R = GetRValue(Color), G = GetGValue(Color), B = GetBValue(Color);
    // Decided once for the whole colour and not per channel: (51, 153, 255) averages 153 and
    // counts as light, its dark red channel included.
    const bool Dark = (int32_t(R) + G + B) / 3 < 128;
    const TRect Limit{0, 0, Bitmap.Width, Bitmap.Height};
    for (TRect Rect : Region.Rects()) {
        // Rect is a copy, so clipping it leaves the region alone. It also keeps the row writes
        // below inside the bitmap.
        if (!ClipRectTo(Rect, Limit)) continue;
        for (int32_t Y = Rect.Top; Y < Rect.Bottom; ++Y) {
            uint32_t* Row = Bits + size_t(Y) * size_t(Bitmap.Width);
            // Neighbouring pixels are often equal, such as blank paper, so the last result is
            // reused. Cached is needed because 0 is itself a possible pixel value.
            uint32_t LastIn = 0, LastOut = 0;
            bool Cached = false;
            for (int32_t X = Rect.Left; X < Rect.Right; ++X) {
                // Adding the scroll position ties the pattern to the document, so it moves with
                // the text instead of staying fixed to the window. The 64-bit sum cannot overflow.
                if (!OverlayPixelOn(Pass, int64_t(X) + Scroll.X, int64_t(Y) + Scroll.Y)) continue;
                const uint32_t In = Row[X];
                if (Cached && In == LastIn) {
                    Row[X] = LastOut;
                    continue;
                }
                const uint32_t Out = 0xFF000000u | (uint32_t(BlendOverlayChannel(R, uint8_t(In >> 16), Dark)) << 16) |
                                     (uint32_t(BlendOverlayChannel(G, uint8_t(In >> 8), Dark)) << 8) |
                                     BlendOverlayChannel(B, uint8_t(In), Dark);
                LastIn = In;
                LastOut = Out;
                Cached = true;
                Row[X] = Out;
            }
        }
    }
}

// Copies the ranges in the order given; a caller that needs them sorted has to sort first. No
// ranges gives the fragment as acquired, and the callers test for an empty one before they show
// it.
TPooledFragment FragmentOfRanges(const std::vector<TDocRange>& Ranges) {
    TPooledFragment F = AcquirePooledFragment();
    if (Ranges.empty()) return F;
    F->SetRangeCount(int32_t(Ranges.size()));
    for (size_t I = 0; I < Ranges.size(); ++I) *F->GetRange(int32_t(I)) = Ranges[I];
    return F;
}

} // namespace

// White paper (V 255) takes the overlay colour C itself in both cases. Black text (V 0) turns to
// 255 on a dark overlay, so it stays readable; on a light one with C 200 it becomes 200 - 170 =
// 30.
uint8_t BlendOverlayChannel(uint8_t C, uint8_t V, bool Dark) {
    if (Dark) return uint8_t(std::min(255, int32_t(C) + (255 - V)));
    return uint8_t(std::max(0, int32_t(C) - (255 - V) * 2 / 3));
}

void BlendOverlays(TServiceBitmap& Bitmap, TViewPaint& Paint, TPoint Scroll, bool LockedShown, bool OccurrencesShown,
                   bool FindHitsShown, bool HoverOutline) {
    // GDI may hold drawing calls back in a batch. They must reach the bitmap before its pixels are
    // read directly.
    GdiFlush();
    const TColor Selection = PaintPalette()[crSelection];
    const TColor Light = LightenOverlayColor(Selection);
    BlendRegion(Bitmap, Paint.Overlays[opSelection], Selection, opSelection, Scroll);
    BlendRegion(Bitmap, Paint.Cells, Selection, opSelection, Scroll);
    // The outline is drawn through GDI between two direct blends, hence the second flush: the
    // passes below must read pixels that already hold it.
    if (HoverOutline && !Paint.Overlays[opSelection].IsEmpty()) {
        Bitmap.DC.FrameRgn(Paint.Overlays[opSelection], SolidBrush(PaintPalette()[crRulerNewTabPosition]), 2, 2);
        Bitmap.DC.Flush();
        GdiFlush();
    }
    if (LockedShown) BlendRegion(Bitmap, Paint.Overlays[opLocked], Light, opLocked, Scroll);
    if (OccurrencesShown) BlendRegion(Bitmap, Paint.Overlays[opOccurrences], Light, opOccurrences, Scroll);
    if (FindHitsShown) BlendRegion(Bitmap, Paint.Overlays[opFindHits], Light, opFindHits, Scroll);
}

void PrepareOverlaySources(TDoc& Doc, TViewPaint& Paint, TOverlaySources& Sources) {
    // Clears the passes after the selection first, so each early way out below leaves them
    // switched off.
    for (int32_t Pass = opLocked; Pass < OverlayPassCount; ++Pass) {
        Paint.PassFragments[Pass] = nullptr;
        Sources.Shown[Pass] = false;
    }
    Sources.Shown[opSelection] = true;
    // A preview document shows no highlights beyond the selection pass.
    if (IsPreviewDocument(Doc)) return;
    if (Doc.LockedSelectionShown() && !Doc.PrintPreview && !IsFragmentEmpty(Doc.LockedSelection.get())) {
        Paint.PassFragments[opLocked] = Doc.LockedSelection.get();
        Sources.Shown[opLocked] = true;
    }
    if (Doc.WordOccurrencesVisible()) {
        // The occurrences without the selected one: that one shows as the selection.
        const TDocRange Selected = *Doc.Selection->GetRange(0);
        const TCompoundFragment& All = *HighlightState(Doc).Occurrences;
        std::vector<TDocRange> Others;
        for (int32_t I = 0; I < All.RangeCount(); ++I)
            if (!RangesEqual(*All.GetRange(I), Selected) && !IsRangeEmpty(*All.GetRange(I))) Others.push_back(*All.GetRange(I));
        // Paint receives a bare pointer to this fragment while Sources owns it, so Sources must
        // live until the paint is over. A word that occurs only where it is selected leaves no
        // ranges here, and the pass stays off.
        Sources.Occurrences = FragmentOfRanges(Others);
        if (!IsFragmentEmpty(Sources.Occurrences.get())) {
            Paint.PassFragments[opOccurrences] = Sources.Occurrences.get();
            Sources.Shown[opOccurrences] = true;
        }
    }
    if (Doc.FindHitsVisible()) {
        // Sorts a copy, so the stored hits keep their own order.
        std::vector<TDocRange> Hits = HighlightState(Doc).Hits;
        // The line painter looks ranges up by position.
        std::sort(Hits.begin(), Hits.end(), [](const TDocRange& A, const TDocRange& B) {
            return A.Start.Par != B.Start.Par ? A.Start.Par < B.Start.Par : A.Start.Offset < B.Start.Offset;
        });
        Sources.Hits = FragmentOfRanges(Hits);
        if (!IsFragmentEmpty(Sources.Hits.get())) {
            Paint.PassFragments[opFindHits] = Sources.Hits.get();
            Sources.Shown[opFindHits] = true;
        }
    }
}

void RenderPage(TDoc& Doc, TPage& Page, TServiceBitmap& Bitmap, int32_t X, int32_t Y) {
    EnsureLayoutGraphics();
    if (!Bitmap.DIB) Bitmap.AllocateBits();
    TViewPaint Paint;
    Paint.Doc = &Doc;
    Paint.Bitmap = &Bitmap;
    TOverlaySources Sources;
    PrepareOverlaySources(Doc, Paint, Sources);
    TViewPaintScope Scope(Paint);
    TColorPalette& Palette = PaintPalette();
    const bool PrintLayout = Doc.ViewMode == 0;
    Bitmap.FillArea(0, 0, Bitmap.Width, Bitmap.Height, PrintLayout ? Palette[crInterpageSpace] : Palette[crPageBackground]);
    // Only the size is taken from PixelRect; its position in the document is replaced by X and Y.
    // A page from 100 to 916 painted at X 10 covers 10 to 826.
    const TRect PageRect{X, Y, X + (Page.PixelRect.Right - Page.PixelRect.Left), Y + (Page.PixelRect.Bottom - Page.PixelRect.Top)};
    Bitmap.FillRect(PageRect, Palette[crPageBackground]);
    // Matches the zero scroll given to BlendOverlays below: patterns start at the bitmap's corner
    // here, not at a view position.
    Bitmap.PatternOrgX = 0;
    Bitmap.PatternOrgY = 0;
    PaintBox(Page, Bitmap.DC, X, nullptr, Y);
    Bitmap.DC.Flush();
    if (PrintLayout && !IsPreviewDocument(Doc))
        Bitmap.FrameRect(TRect{PageRect.Left - 1, PageRect.Top - 1, PageRect.Right + 1, PageRect.Bottom + 1}, Palette[crPageBorder]);
    BlendOverlays(Bitmap, Paint, TPoint{0, 0}, Sources.Shown[opLocked], Sources.Shown[opOccurrences],
                  Sources.Shown[opFindHits], HoverFrameShown(Doc));
}

bool SaveBitmapAsPng(TGdiBitmap& Bitmap, const std::string& FileName) {
    try {
        GdiFlush();
        TDib Dib = GdiBitmapToDib(Bitmap);
        // Makes the file plain RGB, whatever the pixels' fourth byte holds.
        Dib.HasAlpha = false;
        TPNGImage Png;
        Png = Dib;
        Png.SaveToFile(FileName);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace qv

// ---------------------------------------------------------------------------
// TDoc::Paint

#include "layout/PageFurniture.h"
#include "layout/Pagination.h"
#include "layout/Spotlight.h"
#include "layout/ViewGeometry.h"
#include "platform/WinApi.h"

namespace qv {

namespace {
// One flag for all documents, so a paint of one document asked for while another is being painted
// is dropped as well.
bool PaintingInProgress = false;
}

bool ViewPaintingInProgress() { return PaintingInProgress; }

namespace {

// One paint of the view; true when the Spotlight moved the view to centre itself
// (the view is then painted again).
bool PaintDocViewOnce(TDoc& Doc, TDeviceContext* Foreign, const TCompoundFragment* Fragment, const TRegion* UpdateRegion) {
    PaintingInProgress = true;
    // Lowers the flag on every way out, the early return and exceptions included. A flag left up
    // would make PaintDocView drop every later paint.
    struct TClear {
        ~TClear() { PaintingInProgress = false; }
    } Clear;
    // The Spotlight greys the whole view, so with it every paint is a full one.
    const bool Spotlight = Doc.SpotlightActive();
    if (Spotlight) Fragment = nullptr;
    TViewPaint Paint;
    Paint.Doc = &Doc;
    Paint.FragmentPaint = Fragment != nullptr;
    // At least one pixel each way, so a view without a size still gives a usable bitmap and fill
    // area.
    const TRect View{0, 0, std::max(1, Doc.ViewSize.Cx), std::max(1, Doc.ViewSize.Cy)};
    // Declared at function level because Paint keeps a pointer to it until the paint ends.
    TRegion Whole(View);
    Paint.UpdateRegion = UpdateRegion ? UpdateRegion : &Whole;
    TServiceBitmap* Bitmap = nullptr;
    if (!Foreign) {
        if (!ServiceBitmap) return false;
        Bitmap = ServiceBitmap;
        Bitmap->EnsureSizeFor(View.Right, View.Bottom);
        if (!Bitmap->DIB) Bitmap->AllocateBits();
        Bitmap->ClipRect = TRect{0, 0, Bitmap->Width, Bitmap->Height};
        Paint.Bitmap = Bitmap;
    }
    TViewGeometryCache& Cache = GeometryCache(Doc);
    if (Spotlight) Cache.SpotlightRange = GetSpotlightRange(Doc);
    Cache.SpotlightColumnRestricted = false;
    TDeviceContext& Target = Foreign ? *Foreign : Bitmap->DC;
    TOverlaySources Sources;
    // A foreign context gets no overlays, since blending needs direct access to the bitmap's
    // pixels.
    if (!Foreign) PrepareOverlaySources(Doc, Paint, Sources);
    TViewPaintScope Scope(Paint);
    if (Bitmap) {
        Bitmap->PatternOrgX = Doc.ScrollOrigin.X;
        Bitmap->PatternOrgY = Doc.ScrollOrigin.Y;
    }
    TColorPalette& Palette = PaintPalette();
    const bool Draft = Doc.ViewMode != vmPrintLayout;
    const bool PageFill = !Draft;
    const bool Full = !Fragment;
    // In print layout a partial paint fills no background at all: neither this branch nor the page
    // fill in the loop applies to it.
    if (Full) PaintFill(Target, View, Draft ? Palette[crPageBackground] : Palette[crInterpageSpace]);
    else if (Draft && !Foreign) PaintFill(Target, View, Palette[crPageBackground]);
    // The pages painted now place the anchor mark again (a strip uncovered by a
    // scroll may not reach the page that holds it).
    if (!Fragment && !UpdateRegion) Cache.AnchorMarkRect = TRect{};
    const int32_t First = FirstVisiblePageIndex(Doc);
    int32_t Last = LastVisiblePageIndex(Doc);
    // Previews paint only the first visible page.
    if (Doc.Switch(dsPaintFirstPageOnly)) Last = std::min(Last, First);
    for (int32_t I = First; I <= Last; ++I) {
        // Pages are laid out on demand. Pagination can change which page is the last visible one,
        // so Last is worked out again, with the first-page limit applied anew. If it made no
        // further page, the loop ends instead of asking for one that does not exist.
        if (I >= Doc.PageCount()) {
            if (Doc.Switch(dsPaginationComplete)) break;
            Doc.Paginate(Doc.PageCount(), Last);
            Last = LastVisiblePageIndex(Doc);
            if (Doc.Switch(dsPaintFirstPageOnly)) Last = std::min(Last, First);
            if (I >= Doc.PageCount()) break;
        }
        TPage* Page = PageAt(Doc, I);
        if (!Page) break;
        // A copy moved from document to view coordinates: a page top at 1200 with the view
        // scrolled to 1000 lands at 200.
        TRect R = Page->PixelRect;
        R.Left -= Doc.ScrollOrigin.X;
        R.Right -= Doc.ScrollOrigin.X;
        R.Top -= Doc.ScrollOrigin.Y;
        R.Bottom -= Doc.ScrollOrigin.Y;
        if (PageFill && Full) PaintFill(Target, R, Palette[crPageBackground]);
        PaintBox(*Page, Target, R.Left, Fragment, R.Top);
        if (!Draft && Full && Bitmap) {
            Target.Flush();
            Bitmap->FrameRect(TRect{R.Left - 1, R.Top - 1, R.Right + 1, R.Bottom + 1}, Palette[crPageBorder]);
        }
    }
    bool Scrolled = false;
    if (Bitmap) {
        Target.Flush();
        if (Spotlight && !IsRangeEmpty(Cache.SpotlightRange) && !SpotlightSettingsOpen())
            Scrolled = PaintSpotlight(Doc, *Bitmap);
        // After a scroll the pixels show the old position and are about to be painted over, so the
        // overlays are left to the second paint. PaintedOnce below waits for that paint too.
        if (!Scrolled) {
            BlendOverlays(*Bitmap, Paint, Doc.ScrollOrigin, Sources.Shown[opLocked], Sources.Shown[opOccurrences],
                          Sources.Shown[opFindHits], HoverFrameShown(Doc));
            PaintSelectedWrapPolygon(Doc, *Bitmap);
        }
        Cache.FindHitsShown = Sources.Shown[opFindHits];
    }
    if (!Scrolled) Cache.PaintedOnce = true;
    return Scrolled;
}

} // namespace

void PaintDocView(TDoc& Doc, TDeviceContext* Foreign, const TCompoundFragment* Fragment, const TRegion* UpdateRegion) {
    // Only a paint into the shared bitmap can ask for a second run, so that run needs no foreign
    // context. Its own answer is not looked at, which limits one call to two paints.
    if (PaintingInProgress) return;
    EnsureLayoutGraphics();
    // A Spotlight that centred itself scrolled the view: the whole view is painted again.
    if (PaintDocViewOnce(Doc, Foreign, Fragment, UpdateRegion)) PaintDocViewOnce(Doc, nullptr, nullptr, nullptr);
}

void TDoc::Paint(void* DeviceContext, const TCompoundFragment* Fragment) {
    PaintDocView(*this, static_cast<TDeviceContext*>(DeviceContext), Fragment, nullptr);
    // The shared bitmap now holds the new pixels; the window shows them only when
    // it paints again.
    if (!DeviceContext && Window && CaretWindowHooks().ViewPainted) CaretWindowHooks().ViewPainted(*this);
}

void TDoc::Repaint() {
    // Only Repaint heeds this switch; a direct call of Paint goes ahead regardless.
    if (Switch(dsHoldPainting)) return;
    Paint(nullptr, nullptr);
}

void TDoc::ScheduleRepaint(int32_t Milliseconds) {
    TViewGeometryCache& C = GeometryCache(*this);
    // A zero or negative delay makes the repaint due at once. With one pending for 5000, a request
    // for 5200 is ignored, while one for 4950 brings it forward.
    const uint32_t Deadline = Milliseconds <= 0 ? GetTickCount31() : GetTickCount31() + uint32_t(Milliseconds);
    // A repaint already due earlier is not put off by a later request: asked for
    // again and again, it would never come.
    if (C.RepaintPending && int32_t(Deadline - C.RepaintDeadline) >= 0) return;
    C.RepaintDeadline = Deadline;
    C.RepaintPending = true;
}

bool RunDueRepaint(TDoc& Doc, uint32_t Now) {
    TViewGeometryCache& C = GeometryCache(Doc);
    // Now must come from the same clock as the deadline, GetTickCount31. A repaint is due from the
    // very tick of its deadline.
    if (!C.RepaintPending || int32_t(Now - C.RepaintDeadline) < 0) return false;
    // Cleared before the repaint, so that a request made while it runs is kept for a later step.
    C.RepaintPending = false;
    Doc.Repaint();
    return true;
}

} // namespace qv
