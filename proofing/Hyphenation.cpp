/*
 * Finds where a word may be broken at a line end, asking the user's own hyphenated forms first,
 * then a word list, then a syllable guess corrected by numbered patterns. The module file is
 * checked when the shared manager is created; a language's block is inflated, joined with the
 * user's stored forms and cached the first time that language is asked for. InstallHyphenation
 * connects the word lookup, the search for a candidate at a line end and the saving of user forms
 * to the rest of the program. Words are single-byte text throughout, so a break position is the
 * number of bytes before the break.
 */
#include "proofing/Hyphenation.h"

#include "foundation/Constants.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "foundation/Utils.h"
#include "document/Doc.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Services.h"
#include "layout/Hyphenation.h"
#include "platform/Locale.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qv {

namespace {

// The module is read whole; a file larger than this is not a module.
constexpr size_t HyphFileLimit = size_t(256) << 20;

// Expects lower case: no capital counts as a vowel here. The ranges leave out the Windows-1252
// letters 231 (ç), 240 (ð) and 241 (ñ) and the division sign 247.
bool HyphIsVowel(uint8_t C) {
    switch (C) {
    case 'a': case 'e': case 'i': case 'o': case 'u': case 'y': return true;
    default: break;
    }
    return (C >= 224 && C <= 230) || (C >= 232 && C <= 239) || (C >= 242 && C <= 246) || (C >= 248 && C <= 253);
}

// In Windows-1252 the accented capitals from 192 to 222 lie 32 below their small letters, except
// that 215 is the multiplication sign. The four capitals in the switch have their small forms at
// other distances. Other bytes come back unchanged.
uint8_t HyphLowerChar(uint8_t C) {
    if (C >= 'A' && C <= 'Z') return uint8_t(C + 32);
    if (C >= 192 && C <= 222 && C != 215) return uint8_t(C + 32);
    switch (C) {
    case 138: return 154;
    case 140: return 156;
    case 142: return 158;
    case 159: return 255;
    default: return C;
    }
}

// Bytes are compared unsigned, so accented letters sort after a to z, and a word comes before a
// longer one that begins with it. SetUserForms sorts and FindUserPattern searches with this order;
// changing it in one place alone would break the binary search.
bool HyphLessNoCase(const AnsiString& A, const AnsiString& B) {
    const size_t N = std::min(A.size(), B.size());
    for (size_t I = 0; I < N; ++I) {
        const uint8_t X = HyphLowerChar(uint8_t(A[I])), Y = HyphLowerChar(uint8_t(B[I]));
        if (X != Y) return X < Y;
    }
    return A.size() < B.size();
}

// Form must hold the same letters as Prefix, with hyphens added, because breaks are later found by
// counting letters.
struct THyphPrefix {
    const char* Prefix;
    const char* Form;
};
// English prefixes split off before the syllables are guessed, in this order.
constexpr std::array<THyphPrefix, 28> EnglishHyphPrefixes{{
    {"after", "af-ter-"}, {"air", "air-"}, {"anti", "an-ti-"}, {"under", "un-der-"}, {"over", "over-"},
    {"trans", "trans-"}, {"back", "back-"}, {"un", "un-"}, {"in", "in-"}, {"non", "non-"}, {"re", "re-"},
    {"out", "out-"}, {"per", "per-"}, {"psycho", "psy-cho-"}, {"sub", "sub-"}, {"sup", "sup-"},
    {"para", "para-"}, {"semi", "semi-"}, {"pre", "pre-"}, {"tele", "tele-"}, {"en", "en-"}, {"des", "des-"},
    {"dis", "dis-"}, {"de", "de-"}, {"mis", "mis-"}, {"micro", "mi-cro-"}, {"stereo", "stereo-"},
    {"out", "out-"},
}};

// An even value forbids a break at its gap. The '#' of a gap that no pattern touched is neither
// even nor odd, so it forbids nothing.
bool HyphEven(char C) { return C == '2' || C == '4' || C == '6' || C == '8'; }
// Leaves out 1 and 3; the branches of ApplyHyphenationPatterns that accept weaker values test for
// them separately.
bool HyphStrongOdd(char C) { return C == '5' || C == '7' || C == '9'; }

uint32_t HyphReadU32(const uint8_t* P) {
    return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}

// Inflates a zlib stream of at most Limit bytes; false on damage or when the
// result would pass the limit.
bool HyphInflate(const uint8_t* Data, size_t Size, std::string& Out, size_t Limit) {
    Out.clear();
    z_stream Z{};
    if (inflateInit(&Z) != Z_OK) return false;
    Z.next_in = const_cast<Bytef*>(Data);
    // zlib counts its input in a uInt, so the size is capped before the cast rather than left to
    // wrap.
    Z.avail_in = uInt(std::min<size_t>(Size, 0x7FFFFFFF));
    std::array<char, 16384> Chunk{};
    int Rc = Z_OK;
    while (Rc != Z_STREAM_END) {
        Z.next_out = reinterpret_cast<Bytef*>(Chunk.data());
        Z.avail_out = uInt(Chunk.size());
        Rc = inflate(&Z, Z_NO_FLUSH);
        if (Rc != Z_OK && Rc != Z_STREAM_END) break;
        const size_t Got = Chunk.size() - Z.avail_out;
        // Tested before the append, so Out never grows past Limit however far a small block
        // expands. After a failure Out may still hold a partial result.
        if (Out.size() + Got > Limit) {
            Rc = Z_DATA_ERROR;
            break;
        }
        Out.append(Chunk.data(), Got);
        if (Rc == Z_OK && Got == 0 && Z.avail_in == 0) {
            Rc = Z_DATA_ERROR;   // the stream ends before its end mark
            break;
        }
    }
    // The loop is left by break rather than return, so the state allocated by inflateInit is
    // released after a failure too.
    inflateEnd(&Z);
    return Rc == Z_STREAM_END;
}

// Keeps empty lines between others but adds none for a final line end: "a\r\n\r\nb\n" gives "a",
// "" and "b". LoadBlock relies on seeing the empty ones, as it rejects them in the word list.
std::vector<std::string> HyphLines(const std::string& Text) {
    std::vector<std::string> Lines;
    size_t Start = 0;
    while (Start < Text.size()) {
        size_t End = Text.find('\n', Start);
        if (End == std::string::npos) End = Text.size();
        std::string Line = Text.substr(Start, End - Start);
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        Lines.push_back(std::move(Line));
        Start = End + 1;
    }
    return Lines;
}

// Owned here: MakeHyphManager creates it on first use and FreeHyphManager deletes it.
THyphManager* HyphManagerInstance = nullptr;

} // namespace

