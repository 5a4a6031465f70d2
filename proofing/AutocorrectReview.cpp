/*
 * Runs the AutoCorrect rules over paragraphs by making a change as a real edit first and deciding
 * afterwards whether it stays. AutocorrectDocument collects paragraph indices and passes them one
 * by one to AutocorrectParagraph, which walks a paragraph twice with different rule sets. At a
 * suitable position ArRunRule performs the edit, takes the answer from stored decisions or from
 * the Ask hook, and keeps or undoes the change. AutocorrectRange uses the same walks without
 * questions. The steps share AcRunState and the record in AutocorrectLast(), which ArRunRule and
 * ReviewText read after a committed edit.
 */
#include "proofing/AutocorrectReview.h"

#include "document/Doc.h"
#include "document/Editing.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/PostEdit.h"
#include "document/Services.h"
#include "foundation/Options.h"
#include "foundation/Constants.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "platform/Locale.h"
#include "proofing/Autocorrect.h"
#include "proofing/AutocorrectEngine.h"

#include <algorithm>
#include <cstdio>

namespace qv {

TAutocorrectReviewHooks& AutocorrectReviewHooks() {
    // Built on the first call, so hooks can be installed at start-up whatever the order in which
    // static objects are set up.
    static TAutocorrectReviewHooks Hooks;
    return Hooks;
}

namespace {

// The values of one whole-document run.
struct TAcReviewRun {
    int32_t Changes = 0;
    bool Cancelled = false;
    bool AutoCorrectAll = false;
    bool Active = false;
    bool Gone = false;   // the document closed while the review waited
};
// Shared by all the functions below, because the walks do not pass it down. AutocorrectRange saves
// and restores it, so its own run leaves the values of a document run unchanged.
TAcReviewRun AcRunState;

WideString ArWide(const std::string& Utf8) { return Utf8ToWide(Utf8); }

WideString ArFormat(const char* Pattern, const WideString& A, const WideString& B = WideString()) {
    const WideString P = ArWide(Pattern);
    WideString Out;
    int32_t Used = 0;
    for (size_t I = 0; I < P.size(); ++I) {
        if (P[I] == u'%' && I + 1 < P.size() && P[I + 1] == u's') {
            Out += Used++ == 0 ? A : B;
            ++I;
        } else {
            Out += P[I];
        }
    }
    return Out;
}

// Kind 0 decisions of the run are kept per pair.
int32_t ArPairDecision(const TAutocorrectLangOptions& L, const std::string& Replace) {
    for (const auto& D : L.PairDecisions)
        if (D.first == Replace) return D.second;
    return 0;
}

// Overwrites the entry of a pair already decided, so ArPairDecision, which returns the first
// match, finds the newest decision. 1 accepts the pair, 2 rejects it, and a pair without an entry
// counts as 0, undecided.
void ArSetPairDecision(TAutocorrectLangOptions& L, const std::string& Replace, int32_t Decision) {
    for (auto& D : L.PairDecisions)
        if (D.first == Replace) {
            D.second = Decision;
            return;
        }
    L.PairDecisions.emplace_back(Replace, Decision);
}

bool ArIsSep(uint8_t C) { return C < 32 || WordSeparators.Contains(C); }

// The view flag of the formatting marks (command 6000).
constexpr int32_t ArSpecialSymbols = 0x40;

} // namespace

std::string AutocorrectCompleteText(int32_t Changes) {
    return "AutoCorrect complete.\r" + std::to_string(Changes) + " change(s) made.";
}

WideString ReviewText(int32_t Kind) {
    const TAutocorrectLast& Last = AutocorrectLast();
    switch (Kind) {
    case akPairs: {
        if (Last.SuperscriptStart >= 0) return u"Superscript the abbreviated part";
        WideString With = Last.MatchedWithText;
        // Three characters become one degree sign (0xB0), so the text shrinks with each round and
        // the search from the start comes to an end.
        for (size_t At; (At = With.find(u"^s^")) != WideString::npos;) With.replace(At, 3, 1, char16_t(0xB0));
        return ArFormat("Replace\r\"%s\" with\r\"%s\"", Cp1252ToWide(Last.MatchedReplaceText), With);
    }
    case akTwoCaps: return u"Correct two initial capitals";
    case akCapsLock: return u"Correct accidental use of CAPS LOCK key";
    case akSentenceCap: return u"Capitalize first letter of sentence";
    case akQuotes: {
        if (Last.TypedQuote == '\'') return ArFormat("Replace straight '\rwith curly %s", WideString(1, Last.NewQuote));
        static const char* const Styles[4] = {"“curly”", "«French»", "„German“", "»German guillemets«"};
        const TAutocorrectManager* M = AutocorrectManager();
        const TAutocorrectLangOptions* L = M ? M->FindLangOptions(Last.Language) : nullptr;
        return ArFormat("\"Straight\" quote\rReplace with %s quote", ArWide(Styles[L ? (L->Quotes & 3) : 0]));
    }
    case akSpareSpaces: return u"Spare space(s) or tab(s) - Remove";
    case akMissingSpaces: return u"Add missing space(s)";
    case akNonbreaking: return u"Replace ordinary space\rwith nonbreaking space";
    case akOrdinals: return u"Ordinal - Format abbreviation with superscript";
    case akFractions: return ArWide("Fraction - Format with super/sub script (½)");
    case akHyperlinks: return u"Format hyperlink";
    case akLists: return u"Replace manual bulleting or numbering with automatic";
    case akExtra1: case akExtra2: case akExtra3: {
        // 0x3FF keeps the primary language of a Windows language id, so 0x0409 and 0x0809 both
        // look for 0x09. Kind 12 reads caption 0; the count is tested before the caption is read,
        // and no match gives an empty text.
        for (const TAutocorrectExtraLang& E : AutocorrectExtraLangs)
            if (E.Lang == (Last.Language & 0x3FFu) && Kind - 12 < E.Count && E.Captions[Kind - 12])
                return ArWide(E.Captions[Kind - 12]);
        return WideString();
    }
    case akHorizontalLine: return u"Replace hyphens with horizontal line";
    default: return WideString();
    }
}

namespace {

// One rule at one position as its own edit; then the user's decision.
// Returns false when the run is to stop. Pos moves on past the change.
bool ArRunRule(TDoc& Doc, TDocPos& Pos, uint8_t Kind) {
    TAutocorrectLast& Last = AutocorrectLast();
    TAutocorrectManager* M = AutocorrectManager();
    TDocPos At = Pos;
    // PerformEdit reports through this switch whether the rule changed anything. It is cleared
    // first, since a value left by an earlier edit would pass for a change here.
    Doc.SetSwitch(dsEditCommitted, false);
    Doc.PerformEdit(26, {&At, &Kind});
    if (!Doc.Switch(dsEditCommitted)) return true;
    TAutocorrectLangOptions& L = M->GetLangOptions(Last.Language);
    // A reference, so an answer meant for all cases is stored in the rule's state: 0 asks, 1
    // accepts, 2 rejects.
    uint8_t& State = Last.RuleStates[Kind];
    int Answer = 0;
    // After AutoCorrect All nothing is asked any more. Undecided pairs are accepted, while pairs
    // and rules already rejected for the whole run stay rejected.
    if (AcRunState.AutoCorrectAll) {
        if (Kind == akPairs) Answer = ArPairDecision(L, Last.MatchedReplaceText) > 1 ? raReject : raAccept;
        else Answer = State == 1 ? raAccept : raReject;
    } else if (Kind == akPairs) {
        const int32_t Decision = ArPairDecision(L, Last.MatchedReplaceText);
        Answer = Decision == 0 ? 0 : Decision == 1 ? raAccept : raReject;
    } else {
        Answer = State == 1 ? raAccept : State == 2 ? raReject : 0;
    }
    // Nothing is decided yet. The change already stands in the document, so it is scrolled into
    // view for the user to see the result before answering.
    if (Answer == 0) {
        Doc.ScrollCaretIntoView(4);
        auto& Ask = AutocorrectReviewHooks().Ask;
        Answer = Ask ? Ask(Doc, ReviewText(Kind), Last.LastCorrectedWord, Last.Language, false) : raAccept;
        M->ReviewShown = true;
        if (Answer == 7) {
            // The document is gone: nothing of it may be touched any more.
            AcRunState.Gone = AcRunState.Cancelled = true;
            return false;
        }
    }
    switch (Answer) {
    case raAcceptAll:
        if (Kind == akPairs) ArSetPairDecision(L, Last.MatchedReplaceText, 1);
        else State = 1;
        break;
    case raAutoCorrectAll:
        for (uint8_t& S : Last.RuleStates)
            if (S == 0) S = 1;
        AcRunState.AutoCorrectAll = true;
        break;
    case raRejectAll:
        if (Kind == akPairs) ArSetPairDecision(L, Last.MatchedReplaceText, 2);
        else State = 2;
        break;
    default: break;
    }
    const bool Accept = Answer == raAccept || Answer == raAcceptAll || Answer == raAutoCorrectAll;
    if (Accept) {
        // The first kept change begins the undo step and later ones are chained to it.
        // AutocorrectRange starts with Changes = 1, so there even the first is chained to the edit
        // before.
        if (AcRunState.Changes > 0)
            if (TOperation* Op = Doc.NewestOperation()) Op->Flags |= ofChained;
        ++AcRunState.Changes;
        Pos = Doc.Caret;
        if (Kind == akMissingSpaces && Last.SpaceAddedBefore) ++Pos.Offset;
    } else {
        // The redo steps go too, so Redo cannot bring back a change the user refused.
        Doc.Undo(false);
        Doc.DiscardRedoSteps();
        // The spaces are back in the text; going on from their end keeps the walk from offering
        // the same run again.
        if (Kind == akSpareSpaces && Last.RemovedSpacesEnd >= 0) Pos.Offset = Last.RemovedSpacesEnd;
    }
    Doc.Selection->Clear();
    Doc.Caret = Pos;
    // No answer counts as Cancel. The change in question was undone above, while changes kept
    // earlier stay.
    if (Answer == raCancel || Answer == 0) {
        AcRunState.Cancelled = true;
        return false;
    }
    return true;
}

// The positions of the first walk: one character after a word (or the paragraph's end).
bool ArWordEndBefore(TPar& P, int32_t O) {
    // Take "the cat" with Length 8, the last place being the paragraph mark: TextEnd is 7. Offset
    // 4 passes because index 3 is a space and follows the e. Offset 8, the paragraph's end, looks
    // at the t at index 6. Below offset 2 there is no character at O - 2 to read.
    const int32_t TextEnd = P.Length() - 1;
    if (O < 2 || O > TextEnd + 1) return false;
    const uint8_t Before = P.CharAt(O - 2);
    if (O == TextEnd + 1) return !ArIsSep(Before) || WordSeparators.Contains(Before);
    // In a run of spaces only the first ends the word: "a", two spaces, "b" passes at offset 2 but
    // not at 3.
    return ArIsSep(P.CharAt(O - 1)) && !(P.CharAt(O - 2) == ' ' && P.CharAt(O - 1) == ' ');
}

constexpr uint32_t ArFirstWalkKinds = 0x1FF0F & ~(1u << akTable);   // 0-3, 8-16
constexpr uint32_t ArSecondWalkKinds = (1u << 4) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 11) | (1u << 16);

// Tries the allowed rules at the suitable offsets from 1 to the paragraph's end. The paragraph and
// its length are fetched anew at each step, since an edit may have changed them. False stops the
// run; true is also returned when a change led into another paragraph.
bool ArWalk(TDoc& Doc, int32_t ParIndex, bool First, uint32_t Allowed) {
    TDocPos Pos;
    MakePos(ParIndex, 1, Pos);
    while (Doc.Par(ParIndex) && Pos.Par == ParIndex && Pos.Offset <= Doc.ParLength(ParIndex)) {
        TPar& P = *Doc.Par(ParIndex);
        uint32_t Kinds = 0;
        if (First) {
            if (ArWordEndBefore(P, Pos.Offset)) {
                const uint8_t Two = P.CharAt(Pos.Offset - 2);
                if (Pos.Offset >= 2 && ArIsSep(Two)) {
                    Kinds = 1u << akPairs;
                    TDocPos A;
                    MakePos(ParIndex, Pos.Offset - 2, A);
                    const TDocSpan Url = Doc.UrlAt(A);
                    // The link must end with the character just tested: one starting at 4 with 16
                    // characters ends at 20 and fits only Pos.Offset 21.
                    if (Url.Count > 0 && Url.Pos.Offset + Url.Count == Pos.Offset - 1) Kinds |= 1u << akHyperlinks;
                } else {
                    Kinds = ArFirstWalkKinds;
                }
            }
        } else {
            const uint8_t C = P.CharAt(Pos.Offset - 1);
            if (Pos.Offset == P.Length() || ArIsSep(C)) Kinds = ArSecondWalkKinds;
        }
        Kinds &= Allowed;
        bool Moved = false;
        for (uint8_t Kind = 0; Kind < AutocorrectRuleKinds && Kinds; ++Kind) {
            if (!(Kinds & (1u << Kind))) continue;
            const TDocPos Before = Pos;
            if (!ArRunRule(Doc, Pos, Kind)) return false;
            if (!SamePos(Before, Pos)) Moved = true;
            if (Pos.Par != ParIndex) return true;
        }
        (void)Moved;
        ++Pos.Offset;
    }
    return true;
}

} // namespace

