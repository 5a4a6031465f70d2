// The writing target of a document.
#include "shell/WritingTarget.h"

#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/Options.h"
#include "shell/BackgroundWork.h"

#include <climits>

namespace qv {

bool HasWritingTarget(const TDoc& Doc) { return Doc.FileState.WritingTarget > 0; }

// INT_MAX in WritingTargetEnd is the mark for reached, and ApplyWritingTarget writes 0 there when
// it takes a new base. The mark counts only while a target is set, so a cleared target never reads
// as reached.
bool WritingTargetReached(const TDoc& Doc) {
    return HasWritingTarget(Doc) && Doc.FileState.WritingTargetEnd == INT_MAX;
}

TWritingTargetChoice ProposedWritingTarget(const TDoc& Doc) {
    TWritingTargetChoice C;
    if (HasWritingTarget(Doc)) {
        C.On = true;
        C.Amount = Doc.FileState.WritingTarget;
        C.Unit = Doc.FileState.WritingTargetKind;
    } else {
        C.Amount = Options.Internal.WritingTarget;
        C.Unit = Options.Internal.WritingTargetType;
    }
    // A unit outside 0 to 2, whether from the document or the options, falls back to words: a
    // stored 7 becomes 2.
    if (C.Unit < 0 || C.Unit > 2) C.Unit = 2;
    return C;
}

int32_t CountForTargetUnit(TDoc& Doc, int32_t Unit) {
    // The selection is put aside so that the whole document is counted.
    const TDocPos Caret = Doc.Caret;
    TCompoundFragment Saved;
    // The copy is put back on both the normal and the throwing path, so a failed count does not
    // cost the user the selection.
    Saved.AssignMemory(*Doc.Selection);
    Doc.Selection->Clear();
    TDocStatistics S;
    try {
        TStateSwitchGuard Quick(Doc, dsQuickWordCount, true);
        Doc.GetStatistics(false, S);
    } catch (...) {
        Doc.Selection->AssignMemory(Saved);
        throw;
    }
    Doc.Selection->AssignMemory(Saved);
    Doc.Caret = Caret;
    switch (Unit) {
    case 0: return S.Counts[scCharsWithoutSpaces];
    case 1: return S.Counts[scCharsWithSpaces];
    default: return S.Counts[scWords];
    }
}

bool ApplyWritingTarget(TDoc& Doc, const TWritingTargetChoice& Choice) {
    TDocFileState& F = Doc.FileState;
    if (Choice.On) {
        // Tested before any field is written, so a refusal leaves document and options as they
        // were: 9 is refused, 10 is accepted.
        if (Choice.Amount < WritingTargetMin || Choice.Amount > WritingTargetMax) return false;
        const int32_t Unit = Choice.Unit < 0 || Choice.Unit > 2 ? 2 : Choice.Unit;
        // Raising 500 words to 800 keeps the base and so the progress; a new target or another
        // unit needs a fresh count, since counts in different units cannot be compared.
        if (!HasWritingTarget(Doc) || Unit != F.WritingTargetKind) {
            F.WritingTargetEnd = 0;   // not reached
            F.WritingTargetRelTo = CountForTargetUnit(Doc, Unit);
        }
        F.WritingTarget = Choice.Amount;
        F.WritingTargetKind = Unit;
        Options.Internal.WritingTarget = Choice.Amount;
        Options.Internal.WritingTargetType = uint8_t(Unit);
        // The count starts again from the end.
        BackgroundState(Doc).StatisticsCursor = INT_MAX;
    } else {
        // The options keep the last amount and unit, which ProposedWritingTarget offers next time.
        F.WritingTarget = 0;
    }
    RequestUIUpdate();
    return true;
}

void ClearReachedWritingTarget(TDoc& Doc) {
    if (WritingTargetReached(Doc)) Doc.FileState.WritingTarget = 0;
}

} // namespace qv
