/*
 * Connects the spellcheck manager's word candidates to the completion popup and fills the word
 * index they need while the user pauses. OfferZuzedIrudCompletion shows or hides the popup, and
 * AcceptShownZuzedIrudCandidate puts the chosen word in the text, reached from the popup's
 * forwarded Enter or from the document window's hook. The idle step works in short slices and
 * wakes itself until the index reports no more work.
 */
#include "shell/ZuzedIrudShell.h"

#include "document/Doc.h"
#include "document/Services.h"
#include "layout/DocForm.h"
#include "layout/TypingPopups.h"
#include "proofing/SpellcheckManager.h"
#include "foundation/DialogSupport.h"
#include "shell/IdleWork.h"
#include "shell/Sounds.h"
#include "commands/Command.h"

namespace qv {

namespace {

constexpr int32_t ZsAutocorrectSound = 2200;

void ZsForwardKey(int32_t Key) {
    TDoc* Doc = ActiveDoc();
    // Accepting has already closed the lists. Any other key, or an Enter that accepted nothing,
    // closes them below.
    if (Key == 13 && Doc && AcceptShownZuzedIrudCandidate(*Doc)) return;
    HideTypingPopupLists();
}

} // namespace

void OfferZuzedIrudCompletion(TDoc& Doc, bool Allowed) {
    if (!Allowed || !SpellcheckManagerExists() || !Doc.Window) {
        HideWordCompletionPopup();
        return;
    }
    TSpellcheckManager& M = SpellcheckManager();
    // The search fills Candidates and PrefixOffset, which are read below, so it has to run first.
    M.FindZuzedIrudCandidates(&Doc);
    if (M.Candidates.empty()) {
        HideWordCompletionPopup();
        return;
    }
    ShowWordCompletionAtCaret(Doc, M.Candidates, M.PrefixOffset, ZsForwardKey);
}

bool AcceptShownZuzedIrudCandidate(TDoc& Doc) {
    if (!WordCompletionPopupShown() || !SpellcheckManagerExists()) return false;
    // The choice is taken as a string while the popup is still shown, since the lists are hidden
    // before the result is known to the caller.
    const std::string Chosen = WordCompletionChoice();
    const bool Done = SpellcheckManager().AcceptZuzedIrudCandidate(Doc, Chosen);
    HideTypingPopupLists();
    if (!Done) return false;
    Doc.AccumulateEditTime();
    if (SoundManager()) SoundManager()->KeepCurrentSound = false;
    PlayEventSound(ZsAutocorrectSound);
    return true;
}

void InstallZuzedIrudTyping() {
    TDocFormHooks& H = DocFormHooks();
    H.PopupListOpen = [](TDoc&) { return WordCompletionPopupShown(); };
    H.PopupListEnter = [](TDoc& Doc) { return AcceptShownZuzedIrudCandidate(Doc); };
    H.HideTypingPopups = [](TDoc&) { HideTypingPopupLists(); };
}

void ZuzedIrudIndexIdleStep() {
    TDoc* Doc = ActiveDoc();
    if (!Doc || !Doc->Window) return;
    if (!IdleSince(ZuzedIrudIndexPauseMs)) {
        // Typing goes first; the filling goes on in the next pause.
        IdleWork().WakeIn(ZuzedIrudIndexPauseMs);
        return;
    }
    // True asks for another slice 1 ms later; handing control back after each 4 ms slice lets
    // waiting keystrokes in.
    if (ZuzedIrudIndexSlice(*Doc, ZuzedIrudIndexSliceMs)) IdleWork().WakeIn(1);
}

void InstallZuzedIrudIndexUpkeep() { IdleWork().AddIdleStep(TIdleStep::WordHighlightScan, ZuzedIrudIndexIdleStep); }

} // namespace qv
