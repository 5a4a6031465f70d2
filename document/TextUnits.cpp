// Characters, words, link addresses, file paths and sentences inside a paragraph's
// text, and stretches of text as strings. Word steps, double-click selection, word
// counts, whole-word tests, AutoCorrect, spelling and find all rest on these.
//
// The character tables are program-wide and read-only here: where a rule needs a
// variant (a file path's separators, "e.g" as one word), the variant is a copy
// passed down, so nothing else ever sees a table changed half-way.
#include "document/Doc.h"

#include "document/ContentStream.h"
#include "document/Par.h"
#include "foundation/Constants.h"
#include "foundation/Links.h"
#include "foundation/NumberWords.h"
#include "platform/Locale.h"

#include <algorithm>
#include <string_view>

namespace qv {

namespace {

// Lookups grow outward from an offset to the nearest separators, trim the ends and return a span
// whose Count is 0 when nothing fits; links and paths must then also pass a test on their text.
// Word steps use the same separator tests, and the sentence search moves by word steps, asking
// IsSentenceStart at each stop. Text extraction reads a paragraph's stored bytes: non-zero bytes
// are characters in the current font's code page, and a zero byte opens a fixed-size item that may
// change the font or take up a position of its own.
constexpr uint16_t LangEnglish = 9;
constexpr uint16_t LangSpanish = 10;

// GetSpanText writes the codes 11, 18, 19 and 20 as spaces too. It does the same for 6 to 9, but
// those do not count as blank here.
bool TuIsBlank5(uint8_t C) { return C == 11 || C == 18 || C == 19 || C == 20 || C == 32; }

// One paragraph's text with its symbol offsets, for the duration of one call.
struct TTuText {
    // Null when the paragraph does not exist; Length and At then give 0, so loops bounded by
    // Length end at once.
    TPar* Par = nullptr;
    // Must be in ascending order for the binary search in IsSymbol. It is read once in the
    // constructor, so the object must not outlive a change to the paragraph.
    std::vector<int32_t> Symbols;