// Replaces byte for byte, so the length stays the same and positions found in the result also hold
// for the original word.
AnsiString HyphLowerCase(const AnsiString& Word) {
    AnsiString R = Word;
    for (char& C : R) C = char(HyphLowerChar(uint8_t(C)));
    return R;
}

// Each position is the number of letters before a hyphen: "af-ter-noon" gives 2 and 5. Leading
// hyphens are ignored and doubled ones count once, so the list is strictly increasing.
std::vector<int32_t> HyphenPositionsOf(const AnsiString& Form) {
    std::vector<int32_t> Positions;
    int32_t Letters = 0;
    for (char C : Form) {
        if (C == '-') {
            if (Letters > 0 && (Positions.empty() || Positions.back() != Letters)) Positions.push_back(Letters);
        } else {
            ++Letters;
        }
    }
    // A hyphen after the last letter is no break.
    while (!Positions.empty() && Positions.back() >= Letters) Positions.pop_back();
    return Positions;
}

// Guesses syllables from the pattern of vowels and consonants, for a word already in lower case.
// The later pattern step can move or remove these hyphens but never adds one, so what is not
// proposed here gets no break from the patterns.
AnsiString PreHyphenate(const AnsiString& W, uint16_t PrimaryLanguage) {
    const int32_t N = int32_t(W.size());
    if (N <= 3) return W;
    if (PrimaryLanguage == 9) {
        // The first match in table order wins, so "under" has to stand before "un". The rest is
        // hyphenated on its own and may start with another prefix: "undertake" gives "un-der-"
        // followed by "take", which stays whole.
        for (const THyphPrefix& P : EnglishHyphPrefixes) {
            const size_t L = std::strlen(P.Prefix);
            if (L < W.size() && W.compare(0, L, P.Prefix) == 0)
                return std::string(P.Form) + PreHyphenate(W.substr(L), PrimaryLanguage);
        }
    }
    // Letters are read from W while hyphens go into R. The scan runs from the end of the word, so
    // hyphens already inserted lie to the right of A and the index A still means the same place in
    // both strings.
    AnsiString R = W;
    // 1-based letters of the word, as the rules count them.
    auto At = [&W](int32_t I) { return uint8_t(W[size_t(I - 1)]); };
    int32_t A = N;
    while (A > 0) {
        if (PrimaryLanguage == 9) {
            // One pass takes a run of vowels, one consonant and at most one more vowel, and
            // proposes a break before them. For "potato" the first pass takes "ato" and gives
            // "pot-ato"; the second reaches A = 1, too close to the start for a hyphen.
            int32_t I = 0;
            while (A >= 1 && HyphIsVowel(At(A))) {
                --A;
                ++I;
            }
            if (A >= 1 && !HyphIsVowel(At(A))) --A;
            if (A >= 1 && HyphIsVowel(At(A))) {
                --A;
                ++I;
            }
            // A > 1 keeps two letters before the break, and the second test keeps three after the
            // first hyphen set. I > 0 refuses a syllable in which no vowel was met.
            if (A > 1 && A < int32_t(R.size()) - 2 && I > 0) R.insert(size_t(A), 1, '-');
        } else {
            while (A >= 1 && HyphIsVowel(At(A))) --A;   // a trailing vowel run belongs to the syllable
            while (A >= 1 && !HyphIsVowel(At(A))) --A;
            int32_t J = 0;
            // Takes the last vowel of a run, then more of them only while another vowel stands
            // before or the word begins there. A run after a consonant is therefore split behind
            // its first vowel: "theater" becomes "the-ater".
            while (A >= 1 && HyphIsVowel(At(A)) && (J == 0 || A == 1 || HyphIsVowel(At(A - 1)))) {
                --A;
                ++J;
            }
            if (A > 1 && A < int32_t(R.size()) - 2 && J > 0) R.insert(size_t(A), 1, '-');
        }
    }
    // A leading vowel is never a syllable of its own.
    for (size_t K = 0; K < R.size(); ++K) {
        // The test covers a whole run of leading vowels, not just the first letter: "ea-ger" would
        // become "eager". The first consonant ends the search.
        if (!HyphIsVowel(uint8_t(R[K]))) break;
        if (K + 1 < R.size() && R[K + 1] == '-') {
            R.erase(K + 1, 1);
            break;
        }
    }
    return R;
}

