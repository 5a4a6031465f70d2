#pragma once
// Showing text for a moment without changing the document: the hover preview
// (a panel item under the mouse selects its text, scrolls to it and blinks a frame
// around it; moving away restores caret, selection and scroll position exactly),
// the highlight of the other occurrences of a selected word, and the Find panel's
// hits. The state lives per document (TDoc::Highlights); the idle handler drives
// the preview's stages and the occurrence search.
#include "document/DocPos.h"
#include "document/SearchScope.h"
#include "document/Forward.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qv {

struct THighlightState {
    // Hover preview.
    uint8_t Stage = 0;                 // 0 none, 1 requested, 2-6 shown (frame at 3 and 5)
    TPooledFragment Fragment{AcquireFragment()};
    TDocPos SavedCaret{};
    TPooledFragment SavedSelection{AcquireFragment()};
    TPoint SavedScroll{};
    bool SavedMarks = false;           // formatting marks were shown before the preview
    bool MarksWanted = false;
    bool Applied = false;
    uint32_t StageTime = 0;

    // Occurrences of the selected word.
    int32_t SearchCursor = -1;         // -1 idle, -2 finished, else the next paragraph
    int32_t FoundCount = 0;
    uint32_t SliceTime = 0;            // when the last slice ended; 0 none yet
    WideString Word;                   // with find codes
    TPooledFragment Occurrences{AcquireFragment()};
    TDocRange SavedRange{};            // the selected range while the occurrences are swapped in
    bool Swapped = false;

    // The search in this document.
    TDocSearchState Search;

    // Find-panel hits.
    bool HitsPresent = false;
    std::vector<TDocRange> Hits;
};
THighlightState& HighlightState(TDoc& Doc);

// Whether the preview draws its frame now (stages 3 and 5).
bool HoverFrameShown(TDoc& Doc);

// The idle handler's steps. Each returns true when it did something.
// Advances the hover preview when more than 500 ms passed since its last stage.
bool RunHoverPreviewStep(TDoc& Doc, uint32_t Now);
// Searches the next slice of paragraphs for the selected word (at most 100 ms a
// slice, slices at least 100 ms apart).
bool RunWordOccurrenceSearch(TDoc& Doc, uint32_t Now);
// Schedules a repaint when the find hits' visibility differs from the last paint.
bool CheckFindHitsShown(TDoc& Doc);

// What the Find panel tells: whether it is shown in the Control Board with its
// highlight-all mode on and the document among its documents. Without the panel
// no hits are ever visible.
using TFindPanelQuery = std::function<bool(const TDoc& Doc)>;
void SetFindPanelHighlightQuery(TFindPanelQuery Query);
// The Find panel hands over its matches in the document (replacing any before).
void SetFindHits(TDoc& Doc, const std::vector<TDocRange>& Hits);

// The search that finds the occurrences of a word in one paragraph (the matcher
// of the find patterns, which the shell installs); without it a plain
// case-insensitive whole-word search runs.
using TWordOccurrenceFinder =
    std::function<void(TDoc& Doc, int32_t Par, const WideString& Word, std::vector<TDocRange>& Hits)>;
void SetWordOccurrenceFinder(TWordOccurrenceFinder Finder);

// Whether a word's text (with find codes: the character after "^" is a code, not
// tested) holds at least one letter or digit.
bool WordHasLetterOrDigit(const WideString& Text);

} // namespace qv
