// Finding the unit a spellchecker judges: which span of a paragraph, at or around
// a position, is checked, and in which language. Hyphenated compounds, dotted
// abbreviations and words glued by punctuation stay together when the
// spellchecker says they belong together; elisions are cut at the apostrophe;
// addresses, Roman page numbers and field contents are left out.
//
// The program's word-separator table is never changed here: every variant a step
// needs is a copy handed to the word finder.
#include "proofing/SpellcheckManager.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/ParUnicodeText.h"
#include "foundation/Constants.h"
#include "foundation/Locale.h"
#include "foundation/NumberWords.h"
#include "foundation/Options.h"
#include "proofing/WordForms.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace qv {

namespace {

// Primary language numbers: the low ten bits of a language code, so 1033 (0x409) masked with 0x3FF
// gives 9.
constexpr uint16_t FwEnglish = 9, FwFrench = 12;
// A hyphenated text of more pieces than this is judged whole: checking the pieces
// of "a-a-a-..." one by one would cost time out of all proportion.
constexpr size_t FwMaxHyphenPieces = 16;

// Covers every byte that FwIsApostrophe accepts, so stripping quotes also takes an apostrophe at
// the edge of a word.
bool FwIsQuote(uint8_t B) {
    return B == 34 || B == 39 || B == 96 || B == 132 || B == 145 || B == 146 || B == 147 || B == 148 || B == 171 || B == 187;
}
// Hyphens are not glue: the finder reads them as part of the word from the start and cuts there
// later if it must.
bool FwIsGlue(uint8_t B) { return B == '!' || B == '(' || B == ')' || B == ',' || B == '.' || B == ':' || B == ';' || B == '?' || FwIsQuote(B); }
bool FwIsHyphen(uint8_t B) { return B == '-' || B == 12; }
bool FwIsApostrophe(uint8_t B) { return B == 39 || B == 96 || B == 145 || B == 146; }

// One leading sign is accepted, but only with something after it: "-12" is an integer, while "-",
// "1.5" and the empty text are not.
bool FwIsInteger(const std::string& Text) {
    size_t I = Text.size() > 1 && (Text[0] == '-' || Text[0] == '+') ? 1 : 0;
    if (I >= Text.size()) return false;
    for (; I < Text.size(); ++I)
        if (Text[I] < '0' || Text[I] > '9') return false;
    return true;
}

// Removals come before additions, so a byte given in both lists ends up as a separator.
TCharClass FwSeparatorsWithout(std::initializer_list<uint8_t> Removed, std::initializer_list<uint8_t> Added = {}) {
    TCharClass C = WordSeparators;
    for (uint8_t B : Removed) C.Remove(B);
    for (uint8_t B : Added) C.Add(B);
    return C;
}

// The unit being worked on: its text (in the spellchecker's code page, without
// the invisible codes) and, for each character, its offset in the paragraph.
struct TFwUnit {
    int32_t Par = 0;
    std::string Text;
    // Runs parallel to Text: Map[I] is the paragraph offset of Text[I]. The offsets ascend and
    // have gaps where invisible codes were skipped, so both must be cut together.
    std::vector<int32_t> Map;
    // Half-open range of paragraph offsets. It can be longer than Text, because skipped codes
    // inside the word count here.
    int32_t Start = 0, End = 0;