    TTuText(TDoc& Doc, int32_t ParIndex) : Par(Doc.Par(ParIndex)) {
        if (Par) Symbols = Par->SymbolCharOffsets();
    }
    int32_t Length() const { return Par ? Par->Length() : 0; }
    uint8_t At(int32_t O) const { return Par ? Par->CharAt(O) : 0; }
    bool IsSymbol(int32_t O) const { return std::binary_search(Symbols.begin(), Symbols.end(), O); }
    // A symbol character separates words whichever table is used, since its byte says nothing
    // about what it shows.
    bool Sep(const TCharClass& Table, int32_t O) const { return Table.Contains(At(O)) || IsSymbol(O); }
};

TCharClass TuUrlChars() {
    TCharClass C;
    auto Add = [&C](int From, int To) {
        for (int I = From; I <= To; ++I) C.Add(uint8_t(I));
    };
    Add(33, 90);
    Add(92, 92);
    Add(95, 95);
    Add(97, 122);
    Add(126, 126);
    Add(128, 131);
    Add(133, 146);
    Add(149, 170);
    Add(172, 186);
    Add(188, 255);
    return C;
}

TCharClass TuUrlTrailingTrim() {
    TCharClass C;
    for (int I : {33, 34, 37, 38, 40, 41, 43, 44, 45, 46, 58, 59, 60, 62, 63, 64, 130}) C.Add(uint8_t(I));
    return C;
}

// Trimmed from both ends of a path, so "(notes.txt)," becomes "notes.txt". The slash, backslash
// and underscore are left out and stay.
TCharClass TuPathTrim() {
    TCharClass C;
    for (int I = 33; I <= 46; ++I) C.Add(uint8_t(I));
    for (int I = 58; I <= 64; ++I) C.Add(uint8_t(I));
    for (int I : {91, 93, 94, 96, 123, 124, 125, 132, 145, 146, 147, 148, 171, 187}) C.Add(uint8_t(I));
    return C;
}

// The separators of a file path: the word separators up to the space, the
// characters file names cannot hold above it.
TCharClass TuPathSeparators() {
    TCharClass C;
    for (int I = 0; I < 256; ++I)
        if (I <= 32 ? WordSeparators.Contains(uint8_t(I)) : FileNameUnsafeChars.Contains(uint8_t(I))) C.Add(uint8_t(I));
    return C;
}

// Word separators of the abbreviation test: "e.g" and "U.S" are one word.
TCharClass TuAbbreviationSeparators() {
    TCharClass C = WordSeparators;
    // Code 12 goes with the hyphen because GetSpanText writes it as '-'.
    for (uint8_t B : {uint8_t('-'), uint8_t(12), uint8_t('.')}) C.Remove(B);
    return C;
}

// The not-found result of the lookups: Count is 0 and the position is the one asked for.
TDocSpan TuEmptySpan(const TDocPos& P) {
    TDocSpan S;
    S.Pos = P;
    S.Count = 0;
    return S;
}

bool TuIsAsciiLetter(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }

// Whether [Start, End) of the paragraph's characters holds one of Chars.
bool TuHoldsAnyOf(const TPar& P, int32_t Start, int32_t End, std::string_view Chars) {
    // A cheap look at the bytes that spares the callers building the span's text for most words.
    for (int32_t O = std::max(0, Start); O < End && O < P.Length(); ++O)
        if (Chars.find(char(P.CharAt(O))) != std::string_view::npos) return true;
    return false;
}

} // namespace

// When on, GetWordAt and the word steps treat a link as one word.
bool TDoc::LinkWords() const { return (EditFlagsOption() & 0x100) != 0; }

char16_t TDoc::CharAt(int32_t ParIndex, int32_t Offset) {
    const TPar* P = Par(ParIndex);
    if (!P || Offset < 0 || Offset >= P->Length()) return 0;
    const uint8_t Byte = P->CharAt(Offset);
    // The format is read at the position behind the character, as GetSpanTextW does with From + 1.
    const int32_t Font = GetParCharFormat(ParIndex, Offset + 1)[csFont];
    const uint8_t Charset = FontCharset(Font);
    const uint32_t CodePage = Charset == SymbolCharset ? 1252 : CodePageOfCharset(Charset);
    char16_t Out = 0;
    // One byte is converted at a time, so code pages below 1250, such as the double-byte 932, are
    // read as 1252.
    AnsiToWideUnits(&Byte, 1, CodePage < 1250 ? 1252 : CodePage, &Out);
    return Out;
}

namespace {

bool TuIsAlnum(TDoc& Doc, int32_t ParIndex, const TTuText& T, int32_t O) {
    const uint8_t C = T.At(O);
    // ASCII is settled from the byte alone; only higher bytes need the font lookup in CharAt,
    // because their meaning depends on the code page.
    if (C < 128) return (C >= '0' && C <= '9') || TuIsAsciiLetter(char(C));
    return IsAlphaNumericChar(Doc.CharAt(ParIndex, O));
}

// The word at P with the given separators, without the link rule.
TDocSpan TuWordAt(TDoc& Doc, const TDocPos& P, const TCharClass& Separators) {
    TTuText T(Doc, P.Par);
    if (!T.Par) return TuEmptySpan(P);
    // A position directly behind a word still finds it. In "ab cd", offset 2 stands on the space:
    // End stays at 2, Start runs back to 0, and the word is "ab". Offset 3 gives "cd".
    const int32_t Offset = std::clamp(P.Offset, 0, T.Length());
    int32_t Start = Offset, End = Offset;
    while (End < T.Length() && !T.Sep(Separators, End)) ++End;
    while (Start > 0 && !T.Sep(Separators, Start - 1)) --Start;
    while (Start < End && T.At(Start) >= 128 && !TuIsAlnum(Doc, P.Par, T, Start)) ++Start;
    // Start may have passed Offset when leading bytes of 128 and up that are no letters or digits
    // were dropped; the position then lies in front of the word.
    if (Offset < Start) return TuEmptySpan(P);
    TDocSpan S;
    MakePos(P.Par, Start, S.Pos);
    S.Count = End - Start;
    return S;
}

TDocSpan TuSpanOf(int32_t Par, int32_t Start, int32_t End) {
    TDocSpan S;
    MakePos(Par, Start, S.Pos);
    // Bounds in the wrong order give an empty span, not a negative count.
    S.Count = std::max(0, End - Start);
    return S;
}

} // namespace

TDocSpan TDoc::GetWordAt(const TDocPos& Pos) {
    if (LinkWords()) {
        TDocSpan Link = UrlAt(Pos);
        if (Link.Count == 0) Link = FilePathAt(Pos);
        if (Link.Count > 0) return Link;
    }
    return TuWordAt(*this, Pos, WordSeparators);
}

// The link rule is not applied here, whatever LinkWords says.
TDocSpan TDoc::GetWordAtWith(const TDocPos& Pos, const TCharClass& Separators) {
    return TuWordAt(*this, Pos, Separators);
}

TDocSpan TDoc::UrlAt(const TDocPos& Pos) {
    static const TCharClass UrlChars = TuUrlChars();
    static const TCharClass Trailing = TuUrlTrailingTrim();
    static const TCharClass Leading = [] {
        TCharClass C = TuUrlTrailingTrim();
        // A plus sign may open an address although it is trimmed from the end.
        C.Remove('+');
        return C;
    }();
    TTuText T(*this, Pos.Par);
    if (!T.Par) return TuEmptySpan(Pos);
    const int32_t Offset = std::clamp(Pos.Offset, 0, T.Length());
    int32_t Start = Offset, End = Offset;
    while (Start > 0 && UrlChars.Contains(T.At(Start - 1))) --Start;
    while (End < T.Length() && UrlChars.Contains(T.At(End))) ++End;
    while (End > Start && Trailing.Contains(T.At(End - 1))) --End;
    while (Start < End && Leading.Contains(T.At(Start))) ++Start;
    if (Start == End || Offset < Start || Offset > End) return TuEmptySpan(Pos);
    // An address holds a full stop ("www.x.org", "a@b.com"); most words have none.
    if (!TuHoldsAnyOf(*T.Par, Start, End, ".")) return TuEmptySpan(Pos);
    const TDocSpan Span = TuSpanOf(Pos.Par, Start, End);
    return IsUrlLike(GetSpanText(Span)) ? Span : TuEmptySpan(Pos);
}

bool LooksLikeFilePath(const AnsiString& Text) {
    AnsiString Rest = Text;
    bool Drive = false;
    if (Rest.size() >= 2 && TuIsAsciiLetter(Rest[0]) && Rest[1] == ':') {
        Drive = true;
        Rest.erase(0, 2);
    } else if (Rest.size() > 2 && Rest[0] == '\\' && Rest[1] == '\\') {
        // \\server\share
        const size_t Server = Rest.find('\\', 2);
        // The server name must not be empty: in "\\srv\data" the next backslash is at 5, which
        // passes; at 2 it would not.
        Drive = Server != AnsiString::npos && Server > 2;
        if (Drive) {
            const size_t Share = Rest.find('\\', Server + 1);
            Rest.erase(0, Share == AnsiString::npos ? Rest.size() : Share);
        }
    }
    if (Drive && !Rest.empty() && Rest[0] == '\\') Rest.erase(0, 1);
    // A drive letter with its colon, or a server followed by a backslash, is enough; no extension
    // is asked for.
    if (Drive) return true;
    const size_t Slash = Rest.find_last_of("\\/");
    const AnsiString Name = Slash == AnsiString::npos ? Rest : Rest.substr(Slash + 1);
    const size_t Dot = Name.rfind('.');
    // A name that only starts with a dot, such as ".txt", is no path. For "docs/a.txt" the name is
    // "a.txt", the dot is at 1, and "txt" is looked up.
    if (Dot == AnsiString::npos || Dot == 0) return false;
    const AnsiString Extension = Name.substr(Dot);
    return Extension.size() > 1 && IsListedFileExtension(Extension.substr(1));
}

TDocSpan TDoc::FilePathAt(const TDocPos& Pos) {
    static const TCharClass Separators = TuPathSeparators();
    static const TCharClass Trim = TuPathTrim();
    TDocSpan Word = TuWordAt(*this, Pos, Separators);
    const TPar* P = Par(Pos.Par);
    if (!P || Word.Count == 0) return TuEmptySpan(Pos);
    int32_t Start = Word.Pos.Offset, End = Start + Word.Count;
    while (End > Start && Trim.Contains(P->CharAt(End - 1))) --End;
    while (Start < End && Trim.Contains(P->CharAt(Start))) ++Start;
    // As in UrlAt, a position on the trimmed punctuation finds nothing, while one directly behind
    // the path does.
    if (Start == End || Pos.Offset < Start || Pos.Offset > End) return TuEmptySpan(Pos);
    // A path has a drive's colon, a server's backslashes or a name's extension.
    if (!TuHoldsAnyOf(*P, Start, End, ".:\\")) return TuEmptySpan(Pos);
    const TDocSpan Span = TuSpanOf(Pos.Par, Start, End);
    return LooksLikeFilePath(GetSpanText(Span)) ? Span : TuEmptySpan(Pos);
}

TDocSpan TDoc::LinkTextAt(const TDocPos& Pos) {
    const TDocSpan Url = UrlAt(Pos);
    // Text that passes both tests is reported as an address.
    return Url.Count > 0 ? Url : FilePathAt(Pos);
}

// Finds links even when LinkWords is off; only the fallback depends on that option.
TDocSpan TDoc::GetWordOrLinkAt(const TDocPos& Pos) {
    const TDocSpan Link = LinkTextAt(Pos);
    return Link.Count > 0 ? Link : GetWordAt(Pos);
}

// ---------------------------------------------------------------------------
// Word steps

namespace {

TDocRange TuStoryRange(TDoc& Doc) {
    TDocRange Story = Doc.Switch(dsAllTextStories) ? Doc.GetTextStoriesRange() : Doc.GetCurrentStoryRange();
    // Ends the range on a visible paragraph, so a forward step cannot finish in a hidden one after
    // it.
    Story.End.Par = Doc.VisibleParAtOrBefore(Story.End.Par);
    return Story;
}

} // namespace

// Steps back one character, then over blanks, then over either a run of separators or the rest of
// a word. With comma and space as separators, "ab, cd" stops at 4, 2 and 0 when started from 6.
TDocPos TDoc::PrevWordStart(const TDocPos& P) {
    TDocPos R = P;
    if (!Par(R.Par)) return P;
    // From a paragraph's start the step goes in front of the last character of the previous shown
    // paragraph; in the story's first paragraph it stays where it is.
    if (R.Offset <= 0) {
        const TDocRange Story = TuStoryRange(*this);
        if (Story.Start.Par >= P.Par) return P;
        int32_t Prev = P.Par - 1;
        while (Prev > Story.Start.Par && IsParHidden(Prev)) --Prev;
        MakePos(Prev, std::max(0, ParLength(Prev) - 1), R);
        R.Line = P.Line;
        return R;
    }
    TTuText T(*this, P.Par);
    auto Sep = [&](int32_t O) { return T.Sep(WordSeparators, O); };
    auto SepNB = [&](int32_t O) { return T.Sep(WordSeparatorsNoBlanks, O); };
    R.Offset = std::min(R.Offset, T.Length()) - 1;
    while (R.Offset > 0 && TuIsBlank5(T.At(R.Offset))) --R.Offset;
    bool Moved = false, ObjectStop = false;
    while (R.Offset > 0 && SepNB(R.Offset) && SepNB(R.Offset - 1)) {
        --R.Offset;
        Moved = true;
        // The run ends once an object has been passed, so separators in front of the object are
        // left for the next step.
        if (ObjectCodes.Contains(T.At(R.Offset + 1))) {
            ObjectStop = true;
            break;
        }
    }
    if (!Moved && !ObjectStop)
        while (R.Offset > 0 && !Sep(R.Offset) && TuIsAlnum(*this, P.Par, T, R.Offset - 1)) --R.Offset;
    // Moves off a separator onto the word behind it. The distance must exceed 1, as otherwise the
    // increment would lead back to P and the step would make no progress.
    if (P.Offset - R.Offset > 1 && Sep(R.Offset) && !Sep(R.Offset + 1)) ++R.Offset;
    if (LinkWords()) {
        const TDocSpan Url = UrlAt(R);
        if (Url.Count > 0 && Url.Pos.Offset < R.Offset) R.Offset = Url.Pos.Offset;
    }
    return R;
}

namespace {

// LinkWords is a parameter so that the link branch can call this function again with the rule off,
// which ends the recursion after one level.
TDocPos TuNextWordStart(TDoc& Doc, const TDocPos& P, bool LinkWords) {
    TDocPos R = P;
    if (!Doc.Par(R.Par)) return P;
    const TDocRange Story = TuStoryRange(Doc);
    int32_t L = Doc.ParLength(R.Par);
    auto NextShown = [&](int32_t Par) {
        int32_t N = Par + 1;
        while (N < Story.End.Par && Doc.IsParHidden(N)) ++N;
        return N;
    };
    if (R.Par >= Story.End.Par && R.Offset >= L) return P;
    // In front of the paragraph's last character the step crosses to the next shown paragraph; in
    // the story's last paragraph it goes behind that character instead.
    if (R.Offset == L - 1) {
        if (R.Par < Story.End.Par) MakePos(NextShown(R.Par), 0, R);
        else R.Offset = L;
        return R;
    }
    if (R.Offset >= L) {
        MakePos(NextShown(R.Par), 0, R);
        L = Doc.ParLength(R.Par);
    }
    TTuText T(Doc, R.Par);
    auto Sep = [&](int32_t O) { return T.Sep(WordSeparators, O); };
    bool Moved = false;
    while (R.Offset < L - 1 && !Sep(R.Offset)) {
        ++R.Offset;
        Moved = true;
        // A character that is neither a separator nor a letter or digit ends the step directly
        // behind it.
        if (!TuIsAlnum(Doc, R.Par, T, R.Offset - 1)) break;
    }
    // The step began on a separator. A leading object is passed alone, while one met after other
    // separators stops the step in front of it. In "ab, cd" the step from 2 passes the comma and
    // then the space, reaching 4.
    if (!Moved) {
        bool Passed = false;
        while (R.Offset < L - 1 && T.Sep(WordSeparatorsNoBlanks, R.Offset)) {
            if (ObjectCodes.Contains(T.At(R.Offset))) {
                if (!Passed) ++R.Offset;
                break;
            }
            ++R.Offset;
            Passed = true;
        }
    }
    while (R.Offset < L - 1 && TuIsBlank5(T.At(R.Offset))) ++R.Offset;
    if (LinkWords) {
        const TDocSpan Url = Doc.UrlAt(P);
        if (Url.Count > 0 && Url.Pos.Par == R.Par && Url.Pos.Offset + Url.Count > R.Offset) {
            MakePos(R.Par, Url.Pos.Offset + Url.Count - 1, R);
            R = TuNextWordStart(Doc, R, false);
        }
    }
    return R;
}

} // namespace

TDocPos TDoc::NextWordStart(const TDocPos& Pos) { return TuNextWordStart(*this, Pos, LinkWords()); }

// ---------------------------------------------------------------------------
// Sentences

bool TDoc::IsListMarkerWord(const TDocSpan& Word, const AnsiString& Text) {
    const TPar* P = Par(Word.Pos.Par);
    if (!P || Word.Count == 0 || Text.empty()) return false;
    // A marker stands at the very start of the paragraph or directly behind an object.
    if (Word.Pos.Offset > 0 && !ObjectCodes.Contains(P->CharAt(Word.Pos.Offset - 1))) return false;
    bool Marker = Text.size() == 1 && TuIsAsciiLetter(Text[0]);
    // The test would also hold for empty text, which the first check has already turned away.
    if (!Marker) Marker = std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; });
    if (!Marker) {
        // Roman numerals count in either case: "iv" becomes "IV" and passes both the letter test
        // and the conversion.
        AnsiString Upper = WideToAnsi(UpperCaseText(AnsiToWide(Text), GetUserDefaultLangID()));
        Marker = Upper.find_first_not_of("CDILMVX") == AnsiString::npos && RomanToInt(Upper, 0) > 0;
    }
    const uint8_t After = P->CharAt(Word.Pos.Offset + Word.Count);
    return Marker && (After == ')' || After == '.');
}

