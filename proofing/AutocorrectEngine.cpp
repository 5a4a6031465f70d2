// The AutoCorrect rule engine: up to seventeen kinds of correction applied to the
// text just before one position of one paragraph, while typing (edit kind 25)
// and one kind at a time for the whole-document run and its review (edit kind
// 26). Every change goes through the document's undoable primitives inside the
// edit that runs the engine, so one Undo takes back what AutoCorrect did.
#include "proofing/AutocorrectEngine.h"

#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Editing.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/PostEdit.h"
#include "document/Services.h"
#include "document/ContentStream.h"
#include "document/Shape.h"
#include "foundation/Constants.h"
#include "foundation/Links.h"
#include "foundation/Options.h"
#include "platform/CapsLock.h"
#include "platform/Locale.h"
#include "proofing/Autocorrect.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Spellchecker.h"
#include "panels/ListGallery.h"
#include "document/BorderSets.h"
#include "document/Lists.h"
#include "document/TabManager.h"
#include "document/TableRow.h"
#include "foundation/FontManager.h"

#include <algorithm>
#include <cstring>

namespace qv {

// One record is shared by the whole program. The rules fill it during a run and their callers read
// it afterwards. RunAutocorrect resets only a few of its fields, so the others still hold values
// from an earlier run unless the rule that ran has written them.
TAutocorrectLast& AutocorrectLast() {
    static TAutocorrectLast Last;
    return Last;
}

// The two functions are handed out by mutable reference, so they can be exchanged for others.
// CapsLock tests each for null before calling it.
TCapsLockAccess& CapsLockAccess() {
    static TCapsLockAccess Access{PlatformCapsLockState, PlatformSwitchCapsLockOff};
    return Access;
}

// Decides from the text before the first colon whether an address may become a link. Without a
// colon it passes. With one, the front part must be http, https, ftp or mailto, or must turn out
// not to be a scheme at all. "mailto:" passes, "news:" does not.
bool IsLinkableAddress(const AnsiString& Text) {
    const size_t Colon = Text.find(':');
    if (Colon == AnsiString::npos) return true;   // www..., an e-mail address, a bare host
    // A colon inside the host part (a port) after a bare host name is no scheme.
    AnsiString Scheme = Text.substr(0, Colon);
    // A character that no scheme can hold, such as the @ of "user@host:25", shows that the colon
    // does not end a scheme, so the text is accepted as an address.
    for (char C : Scheme)
        if (!((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '+' || C == '-' ||
              C == '.'))
            return true;
    if (Scheme.find('.') != AnsiString::npos) return true;   // www.example.org:8080
    // Setting bit 0x20 makes ASCII letters lower case and leaves digits, plus, hyphen and dot as
    // they are. Those are the characters the loop above let through.
    std::transform(Scheme.begin(), Scheme.end(), Scheme.begin(), [](char C) { return char(C | 0x20); });
    return Scheme == "http" || Scheme == "https" || Scheme == "ftp" || Scheme == "mailto";
}

namespace {

// Primary language ids, to be compared with the low ten bits of a language id and not with the
// full id.
constexpr uint16_t AcFrench = 12, AcSpanish = 10, AcEnglish = 9;

bool AcIsSpace(uint8_t C) { return C == 11 || C == 18 || C == 19 || C == 20 || C == 32; }
bool AcIsDigit(uint8_t C) { return C >= '0' && C <= '9'; }
// Rules that look at a neighbouring character put the value 2 in place of one that lies outside
// the text, so the start and end of a paragraph count as a break here.
bool AcIsBreak(uint8_t C) { return C >= 2 && C <= 8; }
// Covers the typewriter quotes and the Windows-1252 codes of the curly, low and angle quotes.
// Whether a sign opens or closes depends on the language's quote style and is asked of the
// options, not here.
bool AcIsQuoteSign(uint8_t C) {
    return C == '"' || C == '\'' || C == '`' || C == 132 || C == 145 || C == 146 || C == 147 || C == 148 || C == 171 ||
           C == 187;
}

// The separator test of the rules, with the apostrophe-like characters as
// separators while a rule asks for it.
struct TAcText {
    // A view of one paragraph that reads the text live. After a change the same object returns the
    // new characters, so offsets worked out before the change have to be adjusted by the caller.
    TDoc& Doc;
    int32_t ParIndex;
    TPar* P;
    // The paragraph is looked up once, here. When there is none, P is null, the length is 0 and At
    // gives 0, so the rules' tests fail without a separate check.
    TAcText(TDoc& D, int32_t Par) : Doc(D), ParIndex(Par), P(D.Par(Par)) {}
    int32_t Length() const { return P ? P->Length() : 0; }
    // The text length without the paragraph mark.
    int32_t TextEnd() const { return std::max(0, Length() - 1); }
    uint8_t At(int32_t O) const { return P ? P->CharAt(O) : 0; }
    // Below 128 every code page of a font reads the byte as itself, so only the
    // other bytes look up the font at the character.
    char16_t W(int32_t O) const { return At(O) < 128 ? char16_t(At(O)) : Doc.CharAt(ParIndex, O); }
    // Codes below 32 are control codes of the text and are kept out before the wide character is
    // asked for. Digits are excluded explicitly, so that Alnum can tell the two kinds apart.
    bool Letter(int32_t O) const { return At(O) >= 32 && !AcIsDigit(At(O)) && IsCharAlphaW(W(O)); }
    bool Alnum(int32_t O) const { return AcIsDigit(At(O)) || Letter(O); }
    bool Upper(int32_t O) const { return At(O) >= 32 && IsCharUpperW(W(O)); }
    bool Lower(int32_t O) const { return At(O) >= 32 && IsCharLowerW(W(O)); }
    // Gives exactly one wide unit for each text position, so an index into the result plus Start
    // is again a paragraph offset. The rules count on this when they replace part of a word. The
    // range is not clipped, unlike in Bytes.
    WideString Wide(int32_t Start, int32_t End) const {
        WideString Out;
        for (int32_t O = Start; O < End; ++O) Out += W(O);
        return Out;
    }
    AnsiString Bytes(int32_t Start, int32_t End) const {
        AnsiString Out;
        for (int32_t O = Std(Start); O < End && O < Length(); ++O) Out += char(At(O));
        return Out;
    }
    static int32_t Std(int32_t O) { return std::max(0, O); }
};

// One character in a symbol font is enough to exclude the whole span, because its bytes stand for
// pictures and not for letters. The format of the character at O is asked for at O + 1, as
// ScriptIs does too.
bool AcSymbolFont(TDoc& Doc, int32_t Par, int32_t Start, int32_t End) {
    for (int32_t O = Start; O < End; ++O)
        if (FontCharset(Doc.GetParCharFormat(Par, O + 1)[csFont]) == SymbolCharset) return true;
    return false;
}

bool AcInField(TDoc& Doc, int32_t Par, int32_t Offset, uint8_t Type = 255) {
    TDocPos P;
    MakePos(Par, Offset, P);
    TDocRange R;
    return Doc.FindFieldAt(P, &R, Type, fkField) != nullptr;
}

std::u16string AcUpper(const std::u16string& S, uint16_t Lang) { return UpperCaseInLanguage(S, Lang); }
std::u16string AcLower(const std::u16string& S, uint16_t Lang) { return LowerCaseInLanguage(S, Lang); }
bool AcHasUpper(const std::u16string& S) {
    return std::any_of(S.begin(), S.end(), [](char16_t C) { return IsCharUpperW(C); });
}
// The rules use the negation of this as their test for text in capitals. Text without letters,
// such as "123", therefore passes that test as well.
bool AcHasLower(const std::u16string& S) {
    return std::any_of(S.begin(), S.end(), [](char16_t C) { return IsCharLowerW(C); });
}
// Some part (split at space, apostrophe and hyphen) is a capital followed by no capitals.
bool AcCapitalised(const std::u16string& S) {
    size_t I = 0;
    while (I < S.size()) {
        size_t J = I;
        while (J < S.size() && S[J] != u' ' && S[J] != u'\'' && S[J] != u'-') ++J;
        if (J > I && IsCharUpperW(S[I]) &&
            std::none_of(S.begin() + std::ptrdiff_t(I) + 1, S.begin() + std::ptrdiff_t(J), [](char16_t C) { return IsCharUpperW(C); }))
            return true;
        I = J + 1;
    }
    return false;
}

// French with its unaccented-capitals switch: an unaccented capital of the text
// matches an accented letter of the entry.
std::u16string AcFoldForText(const std::u16string& Entry, const std::u16string& Text, uint16_t Lang) {
    // The switch is bit 4 of the French options, which are fetched by the primary id even when
    // Lang names a regional French. In other languages, or with the switch off, the entry comes
    // back unchanged.
    TAutocorrectManager* M = AutocorrectManager();
    if ((Lang & 0x3FF) != AcFrench || !M || !(M->GetLangOptions(AcFrench).Flags & 4)) return Entry;
    std::u16string Out = Entry;
    // The two strings are read in parallel, so the letter at each index of From must have its
    // plain form at the same index of To.
    static const std::u16string From = u"ÀÁÂÈÉÊÌÍÎÒÓÔÙÚÛ", To = u"AAAEEEIIIOOOUUU";
    for (size_t I = 0; I < Out.size() && I < Text.size(); ++I) {
        if (!IsCharUpperW(Text[I])) continue;
        const size_t K = From.find(Out[I]);
        if (K != std::u16string::npos) Out[I] = To[K];
    }
    return Out;
}

// The case matching rule of exceptions and replace texts.
bool AcCaseMatches(const std::u16string& Text, const std::u16string& Entry, uint16_t Lang) {
    // An entry without capitals matches any case: "teh" matches "Teh" and "TEH". A capitalised
    // entry such as "Monday" matches "MONDAY" but not "monday". An entry with other capitals, such
    // as "iOS", matches only when written exactly so.
    if (Text == Entry) return true;
    const std::u16string UpText = AcUpper(Text, Lang);
    if (UpText != AcFoldForText(AcUpper(Entry, Lang), UpText, Lang)) return false;
    if (!AcHasUpper(Entry)) return true;
    return AcCapitalised(Entry) && (AcCapitalised(Text) || !AcHasLower(Text));
}

std::u16string AcWideOf(const std::string& Bytes) { return Cp1252ToWide(Bytes); }

// Whether Word is in OtherEx: an entry of the same length, or with AllowEnd the
// end of a longer one.
bool AcInOtherEx(const TAutocorrectLangOptions& L, const std::u16string& Word, uint16_t Lang, bool AllowEnd) {
    // Compares with every entry in turn. With AllowEnd the word is held against the tail of longer
    // entries: "tc." is found in "etc.". Pairs asks this way, so that a replacement does not break
    // up the end of an exception.
    if (Word.empty()) return false;
    for (const std::string& Entry : L.OtherEx) {
        if (Entry.size() < Word.size() || (!AllowEnd && Entry.size() != Word.size())) continue;
        const std::u16string E = AcWideOf(Entry);
        if (E.size() < Word.size()) continue;
        if (AcCaseMatches(Word, E.substr(E.size() - Word.size()), Lang)) return true;
    }
    return false;
}

TDocPos AcPos(int32_t Par, int32_t Offset) {
    TDocPos P;
    MakePos(Par, Offset, P);
    return P;
}

TDocRange AcRange(int32_t Par, int32_t Start, int32_t End) {
    TDocRange R;
    RangeFromOffsets(Par, Start, Par, End, R);
    return R;
}

// The spellchecker's verdict; without a spellchecker every word counts as misspelt.
bool AcCorrectlySpelled(const std::string& Word, uint16_t Lang) {
    // Each failure (no manager, no spellchecker for the language, an exception) gives false, which
    // lets the calling rule go on with its correction.
    if (!SpellcheckManagerExists()) return false;
    TSpellchecker* S = SpellcheckManager().FindSpellchecker(Lang, true);
    if (!S) return false;
    // A spellchecker that throws must not abort the edit in which the engine runs, so the word is
    // treated as not known to be correct.
    try {
        return !S->IsMisspelled(Word, Lang);
    } catch (...) {
        return false;
    }
}

// One run of the rules at one position. Each rule is a method that returns false without touching
// the document when it does not apply. Otherwise it makes its change, records it in Last and
// leaves Pos valid for the next rule. An object lives only for a single RunAutocorrect call.
class TAcRun {
public:
    // Inside the initialiser list Lang is the parameter, so FullLang receives the full id while
    // the member Lang keeps the primary part. The manager is dereferenced without a check here;
    // RunAutocorrect has tested it beforehand.
    TAcRun(TDoc& Doc, TDocPos& Pos, uint16_t Lang, uint8_t Mode)
        : D(Doc), Pos(Pos), Lang(uint16_t(Lang & 0x3FF)), FullLang(Lang), Mode(Mode),
          L(AutocorrectManager()->GetLangOptions(Lang)), Last(AutocorrectLast()) {}

    // The kinds run in ascending order and each sees the text the earlier ones left. A kind is
    // passed over when its bit is not in Rules, its state in RuleStates is 2, or its switch is
    // off.
    bool Run(uint32_t Rules) {
        bool Changed = false;
        for (int32_t Kind = 0; Kind < AutocorrectRuleKinds; ++Kind) {
            if (!(Rules & (1u << Kind)) || Last.RuleStates[size_t(Kind)] == 2 || !SwitchOn(Kind)) continue;
            // Asked again before every kind, because an earlier one may have changed the
            // paragraphs of the document.
            if (!D.Par(Pos.Par)) break;
            if (RunKind(Kind)) {
                Changed = true;
                // When several kinds change something, the last one stays recorded, and
                // ChangedRange is likewise that of the latest change.
                Last.ChangedKind = Kind;
            }
        }
        return Changed;
    }

private:
    TDoc& D;
    // The caller's own position. Rules that change the length of the text move it, and the caller
    // reads it back after the run.
    TDocPos& Pos;
    uint16_t Lang;
    // The full id goes to the spellchecker, the case conversions and the spacing options, while
    // the primary id above chooses between language-specific rules.
    uint16_t FullLang;
    uint8_t Mode;
    TAutocorrectLangOptions& L;
    TAutocorrectLast& Last;

    // Null when the language has no extra switches or the index lies outside the table, so
    // SwitchOn turns the extra kinds off in both cases.
    const TAutocorrectExtraLang* Extra() const {
        return L.ExtraIndex >= 0 && size_t(L.ExtraIndex) < AutocorrectExtraLangs.size()
                   ? &AutocorrectExtraLangs[size_t(L.ExtraIndex)]
                   : nullptr;
    }

    // Tests the single switches only. The master switch, bit 1 of AutocorrectFlags, is checked in
    // AutocorrectAfterTyping and has no influence here, so a single rule run through edit kind 26
    // goes by its own switch.
    bool SwitchOn(int32_t Kind) const {
        const uint16_t F = Options.AutocorrectFlags;
        switch (Kind) {
        case akPairs: return F & 0x20;
        case akTwoCaps: return F & 0x2;
        case akCapsLock: return F & 0x8;
        case akSentenceCap: return F & 0x4;
        case akQuotes: return L.AllowQuotes;
        case akSpareSpaces: case akMissingSpaces: return F & 0x10;
        case akNonbreaking: return (F & 0x10) && L.NonbrSpcs;
        case akOrdinals: return F & 0x40;
        case akFractions: return F & 0x80;
        case akHyperlinks: return F & 0x100;
        case akLists: return F & 0x200;
        // Kind minus 12 gives 0 to 2, which is both the place among the language's switches and
        // the bit in L.Flags. The subtraction ties this code to the numbering of the kinds: moving
        // akExtra1 away from 12 would test the wrong bits.
        case akExtra1: case akExtra2: case akExtra3: {
            const TAutocorrectExtraLang* E = Extra();
            return E && Kind - 12 < E->Count && (L.Flags & (1u << (Kind - 12)));
        }
        case akTable: return F & 0x800;
        case akHorizontalLine: return F & 0x1000;
        default: return false;
        }
    }

    // Extra kinds are shared between languages, so the language picks the rule: the first is
    // ligatures in French and ordinals in Spanish. The third has no rule of its own here; for
    // French its bit is read by AcFoldForText instead.
    bool RunKind(int32_t Kind) {
        switch (Kind) {
        case akPairs: return Pairs();
        case akTwoCaps: return TwoCaps();
        case akCapsLock: return CapsLock();
        case akSentenceCap: return SentenceCap();
        case akQuotes: return Quotes();
        case akSpareSpaces: return SpareSpaces();
        case akMissingSpaces: return MissingSpaces();
        case akNonbreaking: return Nonbreaking();
        case akOrdinals: return Ordinals();
        case akFractions: return Fractions();
        case akHyperlinks: return Hyperlinks();
        case akExtra1: return Lang == AcFrench ? Ligatures() : Lang == AcSpanish && SpanishOrdinals();
        case akExtra2: return Lang == AcFrench && Thousands();
        case akLists: return Lists();
        case akTable: return (Mode & acmTyping) && TypedTable();
        case akHorizontalLine: return HorizontalLine();
        default: return false;
        }
    }

    // ---- Helpers of the changes ------------------------------------------------

    void NoteChange(int32_t Start, int32_t End) { Last.ChangedRange = AcRange(Pos.Par, Start, End); }

    // Replaces [Start, End) of the position's paragraph, keeping its format; the
    // position moves with the change.
    void Replace(int32_t Start, int32_t End, const WideString& Text) {
        // The old text has to be read before the document changes. The record also keeps the span
        // in the offsets of the text as it was.
        Last.OldText = TAcText(D, Pos.Par).Wide(Start, End);
        Last.NewText = Text;
        Last.ReplacedStart = Start;
        Last.ReplacedEnd = End;
        D.UpdateTypingFormats(AcPos(Pos.Par, Start), true);
        D.ReplaceRangeWithText(AcPos(Pos.Par, Start), AcPos(Pos.Par, End), Text, isUnicodeText);
        // Example: replacing [3, 6) by five characters gives a Delta of 2. A position at 7 moves
        // to 9, one at 4 inside the old text goes to 8, the end of the new text, and one at 3 or
        // before stays.
        const int32_t Delta = int32_t(Text.size()) - (End - Start);
        if (Pos.Offset >= End) Pos.Offset += Delta;
        else if (Pos.Offset > Start) Pos.Offset = Start + int32_t(Text.size());
        NoteChange(Start, Start + int32_t(Text.size()));
    }

    // The format starts out cleared and only the script field is set, so font, size and the other
    // attributes of the range are not part of the change.
    void SetScript(int32_t Start, int32_t End, int32_t Script) {
        TCharFormat F;
        CharFormatClear(F);
        F[csScript] = Script;
        const TDocRange R = AcRange(Pos.Par, Start, End);
        D.FormatFont(nullptr, &R, F, 0);
    }

    // Lets a rule see that its formatting is already there. Without this test a repeated run over
    // the same text would report a change each time. An empty range counts as matching.
    bool ScriptIs(int32_t Start, int32_t End, int32_t Script) {
        for (int32_t O = Start; O < End; ++O)
            if (D.GetParCharFormat(Pos.Par, O + 1)[csScript] != Script) return false;
        return true;
    }

    // The word before the position.
    TDocSpan WordBefore() {
        // The word found must lie in the same paragraph and end at or before the position.
        // Otherwise the result is an empty span, so callers have to test Count before using the
        // offsets.
        const TDocSpan W = D.GetWordAt(D.PrevWordStart(Pos));
        return W.Pos.Par == Pos.Par && W.Pos.Offset + W.Count <= Pos.Offset ? W : TDocSpan{Pos, 0, 0};
    }

    bool WordExcluded(const TDocSpan& W) {
        return AcSymbolFont(D, W.Pos.Par, W.Pos.Offset, W.Pos.Offset + W.Count) ||
               AcInField(D, W.Pos.Par, W.Pos.Offset);
    }

    // ---- Kind 0, replacement pairs ---------------------------------------------

    bool Pairs() {
        // The treatment of apostrophes is a shared setting and not a parameter, so it is put back
        // on the normal path and on an exception alike. Left switched, it would change how words
        // are split everywhere else.
        TreatApostrophesAsSeparators();
        bool Changed = false;
        try {
            Changed = PairsBody();
        } catch (...) {
            TreatApostrophesAsLetters();
            throw;
        }
        TreatApostrophesAsLetters();
        return Changed;
    }

    // The length of the fraction (digits, "/", digits) that ends at End, or 0.
    int32_t FractionLengthBefore(const TAcText& T, int32_t End) const {
        // Walks back over the digits, the slash and the digits before it. "11/2" gives 4, while
        // "/2" and "1/" give 0 because one side has no digits.
        int32_t O = End;
        while (O > 0 && AcIsDigit(T.At(O - 1))) --O;
        if (O == End || O == 0 || T.At(O - 1) != '/') return 0;
        int32_t S = O - 1;
        const int32_t Slash = S;
        while (S > 0 && AcIsDigit(T.At(S - 1))) --S;
        return S == Slash ? 0 : End - S;
    }

    // Builds candidates that grow leftwards from the position, lets EvaluateAll keep the best
    // entry over all of them, and only then replaces once. The longest matching replace text
    // therefore wins over a shorter one at its end.
    bool PairsBody() {
        if (L.Pairs.empty() || L.MaxReplaceLen <= 0) return false;
        TAcText T(D, Pos.Par);
        // The paragraph mark is kept out of the candidates even when the position lies behind it.
        // The look-back stops 64 characters before the end.
        const int32_t End = std::min(Pos.Offset, T.TextEnd());
        const int32_t Floor = std::max(0, End - 64);
        const bool LastIsAlnum = End > 0 && T.Alnum(End - 1);
        // The best match so far. Tried is the text that matched, and its length later decides how
        // much of the document is replaced. LeftOut tells that the last character before the
        // position is not part of it.
        struct TBest {
            int32_t Index = -1;
            int32_t Length = 0;
            bool Exact = false;
            bool LeftOut = false;
            std::string Tried;
        } Best;
        int32_t Front = End;
        while (Front > Floor) {
            // One more character at the front, then the letters and digits before it.
            --Front;
            const uint8_t C = T.At(Front);
            // Control codes end the search, except 11 to 14 and 18 to 20, which count as text. The
            // span computed further down uses the same ranges, so both must change together.
            if (C < 32 && !(C >= 11 && C <= 14) && !(C >= 18 && C <= 20)) break;
            // A candidate begins at the front of a word, so "the" is not found inside "bathe". The
            // step from a letter back to a digit is a stop of its own: "5km" is tried first as
            // "km" and then as "5km".
            if (T.Alnum(Front))
                while (Front > Floor && T.Alnum(Front - 1) && !(AcIsDigit(T.At(Front - 1)) && T.Letter(Front))) --Front;
            // Candidates only get longer, so the search can end here. The one extra character
            // leaves room for the typed separator that the second try drops.
            if (End - Front > L.MaxReplaceLen + 1) break;
            std::string Candidate = T.Bytes(Front, End);
            // Typographic apostrophes and the backtick are compared as the plain one, so that
            // "don`t" finds an entry written "don't". Only the candidate is changed, not the
            // document.
            for (char& Ch : Candidate)
                if (Ch == '`' || uint8_t(Ch) == 145 || uint8_t(Ch) == 146) Ch = '\'';
            const std::u16string WideCand = AcWideOf(Candidate);
            // An exception rules out this candidate alone. A longer one may still be an entry, so
            // the search continues.
            if (AcInOtherEx(L, WideCand, FullLang, true)) continue;
            // Two tries for each candidate: the whole text, then the text without its last
            // character. "teh " has no entry as a whole but matches "teh" when the space is left
            // out.
            for (int32_t Try = 0; Try < 2; ++Try) {
                const bool LeftOut = Try == 1;
                // The last character is left out only when it is neither letter nor digit.
                // Otherwise typing on in a longer word would already replace its beginning.
                if (LeftOut && (LastIsAlnum || Candidate.size() < 2)) break;
                const std::string Tried = LeftOut ? Candidate.substr(0, Candidate.size() - 1) : Candidate;
                if (int32_t(Tried.size()) > L.MaxReplaceLen) continue;
                // Without the separator the text has to end in a letter or digit. An entry ending
                // in a sign is found by the whole text, at the moment that sign is typed.
                if (LeftOut && !T.Alnum(End - 2)) continue;
                EvaluateAll(Tried, LeftOut, T, End, Best.Index, Best.Length, Best.Exact, Best.LeftOut, Best.Tried);
            }
        }
        if (Best.Index < 0) return false;
        const TReplaceText_Pair Pair = L.GetPair(Best.Index);
        // A pair without a decision is applied. One with a decision is applied only when that
        // decision is 1, accept.
        for (const auto& Decision : L.PairDecisions)
            if (Decision.first == Pair.Replace && Decision.second != 1) return false;
        // The span: back from the end over as many text characters as the replace text has.
        const int32_t SpanEnd = Best.LeftOut ? End - 1 : End;
        // Counts only characters that belong to the text. Other control codes inside the span are
        // stepped over without being counted, so the span can be longer than the replace text.
        int32_t SpanStart = SpanEnd, Count = 0;
        while (SpanStart > 0 && Count < int32_t(Best.Tried.size())) {
            --SpanStart;
            const uint8_t C = T.At(SpanStart);
            if (C >= 32 || (C >= 11 && C <= 14) || (C >= 18 && C <= 20)) ++Count;
        }
        if (AcSymbolFont(D, Pos.Par, SpanStart, SpanEnd)) return false;
        // The new text: "^s^" a non-breaking space, "^^" marks the superscript part.
        WideString New;
        int32_t SuperAt = -1;
        const WideString& With = Pair.With;
        for (size_t I = 0; I < With.size(); ++I) {
            if (With.compare(I, 3, u"^s^") == 0) {
                New += char16_t(0xA0);
                I += 2;
            } else if (With.compare(I, 2, u"^^") == 0) {
                SuperAt = int32_t(New.size());
                ++I;
            } else {
                New += With[I];
            }
        }
        const WideString DocText = T.Wide(SpanStart, SpanEnd);
        const std::u16string ReplaceText = AcWideOf(Pair.Replace);
        // When the text was typed exactly as the entry has it, or the pair changes nothing but
        // letter case, the replacement stays as written. Otherwise it follows the typed case, and
        // one with a superscript part does so always.
        const bool Adapt =
            SuperAt >= 0 || !(DocText == ReplaceText || AcUpper(New, FullLang) == AcUpper(ReplaceText, FullLang));
        if (Adapt && !New.empty()) {
            // With the pair "teh" and "the", typing "TEH" gives "THE" and "Teh" gives "The".
            if (!AcHasLower(DocText)) New = AcUpper(New, FullLang);
            else if (IsCharUpperW(DocText[0])) New[0] = AcUpper(New.substr(0, 1), FullLang)[0];
        }
        if (L.AllowQuotes) std::replace(New.begin(), New.end(), u'\'', char16_t(0x2019));
        // A replacement equal to the text would add an empty step to the edit and count as a
        // change, so it is dropped before anything is recorded.
        if (New == DocText) return false;
        Last.MatchedPair = Best.Index;
        Last.MatchedReplaceText = Pair.Replace;
        Last.MatchedWithText = Pair.With;
        Last.SuperscriptStart = Last.SuperscriptEnd = -1;
        Last.LastCorrectedWord = DocText;
        Replace(SpanStart, SpanEnd, New);
        // Done after the replacement because the offsets are those of the new text, which begins
        // at SpanStart. A space at the end of the replacement does not become superscript, and a
        // part that is empty without it is skipped.
        if (SuperAt >= 0 && SuperAt < int32_t(New.size())) {
            int32_t SuperEnd = int32_t(New.size());
            if (New[size_t(SuperEnd - 1)] == u' ' || New[size_t(SuperEnd - 1)] == 0xA0) --SuperEnd;
            if (SuperEnd > SuperAt) {
                Last.SuperscriptStart = SpanStart + SuperAt;
                Last.SuperscriptEnd = SpanStart + SuperEnd;
                if (!ScriptIs(Last.SuperscriptStart, Last.SuperscriptEnd, 1))
                    SetScript(Last.SuperscriptStart, Last.SuperscriptEnd, 1);
            }
        }
        return true;
    }

    void EvaluateAll(const std::string& Tried, bool LeftOut, const TAcText& T, int32_t End, int32_t& BestIndex,
                     int32_t& BestLength, bool& BestExact, bool& BestLeftOut, std::string& BestTried) {
        // The lookup finds one entry that matches without regard to case. The list is sorted by
        // replace text, so the other spellings stand next to it, and widening the range on both
        // sides collects them all.
        const int32_t Hit = L.IndexOfReplace(Tried);
        if (Hit < 0) return;
        const std::u16string WideTried = AcWideOf(Tried);
        const std::u16string UpTried = AcUpper(WideTried, FullLang);
        auto SameIgnoringCase = [&](int32_t I) {
            return AcUpper(AcWideOf(L.GetPair(I).Replace), FullLang) == UpTried;
        };
        int32_t First = Hit, LastIndex = Hit;
        while (First > 0 && SameIgnoringCase(First - 1)) --First;
        while (LastIndex + 1 < int32_t(L.Pairs.size()) && SameIgnoringCase(LastIndex + 1)) ++LastIndex;
        // Behind a fraction only an entry as long as the whole fraction may apply. For "11/2" this
        // is 4, so an entry for "2" or "/2" cannot replace part of it.
        const int32_t Fraction = FractionLengthBefore(T, LeftOut ? End - 1 : End);
        for (int32_t I = First; I <= LastIndex; ++I) {
            const TReplaceText_Pair Pair = L.GetPair(I);
            const std::u16string Replace = AcWideOf(Pair.Replace);
            if (!AcCaseMatches(WideTried, Replace, FullLang)) continue;
            const bool Exact = WideTried == Replace;
            // An entry that only corrects letter case applies to its exact spelling alone. With
            // "ios" for "iOS", a typed "IOS" is left as it is.
            if (!Exact && Pair.With != Replace && AcUpper(Pair.With, FullLang) == AcUpper(Replace, FullLang)) continue;
            if (Fraction > 0 && int32_t(Replace.size()) != Fraction) continue;
            const int32_t Len = int32_t(Replace.size());
            // A longer replace text wins. Between equal lengths an exact match displaces one that
            // ignored case, and otherwise the one found first stays.
            if (!(Len > BestLength || (Len == BestLength && !BestExact && Exact))) continue;
            if (AcInOtherEx(L, WideTried, FullLang, true)) continue;
            BestIndex = I;
            BestLength = Len;
            BestExact = Exact;
            BestLeftOut = LeftOut;
            BestTried = Tried;
        }
    }

    // ---- Kinds 1 to 3, letter case ---------------------------------------------

    bool TwoCaps() {
        // Turns "THe" into "The". The word needs exactly its first two letters as capitals, at
        // least three characters and no digit. A word with an ordinal ending, an exception or a
        // correctly spelled word is left alone.
        const TDocSpan W = WordBefore();
        if (W.Count < 3 || WordExcluded(W)) return false;
        TAcText T(D, W.Pos.Par);
        const int32_t S = W.Pos.Offset, E = S + W.Count;
        const WideString Word = T.Wide(S, E);
        if (!T.Upper(S) || !T.Upper(S + 1)) return false;
        for (int32_t O = S; O < E; ++O)
            if (AcIsDigit(T.At(O)) || (O >= S + 2 && T.Upper(O))) return false;
        if (L.FindOrdinalSuffix(T.Bytes(S, E)).second > 0) return false;
        if (AcInOtherEx(L, Word, FullLang, false) || AcCorrectlySpelled(T.Bytes(S, E), FullLang)) return false;
        Last.LastCorrectedWord = Word;
        // Only the second letter is replaced, so the rest of the word is not rewritten and no
        // offset moves.
        Replace(S + 1, S + 2, AcLower(Word.substr(1, 1), FullLang));
        return true;
    }

    // Turns "hELLO" into "Hello" and, while typing, switches the key off. The pattern is a small
    // first letter followed by capitals only.
    bool CapsLock() {
        // While typing, the rule acts only when the key is reported as on, and an absent state
        // function stops it. A review works on existing text, so the state of the key does not
        // matter there.
        if ((Mode & acmTyping) && (!CapsLockAccess().State || CapsLockAccess().State() != 1)) return false;
        const TDocSpan W = WordBefore();
        if (W.Count < 2 || WordExcluded(W)) return false;
        TAcText T(D, W.Pos.Par);
        const int32_t S = W.Pos.Offset, E = S + W.Count;
        // Apostrophes are left out of the pattern, since they are not capitals and would otherwise
        // keep "dON'T" from being recognised.
        WideString Letters;
        for (int32_t O = S; O < E; ++O)
            if (T.At(O) != '\'' && T.At(O) != 146) Letters += T.W(O);
        if (Letters.size() < 2 || !IsCharLowerW(Letters[0]) || !IsCharAlphaW(Letters[0])) return false;
        for (size_t I = 1; I < Letters.size(); ++I)
            if (!IsCharUpperW(Letters[I])) return false;
        const WideString Word = T.Wide(S, E);
        if (AcInOtherEx(L, Word, FullLang, false) || AcCorrectlySpelled(T.Bytes(S, E), FullLang)) return false;
        WideString Inverted = Word;
        // Every letter changes case, one unit for one unit, so the word keeps its length.
        // Apostrophes come through unchanged.
        for (char16_t& C : Inverted)
            C = IsCharUpperW(C) ? AcLower(std::u16string(1, C), FullLang)[0] : AcUpper(std::u16string(1, C), FullLang)[0];
        Last.LastCorrectedWord = Word;
        Replace(S, E, Inverted);
        // Follows the replacement, so the key is not switched off when an exception or the
        // spellchecker has kept the word.
        if ((Mode & acmTyping) && CapsLockAccess().SwitchOff) CapsLockAccess().SwitchOff();
        return true;
    }

    // A single character, a number or a Roman numeral before a dot reads as a numbering or an
    // abbreviation: "a.", "12.", "iv.". SentenceCap then leaves the word small.
    bool AbbreviationBeforeDot(const TAcText& T, int32_t S, int32_t E) const {
        if (T.At(E) != '.') return false;
        if (E - S == 1) return true;
        bool Digits = true, Roman = true;
        for (int32_t O = S; O < E; ++O) {
            Digits = Digits && AcIsDigit(T.At(O));
            // The extra test of the character itself is needed because strchr also finds the
            // terminating zero of its string.
            Roman = Roman && std::strchr("ivxlcdmIVXLCDM", char(T.At(O))) && T.At(O);
        }
        return Digits || Roman;
    }

    bool SentenceCap() {
        const TDocSpan W = WordBefore();
        if (W.Count == 0 || W.Pos.Par != Pos.Par || WordExcluded(W)) return false;
        TAcText T(D, W.Pos.Par);
        const int32_t S = W.Pos.Offset, E = S + W.Count;
        const WideString Word = T.Wide(S, E);
        // A word with a capital anywhere, such as "iPhone", is taken as spelled on purpose, and
        // one that does not begin with a letter has nothing to raise.
        if (AcHasUpper(Word) || !T.Letter(S)) return false;
        if (AbbreviationBeforeDot(T, S, E) || AcInOtherEx(L, Word, FullLang, false)) return false;
        if (D.UrlAt(AcPos(Pos.Par, S)).Count > 0) return false;
        if (!D.IsSentenceStart(W.Pos)) return false;
        Last.LastCorrectedWord = Word;
        Replace(S, S + 1, AcUpper(Word.substr(0, 1), FullLang));
        return true;
    }

    // ---- Kind 4, quotes -----------------------------------------------------------

    bool QuoteIsClosing(const TAcText& T, int32_t At, uint8_t Quote) {
        // The tests go from certain to doubtful: the paragraph start opens, a letter or digit
        // before the quote closes it, then the spacing context decides, and last the quotes found
        // earlier in the paragraph.
        if (At == 0) return false;
        const uint8_t Before = T.At(At - 1);
        // In French a quotation can begin directly after an elided article, so a quote behind an
        // apostrophe opens. This must come before the spacing test.
        if (Lang == AcFrench && (Before == '\'' || Before == 145 || Before == 146)) return false;
        if (T.Alnum(At - 1)) return true;
        TSpacingOptions Sp;
        SpacingOptionsOf(FullLang, Sp);
        const TSpacingContext Gap = D.ClassifySpacingContext(Pos.Par, At, &Sp);
        if (Gap.Before == scCloser || Gap.Before == scWord) return true;
        if (Before == Quote) return true;
        // A single quote closes when the nearest curly single quote before it is an opening one
        // (145). When that is a closing one (146), or there is none, the new one opens.
        if (Quote == '\'') {
            for (int32_t O = At - 1; O >= 0; --O) {
                if (T.At(O) == 145) return true;
                if (T.At(O) == 146) break;
            }
            return false;
        }
        if (AcIsSpace(Before) || Before == '(' || Before == '[' || Before == '{') return false;
        // Looks for the nearest earlier quote with a known direction. An opening one is still
        // waiting for its end, so this quote closes. A closing one means a new quotation begins.
        // Opening single quotes are passed over because they do not pair with a double quote.
        for (int32_t O = At - 1; O >= 0; --O) {
            const uint8_t C = T.At(O);
            if (!AcIsQuoteSign(C)) continue;
            if (L.IsOpeningQuote(C) && C != 145) return true;
            if (L.IsClosingQuote(C)) return false;
        }
        return false;
    }

    // First treats an apostrophe standing in front of a finished word, then the quote just typed.
    // The first case needs the word to be complete, so it takes effect at a later character than
    // the apostrophe itself.
    bool Quotes() {
        TAcText T(D, Pos.Par);
        const int32_t At = Pos.Offset;
        // An apostrophe before a number ('99) or, in English, before "em".
        TDocSpan W = WordBefore();
        if (W.Count == 0) W = D.GetWordAt(Pos);
        // The word must reach the typed character and have something in front of it, which makes
        // reading at S - 1 valid.
        if (W.Count > 0 && W.Pos.Par == Pos.Par && W.Pos.Offset + W.Count >= At - 1 && W.Pos.Offset > 0) {
            const int32_t S = W.Pos.Offset, E = S + W.Count;
            const uint8_t Before = T.At(S - 1), After = T.At(E);
            // A closing quote right behind the word makes it a short quotation, as in '99', so the
            // sign in front remains an opening quote.
            if ((Before == '\'' || Before == 145) && After != '\'' && After != 146) {
                const AnsiString Text = T.Bytes(S, E);
                AnsiString Lower = Text;
                std::transform(Lower.begin(), Lower.end(), Lower.begin(), [](char C) { return char(C | 0x20); });
                const bool Number = std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; });
                if (Number || (Lang == AcEnglish && Lower == "em")) {
                    Last.TypedQuote = '\'';
                    Last.NewQuote = 0x2019;
                    Last.LastCorrectedWord.clear();
                    const int32_t Keep = Pos.Offset;
                    Replace(S - 1, S, WideString(1, char16_t(0x2019)));
                    Pos.Offset = Keep;
                    return T.At(S - 1) != Before || true;
                }
            }
        }
        if (At == 0) return false;
        const uint8_t Typed = T.At(At - 1);
        // Only the typewriter signs are turned. A typographic quote already in the text is left
        // alone, so a second run changes nothing here.
        if (Typed != '"' && Typed != '\'') return false;
        const bool Closing = QuoteIsClosing(T, At - 1, Typed);
        char16_t New;
        if (Typed == '"') {
            // The column is the quote style of the language. Style 1 opens with the left angle
            // quote, style 2 with the low quote, and style 3 has the angle quotes turned inwards.
            // The mask keeps the index inside the four entries.
            static const char16_t Opening[4] = {0x201C, 0xAB, 0x201E, 0xBB};
            static const char16_t Closings[4] = {0x201D, 0xBB, 0x201C, 0xAB};
            New = Closing ? Closings[L.Quotes & 3] : Opening[L.Quotes & 3];
        } else {
            New = Closing ? char16_t(0x2019) : char16_t(0x2018);
        }
        WideString Text(1, New);
        bool SpaceBefore = false, SpaceAfter = false;
        // The space beside a quote belongs to the same switch as the spacing rules 5 to 7, so
        // turning that off gives the bare sign.
        if (Options.AutocorrectFlags & 0x10) {
            const uint8_t Code = uint8_t(WideToCp1252(std::u16string(1, New))[0]);
            // The spacing sets are looked up by the part a sign plays. In style 3 the opening sign
            // 187 is looked up under 171 and the closing 171 under 187. In style 2 the closing 147
            // is looked up under 148.
            auto Swap = [&](uint8_t C) -> uint8_t {
                if (L.Quotes == 3) return C == 171 ? 187 : C == 187 ? 171 : C;
                if (L.Quotes == 2 && C == 147) return 148;
                return C;
            };
            const char16_t Space = L.NonbrSpcs ? char16_t(0xA0) : u' ';
            // The curly and low quotes never take a space here. An opening sign that the left set
            // does not list gets one after it, and a closing sign that the right set does not list
            // gets one before it.
            if (L.IsOpeningSign(Code) && !L.SepL[Swap(Code)] && !L.SepL[Code] && Code != 145 && Code != 147 && Code != 132) {
                Text += Space;
                SpaceAfter = true;
            } else if (L.IsClosingSign(Code) && !L.SepR[Swap(Code)] && Code != 146 && Code != 148) {
                Text = WideString(1, Space) + Text;
                SpaceBefore = true;
            }
        }
        Last.TypedQuote = Typed;
        Last.NewQuote = New;
        Last.LastCorrectedWord.clear();
        Replace(At - 1, At, Text);
        (void)SpaceBefore;
        (void)SpaceAfter;
        return true;
    }

    // ---- Kinds 5 to 7, spaces (whole-document runs) -------------------------------

    bool SpareSpaces() {
        // Works on the run of blanks around the position. Before a break the blanks in front of it
        // go. Elsewhere the whole run is measured and shortened to the number that may stay.
        TAcText T(D, Pos.Par);
        int32_t Start = Pos.Offset, End = Pos.Offset;
        const uint8_t AtChar = Pos.Offset >= T.TextEnd() ? 2 : T.At(Pos.Offset);
        if (AcIsBreak(AtChar)) {
            while (Start > 0 && (AcIsSpace(T.At(Start - 1)) || T.At(Start - 1) == 9 || T.At(Start - 1) == 15)) --Start;
        } else {
            while (Start > 0 && AcIsSpace(T.At(Start - 1))) --Start;
            while (End < T.TextEnd() && AcIsSpace(T.At(End))) ++End;
            if (End - Start == 0) return false;
            const uint8_t After = End >= T.TextEnd() ? 2 : T.At(End);
            if (!AcIsBreak(After)) {
                // Keeps two blanks after a sentence end when the option allows it, one between
                // characters that both want space, and none otherwise. "end.   Next" has blanks at
                // 4 to 6; Keep 2 moves Start to 6, so one blank is removed.
                int32_t Keep = 0;
                const uint8_t Before = Start > 0 ? T.At(Start - 1) : 2;
                if (L.TwoSentSpcs && End - Start >= 2 && (Before == '!' || Before == '.' || Before == '?')) Keep = 2;
                else if (Start > 0 && !L.SepL[Before] && !L.SepR[After] && !AcIsBreak(Before)) Keep = 1;
                Start += Keep;
            }
        }
        // Also the way out when the run is already as short as it may be.
        if (End <= Start) return false;
        Last.RemovedSpacesStart = Start;
        Last.RemovedSpacesEnd = End;
        Last.LastCorrectedWord.clear();
        D.DeleteFragment(nullptr, AcPos(Pos.Par, Start), AcPos(Pos.Par, End), 0);
        // The deletion does not go through Replace, so position and changed range are set by hand.
        // The range is empty, which is why AutocorrectRuleAt shows no selection after this rule.
        Pos.Offset = Start;
        NoteChange(Start, Start);
        return true;
    }

    // SepL lists the signs that take no space after them, SepR those that take none before them. A
    // sign in neither set stands with a space on both sides.
    bool FreeStanding(uint8_t C) const { return !L.SepL[C] && !L.SepR[C]; }

    bool MissingSpaces() {
        TAcText T(D, Pos.Par);
        if (Pos.Offset == 0 || Pos.Offset > T.TextEnd()) return false;
        const int32_t At = Pos.Offset - 1;
        const uint8_t C = T.At(At);
        if (C < 32 || C == '\'' || !WordSeparators.Contains(C) || AcIsSpace(C)) return false;
        const uint8_t Prev = At > 0 ? T.At(At - 1) : 2, Next = At + 1 < T.TextEnd() ? T.At(At + 1) : 2;
        // A separator between two digits is part of a number, as in "1,5" or "1/2", and gets no
        // space.
        if ((C == ',' || C == '.' || C == '/' || C == uint8_t(LocaleDecimalSeparator())) && AcIsDigit(Prev) && AcIsDigit(Next))
            return false;
        // An accepted token around the position (an address, a correct word, an exception).
        int32_t S = At, E = At;
        while (S > 0 && T.At(S - 1) >= 33) --S;
        while (E < T.TextEnd() && T.At(E) >= 33) ++E;
        AnsiString Token = T.Bytes(S, E);
        if (IsUrlLike(Token)) return false;
        // Tries the token, then peels one separator at a time, from the front first and then from
        // the back. "(e.g.)," is tried down to "e.g.", so an exception of that form is found
        // inside brackets. Each turn shortens the token or leaves the loop.
        while (!Token.empty()) {
            if (AcInOtherEx(L, AcWideOf(Token), FullLang, false) || (Token.size() > 1 && AcCorrectlySpelled(Token, FullLang)))
                return false;
            const bool FrontSep = WordSeparators.Contains(uint8_t(Token.front()));
            const bool BackSep = WordSeparators.Contains(uint8_t(Token.back()));
            if (FrontSep) Token.erase(0, 1);
            else if (BackSep) Token.pop_back();
            else break;
        }
        // The sign must allow a space behind it, the next character must be no separator and must
        // allow a space before it. "one,two" becomes "one, two" when neither set forbids it.
        const bool After = !WordSeparators.Contains(Next) && Next >= 32 && !L.SepL[C] && !L.IsOpeningSign(C) &&
                           !L.SepR[Next];
        // An opening sign may get a space before it although the left set lists it, since that set
        // speaks of the side behind the sign. Other signs of the left set do not.
        const bool BeforeSign = At > 0 && (T.Alnum(At - 1) || (!AcIsSpace(Prev) && Prev >= 32 && !L.SepL[Prev])) &&
                                !L.SepR[C] && !(L.SepL[C] && !L.IsOpeningSign(C));
        if (!After && !BeforeSign) return false;
        Last.LastCorrectedWord = AcWideOf(T.Bytes(S, E));
        Last.SpaceAddedBefore = BeforeSign;
        Last.SpaceAddedAfter = After;
        WideString Text;
        // Before a sign that stands free on both sides the space is non-breaking if the language
        // wants that, so the sign cannot begin a line. After an opening sign it is non-breaking
        // for the matching reason.
        if (BeforeSign) Text += L.NonbrSpcs && FreeStanding(C) && !L.IsOpeningSign(C) ? char16_t(0xA0) : u' ';
        Text += T.W(At);
        if (After) Text += L.NonbrSpcs && L.IsOpeningSign(C) ? char16_t(0xA0) : u' ';
        Replace(At, At + 1, Text);
        return true;
    }

    bool Nonbreaking() {
        TAcText T(D, Pos.Par);
        const int32_t At = Pos.Offset - 1;
        if (At < 1 || T.At(At) != ' ') return false;
        const uint8_t Before = T.At(At - 1), After = At + 1 < T.TextEnd() ? T.At(At + 1) : 2;
        // A space inside brackets or quotes has to hold to its sign. The second case below covers
        // a free-standing sign that follows text.
        bool Make = L.IsOpeningSign(Before) || L.IsClosingSign(After);
        if (!Make && After >= 33 && WordSeparators.Contains(After) && FreeStanding(After) && !L.IsOpeningSign(After) &&
            !AcIsSpace(Before) && Before >= 32) {
            // A plain quote says nothing about its direction, so the space before it is bound only
            // if the quote would close.
            Make = (After != '"' && After != '\'') || QuoteIsClosing(T, At + 1, After);
        }
        if (!Make) return false;
        Last.LastCorrectedWord.clear();
        Replace(At, At + 1, WideString(1, char16_t(0xA0)));
        return true;
    }

    // ---- Kinds 8 and 9, ordinals and fractions ---------------------------------------

    bool Ordinals() {
        const TDocSpan W = WordBefore();
        if (W.Count == 0) return false;
        TAcText T(D, W.Pos.Par);
        // The suffix span counts from the start of the word. For "21st" at offset 10 it is (2, 2),
        // which makes [12, 14) the part to raise.
        const auto Suffix = L.FindOrdinalSuffix(T.Bytes(W.Pos.Offset, W.Pos.Offset + W.Count));
        if (Suffix.second <= 0) return false;
        const int32_t S = W.Pos.Offset + Suffix.first, E = S + Suffix.second;
        if (AcSymbolFont(D, Pos.Par, S, E) || ScriptIs(S, E, 1)) return false;
        Last.LastCorrectedWord = T.Wide(W.Pos.Offset, W.Pos.Offset + W.Count);
        // Only formatting changes, so the text keeps its length and the position stays where it
        // is. The range is noted by hand for the same reason.
        SetScript(S, E, 1);
        NoteChange(W.Pos.Offset, W.Pos.Offset + W.Count);
        return true;
    }

    bool Fractions() {
        TAcText T(D, Pos.Par);
        // The character just before the position is the one that ended the fraction. For "1/2 "
        // with the position at 4, DenEnd is 3, DenStart 2, Slash 1 and NumStart 0.
        const int32_t DenEnd = Pos.Offset - 1;
        if (DenEnd < 3 || !AcIsDigit(T.At(DenEnd - 1))) return false;
        int32_t O = DenEnd;
        while (O > 0 && AcIsDigit(T.At(O - 1))) --O;
        const int32_t DenStart = O;
        if (O == 0 || T.At(O - 1) != '/') return false;
        const int32_t Slash = O - 1;
        O = Slash;
        while (O > 0 && AcIsDigit(T.At(O - 1))) --O;
        const int32_t NumStart = O;
        if (NumStart == Slash) return false;
        const AnsiString Numerator = T.Bytes(NumStart, Slash);
        if (Numerator == "0") return false;
        // A slash, letter or other sign in front means the digits belong to something longer. In
        // "1/2/3 " the last two numbers are preceded by a slash and are left as they are.
        if (NumStart > 0) {
            const uint8_t B = T.At(NumStart - 1);
            if (!(AcIsSpace(B) || B == '(' || B == '[' || B == '{' || AcIsQuoteSign(B) || AcIsBreak(B))) return false;
        }
        const uint8_t A = T.At(DenEnd);
        if (!(DenEnd >= T.TextEnd() || AcIsSpace(A) || A == ')' || A == ',' || A == ']' || A == '}' || AcIsQuoteSign(A)))
            return false;
        const WideString Fraction = T.Wide(NumStart, DenEnd);
        if (AcInOtherEx(L, Fraction, FullLang, false)) return false;
        if (AcSymbolFont(D, Pos.Par, NumStart, DenEnd)) return false;
        // Formatting that is already in place is no change. Script 1 raises the numerator and
        // script 2 lowers the denominator.
        if (ScriptIs(NumStart, Slash, 1) && ScriptIs(DenStart, DenEnd, 2)) return false;
        Last.LastCorrectedWord = Fraction;
        SetScript(NumStart, Slash, 1);
        SetScript(DenStart, DenEnd, 2);
        TCharFormat F;
        CharFormatClear(F);
        F[csItalic] = 1;
        const TDocRange R = AcRange(Pos.Par, Slash, Slash + 1);
        D.FormatFont(nullptr, &R, F, 0);
        NoteChange(NumStart, DenEnd);
        return true;
    }

    // ---- Kind 10, hyperlinks -----------------------------------------------------

    bool Hyperlinks() {
        if (Pos.Offset == 0) return false;
        // The address is looked up at the character before the position and must end at or before
        // the position, so one that is still being continued is not linked.
        TDocSpan Url = D.UrlAt(AcPos(Pos.Par, Pos.Offset - 1));
        if (Url.Count == 0 || Url.Pos.Par != Pos.Par || Url.Pos.Offset + Url.Count > Pos.Offset) return false;
        TAcText T(D, Pos.Par);
        const int32_t S = Url.Pos.Offset, E = S + Url.Count;
        const AnsiString Text = T.Bytes(S, E);
        if (AcInOtherEx(L, AcWideOf(Text), FullLang, false) || AcSymbolFont(D, Pos.Par, S, E)) return false;
        if (AcInField(D, Pos.Par, S, ftTOC)) return false;
        // A link inside a link would nest the fields, and this test also keeps a repeated run from
        // wrapping the same address again.
        if (AcInField(D, Pos.Par, S, ftHyperlink)) return false;   // already a link
        if (!IsLinkableAddress(Text)) return false;
        AnsiString Lower = Text;
        std::transform(Lower.begin(), Lower.end(), Lower.begin(), [](char C) { return char(C | 0x20); });
        AnsiString Address = Text;
        bool SchemeDot = false;
        for (const char* Scheme : {"ftp.", "http.", "https.", "gopher.", "mailto.", "news.", "nntp.", "telnet.", "wais.",
                                   "file.", "prospero."})
            SchemeDot = SchemeDot || Lower.rfind(Scheme, 0) == 0;
        if (Lower.rfind("www.", 0) == 0 ||
            (Text.find(':') == AnsiString::npos && Text.find('@') == AnsiString::npos && !SchemeDot))
            Address = "http://" + Text;
        Last.LastCorrectedWord = AcWideOf(Text);
        const WideString Code = BuildHyperlinkFieldCode(Address, AnsiString(), WideString());
        // InsertHyperlink works on the selection, which belongs to the user. It is saved with the
        // caret and put back on success and on an exception alike.
        TPooledFragment Saved = AcquirePooledFragment();
        Saved->AssignMemory(*D.Selection);
        const TDocPos SavedCaret = D.Caret;
        D.Selection->SetSingleRange(Pos.Par, S, Pos.Par, E);
        try {
            D.InsertHyperlink(Code, nullptr);
        } catch (...) {
            D.Selection->AssignMemory(*Saved);
            D.Caret = SavedCaret;
            throw;
        }
        D.Selection->AssignMemory(*Saved);
        D.Caret = SavedCaret;
        NoteChange(S, E);
        return true;
    }

    // ---- Kinds 12 and 13, the language extras --------------------------------------

    bool Ligatures() {
        const TDocSpan W = WordBefore();
        if (W.Count == 0 || W.Pos.Par != Pos.Par) return false;
        // In an address or a file path the letters are literal, and joining two of them would make
        // it point elsewhere.
        if (D.UrlAt(W.Pos).Count > 0 || D.FilePathAt(W.Pos).Count > 0) return false;
        TAcText T(D, W.Pos.Par);
        const int32_t S = W.Pos.Offset, E = S + W.Count;
        const AnsiString Word = T.Bytes(S, E);
        if (AcInOtherEx(L, AcWideOf(Word), FullLang, false)) return false;
        // Returns the word unchanged when nothing can be joined, which is the test for no change
        // below. In a word such as "coeur" two letters become one, and Replace moves the position
        // back by one.
        const AnsiString New = L.ApplyLigatures(Word);
        if (New == Word) return false;
        Last.LastCorrectedWord = AcWideOf(Word);
        Replace(S, E, AcWideOf(New));
        return true;
    }

    bool SpanishOrdinals() {
        const TDocSpan W = WordBefore();
        if (W.Count < 2) return false;
        TAcText T(D, W.Pos.Par);
        const int32_t S = W.Pos.Offset, E = S + W.Count;
        const uint8_t Ending = T.At(E - 1);
        if (Ending != 'a' && Ending != 'o') return false;
        // Everything before the final letter has to be a digit: "1a" and "3o" get the ordinal
        // sign, "casa" does not. Only the last character is replaced.
        for (int32_t O = S; O < E - 1; ++O)
            if (!AcIsDigit(T.At(O))) return false;
        if (AcInOtherEx(L, T.Wide(S, E), FullLang, false)) return false;
        Last.LastCorrectedWord = T.Wide(S, E);
        Replace(E - 1, E, WideString(1, Ending == 'a' ? char16_t(0xAA) : char16_t(0xBA)));
        return true;
    }

    bool Thousands() {
        const TDocSpan W = WordBefore();
        // Numbers of up to four digits stay whole, which leaves years alone.
        if (W.Count <= 4) return false;
        TAcText T(D, W.Pos.Par);
        const int32_t S = W.Pos.Offset, E = S + W.Count;
        for (int32_t O = S; O < E; ++O)
            if (!AcIsDigit(T.At(O))) return false;
        if (AcInOtherEx(L, T.Wide(S, E), FullLang, false)) return false;
        WideString New;
        const WideString Digits = T.Wide(S, E);
        for (size_t I = 0; I < Digits.size(); ++I) {
            // A space goes in wherever a multiple of three digits remains. "12345" has three left
            // at index 2 and becomes "12 345"; index 0 is excluded so that "123456" does not begin
            // with a space.
            if (I > 0 && (Digits.size() - I) % 3 == 0) New += char16_t(0xA0);
            New += Digits[I];
        }
        Last.LastCorrectedWord = Digits;
        Replace(S, E, New);
        return true;
    }

    // ---- Kind 11, typed bullets and numbers become lists ------------------------------

    // The list given to the paragraph: an equal list of the document that no style
    // uses, else a new copy of the model.
    TAutoList* ListLike(const TAutoList& Model) {
        // Reusing an equal list keeps repeated typing from filling the document with copies. The
        // result is a list of the document, so the callers may let their local model go.
        for (const auto& Existing : D.Lists)
            if (Existing && Existing->SameFormat(Model, 0) && !D.IsListUsedByStyle(Existing.get())) return Existing.get();
        TAutoList* New = D.AddList();
        New->AssignCopyingPictures(Model, D);
        return New;
    }

    // A list applied to one paragraph as the list command applies it (a typed
    // marker and its separator go).
    void ApplyListTo(TAutoList* List, int32_t ParIndex) {
        // With the selection cleared, ApplyList works on the paragraph of the caret. Selection and
        // caret come back on both ways out, so applying the list does not move the user's place.
        TPooledFragment Saved = AcquirePooledFragment();
        Saved->AssignMemory(*D.Selection);
        const TDocPos SavedCaret = D.Caret;
        D.Selection->Clear();
        D.Caret = AcPos(ParIndex, 0);
        try {
            D.ApplyList(List);
        } catch (...) {
            D.Selection->AssignMemory(*Saved);
            D.Caret = SavedCaret;
            throw;
        }
        D.Selection->AssignMemory(*Saved);
        D.Caret = SavedCaret;
    }

    // A bulleted list from the gallery's default, its first level showing what was typed.
    bool BulletModel(const TAcText& T, TAutoList& Model) {
        const TAutoList* Default = ListGalleryDefaultEntry(0);
        if (!Default) return false;
        Model.Assign(*Default);
        TListLevel& L0 = Model.Levels[0];
        const uint8_t C = T.At(0);
        const char16_t W = T.W(0);
        const int32_t Font = D.GetParCharFormat(Pos.Par, 1)[csFont];
        // A symbol character needs its own font to look the same as a bullet, so both are taken
        // over. The text codes 13 and 14 become the long and the short dash. An asterisk matches
        // no case and leaves the gallery's bullet.
        if (IsSymbolFont(Font) || (W >= 0xE000 && W <= 0xF8FF)) {
            L0.LevelText = WideString(1, W);
            L0.CharFormat[csFont] = Font;
        } else if (C == '-' || C == 13 || C == 14) {
            L0.LevelText = WideString(1, C == '-' ? u'-' : C == 13 ? char16_t(0x2014) : char16_t(0x2013));
            L0.CharFormat[csFont] = D.GetParCharFormat(Pos.Par, 1)[csFont];
        } else if (C == '>') {
            L0.LevelText = WideString(1, char16_t(0xF0D8));
            if (FontManager().SymbolFont >= 0) L0.CharFormat[csFont] = FontManager().SymbolFont;
        }
        return true;
    }

    // A numbered list for the typed marker: the nearest list before it to continue,
    // else one made from the numbering gallery (only for a first number, 0 or 1).
    TAutoList* NumberList(const WideString& Pattern, const std::vector<int32_t>& Styles,
                          const std::vector<int32_t>& Numbers, TAutoList& Model) {
        // Only the nearest list paragraph before this one, in the same story, is considered. If it
        // does not fit, the search ends there and does not go on to an older list.
        const int32_t Story = D.StoryOfPar(Pos.Par);
        for (int32_t P = Pos.Par - 1; P >= 0 && D.StoryOfPar(P) == Story; --P) {
            TAutoList* List = D.Par(P)->List();
            if (!List) continue;
            if (!List->SingleLevel || D.IsListUsedByStyle(List) || List->Levels[0].LevelText != Pattern) break;
            // The expected number is the list's start plus the paragraphs it already has. With a
            // start of 1 and two items, a typed 3 continues the list and a typed 5 does not.
            int32_t Used = 0;
            for (int32_t Q = 0; Q <= P; ++Q)
                if (D.Par(Q)->List() == List) ++Used;
            for (size_t I = 0; I < Styles.size(); ++I)
                if (List->Levels[0].NumberStyle == Styles[I] && List->Levels[0].StartNumber + Used == Numbers[I])
                    return List;
            break;
        }
        // Styles and Numbers run in parallel, one entry for each reading of the marker. The first
        // reading with a number of at most 1 is taken; a new list does not begin in the middle of
        // a count.
        size_t Pick = Styles.size();
        for (size_t I = 0; I < Styles.size() && Pick == Styles.size(); ++I)
            if (Numbers[I] <= 1) Pick = I;
        if (Pick == Styles.size()) return nullptr;
        const int32_t Style = Styles[Pick];
        const TAutoList* Default = ListGalleryDefaultEntry(1);
        if (!Default) return nullptr;
        const TAutoList* Chosen = nullptr;
        auto Matches = [&](const TAutoList* L, bool WithPattern) {
            return L && L->Levels[0].NumberStyle == Style && (!WithPattern || L->Levels[0].LevelText == Pattern);
        };
        // Preference: the default with the typed style and pattern, a gallery entry with both, a
        // gallery entry with the style alone, and last the default whatever it is. Style, pattern
        // and start number are set afterwards, so the typed form shows in each case.
        if (Matches(Default, true)) Chosen = Default;
        for (const TAutoList* L : ListGallery().Kinds[1])
            if (!Chosen && Matches(L, true)) Chosen = L;
        for (const TAutoList* L : ListGallery().Kinds[1])
            if (!Chosen && Matches(L, false)) Chosen = L;
        if (!Chosen) Chosen = Default;
        Model.Assign(*Chosen);
        Model.Levels[0].StartNumber = Numbers[Pick];
        Model.Levels[0].NumberStyle = Style;
        Model.Levels[0].LevelText = Pattern;
        return &Model;
    }

    // A small inline picture at the paragraph's start, followed by a letter or
    // digit (or by a tab or blank and one): the number of characters the picture
    // and its separator take, 0 when the paragraph does not start so.
    int32_t PictureBulletLength(const TAcText& T, TShape*& Picture) {
        Picture = nullptr;
        if (T.At(0) != tcObject) return 0;
        // A tab or blank behind the picture is counted with it and will be removed too. A letter
        // or digit must follow, so a picture standing alone in its paragraph is left as it is.
        const int32_t Length = T.At(1) == 9 || T.At(1) == ' ' ? 2 : 1;
        if (!T.Alnum(Length)) return 0;
        TShape* Shape = D.ShapeAtPos(AcPos(Pos.Par, 0));
        if (!Shape || !Shape->Picture || Shape->IsHorizontalRule()) return 0;
        int32_t ScaleX = 0, ScaleY = 0;
        Shape->GetScale(ScaleX, ScaleY);
        // The limit applies to the size as shown. A goal width of 2880 at 50 percent gives 1440
        // and passes, at 51 percent it gives 1468 and does not. A scale of 0 counts as 100, and
        // 64-bit arithmetic keeps the product from overflowing.
        const int64_t Width = int64_t(Shape->Props.GoalWidth) * (ScaleX > 0 ? ScaleX : 100) / 100;
        const int64_t Height = int64_t(Shape->Props.GoalHeight) * (ScaleY > 0 ? ScaleY : 100) / 100;
        if (Width > 1440 || Height > 1440) return 0;
        Picture = Shape;
        return Length;
    }

    // A paragraph typed as a small picture and text becomes an item of a bulleted
    // list whose bullet is that picture; the picture and its separator go.
    bool PictureBulletList() {
        TAcText T(D, Pos.Par);
        TShape* Picture = nullptr;
        const int32_t Removed = PictureBulletLength(T, Picture);
        if (!Removed) return false;
        const TAutoList* Default = ListGalleryDefaultEntry(0);
        if (!Default) return false;
        TAutoList Model;
        Model.Assign(*Default);
        Model.Levels[0].PictureBullet = Picture;
        // The list takes its own copy of the picture before the typed one goes.
        TAutoList* List = ListLike(Model);
        Last.LastCorrectedWord = T.Wide(0, Removed);
        Replace(0, Removed, WideString());
        ApplyListTo(List, Pos.Par);
        if (!D.Par(Pos.Par)->List()) return false;
        // The paragraph made by Enter joins the list, unless it belongs to another story or to a
        // table.
        if ((Mode & acmTyping) && Pos.Par + 1 < D.ParCount() && D.StoryOfPar(Pos.Par + 1) == D.StoryOfPar(Pos.Par) &&
            !D.IsTablePar(Pos.Par + 1))
            ApplyListTo(List, Pos.Par + 1);
        NoteChange(0, std::max(0, D.ParLength(Pos.Par) - 1));
        return true;
    }

    bool Lists() {
        TAcText T(D, Pos.Par);
        const int32_t Len = T.TextEnd();
        // The rule acts only with the position at the end of the text, so pressing Enter in the
        // middle of a paragraph makes no list. A paragraph already in a list is left alone.
        if (Pos.Offset < Len || D.Par(Pos.Par)->List()) return false;
        if (AcInField(D, Pos.Par, 0, ftTOC)) return false;
        // A picture bullet needs only two characters, so it is handled before the length test for
        // a typed marker, its separator and one character of text.
        if (Len >= 2 && T.At(0) == tcObject) return PictureBulletList();
        if (Len < 3) return false;
        TAutoList Model;
        TAutoList* List = nullptr;
        int32_t Removed = 0;
        const uint8_t C0 = T.At(0), C1 = T.At(1);
        const char16_t W0 = T.W(0);
        const bool BulletChar = IsSymbolFont(D.GetParCharFormat(Pos.Par, 1)[csFont]) || C0 == 13 || C0 == 14 ||
                                C0 == '*' || C0 == '-' || C0 == '>' || (W0 >= 0xE000 && W0 <= 0xF8FF);
        if (BulletChar && (C1 == 9 || C1 == ' ') && T.Alnum(2)) {
            // A paragraph that repeats its first two characters after a break inside it is no list item.
            for (int32_t O = 2; O + 2 < Len; ++O)
                if ((T.At(O) == 11 || T.At(O) == 12 || T.At(O) == 15) && T.At(O + 1) == C0 && T.At(O + 2) == C1)
                    return false;
            if (!BulletModel(T, Model)) return false;
            List = &Model;
            Removed = 2;
        } else {
            // The separator is looked for at offsets 1 to 12, so a longer first word is not
            // examined as a marker. For "1. Text" Gap is 2 and Removed is 3.
            int32_t Gap = -1;
            for (int32_t O = 1; O < 13 && O < Len && Gap < 0; ++O)
                if (T.At(O) == 9 || T.At(O) == ' ') Gap = O;
            if (Gap < 0) return false;
            WideString Pattern;
            std::vector<int32_t> Styles, Numbers;
            if (!ParseTypedListMarker(T.Bytes(0, Gap), Pattern, Styles, Numbers)) return false;
            List = NumberList(Pattern, Styles, Numbers, Model);
            if (!List) return false;
            Removed = Gap + 1;
        }
        // NumberList returns either a list of the document, which is continued as it is, or the
        // local model, which must first become a list of the document.
        if (List == &Model) List = ListLike(Model);
        Last.LastCorrectedWord = T.Wide(0, Removed);
        const int32_t Before = D.ParLength(Pos.Par);
        ApplyListTo(List, Pos.Par);
        if (!D.Par(Pos.Par)->List()) return false;
        // ApplyList takes the marker away itself, so the shift is measured by the paragraph
        // length. "1. Text" shrinks by 3 and a position at 7 goes to 4.
        Pos.Offset = std::max(0, Pos.Offset - (Before - D.ParLength(Pos.Par)));
        // While typing, the paragraph the Enter made continues the list.
        if ((Mode & acmTyping) && Pos.Par + 1 < D.ParCount() && D.StoryOfPar(Pos.Par + 1) == D.StoryOfPar(Pos.Par) &&
            !D.IsTablePar(Pos.Par + 1))
            ApplyListTo(List, Pos.Par + 1);
        NoteChange(0, std::max(0, D.ParLength(Pos.Par) - 1));
        return true;
    }

    // ---- Kind 15, a typed row of + or | separated by tabs becomes a table -------------

    bool TypedTable() {
        TAcText T(D, Pos.Par);
        const int32_t Len = T.TextEnd();
        if (D.IsTablePar(Pos.Par) || Len <= 3 || (T.At(0) != '+' && T.At(0) != '|')) return false;
        std::vector<int32_t> TabsOfColumn;
        // Each turn takes one column: at least one tab and then a closing + or |. A plus, two
        // tabs, a plus, one tab and a plus give the counts 2 and 1, hence two cells. Anything else
        // in the line ends the rule before the document is touched.
        for (int32_t O = 1; O < Len;) {
            int32_t Tabs = 0;
            while (O < Len && T.At(O) == 9) {
                ++Tabs;
                ++O;
            }
            if (Tabs == 0 || O >= Len || (T.At(O) != '+' && T.At(O) != '|')) return false;
            ++O;
            TabsOfColumn.push_back(Tabs);
            if (TabsOfColumn.size() > size_t(MaxCellsPerRow)) return false;
        }
        if (TabsOfColumn.empty()) return false;
        // The cells' right edges: each tab goes on to the paragraph's next stop (its
        // own, then the default stops; bar tabs passed over), or 180 twips when there
        // is none.
        const TParFormat& PF = D.Par(Pos.Par)->ParFormat;
        auto Field = [&PF](int N) {
            const int32_t V = GetParFormatField(PF, N);
            return V == UnsetInt32 ? 0 : V;
        };
        // The tab manager is shared and works for one paragraph at a time, so its table is copied
        // right after it was prepared.
        TabManager().PrepareForPar(*D.Par(Pos.Par));
        const TTabTable Stops = TabManager().WorkingTable();
        int32_t X = Field(paLeftIndent) + Field(paFirstIndent);
        TRowFormatBlock Row;
        Row.Format.Paddings = {108, 0, 108, 0};
        Row.LeftEdge = X;
        std::vector<std::unique_ptr<TTableRow>> Template = LoadDefaultTableRows(nullptr);
        for (int32_t Tabs : TabsOfColumn) {
            for (int32_t K = 0; K < Tabs; ++K) {
                const int32_t Next = Stops.Count() > 0 ? TabStopPosition(Stops.NextStop(X, false)) : -1;
                // The next stop counts only if it lies to the right of X and below the limit, so
                // each tab widens the cell and no cell ends up with zero width.
                X = Next > X && Next < TabLineLimit ? Next : X + 180;
            }
            TTableCell Cell;
            Cell.RightEdge = X;
            // These borders apply when there is no default table. A template found below replaces
            // the whole cell format, borders included, but leaves the right edges.
            for (TBorderLine& B : Cell.Format.Borders) {
                B.Width = 10;
                B.Style = 1;
                B.Color = int32_t(0xFF000000);
            }
            Row.Cells.push_back(Cell);
        }
        if (!Template.empty() && !Template.front()->Cells.empty()) {
            // The template's first row and its first, last and middle cells.
            const TTableRow& First = *Template.front();
            Row.Format = First.Format;
            const size_t N = Row.Cells.size(), M = First.Cells.size();
            for (size_t I = 0; I < N; ++I) {
                // With four columns and a template of three cells the sources are 0, 1, 1 and 2. A
                // template of one cell serves every column.
                const size_t From = I == 0 ? 0 : I + 1 == N ? M - 1 : std::min(I, M >= 2 ? M - 2 : 0);
                Row.Cells[I].Format = First.Cells[From].Format;
            }
        }
        Last.LastCorrectedWord.clear();
        // The row takes the paragraph's place: its text goes, and with it its mark
        // when the paragraph the Enter made follows, so that no empty paragraph is left over.
        const bool Joined = Pos.Par + 1 < D.ParCount() && D.StoryOfPar(Pos.Par + 1) == D.StoryOfPar(Pos.Par) &&
                            !D.IsTablePar(Pos.Par + 1);
        D.DeleteFragment(nullptr, AcPos(Pos.Par, 0), Joined ? AcPos(Pos.Par + 1, 0) : AcPos(Pos.Par, Len), 0);
        const std::vector<TRowFormatBlock> Formats{Row};
        D.Selection->Clear();
        D.Caret = AcPos(Pos.Par, 0);
        D.InsertTable(1, int32_t(Row.Cells.size()), false, &Formats);
        // The new cells start from a plain paragraph format.
        TParFormat Plain = ClearParFormat;
        SetParFormatField(Plain, paLeftIndent, 0);
        SetParFormatField(Plain, paFirstIndent, 0);
        SetParFormatField(Plain, paRightIndent, 0);
        SetParFormatField(Plain, paTabs, 0);
        const int32_t Cells = int32_t(Row.Cells.size());
        TDocRange R;
        // The cells of the new row are consecutive paragraphs beginning at the position, so the
        // range runs from the first cell to the end of the last.
        RangeFromOffsets(Pos.Par, 0, Pos.Par + Cells - 1, D.ParLength(Pos.Par + Cells - 1), R);
        D.FormatParagraphs(nullptr, &R, Plain);
        Pos.Offset = 0;
        // Tells AutocorrectTyped to set the caret at the start of this paragraph, the first cell,
        // since the place where the caret stood may be gone.
        Last.CaretToParStart = true;
        NoteChange(0, 0);
        return true;
    }

    // ---- Kind 16, hyphens to a horizontal line ---------------------------------------

    bool HorizontalLine() {
        TAcText T(D, Pos.Par);
        const int32_t Len = T.TextEnd();
        auto Dash = [&](int32_t O) { return T.At(O) == '-' || T.At(O) == 13 || T.At(O) == 14; };
        // Three dashes of any kind will do. Two are enough only when the first is one of the long
        // ones, codes 13 or 14, because a long dash may itself stand for several typed hyphens.
        const bool Three = Len >= 3 && Dash(0) && Dash(1) && Dash(2);
        const bool Two = Len == 2 && Dash(0) && Dash(1) && (T.At(0) == 13 || T.At(0) == 14);
        if (!Three && !Two) return false;
        // Only a paragraph of the dashes alone becomes a line.
        for (int32_t O = 0; O < Len; ++O)
            if (!Dash(O)) return false;
        Last.LastCorrectedWord.clear();
        D.DeleteFragment(nullptr, AcPos(Pos.Par, 0), AcPos(Pos.Par, Len), 0);
        const AnsiString Props = Options.Internal.HRProps + "{\\sp{\\sn fHorizRule}{\\sv 1}}";
        TPasteData Data;
        Data.Kind = 2;
        Data.Command = 3360;
        // A paste of a picture alone reads as empty: a non-breaking space goes in
        // with the line and out again.
        Data.Buffer.AssignText("{\\rtf1\\ansi\\~{\\pict{\\*\\picprop" + Props + "}}}");
        D.Caret = AcPos(Pos.Par, 0);
        D.Selection->Clear();
        D.Paste(Data);
        // Code 11 at the start is the non-breaking space that was pasted along. The test keeps
        // other text from being deleted if the paste put something else there.
        if (D.Par(Pos.Par) && D.Par(Pos.Par)->CharAt(0) == 11)
            D.DeleteFragment(nullptr, AcPos(Pos.Par, 0), AcPos(Pos.Par, 1), 0);
        Pos.Offset = std::max(0, D.ParLength(Pos.Par) - 1);
        NoteChange(0, Pos.Offset);
        return true;
    }
};

uint16_t AcLanguageAt(TDoc& Doc, const TDocPos& Pos) {
    // The language is asked for within the paragraph, at the mark at the furthest. In an empty
    // paragraph this gives offset 0.
    const int32_t Offset = std::max(0, std::min(Pos.Offset, Doc.ParLength(Pos.Par) - 1));
    return Doc.LanguageAt(Pos.Par, Offset);
}

} // namespace