    int32_t Length() const { return End - Start; }
    // Trims the range to the characters left: a Map of 4, 5, 7 gives Start 4 and End 8, four
    // offsets for three characters.
    void Sync() {
        if (Map.empty()) {
            End = Start;
            return;
        }
        Start = Map.front();
        End = Map.back() + 1;
    }
    void PopFront() {
        Text.erase(0, 1);
        const int32_t Old = Map.front();
        Map.erase(Map.begin());
        // Sync keeps Start when the map is empty, so the place where the emptied unit stands is
        // set first: after the last character removed here, but before it in PopBack.
        if (Map.empty()) Start = End = Old + 1;
        Sync();
    }
    void PopBack() {
        Text.pop_back();
        const int32_t Old = Map.back();
        Map.pop_back();
        if (Map.empty()) Start = End = Old;
        Sync();
    }
    template <typename F> bool StripFront(F Test) {
        bool Changed = false;
        while (!Text.empty() && Test(uint8_t(Text.front()))) PopFront(), Changed = true;
        return Changed;
    }
    template <typename F> bool StripBack(F Test) {
        bool Changed = false;
        while (!Text.empty() && Test(uint8_t(Text.back()))) PopBack(), Changed = true;
        return Changed;
    }
    // The end counts as covered, so a caret directly behind the last character still belongs to
    // the word.
    bool Covers(int32_t Offset) const { return Start <= Offset && Offset <= End; }
    TWordSpan Span() const { return TWordSpan{Par, Start, End - Start, false}; }
};

// The languages whose spellcheckers read the text converted to their code page.
bool FwSpellTextConverted(uint32_t Language) {
    // Primary languages 31, 38 and 39 are Turkish, Latvian and Lithuanian.
    const uint16_t Primary = uint16_t(Language & 0x3FF);
    return Primary == 31 || Primary == 38 || Primary == 39;
}

// Reads the text of [Start, End) of a paragraph into a unit.
TFwUnit FwRead(TDoc& Doc, int32_t Par, int32_t Start, int32_t End, uint32_t Language) {
    TFwUnit U;
    U.Par = Par;
    U.Start = U.End = Start;
    const TPar* P = Doc.Par(Par);
    if (!P) return U;
    Start = std::clamp(Start, 0, P->Length());
    // Start is already clamped here and serves as the lower bound, so the range cannot become
    // negative.
    End = std::clamp(End, Start, P->Length());
    U.Text.reserve(size_t(End - Start));
    U.Map.reserve(size_t(End - Start));
    for (int32_t O = Start; O < End; ++O) {
        const uint8_t B = P->CharAt(O);
        if (SpellSkipCodes.Contains(B)) continue;
        U.Text += char(B);
        U.Map.push_back(O);
    }
    // Only for these languages does GetSpellText give other text than the text just read.
    if (FwSpellTextConverted(Language)) {
        const std::string Spell = GetSpellText(Doc, TWordSpan{Par, Start, End - Start, false}, Language);
        // The converted text is taken only when it has as many bytes as the text read; otherwise
        // Map would no longer pair each character with its offset.
        if (Spell.size() == U.Text.size()) U.Text = Spell;
    }
    // One byte replaces one byte, so Map stays valid, and the later apostrophe tests need not know
    // about code 180.
    if (IsApostropheChar(180, Language)) std::replace(U.Text.begin(), U.Text.end(), char(180), char(39));
    U.Start = Start;
    U.End = End;
    // When only invisible codes were read, the range keeps its length although Text is empty; Run
    // then collapses it.
    if (!U.Map.empty()) U.Sync();
    return U;
}

// Works for one position. Extract reads a generous unit into U, Run narrows it by asking the
// spellchecker, and Glue may widen it again. Every way through Run sets Unglued before it ends,
// either in Glue or just before an early return, because Extract hands it to the caller. The
// helpers change U in place, so a trial that fails has to put it back.
class TFwFinder {
public:
    TFwFinder(TSpellcheckManager& Manager, TDoc& Doc, const TDocPos& Pos) : M(Manager), D(Doc), Pos(Pos) {}

    // Steps 8 to 16: the unit at the position in the language.
    TWordSpan Extract(uint16_t Lang, TWordSpan& BeforeGluing) {
        Language = Lang;
        S = M.FindSpellchecker(Lang, true);
        // Without a spellchecker no variant can be judged, so the word is what the plain
        // separators give, and it counts as unglued too.
        if (!S) {
            const TCharClass Plain = WordSeparators;
            const TDocSpan W = D.GetWordAtWith(Pos, Plain);
            BeforeGluing = TWordSpan{W.Pos.Par, W.Pos.Offset, W.Count, false};
            return BeforeGluing;
        }
        // Hyphens and full stops are no separators for this first reading, so a compound or an
        // abbreviation arrives whole and Run decides where to cut.
        const TCharClass Joined = FwSeparatorsWithout({uint8_t('-'), uint8_t(12), uint8_t('.')});
        const TDocSpan W = D.GetWordAtWith(Pos, Joined);
        U = FwRead(D, Pos.Par, W.Pos.Offset, W.Pos.Offset + W.Count, Lang);
        Run();
        BeforeGluing = Unglued;
        return U.Span();
    }

private:
    TSpellcheckManager& M;
    TDoc& D;
    TDocPos Pos;
    uint16_t Language = 0;
    TSpellchecker* S = nullptr;
    TFwUnit U;
    TWordSpan Unglued;

    // An empty text never counts as correct here, and a result of 0 from CheckWord means the word
    // is accepted. S must be set, which Extract ensures before Run.
    bool Correct(const std::string& Text) { return !Text.empty() && S->CheckWord(Text, nullptr, true, nullptr, Language) == 0; }
    bool Elision() const { return IsElisionLanguage(Language); }
    bool KeptWhole(const TFwUnit& Unit) { return M.CheckHyphenatedWord(*S, D, Unit.Span(), Unit.Text); }
    static size_t Count(const std::string& T, bool (*Test)(uint8_t)) {
        return size_t(std::count_if(T.begin(), T.end(), [Test](char C) { return Test(uint8_t(C)); }));
    }
    static bool IsStop(uint8_t B) { return B == '.'; }