// Paragraph starts, list markers and note numbers are accepted first. After that a blank and a
// sentence end mark must come before the position, and the remaining tests reject ellipses,
// abbreviations and listed exceptions. Their order matters, since each one relies on the earlier
// ones having let the text through.
bool TDoc::IsSentenceStart(const TDocPos& Pos) {
    TTuText T(*this, Pos.Par);
    if (!T.Par) return false;
    const int32_t L = T.Length();
    TDocPos Q = Pos;
    Q.Offset = std::clamp(Q.Offset, 0, L);
    const bool SpanishQ = PrimaryLangId(LanguageAt(Q.Par, Q.Offset)) == LangSpanish;
    auto Before = [&](int32_t O) { return T.At(O - 1); };
    // Opening quotes belong to the sentence they open, so the text in front of them is judged.
    // Inverted marks are treated this way only in Spanish text.
    while (Q.Offset > 0 &&
           (QuoteCharSet.Contains(Before(Q.Offset)) || (InvertedPunctuationSet.Contains(Before(Q.Offset)) && SpanishQ)))
        --Q.Offset;
    if (Q.Offset == 0) return true;
    // A bullet typed as text, such as "* Item", makes offset 2 a start. The bullet may be an
    // asterisk, a symbol character or a character from the Unicode private use area.
    if (Q.Offset == 2) {
        const uint8_t First = T.At(0);
        bool Bullet = First == '*' || T.IsSymbol(0);
        if (!Bullet && First == tcUnicode) {
            const WideString& Units = T.Par->EnsureUnicodeText();
            // The first stored unit belongs to offset 0, because First has just been found to be a
            // Unicode character.
            const char16_t U = Units.empty() ? 0 : Units[0];
            Bullet = U >= 0xE000 && U <= 0xF8FF;
        }
        const uint8_t Second = T.At(1);
        if (Bullet && (Second == tcTab || TuIsBlank5(Second))) return true;
    }
    if (!BlankChars.Contains(Before(Q.Offset))) return false;
    while (Q.Offset > 0 && (BlankChars.Contains(Before(Q.Offset)) || QuoteCharSet.Contains(Before(Q.Offset)))) --Q.Offset;
    if (Q.Offset == 0) return true;
    const TDocPos W0 = PrevWordStart(Q);
    // Nothing but separators lies before Q in this paragraph, so there is no earlier sentence to
    // continue.
    if (SamePos(W0, Q) || W0.Par < Q.Par) return true;
    static const TCharClass Abbreviation = TuAbbreviationSeparators();
    // Here dots and hyphens stay inside the word, so for "see e.g. this" the whole "e.g." is
    // judged and not just its last part.
    const TDocSpan W = TuWordAt(*this, W0, Abbreviation);
    int32_t WEnd = W.Pos.Offset + W.Count;
    while (WEnd < L && !BlankChars.Contains(T.At(WEnd)) && !SentenceEndChars.Contains(T.At(WEnd))) ++WEnd;
    while (WEnd < L && SentenceEndChars.Contains(T.At(WEnd))) ++WEnd;
    // The word together with its closing marks; when no word was found, the stretch begins at the
    // previous stop.
    const TDocSpan WPrime = TuSpanOf(Q.Par, W.Count > 0 ? W.Pos.Offset : W0.Offset, WEnd);
    if (WPrime.Count == 0) return true;
    if (W.Count > 0 && IsListMarkerWord(W, GetSpanText(W))) return true;
    if (W.Pos.Offset == 0 && T.At(0) == tcAutoNoteNumber) return true;
    const uint8_t EndBefore = Before(Q.Offset);
    if (!SentenceEndChars.Contains(EndBefore)) return false;
    const bool English = PrimaryLangId(LanguageAt(Q.Par, Q.Offset)) == LangEnglish;
    // The dots of ". . ." written with spaces do not start sentences inside it either.
    if (English && EndBefore == '.' && Q.Offset < Pos.Offset && T.At(Pos.Offset) == '.') return false;
    // A quotation closed after a mark other than a full stop runs on: in "Why?" she asked, with
    // the quotes around the question, "she" starts no sentence.
    if (QuoteCharSet.Contains(T.At(WEnd)) && EndBefore != '.') return false;
    // Three dots in a row are an ellipsis, not the end of a sentence.
    if (Q.Offset >= 3 && Before(Q.Offset) == '.' && Before(Q.Offset - 1) == '.' && Before(Q.Offset - 2) == '.') return false;
    // The same for dots written with blanks between them. The pattern takes five characters, hence
    // the offset above 4.
    if (English && Q.Offset > 4 && Before(Q.Offset) == '.' &&
        TuIsBlank5(Before(Q.Offset - 1)) && Before(Q.Offset - 2) == '.' && TuIsBlank5(Before(Q.Offset - 3)) &&
        Before(Q.Offset - 4) == '.')
        return false;
    const AnsiString Text = GetSpanText(WPrime);
    // A dotted abbreviation read from its end: ".", a letter, ".", ... with two dots or more.
    int32_t Dots = 0;
    bool Alternates = !Text.empty();
    for (size_t I = 0; I < Text.size() && Alternates; ++I) {
        const char C = Text[Text.size() - 1 - I];
        // Even places from the end must be dots, odd ones neither dot nor digit. "e.g." gives '.',
        // 'g', '.', 'e' and two dots, so no sentence starts behind it; "A." has one dot and goes
        // on to the next tests.
        if (I % 2 == 0) {
            Alternates = C == '.';
            Dots += Alternates ? 1 : 0;
        } else {
            Alternates = C != '.' && !(C >= '0' && C <= '9');
        }
    }
    if (Alternates && Dots >= 2) return false;
    // A word that directly follows something other than a blank is not looked up among the
    // exceptions.
    if (W.Pos.Offset > 0 && !BlankChars.Contains(T.At(W.Pos.Offset - 1))) return true;
    if (IsCapitalisationException(Text, LanguageAt(W.Pos.Par, W.Pos.Offset + 1))) return false;
    return true;
}