// Splits each pattern into its letters and its digits. Patterns without wildcards are keyed by
// their letters for direct lookup; those with '?' go to a list that has to be tried one by one.
void THyphPatternIndex::Build(const std::vector<AnsiString>& Patterns) {
    FExact.clear();
    FWild.clear();
    FLongest = 0;
    // Counts the patterns skipped below for having no letters too, so it stays equal to the size
    // of the given list, which Hyphenate compares with it.
    FCount = Patterns.size();
    for (const AnsiString& Pattern : Patterns) {
        TEntry E;
        for (char C : Pattern) {
            if (C >= '0' && C <= '9') {
                // The stored index is the number of letters before the digit, which makes it the
                // gap in front of the letter with that index. "b1c" gives the letters "bc" and the
                // digit '1' at index 1, before the c.
                E.Digits.emplace_back(uint32_t(E.Letters.size()), C);
            } else {
                E.Letters.push_back(C);
            }
        }
        if (E.Letters.empty()) continue;
        if (E.Letters.find('?') != std::string::npos) {
            FWild.push_back(std::move(E));
            continue;
        }
        FLongest = std::max(FLongest, E.Letters.size());
        // Copied before E is moved away, because the map needs the letters as its key.
        std::string Key = E.Letters;
        FExact[Key].push_back(std::move(E));
    }
}

// Returns one value for each character of S, belonging to the gap in front of it. Where several
// patterns meet at a gap the highest digit wins.
std::string THyphPatternIndex::Values(const std::string& S) const {
    // '#' is lower than the digits in character order, so any digit replaces it.
    std::string V(S.size(), '#');
    auto Apply = [&V](const TEntry& E, size_t Place) {
        for (const auto& [Index, Digit] : E.Digits) {
            const size_t At = Place + Index;
            // A digit behind the last letter of a pattern can fall past the end of S, and is then
            // dropped.
            if (At < V.size() && Digit > V[At]) V[At] = Digit;
        }
    };
    if (!FExact.empty()) {
        for (size_t P = 0; P < S.size(); ++P) {
            for (size_t L = 1; L <= FLongest && P + L <= S.size(); ++L) {
                const std::string Key = S.substr(P, L);
                const auto It = FExact.find(Key);
                // Only the first place where the letters occur counts.
                if (It == FExact.end() || S.find(Key) != P) continue;
                for (const TEntry& E : It->second) Apply(E, P);
            }
        }
    }
    for (const TEntry& E : FWild) {
        if (E.Letters.size() > S.size()) continue;
        for (size_t P = 0; P + E.Letters.size() <= S.size(); ++P) {
            bool Match = true;
            for (size_t K = 0; K < E.Letters.size() && Match; ++K) {
                const char L = E.Letters[K], C = S[P + K];
                // '?' stands for any one letter but not for the '.' that marks a word's start or
                // end.
                Match = L == '?' ? C != '.' : L == C;
            }
            if (Match) {
                Apply(E, P);
                break;
            }
        }
    }
    return V;
}