    void Run() {
        auto HyphenOrStop = [](uint8_t B) { return FwIsHyphen(B) || B == '.'; };
        // 10. Only hyphens and full stops: nothing to check.
        if (std::all_of(U.Text.begin(), U.Text.end(), [&](char C) { return HyphenOrStop(uint8_t(C)); })) {
            U.Text.clear();
            U.Map.clear();
            U.End = U.Start;
            Unglued = U.Span();
            return;
        }
        // 11. An elided article stays a unit of its own even where the dictionary
        // knows the whole ("l'homme" with Hunspell's French): "l" or "homme" by
        // position. "aujourd'hui" is no elision ("aujourd'" is no word) and stays whole.
        if (Correct(U.Text)) {
            if (Elision() && SplitElision()) return FullStops();
            return Glue();
        }
        // 12. English "o'" and the like.
        if ((Language & 0x3FF) == FwEnglish && U.Text.size() > 1) {
            // This has to come before step 13, which would strip the closing mark and leave a bare
            // "o".
            const uint8_t Last = uint8_t(U.Text.back());
            if ((Last == 34 || FwIsApostrophe(Last)) &&
                TLexiconCollator::Of(Language).Upper(U.Text.substr(0, U.Text.size() - 1)) == "O")
                return Glue();
        }
        // 13.
        bool Changed = U.StripFront([&](uint8_t B) { return HyphenOrStop(B) || FwIsQuote(B); });
        // Trailing full stops stay, unlike leading ones, because they may belong to an
        // abbreviation; FullStops decides about them. The strip stands left of the "||" so that it
        // runs even when the front has already changed.
        Changed = U.StripBack([](uint8_t B) { return FwIsHyphen(B) || FwIsQuote(B); }) || Changed;
        // A position among the stripped marks is no longer covered. The unit is not examined
        // further then, and FindWordFrom empties the span unless gluing brings the position back
        // inside.
        if (U.Text.empty() || !U.Covers(Pos.Offset) || (Changed && Correct(U.Text))) return Glue();
        // A word the dictionary knows only with its full stop, as "etc" may be known as "etc.", is
        // accepted as it stands.
        if (Correct(U.Text + ".")) return Glue();
        // 14.
        const size_t Apostrophes = Count(U.Text, FwIsApostrophe);
        const size_t Hyphens = Count(U.Text, FwIsHyphen);
        const size_t Stops = Count(U.Text, IsStop);
        // Apostrophes go before hyphens in elision languages. A compound the spellchecker keeps
        // whole is therefore tested before the cut, since cutting at the apostrophe would already
        // have broken it up.
        if (Apostrophes > 0 && Elision()) {
            if (TryWithoutTrailingStops(Stops, true)) return Glue();
            if (Hyphens > 0 && KeptWhole(U)) return Glue();
            CutWordAtSeparators(U.Text, U.Map, Pos.Offset, [](uint8_t B) { return FwIsApostrophe(B); });
            U.Sync();
            return FullStops();
        }
        if (Hyphens > 0) {
            if (TryWithoutTrailingStops(Stops, false)) return Glue();
            if (KeptWhole(U)) return Glue();
            CutWordAtSeparators(U.Text, U.Map, Pos.Offset, [](uint8_t B) { return FwIsHyphen(B); });
            U.Sync();
            return FullStops();
        }
        FullStops();
    }

    // Cuts a correct text at its first apostrophe when the part up to it, with the
    // apostrophe, and the part after it are words of their own.
    bool SplitElision() {
        // The search begins at the second character and stops before the last, so neither part can
        // be empty: a leading or closing apostrophe is no elision.
        size_t At = 1;
        while (At + 1 < U.Text.size() && !FwIsApostrophe(uint8_t(U.Text[At]))) ++At;
        if (At + 1 >= U.Text.size()) return false;
        // The head is checked with a plain apostrophe, whichever form the text uses.
        const std::string Head = U.Text.substr(0, At) + "'", Rest = U.Text.substr(At + 1);
        if (!Correct(Head) || !Correct(Rest)) return false;
        // The apostrophe itself goes to neither part. With "l'homme" at offsets 10 to 16 the
        // apostrophe is at 11: positions 10 and 11 give "l", later ones "homme".
        if (Pos.Offset <= U.Map[At]) {
            U.Text.resize(At);
            U.Map.resize(At);
        } else {
            U.Text.erase(0, At + 1);
            U.Map.erase(U.Map.begin(), U.Map.begin() + std::ptrdiff_t(At + 1));
        }
        U.Sync();
        return true;
    }