// Picks a seed word at the position, moves S back and E forward until each stands on a sentence
// start, then trims the blanks at the end. The result never leaves the paragraph; a missing
// paragraph gives the default range.
TDocRange TDoc::GetSentenceAt(const TDocPos& Pos) {
    TDocRange Result{};
    const TPar* P = Par(Pos.Par);
    if (!P) return Result;
    const int32_t L = P->Length();
    TDocPos At = Pos;
    At.Offset = std::clamp(At.Offset, 0, std::max(0, L - 1));
    TDocSpan W = GetWordAt(At);
    if (W.Count > 0 && IsListMarkerWord(W, GetSpanText(W))) {
        // Goes past the marker and its ')' or '.': in "1) Go" the position becomes 2, and the
        // search goes on from the text behind it.
        At.Offset = std::min(W.Pos.Offset + W.Count + 1, std::max(0, L - 1));
        W = GetWordAt(At);
    }
    TDocPos S, E;
    if (W.Count > 0) {
        S = W.Pos;
        E = S;
        // One position behind the word, so that the forward search does not stop on the sentence's
        // own start.
        E.Offset = S.Offset + W.Count + 1;
    } else {
        if (At.Offset >= L - 1) MakePos(At.Par, std::max(0, L - 1), S);
        else S = NextWordStart(At);
        // The step may have crossed into the next paragraph; S is brought back in front of this
        // paragraph's last character.
        if (S.Par != At.Par) MakePos(At.Par, std::max(0, L - 1), S);
        E = S;
        E.Offset = S.Offset + 1;
    }
    // Stops when a step leaves the paragraph or gains nothing; Guard also limits the steps by the
    // paragraph's length.
    for (int32_t Guard = 0; S.Offset > 0 && !IsSentenceStart(S) && Guard <= L; ++Guard) {
        const TDocPos Prev = PrevWordStart(S);
        if (Prev.Par != S.Par || Prev.Offset >= S.Offset) break;
        S = Prev;
    }
    // Takes a list marker in front of the sentence into it: for "1) Go", S moves from 3 to 0.
    const TDocPos BeforeS = PrevWordStart(S);
    if (BeforeS.Par == S.Par) {
        const TDocSpan Marker = GetWordAt(BeforeS);
        if (Marker.Count > 0 && Marker.Pos.Offset < S.Offset && IsListMarkerWord(Marker, GetSpanText(Marker)))
            S = Marker.Pos;
    }
    // S may have moved or started beyond E; the forward search needs E behind it.
    if (S.Offset >= E.Offset) E.Offset = S.Offset + 1;
    const bool SpanishS = PrimaryLangId(LanguageAt(S.Par, S.Offset)) == LangSpanish;
    while (S.Offset > 0 && (QuoteCharSet.Contains(P->CharAt(S.Offset - 1)) ||
                            (InvertedPunctuationSet.Contains(P->CharAt(S.Offset - 1)) && SpanishS)))
        --S.Offset;
    const bool SpanishE = PrimaryLangId(LanguageAt(E.Par, std::min(E.Offset, L))) == LangSpanish;
    while (E.Offset > 0 && E.Offset < L &&
           (QuoteCharSet.Contains(P->CharAt(E.Offset - 1)) ||
            (InvertedPunctuationSet.Contains(P->CharAt(E.Offset - 1)) && SpanishE)))
        ++E.Offset;
    for (int32_t Guard = 0; E.Offset < L - 1 && !IsSentenceStart(E) && Guard <= L; ++Guard) {
        const TDocPos Next = NextWordStart(E);
        if (Next.Par != E.Par || Next.Offset <= E.Offset) {
            // No further sentence starts here, so this one ends in front of the paragraph's last
            // character.
            E.Offset = L - 1;
            break;
        }
        E = Next;
    }
    E.Offset = std::min(E.Offset, L);
    while (E.Offset > S.Offset && BlankChars.Contains(P->CharAt(E.Offset - 1))) --E.Offset;
    MakeRange(S, E, Result);
    return Result;
}

