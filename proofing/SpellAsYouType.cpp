// Spelling as you type: the spelling driver with its modes, the background scan
// in small slices, the check of lines about to be painted, the word being typed,
// the misspelt word at the caret, "Show next misspelling" and the replacement of
// a word by a suggestion. Results live in each paragraph's spelling cache, which
// the line painter reads to underline misspellings.
#include "proofing/SpellcheckManager.h"

#include "document/Doc.h"
#include "document/Line.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Services.h"
#include "foundation/Constants.h"
#include "foundation/NumberWords.h"
#include "foundation/Options.h"
#include "platform/WinApi.h"
#include "proofing/Autocorrect.h"

#include <algorithm>
#include <chrono>

namespace qv {

namespace {

// Text with this language value gets no spellchecker, not even the forced one: CheckNextWord
// counts the word in RunNoLanguage and moves on.
constexpr int32_t SyNoLanguage = 1024;
// Characters gathered in one pass of the smSlice loop before the clock is read again.
constexpr int32_t SySliceChars = 32;
// Ten milliseconds. The limit is tested after a pass, so a slice does at least one pass, and the
// last pass may run over.
constexpr int64_t SySliceMicros = 10000;
constexpr uint8_t SySwitchTypingEdit = 86;
constexpr uint8_t SySwitchPaintCheck = 124;
constexpr uint8_t SyOperationReplace = 38;

// Tells ExtendRangeToWords where text may be cut. Punctuation is not included, so "end.Next" is
// grown as one piece.
bool SyIsSpaceLike(uint8_t B) { return (B >= 2 && B <= 9) || B == 11 || (B >= 18 && B <= 20) || B == 32; }

// The characters that end the word being typed.
bool SyEndsWord(uint8_t C) {
    // Wider than SyIsSpaceLike: codes 10, 12, 13, 14 and 16 end a word here as well.
    if ((C >= 2 && C <= 14) || C == 16 || (C >= 18 && C <= 20) || C == 32 || C == '@') return true;
    // strchr also finds the closing zero of the string, so without the second test a zero byte
    // would count as a word end. The hyphen is listed but the apostrophe is not: "don't" goes on
    // as one word.
    if (C < 128) return std::strchr("!\"#$%()*+,-./:;<=>?[\\]^_{|}~", C) != nullptr && C != 0;
    switch (C) {
    case 128: case 130: case 132: case 133: case 147: case 148: case 153: case 169: case 171: case 174: case 187:
        return true;
    default: return false;
    }
}

// Needs at least one digit: "3,50" and "-12" are numbers, "..." and "4th" are not.
// DoubledWordBefore uses it so that "10 10" is not reported as a doubled word.
bool SyIsNumber(const std::string& Text) {
    return !Text.empty() && Text.find_first_not_of("0123456789.,-") == std::string::npos &&
           Text.find_first_of("0123456789") != std::string::npos;
}

// The steady clock does not follow changes of the system time, so such a change cannot stretch or
// cut a slice.
int64_t SyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool SyBackgroundOn() { return (Options.SpellcheckFlags2 & 0x80) != 0; }

// A single letter, a number or a Roman numeral standing alone before a full stop
// or a similar mark ("a.", "12.", "XIV."): an abbreviation or a list label.
bool SyAbbreviationBeforeDot(TDoc& Doc, const TWordSpan& Span, const std::string& Text) {
    const TPar* P = Doc.Par(Span.Par);
    if (!P || Text.empty()) return false;
    // The text must start the paragraph or follow a separator; the tail of a longer unit is no
    // label.
    if (Span.Offset > 0 && !WordSeparators.Contains(P->CharAt(Span.Offset - 1))) return false;
    const uint8_t After = P->CharAt(Span.Offset + Span.Length);
    if (After != '.' && After != ')' && After != ':') return false;
    if (Text.size() == 1) return true;
    if (Text.find_first_not_of("0123456789") == std::string::npos) return true;
    std::string Upper = Text;
    // The cast keeps bytes above 127 from reaching toupper as negative values, for which its
    // behaviour is undefined.
    for (char& C : Upper) C = char(std::toupper(uint8_t(C)));
    // Roman letters alone are not enough, RomanToInt must also read a value above 0 from them.
    return Upper.find_first_not_of("CDILMVX") == std::string::npos && RomanToInt(Upper, 0) > 0;
}

// The text must begin with a digit; the suffix is then looked up in the autocorrect options of the
// language. Without an autocorrect manager nothing counts as an ordinal and the text goes to the
// spellchecker.
bool SyIsOrdinal(const std::string& Text, uint16_t Lang) {
    TAutocorrectManager* M = AutocorrectManager();
    if (!M || Text.empty() || Text[0] < '0' || Text[0] > '9') return false;
    return M->GetLangOptions(Lang).FindOrdinalSuffix(Text).second > 0;
}

TDocPos SyPos(int32_t Par, int32_t Offset) {
    TDocPos P;
    MakePos(Par, Offset, P);
    return P;
}

} // namespace

// Grows R in place, the start leftwards and the end rightwards, until each meets a space-like
// character. In "one two three" the range 5 to 6 becomes 4 to 7. Neither end leaves its paragraph.
void ExtendRangeToWords(TDoc& Doc, TDocRange& R) {
    if (const TPar* P = Doc.Par(R.Start.Par))
        while (R.Start.Offset > 0 && !SyIsSpaceLike(P->CharAt(R.Start.Offset - 1))) --R.Start.Offset;
    if (const TPar* P = Doc.Par(R.End.Par)) {
        // The end stops at the paragraph's last position. An end at offset 0 stays there, so a
        // range that closes at the start of a paragraph does not pull in its first word.
        const int32_t Last = P->Length() - 1;
        while (R.End.Offset > 0 && R.End.Offset < Last && !SyIsSpaceLike(P->CharAt(R.End.Offset))) ++R.End.Offset;
    }
}

namespace {

TDocRange SyWholeDocument(TDoc& Doc) {
    TDocRange R;
    // The clamp keeps the index from becoming -1 when there are no paragraphs.
    const int32_t Last = std::max(0, Doc.ParCount() - 1);
    RangeFromOffsets(0, 0, Last, Doc.ParLength(Last), R);
    return R;
}

} // namespace

// ---------------------------------------------------------------------------
// The driver

void TSpellcheckManager::MarkRangeChecked(TDoc& Doc, const TDocRange& R) {
    // The first paragraph is recorded from the range's start, the last up to its end, those
    // between in full. CheckNextWord skips recorded text in the marking modes, so callers record a
    // range after checking it.
    for (int32_t Par = R.Start.Par; Par <= R.End.Par; ++Par) {
        TPar* P = Doc.Par(Par);
        if (!P) break;
        const int32_t From = Par == R.Start.Par ? R.Start.Offset : 0;
        const int32_t To = Par == R.End.Par ? R.End.Offset : P->Length();
        P->ExtendSpellChecked(From, To);
    }
}

// From is a private copy that CheckNextWord advances. An end at or before the start checks
// nothing.
void TSpellcheckManager::CheckRange(TDoc& Doc, TDocPos From, const TDocPos& To) {
    while (!FRun.Stop && ComparePos(From, To) < 0 && From.Par < Doc.ParCount()) CheckNextWord(Doc, From);
}

// One step of a run: takes the unit at Pos, handles the result as FRun.Mode asks and moves Pos on.
// Apart from a session replacement, which sets Pos anew, each way out moves Pos forward; the
// calling loops need this to end.
void TSpellcheckManager::CheckNextWord(TDoc& Doc, TDocPos& Pos) {
    TPar* P = Doc.Par(Pos.Par);
    auto NextPar = [&Pos] {
        ++Pos.Par;
        Pos.Offset = 0;
    };
    if (!P) {
        NextPar();
        return;
    }
    // Progress is counted in paragraphs, so the bar moves on the first call that meets a new
    // paragraph and not for each word.
    if (FRun.Mode == smSession && Pos.Par != FRun.ProgressPar) {
        FRun.ProgressPar = Pos.Par;
        SetProgressPosition(++FRun.ProgressCount);
    }
    const int32_t Length = P->Length();
    // No word starts at the last position, so a paragraph of length 1 is left at once.
    if (Pos.Offset >= Length - 1) {
        NextPar();
        return;
    }
    // These two modes write marks into the paragraph's cache; the others move the caret or open
    // the dialog.
    const bool Marking = FRun.Mode == smSlice || FRun.Mode == smRange;
    // True during the run that CheckPendingWord starts. The cached result is then passed over,
    // because the word has to be looked at again now that it is finished.
    const bool CheckingPending = PendingWord.Checking && PendingWord.Doc == &Doc;
    if (Marking && !CheckingPending && P->SpellRangeIsChecked(Pos.Offset, std::min(Length, Pos.Offset + 1))) {
        // Skipped text still feeds the totals of the run, with one finding for each skipped
        // stretch, however many marks it holds. Cached marks are left out of the count when a
        // spellchecker is forced.
        if (!ForcedSpellchecker) {
            if (P->Side().SpellMarkCount & SpellMarkHasOtherValue) ++RunFindings;
            if (P->Side().SpellMarkCount & SpellMarkHasWordValue) RunUnchecked = true;
        }
        // Jumps to the end of the checked stretch; at least one character is taken, so the step
        // cannot stand still.
        if (P->Side().SpellTo >= Length - 1) NextPar();
        else Pos.Offset = std::max(Pos.Offset + 1, P->Side().SpellTo);
        return;
    }
    TWordSpan Span;
    uint16_t Lang = 0;
    FindWordFrom(Doc, Pos, Span, Lang);
    if (Span.Length <= 0 || Span.Par != Pos.Par) {
        ++Pos.Offset;
        return;
    }
    const int32_t End = Span.Offset + Span.Length;
    // A unit that began before Pos is passed over whole rather than judged from its middle. With
    // Pos at 10 and a unit from 6 to 14, Pos becomes 14.
    if (Span.Offset < Pos.Offset) {
        Pos.Offset = std::max(End, Pos.Offset + 1);
        return;
    }
    // Set before the checks, so that the returns below leave Pos behind the word. The extra 1
    // steps over the character that follows it.
    Pos.Offset = End + 1;
    // Addresses stay out of RunWords, which RunSession later compares with RunNoLanguage.
    if (Span.IsAddress) return;
    ++RunWords;
    TSpellchecker* S = nullptr;
    if (Lang == SyNoLanguage) ++RunNoLanguage;
    else S = ForcedSpellchecker ? ForcedSpellchecker : FindSpellchecker(Lang, true);
    if (!S) {
        RunUnchecked = true;
        if (Marking) {
            // Text without a language only sets a flag on the paragraph. A word whose language has
            // no spellchecker gets a mark of its own over its letters.
            if (Lang == SyNoLanguage) {
                P->ValidateSpellCache();
                P->Side().SpellMarkCount |= SpellMarkHasWordValue;
            } else {
                P->AddSpellMark(Span.Offset, End, SpellMarkValueWord);
            }
        } else if (FRun.Mode == smNextUnchecked) {
            Doc.PlaceCaret(SyPos(Span.Par, Span.Offset), 0);
            Doc.ScrollCaretIntoView(0);
            FRun.Found = FRun.Stop = true;
        } else if (FRun.Mode == smSession && Lang != SyNoLanguage) {
            SessionNoSpellchecker(Doc, Span, Lang);
        }
        return;
    }
    const std::string Text = GetSpellText(Doc, Span, Lang);
    if (Text.empty() || SyAbbreviationBeforeDot(Doc, Span, Text) || SyIsOrdinal(Text, Lang)) return;
    // The word still being typed stays unmarked until CheckPendingWord takes it up.
    if (!CheckingPending && Doc.MisspeltWordKnown && Doc.MisspeltWordAtCaret.Par == Span.Par &&
        Doc.MisspeltWordAtCaret.Offset == Span.Offset && Doc.MisspeltWordAtCaret.Length == Span.Length)
        return;
    // While dsFindWordAtCaret is on, a word that the caret touches, at either end too, is left
    // alone.
    if (Doc.Switch(dsFindWordAtCaret) && Doc.Caret.Par == Span.Par && Doc.Caret.Offset >= Span.Offset &&
        Doc.Caret.Offset <= End)
        return;
    const TWordPosition Where{Span.Par, Span.Offset, Span.Length};
    const bool Session = FRun.Mode == smSession;
    FRun.LastWord = Span;
    FRun.LastSpellchecker = S;
    std::vector<std::string> Suggestions;
    // Only a session asks for suggestions, as its dialog shows them; the other modes pass null.
    uint8_t Result = S->CheckWord(Text, &Where, !CheckingPending, Session ? &Suggestions : nullptr, Lang);
    // Only a plain misspelling gets this second look with the surrounding text. Another result,
    // such as wcInChangeList, stands as it is.
    if (Result == wcMisspelt) Result = S->CheckWordInContext(Doc, Where, Lang, Session ? &Suggestions : nullptr, Text);
    if (Result != wcCorrect && Session) {
        ++RunFindings;
        SessionFinding(Doc, *S, Span, Text, Suggestions, false, Result, Pos);
        return;
    }
    if (Result != wcCorrect) {
        if (FRun.Mode == smNextMisspelling) {
            // The caret is left at the end of a word that was found. Passing over a word that ends
            // at the run's starting caret lets the next search go on instead of stopping at the
            // same word.
            if (Span.Par == FRun.Caret.Par && End == FRun.Caret.Offset) return;   // the word being typed
            Doc.PlaceCaret(SyPos(Span.Par, End), 0);
            Doc.ScrollCaretIntoView(0);
            FRun.Found = FRun.Stop = true;
            return;
        }
        if (Marking) P->AddSpellMark(Span.Offset, End, SpellMarkMisspelt);
        ++RunFindings;
        return;
    }
    TWordSpan Previous;
    // A doubled word is looked for only after the word itself proved correct, and only with option
    // bit 0x40 set.
    if (!(Options.SpellcheckFlags2 & 0x40) || FRun.Stop || FRun.Mode >= smNextUnchecked ||
        !DoubledWordBefore(Doc, *S, Span, Lang, &Previous))
        return;
    if (Session) {
        ++RunFindings;
        // The dialog gets both words as one span, with the first word as the suggestion. For "the
        // the" at 10 to 17 the pair is replaced by a single "the".
        TWordSpan Pair = Span;
        Pair.Offset = Previous.Offset;
        Pair.Length = End - Previous.Offset;
        SessionFinding(Doc, *S, Pair, GetSpellText(Doc, Pair, Lang), {GetSpellText(Doc, Previous, Lang)}, true,
                       wcMisspelt, Pos);
        return;
    }
    if (FRun.Mode == smNextMisspelling) {
        Doc.PlaceCaret(SyPos(Span.Par, End), 0);
        Doc.ScrollCaretIntoView(0);
        FRun.Found = FRun.Stop = true;
        return;
    }
    // The second word of the pair carries the mark.
    if (Marking) P->AddSpellMark(Span.Offset, End, SpellMarkMisspelt);
    ++RunFindings;
}

bool TSpellcheckManager::DoubledWordBefore(TDoc& Doc, TSpellchecker& S, const TWordSpan& Span, uint16_t Lang,
                                           TWordSpan* Previous) {
    // True when the word before Span equals it, only blanks lie between them, and neither the
    // lexicon nor the context check accepts the pair. Previous is filled in as soon as the two
    // words match, even if the pair is then accepted.
    const TPar* P = Doc.Par(Span.Par);
    if (!P) return false;
    int32_t O = Span.Offset;
    while (O > 0 && P->CharAt(O - 1) == ' ') --O;
    // Either no blank stands before the word or nothing but blanks does, so there is no word to
    // compare.
    if (O == Span.Offset || O == 0) return false;
    TWordSpan Prev;
    uint16_t PrevLang = Lang;
    FindWordFrom(Doc, SyPos(Span.Par, O - 1), Prev, PrevLang);
    // The earlier unit must end exactly where the blanks begin; one that stops short of them has
    // something else in between and makes no pair.
    if (Prev.Length <= 0 || Prev.IsAddress || Prev.Par != Span.Par || Prev.Offset + Prev.Length != O) return false;
    const std::string First = GetSpellText(Doc, Prev, Lang), Second = GetSpellText(Doc, Span, Lang);
    if (SyIsNumber(First) || SyIsNumber(Second)) return false;
    if (TLexiconCollator::Of(Lang).Compare(First, Second) != 0) return false;
    // "had had" and the like are phrases a lexicon may hold.
    const std::string Joined = First + std::string(size_t(Span.Offset - O), ' ') + Second;
    // Starts as misspelt, so a lexicon that leaves it untouched does not count as accepting the
    // phrase.
    uint8_t Result = wcMisspelt;
    S.CheckAndSuggest(Joined, nullptr, Result, nullptr, Lang);
    const TWordPosition Where{Span.Par, Prev.Offset, Span.Offset + Span.Length - Prev.Offset};
    if (Result == wcMisspelt) Result = S.CheckWordInContext(Doc, Where, Lang, nullptr, Joined);
    if (Previous) *Previous = Prev;
    return Result != wcCorrect;
}

// The entry for all modes. True means that a search found something or that a replacement was
// made; smRange and smSlice return false and leave their results in the cache and the Run
// counters. smReplace is served before the FRunning test, so a run in progress does not block it.
bool TSpellcheckManager::Spellcheck(TDoc& Doc, int Mode, const TDocRange* Range, const std::string* Text) {
    if (Mode == smReplace) return Text && ReplaceCheckedWord(Doc, *Text);
    // A run never starts inside another (a message box shown by a run paints).
    if (FRunning) return false;
    // RunSession sets FRunning and FRun itself, so it is called before they are set here.
    if (Mode == smSession) {
        RunSession(Doc);
        return false;
    }
    FRunning = true;
    // The destructor clears the flag on every return below, the early ones included.
    struct TRunEnd {
        bool& Running;
        ~TRunEnd() { Running = false; }
    } RunEnd{FRunning};
    FRun = TSpellRun{};
    FRun.Doc = &Doc;
    FRun.Mode = Mode;
    FRun.Caret = Doc.Caret;
    RunWords = RunNoLanguage = RunFindings = 0;
    RunUnchecked = false;
    const TDocRange Stories = Doc.GetTextStoriesRange();
    switch (Mode) {
    case smRange: {
        if (!Range) return false;
        TDocRange R = *Range;
        // The ends may come in reverse order, and CheckRange would then check nothing.
        if (ComparePos(R.End, R.Start) < 0) std::swap(R.Start, R.End);
        // Growing comes first, so a word cut by the range is checked whole, and the grown range is
        // what gets recorded.
        ExtendRangeToWords(Doc, R);
        CheckRange(Doc, R.Start, R.End);
        MarkRangeChecked(Doc, R);
        // A clean check of the word being typed teaches completion its phrases.
        if (PendingWord.Checking && PendingWord.Doc == &Doc && RunFindings == 0 && FRun.LastSpellchecker &&
            FRun.LastWord.Length > 0) {
            TDocRange Word;
            RangeFromOffsets(FRun.LastWord.Par, FRun.LastWord.Offset, FRun.LastWord.Par,
                             FRun.LastWord.Offset + FRun.LastWord.Length, Word);
            LearnZuzedIrudPhrases(Doc, Word, *FRun.LastSpellchecker);
        }
        break;
    }
    case smSlice: {
        // The background scan covers every story, headers and footers too, so
        // that the scan of the paragraph list comes to its end.
        const TDocRange Stories = SyWholeDocument(Doc);
        const int64_t Start = SyMicros();
        // Goes on where the last slice stopped; an unset position means the first paragraph.
        TDocPos Pos = Doc.SpellScanPos;
        if (Pos.Par == UnsetInt32 || Pos.Par < 0) Pos = SyPos(Stories.Start.Par, 0);
        do {
            if (ComparePos(Pos, Stories.End) >= 0 || Pos.Par >= Doc.ParCount()) break;
            TDocRange R{Pos, Pos};
            int32_t Total = 0;
            // Gathers up to 32 characters, over paragraph ends if need be; the last position of a
            // paragraph is not counted. If 20 characters are left in one paragraph, 12 more are
            // taken from those after it.
            while (Total < SySliceChars && R.End.Par < Doc.ParCount() && R.End.Par <= Stories.End.Par) {
                const int32_t Last = Doc.ParLength(R.End.Par) - 1;
                if (R.End.Offset >= Last) {
                    R.End = SyPos(R.End.Par + 1, 0);
                    continue;
                }
                const int32_t Step = std::min(SySliceChars - Total, Last - R.End.Offset);
                R.End.Offset += Step;
                Total += Step;
            }
            // The gathering ran off the end. The range is cut back to the end of the last
            // paragraph, which makes the next pass stop at the first test.
            if (R.End.Par > Stories.End.Par || R.End.Par >= Doc.ParCount())
                R.End = SyPos(std::min(Stories.End.Par, Doc.ParCount() - 1),
                              Doc.ParLength(std::min(Stories.End.Par, Doc.ParCount() - 1)));
            Pos = R.End;
            if (Total > 0) ExtendRangeToWords(Doc, R);
            // The range may have grown to the end of a word; Pos follows, so the next pass does
            // not begin inside that word.
            if (R.End.Par == Pos.Par && R.End.Offset > Pos.Offset) Pos.Offset = R.End.Offset;
            if (TPar* P = Doc.Par(R.Start.Par); P && Doc.IsParHidden(R.Start.Par)) {
                // Hidden text is not checked: the scan passes over its paragraph.
                P->ExtendSpellChecked(0, P->Length());
                // The gathered range may reach into later paragraphs, but only the hidden one was
                // dealt with, so the scan goes back to the paragraph right after it.
                Pos = SyPos(R.Start.Par + 1, 0);
            } else {
                CheckRange(Doc, R.Start, R.End);
                MarkRangeChecked(Doc, R);
            }
        } while (SyMicros() - Start < SySliceMicros);
        Doc.SpellScanPos = Pos;
        break;
    }
    case smNextMisspelling:
    case smNextUnchecked: {
        TDocPos From = Doc.Caret;
        const int32_t Last = Doc.ParLength(From.Par) - 1;
        // From moves up one or two characters to find the unit at the caret, then drops back to
        // where that unit starts. With the caret at 5 in a word from 3 to 8, From rises to 7 and
        // ends at 3, so the search takes in the word around the caret.
        if (From.Offset < Last) ++From.Offset;
        ++From.Offset;
        TWordSpan Span;
        uint16_t Lang = 0;
        FindWordFrom(Doc, From, Span, Lang);
        From.Offset = Span.Length > 0 ? std::min(From.Offset - 1, Span.Offset) : From.Offset - 1;
        const int32_t Story = Doc.StoryOfPar(Doc.Caret.Par);
        TDocRange StoryRange = Stories;
        // The search stays in the caret's story: the range spreads both ways over neighbouring
        // paragraphs with the same StoryOfPar. During header or footer editing the range from
        // GetTextStoriesRange is used unchanged.
        if (!Doc.EditedHeaderFooter) {
            int32_t First = Doc.Caret.Par;
            while (First > 0 && Doc.StoryOfPar(First - 1) == Story) --First;
            int32_t LastPar = Doc.Caret.Par;
            while (LastPar + 1 < Doc.ParCount() && Doc.StoryOfPar(LastPar + 1) == Story) ++LastPar;
            RangeFromOffsets(First, 0, LastPar, Doc.ParLength(LastPar), StoryRange);
        }
        CheckRange(Doc, From, StoryRange.End);
        // Nothing after the caret: the search wraps to the story's start.
        if (!FRun.Found) CheckRange(Doc, StoryRange.Start, From);
        break;
    }
    default: return false;
    }
    return FRun.Found;
}

void TSpellcheckManager::SpellSlice(TDoc& Doc, int32_t Par) {
    // If the last slice stopped in this paragraph, the scan goes on from there; otherwise it
    // starts at the paragraph's beginning.
    if (Doc.SpellScanPos.Par != Par) Doc.SpellScanPos = SyPos(Par, 0);
    Spellcheck(Doc, smSlice);
}

// Has the line checked if it is not yet, then tells whether its paragraph has current marks. The
// answer is for the whole paragraph, not for the line alone.
bool TSpellcheckManager::CheckLineBeforePaint(TDoc& Doc, int32_t Par, int32_t Offset, int32_t Length) {
    if (!(SyBackgroundOn() || (Flags & 4)) || !(Options.SpellcheckFlags2 & 0x100) || Doc.PrintPreview) return false;
    TPar* P = Doc.Par(Par);
    if (!P) return false;
    uint8_t State = 0;
    bool Misspelt = false;
    if (Hooks.DocSpellState) State = Hooks.DocSpellState(Doc, Misspelt);
    if (State == 1) return false;
    // During another run Spellcheck would refuse, so the line makes do with the marks it already
    // has.
    if (!P->SpellRangeIsChecked(Offset, Offset + Length) && !FRunning) {
        // The check is reached from painting, so further painting is held back until it is done.
        TStateSwitchGuard Hold(Doc, dsHoldPainting, true);
        TStateSwitchGuard Checking(Doc, SySwitchPaintCheck, true);
        TDocRange R;
        RangeFromOffsets(Par, Offset, Par, Offset + Length, R);
        Spellcheck(Doc, smRange, &R);
    }
    const TParSideData* S = P->SideData();
    // Marks count only while their stamp equals the change counter; older ones are treated as
    // absent.
    return S && uint32_t(S->SpellStamp) == SpellChangeCounter() && S->SpellMarkCount != 0;
}

// ---------------------------------------------------------------------------
// The word being typed

void TSpellcheckManager::RecordPendingWord(TDoc& Doc) {
    // Notes the unit at the caret, so that CheckNextWord leaves it unmarked while it grows. If the
    // caret is at no word, or at an address, MisspeltWordKnown becomes false and nothing is
    // pending.
    TWordSpan Span;
    uint16_t Lang = 0;
    {
        // The unit holding the caret stays whole (a compound being typed).
        TStateSwitchGuard Finding(Doc, dsFindWordAtCaret, true);
        FindWordFrom(Doc, Doc.Caret, Span, Lang);
    }
    Doc.MisspeltWordKnown = Span.Length > 0 && !Span.IsAddress;
    if (!Doc.MisspeltWordKnown) return;
    Doc.MisspeltWordAtCaret = TDoc::TMisspeltWord{};
    Doc.MisspeltWordAtCaret.Par = Span.Par;
    Doc.MisspeltWordAtCaret.Offset = Span.Offset;
    Doc.MisspeltWordAtCaret.Length = Span.Length;
    Doc.MisspeltWordAtCaret.LangId = Lang;
    Doc.MisspeltWordTime = GetTickCount31();
    PendingWord.Doc = &Doc;
    PendingWord.Pos = TWordPosition{Span.Par, Span.Offset, Span.Length};
}

void TSpellcheckManager::CheckPendingWord(TDoc& Doc, bool Repaint) {
    if (!Doc.MisspeltWordKnown) return;
    const TDoc::TMisspeltWord W = Doc.MisspeltWordAtCaret;
    // Cleared at once, so a second call without a new record returns at the top.
    Doc.MisspeltWordKnown = false;
    TPar* P = Doc.Par(W.Par);
    // The text may have changed since the word was noted. The check runs only if the paragraph
    // still has its index and is long enough to hold the word.
    if (P && P->Index == W.Par && W.Offset + W.Length <= P->Length()) {
        // From the start of the line holding the character before the word.
        int32_t From = 0;
        // Without laid out lines, or with the word at offset 0, the check starts at the beginning
        // of the paragraph.
        if (P->IsLaidOut() && W.Offset > 0) {
            const int32_t Line = P->FindLine(W.Offset - 1, 0, false);
            if (Line >= 0 && Line < P->LineCount()) From = P->Lines[size_t(Line)]->StartOffset;
        }
        TDocRange R;
        RangeFromOffsets(W.Par, From, W.Par, W.Offset + W.Length, R);
        PendingWord.Doc = &Doc;
        PendingWord.Pos = TWordPosition{W.Par, W.Offset, W.Length};
        PendingWord.Checking = true;
        // Resets the whole record when the block is left, so Checking cannot stay on and make
        // later runs pass over the cache.
        struct TEnd {
            TPendingWordCheck& P;
            ~TEnd() { P = TPendingWordCheck{}; }
        } End{PendingWord};
        Spellcheck(Doc, smRange, &R);
        if (Repaint) {
            TDocRange Shown;
            RangeFromOffsets(W.Par, W.Offset, W.Par, std::min(P->Length(), W.Offset + W.Length + 1), Shown);
            Doc.RepaintFragment(nullptr, &Shown);
        }
    }
    // Done even when the noted word no longer fits the text.
    Doc.RestartSpellScan();
}

void TSpellcheckManager::TypedCharacter(TDoc& Doc, uint8_t Char) {
    if (!SyBackgroundOn()) return;
    // A character that continues the word only renews the record; one that ends it leads to the
    // check.
    if (!SyEndsWord(Char)) {
        RecordPendingWord(Doc);
        return;
    }
    if (!Doc.MisspeltWordKnown) return;
    // The unit just before the caret: the word the terminator ended.
    const TDocPos Caret = Doc.Caret;
    if (Caret.Offset > 0) {
        TWordSpan Span;
        uint16_t Lang = 0;
        FindWordFrom(Doc, SyPos(Caret.Par, Caret.Offset - 1), Span, Lang);
        // If no word is found before the caret, the record made by the earlier typing is used.
        if (Span.Length > 0 && !Span.IsAddress) {
            Doc.MisspeltWordAtCaret.Par = Span.Par;
            Doc.MisspeltWordAtCaret.Offset = Span.Offset;
            Doc.MisspeltWordAtCaret.Length = Span.Length;
            Doc.MisspeltWordAtCaret.LangId = Lang;
        }
    }
    // No repaint is asked for here, since the one below covers the paragraph from its start to
    // just past the caret.
    CheckPendingWord(Doc, false);
    TDocRange Line;
    RangeFromOffsets(Caret.Par, 0, Caret.Par, std::min(Doc.ParLength(Caret.Par), Caret.Offset + 1), Line);
    Doc.RepaintFragment(nullptr, &Line);
}

// ---------------------------------------------------------------------------
// The word at the caret and the next misspelling

bool TSpellcheckManager::CheckWordAtCaret(TDoc* DocIn) {
    TDoc* Doc = DocIn ? DocIn : ActiveDoc();
    // Cleared first, so an early return cannot leave an earlier word behind. The function returns
    // true for a misspelling, but also for a word without a spellchecker, where NoSpellchecker is
    // set and no check takes place.
    WordAtCaret = TMisspeltWordAtCaretPos{};
    if (!Doc) return false;
    TStateSwitchGuard Finding(*Doc, dsFindWordAtCaret, true);
    TWordSpan Span;
    uint16_t Lang = 0;
    FindWordFrom(*Doc, Doc->Caret, Span, Lang);
    if (Span.Length <= 0 && Doc->Caret.Offset > 0) {
        // Left over separators to the word they follow.
        const TPar* P = Doc->Par(Doc->Caret.Par);
        int32_t O = Doc->Caret.Offset;
        while (O > 0 && P && WordSeparators.Contains(P->CharAt(O - 1))) --O;
        // With "word" at 0 to 4 and the caret at 6 after two blanks, O falls to 4 and the word is
        // looked up from there.
        if (O < Doc->Caret.Offset && O > 0) FindWordFrom(*Doc, SyPos(Doc->Caret.Par, O), Span, Lang);
    }
    if (Span.Length <= 0 || Span.IsAddress) return false;
    WordAtCaret.Par = Span.Par;
    WordAtCaret.Offset = Span.Offset;
    WordAtCaret.Length = Span.Length;
    WordAtCaret.Language = Lang;
    WordAtCaret.Word = GetSpellText(*Doc, Span, Lang);
    if (Hooks.DocSpellState) {
        bool Found = false;
        if (Hooks.DocSpellState(*Doc, Found) == 1) {
            Doc->RestartSpellScan();
            Doc->RepaintSpellMarks();
        }
    }
    TSpellchecker* S = Lang == SyNoLanguage || !SupportsLanguage(Lang) ? nullptr : FindSpellchecker(Lang, true);
    WordAtCaret.Spellchecker = S;
    WordAtCaret.NoSpellchecker = S == nullptr;
    if (!S) return true;
    const TWordPosition Where{Span.Par, Span.Offset, Span.Length};
    // Suggestions are worked out for the menu only, never for the marks.
    uint8_t Result = S->CheckWord(WordAtCaret.Word, &Where, true, &WordAtCaret.Suggestions, Lang);
    if (Result == wcMisspelt) Result = S->CheckWordInContext(*Doc, Where, Lang, &WordAtCaret.Suggestions, WordAtCaret.Word);
    WordAtCaret.Misspelt = Result != wcCorrect;
    if (!WordAtCaret.Misspelt && (Options.SpellcheckFlags2 & 0x40) && DoubledWordBefore(*Doc, *S, Span, Lang)) {
        WordAtCaret.Misspelt = WordAtCaret.Doubled = true;
        // What "Ignore All" and "Add to Dictionary" take for the pair.
        WordAtCaret.DoubledText = WordAtCaret.Word + " " + WordAtCaret.Word;
        // Any suggestions gathered above are for the single word, which is correct, so they are
        // dropped for the pair.
        WordAtCaret.Suggestions.clear();
    }
    return WordAtCaret.Misspelt;
}

bool TSpellcheckManager::ShowNextMisspelling() {
    TDoc* Doc = ActiveDoc();
    if (!Doc) return false;
    // The word being typed is checked before the state is read, so that it can count as a
    // misspelling too.
    CheckPendingWord(*Doc, true);
    bool Misspelt = false;
    // Without the hook the state is 0 and the function ends without a search.
    const uint8_t State = Hooks.DocSpellState ? Hooks.DocSpellState(*Doc, Misspelt) : 0;
    int Mode;
    if (State == 4 || (State == 5 && Misspelt)) {
        Mode = smNextMisspelling;
    } else if (State == 3) {
        Mode = smNextUnchecked;
    } else {
        if (State == 1) Doc->RestartSpellScan();
        return false;
    }
    Spellcheck(*Doc, Mode);
    // The search result is not used. The word at the caret is examined afresh, and the menu opens
    // only if that word fits the mode.
    CheckWordAtCaret(Doc);
    const bool Show = WordAtCaret.Length > 0 &&
                      (Mode == smNextMisspelling ? WordAtCaret.Misspelt : WordAtCaret.NoSpellchecker);
    if (Show && Hooks.ShowSpellingMenu) Hooks.ShowSpellingMenu(*Doc);
    return Show;
}

// ---------------------------------------------------------------------------
// Replacing a word

bool TSpellcheckManager::ReplaceCheckedWord(TDoc& Doc, const std::string& Text) {
    // Works on the selection, so the caller must have selected the word; with no selection nothing
    // changes.
    if (!Doc.HasSelection()) return false;
    TStateSwitchGuard Language(Doc, dsKeepTypingLanguage, true);
    TStateSwitchGuard Typing(Doc, SySwitchTypingEdit, true);
    TStateSwitchGuard Hyperlink(Doc, dsKeepHyperlinkOnReplace, true);
    // The new edit is joined to the previous one only if the serial set by SessionFinding is still
    // that of the last operation; any operation in between breaks the chain.
    const bool Chain = FReplaceChain != 0 && FReplaceChain == Doc.LastOperationSerial();
    AnsiString Replacement = Text;
    int32_t Flags = 0;
    Doc.NextOperationName = SyOperationReplace;
    Doc.PerformEdit(13, {&Replacement, &Flags});
    // Tells whether the edit went through; a false result keeps SessionFinding from counting a
    // change.
    const bool Done = Doc.Switch(dsEditCommitted);
    if (Done && Chain)
        if (TOperation* Newest = Doc.NewestOperation()) Newest->Flags |= ofChained;
    // Within one session the replacements undo together; outside one each stands alone.
    FReplaceChain = 0;
    return Done;
}

} // namespace qv