    // The text without its trailing full stops, hyphens and quotes, when it holds
    // full stops and ends with one and that form is a unit of its own.
    bool TryWithoutTrailingStops(size_t Stops, bool AllowPlain) {
        // Text is not empty here, because Run has returned for empty text before it counts the
        // stops.
        if (Stops == 0 || U.Text.back() != '.') return false;
        TFwUnit Kept = U;
        U.StripBack([](uint8_t B) { return B == '.' || FwIsHyphen(B) || FwIsQuote(B); });
        const bool HasHyphen = Count(U.Text, FwIsHyphen) > 0;
        // AllowPlain lets a text without hyphens pass on the dictionary's word alone. Run sets it
        // only on the apostrophe path; on the hyphen path the stripped form must still hold a
        // hyphen and be kept whole.
        if (!U.Text.empty() && ((AllowPlain && !HasHyphen && Correct(U.Text)) || (HasHyphen && KeptWhole(U))))
            return true;
        // Stripping changed U in place, so a failed trial restores text, map and range together.
        U = std::move(Kept);
        return false;
    }

    void StripLeadingMarks() {
        U.StripFront([](uint8_t B) { return FwIsQuote(B) || FwIsHyphen(B) || B == '.'; });
    }

    // "e.g.", "U.S.A.": single characters each followed by hyphens or full stops.
    static bool IsAbbreviation(std::string T) {
        // Trims its own copy. Then "e.g." passes, as each letter is followed by a stop, while
        // "etc." fails at "t" and "U.S" fails for want of a final stop.
        size_t A = 0;
        while (A < T.size() && (FwIsQuote(uint8_t(T[A])) || FwIsHyphen(uint8_t(T[A])) || T[A] == '.')) ++A;
        T.erase(0, A);
        while (!T.empty() && (FwIsQuote(uint8_t(T.back())) || FwIsHyphen(uint8_t(T.back())))) T.pop_back();
        if (T.empty() || T.back() != '.') return false;
        size_t I = 0;
        while (I < T.size()) {
            if (FwIsHyphen(uint8_t(T[I])) || T[I] == '.') return false;
            ++I;
            if (I >= T.size() || !(FwIsHyphen(uint8_t(T[I])) || T[I] == '.')) return false;
            while (I < T.size() && (FwIsHyphen(uint8_t(T[I])) || T[I] == '.')) ++I;
        }
        return true;
    }

    void FullStops() {
        if (U.Text.empty()) return Glue();
        const size_t Stops = Count(U.Text, IsStop);
        // A single stop is dropped only at the end, as in "house."; one inside the text, as in
        // "one.two", leaves the unit whole. A form the dictionary knows with its stop keeps it.
        if (Stops == 1 && U.Text.back() == '.' && !Correct(U.Text)) {
            U.StripBack([](uint8_t B) { return B == '.' || FwIsQuote(B); });
        } else if (Stops >= 2 && !Correct(U.Text)) {
            if (Stops >= 3 && U.Text.find("...") != std::string::npos) {
                // "wait...what": the word on either side of the dots, by position.
                const TCharClass Dotted = Elision()
                    ? FwSeparatorsWithout({uint8_t('-'), uint8_t(12)}, {uint8_t('\''), uint8_t('`'), uint8_t(145), uint8_t(146)})
                    : FwSeparatorsWithout({uint8_t('-'), uint8_t(12)});
                const TDocSpan W = D.GetWordAtWith(Pos, Dotted);
                U = FwRead(D, Pos.Par, W.Pos.Offset, W.Pos.Offset + W.Count, Language);
                if (U.Text.size() == 1 && FwIsQuote(uint8_t(U.Text[0]))) {
                    U.Text.clear();
                    U.Map.clear();
                    U.End = U.Start;
                }
                // This way out skips Glue, so the unglued span is recorded here.
                Unglued = U.Span();
                return;
            }
            const TFwUnit Kept = U;
            U.StripBack([](uint8_t B) { return B == '.' || FwIsQuote(B); });
            // The stops come back when nothing else is left, or when the bare form is unknown and
            // the text looks like an abbreviation. An unknown "U.S.A." keeps its last stop, while
            // "wrng.." is judged as "wrng".
            if (U.Text.empty() || (!Correct(U.Text) && IsAbbreviation(Kept.Text))) U = Kept;
        }
        StripLeadingMarks();
        Glue();
    }