// Builds an index for this one call, which is costly with many patterns; for repeated words use
// the overload that takes a ready index.
AnsiString ApplyHyphenationPatterns(const AnsiString& W, const AnsiString& PreHyphenated,
                                    const std::vector<AnsiString>& Patterns, uint16_t PrimaryLanguage) {
    THyphPatternIndex Index;
    Index.Build(Patterns);
    return ApplyHyphenationPatterns(W, PreHyphenated, Index, PrimaryLanguage);
}

// Walks the guessed hyphens and corrects those that stand at a gap with an even value, by shifting
// them to a better gap nearby or dropping them. With "pot-ato", a '4' before the second vowel and
// a '5' before the first t, the hyphen moves one letter left and the result is "po-tato".
AnsiString ApplyHyphenationPatterns(const AnsiString& W, const AnsiString& PreHyphenated,
                                    const THyphPatternIndex& Index, uint16_t PrimaryLanguage) {
    // The dots let patterns tie themselves to the start or end of the word. The leading one also
    // shifts the word by one, so V[K] belongs to the letter K counted from 1.
    const std::string V = Index.Values("." + W + ".");
    // Value of the gap before letter K (1-based); "#" outside the word.
    const int32_t N = int32_t(W.size());
    auto Gap = [&V, N](int32_t K) { return K >= 1 && K <= N ? V[size_t(K)] : '#'; };

    std::string H = PreHyphenated;
    // 1-based access to the hyphenated form.
    auto Ch = [&H](int32_t I) { return I >= 1 && I <= int32_t(H.size()) ? H[size_t(I - 1)] : '\0'; };
    auto MoveLeft = [&H](int32_t I, int32_t By) {
        H.erase(size_t(I - 1), 1);
        H.insert(size_t(I - 1 - By), 1, '-');
    };
    auto MoveRight = [&H, &Ch](int32_t I) {
        H.erase(size_t(I - 1), 1);
        // The hyphen is not set again if that would leave a single letter before the next one:
        // moving the first hyphen of "x-ab-c" gives "xab-c", not "xa-b-c".
        if (Ch(I + 2) != '-' && I + 1 <= int32_t(H.size()) + 1) H.insert(size_t(I), 1, '-');
    };
    const bool English = PrimaryLanguage == 9;
    int32_t I = 1, K = 1;
    for (int32_t Guard = 0; I <= int32_t(H.size()) && Guard < 16 * int32_t(H.size() + 4); ++Guard) {
        if (H[size_t(I - 1)] != '-') {
            ++I;
            ++K;
            continue;
        }
        // An odd value or none at all lets the guessed hyphen stand, so patterns need to speak
        // only against wrong guesses.
        if (!HyphEven(Gap(K))) {
            ++I;
            continue;
        }
        const int32_t Length = int32_t(H.size());
        // I > 3 leaves two characters before the shifted hyphen. The test of Ch(I - 1) avoids
        // moving it past another hyphen.
        if (I > 3 && HyphStrongOdd(Gap(K - 1)) && Ch(I - 1) != '-') {
            MoveLeft(I, 1);
            --K;
        } else if (I > 4 && HyphStrongOdd(Gap(K - 2)) && Ch(I - 3) != '-') {
            MoveLeft(I, 2);
            --K;
        } else if (English && I < Length - 3 && !HyphEven(Gap(K + 1)) &&
                   (!HyphIsVowel(HyphLowerChar(uint8_t(Ch(I + 1)))) || HyphStrongOdd(Gap(K + 1)))) {
            MoveRight(I);
        } else if (English && I > 3 && (Gap(K - 1) == '3' || HyphStrongOdd(Gap(K - 1)))) {
            MoveLeft(I, 1);
            --K;
        } else if (!English && I < Length - 3 && HyphStrongOdd(Gap(K + 1))) {
            MoveRight(I);
        } else if (!English && I > 3 && !HyphEven(Gap(K - 1))) {
            MoveLeft(I, 1);
            --K;
        } else {
            H.erase(size_t(I - 1), 1);
        }
    }
    return H;
}