// ---------------------------------------------------------------------------
// Text of stretches

AnsiString TDoc::GetSpanText(const TDocSpan& Span) const {
    const TPar* P = Par(Span.Pos.Par);
    AnsiString Out;
    if (!P) return Out;
    const int32_t From = std::clamp(Span.Pos.Offset, 0, P->Length());
    // A negative Count gives an empty stretch, since To cannot fall below From.
    const int32_t To = std::clamp(Span.Pos.Offset + Span.Count, From, P->Length());
    for (int32_t O = From; O < To; ++O) {
        const uint8_t C = P->CharAt(O);
        // Codes below 32 that are not listed are dropped, so the text can be shorter than
        // Span.Count and its indexes need not match paragraph offsets. 151 and 150 are the em and
        // en dash of code page 1252.
        switch (C) {
        case 6: case 7: case 8: case 9: case 11: case 18: case 19: case 20: Out += ' '; break;
        case 12: Out += '-'; break;
        case 13: Out += char(151); break;
        case 14: Out += char(150); break;
        default:
            if (C >= 32) Out += char(C);
            break;
        }
    }
    return Out;
}

AnsiString TDoc::GetRangeText(const TDocRange& Range) const {
    // Covers only the first paragraph: a range that ends in a later one is cut at the first
    // paragraph's end. GetMultiParRangeTextW reads them all.
    const int32_t End = Range.End.Par == Range.Start.Par ? Range.End.Offset : ParLength(Range.Start.Par);
    return GetSpanText(TuSpanOf(Range.Start.Par, Range.Start.Offset, End));
}