    bool GluingPossible(const TWordSpan& W, const std::string& Text, std::string_view ParText) {
        // Text must not be empty, since its first character is read; both callers test that first.
        // Numbers and words that begin with an apostrophe do not join.
        if (W.Length <= 0 || FwIsInteger(Text) || FwIsApostrophe(uint8_t(Text[0]))) return false;
        return !IsParenthesizedPluralEnding(ParText, TWordPosition{W.Par, W.Offset, W.Length}, Text, Language);
    }

    // 15. Words glued to the unit by punctuation without a space join it.
    void Glue() {
        // Recorded before widening, because FindWordFrom returns to this span when the glued one
        // ends in a field.
        Unglued = U.Span();
        const TPar* P = D.Par(U.Par);
        if (!P || U.Length() <= 0) return;
        // Spelling finds the words of every paragraph: none is given a copy of its codes.
        std::string Codes;
        const std::string_view ParText = ParTextCodes(*P, Codes);
        const std::string Text = U.Text;
        if (FwIsInteger(Text) || IsParenthesizedPluralEnding(ParText, TWordPosition{U.Par, U.Start, U.Length()}, Text, Language))
            return;
        const bool Elides = Elision();
        // Here the unit is an elided article such as the "l" of "l'homme"; gluing across the
        // apostrophe would undo the cut.
        if (Elides && FwIsApostrophe(P->CharAt(U.End))) return;
        const TCharClass Plain = WordSeparators;
        const int32_t L = P->Length();
        int32_t Start = U.Start, End = U.End;
        // The bound keeps both the mark and the start of the next word before the paragraph's last
        // code.
        while (End < L - 2 && FwIsGlue(P->CharAt(End))) {
            TDocPos Next;
            MakePos(U.Par, End + 1, Next);
            const TDocSpan W = D.GetWordAtWith(Next, Plain);
            const TWordSpan Span{U.Par, W.Pos.Offset, W.Count, false};
            const TFwUnit Word = FwRead(D, U.Par, W.Pos.Offset, W.Pos.Offset + W.Count, Language);
            // The next word must begin directly behind a single mark. In "one,two" with End at 3
            // the word starts at 4 and joins, moving End to 7; a space after the comma ends the
            // loop.
            if (W.Pos.Offset != End + 1 || Word.Text.empty() || !GluingPossible(Span, Word.Text, ParText)) break;
            End = W.Pos.Offset + W.Count;
        }
        while (Start > 1 && FwIsGlue(P->CharAt(Start - 1))) {
            TDocPos Before;
            MakePos(U.Par, Start - 1, Before);
            const TDocSpan W = D.GetWordAtWith(Before, Plain);
            const TWordSpan Span{U.Par, W.Pos.Offset, W.Count, false};
            const TFwUnit Word = FwRead(D, U.Par, W.Pos.Offset, W.Pos.Offset + W.Count, Language);
            // Mirrors the forward test: the word must end exactly where the mark stands.
            if (W.Count <= 0 || W.Pos.Offset + W.Count != Start - 1 || Word.Text.empty() ||
                !GluingPossible(Span, Word.Text, ParText))
                break;
            // A preceding word that ends in an apostrophe is an elided article and stays outside
            // the unit.
            if (Elides && FwIsApostrophe(uint8_t(Word.Text.back()))) break;
            Start = W.Pos.Offset;
        }
        // Read again rather than appended, so that Text and Map also take in the punctuation
        // between the words.
        if (Start != U.Start || End != U.End) U = FwRead(D, U.Par, Start, End, Language);
    }
};

bool FwIsNumericFieldType(uint8_t T) {
    return T == ftNumPages || T == ftNumWords || T == ftNumChars || T == ftPage || T == ftPageRef || T == ftSection ||
           T == ftSectionPages || T == ftFileSize || T == ftNoteRef;
}

// What FindFieldAt gives for the first kind, else for the second, from one
// search of the field index (the word finder asks both for every unit).
TField* FwInnermostFieldAt(TDoc& Doc, const TDocPos& Pos, uint8_t FirstKind, uint8_t SecondKind, TDocRange& Out) {
    // Kept per thread so that its memory is reused from call to call.
    thread_local std::vector<TField*> Candidates;
    Doc.GetFieldsInRange(TDocRange{Pos, Pos}, Candidates);
    // Decides whether a position exactly at a field's end still counts as inside it.
    const bool EndsInside = Doc.Switch(dsFieldEndsInside);
    TField* Best[2] = {nullptr, nullptr};
    for (TField* F : Candidates) {
        const int K = F->Kind == FirstKind ? 0 : F->Kind == SecondKind ? 1 : -1;
        if (K < 0 || ComparePos(F->Range.Start, Pos) > 0) continue;
        const int C = ComparePos(Pos, F->Range.End);
        if (C > 0 || (C == 0 && !EndsInside)) continue;
        TField*& B = Best[K];
        // A candidate replaces the best one so far only if it lies within it, so the innermost
        // field remains; of two equal ranges the later one wins.
        if (!B || (ComparePos(F->Range.Start, B->Range.Start) >= 0 && ComparePos(F->Range.End, B->Range.End) <= 0)) B = F;
    }
    // The first kind wins whenever it was found, even if a field of the second kind lies deeper.
    TField* F = Best[0] ? Best[0] : Best[1];
    if (F) Out = F->Range;
    return F;
}

} // namespace