// The first source that knows the word decides alone. User forms come before the HasData test, so
// they work for a language that has no data in the module.
void TLangHyphData::Hyphenate(const AnsiString& Word, std::vector<int32_t>& Positions) const {
    Positions.clear();
    const AnsiString W = HyphLowerCase(Word);
    const int32_t User = FindUserPattern(W);
    if (User >= 0) {
        Positions = HyphenPositionsOf(UserForms[size_t(User)]);
        return;
    }
    if (!HasData || W.empty()) return;
    const auto It = std::lower_bound(Dictionary.begin(), Dictionary.end(), W,
                                     [](const auto& E, const AnsiString& Key) { return E.first < Key; });
    if (It != Dictionary.end() && It->first == W) {
        // Bit P set means a break after P letters: a mask of 36 gives 2 and 5. A listed word with
        // an empty mask gets no break, and the patterns are not asked.
        for (int32_t P = 0; P < 32; ++P)
            if (It->second & (uint32_t(1) << P)) Positions.push_back(P);
        return;
    }
    // Patterns assigned without SetPatterns are indexed for this word alone.
    const AnsiString Pre = PreHyphenate(W, Language);
    const AnsiString H = PatternIndex.Count() == Patterns.size()
                             ? ApplyHyphenationPatterns(W, Pre, PatternIndex, Language)
                             : ApplyHyphenationPatterns(W, Pre, Patterns, Language);
    Positions = HyphenPositionsOf(H);
}

// The list and its index have to change together, so replace patterns through this method.
void TLangHyphData::SetPatterns(std::vector<AnsiString> NewPatterns) {
    Patterns = std::move(NewPatterns);
    PatternIndex.Build(Patterns);
}

// The inflated block holds two texts, each preceded by its length, then four bytes that are
// skipped, then the break masks in the order of the words. The members are emptied first and
// filled only after everything has been read, so a damaged block leaves the language without data.
bool TLangHyphData::LoadBlock(const uint8_t* Block, size_t Size) {
    SetPatterns({});
    Dictionary.clear();
    HasData = false;
    std::string Raw;
    if (!HyphInflate(Block, Size, Raw, HyphBlockInflateLimit)) return false;
    const auto* P = reinterpret_cast<const uint8_t*>(Raw.data());
    const size_t Total = Raw.size();
    size_t At = 0;
    auto Take = [&](std::string& Text) {
        if (Total - At < 4) return false;
        const uint32_t N = HyphReadU32(P + At);
        At += 4;
        // Compared with the bytes left rather than added to At, so a huge length cannot overflow.
        // At never passes Total, which keeps the subtraction from wrapping.
        if (N > Total - At) return false;
        Text.assign(Raw, At, N);
        At += N;
        return true;
    };
    std::string PatternText, WordText;
    if (!Take(PatternText) || !Take(WordText) || Total - At < 4) return false;
    At += 4;
    std::vector<AnsiString> NewPatterns;
    for (std::string& Line : HyphLines(PatternText))
        if (!Line.empty()) NewPatterns.push_back(std::move(Line));
    std::vector<std::pair<AnsiString, uint32_t>> Words;
    AnsiString Previous;
    for (const std::string& Line : HyphLines(WordText)) {
        if (Line.empty()) return false;
        AnsiString Word;
        // A first byte below 90 is a count, stored as 48 plus the number of letters shared with
        // the previous word: after "table", the line "3let" means "tablet". A word written in full
        // must therefore begin with a byte of 90 or more.
        if (uint8_t(Line[0]) < 90) {
            const int32_t Count = int32_t(uint8_t(Line[0])) - 48;
            if (Count < 0 || size_t(Count) > Previous.size()) return false;
            Word = Previous.substr(0, size_t(Count)) + Line.substr(1);
        } else {
            Word = Line;
        }
        if (Word.empty()) return false;
        // The mask has one bit per letter rounded up to whole bytes, four at most: a word of 9
        // letters takes two bytes, lowest first.
        const size_t MaskBytes = Word.size() <= 8 ? 1 : Word.size() <= 16 ? 2 : Word.size() <= 24 ? 3 : 4;
        if (Total - At < MaskBytes) return false;
        uint32_t Mask = 0;
        for (size_t B = 0; B < MaskBytes; ++B) Mask |= uint32_t(P[At + B]) << (8 * B);
        At += MaskBytes;
        Words.emplace_back(Word, Mask);
        Previous = std::move(Word);
    }
    // Sorted only now, because the shared beginnings and the masks both depend on file order.
    // Hyphenate needs the sorted order for its binary search.
    std::sort(Words.begin(), Words.end());
    SetPatterns(std::move(NewPatterns));
    Dictionary = std::move(Words);
    HasData = true;
    return true;
}

