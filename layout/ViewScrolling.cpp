/*
 * Moves a document's scroll origin and repaints its window, choosing between shifting the pixels
 * already on screen and painting everything. TDoc::SetScrollPos clamps the target, stores it
 * directly or through ScrollViewVert and ScrollViewHorz, and then hands the result to
 * MirrorScroll. The side-by-side pair is one state for the whole program, while the vertical
 * distance between the two documents sits in each one's geometry cache.
 */
#include "layout/ViewScrolling.h"

#include "document/Doc.h"
#include "document/Services.h"
#include "layout/DocForm.h"
#include "layout/SplitView.h"
#include "layout/ViewGeometry.h"

#include <cstdlib>

namespace qv {

namespace {

struct TSideBySide {
    TDoc* Docs[2] = {nullptr, nullptr};
    bool Synchronised = false;
    std::function<TDoc*()> Acting;
    bool Mirroring = false;   // a mirrored scroll is running: it is not mirrored back
};

TSideBySide& SideBySide() {
    static TSideBySide State;
    return State;
}

// Null unless both places of the pair are filled and Doc is one of them.
TDoc* PartnerOf(const TDoc& Doc) {
    TSideBySide& S = SideBySide();
    if (!S.Docs[0] || !S.Docs[1]) return nullptr;
    if (S.Docs[0] == &Doc) return S.Docs[1];
    if (S.Docs[1] == &Doc) return S.Docs[0];
    return nullptr;
}

void MirrorScroll(TDoc& Doc) {
    TSideBySide& S = SideBySide();
    if (!S.Synchronised || S.Mirroring) return;
    TDoc* Partner = PartnerOf(Doc);
    if (!Partner) return;
    if (S.Acting) {
        TDoc* Acting = S.Acting();
        if (Acting && Acting != &Doc) return;
    }
    // The partner's scroll may end in MirrorScroll again; the flag stops it there. TEnd clears it
    // on leaving, even by an exception.
    S.Mirroring = true;
    struct TEnd {
        ~TEnd() { SideBySide().Mirroring = false; }
    } End;
    Partner->ScrollVertTo(Doc.ScrollOrigin.Y + GeometryCache(Doc).PartnerOffset);
}

} // namespace

void SetSideBySidePair(TDoc* First, TDoc* Second) {
    TSideBySide& S = SideBySide();
    S.Docs[0] = First && Second ? First : nullptr;
    S.Docs[1] = First && Second ? Second : nullptr;
    // A new pair needs its own distances, so they are measured again.
    if (S.Synchronised) SetSynchronisedScrolling(true);
}

void SetSynchronisedScrolling(bool On) {
    TSideBySide& S = SideBySide();
    S.Synchronised = On;
    if (!On || !S.Docs[0] || !S.Docs[1]) return;
    // With the first document at 100 and the second at 250, the offsets are 150 and -150;
    // scrolling the first to 300 then sends the second to 450.
    GeometryCache(*S.Docs[0]).PartnerOffset = S.Docs[1]->ScrollOrigin.Y - S.Docs[0]->ScrollOrigin.Y;
    GeometryCache(*S.Docs[1]).PartnerOffset = S.Docs[0]->ScrollOrigin.Y - S.Docs[1]->ScrollOrigin.Y;
}

bool SynchronisedScrolling() { return SideBySide().Synchronised; }

void SetActingDocumentQuery(std::function<TDoc*()> Query) { SideBySide().Acting = std::move(Query); }

void TDoc::SetScrollPos(const TPoint& Point) {
    TPoint Origin = Point;
    ClampScrollPoint(Origin);
    if (Origin.X == ScrollOrigin.X && Origin.Y == ScrollOrigin.Y) return;
    // While the view is changing, just the origin is kept and no paint is asked for here.
    if (Switch(dsViewChanging)) {
        ScrollOrigin = Origin;
    } else if (SpotlightActive()) {
        // The spotlight's grey follows the view: everything is painted again.
        ScrollOrigin = Origin;
        if (Window) Window->InvalidateView();
    } else if (Origin.Y == ScrollOrigin.Y) {
        ScrollViewHorz(Origin.X);
    } else if (Origin.X == ScrollOrigin.X) {
        ScrollViewVert(Origin.Y);
    } else {
        ScrollOrigin = Origin;
        if (Window) Window->InvalidateView();
    }
    RequestUIUpdate();
    MirrorScroll(*this);
}

namespace {

// Scrolls the view to a new origin: a short distance moves the window's pixels
// and paints only the uncovered strip; a long one (or a split view) paints
// everything. A document without a window only keeps the origin.
void ScrollViewTo(TDoc& Doc, TPoint Origin, bool Vertical) {
    const int32_t Distance = Vertical ? Origin.Y - Doc.ScrollOrigin.Y : Origin.X - Doc.ScrollOrigin.X;
    const int32_t Extent = Vertical ? Doc.ViewSize.Cy : Doc.ViewSize.Cx;
    // For a view 1000 pixels high, 849 moves pixels (16980 < 17000) and 850 repaints. The products
    // are 64-bit so that a long document cannot overflow them.
    const bool MovePixels = Doc.Window && !SplitOpen(Doc) && int64_t(std::abs(Distance)) * 20 < int64_t(Extent) * ScrollMovesPixelsBelow;
    Doc.ScrollOrigin = Origin;
    if (MovePixels) {
        // The content moves against the origin: scrolling down by 30 shifts the pixels by -30.
        Doc.Window->ScrollViewPixels(Vertical ? 0 : -Distance, Vertical ? -Distance : 0);
        if (!Doc.Switch(dsViewChanging)) Doc.Window->RefreshRulers();
    } else if (Doc.Window) {
        Doc.Window->InvalidateView();
    }
}

} // namespace

void TDoc::ScrollViewVert(int32_t Y) {
    if (Y == ScrollOrigin.Y) return;
    ScrollViewTo(*this, TPoint{ScrollOrigin.X, Y}, true);
}

void TDoc::ScrollViewHorz(int32_t X) {
    if (X == ScrollOrigin.X) return;
    ScrollViewTo(*this, TPoint{X, ScrollOrigin.Y}, false);
}

} // namespace qv