std::string GetSpellText(TDoc& Doc, const TWordSpan& Span, uint32_t Language) {
    if (FwSpellTextConverted(Language)) {
        TDocSpan S;
        MakePos(Span.Par, Span.Offset, S.Pos);
        S.Count = Span.Length;
        // A language without a code page of its own (0) falls back to 1252.
        const int32_t CodePage = GetLocaleCodePage(Language);
        return WideToCodePage(Doc.GetSpanTextW(S, 0), CodePage ? CodePage : 1252);
    }
    std::string Out;
    const TPar* P = Doc.Par(Span.Par);
    if (!P) return Out;
    const int32_t Start = std::clamp(Span.Offset, 0, P->Length());
    const int32_t End = std::clamp(Span.Offset + Span.Length, Start, P->Length());
    for (int32_t O = Start; O < End; ++O)
        if (!SpellSkipCodes.Contains(P->CharAt(O))) Out += char(P->CharAt(O));
    return Out;
}

// Leaves the piece that holds Offset. Text and Offsets must be equally long, with ascending
// offsets. For "a-b-c" at offsets 10 to 14 and Offset 12, the hyphen at 11 lies before it, so "a-"
// goes; the one at 13 does not, so the text ends there and "b" remains. Offset 11 gives "a".
// Between two adjacent separators the result is empty.
void CutWordAtSeparators(std::string& Text, std::vector<int32_t>& Offsets, int32_t Offset,
                         const std::function<bool(uint8_t)>& IsSeparator) {
    size_t I = 0;
    while (I < Text.size()) {
        if (!IsSeparator(uint8_t(Text[I]))) {
            ++I;
            continue;
        }
        if (Offsets[I] < Offset) {
            Text.erase(0, I + 1);
            Offsets.erase(Offsets.begin(), Offsets.begin() + std::ptrdiff_t(I + 1));
            I = 0;
            continue;
        }
        Text.resize(I);
        Offsets.resize(I);
        return;
    }
}