// Runs the chosen kinds once and returns whether one of them changed the text or its format. Pos
// comes back moved along with the changes. The result record is partly cleared first, so callers
// must read it before the next run.
bool RunAutocorrect(TDoc& Doc, TDocPos& Pos, uint32_t Rules, uint16_t Language, uint8_t Mode) {
    if (!AutocorrectManager() || !Doc.Par(Pos.Par)) return false;
    TAutocorrectLast& Last = AutocorrectLast();
    Last.LastCorrectedWord.clear();
    Last.CaretToParStart = false;
    Last.ChangedKind = -1;
    Last.Language = Language;
    // A web or e-mail address is one word while the rules look at the text.
    const uint32_t Flags = EditFlagsOption();
    // The option is global, so its earlier value is restored on the normal path and after an
    // exception. Otherwise word boundaries would stay changed for later commands.
    SetEditFlagsOption(Flags | 0x100);
    bool Changed = false;
    try {
        Changed = TAcRun(Doc, Pos, Language, Mode).Run(Rules);
    } catch (...) {
        SetEditFlagsOption(Flags);
        throw;
    }
    SetEditFlagsOption(Flags);
    return Changed;
}

// Runs the typing rules at the position, then the sentence capital separately at the end of the
// last word, and finally sets the caret. The second run has its own position, whose shift is added
// to the first.
void AutocorrectTyped(TDoc& Doc, uint8_t Char, const TDocPos& At) {
    const bool Break = Char == 13 || Char == 11 || Char == 12 || Char == 15;
    // The space rules 5 to 7 are absent, as they would remove blanks the user is still typing. The
    // sentence capital is left out as well and follows in its own run below.
    uint32_t Rules = (1u << akPairs) | (1u << akTwoCaps) | (1u << akCapsLock) | (1u << akQuotes) | (1u << akOrdinals) |
                     (1u << akFractions) | (1u << akExtra1) | (1u << akExtra2) | (1u << akExtra3);
    if (Char == 9 || Break || Char == 32 || Char == 150 || Char == 151) {
        // An address is linked only by a character that surely ends it, since a dot or comma may
        // still be part of it. Lists, tables and lines need the finished paragraph, hence Enter.
        Rules |= 1u << akHyperlinks;
        if (Char == 13) Rules |= (1u << akLists) | (1u << akTable) | (1u << akHorizontalLine);
    }
    TDocPos Pos = At;
    if (!Doc.Par(Pos.Par)) return;
    Pos.Offset = std::clamp(Pos.Offset, 0, Doc.ParLength(Pos.Par) - 1);
    // Was the text typed since the last space an address?
    int32_t S = Pos.Offset;
    const TPar* P = Doc.Par(Pos.Par);
    while (S > 0 && !AcIsSpace(P->CharAt(S - 1))) --S;
    AnsiString Typed;
    for (int32_t O = S; O < Pos.Offset; ++O) Typed += char(P->CharAt(O));
    // Read before the rules run, because a hyperlink or replacement would alter the text. It keeps
    // the word of an address from getting a sentence capital.
    const bool WasAddress = HasSchemeOrWww(Typed);
    const TDocPos CaretWas = Doc.Caret;
    Doc.UpdateTypingFormats(Doc.Caret, false);
    // Replace updates the typing format as it works. The saved one is put back after both runs, so
    // the next character looks as the user set it.
    const TCharFormat Format = Doc.TypingFormat;
    // The start of the last word before the position.
    int32_t WordEnd = Pos.Offset;
    while (WordEnd > 0 && WordSeparators.Contains(P->CharAt(WordEnd - 1))) --WordEnd;
    const TDocSpan Word = Doc.GetWordAt(AcPos(Pos.Par, WordEnd));
    const uint16_t Language = AcLanguageAt(Doc, AcPos(Pos.Par, std::max(0, Pos.Offset - 1)));
    RunAutocorrect(Doc, Pos, Rules, Language, acmTyping);
    const bool ToParStart = AutocorrectLast().CaretToParStart;
    if (Word.Count > 0 && Doc.Par(Pos.Par)) {
        // The word is measured again from its old start, as the first run may have changed its
        // length or removed it.
        const TDocSpan Again = Doc.GetWordAt(Word.Pos);
        if (Again.Count > 0 && !WasAddress && Char != '@') {
            // The position handed on is one past the character behind the word: for "hello " at
            // the start it is 6. It must not lie beyond the position reached by the first run.
            TDocPos After = AcPos(Again.Pos.Par, Again.Pos.Offset + Again.Count + 1);
            if (After.Par == Pos.Par && After.Offset <= Pos.Offset) {
                const int32_t Before = After.Offset;
                RunAutocorrect(Doc, After, 1u << akSentenceCap, Language, acmTyping);
                Pos.Offset += After.Offset - Before;
            }
        }
    }
    Doc.TypingFormat = Format;
    TDocPos NewCaret = CaretWas;
    // Codes 11, 12 and 15 put a character at the position itself, so the caret goes one further.
    // After Enter the caret stands in another paragraph and keeps its place.
    if (ToParStart) MakePos(Pos.Par, 0, NewCaret);
    else if (Pos.Par == CaretWas.Par) MakePos(Pos.Par, Pos.Offset + (Char == 11 || Char == 12 || Char == 15 ? 1 : 0), NewCaret);
    // A rule can remove paragraphs, so a missing one falls back to the earlier caret. The offset
    // is then limited to the paragraph mark.
    if (!Doc.Par(NewCaret.Par)) NewCaret = CaretWas;
    NewCaret.Offset = std::clamp(NewCaret.Offset, 0, Doc.ParLength(NewCaret.Par) - 1);
    Doc.Caret = NewCaret;
    Doc.CurrentPostActions().CaretAfter = NewCaret;
    Doc.CurrentPostActions().SelectionAfter->Clear();
}