namespace {

// Writes a caret code such as "^p". GetSpanTextW doubles a typed '^' under the same option, so the
// two can be told apart.
void TuAppendCaret(WideString& Out, char16_t Code) {
    Out += u'^';
    Out += Code;
}

// The same choice of code page as in TDoc::CharAt; the two must agree, or words would be judged by
// other characters than the text shows.
uint32_t TuCodePageOfFont(int32_t Font) {
    const uint8_t Charset = FontCharset(Font);
    if (Charset == SymbolCharset) return 1252;
    const uint32_t CodePage = CodePageOfCharset(Charset);
    return CodePage < 1250 ? 1252 : CodePage;
}

void TuAppendItemText(WideString& Out, uint8_t Code, int32_t Value, uint8_t Options) {
    // Option 1 turns breaks and wide spaces into plain spaces, 2 writes caret codes, 4 keeps
    // no-break spaces, and 8 writes names in angle brackets. When 2 and 8 are both set, tabs and
    // page breaks take the name, while the other items that have both forms take the caret code.
    const bool O1 = Options & 1, O2 = Options & 2, O4 = Options & 4, O8 = Options & 8;
    if (Code == icUnicodeChar) {
        Out += char16_t(Value & 0xFFFF);
        return;
    }
    if (Code == icSectionBreak) {
        if (O2) TuAppendCaret(Out, u'b');
        else if (O1) Out += u' ';
        else if (O8) Out += u"<section break>";
        else Out += u"\r\n";
        return;
    }
    if (Code == icCellEnd || Code == icRowEnd) {
        Out += O1 ? u" " : u"\r\n";
        return;
    }
    if (Code == icShape) {
        if (O2) TuAppendCaret(Out, u'g');
        else if (O8) Out += u"<picture>";
        else Out += u' ';
        return;
    }
    // Other items add no text, although GetSpanTextW still counts their position.
    if (Code != icSpecialChar) return;
    switch (Value) {
    case tcParMark:
        // The name appears only with 1 and 8 together and nothing in front of it; after other text
        // the mark then adds nothing. Option 8 alone gives a line break.
        if (O2) TuAppendCaret(Out, u'p');
        else if (!O1) Out += u"\r\n";
        else if (!O8) Out += u' ';
        else if (Out.empty()) Out += u"<paragraph end mark>";
        break;
    case tcColumnBreak:
    case tcLineBreak:
        if (O2) TuAppendCaret(Out, Value == tcColumnBreak ? u'n' : u'l');
        else if (O8) Out += Value == tcColumnBreak ? u"<column break>" : u"<line break>";
        else if (!O1) Out += u"\r\n";
        else Out += u' ';
        break;
    case tcPageBreak:
        if (O8) Out += u"<page break>";
        else if (O2) TuAppendCaret(Out, u'm');
        else if (O1) Out += u' ';
        else Out += u'\f';
        break;
    case tcTab:
        if (O8) Out += u"<tab character>";
        else if (O2) TuAppendCaret(Out, u't');
        else if (O1) Out += u' ';
        else Out += u'\t';
        break;
    case tcNoBreakSpace: Out += O4 ? u'\u00A0' : u' '; break;
    case tcNoBreakHyphen: Out += u'-'; break;
    case tcEmDash:
        if (O2) TuAppendCaret(Out, u'+');
        else Out += u'\u2014';
        break;
    case tcEnDash:
        if (O2) TuAppendCaret(Out, u'=');
        else Out += u'\u2013';
        break;
    case tcEnSpace: Out += O1 ? u' ' : u'\u2002'; break;
    case tcEmSpace: Out += O1 ? u' ' : u'\u2003'; break;
    case tcQuarterEmSpace: Out += O1 ? u' ' : u'\u2005'; break;
    default: break;
    }
}

} // namespace