void TSpellcheckManager::FindWordFrom(TDoc& Doc, const TDocPos& Pos, TWordSpan& Span, uint16_t& Language) {
    // A length of 0 means no word. For a missing paragraph or an address the function returns
    // early and leaves Language as the caller passed it.
    Span = TWordSpan{Pos.Par, Pos.Offset, 0, false};
    if (!Doc.Par(Pos.Par)) return;
    if (Options.SpellcheckFlags2 & 0x10) {
        TDocSpan A = Doc.UrlAt(Pos);
        if (A.Count == 0) A = Doc.FilePathAt(Pos);
        if (A.Count > 0) {
            Span = TWordSpan{A.Pos.Par, A.Pos.Offset, A.Count, true};
            return;
        }
    }
    // The word finders used below take the separators they are given and never
    // return an address as a word, whatever the "treat addresses as words" option says.
    Language = ForcedSpellchecker ? uint16_t(ForcedSpellchecker->Language) : Doc.LanguageAt(Pos.Par, Pos.Offset);
    TFwFinder Finder(*this, Doc, Pos);
    TWordSpan Unglued;
    Span = Finder.Extract(Language, Unglued);
    if (Span.Length > 0 && !ForcedSpellchecker) {
        // The position may stand at a language boundary, so the language at the start of the word
        // found decides. The extraction is repeated at most once, from the same position, and its
        // result is not compared again. A forced spellchecker skips this.
        const uint16_t First = Doc.LanguageAt(Span.Par, Span.Offset + 1);
        if (First != Language) {
            Language = First;
            TFwFinder Again(*this, Doc, Pos);
            Span = Again.Extract(Language, Unglued);
        }
    }
    if (Span.Length <= 0 || !(Span.Offset <= Pos.Offset && Pos.Offset <= Span.Offset + Span.Length)) {
        Span.Length = 0;
        return;
    }
    TDocPos First;
    MakePos(Span.Par, Span.Offset, First);
    // Roman page numbers and other numbers that fields give.
    const std::string Upper = TLexiconCollator::Of(Language).Upper(GetSpellText(Doc, Span, Language));
    // Upper case lets "xii" count as a numeral. Ordinary words such as "mix" can pass this test
    // too, so the word is dropped only if it also starts in one of the number fields below.
    if (RomanToInt(Upper, 0) != 0) {
        for (uint8_t Type : {uint8_t(ftNumPages), uint8_t(ftNumWords), uint8_t(ftNumChars), uint8_t(ftPage),
                             uint8_t(ftPageRef), uint8_t(ftSection), uint8_t(ftSectionPages), uint8_t(ftFileSize),
                             uint8_t(ftNoteRef)}) {
            if (!FwIsNumericFieldType(Type)) continue;
            if (Doc.FindFieldAt(First, nullptr, Type, fkField)) {
                Span.Length = 0;
                return;
            }
        }
    }
    // Field contents and note marks are not words of the text.
    TDocPos Last;
    // The last character is tested, so a field that begins in the middle of the word is noticed as
    // well.
    MakePos(Span.Par, Span.Offset + Span.Length - 1, Last);
    const int32_t Story = Doc.StoryOfPar(Span.Par);
    // Within the note stories the mark is a note number; elsewhere it is a reference to a note.
    const uint8_t NoteKind = Story == stFootnotes || Story == stEndnotes ? uint8_t(fkNoteNumber) : uint8_t(fkNoteRef);
    TDocRange Field;
    TField* F = FwInnermostFieldAt(Doc, Last, NoteKind, fkField, Field);
    if (F) {
        // Gluing may have pulled the field's contents in, so the span goes back to the unit as it
        // was before.
        if (Unglued.Length != Span.Length || Unglued.Offset != Span.Offset) Span = Unglued;
        // Text in front of the field is still a word: an unglued span from 20 to 28 with a field
        // starting at 25 keeps five characters. If the field starts at or before the span, nothing
        // remains.
        if (Field.Start.Par == Span.Par && Field.Start.Offset > Span.Offset)
            Span.Length = std::max(0, Field.Start.Offset - Span.Offset);
        else
            Span.Length = 0;
    }
}

