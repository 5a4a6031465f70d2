// The spelling session (the Spellcheck command): the selection, or the text from
// the caret round to it, checked word by word with the spelling dialog at each
// finding; then, on request, the rest of the document and the headers and
// footers; a report at the end. Also the capitalisation question of a word that
// goes into a user dictionary.
#include "proofing/SpellcheckManager.h"

#include "document/Doc.h"
#include "document/Formats.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Services.h"
#include "foundation/Constants.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "proofing/LexiconCompare.h"

#include <algorithm>

namespace qv {

namespace {

constexpr uint8_t SsnSwitchSession = 78;
constexpr int32_t SsnNoLanguage = 1024;
// SessionHeadersFooters sends this to start header and footer editing from the body, and again at
// the end to leave it.
constexpr int32_t SsnCmdHeaderFooter = 7200;
// Moves the editing on to another header or footer. If the edited field is the same afterwards,
// there was none to go to.
constexpr int32_t SsnCmdNextHeaderFooter = 7401;

const char* const SsnCaution =
    "\r\rCaution! All text fragments with no specific language coding have been skipped over by the spellchecker.\r"
    "If you wish Quenvale to check over such uncoded fragments of text, please select them first, then apply the "
    "appropriate language coding to them.\rLaunch spellchecking again.";

// Counts both end paragraphs of each range: paragraphs 3 to 5 give 3. A paragraph touched by two
// ranges counts twice. The sum is the length of the progress bar.
int32_t SsnParCount(const TCompoundFragment& F) {
    int32_t Count = 0;
    for (int32_t I = 0; I < F.RangeCount(); ++I) Count += F.GetRange(I)->End.Par - F.GetRange(I)->Start.Par + 1;
    return Count;
}

// Every range grown to whole words, then sorted and merged.
void SsnExtendFragment(TDoc& Doc, TCompoundFragment& F) {
    for (int32_t I = 0; I < F.RangeCount(); ++I) ExtendRangeToWords(Doc, *F.GetRange(I));
    // Grown ranges can overlap; merging them keeps a word from being checked twice.
    F.Normalize();
}

TDocPos SsnPos(int32_t Par, int32_t Offset) {
    TDocPos P;
    MakePos(Par, Offset, P);
    return P;
}

// A letter after these starts a piece that the capitalised form writes with a capital.
bool SsnCapitalAfter(uint8_t C, bool Apostrophes) { return C == '-' || (Apostrophes && (C == '\'' || C == 146)); }

} // namespace

// ---------------------------------------------------------------------------
// The capitalisation question

TWordCaseForms WordCaseForms(const std::string& Word, uint32_t Language) {
    // Builds the case forms and decides whether there is a question to ask. Every return before
    // the end leaves Ask unset, and AskWordCapitalization then keeps the word as it was written.
    TWordCaseForms F;
    const TLexiconCollator& C = TLexiconCollator::Of(Language);
    F.Lower = C.Lower(Word);
    F.Upper = C.Upper(Word);
    if (Word.size() <= 1 || Word == F.Lower) return F;
    // Mixed case: a piece between spaces, apostrophes and hyphens that holds both
    // capital and small letters and begins small or holds more than one capital.
    size_t Start = 0;
    // Runs one step past the end, where a blank stands in, so that the last piece is closed as
    // well.
    for (size_t I = 0; I <= Word.size(); ++I) {
        const uint8_t B = I < Word.size() ? uint8_t(Word[I]) : uint8_t(' ');
        if (!(B == ' ' || B == '-' || B == '\'' || B == 146)) continue;
        int Capitals = 0, Smalls = 0;
        for (size_t J = Start; J < I; ++J) {
            const uint8_t Ch = uint8_t(Word[J]);
            // A character that changes when lowered is a capital. Digits and signs change neither
            // way and are not counted.
            if (C.ToLower(Ch) != Ch) ++Capitals;
            else if (C.ToUpper(Ch) != Ch) ++Smalls;
        }
        if (Capitals > 0 && Smalls > 0) {
            const uint8_t First = uint8_t(Word[Start]);
            // "eBook" begins small and "PhDs" has two capitals, so both keep their form without a
            // question. "Hello" passes this test, and "HELLO" has no small letters and does not
            // come here.
            if (C.ToUpper(First) != First || Capitals > 1) return F;
        }
        Start = I + 1;
    }
    // The capitalised form: the first letter up, and every letter after a hyphen,
    // or after an apostrophe in English, French and Italian.
    const uint16_t Primary = uint16_t(Language & 0x3FF);
    const bool Apostrophes = Primary == 9 || Primary == 12 || Primary == 16;
    F.Capitalized = F.Lower;
    // Stops before index 0, which has no character in front of it and is raised separately below.
    // "anglo-saxon" becomes "Anglo-Saxon", and in English "o'clock" becomes "O'Clock".
    for (size_t I = F.Capitalized.size(); I-- > 1;)
        if (SsnCapitalAfter(uint8_t(F.Capitalized[I - 1]), Apostrophes))
            F.Capitalized[I] = char(C.ToUpper(uint8_t(F.Capitalized[I])));
    F.Capitalized[0] = char(C.ToUpper(uint8_t(F.Capitalized[0])));
    // Uses the numbering in which AskWordCapitalization reads the answer: 0 small, 1 capitalised,
    // 2 all capitals. A word written in capitals proposes 2.
    F.Preselected = Word == F.Upper ? 2 : 1;
    F.Ask = true;
    return F;
}

// False means that the question was dismissed, and Word is then unchanged. True comes back without
// a question when there is nothing to ask.
bool AskWordCapitalization(std::string& Word, uint32_t Language, const TSpellcheckHooks& Hooks) {
    const TWordCaseForms F = WordCaseForms(Word, Language);
    if (!F.Ask) return true;
    const auto& Ask = Hooks.AskWordCapitalization;
    // Without the dialog the word keeps the case the user gave it.
    if (!Ask) return true;
    const int Choice = Ask(F.Lower, F.Capitalized, F.Upper, F.Preselected, Language);
    if (Choice < 0 || Choice > 2) return false;
    Word = Choice == 0 ? F.Lower : Choice == 1 ? F.Capitalized : F.Upper;
    return true;
}

// ---------------------------------------------------------------------------
// Findings

void TSpellcheckManager::ClearChangeLists() {
    // RunSession calls this at its end, so the entries of the change lists do not outlast the
    // session. Words and replacements are emptied together.
    for (auto& S : Spellcheckers) {
        if (!S->ChangeList || S->ChangeList->Words.empty()) continue;
        S->ChangeList->Words.clear();
        S->ChangeList->Replacements.clear();
    }
}

void TSpellcheckManager::SessionNoSpellchecker(TDoc& Doc, const TWordSpan& Span, uint16_t Lang) {
    auto& Reported = SpellcheckGlobals().ReportedLanguages;
    // A language is reported once in a session; RunSession empties the list when it starts.
    if (std::find(Reported.begin(), Reported.end(), Lang) != Reported.end()) return;
    Reported.push_back(Lang);
    Doc.SelectRange(Span.Par, Span.Offset, Span.Par, Span.Offset + Span.Length, 0);
    Doc.ScrollCaretIntoView(0);
    auto& G = SpellcheckGlobals();
    // Once as many languages have been offered as are missing, only a warning is shown. Before
    // that the downloads are offered, and a true result ends the session.
    if (G.OfferedLanguages.size() >= G.MissingLanguages.size())
        ShowWarningBox(FormatMessage("No spellchecker is installed for language %s.", GetLanguageDisplayName(Lang)));
    else if (OfferSpellcheckerDownloads())
        FRun.Stop = true;
}

void TSpellcheckManager::SessionFinding(TDoc& Doc, TSpellchecker& S, const TWordSpan& Span, const std::string& Text,
                                        const std::vector<std::string>& Suggestions, bool Doubled, uint8_t Result,
                                        TDocPos& Pos) {
    const int32_t End = Span.Offset + Span.Length;
    std::string Replacement = Suggestions.empty() ? std::string() : Suggestions.front();
    // With a wcInChangeList result the dialog is skipped, so this value stands and the first
    // suggestion is put in without asking.
    int Choice = 1;
    Doc.SelectRange(Span.Par, Span.Offset, Span.Par, End, 0);
    if (Result != wcInChangeList) {
        Doc.PlaceCaret(SsnPos(Span.Par, Span.Offset), 0);
        Doc.SelectRange(Span.Par, Span.Offset, Span.Par, End, 0);
        Doc.ScrollCaretIntoView(0);
        // Without a dialog there is nobody to ask, and the choice 3 ends the session.
        Choice = Hooks.ShowSpellingDialog ? Hooks.ShowSpellingDialog(S, Text, Replacement, Suggestions, Doubled) : 3;
    }
    if (Choice == 3) {
        FRun.Stop = true;
        return;
    }
    // Any other choice leaves the text alone, and Pos already stands behind the word.
    if (Choice != 1) return;
    const int32_t Before = Doc.ParLength(Span.Par);
    // The first replacement of a session starts on its own. Later ones pass on the last serial,
    // which lets ReplaceCheckedWord chain them to it.
    FReplaceChain = SessionChanges > 0 ? Doc.LastOperationSerial() : 0;
    if (!ReplaceCheckedWord(Doc, Replacement)) return;
    ++SessionChanges;
    // The text after the word moved by the change in length.
    const int32_t Delta = Doc.ParLength(Span.Par) - Before;
    // The region's end moves with the text when it lies in the same paragraph behind the word;
    // otherwise the loop would stop too early or run past the region.
    if (FRun.RegionEnd.Par == Span.Par && FRun.RegionEnd.Offset >= End) FRun.RegionEnd.Offset += Delta;
    Pos.Par = Span.Par;
    // A word at 10 to 13 replaced by one of five letters gives a Delta of 2, so Pos becomes 16,
    // one past the new word.
    Pos.Offset = std::max(Span.Offset, End + Delta) + 1;
}

void TSpellcheckManager::SessionCheckRange(TDoc& Doc, const TDocRange& R) {
    // The end is kept in FRun and not in a local variable, because SessionFinding shifts it when a
    // replacement changes the length. The loop therefore reads it again at each step.
    FRun.RegionEnd = R.End;
    TDocPos Pos = R.Start;
    while (!FRun.Stop && ComparePos(Pos, FRun.RegionEnd) < 0 && Pos.Par < Doc.ParCount()) CheckNextWord(Doc, Pos);
}

// The headers and footers, one story at a time, by the header and footer
// editing of the document window. False when the session stopped.
bool TSpellcheckManager::SessionHeadersFooters(TDoc& Doc, TField* StartField) {
    if (!Hooks.RunCommand) return true;
    // A session that began in a header or footer stays in that editing at the end; one that began
    // in the body goes back to it.
    const bool FromBody = StartField == nullptr;
    for (int Pass = 0; Pass < 2 && !FRun.Stop; ++Pass) {
        // Pass 0 starts from the first page's header, pass 1 from its footer.
        TField* First = Pass == 0 ? Doc.PageHeaderField(0) : Doc.PageFooterField(0);
        if (!Doc.EditedHeaderFooter && FromBody) {
            Doc.PlaceCaret(SsnPos(0, 0), 0);
            Hooks.RunCommand(SsnCmdHeaderFooter);
        }
        if (First && Doc.EditedHeaderFooter != First) Doc.EditHeaderFooter(First, 0);
        // Header and footer editing could not be entered, so there is no story to check.
        if (!Doc.EditedHeaderFooter) break;
        for (;;) {
            TField* Current = Doc.EditedHeaderFooter;
            // The story in which the session started was already covered by RunSession.
            if (Current != StartField) {
                TPooledFragment Story = AcquirePooledFragment();
                const TDocRange R = Doc.GetCurrentStoryRange();
                Story->SetSingleRange(R.Start.Par, R.Start.Offset, R.End.Par, R.End.Offset);
                Doc.RemoveHiddenFromFragment(*Story);
                SsnExtendFragment(Doc, *Story);
                // Stop is tested between ranges, so ending the session in the dialog leaves the
                // rest of the story unchecked.
                for (int32_t I = 0; I < Story->RangeCount() && !FRun.Stop; ++I) SessionCheckRange(Doc, *Story->GetRange(I));
            }
            if (FRun.Stop) break;
            Hooks.RunCommand(SsnCmdNextHeaderFooter);
            if (Doc.EditedHeaderFooter == Current) break;
        }
    }
    if (FromBody && Doc.EditedHeaderFooter) Hooks.RunCommand(SsnCmdHeaderFooter);
    return !FRun.Stop;
}

// ---------------------------------------------------------------------------
// The session

void TSpellcheckManager::RunSession(TDoc& Doc) {
    // Asks for another round after a language has been applied. It is acted on below the block,
    // when the guards and FRunning of this round have been released.
    bool Again = false;
    {
        FRunning = true;
        struct TRunEnd {
            bool& Running;
            ~TRunEnd() { Running = false; }
        } RunEnd{FRunning};
        FRun = TSpellRun{};
        FRun.Doc = &Doc;
        FRun.Mode = smSession;
        FRun.Caret = Doc.Caret;
        // A quiet session asks none of the questions about further text and shows no report; the
        // dialog for findings is not affected.
        FRun.Quiet = Hooks.SessionQuiet && Hooks.SessionQuiet();
        RunWords = RunNoLanguage = RunFindings = 0;
        RunUnchecked = false;
        SessionChanges = 0;
        FReplaceChain = 0;
        SpellcheckGlobals().ReportedLanguages.clear();
        TField* StartField = Doc.EditedHeaderFooter;
        const TDocPos CaretBefore = Doc.Caret;
        const bool Selected = Doc.HasSelection();
        const TDocRange Stories = Doc.GetTextStoriesRange();

        TPooledFragment Region = AcquirePooledFragment();
        if (Selected) Region->AssignMemory(*Doc.Selection);
        else Region->SetSingleRange(Doc.Caret.Par, Doc.Caret.Offset, Stories.End.Par, Stories.End.Offset);
        Doc.RemoveHiddenFromFragment(*Region);
        SsnExtendFragment(Doc, *Region);

        TStateSwitchGuard Busy(Doc, SsnSwitchSession, true);
        BeginProgress(SsnParCount(*Region), "Spellchecking ...");
        // The region's ranges are copied: replacements change the document under them.
        std::vector<TDocRange> Ranges;
        for (int32_t I = 0; I < Region->RangeCount(); ++I) Ranges.push_back(*Region->GetRange(I));
        for (const TDocRange& R : Ranges) {
            if (FRun.Stop) break;
            SessionCheckRange(Doc, R);
        }
        // Gives the text that Done does not cover: the ranges are merged, turned into their
        // complement within the text stories, freed of hidden text, and empty remains are dropped.
        auto CheckRest = [&](const std::vector<TDocRange>& Done) {
            TPooledFragment Rest = AcquirePooledFragment();
            Rest->SetRangeCount(0);
            for (const TDocRange& R : Done) Rest->InsertRange(Rest->RangeCount(), R);
            Rest->Normalize();
            Doc.ComplementFragment(*Rest, Doc.GetTextStoriesRange());
            Doc.RemoveHiddenFromFragment(*Rest);
            std::vector<TDocRange> Out;
            for (int32_t I = 0; I < Rest->RangeCount(); ++I)
                if (!IsRangeEmpty(*Rest->GetRange(I))) Out.push_back(*Rest->GetRange(I));
            return Out;
        };
        if (!FRun.Stop) {
            if (!Selected) {
                // Round from the start of the text to where the session began.
                for (const TDocRange& R : CheckRest(Ranges)) {
                    if (FRun.Stop) break;
                    SessionCheckRange(Doc, R);
                }
            } else {
                const std::vector<TDocRange> Rest = CheckRest(Ranges);
                // With a selection the rest is checked only after a question, so a quiet session
                // stays within the selection.
                if (!Rest.empty() && !FRun.Quiet) {
                    const uint8_t Id = Doc.EditedHeaderFooter ? 29 : 14;
                    if (ShowOptionalMessageBox(OptionalMessages[Id].Text, mkConfirmation, Id) == mrYes)
                        for (const TDocRange& R : Rest) {
                            if (FRun.Stop) break;
                            SessionCheckRange(Doc, R);
                        }
                }
            }
        }
        // Headers and footers are offered only if the document has paragraphs in that story and
        // commands can be run, since their editing is driven by commands.
        if (!FRun.Stop && !FRun.Quiet && Doc.StoryParCounts[stHeadersFooters] > 0 && Hooks.RunCommand) {
            const uint8_t Id = Doc.EditedHeaderFooter ? 31 : 30;
            if (ShowOptionalMessageBox(OptionalMessages[Id].Text, mkConfirmation, Id) == mrYes)
                SessionHeadersFooters(Doc, StartField);
        }
        EndProgress(!FRun.Stop);
        ClearChangeLists();
        Doc.ScrollCaretIntoView(0);
        Doc.Repaint();

        if (!FRun.Stop && !FRun.Quiet) {
            // Not one counted word had a language, so nothing was checked; the user is asked to
            // choose one. Without any words the normal report is shown instead.
            if (RunWords > 0 && RunWords == RunNoLanguage) {
                ShowInfoBox("No specific language coding could be found for any fragment of this document.\r"
                            "Please specify which language you wish Quenvale to use.");
                int32_t Language = Doc.DefaultLanguage ? Doc.DefaultLanguage : DefaultCharFormat[csLanguage];
                // The range limit matters because language codes are handled as 16-bit values
                // during the check.
                if (Hooks.ChooseLanguage && Hooks.ChooseLanguage(Language) && Language > 0 && Language <= 0xFFFF) {
                    TPooledFragment Target = AcquirePooledFragment();
                    // The language goes to the selection if there is one, otherwise to all the
                    // text stories.
                    if (Doc.HasSelection()) {
                        Target->AssignMemory(*Doc.Selection);
                    } else {
                        const TDocRange All = Doc.GetTextStoriesRange();
                        Target->SetSingleRange(All.Start.Par, All.Start.Offset, All.End.Par, All.End.Offset);
                    }
                    SsnExtendFragment(Doc, *Target);
                    TCharFormat F = ClearCharFormat;
                    F[csLanguage] = Language;
                    TDocRange None{};
                    uint8_t Flags = 0;
                    Doc.PerformEdit(2, {Target.get(), &None, &F, &Flags});
                    Again = true;
                }
            } else {
                const TDocRange Text = Doc.GetTextStoriesRange();
                // Findings moved the caret. It goes back only if the old place still exists, as
                // replacements may have shortened the paragraph.
                if (RangeContainsPosClosed(CaretBefore, Text) && CaretBefore.Par < Doc.ParCount() &&
                    CaretBefore.Offset <= Doc.ParLength(CaretBefore.Par)) {
                    Doc.PlaceCaret(CaretBefore, 0);
                    Doc.ScrollCaretIntoView(0);
                }
                std::string Report = OptionalMessages[48].Text;
                if (size_t At = Report.find("%d"); At != std::string::npos)
                    Report.replace(At, 2, std::to_string(SessionChanges));
                // The second placeholder takes the caution when words without a language were met,
                // and otherwise disappears.
                if (size_t At = Report.find("%s"); At != std::string::npos)
                    Report.replace(At, 2, RunNoLanguage > 0 ? SsnCaution : "");
                ShowOptionalMessageBox(Report, mkInformation, 48);
            }
        }
    }
    if (Again) RunSession(Doc);
}

} // namespace qv
