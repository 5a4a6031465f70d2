// The two proofing caches of a paragraph. The spelling cache remembers which span
// the background spell checker has checked and the marks it found, so that a
// paragraph is checked once per change; the word list records every word and every
// phrase of up to 33 words with its offsets, so that the word-frequency pass reads
// only paragraphs that changed. Both are dropped when the paragraph changes
// (ContentChanged clears the stamp, normalising clears the list's flag).
#include "document/Doc.h"
#include "document/Par.h"
#include "foundation/Constants.h"
#include "platform/Locale.h"

#include <algorithm>
#include <array>

namespace qv {

namespace {

// The table is built on the first call and shared afterwards. Sorting, searching and the
// dictionary comparison all fold through it, so a change here changes the order that IndexOf
// relies on.
const std::array<uint8_t, 256>& WlFoldTable() {
    static const std::array<uint8_t, 256> Table = [] {
        std::array<uint8_t, 256> T{};
        for (int I = 0; I < 256; ++I) T[size_t(I)] = uint8_t(I);
        for (int I = 'A'; I <= 'Z'; ++I) T[size_t(I)] = uint8_t(I + 32);
        // Code page 1252 capitals above 127 with their small letters.
        for (int I = 0xC0; I <= 0xDE; ++I)
            if (I != 0xD7) T[size_t(I)] = uint8_t(I + 32);
        // These four have their small letters elsewhere than 32 places up, so the loops above
        // cannot reach them.
        T[0x8A] = 0x9A;
        T[0x8C] = 0x9C;
        T[0x8E] = 0x9E;
        T[0x9F] = 0xFF;
        return T;
    }();
    return Table;
}

bool WlIsDigit(char C) { return C >= '0' && C <= '9'; }

bool WlIsLetter(char C) {
    const uint8_t U = uint8_t(C);
    return (U >= 'A' && U <= 'Z') || (U >= 'a' && U <= 'z') || (U >= 0xC0 && U != 0xD7 && U != 0xF7) ||
           U == 0x8A || U == 0x8C || U == 0x8E || U == 0x9A || U == 0x9C || U == 0x9E || U == 0x9F;
}

// Digits, possibly grouped ("1,000", "12:30"), and an optional suffix of letters ("2nd").
bool WlIsNumberLike(const AnsiString& W) {
    if (W.empty() || !WlIsDigit(W[0])) return false;
    size_t I = 0;
    // A grouping character is taken only with a digit right behind it. "12:30" is consumed whole,
    // while "1.a" stops at the point, which is no letter, and so fails below.
    while (I < W.size() && (WlIsDigit(W[I]) || ((W[I] == ',' || W[I] == '.' || W[I] == '/' || W[I] == ':') &&
                                                I + 1 < W.size() && WlIsDigit(W[I + 1]))))
        ++I;
    for (; I < W.size(); ++I)
        if (!WlIsLetter(W[I])) return false;
    return true;
}

// Runs of spaces shrink to one, so ",  " is stored as ", ". An empty separator becomes a space,
// which keeps the words of a phrase from running together.
void WlStoreSeparator(std::vector<AnsiString>& Seps, AnsiString Sep) {
    for (size_t P = Sep.find("  "); P != AnsiString::npos; P = Sep.find("  ")) Sep.erase(P, 1);
    Seps.push_back(Sep.empty() ? AnsiString(" ") : Sep);
}

// A phrase may not reach across a quotation mark or a bracket. Typographic quotes are found too,
// because TextByte has already turned them into the plain one.
bool WlBlocksPhrase(const AnsiString& Sep) { return Sep.find_first_of("\"()[]{}") != AnsiString::npos; }

struct TWlWord {
    AnsiString Text;
    TWordRecord Record;
};

} // namespace

AnsiString FoldWordCase(const AnsiString& Text) {
    const auto& T = WlFoldTable();
    AnsiString Out(Text);
    for (char& C : Out) C = char(T[uint8_t(C)]);
    return Out;
}

// The dictionary's spelling is taken only when it differs from the word in nothing but case; any
// other answer leaves the word as written.
AnsiString DictionaryCaseOfWord(TDoc& Doc, const AnsiString& Word, uint16_t LangId) {
    if (Word.empty() || !HasSpellchecker(LangId)) return Word;
    const AnsiString Lexicon = DictionarySpelling(LangId, Word);
    return FoldWordCase(Lexicon) == FoldWordCase(Word) ? Lexicon : Word;
}

// Compares byte by byte after folding, not by a locale's collation. When one word begins the
// other, the shorter comes first.
int CompareFoldedWords(const AnsiString& A, const AnsiString& B) {
    const auto& T = WlFoldTable();
    const size_t N = std::min(A.size(), B.size());
    for (size_t I = 0; I < N; ++I) {
        const uint8_t X = T[uint8_t(A[I])], Y = T[uint8_t(B[I])];
        if (X != Y) return X < Y ? -1 : 1;
    }
    return A.size() < B.size() ? -1 : (A.size() > B.size() ? 1 : 0);
}

// Sorted holds indexes into Words in the order of CompareFoldedWords, so the binary search must
// use the same comparison. Among equal texts the entry starting at Start wins; otherwise the first
// of them in the text is returned, or -1 when there is none.
int32_t TParWordList::IndexOf(const AnsiString& Text, int32_t Start) const {
    auto It = std::lower_bound(Sorted.begin(), Sorted.end(), Text, [this](int32_t I, const AnsiString& T) {
        return CompareFoldedWords(Words[size_t(I)].Text, T) < 0;
    });
    int32_t Any = -1;
    for (; It != Sorted.end() && CompareFoldedWords(Words[size_t(*It)].Text, Text) == 0; ++It) {
        if (Record(*It).Start == Start) return *It;
        if (Any < 0) Any = *It;
    }
    return Any;
}

// ---------------------------------------------------------------------------
// Spelling cache

void TPar::ValidateSpellCache() {
    const uint32_t Counter = SpellChangeCounter();
    TParSideData& S = Side();
    if (uint32_t(S.SpellStamp) == Counter) return;
    S.SpellStamp = int32_t(Counter);
    S.SpellFrom = S.SpellTo = 0;
    S.SpellMarks.clear();
    S.SpellMarkCount = 0;
    const size_t N = size_t(std::max(0, SpellcheckerCount()));
    S.SpellValuesA.assign(N, 0);
    S.SpellValuesB.assign(N, 0);
}

// Changes nothing: an outdated stamp simply counts as unchecked, and the reset is left to the next
// write.
bool TPar::SpellRangeIsChecked(int32_t A, int32_t B) {
    const TParSideData& S = Side();
    return uint32_t(S.SpellStamp) == SpellChangeCounter() && S.SpellFrom <= A && B <= S.SpellTo;
}

void TPar::ExtendSpellChecked(int32_t A, int32_t B) {
    if (A == B) return;
    ValidateSpellCache();
    TParSideData& S = Side();
    // The cache holds one unbroken span. With 10..20 checked, 20..30 extends it to 10..30, but
    // 40..50 is not recorded, since joining them would claim the unchecked gap 20..40. Such a
    // range just counts as unchecked.
    const bool Touches = (B >= S.SpellFrom && B <= S.SpellTo) || (A >= S.SpellFrom && A <= S.SpellTo) ||
                         (A < S.SpellFrom && B > S.SpellTo);
    if (Touches) {
        S.SpellFrom = std::min(S.SpellFrom, A);
        S.SpellTo = std::max(S.SpellTo, B);
    } else if (S.SpellFrom == 0 && S.SpellTo == 0) {
        S.SpellFrom = A;
        S.SpellTo = B;
    }
}

void TPar::AddSpellMark(int32_t Key1, int32_t Key2, int32_t Value) {
    ValidateSpellCache();
    TParSideData& S = Side();
    // A mark with the same two keys is kept as first stored, even if Value differs. The search
    // runs from the end, where the latest marks are.
    for (auto It = S.SpellMarks.rbegin(); It != S.SpellMarks.rend(); ++It)
        if (It->Key1 == Key1 && It->Key2 == Key2) return;
    S.SpellMarks.push_back({Key1, Key2, Value});
    // The number of marks shares its integer with flags. Masking after the addition makes the
    // count wrap instead of carrying into the flag bits.
    const uint32_t Count = ((S.SpellMarkCount & SpellMarkCountMask) + 1) & SpellMarkCountMask;
    S.SpellMarkCount = (S.SpellMarkCount & ~SpellMarkCountMask) | Count |
                       (Value == SpellMarkValueWord ? SpellMarkHasWordValue : SpellMarkHasOtherValue);
}

bool TPar::IsWordDelimiterAt(uint8_t Char, int32_t Offset) {
    if (WordSeparators.Contains(Char)) return true;
    // The apostrophe rule depends on the language of the text at this place, which cannot be
    // looked up without a document.
    if (!Doc) return false;
    const uint16_t Lang = uint16_t(Doc->GetParCharFormat(Index, Offset + 1)[csLanguage]);
    return LanguageElidesArticles(Lang) && IsApostropheInLanguage(Char, Lang);
}

// ---------------------------------------------------------------------------
// Word list

namespace {

// One pass over a paragraph's content that collects its words and phrases.
class TWordListBuilder {
public:
    TWordListBuilder(TPar& Par, TParWordList& List) : P(Par), WL(List) {}

