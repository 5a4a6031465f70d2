#pragma once
// View geometry: the simplified page sizes of the two draft views, the margins of
// a page by its index, and the arrangement of pages in rows of one scrollable
// document space.
#include "document/DocPos.h"
#include "document/Forward.h"
#include "platform/Types.h"

#include <cstdint>
#include <vector>

namespace qv {

struct TPageParams;
class TPage;

// The draft views' margin, text width and width in twips; cached in the document
// until the view mode, split view or a relayout clears the cache.
struct TDraftSizes {
    int32_t Margin = 0;
    int32_t TextWidth = 0;
    int32_t Width = 0;
};
void GetDraftSizes(TDoc& Doc, TDraftSizes& Out);
// The pixels of a draft view left of its text (the ruler marks and their gap),
// which the text-width fit leaves out.
int32_t DraftLeftBandWidth();

// What the view keeps per document besides the fields of TDoc.
struct TViewGeometryCache {
    TDraftSizes Draft;
    bool Valid = false;
    // The zoomed resolution the wrap-to-window sizes were worked out at: the
    // window's width in twips changes with the zoom.
    int32_t DraftDpi = 0;
    bool Changed = false;
    std::vector<TRect> Estimated;   // pages not built yet, document space
    bool RepaintPending = false;
    uint32_t RepaintDeadline = 0;
    bool FindHitsShown = false;
    bool PaintedOnce = false;
    // The table under the mouse pointer (its first paragraph; -1 none) for callers
    // that do not set the document's HoveredTablePar, which the painter reads first.
    int32_t HoveredTable = -1;
    // The anchor mark of the selected shapes as the last paint placed it, in the
    // pixels of page AnchorMarkPage; empty when no page shows one. Hit testing reads it.
    TRect AnchorMarkRect{};
    int32_t AnchorMarkPage = -1;
    // The anchor paragraph a running shape or anchor drag points at, and the page
    // it shows on (-1: no drag): the mark follows the drag there.
    const TPar* DraggedAnchorPar = nullptr;
    int32_t DraggedAnchorPage = -1;
    // Spotlight: on for this document; a refresh (recentre) asked for the next
    // paint; the range the running or last paint keeps clear (empty: none) and
    // whether it was cut to one column.
    bool SpotlightOn = false;
    bool SpotlightRefresh = false;
    TDocRange SpotlightRange{};
    bool SpotlightColumnRestricted = false;
    // Vertical distance to the other document of a side-by-side pair while their
    // scrolling is synchronised.
    int32_t PartnerOffset = 0;
    // Box pixel rectangles of built pages: the page each index held when the last
    // arrangement made them from twips, with the zoom, view mode and screen
    // resolution they were made for. Pages a re-pagination keeps are not walked
    // again when it arranges the pages (see ArrangeDocPagesAfterPagination).
    std::vector<const TPage*> PixelPages;
    int32_t PixelZoom = -1;
    int32_t PixelViewMode = -1;
    int32_t PixelDpi = -1;
};
TViewGeometryCache& GeometryCache(TDoc& Doc);
// Forgets the cached draft sizes of a document.
void InvalidateDraftSizes(TDoc& Doc);
// Whether the sizes changed since the last call that asked (the flag is cleared).
bool TakeDraftSizesChanged(TDoc& Doc);

// Left and right margins of a page in twips and in layout-zoomed pixels;
// mirrored margins swap on the second, fourth ... page.
void SideMarginsOfPage(const TDoc& Doc, const TPageParams& Params, int32_t PageIndex, int32_t& LeftTwips,
                       int32_t& RightTwips, int32_t& LeftPixels, int32_t& RightPixels);

// A page's place in document space (pixels) while it is not built: the
// arrangement estimates it from the last built page.
int32_t EstimatedPageCount(const TDoc& Doc);
bool EstimatedPageRect(const TDoc& Doc, int32_t Index, TRect& Out);

} // namespace qv

namespace qv {

// Places the pages in rows of document space (TDoc::ArrangePages): built pages
// get their pixel rectangle there, pages not built yet an estimated one, and the
// document extent and the scroll origin follow.
void ArrangeDocPages(TDoc& Doc);
// The arrangement at the end of a pagination that rebuilt the pages from
// KeptPages on: the pages before it are unchanged, so their box pixel rectangles
// are made again only when the zoom, view mode or resolution changed since they
// were last made. ForgetPagePixels drops that record for the pages from
// FirstPage on (called before they are released).
void ArrangeDocPagesAfterPagination(TDoc& Doc, int32_t KeptPages);
// The arrangement after the view only moved: the pages' places and the extent
// are made again, but a page's box pixel rectangles are kept when they were made
// for that same page, cut, zoom, view mode and resolution (a pagination or a
// full arrangement made them); other pages get theirs from twips.
void ArrangeDocPagesAfterScroll(TDoc& Doc);
void ForgetPagePixels(TDoc& Doc, int32_t FirstPage);
// The page's rectangle in document space (built or estimated); empty when none.
TRect DocPageRect(TDoc& Doc, int32_t Index);
// The first and last page index whose rectangle meets the view.
int32_t FirstVisiblePageIndex(TDoc& Doc);
int32_t LastVisiblePageIndex(TDoc& Doc);

} // namespace qv