// UserList and UserForms are parallel: the same index gives the bare letters and the hyphenated
// form. Entries without any letters are dropped.
void TLangHyphData::SetUserForms(const std::vector<AnsiString>& Forms) {
    std::vector<std::pair<AnsiString, AnsiString>> Entries;
    for (const AnsiString& Form : Forms) {
        AnsiString Letters;
        for (char C : Form)
            if (C != '-') Letters.push_back(C);
        if (!Letters.empty()) Entries.emplace_back(Letters, Form);
    }
    // The stable sort keeps the given order among forms of the same word, and FindUserPattern
    // returns the first of them, so the earliest form wins.
    std::stable_sort(Entries.begin(), Entries.end(),
                     [](const auto& A, const auto& B) { return HyphLessNoCase(A.first, B.first); });
    UserList.clear();
    UserForms.clear();
    for (auto& [Letters, Form] : Entries) {
        UserList.push_back(std::move(Letters));
        UserForms.push_back(std::move(Form));
    }
}

int32_t TLangHyphData::FindUserPattern(const AnsiString& Letters) const {
    const auto It = std::lower_bound(UserList.begin(), UserList.end(), Letters, HyphLessNoCase);
    if (It == UserList.end() || HyphLessNoCase(Letters, *It)) return -1;
    return int32_t(It - UserList.begin());
}

// Drops spaces and leading, trailing and doubled hyphens: " -ta--ble-" becomes "ta-ble".
AnsiString NormalizeHyphPattern(const AnsiString& Text) {
    AnsiString R;
    for (char C : Text) {
        if (C == ' ') continue;
        if (C == '-' && (R.empty() || R.back() == '-')) continue;
        R.push_back(C);
    }
    while (!R.empty() && R.back() == '-') R.pop_back();
    return R;
}

std::vector<AnsiString> ReadHyphPatternText(const std::string& Text) {
    std::vector<AnsiString> Patterns;
    for (const std::string& Line : HyphLines(Text)) {
        AnsiString P;
        for (char C : Line)
            if (uint8_t(C) >= 32 || C == '\t') P.push_back(C == '\t' ? ' ' : C);
        P = NormalizeHyphPattern(P);
        // A pattern holding "||" could not be stored so that it reloads as saved.
        if (P.empty() || P.find("||") != std::string::npos) continue;
        Patterns.push_back(std::move(P));
    }
    return Patterns;
}

// ---------------------------------------------------------------------------
// The module

THyphManager::THyphManager(const std::string& FileName, TSettingsStorage* Store, bool Quiet)
    : FFileName(FileName), FStore(Store), FQuiet(Quiet) {
    std::ifstream In(FileName, std::ios::binary);
    if (!In) {
        Open(false);
        return;
    }
    In.seekg(0, std::ios::end);
    const std::streamoff Size = In.tellg();
    In.seekg(0, std::ios::beg);
    if (Size < 0) {
        Queue(FormatMessage("Cannot open file \"%s\".", FileName), 255);
        return;
    }
    // FBytes is still empty here, so Open finds it too short and reports a corrupted module.
    if (size_t(Size) > HyphFileLimit) {
        Open(true);
        return;
    }
    FBytes.resize(size_t(Size));
    if (Size > 0 && !In.read(FBytes.data(), Size)) {
        FBytes.clear();
        Queue(FormatMessage("Cannot open file \"%s\".", FileName), 255);
        return;
    }
    Open(true);
}

// The unnamed int only tells this constructor from the one that takes a file name. Empty Bytes
// fail the check in Open, which leaves a manager that still serves user forms.
THyphManager::THyphManager(std::string Bytes, TSettingsStorage* Store, bool Quiet, int)
    : FFileName("Hyphenation.dat"), FBytes(std::move(Bytes)), FStore(Store), FQuiet(Quiet) {
    Open(true);
}

TSettingsStorage* THyphManager::Store() const { return FFollowsOptions ? &OptionsHolder().Storage() : FStore; }

// Callers pass 255 with texts that do not come from OptionalMessages, and the index of the message
// otherwise.
void THyphManager::Queue(const std::string& Text, uint8_t OptionalId) {
    if (FQuiet) return;
    QueueMessageBox(Text, mkInformation, mbsOK, OptionalId);
}