    void Run() {
        const int32_t L = P.Length();
        if (L <= 1 || !P.Doc) return;
        TDoc& D = *P.Doc;
        SentenceEnd = D.GetSentenceAt(TDocPos{P.Index, 0, 0, 0}).End.Offset;
        if (SentenceEnd <= 0) return;
        Lang = uint16_t(DefaultCharFormat[csLanguage]);
        const uint8_t* Data = P.Content.Data;
        const int32_t Size = P.Content.Size;
        for (int32_t I = 0; I < Size;) {
            if (Data[I] != 0) {
                TextByte(Data[I]);
                ++I;
                AfterPosition();
                continue;
            }
            // An item that does not fit in the remaining bytes ends the pass; the words gathered
            // so far are still written out.
            if (ItemCutShort(Size - I)) break;
            const uint8_t Code = Data[I + 1];
            const int32_t Value = ItemValueAt(Data + I);
            I += ContentItemSize;
            if (Code == csFont) {
                Symbol = FontCharset(Value) == SymbolCharset;
            } else if (Code == csLanguage) {
                Lang = uint16_t(Value);
            } else if (IsPositionCode(Code)) {
                // The word must be closed before AfterPosition advances Pos, because EndWord takes
                // Pos as the exclusive end of the word.
                EndWord();
                const uint8_t Text = TextCodeOfItem(Code, Value);
                Sep += Text >= tcNoBreakHyphen && Text <= tcSoftHyphen ? '-' : ' ';
                AfterPosition();
            }
        }
        // Text after the last sentence end the units found still counts.
        EndSentence();
    }

private:
    TPar& P;
    TParWordList& WL;
    int32_t Pos = 0;
    int32_t SentenceEnd = 0;
    bool Symbol = false;
    uint16_t Lang = 0;
    int32_t SentenceNo = 0;
    AnsiString Word;
    int32_t WordStart = 0;
    AnsiString Sep;
    std::vector<TWlWord> Words;
    // Seps[K] is the text behind Words[K]. EndSentence relies on this pairing when it joins words
    // into phrases.
    std::vector<AnsiString> Seps;