void AutocorrectRuleAt(TDoc& Doc, const TDocPos& At, uint8_t Kind) {
    TDocPos Pos = At;
    if (!Doc.Par(Pos.Par) || Kind >= AutocorrectRuleKinds) return;
    // RunAutocorrect does not reset the changed range, so it is emptied here. Otherwise a rule
    // that finds nothing would leave the range of an earlier correction.
    AutocorrectLast().ChangedRange = TDocRange{};
    RunAutocorrect(Doc, Pos, 1u << Kind, AcLanguageAt(Doc, AcPos(Pos.Par, std::max(0, Pos.Offset - 1))), acmReview);
    Pos.Offset = std::clamp(Pos.Offset, 0, Doc.ParLength(Pos.Par) - 1);
    Doc.Caret = Pos;
    Doc.CurrentPostActions().CaretAfter = Pos;
    // The change is shown selected for the review.
    const TDocRange& R = AutocorrectLast().ChangedRange;
    if (AutocorrectLast().ChangedKind >= 0 && !IsRangeEmpty(R))
        Doc.CurrentPostActions().SelectionAfter->SetSingleRange(R.Start.Par, R.Start.Offset, R.End.Par, R.End.Offset);
    else
        Doc.CurrentPostActions().SelectionAfter->Clear();
}