WideString TDoc::GetSpanTextW(const TDocSpan& Span, uint8_t Options) {
    WideString Out;
    TPar* P = Par(Span.Pos.Par);
    if (!P || Span.Count <= 0) return Out;
    // Done before the length and the data pointer are read, as it may rearrange the content.
    P->Normalize();
    const int32_t From = std::clamp(Span.Pos.Offset, 0, P->Length());
    const int32_t To = std::clamp(Span.Pos.Offset + Span.Count, From, P->Length());
    int32_t Font;
    {
        // The switch holds for this one lookup and is put back at the end of the block.
        TStateSwitchGuard Stored(*this, dsStoredFormat, true);
        Font = GetParCharFormat(Span.Pos.Par, From + 1)[csFont];
    }
    const uint8_t* D = P->Content.Data;
    const int32_t Size = P->Content.Size;
    int32_t I = P->ContentIndexOf(From), Position = From;
    while (I < Size && Position < To) {
        if (D[I] != 0) {
            // The run stops at the next zero byte or at the span's end. With "ab", a tab item and
            // "c", a span of 3 takes a run of 2 and the tab, then ends before "c".
            const int32_t Run = std::min(FindZeroByte(D + I, Size - I), To - Position);
            std::u16string Units(size_t(Run), u'\0');
            AnsiToWideUnits(D + I, Run, TuCodePageOfFont(Font), Units.data());
            for (char16_t U : Units) {
                if (U == u'^' && (Options & 2)) Out += u'^';
                Out += U;
            }
            I += Run;
            Position += Run;
            continue;
        }
        // An item cut off by the end of the content ends the walk, so nothing is read past the
        // data.
        if (ItemCutShort(Size - I)) break;
        const uint8_t Code = D[I + 1];
        const int32_t Value = ItemValueAt(D + I);
        // A font item takes up no position but decides the code page of the runs behind it.
        if (Code == csFont) Font = Value;
        if (IsPositionCode(Code)) {
            TuAppendItemText(Out, Code, Value, Options);
            ++Position;
        }
        I += ContentItemSize;
    }
    return Out;
}