bool AutocorrectParagraph(TDoc& Doc, int32_t ParIndex) {
    if (!ArWalk(Doc, ParIndex, true, 0xFFFFFFFF)) return false;
    return ArWalk(Doc, ParIndex, false, 0xFFFFFFFF);
}

void AutocorrectRange(TDoc& Doc, const TDocRange& Range, uint32_t Rules) {
    // Runs without questions: every change stays, one undo step with the edit before it.
    TAutocorrectReviewHooks Saved = AutocorrectReviewHooks();
    const TAcReviewRun SavedRun = AcRunState;
    AutocorrectReviewHooks().Ask = nullptr;
    AcRunState = TAcReviewRun{};
    AcRunState.Changes = 1;   // chained to the edit before it
    AcRunState.AutoCorrectAll = false;
    // With the states at 1 the rules are accepted unasked, and an undecided pair is accepted
    // because Ask is empty. A pair stored as rejected is still undone. The former states are put
    // back below, so an outer run keeps the user's answers.
    const auto States = AutocorrectLast().RuleStates;
    for (uint8_t& S : AutocorrectLast().RuleStates) S = 1;
    for (int32_t Par = Range.Start.Par; Par <= Range.End.Par && Par < Doc.ParCount(); ++Par) {
        ArWalk(Doc, Par, true, Rules);
        ArWalk(Doc, Par, false, Rules);
    }
    AutocorrectLast().RuleStates = States;
    AcRunState = SavedRun;
    AutocorrectReviewHooks() = Saved;
}