namespace {

// The typing commands give the position and the text they put in.
void AutocorrectTypedKind(TEditCall& Call) {
    // Argument 0 is the position and argument 1 the text, in the order in which
    // AutocorrectAfterTyping passes them to PerformEdit.
    AutocorrectTyped(Call.Doc, AutocorrectCharOfTyped(Call.Arg<WideString>(1)), Call.Arg<TDocPos>(0));
}

void AutocorrectRuleAtKind(TEditCall& Call) {
    AutocorrectRuleAt(Call.Doc, Call.Arg<TDocPos>(0), Call.Arg<uint8_t>(1));
}

} // namespace

// Reduces the typed text to the one character that decides which rules run. A single "\r" gives
// 13, "\r\f\r" gives 12, and empty text gives 0.
uint8_t AutocorrectCharOfTyped(const WideString& Typed) {
    if (Typed.empty()) return 0;
    char16_t C = Typed.back();
    // A page or column break typed after a paragraph end of its own: "\r", the break, "\r".
    if (Typed.size() > 1 && C == u'\r') C = Typed[Typed.size() - 2];
    if (C == u'\r') return 13;
    if (C <= 255) return uint8_t(C);
    const std::string Byte = WideToCp1252(std::u16string(1, C));
    // A character with a Windows-1252 byte is given by that byte, so a long dash becomes 151 and
    // can start the hyperlink rule. One without is treated as a space.
    return Byte.size() == 1 && Byte[0] != '?' ? uint8_t(Byte[0]) : uint8_t(32);
}

void RegisterAutocorrectEditKinds() {
    // The numbers must agree with those used to start the edits; AutocorrectAfterTyping asks for
    // kind 25.
    RegisterEditKind(25, AutocorrectTypedKind);
    RegisterEditKind(26, AutocorrectRuleAtKind);
}

bool AutocorrectAfterTyping(TDoc& Doc, uint8_t Char) {
    if (!(Options.AutocorrectFlags & 1) || !AutocorrectManager() || Char < 32) return false;
    // A word is finished by a separator, so letters and digits start no edit. The apostrophe is
    // let through by name because it still has to become a curly quote.
    if (Char != '\'' && !WordSeparators.Contains(Char)) return false;
    if (Doc.HasSelection()) return false;
    TDocPos At = Doc.Caret;
    WideString Typed(1, char16_t(Char));
    // The correction is an edit of its own, started after the character was typed.
    Doc.PerformEdit(25, {&At, &Typed});
    return Doc.Switch(dsEditCommitted);
}

} // namespace qv