void THyphManager::Open(bool Exists) {
    if (!Exists) {
        Queue(OptionalMessages[26].Text, 26);
        return;
    }
    const auto* P = reinterpret_cast<const uint8_t*>(FBytes.data());
    const size_t Size = FBytes.size();
    bool Valid = Size >= 8 && HyphReadU32(P) == HyphModuleTag;
    std::vector<TDirEntry> Directory;
    if (Valid) {
        // The last four bytes give the directory's size, and the directory of 12-byte entries lies
        // right before them. In a file of 1000 bytes with two entries D is 24 and DirStart is 972.
        const uint32_t D = HyphReadU32(P + Size - 4);
        Valid = D % 12 == 0 && D <= Size - 8;
        // This may wrap when D is out of range, but Valid is then false and the loop does not run.
        const size_t DirStart = Size - 4 - D;
        for (size_t E = 0; Valid && E < D / 12; ++E) {
            TDirEntry Entry{HyphReadU32(P + DirStart + 12 * E), HyphReadU32(P + DirStart + 12 * E + 4),
                            HyphReadU32(P + DirStart + 12 * E + 8)};
            // A block lies between the tag and the directory.
            Valid = Entry.Offset >= 4 && Entry.Offset <= DirStart && Entry.Size <= DirStart - Entry.Offset;
            Directory.push_back(Entry);
        }
    }
    if (!Valid) {
        FBytes.clear();
        Queue(FormatMessage("The current hyphenation module (\"%s\") is of a wrong version, or is corrupted. Please "
                            "use the setup of Quenvale to re-install the hyphenation module.",
                            FFileName),
              255);
        return;
    }
    FDirectory = std::move(Directory);
    FLoaded = true;
}

void THyphManager::LoadUserPatterns(TLangHyphData& D) {
    TSettingsStorage* From = Store();
    if (!From) return;
    const std::string SavedPrefix = From->Prefix;
    // The storage is shared with other code, so its prefix is changed just for this read and then
    // put back.
    From->Prefix = std::string(SettingsRootPrefix) + "Hyphenation\\";
    const std::string Stored = From->ReadLongString(std::to_string(D.Language), "");
    From->Prefix = SavedPrefix;
    std::vector<AnsiString> Forms;
    for (const std::string& Line : SplitLines(BarListToLines(Stored)))
        if (!Line.empty()) Forms.push_back(Line);
    D.SetUserForms(Forms);
}

TLangHyphData& THyphManager::GetLangData(int32_t Language) {
    // The low ten bits are the primary language, so regional variants share one entry: 0x409 and
    // 0x809 both give 9.
    const uint16_t Primary = uint16_t(Language & 0x3FF);
    for (const auto& D : FLangs)
        if (D->Language == Primary) return *D;
    auto D = std::make_unique<TLangHyphData>();
    D->Language = Primary;
    if (FLoaded) {
        for (const TDirEntry& E : FDirectory) {
            if (E.Language != Primary) continue;
            if (E.Size > 0 && !D->LoadBlock(reinterpret_cast<const uint8_t*>(FBytes.data()) + E.Offset, E.Size)) {
                Queue(FormatMessage("The current hyphenation module (\"%s\") is of a wrong version, or is corrupted. "
                                    "Please use the setup of Quenvale to re-install the hyphenation module.",
                                    FFileName),
                      255);
            }
            // Only the first directory entry for a language counts.
            break;
        }
        if (!D->HasData) {
            Queue(FormatMessage(OptionalMessages[27].Text, LangManager().GetLanguageName(Language)), 27);
        }
    }
    LoadUserPatterns(*D);
    // Kept even when nothing was found, so the messages above are queued once per language. FLangs
    // holds pointers, so a returned reference stays good when the list grows.
    FLangs.push_back(std::move(D));
    return *FLangs.back();
}

// Null means that neither module data nor user forms exist for the language. The result belongs to
// the manager and must not be used after FreeHyphManager.
TLangHyphData* THyphManager::ForLanguage(int32_t Language) {
    TLangHyphData& D = GetLangData(Language);
    return D.HasData || !D.UserList.empty() ? &D : nullptr;
}

