#include "shell/SpellingShell.h"

#include "document/Doc.h"
#include "document/Formats.h"
#include "document/Par.h"
#include "document/Services.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "layout/DocForm.h"
#include "layout/DocFormMouse.h"
#include "layout/SpellingPaint.h"
#include "proofing/Autocorrect.h"
#include "proofing/AutocorrectEngine.h"
#include "proofing/SpellcheckManager.h"
#include "shell/BackgroundWork.h"
#include "shell/IdleWork.h"

namespace qv {

namespace {

bool SsShowNextPending = false;

bool SsParChecked(TDoc& Doc, int32_t Par) {
    TPar* P = Doc.Par(Par);
    return P && P->SpellRangeIsChecked(0, P->Length());
}

// The misspelt word at the caret as the spelling context menu wants it.
bool SsMisspellingAtCaret(TDoc& Doc, TMisspellingState& State) {
    if ((Options.SpellcheckFlags2 & 0x180) != 0x180 || !SpellcheckManagerExists()) return false;
    TSpellcheckManager& M = SpellcheckManager();
    M.CheckPendingWord(Doc, true);
    M.CheckWordAtCaret(&Doc);
    const TMisspeltWordAtCaretPos& W = M.WordAtCaret;
    if (W.Length <= 0) return false;
    State.Misspelled = W.Misspelt;
    State.DoubledWord = W.Doubled;
    State.NoSpellchecker = W.NoSpellchecker && W.Language != 1024;
    State.Language = W.Language;
    if (W.Spellchecker) {
        for (const std::string& S : W.Suggestions) State.Suggestions.push_back(W.Spellchecker->ToWide(S));
        for (const TLexiconEntry& E : W.Spellchecker->EditableLexicons) State.Dictionaries.push_back(E.FileName);
    }
    return true;
}

// Selects the word the menu was opened for.
void SsSelectWord(TDoc& Doc, const TMisspeltWordAtCaretPos& W) {
    Doc.SelectRange(W.Par, W.Offset, W.Par, W.Offset + W.Length, 0);
}

void SsReplace(size_t Index) {
    TDoc* Doc = ActiveDoc();
    if (!Doc || !SpellcheckManagerExists()) return;
    TSpellcheckManager& M = SpellcheckManager();
    const TMisspeltWordAtCaretPos W = M.WordAtCaret;
    if (Index >= W.Suggestions.size() || W.Length <= 0) return;
    {
        TStateSwitchGuard Quiet(*Doc, dsNoSelectionRepaint, true);
        SsSelectWord(*Doc, W);
    }
    M.Spellcheck(*Doc, smReplace, nullptr, &W.Suggestions[Index]);
}

void SsAddAutoCorrect(size_t Index) {
    if (!SpellcheckManagerExists()) return;
    const TMisspeltWordAtCaretPos& W = SpellcheckManager().WordAtCaret;
    if (Index >= W.Suggestions.size() || !W.Spellchecker) return;
    if (TAutocorrectManager* A = AutocorrectManager())
        A->GetLangOptions(W.Language).SetPair(W.Word, W.Spellchecker->ToWide(W.Suggestions[Index]));
    SsReplace(Index);
}

void SsSetLanguage(uint16_t Language) {
    TDoc* Doc = ActiveDoc();
    if (!Doc || !SpellcheckManagerExists()) return;
    const TMisspeltWordAtCaretPos& W = SpellcheckManager().WordAtCaret;
    if (W.Length <= 0) return;
    TPooledFragment Range = AcquirePooledFragment();
    Range->SetSingleRange(W.Par, W.Offset, W.Par, W.Offset + W.Length);
    TCharFormat F = ClearCharFormat;
    F[csLanguage] = Language;
    TDocRange None{};
    uint8_t Flags = 0;
    Doc->PerformEdit(2, {Range.get(), &None, &F, &Flags});
}

TSpellchecker* SsWordSpellchecker() {
    return SpellcheckManagerExists() ? SpellcheckManager().WordAtCaret.Spellchecker : nullptr;
}

// Without a user dictionary the user is asked to make one first.
bool SsDictionaryReady(TSpellchecker& S) {
    if (!S.EditableLexicons.empty()) return true;
    const std::string Question = FormatMessage(
        "No custom dictionary is currently available for this language (%s). Would you like to create one?",
        GetLanguageDisplayName(S.Language));
    return ShowMessageBox(Question, mkConfirmation, mbsYesNo) == mrYes;
}

void SsAddToDictionary(size_t Index) {
    TSpellchecker* S = SsWordSpellchecker();
    if (!S || !SsDictionaryReady(*S)) return;
    const TMisspeltWordAtCaretPos& W = SpellcheckManager().WordAtCaret;
    const int32_t Dictionary = S->EditableLexicons.empty() ? -1 : int32_t(Index);
    S->AddToUserDictionary(W.Doubled ? W.DoubledText : W.Word, Dictionary);
}

void SsEditDictionary(size_t Index) {
    TSpellchecker* S = SsWordSpellchecker();
    if (!S || !SsDictionaryReady(*S)) return;
    S->EditUserDictionary(S->EditableLexicons.empty() ? -1 : int32_t(Index));
}

} // namespace

const char* SpellingStatusText(uint8_t State) {
    static const char* const Texts[6] = {
        "Automatic spellchecking disabled",
        "Click to start automatic spellchecking",
        "Automatic spellchecking complete. No misspelling to report",
        "Automatic spellchecking complete. Some words have no identifiable language (<none> marking)\ror belong to "
        "a language with no installed spellchecker.\r\rClick to move on to the next item",
        "Automatic spellchecking complete. Potential misspellings detected.\r\rClick to move on to the next item",
        "Automatic spellchecking in progress"};
    return Texts[State < 6 ? State : 0];
}

uint8_t DocSpellingState(TDoc& Doc) {
    if (!(Options.SpellcheckFlags2 & 0x80)) return ssOff;
    const TBackgroundDocState& S = BackgroundState(Doc);
    if (Doc.SpellScanPhase == 5) return S.SpellState == ssOff ? uint8_t(ssNotStarted) : uint8_t(ssRunning);
    return S.SpellState == ssOff ? uint8_t(ssNotStarted) : S.SpellState;
}

void RequestShowNextMisspelling() { SsShowNextPending = true; }

void InstallSpellingAsYouType() {
    TSpellcheckHooks& Hooks = DefaultSpellcheckHooks();
    Hooks.DocSpellState = [](TDoc& Doc, bool& MisspeltFound) {
        MisspeltFound = BackgroundState(Doc).FoundMisspellings;
        return DocSpellingState(Doc);
    };
    Hooks.ShowSpellingMenu = [](TDoc& Doc) {
        if (Doc.Window && Doc.Window->MouseInput) Doc.Window->MouseInput->ShowSpellingMenu(Doc.Caret);
    };

    LineSpellCheckHook() = [](TDoc& Doc, int32_t Par, int32_t Offset, int32_t Length) {
        return !SpellcheckManagerExists() || SpellcheckManager().CheckLineBeforePaint(Doc, Par, Offset, Length);
    };

    TSpellSliceServices& Sv = SpellSliceServices();
    Sv.BackgroundSpelling = [] { return (Options.SpellcheckFlags2 & 0x80) != 0 && SpellcheckManagerExists(); };
    Sv.SpellingGuardHeld = [] { return SpellcheckManagerExists() && SpellcheckManager().Running(); };
    Sv.InPrintPreview = [](TDoc& Doc) { return Doc.PrintPreview; };
    Sv.CheckPendingWord = [](TDoc& Doc) {
        if (SpellcheckManagerExists()) SpellcheckManager().CheckPendingWord(Doc, true);
    };
    Sv.ParHidden = [](TDoc& Doc, int32_t Par) { return Doc.IsParHidden(Par); };
    Sv.ParMarksValid = [](TDoc& Doc, int32_t Par, bool& Misspelt, bool& Unknown) {
        if (!SsParChecked(Doc, Par)) return false;
        const uint32_t Count = Doc.Par(Par)->SpellMarkCount;
        Misspelt = (Count & SpellMarkHasOtherValue) != 0;
        Unknown = (Count & SpellMarkHasWordValue) != 0;
        return true;
    };
    Sv.SpellSlice = [](TDoc& Doc, int32_t Par) { SpellcheckManager().SpellSlice(Doc, Par); };
    Sv.ParMarkCount = [](TDoc& Doc, int32_t Par) {
        return SsParChecked(Doc, Par) ? int32_t(Doc.Par(Par)->SpellMarkCount & SpellMarkCountMask) : 0;
    };
    Sv.SpellcheckerCount = [] { return SpellcheckManagerExists() ? int32_t(SpellcheckManager().Spellcheckers.size()) : 0; };

    // AutoCorrect first (it may change the word spelling then looks at), with its
    // sound when it changed something.
    DocFormHooks().AfterTypedCharacter = [](TDoc& Doc, uint8_t Char, bool EditDone) {
        if (EditDone && AutocorrectAfterTyping(Doc, Char) && DocFormHooks().PlayEvent) DocFormHooks().PlayEvent(2200);
        if (EditDone && SpellcheckManagerExists()) SpellcheckManager().TypedCharacter(Doc, Char);
    };

    TDocFormMouseHooks& Mouse = DocFormMouseHooks();
    Mouse.MisspellingAtCaret = SsMisspellingAtCaret;
    Mouse.RecentLanguages = [] {
        std::vector<uint16_t> Languages;
        for (int32_t L : LangManager().History) Languages.push_back(uint16_t(L));
        return Languages;
    };
    TSpellingMenuActions& A = Mouse.SpellingActions;
    A.Replace = SsReplace;
    A.AddAutoCorrect = SsAddAutoCorrect;
    A.SetLanguage = SsSetLanguage;
    A.AddToDictionary = SsAddToDictionary;
    A.EditDictionary = SsEditDictionary;
    A.LanguageName = [](uint16_t Language) { return std::string(GetLanguageDisplayName(Language)); };

    IdleWork().SetIdleStep(TIdleStep::NextSpellingItem, [] {
        if (!SsShowNextPending || !SpellcheckManagerExists()) return;
        TDoc* Doc = ActiveDoc();
        const bool Shown = SpellcheckManager().ShowNextMisspelling();
        if (Shown || !Doc || DocSpellingState(*Doc) != ssRunning) SsShowNextPending = false;
    });

    // A message box suspends spelling as you type; painting keeps checking lines.
    MessageBoxServices().SetSpellcheckPaused = [](bool Paused) {
        if (!SpellcheckManagerExists()) return;
        uint8_t& Flags = SpellcheckManager().Flags;
        Flags = Paused ? uint8_t(Flags | 4) : uint8_t(Flags & ~4);
    };
}

} // namespace qv