    void TextByte(uint8_t B) {
        // Characters in a symbol font are not letters of a word, so each one acts as a space.
        if (Symbol) {
            EndWord();
            Sep += ' ';
            return;
        }
        uint8_t M = B;
        if (IsApostropheInLanguage(B, Lang)) M = 39;
        else if (B == 132 || B == 147 || B == 148 || B == 171 || B == 187) M = 34;
        // Where articles are elided the apostrophe separates words: "l'homme" gives "l" and
        // "homme", and the apostrophe kept in Sep lets the phrase read "l'homme" again.
        const bool Delimiter = WordSeparators.Contains(M) || (M == 39 && LanguageElidesArticles(Lang));
        if (Delimiter) {
            // Between two digits these characters belong to the number, so "1,000" stays one word,
            // while the point in "3. " ends it.
            const bool JoinsNumber = (M == ',' || M == '.' || M == '/' || M == ':') && !Word.empty() &&
                                     WlIsDigit(Word.back()) && WlIsDigit(char(P.CharAt(Pos + 1)));
            if (JoinsNumber) {
                Word += char(M);
                return;
            }
            EndWord();
            // These characters separate words but are left out of the phrase text, so "cost $5"
            // yields the phrase "cost 5".
            if (M != '#' && M != '$' && M != 128) Sep += char(M);
            return;
        }
        // Storing waits until the next word begins, because a separator may consist of several
        // characters, such as a comma and a space.
        if (Seps.size() < Words.size()) {
            WlStoreSeparator(Seps, Sep);
            Sep.clear();
        } else if (Words.empty() && Word.empty()) {
            // What stands before a sentence's first word lies between no two words.
            Sep.clear();
        }
        if (Word.empty()) WordStart = Pos;
        Word += char(M);
    }

