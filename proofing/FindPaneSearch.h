#pragma once
// The Find pane's background search of one document: slices of about 100 ms
// driven by the idle handler, the hit records each document keeps (the hit
// ranges themselves live in the document's highlight state, so the painter can
// highlight them), and the short context text of every hit.
//
// The hits stored for one document are capped: a search that reaches the cap
// stops there, so a pattern that matches nearly every character of a long
// document never fills memory with records the results list could not show.
#include "document/DocPos.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace qv {

class TDoc;

// One more than the results list shows: a document that reaches it reports
// "Too many matches." and "Select All" stays off for it.
constexpr int32_t FindPaneHitCap = 32768;
constexpr int32_t FindPaneListableHits = 32767;

struct TFindPaneHits {
    // Per hit: the whole match (start paragraph, start offset, end paragraph,
    // end offset) and the context text.
    std::vector<std::array<int32_t, 4>> WholeMatches;
    std::vector<WideString> HitTexts;
    int32_t NextPar = 0;      // -1: the document is completely searched
    bool Collapsed = false;   // its block in the results list
};
TFindPaneHits& FindPaneHits(TDoc& Doc);
void ForgetFindPaneHits(TDoc& Doc);

// The hit ranges and whether they belong to the current pattern.
bool FindPaneHitsValid(TDoc& Doc);
const std::vector<TDocRange>& FindPaneHitRanges(TDoc& Doc);
// Empties the records, starts again at paragraph 0 and marks them valid.
void ResetFindPaneHits(TDoc& Doc);
bool FindPaneSearchComplete(TDoc& Doc);

// The clock of the pane and its searches (tests replace it).
std::function<uint32_t()>& FindPaneClock();
uint32_t FindPaneNow();

// One background slice: searches from the next paragraph for about SliceMs,
// ending at the first paragraph boundary after that (a paragraph it was inside
// when the time ran out is searched again whole by the next slice; the first
// paragraph of a slice is always finished), or when the cap is reached. The find text is compiled with the option byte's wildcard bit.
// The shared search state (option byte, scope, search range, SilentSearch)
// is put back as it was found. False when the pattern does not compile.
bool SearchDocSlice(TDoc& Doc, const WideString& FindText, uint32_t SliceMs = 100);

// The matcher compares characters through a table of the user's language (case
// and accents ignored), made on first use: about as long as a whole slice. The
// pane's idle step makes it in a step of its own (true when it is made now).
bool PrepareFindComparison();

// The context of a hit: the text before it (grey), the hit (bold) and the
// text after it (grey), each cut to about 32 characters.
WideString BuildHitText(TDoc& Doc, const TDocRange& Hit);
// One part of the context: mode 0 the text before, 1 the hit, 2 the text after.
WideString HitContextPart(TDoc& Doc, const TDocRange& Range, int32_t Mode);
// Cuts a text longer than 32 characters at a word boundary (keeping at least 9)
// and marks the cut with " ... ".
WideString ShortenHitContext(WideString Text, bool FromEnd);

} // namespace qv
