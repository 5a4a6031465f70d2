/*
 * Connects the spellcheck manager to the windows, menus, commands and idle work around it.
 * InstallSpellingAsYouType fills tables of hooks, whose functions look the manager up when they
 * are called. The word menu, its actions and the spelling commands share the manager's
 * WordAtCaret: the menu's query refreshes it, and the actions then use indexes into its
 * suggestions and dictionaries. Two flags join distant callers: a pending request that the idle
 * step serves, and a quiet mark held during a session on one word. A separate tally, advanced in
 * small steps, finds the spellchecker that suits a document best.
 */
#include "shell/SpellingShell.h"

#include "document/Doc.h"
#include "document/Formats.h"
#include "document/Par.h"
#include "document/Services.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/SharedControlsW.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "platform/Locale.h"
#include "layout/DocForm.h"
#include "layout/DocFormMouse.h"
#include "layout/SpellingPaint.h"
#include "layout/TypingPopupForm.h"
#include "proofing/Autocorrect.h"
#include "proofing/AutocorrectEngine.h"
#include "proofing/AdjustWordCaseFrm.h"
#include "proofing/ChooseLangForm.h"
#include "proofing/DefLangForm.h"
#include "proofing/SpellcheckForm.h"
#include "proofing/SpellcheckManager.h"
#include "commands/Command.h"
#include "commands/FormatCommandServices.h"
#include "commands/ToolsCommands.h"
#include "shell/BackgroundWork.h"
#include "shell/DocDisp.h"
#include "shell/IdleWork.h"
#include "shell/MainForm.h"
#include "shell/StatusBar.h"
#include "shell/ZuzedIrudShell.h"

#include <algorithm>
#include <climits>
#include <map>