    void AfterPosition() {
        ++Pos;
        if (Pos != SentenceEnd) return;
        EndSentence();
        const int32_t L = P.Length();
        if (Pos >= L - 1) return;
        TDoc& D = *P.Doc;
        const TDocPos Here{P.Index, Pos, 0, 0};
        TDocRange Next = D.GetSentenceAt(Here);
        // The sentence found may end at or before Pos, which would leave SentenceEnd behind for
        // good. The search is then repeated from the next word, and failing that the rest of the
        // paragraph counts as one sentence.
        if (Next.End.Offset <= Pos) {
            const TDocPos W = D.NextWordStart(Here);
            if (W.Par == P.Index && W.Offset > Pos) Next = D.GetSentenceAt(W);
        }
        SentenceEnd = Next.Start.Par == P.Index && Next.End.Offset > Pos ? Next.End.Offset : L;
    }

    void EndWord() {
        if (Word.empty()) return;
        AnsiString W;
        // Word is emptied before any early return, so a dropped word cannot run into the next one.
        W.swap(Word);
        int32_t Start = WordStart, End = Pos;
        TDoc& D = *P.Doc;
        const TDocPos At{P.Index, Start, 0, 0};
        // A word that begins inside a web address or file path is not counted.
        if (D.UrlAt(At).Count > 0 || D.FilePathAt(At).Count > 0) return;
        if (Lang != 1024) {
            // A leading apostrophe is removed only while the spell checker rejects the word with
            // it, so an accepted form keeps it. Start moves along with each removed character.
            while (!W.empty() && W[0] == 39 && HasSpellchecker(Lang) && SpellcheckerRejects(Lang, W)) {
                W.erase(0, 1);
                ++Start;
            }
            if (W.find(char(39)) != AnsiString::npos) {
                if (W.back() == 39) {
                    W.pop_back();
                    --End;
                } else {
                    const AnsiString N = NormalizeWordForSpelling(Lang, W);
                    // End follows the change in length: if a five-letter form comes back with
                    // three letters, End moves back by two.
                    End += int32_t(N.size()) - int32_t(W.size());
                    W = N;
                }
            }
        }
        if (W == "&") return;
        TWlWord Entry;
        Entry.Record.Start = Start;
        Entry.Record.End = End;
        Entry.Record.NumberLike = WlIsNumberLike(W) ? 1 : 0;
        Entry.Text = DictionaryCaseOfWord(D, W, Lang);
        Words.push_back(std::move(Entry));
    }

    // Words and Records are parallel, with the same index naming an entry's text and its offsets,
    // so both must grow together.
    void Add(const AnsiString& Text, const TWordRecord& Record) {
        WL.Words.push_back({Text, SentenceNo});
        WL.Records.Append(&Record, int32_t(sizeof(TWordRecord)));
    }

