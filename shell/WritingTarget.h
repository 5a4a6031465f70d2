#pragma once
// The writing target of a document: an amount of text the user means to add,
// counted in characters without spaces (unit 0), characters with spaces (1) or
// words (2). The base is the count when the target was set; the background
// statistics count the progress (shell/BackgroundWork.h). The Writing Target
// dialog edits it through these functions.
#include <cstdint>

namespace qv {

class TDoc;

constexpr int32_t WritingTargetMin = 10;
constexpr int32_t WritingTargetMax = 1000000;

struct TWritingTargetChoice {
    bool On = false;
    int32_t Amount = 500;
    int32_t Unit = 2;
};

// What the dialog shows: the document's target, else the last values set ("WritingTarget", "WritingTargetType").
TWritingTargetChoice ProposedWritingTarget(const TDoc& Doc);
bool HasWritingTarget(const TDoc& Doc);
bool WritingTargetReached(const TDoc& Doc);
// The whole document's count in the unit, with the selection put aside.
int32_t CountForTargetUnit(TDoc& Doc, int32_t Unit);
// Applies the dialog's choice (OK). False, and nothing changed, when the box is
// ticked and the amount is outside 10..1000000.
bool ApplyWritingTarget(TDoc& Doc, const TWritingTargetChoice& Choice);
// The status bar clears a reached target before the dialog opens.
void ClearReachedWritingTarget(TDoc& Doc);

// Runs the Writing Target dialog for the active document; true on OK.
bool RunWritingTargetDialog();

} // namespace qv