namespace qv {

namespace {

// Set by RequestShowNextMisspelling and cleared by the idle step once an item was shown or no more
// is to be expected.
bool SsShowNextPending = false;
// The command manager's quiet mark of a session on one word (command 822).
bool SsQuietSession = false;

// The wrong-language check of the background work: the words of the main text
// stories, from their end back in windows of up to 32 characters, each tried on
// every installed spellchecker. A spellchecker not loaded yet is loaded by a step
// of its own.
struct TSsLanguageTally {
    int32_t Par = -1, Offset = 0;                       // the end of the next window
    std::vector<std::pair<uint32_t, int32_t>> Marks;    // language, words it would mark
    size_t LoadsTried = 0;                              // spellcheckers whose loading was tried
};
// Keyed by address, which is compared and not followed. An entry lasts until SsBestSpellchecker
// reads and erases it.
std::map<const TDoc*, TSsLanguageTally> SsLanguageTallies;
constexpr int32_t SsLanguageWindow = 32;

bool SsWrongLanguageStep(TDoc& Doc, int32_t& Pos) {
    if (!SpellcheckManagerExists()) return true;
    TSpellcheckManager& Manager = SpellcheckManager();
    TSsLanguageTally& T = SsLanguageTallies[&Doc];
    // INT_MAX in Pos asks for a fresh start; afterwards Pos counts the windows done. A result of
    // true means finished, false asks for another call.
    if (Pos == INT_MAX) {
        T = TSsLanguageTally{};
        // The scan begins at the last paragraph of the endnotes, held to the last one of the
        // document. Without paragraphs Par is -1 and the scan ends without reading text.
        T.Par = std::min(Doc.LastParOfStory(stEndnotes), Doc.ParCount() - 1);
        T.Offset = T.Par >= 0 ? Doc.ParLength(T.Par) : 0;
        for (const auto& Checker : Manager.Spellcheckers)
            if (Checker) T.Marks.push_back({Checker->Language, 0});
        Pos = 0;
    }
    // One call loads at most one spellchecker and then returns. Counting starts after this loop
    // has run out, so that every entry left in Marks is tried on the same words.
    while (T.LoadsTried < T.Marks.size()) {
        const uint32_t Language = T.Marks[T.LoadsTried++].first;
        const TSpellchecker* Checker = Manager.FindSpellchecker(Language, false);
        if (Checker && Checker->Initialized) continue;
        // One that does not load takes no part.
        if (!Manager.FindSpellchecker(Language, true)) {
            // The failed entry is erased and the index stepped back onto the one that takes its
            // place: with entries A, B, C and B failing, LoadsTried goes from 2 to 1 and C is
            // tried next.
            T.Marks.erase(T.Marks.begin() + std::ptrdiff_t(--T.LoadsTried));
            continue;
        }
        return false;
    }
    if (T.Par < 0 || !ProofingQueries().FindWordFrom || !ProofingQueries().AcceptsWord) return true;
    const TPar* Par = Doc.Par(T.Par);
    // From an Offset of 100 the windows start at 68, 36, 4 and 0, the last being shorter.
    const int32_t Start = std::max(0, T.Offset - SsLanguageWindow);
    for (int32_t At = Start; Par && At < T.Offset;) {
        int32_t WordStart = 0;
        uint16_t Language = 0;
        const int32_t Length = ProofingQueries().FindWordFrom(Doc, T.Par, At, WordStart, Language);
        if (Length <= 0 || WordStart >= T.Offset) break;
        // The word found may be the one the place stands in: the scan always
        // moves on, or a word before the place would hold it for ever.
        const int32_t Next = WordStart + Length;
        if (Next <= At) {
            ++At;
            continue;
        }
        At = Next;
        if (Language == NoProofingLanguage) continue;
        AnsiString Word;
        for (int32_t O = WordStart; O < WordStart + Length; ++O) Word += char(Par->CharAt(O));
        // The word is put to every spellchecker left in Marks, whatever language the text is
        // formatted in; a refusal adds one mark.
        for (auto& [Checker, Count] : T.Marks)
            if (!ProofingQueries().AcceptsWord(uint16_t(Checker), Word)) ++Count;
    }
    T.Offset = Start;
    // At offset 0 the scan moves to the end of the paragraph before. An empty paragraph has no
    // window to scan and still uses up one step. Par reaches -1 after paragraph 0, which ends the
    // scan.
    if (T.Offset == 0 && --T.Par >= 0) T.Offset = Doc.ParLength(T.Par);
    ++Pos;
    return T.Par < 0;
}

// The spellchecker that would mark fewest words; on a tie the user's own language.
void SsBestSpellchecker(TDoc& Doc, int32_t& BestLanguage, int32_t& BestMarks, std::string& Name) {
    const auto Found = SsLanguageTallies.find(&Doc);
    BestLanguage = 0;
    BestMarks = INT_MAX;
    if (Found != SsLanguageTallies.end()) {
        const uint32_t Own = GetUserDefaultLangID();
        // With French 3, English 3 and English as the user's language, English wins in either
        // order: it replaces an equal count found earlier and is not replaced by an equal one
        // found later.
        for (const auto& [Language, Count] : Found->second.Marks)
            if (Count < BestMarks || (Count == BestMarks && Language == Own)) {
                BestLanguage = int32_t(Language);
                BestMarks = Count;
            }
        // Erasing makes the result good for one call; a second call without a new scan gives
        // language 0, INT_MAX marks and an empty name.
        SsLanguageTallies.erase(Found);
    }
    Name = BestLanguage != 0 ? LangManager().GetLanguageName(BestLanguage) : std::string();
}

bool SsParChecked(TDoc& Doc, int32_t Par) {
    TPar* P = Doc.Par(Par);
    // A missing paragraph counts as unchecked, so callers that get true may use Doc.Par(Par)
    // without a null test of their own.
    return P && P->SpellRangeIsChecked(0, P->Length());
}

// The misspelt word at the caret as the spelling context menu wants it.
bool SsMisspellingAtCaret(TDoc& Doc, TMisspellingState& State) {
    if ((Options.SpellcheckFlags2 & 0x180) != 0x180 || !SpellcheckManagerExists()) return false;
    TSpellcheckManager& M = SpellcheckManager();
    // The word still being typed is checked first, then WordAtCaret is refreshed; the reference
    // taken below would otherwise show an earlier word.
    M.CheckPendingWord(Doc, true);
    M.CheckWordAtCaret(&Doc);
    const TMisspeltWordAtCaretPos& W = M.WordAtCaret;
    if (W.Length <= 0) return false;
    State.Misspelled = W.Misspelt;
    State.DoubledWord = W.Doubled;
    State.NoSpellchecker = W.NoSpellchecker && W.Language != 1024;
    State.Language = W.Language;
    if (W.Spellchecker) {
        // Suggestions and dictionaries keep the manager's order, as the menu actions get back an
        // index into the same lists.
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
    // A copy, because selecting and replacing may refresh WordAtCaret while Spellcheck still holds
    // a pointer to the chosen suggestion.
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
    // This comes last, since the pair above is read from WordAtCaret by reference and the
    // replacement may change that word.
    SsReplace(Index);
}

void SsSetLanguage(uint16_t Language) {
    TDoc* Doc = ActiveDoc();
    if (!Doc || !SpellcheckManagerExists()) return;
    const TMisspeltWordAtCaretPos& W = SpellcheckManager().WordAtCaret;
    if (W.Length <= 0) return;
    TPooledFragment Range = AcquirePooledFragment();
    Range->SetSingleRange(W.Par, W.Offset, W.Par, W.Offset + W.Length);
    // Starts from ClearCharFormat and sets the language alone. The edit gets the word's range
    // explicitly, so the user's selection is not touched to name it.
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
    // A yes creates nothing here: the list is still empty, and the callers then pass -1 as the
    // dictionary index.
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

// Whether the word at the caret carries a misspelling mark of the background
// check and, with a selection, the selection is exactly that word.
bool SsCaretOnMarkedWord(TDoc& Doc) {
    const TPar* P = Doc.Par(Doc.Caret.Par);
    if (!P || (Options.SpellcheckFlags2 & 0x180) != 0x180) return false;
    for (const TSpellMark& K : P->Side().SpellMarks) {
        // Both ends count, so for a mark from 10 to 15 the caret qualifies from 10 up to 15, right
        // behind the last letter, and not at 16.
        if (K.Value != SpellMarkMisspelt || Doc.Caret.Offset < K.Key1 || Doc.Caret.Offset > K.Key2) continue;
        if (!Doc.HasSelection()) return true;
        if (!Doc.HasSingleSelection()) return false;
        const TDocRange& R = *Doc.Selection->GetRange(0);
        return R.Start.Par == Doc.Caret.Par && R.End.Par == Doc.Caret.Par && R.Start.Offset == K.Key1 &&
               R.End.Offset == K.Key2;
    }
    return false;
}

void SsSpellcheck() {
    TDoc* Doc = CurrentDoc();
    if (!Doc) return;
    TSpellcheckManager& M = SpellcheckManager();
    M.CheckPendingWord(*Doc, true);
    M.Spellcheck(*Doc, smSession);
}

// The finding's range selected (no interface refresh, replacing the selection).
void SsSelectFinding(TDoc& Doc, int32_t Par, int32_t Offset, int32_t Length) {
    TStateSwitchGuard Quiet(Doc, dsNoSelectionRepaint, true);
    Doc.SelectRange(Par, Offset, Par, Offset + Length, 0);
}

void SsSpellcheckWord() {
    TDoc* Doc = CurrentDoc();
    if (!Doc) return;
    TSpellcheckManager& M = SpellcheckManager();
    if (M.WordAtCaret.Length <= 0) M.CheckWordAtCaret(Doc);
    // Copied because the session below may move WordAtCaret on, and the place is needed again
    // afterwards for the caret.
    const TMisspeltWordAtCaretPos W = M.WordAtCaret;
    if (W.Length > 0) SsSelectFinding(*Doc, W.Par, W.Offset, W.Length);
    // Bit 0 is cleared beforehand so that, when it is tested after the session, it tells of this
    // session and not of an earlier one.
    M.Flags &= uint8_t(~1u);
    // CommandsQuiet and the SessionQuiet hook report this mark while the one-word session runs; it
    // is down again before a whole-document session may follow.
    SsQuietSession = true;
    SsSpellcheck();
    SsQuietSession = false;
    // The session can shorten or remove text, so the paragraph is tested and the offset held to
    // its length: a word at 20 in a paragraph cut to 12 puts the caret at 12.
    if (W.Length > 0 && W.Par < Doc->ParCount()) Doc->MoveCaretTo(W.Par, std::min(W.Offset, Doc->ParLength(W.Par)), 4, -1);
    // Change All asked for the whole document.
    if (M.Flags & 1) {
        M.Flags &= uint8_t(~1u);
        SsSpellcheck();
    }
}

void SsDeleteDoubledWord() {
    TDoc* Doc = CurrentDoc();
    if (!Doc || !SpellcheckManagerExists()) return;
    const TMisspeltWordAtCaretPos& W = SpellcheckManager().WordAtCaret;
    if (!W.Doubled || W.Length <= 0) return;
    // Command 3200 is given no range, so the word must be selected before it is executed.
    SsSelectFinding(*Doc, W.Par, W.Offset, W.Length);
    CommandManager().ExecuteCommand(3200);
}

void SsRunSpellingCommand(int32_t Id) {
    TDoc* Doc = CurrentDoc();
    if (!Doc) return;
    TSpellcheckManager& M = SpellcheckManager();
    switch (Id) {
    case 800: SsSpellcheck(); return;
    case 813: {
        // The word the menu was opened for, else the one at the caret now.
        if (M.WordAtCaret.Length <= 0 || M.WordAtCaret.Par != Doc->Caret.Par) M.CheckWordAtCaret(Doc);
        const TMisspeltWordAtCaretPos& W = M.WordAtCaret;
        if (W.Spellchecker) W.Spellchecker->IgnoreAll(W.Doubled ? W.DoubledText : W.Word);
        return;
    }
    case 814:
        // The session lexicon is emptied before the marks are reset, so that a check made after
        // the reset no longer finds its words there.
        if (TSpellchecker* S = M.WordAtCaret.Spellchecker)
            if (S->SessionLexicon) S->SessionLexicon->SetWords({});
        M.ResetSpellMarks();
        Doc->RepaintSpellMarks();
        return;
    case 816:
        // A word kept from another paragraph than the caret's is out of date: with the word in
        // paragraph 4 and the caret in 7, it is looked up again.
        if (M.WordAtCaret.Length <= 0 || M.WordAtCaret.Par != Doc->Caret.Par) M.CheckWordAtCaret(Doc);
        SsAddToDictionary(0);
        return;
    case 817:
        if (M.WordAtCaret.Length <= 0) M.CheckWordAtCaret(Doc);
        SsEditDictionary(0);
        return;
    case 819:
        if (ToolsCommandServices().RunAutocorrectOptions)
            ToolsCommandServices().RunAutocorrectOptions(M.WordAtCaret.Language, M.WordAtCaret.Word);
        return;
    case 822: SsSpellcheckWord(); return;
    case 840: SsDeleteDoubledWord(); return;
    case 845: RequestShowNextMisspelling(); return;
    default: return;
    }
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
    // A State of 6 or more falls back to the first text.
    return Texts[State < 6 ? State : 0];
}

uint8_t DocSpellingState(TDoc& Doc) {
    if (!(Options.SpellcheckFlags2 & 0x80)) return ssOff;
    const TBackgroundDocState& S = BackgroundState(Doc);
    // The option is on by now, so a stored ssOff means not started yet rather than disabled. In
    // phase 5 another stored state is reported as running.
    if (Doc.SpellScanPhase == 5) return S.SpellState == ssOff ? uint8_t(ssNotStarted) : uint8_t(ssRunning);
    return S.SpellState == ssOff ? uint8_t(ssNotStarted) : S.SpellState;
}

void RequestShowNextMisspelling() { SsShowNextPending = true; }

bool CommandsQuiet() { return SsQuietSession; }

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
    Sv.FrameEnabled = [] { return MainForm() && MainForm()->AcceptsInput(); };
    Sv.SpellingGuardHeld = [] { return SpellcheckManagerExists() && SpellcheckManager().Running(); };
    Sv.InPrintPreview = [](TDoc& Doc) { return Doc.PrintPreview; };
    Sv.CheckPendingWord = [](TDoc& Doc) {
        if (SpellcheckManagerExists()) SpellcheckManager().CheckPendingWord(Doc, true);
    };
    Sv.ParHidden = [](TDoc& Doc, int32_t Par) { return Doc.IsParHidden(Par); };
    Sv.ParMarksValid = [](TDoc& Doc, int32_t Par, bool& Misspelt, bool& Unknown) {
        // The two flags are written for a checked paragraph alone; after false the caller must not
        // read them.
        if (!SsParChecked(Doc, Par)) return false;
        const uint32_t Count = Doc.Par(Par)->Side().SpellMarkCount;
        Misspelt = (Count & SpellMarkHasOtherValue) != 0;
        Unknown = (Count & SpellMarkHasWordValue) != 0;
        return true;
    };
    // Needs an existing manager, so BackgroundSpelling has to be true before this is called.
    Sv.SpellSlice = [](TDoc& Doc, int32_t Par) { SpellcheckManager().SpellSlice(Doc, Par); };
    Sv.ParMarkCount = [](TDoc& Doc, int32_t Par) {
        return SsParChecked(Doc, Par) ? int32_t(Doc.Par(Par)->Side().SpellMarkCount & SpellMarkCountMask) : 0;
    };
    Sv.SpellcheckerCount = [] { return SpellcheckManagerExists() ? int32_t(SpellcheckManager().Spellcheckers.size()) : 0; };
    // The Language dialog marks the languages that have a dictionary.
    LanguageHasDictionary() = [](int32_t Language) { return HasSpellchecker(uint16_t(Language)); };
    // The two work as a pair through SsLanguageTallies: steps until one returns true, then
    // BestSpellchecker, which reads and erases the counts.
    Sv.WrongLanguageStep = SsWrongLanguageStep;
    Sv.BestSpellchecker = SsBestSpellchecker;

    // AutoCorrect first (it may change the word spelling then looks at), with its
    // sound when it changed something.
    // Then word completion, unless AutoCorrect changed the text.
    DocFormHooks().AfterTypedCharacter = [](TDoc& Doc, uint8_t Char, bool EditDone) {
        // Placing the caret forgets the word being typed, and the typing edit of a
        // separator and the AutoCorrect edit both place it: the word that ends right
        // before the separator is still the one to check (and to learn from).
        static const TDoc* LastDoc = nullptr;
        // Holds the word as it stood after the previous character, across calls. LastDoc is
        // compared and not followed, so it may outlive its document.
        static TDoc::TMisspeltWord Last;
        static bool LastKnown = false;
        // A word at 10 with length 5 ends at 15; typing a space puts the caret at 16, and 15
        // equals 16 - 1, so the word is restored. After a caret move elsewhere the sums differ and
        // nothing is brought back.
        if (EditDone && !Doc.MisspeltWordKnown && LastKnown && LastDoc == &Doc && Last.Par == Doc.Caret.Par &&
            Last.Offset + Last.Length == Doc.Caret.Offset - 1) {
            Doc.MisspeltWordKnown = true;
            Doc.MisspeltWordAtCaret = Last;
        }
        const bool Known = Doc.MisspeltWordKnown;
        const TDoc::TMisspeltWord Word = Doc.MisspeltWordAtCaret;
        const bool Corrected = EditDone && AutocorrectAfterTyping(Doc, Char);
        // AutoCorrect can forget the word without correcting it, so it is put back from the copies
        // made above. After a correction the old offsets may no longer fit the text, and the word
        // stays forgotten.
        if (!Corrected && Known && !Doc.MisspeltWordKnown) {
            Doc.MisspeltWordKnown = true;
            Doc.MisspeltWordAtCaret = Word;
        }
        if (Corrected && DocFormHooks().PlayEvent) DocFormHooks().PlayEvent(2200);
        // Runs after AutoCorrect and the restoring above, so that it sees the final text and the
        // word just finished.
        if (EditDone && SpellcheckManagerExists()) SpellcheckManager().TypedCharacter(Doc, Char);
        LastDoc = &Doc;
        LastKnown = Doc.MisspeltWordKnown;
        Last = Doc.MisspeltWordAtCaret;
        // Typed "*name" lists the clips of that name; word completion waits while it does.
        const bool Clips = EditDone && (Options.ClipLib.Flags & 0x4) && ShowClipNamePopupAtCaret(Doc);
        // The call is made for every typed character, with false when no completion is wanted: no
        // edit, a clip list on show, a correction, or dsOvertypeMultiSelection switched on.
        OfferZuzedIrudCompletion(Doc, EditDone && !Clips && !Corrected && !Doc.Switch(dsOvertypeMultiSelection));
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
        // The request stays open while nothing was shown and the background check still runs, so a
        // later idle pass tries again; without a document, or with the check not running, it is
        // given up.
        if (Shown || !Doc || DocSpellingState(*Doc) != ssRunning) SsShowNextPending = false;
    });

    // The spelling session and its dialogs.
    Hooks.ShowSpellingDialog = ShowSpellingDialog;
    Hooks.AskWordCapitalization = RunAdjustWordCaseDialog;
    Hooks.ChooseLanguage = [](int32_t& Language) {
        return RunChooseLangDialog(Language, clReportUnchanged, "Language", 16000);
    };
    Hooks.RunCommand = [](int32_t Id) { CommandManager().ExecuteCommand(Id); };
    Hooks.SessionQuiet = [] { return SsQuietSession; };
    Hooks.ChangeTemplate = [](const std::string& Question, const std::function<void(TDoc& Template)>& Change) {
        return DocDispatcher() && DocDispatcher()->ChangeTemplate(Question, Change);
    };
    TToolsCommandServices& Tools = ToolsCommandServices();
    Tools.RunSpellingCommand = SsRunSpellingCommand;
    Tools.SpellingWordMarked = [] {
        TDoc* Doc = CurrentDoc();
        return Doc && SpellcheckManagerExists() && SsCaretOnMarkedWord(*Doc);
    };
    Tools.ResetSpellMarks = [] {
        if (SpellcheckManagerExists()) SpellcheckManager().ResetSpellMarks();
    };
    TFormatCommandServices& Format = FormatCommandServices();
    Format.RunChooseLangDialog = [](int32_t& Language, int32_t HelpTopic) {
        return RunChooseLangDialog(Language, 0, "Language", HelpTopic);
    };
    Format.ShowDefaultLanguageDialog = RunDefaultLanguageDialog;
    StatusBarHooks().NextSpellingItem = [] {
        // A click on the status bar acts at once, whereas command 845 leaves a request for the
        // idle step.
        if (SpellcheckManagerExists()) SpellcheckManager().ShowNextMisspelling();
    };

    // A message box suspends spelling as you type; painting keeps checking lines.
    MessageBoxServices().SetSpellcheckPaused = [](bool Paused) {
        if (!SpellcheckManagerExists()) return;
        uint8_t& Flags = SpellcheckManager().Flags;
        // One bit alone is changed, so the others, such as bit 0 used by SsSpellcheckWord,
        // survive. It is a flag and not a count: the first false ends the pause.
        Flags = Paused ? uint8_t(Flags | 4) : uint8_t(Flags & ~4);
    };
}

} // namespace qv