void THyphManager::SaveUserPatterns(TSettingsStorage& Store, bool All) {
    if (TSettingsStorage* From = All ? this->Store() : nullptr) {
        // Every language with stored patterns is read now, so that all are written again.
        const bool WasQuiet = FQuiet;
        FQuiet = true;
        const std::string SavedPrefix = From->Prefix;
        for (int32_t Id = 0; Id <= 146; ++Id) {
            From->Prefix = std::string(SettingsRootPrefix) + "Hyphenation\\";
            const bool Has = From->SectionExists(std::to_string(Id));
            From->Prefix = SavedPrefix;
            // Reads just the languages not held yet; one already in FLangs keeps its unsaved
            // changes.
            if (Has) GetLangData(Id);
        }
        FQuiet = WasQuiet;
    }
    const std::string SavedPrefix = Store.Prefix;
    for (auto It = FLangs.rbegin(); It != FLangs.rend(); ++It) {
        TLangHyphData& D = **It;
        // Without All, languages whose forms have not changed are left as they are in the store.
        if (!D.UserPatternsChanged && !All) continue;
        std::string Lines;
        for (const AnsiString& Form : D.UserForms) Lines += Form + "\r\n";
        Store.Prefix = std::string(SettingsRootPrefix) + "Hyphenation\\";
        Store.WriteLongString(std::to_string(D.Language), LinesToBarList(Lines));
        D.UserPatternsChanged = false;
    }
    Store.Prefix = SavedPrefix;
}

namespace {

// Quiet matters only in the call that creates the manager; later calls get the existing one as it
// is.
THyphManager& MakeHyphManager(bool Quiet) {
    if (!HyphManagerInstance) {
        // A run that only saves its settings opens no module.
        if (HasCommandLineSwitch(clsShutDown))
            HyphManagerInstance = new THyphManager(std::string(), nullptr, true, 0);
        else
            HyphManagerInstance = new THyphManager(ProgramFolder + "Hyphenation.dat", nullptr, Quiet);
        // Has to come before the first language is loaded, since the manager was created with a
        // null store and user forms are read in GetLangData.
        HyphManagerInstance->FollowOptionsStorage();
    }
    return *HyphManagerInstance;
}

} // namespace

THyphManager& HyphManager() { return MakeHyphManager(false); }

bool HyphManagerExists() { return HyphManagerInstance != nullptr; }

// Clearing the pointer lets a later HyphManager call create a new manager.
void FreeHyphManager() {
    delete HyphManagerInstance;
    HyphManagerInstance = nullptr;
}

// W is filled only when the result is true. There must be a following line in the same paragraph.
bool HyphenationCandidateAtLine(TDoc& Doc, int32_t ParIndex, int32_t LineIndex, THyphenationCandidate& W) {
    TPar* P = Doc.Par(ParIndex);
    if (!P || LineIndex < 0 || LineIndex + 1 >= P->LineCount()) return false;
    // The word the line could not take: the first one of the next line.
    const int32_t Next = P->Lines[size_t(LineIndex + 1)]->StartOffset;
    const TDocSpan Word = Doc.GetWordAt(TDocPos{ParIndex, Next, 0, 0});
    // If the word starts before the next line does, it is already split across the two lines and
    // is no candidate.
    if (Word.Count < 2 || Word.Pos.Offset != Next) return false;
    AnsiString Text;
    for (int32_t K = Word.Pos.Offset; K < Word.Pos.Offset + Word.Count; ++K) {
        const uint8_t C = P->CharAt(K);
        // A word the user already hyphenated is left as it is.
        if (C == tcSoftHyphen) return false;
        Text.push_back(char(C));
    }
    if (Text.size() < 2 || Text.size() > 48) return false;
    std::vector<int32_t> Points;
    if (!HyphenatePoints(Doc.LanguageAt(ParIndex, Word.Pos.Offset + 1), Text, Points) || Points.empty()) return false;
    // Each character gave one byte of Text, so Points count characters from W.Start.
    W.Start = Word.Pos.Offset;
    W.Length = Word.Count;
    W.Text = Cp1252ToWide(Text);
    W.Points = std::move(Points);
    return true;
}

void InstallHyphenation() {
    HyphenationQueries().CandidateAtLine = HyphenationCandidateAtLine;
    // The manager is created when the first word is looked up. True with empty Points means the
    // language is known but the word has no break; false means there is nothing for the language.
    SetHyphenationSource([](uint16_t Language, const AnsiString& Word, std::vector<int32_t>& Points) {
        TLangHyphData* D = HyphManager().ForLanguage(Language);
        if (!D) return false;
        D->Hyphenate(Word, Points);
        return true;
    });
    // If no manager exists and not everything is wanted, no user form can have changed, so nothing
    // is opened or written.
    OptionsHolder().Hooks.SaveHyphenation = [](TSettingsStorage& Store) {
        // A store other than the options' own is a new file (an INI file is written
        // whole): every language's patterns go into it, as when shutting down.
        const bool All = HasCommandLineSwitch(clsShutDown) || &Store != &OptionsHolder().Storage();
        // The module first opened for the saving shows no message.
        if (HyphManagerExists() || All) MakeHyphManager(true).SaveUserPatterns(Store, All);
    };
}

} // namespace qv