    // Writes the single words first, then the phrases from each starting word. Three plain words
    // "a b c" give six entries: a, b, c, "a b", "a b c" and "b c".
    void EndSentence() {
        EndWord();
        if (!Words.empty()) {
            WlStoreSeparator(Seps, Sep);
            for (const auto& W : Words) Add(W.Text, W.Record);
            const int32_t N = int32_t(Words.size());
            for (int32_t I = 0; I < N; ++I) {
                // Stripping apostrophes can leave a word empty. It keeps its place so that Seps
                // stays aligned, but it neither begins nor extends a phrase.
                if (Words[size_t(I)].Text.empty()) continue;
                // A phrase does not start in the middle of a hyphenated compound: "well-known
                // fact" gives no "known fact".
                if (I > 0 && !Seps[size_t(I - 1)].empty() && Seps[size_t(I - 1)].back() == '-') continue;
                AnsiString Phrase = Words[size_t(I)].Text;
                uint8_t NumberLike = Words[size_t(I)].Record.NumberLike;
                for (int32_t J = I + 1; J <= std::min(I + 32, N - 1); ++J) {
                    const TWlWord& WJ = Words[size_t(J)];
                    if (WJ.Text.empty()) continue;
                    const AnsiString& Before = Seps[size_t(J - 1)];
                    if (WlBlocksPhrase(Before)) break;
                    Phrase += Before;
                    Phrase += WJ.Text;
                    NumberLike |= WJ.Record.NumberLike;
                    const AnsiString& After = Seps[size_t(J)];
                    // Nor does a phrase end inside a compound. In "a well-known", "a well" is
                    // skipped, but the phrase goes on growing to "a well-known".
                    if (!After.empty() && After[0] == '-') continue;
                    TWordRecord R;
                    R.Start = Words[size_t(I)].Record.Start;
                    R.End = WJ.Record.End;
                    R.NumberLike = NumberLike;
                    R.Phrase = 1;
                    Add(Phrase, R);
                }
            }
            ++SentenceNo;
        }
        Words.clear();
        Seps.clear();
        Sep.clear();
    }
};

} // namespace

void TPar::BuildWordList(int32_t Stamp) {
    // Normalizing may clear pflWordListValid, so it has to come before the flag is tested.
    Normalize();
    std::unique_ptr<TParWordList>& List = Side().WordList;
    if (!List) List = std::make_unique<TParWordList>();
    TParWordList& WL = *List;
    if (!(Flags & pflWordListValid)) {
        WL.Words.clear();
        WL.Sorted.clear();
        WL.Records.Clear();
        TWordListBuilder(*this, WL).Run();
        // Text order: by sentence, then start; a word before the phrases it begins.
        const int32_t N = WL.Count();
        std::vector<int32_t> Order(static_cast<size_t>(N));
        for (int32_t I = 0; I < N; ++I) Order[size_t(I)] = I;
        // The sort must be stable, since a word and its phrases share the same start. The entries
        // of "a b c" end up as a, "a b", "a b c", b, "b c", c.
        std::stable_sort(Order.begin(), Order.end(), [&WL](int32_t A, int32_t B) {
            const auto& EA = WL.Words[size_t(A)];
            const auto& EB = WL.Words[size_t(B)];
            if (EA.Sentence != EB.Sentence) return EA.Sentence < EB.Sentence;
            return WL.Record(A).Start < WL.Record(B).Start;
        });
        std::vector<TParWordList::TEntry> Words(static_cast<size_t>(N));
        TMemory Records;
        Records.SetSize(N * int32_t(sizeof(TWordRecord)));
        // Texts and records are rearranged by the same Order. WL.Record still reads the old block
        // here, so the new one replaces it only after the loop.
        for (int32_t I = 0; I < N; ++I) {
            Words[size_t(I)] = std::move(WL.Words[size_t(Order[size_t(I)])]);
            reinterpret_cast<TWordRecord*>(Records.Data)[I] = WL.Record(Order[size_t(I)]);
        }
        WL.Words.swap(Words);
        WL.Records.AssignMemory(Records);
        WL.Sorted.resize(size_t(N));
        // Starting from text order, the stable sort leaves equal words in text order, which is why
        // IndexOf can fall back to the first occurrence.
        for (int32_t I = 0; I < N; ++I) WL.Sorted[size_t(I)] = I;
        std::stable_sort(WL.Sorted.begin(), WL.Sorted.end(), [&WL](int32_t A, int32_t B) {
            return CompareFoldedWords(WL.Words[size_t(A)].Text, WL.Words[size_t(B)].Text) < 0;
        });
        // Set even when no word was found, so an unchanged paragraph without words is not scanned
        // again.
        Flags |= pflWordListValid;
    }
    // The stamp is renewed on every call, also when the existing list is reused.
    for (int32_t I = 0; I < WL.Count(); ++I) WL.Record(I).Stamp = Stamp;
}

} // namespace qv