// True means the text is one unit, false that the caller should cut it and judge the pieces. The
// verdict is remembered for each spellchecker by text, except where an early return depends on the
// position or the state of the program.
bool TSpellcheckManager::CheckHyphenatedWord(TSpellchecker& S, TDoc& Doc, const TWordSpan& Span,
                                             const std::string& Text, bool WantSuggestions) {
    const uint32_t Lang = S.Language;
    // Unlike the finder's test, an empty piece counts as correct here, so doubled or trailing
    // hyphens do not add wrong pieces.
    auto Correct = [&S, Lang](const std::string& T) { return T.empty() || S.CheckWord(T, nullptr, true, nullptr, Lang) == 0; };
    if (Text.size() < 3) return !Text.empty() && Correct(Text);
    // The pending word and the word at the caret are kept whole for the moment only, so they
    // return before the caches are read or filled.
    if (PendingWord.Doc == &Doc && PendingWord.Pos == TWordPosition{Span.Par, Span.Offset, Span.Length}) return true;
    if (Doc.Switch(dsFindWordAtCaret) && Doc.Caret.Par == Span.Par && Doc.Caret.Offset >= Span.Offset &&
        Doc.Caret.Offset <= Span.Offset + Span.Length)
        return true;
    // Both lists must stay sorted, because they are searched by bisection.
    auto& Kept = S.HyphenCaches[0];
    auto& Split = S.HyphenCaches[1];
    if (std::binary_search(Kept.begin(), Kept.end(), Text)) return true;
    if (std::binary_search(Split.begin(), Split.end(), Text)) return false;
    if (ForcedSpellchecker && S.Hunspell) return false;
    std::vector<std::string> Parts;
    {
        size_t P = 0;
        for (;;) {
            size_t E = P;
            while (E < Text.size() && !FwIsHyphen(uint8_t(Text[E]))) ++E;
            // A trailing hyphen yields an empty last piece: "a-b-" gives "a", "b" and "".
            Parts.push_back(Text.substr(P, E - P));
            if (E >= Text.size()) break;
            P = E + 1;
        }
    }
    bool Verdict = true;
    if (Parts.size() > FwMaxHyphenPieces) {
        Verdict = true;
    } else {
        std::vector<std::string>& Scratch = SpellcheckGlobals().Suggestions;
        uint8_t Whole;
        {
            // The whole compound is judged without the ignore options and with
            // letter case not counting.
            struct TFlagsGuard {
                // The options are shared by the whole program, so the destructor puts them back at
                // the end of this block, before the pieces are checked under the user's own
                // settings.
                uint16_t Saved = Options.SpellcheckFlags2;
                TFlagsGuard() { Options.SpellcheckFlags2 = uint16_t(Saved & ~0x2F); }
                ~TFlagsGuard() { Options.SpellcheckFlags2 = Saved; }
            } Guard;
            Whole = S.CheckWord(Text, nullptr, false, WantSuggestions ? &Scratch : nullptr, Lang);
        }
        // Without WantSuggestions this list stays empty, and a compound not decided below is
        // judged by its number of wrong pieces or its final full stop.
        std::vector<std::string> Suggestions;
        if (WantSuggestions) Suggestions.swap(Scratch);
        auto AllPartsCorrect = [&](const std::string& T) {
            size_t P = 0;
            for (;;) {
                // Spaces separate too, because this also checks suggestions, which may write the
                // compound as two words.
                size_t E = T.find_first_of(std::string("- ") + char(12), P);
                if (E == std::string::npos) E = T.size();
                if (!Correct(T.substr(P, E - P))) return false;
                if (E >= T.size()) return true;
                P = E + 1;
            }
        };
        const std::string Upper = TLexiconCollator::Of(Lang).Upper(Text);
        const bool English = (Lang & 0x3FF) == FwEnglish, French = (Lang & 0x3FF) == FwFrench;
        bool Decided = false;
        if (Whole == 0) {
            Verdict = true;
            Decided = true;
        } else if (((English && Text.size() > 5 && Upper.size() >= 5 && Upper.compare(Upper.size() - 5, 5, "-LIKE") == 0) ||
                    French) &&
                   AllPartsCorrect(Text)) {
            // When every piece is correct, French compounds and English ones ending in "-like" are
            // split, so an unknown whole is not reported.
            Verdict = false;
            Decided = true;
        }
        if (!Decided) {
            const TLexiconCollator& C = TLexiconCollator::Of(Lang);
            std::string Joined;
            for (char Ch : Text)
                if (!FwIsHyphen(uint8_t(Ch))) Joined += Ch;
            const auto JoinedAt = std::find(Suggestions.begin(), Suggestions.end(), Joined);
            if (English && JoinedAt != Suggestions.end()) {
                // The joined spelling is not counted as a real correction if it is a correct word:
                // "wellknown" offered for "well-known" would differ only by the hyphen.
                if (AllPartsCorrect(*JoinedAt)) Suggestions.erase(JoinedAt);
            } else {
                // Drops suggestions that differ from the text only where it has hyphens. For
                // "ice-box", the suggestion "ice box" gets its hyphen back at index 3, compares
                // equal and goes if "ice" and "box" are both correct.
                Suggestions.erase(std::remove_if(Suggestions.begin(), Suggestions.end(),
                                                 [&](const std::string& Sg) {
                                                     if (Sg.size() != Text.size()) return false;
                                                     std::string H = Sg;
                                                     for (size_t I = 0; I < Text.size(); ++I)
                                                         if (FwIsHyphen(uint8_t(Text[I]))) H[I] = Text[I];
                                                     return C.Compare(H, Text) == 0 && AllPartsCorrect(Sg);
                                                 }),
                                  Suggestions.end());
            }
            // A suggestion that survives corrects more than the hyphen, so the compound is worth
            // reporting as a whole.
            if (!Suggestions.empty()) {
                Verdict = true;
            } else if (Text.back() != '.') {
                // With one wrong piece the text is split and only that piece is marked:
                // "well-knwon" counts 1. With two or more the whole is kept. No wrong piece also
                // means splitting.
                const size_t Wrong = size_t(std::count_if(Parts.begin(), Parts.end(), [&](const std::string& P) { return !Correct(P); }));
                Verdict = Wrong >= 2;
            } else {
                // With a final full stop the text is split; the finder's FullStops then deals with
                // the stop on the piece that is left.
                Verdict = false;
            }
        }
    }
    auto& Cache = Verdict ? Kept : Split;
    // Inserting at the lower bound keeps the list in order for the searches above.
    Cache.insert(std::lower_bound(Cache.begin(), Cache.end(), Text), Text);
    return Verdict;
}

} // namespace qv