void AutocorrectDocument(TDoc& Doc) {
    TAutocorrectManager* M = AutocorrectManager();
    // Active keeps a second run from starting while the first one waits for an answer.
    if (!M || AcRunState.Active) return;
    // The paragraphs: of the selected ranges, or of the text stories from the caret on, then from the start.
    std::vector<int32_t> Pars;
    if (Doc.HasSelection()) {
        for (int32_t I = 0; I < Doc.Selection->RangeCount(); ++I) {
            const TDocRange R = *Doc.Selection->GetRange(I);
            // Only rising indices are added, so ranges 2 to 4 and 4 to 6 list paragraph 4 once.
            for (int32_t P = R.Start.Par; P <= R.End.Par; ++P)
                if (Pars.empty() || Pars.back() < P) Pars.push_back(P);
        }
    } else {
        const TDocRange Stories = Doc.GetTextStoriesRange();
        // With stories from 0 to 9 and the caret in 6 the order is 6 to 9, then 0 to 5. The clamp
        // handles a caret outside the stories.
        const int32_t From = std::clamp(Doc.Caret.Par, Stories.Start.Par, Stories.End.Par);
        for (int32_t P = From; P <= Stories.End.Par; ++P)
            if (!Doc.IsParHidden(P)) Pars.push_back(P);
        for (int32_t P = Stories.Start.Par; P < From; ++P)
            if (!Doc.IsParHidden(P)) Pars.push_back(P);
    }
    if (Pars.empty()) return;
    AcRunState = TAcReviewRun{};
    AcRunState.Active = true;
    M->BeginReview();
    M->ReviewShown = false;
    const uint32_t Flags = EditFlagsOption();
    SetEditFlagsOption(Flags | 0x100);
    MakePos(Pars.front(), 0, Doc.Caret);
    Doc.Selection->Clear();
    // The spaces and tabs the rules change are seen only with the formatting marks shown.
    const bool MarksTurnedOn = !(Options.View.Flags & ArSpecialSymbols);
    if (MarksTurnedOn) {
        Options.View.Flags |= ArSpecialSymbols;
        Doc.Repaint();
    }
    // Both the normal end and the exception path go through here, so the view flag, the edit flags
    // and the review mode are always put back. Clearing the rule states makes the next run ask
    // afresh.
    auto EndRun = [&](bool Fill) {
        EndProgress(Fill);
        if (MarksTurnedOn) {
            Options.View.Flags = uint16_t(Options.View.Flags & ~ArSpecialSymbols);
            if (!AcRunState.Gone) Doc.Repaint();
        }
        SetEditFlagsOption(Flags);
        M->EndReview();
        if (AutocorrectReviewHooks().Hide) AutocorrectReviewHooks().Hide();
        AutocorrectLast().RuleStates.fill(0);
    };
    BeginProgress(int32_t(Pars.size()), "Performing AutoCorrect ...");
    try {
        // Paragraph indices move when a change adds or removes paragraphs: follow the count.
        for (size_t I = 0; I < Pars.size(); ++I) {
            if (AcRunState.Gone) break;
            SetProgressPosition(int32_t(I + 1));
            const int32_t Count = Doc.ParCount();
            if (Pars[I] >= Count) break;
            if (!AutocorrectParagraph(Doc, Pars[I])) break;
            if (AcRunState.Gone) break;
            // Only paragraphs behind the current one move. If paragraph 6 becomes three, 7 turns
            // into 9, while 0 to 5, listed later because the run wraps round, keep their indices.
            const int32_t Grown = Doc.ParCount() - Count;
            if (Grown != 0)
                for (size_t K = I + 1; K < Pars.size(); ++K)
                    if (Pars[K] > Pars[I]) Pars[K] += Grown;
            // Once the window has been shown, it is polled after each paragraph, so that Cancel
            // works even where no further change comes up for a question.
            if (M->ReviewShown && AutocorrectReviewHooks().Ask) {
                const int Answer = AutocorrectReviewHooks().Ask(Doc, WideString(), WideString(), 0, true);
                if (Answer == raCancel || Answer == 7) {
                    AcRunState.Cancelled = true;
                    AcRunState.Gone = Answer == 7;
                    break;
                }
            }
        }
    } catch (...) {
        // Without this reset Active would stay set and block later runs.
        EndRun(false);
        AcRunState = TAcReviewRun{};
        throw;
    }
    EndRun(!AcRunState.Cancelled);
    // The values are copied and the shared state reset before the message box opens, so the run no
    // longer counts as active while it is shown.
    const TAcReviewRun Run = AcRunState;
    AcRunState = TAcReviewRun{};
    if (Run.Gone) return;
    Doc.ScrollCaretIntoView(4);
    if (!Run.Cancelled) ShowInfoBox(AutocorrectCompleteText(Run.Changes));
}

} // namespace qv