WideString TDoc::GetRangeTextW(const TDocRange& Range, uint8_t Options) {
    const int32_t End = Range.End.Par == Range.Start.Par ? Range.End.Offset : ParLength(Range.Start.Par);
    return GetSpanTextW(TuSpanOf(Range.Start.Par, Range.Start.Offset, End), Options);
}

// Nothing is added between paragraphs; line breaks come only from the end items inside each
// paragraph's span. An end beyond the document stops at the last paragraph.
WideString TDoc::GetMultiParRangeTextW(const TDocRange& Range, uint8_t Options) {
    WideString Out;
    for (int32_t P = Range.Start.Par; P <= Range.End.Par && P < ParCount(); ++P) {
        const int32_t From = P == Range.Start.Par ? Range.Start.Offset : 0;
        const int32_t To = P == Range.End.Par ? Range.End.Offset : ParLength(P);
        Out += GetSpanTextW(TuSpanOf(P, From, To), Options);
    }
    return Out;
}

WideString TDoc::ParDisplayText(int32_t ParIndex) {
    WideString Out;
    TPar* P = Par(ParIndex);
    if (!P) return Out;
    P->Normalize();
    const uint8_t* D = P->Content.Data;
    const int32_t Size = P->Content.Size;
    // The walk starts at the paragraph's beginning, so it can begin with the default font and pick
    // up changes on the way; GetSpanTextW may start midway and has to look the font up.
    int32_t Font = DefaultCharFormat[csFont];
    for (int32_t I = 0; I < Size;) {
        if (D[I] != 0) {
            const int32_t Run = FindZeroByte(D + I, Size - I);
            // Letters in a symbol font stand for pictures and would read as nonsense, so each
            // becomes a space.
            if (IsSymbolFont(Font)) {
                Out.append(size_t(Run), u' ');
            } else {
                std::u16string Units(size_t(Run), u'\0');
                AnsiToWideUnits(D + I, Run, TuCodePageOfFont(Font), Units.data());
                Out += Units;
            }
            I += Run;
            continue;
        }
        if (ItemCutShort(Size - I)) break;
        const uint8_t Code = D[I + 1];
        const int32_t Value = ItemValueAt(D + I);
        if (Code == csFont) Font = Value;
        else if (Code == icUnicodeChar) Out += char16_t(Value & 0xFFFF);
        else if (Code == icSpecialChar && (Value == 12 || Value == 13 || Value == 14)) Out += u'-';
        else if (IsPositionCode(Code)) Out += u' ';
        I += ContentItemSize;
    }
    TDocRange Whole;
    RangeFromOffsets(ParIndex, 0, ParIndex, P->Length(), Whole);
    const TCharFormat Common = GetCommonCharFormat(Whole);
    // Tested on the format common to the whole paragraph, and before the list number is put in
    // front, so the number keeps its own case.
    if (Common[csSmallCaps] == 1 || Common[csAllCaps] == 1) Out = UpperCaseText(Out, GetUserDefaultLangID());
    Out = P->ListNumberText() + Out;
    const size_t First = Out.find_first_not_of(u' ');
    // Text of nothing but spaces gives an empty result; substr would throw on npos.
    if (First == WideString::npos) return {};
    return Out.substr(First, Out.find_last_not_of(u' ') - First + 1);
}

} // namespace qv
