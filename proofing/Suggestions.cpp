// Spelling suggestions for a misspelt word: Hunspell's own, the other letter
// cases and listed corrections the lexicons know, and edits of the word
// (transpositions, deletions, insertions, substitutions, rotations, prefix and
// ending exchanges, splits into two words, missing spaces) looked up in the
// lexicons; ranked by how often the user typed them and by the priority words,
// at most six.
#include "proofing/Spellchecker.h"

#include "foundation/NumberWords.h"
#include "foundation/Options.h"
#include "proofing/SpellcheckManager.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

// Longer words are cut to this many bytes before the edits are tried, which bounds the number of
// lookups per word.
constexpr size_t SgMaxLength = 63;
constexpr size_t SgMaxSuggestions = 6;

// One row of the prefix table used in step 14. Space also offers the spaced form. Mode 2 offers
// the hyphenated form, mode 0 offers it only where two equal vowels meet, and mode 1 is settled as
// one of these two from the language and the rest of the word.
struct TSgPrefix {
    const char* Prefix;
    bool Space;
    uint8_t Mode;
};
// Ordered as the search needs it: a longer prefix before a shorter one it begins with.
const TSgPrefix SgCompoundPrefixes[] = {
    {"AGRO", 0, 1}, {"ALL", 1, 2}, {"ANTI", 0, 1}, {"AUTO", 0, 2}, {"BACK", 1, 2}, {"BIO", 0, 1},
    {"CON", 0, 0}, {"COUNTER", 1, 1}, {"CO", 0, 2}, {"DE", 0, 1}, {"ECO", 0, 2}, {"EX", 0, 2},
    {"FORE", 0, 0}, {"HALF", 1, 2}, {"INTER", 0, 1}, {"KILO", 0, 0}, {"MICRO", 0, 1}, {"MID", 0, 1},
    {"MINI", 0, 1}, {"MONO", 0, 1}, {"MULTI", 0, 1}, {"NEO", 0, 1}, {"NEURO", 0, 1}, {"NON", 0, 1},
    {"OFF", 1, 2}, {"OUT", 1, 2}, {"OVER", 1, 1}, {"PRE", 0, 1}, {"PROTO", 0, 2}, {"PRO", 0, 1},
    {"PSEUDO", 0, 1}, {"QUARTER", 1, 2}, {"QUASI", 0, 2}, {"RE", 0, 1}, {"SELF", 1, 2}, {"SEMI", 0, 1},
    {"SUB", 0, 1}, {"SUPER", 0, 1}, {"TRANS", 0, 1}, {"ULTRA", 0, 1}, {"UN", 0, 0}};
const char* const SgNegationPrefixes[] = {"AB", "DIS", "IL", "IM", "IN", "IR", "NON", "UN"};

// strchr also matches the terminating null of its string, so a zero byte has to be ruled out
// separately.
bool SgIsVowel(char C) { return std::strchr("AEIOUaeiou", C) != nullptr && C != 0; }

} // namespace

// The search of one misspelt word; List may already hold the AutoCorrect
// replacement the check found (a direct hit).
void TSpellchecker::SuggestCorrections(const std::string& W, std::vector<std::string>& List, uint32_t LookupLang) {
    if (W.empty()) return;
    const TLexiconCollator& C = TLexiconCollator::Of(LookupLang);
    // A character counts as upper case when lowering changes it, and as lower case when raising
    // changes it. Digits and punctuation are neither, so a text without letters passes both
    // AllCaps and AllLower.
    auto IsUpper = [&C](char Ch) { return C.ToLower(uint8_t(Ch)) != uint8_t(Ch); };
    auto IsLower = [&C](char Ch) { return C.ToUpper(uint8_t(Ch)) != uint8_t(Ch); };
    auto AllCaps = [&](const std::string& S) { return std::none_of(S.begin(), S.end(), IsLower); };
    auto AllLower = [&](const std::string& S) { return std::none_of(S.begin(), S.end(), IsUpper); };
    // Gives Ch the case of the character whose place it takes. A model without case, such as an
    // apostrophe, leaves Ch as it is.
    auto WithCaseOf = [&](char Ch, char Model) {
        const uint8_t B = uint8_t(Ch);
        if (IsUpper(Model)) return char(C.ToUpper(B));
        return IsLower(Model) ? char(C.ToLower(B)) : Ch;
    };
    // The low ten bits of a Windows language identifier are the primary language, and 9 is
    // English, so 1033 and 2057 both pass.
    const bool English = (LookupLang & 0x3FF) == 9;
    // The list is recognised by its address. When the caller passes the shared global list, the
    // capitalising in step 3 and the whole of step 18 are skipped, so that list stays unranked and
    // may exceed six entries.
    const bool Scratch = &List == &SpellcheckGlobals().Suggestions;
    // Hits starts with what the caller already put in the list and grows by the entries Collect
    // adds; Listed counts the corrections. Step 18 uses their sum as the length of the leading
    // part it keeps ahead of the scored rest.
    int32_t Hits = int32_t(List.size()), Listed = 0;
    auto Add = [&List](const std::string& S) {
        if (!S.empty() && std::find(List.begin(), List.end(), S) == List.end()) List.push_back(S);
    };
    // The test behind the edits: the lexicons must know the text and it must not be forbidden.
    // Hunspell's suggestions and the entries from Collect go into the list without passing through
    // here.
    auto Found = [&](const std::string& S) {
        return !S.empty() && LookUpWithVariants(S, nullptr, false, LookupLang) && !IsForbidden(S);
    };
    auto Try = [&](const std::string& S) {
        if (Found(S)) Add(S);
    };
    // Every entry equal to the text ignoring case, as the lexicons store it.
    auto Collect = [&](const std::string& S, bool Count) {
        for (TSpellcheckLexicon* L : ActiveLexicons) {
            // The AutoCorrect replacements are left out of this search; the caller may already
            // have put a replacement from them in the list.
            if (L == AutocorrectReplacements.get() || L->Count() == 0) continue;
            // Find may land anywhere in a run of entries that differ only in case, so the index is
            // walked back to the first of them before the run is read forwards.
            int32_t Hit = L->Find(S);
            if (Hit < 0) continue;
            const TLexiconCollator& LC = L->Collator();
            while (Hit > 0 && LC.Compare(L->EntryWord(Hit - 1), S) == 0) --Hit;
            for (; Hit < L->Count() && LC.Compare(L->EntryWord(Hit), S) == 0; ++Hit) {
                const std::vector<std::string> Corrections = L->Corrections(Hit);
                // An entry with corrections stands for a misspelling, so its corrections are
                // offered and the entry itself is not.
                if (!Corrections.empty()) {
                    for (const std::string& Cr : Corrections) {
                        const size_t Before = List.size();
                        Add(Cr);
                        // Add drops duplicates, so the growth of the list is counted and not the
                        // number of calls.
                        if (Count) Listed += int32_t(List.size() - Before);
                    }
                    continue;
                }
                const std::string Entry(L->EntryWord(Hit));
                // Entries beginning with a hyphen are not offered as words.
                if (!Entry.empty() && Entry[0] == '-') continue;
                const size_t Before = List.size();
                Add(Entry);
                if (Count) Hits += int32_t(List.size() - Before);
            }
        }
    };
    // The byte 1 stands for any letter of the spellchecker.
    auto Wildcard = [&](const std::string& Pattern, size_t At) {
        // Puts each letter in turn at position At and collects the entries that match. One copy
        // serves all rounds because only that byte changes. Nothing found here is counted in Hits
        // or Listed, so it takes part in the ranking.
        std::string P = Pattern;
        for (const std::string& Letter : Letters) {
            const uint8_t B = uint8_t(Letter[0]);
            // Collect compares without regard to case, so a capital is skipped when its small
            // letter is also a word character; otherwise the same entries would be looked up
            // twice.
            if (B < 32 || (IsUpper(char(B)) && WordChars[C.ToLower(B)])) continue;   // one case suffices
            P[At] = char(B);
            Collect(P, false);
        }
    };

    // 1. Hunspell's own suggestions come first.
    if (Hunspell && HunspellHandle)
        for (const std::string& S : HunspellSuggestions(W)) Add(S);
    // 2. The working length.
    size_t L = W.size();
    // One closing full stop is left out of the edits. "recieve." gives L = 7 and the Base
    // "recieve", while W keeps the stop for the steps that use the whole word.
    if (L > 0 && W[L - 1] == '.') --L;
    L = std::min(L, SgMaxLength);
    const std::string Base = W.substr(0, L);
    // 3. The word's own entries: other capitalisations and listed corrections.
    {
        const size_t Before = List.size();
        Collect(W, true);
        // Only what Collect has just added is touched. For "Recieve" with the listed correction
        // "receive" the list gets "Receive". Add never stores an empty string, so the first
        // character exists.
        if (!Scratch && IsUpper(W[0]))
            for (size_t I = Before; I < List.size(); ++I)
                if (AllLower(List[I])) List[I][0] = char(C.ToUpper(uint8_t(List[I][0])));
    }
    if (English && L >= 6) {
        // 5. Negation prefixes exchanged.
        const std::string Upper = C.Upper(Base);
        for (const char* Prefix : SgNegationPrefixes) {
            const size_t N = std::strlen(Prefix);
            // At least four characters must follow the prefix. "inmature" has L = 8 and N = 2, so
            // it passes, and exchanging "in" for "im" gives "immature".
            if (Upper.compare(0, N, Prefix) != 0 || L < N + 4) continue;
            for (const char* Other : SgNegationPrefixes) {
                // Both pointers come from the same table, so comparing addresses is enough to skip
                // the prefix itself.
                if (Other == Prefix) continue;
                std::string P = Other;
                // The new prefix takes its first letter's case from the first letter of the word
                // and the case of the others from the second, so "Inmature" gives "Immature" and
                // "INMATURE" gives "IMMATURE".
                for (size_t I = 0; I < P.size(); ++I)
                    P[I] = I == 0 ? (IsUpper(W[0]) ? P[I] : char(C.ToLower(uint8_t(P[I]))))
                                  : (L > 1 && IsUpper(W[1]) ? P[I] : char(C.ToLower(uint8_t(P[I]))));
                Try(P + Base.substr(N));
            }
        }
        // 6. Endings.
        auto Ending = [&](const char* Text) { return AllCaps(W) ? C.Upper(Text) : C.Lower(Text); };
        // The endings exclude one another, and the longer "cly" must be tested before the plain
        // "y" it ends with. "basicly" becomes "basic" + "al" + "ly", "economy" becomes "economics"
        // and "berrys" becomes "berries".
        if (Upper.size() >= 3 && Upper.compare(Upper.size() - 3, 3, "CLY") == 0) {
            Try(Base.substr(0, L - 2) + Ending("al") + Base.substr(L - 2));
        } else if (Upper.back() == 'Y') {
            Try(Base.substr(0, L - 1) + Ending("ics"));
        } else if (Upper.size() >= 2 && Upper.compare(Upper.size() - 2, 2, "YS") == 0) {
            Try(Base.substr(0, L - 2) + Ending("ies"));
        }
    }
    // 7. Transpositions, each moved character taking the case of the place.
    for (size_t I = 0; I + 1 < L; ++I) {
        // Case stays with the place and not with the letter: "Hte" gives "The", not "tHe".
        // Exchanging two equal letters changes nothing, and the comparison with Base saves that
        // lookup.
        std::string S = Base;
        S[I] = WithCaseOf(Base[I + 1], Base[I]);
        S[I + 1] = WithCaseOf(Base[I], Base[I + 1]);
        if (S != Base) Try(S);
    }
    // 8. Deletions.
    if (L > 2) {
        for (size_t J = 0; J < L; ++J) {
            std::string S = Base;
            S.erase(J, 1);
            if (Found(S)) {
                Add(S);
                continue;
            }
            const char Deleted = Base[J];
            // Taking out an apostrophe or hyphen joins two parts, and the second may carry a
            // capital that is wrong inside one word. "Data-Base" first gives "DataBase"; the
            // letters on both sides of the "B" are small, so the "B" is lowered and "Database" is
            // tried. Letters of differing case around the join leave it alone.
            if (J >= 1 && (Deleted == '\'' || Deleted == '-') && J + 1 < L && J < S.size()) {
                const bool Letters2 = IsUpper(S[J - 1]) || IsLower(S[J - 1]);
                const bool LettersJ = IsUpper(S[J]) || IsLower(S[J]);
                const bool NextOk = J + 1 >= S.size() || ((IsUpper(S[J + 1]) || IsLower(S[J + 1])) &&
                                                          IsUpper(S[J + 1]) == IsUpper(S[J - 1]));
                if (Letters2 && LettersJ && NextOk) {
                    S[J] = WithCaseOf(S[J], S[J - 1]);
                    Try(S);
                }
            }
        }
    }
    // 9. Insertions and 10. substitutions, as wildcard lookups.
    for (size_t J = 0; J <= L; ++J) {
        std::string S = Base;
        S.insert(S.begin() + std::ptrdiff_t(J), char(1));
        Wildcard(S, J);
    }
    // A single character is not substituted, since every one-letter entry would then match.
    if (L > 1)
        for (size_t K = 0; K < L; ++K) Wildcard(Base, K);
    // 11. "f" written for "ph".
    {
        // The lookups read shared options, so bit 0x20 is cleared only for these calls and the
        // saved value is put back afterwards. An early return added in between would leave the
        // option changed for the whole program. "fone" gives "phone" here.
        const uint16_t Saved = Options.SpellcheckFlags2;
        Options.SpellcheckFlags2 &= uint16_t(~0x20);
        for (size_t I = 0; I < L; ++I)
            if (Base[I] == 'f' || Base[I] == 'F')
                Try(Base.substr(0, I) + (Base[I] == 'F' ? "Ph" : "ph") + Base.substr(I + 1));
        Options.SpellcheckFlags2 = Saved;
    }
    // 12. "y" and "ie" exchanged at the end.
    if (English && L >= 4) {
        const std::string Lower = C.Lower(Base);
        const uint16_t Saved = Options.SpellcheckFlags2;
        Options.SpellcheckFlags2 &= uint16_t(~0x20);
        // The sums are the length of the ending plus three, so at least four characters must stand
        // before it. "zomby" has L = 5 and gives "zombie"; a four-letter word ending in "y" is
        // left alone.
        if (Lower.size() >= 2 && Lower.compare(Lower.size() - 2, 2, "ie") == 0 && 2 + 3 < L)
            Try(Base.substr(0, L - 2) + "y");
        else if (Lower.back() == 'y' && 1 + 3 < L)
            Try(Base.substr(0, L - 1) + "ie");
        Options.SpellcheckFlags2 = Saved;
    }
    // 13. Three-letter rotations.
    if (L > 2) {
        for (size_t K = 0; K + 2 < L; ++K) {
            const char A = Base[K], B = Base[K + 1], D = Base[K + 2];
            // Three letters have five other orders. The two that only swap neighbours were tried
            // in step 7, which leaves these three.
            const char Orders[3][3] = {{D, B, A}, {B, D, A}, {D, A, B}};
            for (const auto& O : Orders) {
                std::string S = Base;
                for (size_t I = 0; I < 3; ++I) S[K + I] = WithCaseOf(O[I], Base[K + I]);
                if (S != Base) Try(S);
            }
        }
    }
    // 14. Two words written as one.
    if (Listed == 0 && Base.find_first_of("'-") == std::string::npos) {
        size_t PrefixSplit = 0;
        if (English) {
            const std::string Upper = C.Upper(Base);
            for (const TSgPrefix& Row : SgCompoundPrefixes) {
                // The rows are sorted by first letter, so the search stops once that letter is
                // passed. A new row must keep this order as well as the longer-before-shorter one.
                if (Row.Prefix[0] > Upper[0]) break;
                const size_t N = std::strlen(Row.Prefix);
                // The rest must have at least three characters.
                if (Upper.compare(0, N, Row.Prefix) != 0 || N + 3 > L) continue;
                std::string Rest = Base.substr(N);
                const std::string P = Base.substr(0, N);
                bool Has = Found(Rest);
                if (!Has) {
                    // The rest in the letter case a lexicon gives it.
                    for (TSpellcheckLexicon* Lx : ActiveLexicons) {
                        if (Lx == AutocorrectReplacements.get() || Lx->Count() == 0) continue;
                        const int32_t Hit = Lx->Find(Rest);
                        if (Hit < 0) continue;
                        // "antiamerican" leaves "american"; if the lexicon has only "American",
                        // that form becomes the rest and "anti-American" is offered. Only the
                        // first lexicon that has the text is asked.
                        const std::string Proper(Lx->EntryWord(Hit));
                        if (Proper != Rest && Found(Proper)) {
                            Rest = Proper;
                            Has = true;
                        }
                        break;
                    }
                }
                // The first prefix that fits decides: when its rest is no known word, no shorter
                // prefix is tried.
                if (!Has) break;
                PrefixSplit = N;
                // "antiinflammatory" splits into "anti" and "inflammatory", whose "i" meets an
                // "i", so the hyphen is offered even in mode 0. The prefixes in Excluded are
                // written solid despite such a clash.
                const bool VowelClash = SgIsVowel(Rest[0]) && C.ToLower(uint8_t(Rest[0])) == C.ToLower(uint8_t(P.back()));
                const bool Excluded = !std::strcmp(Row.Prefix, "CO") || !std::strcmp(Row.Prefix, "DE") ||
                                      !std::strcmp(Row.Prefix, "PRE") || !std::strcmp(Row.Prefix, "PRO") ||
                                      !std::strcmp(Row.Prefix, "RE");
                const bool Capitalised = IsUpper(Rest[0]) && !AllCaps(Rest);
                int Mode = Row.Mode;
                // In US English (1033) mode 1 becomes 0 for an ordinary rest. A capitalised rest,
                // or one in capitals whose small-letter form is unknown, becomes mode 2 and gets
                // the hyphen, as it does in the other kinds of English.
                if (Mode == 1)
                    Mode = (LookupLang & 0xFFFF) == 1033 && !Capitalised && (!AllCaps(Rest) || Found(C.Lower(Rest))) ? 0 : 2;
                if (Mode == 2 || (Mode == 0 && VowelClash && !Excluded)) Add(P + "-" + Rest);
                if (Row.Space) Add(P + " " + Rest);
                break;
            }
        }
        // The first part has at least two characters, the second at least one. "infact" is split
        // at K = 2 into "in fact". For English, second parts listed in SplitEndings are passed
        // over, as they are endings and not words.
        for (size_t K = 2; K < L; ++K) {
            if (K == PrefixSplit) continue;
            const std::string First = Base.substr(0, K), Second = Base.substr(K);
            if (English && std::find(SplitEndings.begin(), SplitEndings.end(), C.Lower(Second)) != SplitEndings.end())
                continue;
            if (Found(First) && Found(Second)) Add(First + " " + Second);
        }
    }
    // 15. A missing space after a full stop.
    if (L > 4 && std::count(Base.begin(), Base.end(), '.') == 1) {
        const size_t Dot = Base.find('.');
        // Both sides need two characters, which keeps short abbreviations such as "e.g" whole.
        if (Dot >= 2 && L - Dot - 1 >= 2) {
            const std::string First = Base.substr(0, Dot), Second = Base.substr(Dot + 1);
            if (Found(First) && Found(Second)) {
                std::string S = Base.substr(0, Dot + 1) + " " + Second;
                // The new sentence gets its capital. In "end.then" the stop is at 3, the space
                // goes to 4 and the letter to raise is at Dot + 2 = 5, which gives "end. Then".
                if (AllLower(Second)) S[Dot + 2] = char(C.ToUpper(uint8_t(S[Dot + 2])));
                Add(S);
            }
        }
    }
    // 16. A missing space at other punctuation.
    if (L > 2) {
        static const char Marks[] = {'!', '"', '(', ')', ',', ':', ';', '?', char(132), char(147), char(148), char(171), char(187)};
        size_t At = std::string::npos;
        int Seen = 0;
        for (size_t I = 0; I < L; ++I)
            if (std::find(std::begin(Marks), std::end(Marks), Base[I]) != std::end(Marks)) {
                At = I;
                ++Seen;
            }
        // At holds the last mark seen, so it is meaningful only when there was exactly one. The
        // mark must also have text on both sides.
        if (Seen == 1 && At > 0 && At + 1 < L) {
            const std::string First = Base.substr(0, At), Second = Base.substr(At + 1);
            const char Mark = Base[At];
            if (Found(First) && Found(Second)) {
                if (Mark == '!' || Mark == '?') {
                    std::string S = First + Mark + " " + Second;
                    if (AllLower(Second)) S[At + 2] = char(C.ToUpper(uint8_t(S[At + 2])));
                    Add(S);
                } else if (Mark == '(' || Mark == char(132) || Mark == char(147) || Mark == char(171)) {
                    Add(First + " " + Mark + Second);
                } else if (Mark == '"') {
                    // A straight quote may open or close, so both readings are offered: the space
                    // before it and the space after it.
                    Add(First + " \"" + Second);
                    Add(First + "\" " + Second);
                } else {
                    Add(First + Mark + " " + Second);
                }
            }
        }
    }
    // 17. A Roman numeral written in small letters.
    if (!AllCaps(W)) {
        // The whole word is tested here and not Base, so one with a closing full stop does not
        // count as a numeral. "xiv" has the value 14 and gives "XIV".
        const std::string Upper = C.Upper(W);
        if (Upper.find_first_not_of("CDILMVX") == std::string::npos) {
            const int32_t Value = RomanToInt(Upper, 0);
            if (Value > 0 && Value <= 2500) Add(Upper);
        }
    }
    // 18. Ranking, for the lists people see.
    if (!Scratch) {
        if (!List.empty() && List[0].empty()) List.erase(List.begin());
        const int32_t T = std::min<int32_t>(Hits + Listed, int32_t(List.size()));
        const bool WLower = AllLower(W), WCaps = AllCaps(W);
        // Capitalised entries for a word in small letters, and entries in capitals for a word that
        // is not, go to the end unless they equal the word but for case. Running downwards keeps
        // the indices still to be visited valid after each erase.
        for (int32_t I = int32_t(List.size()) - 2; I >= T; --I) {
            const std::string& S = List[size_t(I)];
            const bool Capitalised = IsUpper(S[0]) && !AllCaps(S);
            if (C.Compare(S, W) != 0 && ((Capitalised && WLower) || (AllCaps(S) && !WCaps))) {
                std::string Moved = S;
                List.erase(List.begin() + I);
                List.push_back(std::move(Moved));
            }
        }
        if (int32_t(List.size()) > Hits + 1) {
            WaitForZuzedIrudLoad();
            std::vector<std::pair<std::string, int32_t>> Scored;
            for (const std::string& S : List) {
                int32_t Score = 0;
                // The score is the sum of both usage counts, plus 5 for a priority word: one typed
                // three times that is also a priority word gets 8. The binary search needs
                // PriorityWords sorted in the order of this collator.
                if (const int32_t I = ZuzedIrudWords.IndexOf(S); I >= 0) Score += ZuzedIrudWords.Counts[size_t(I)];
                if (const int32_t I = ZuzedIrudPairs.IndexOf(S); I >= 0) Score += ZuzedIrudPairs.Counts[size_t(I)];
                const auto P = std::lower_bound(PriorityWords.begin(), PriorityWords.end(), S,
                                                [&C](const std::string& A, const std::string& B) { return C.Compare(A, B) < 0; });
                if (P != PriorityWords.end() && C.Compare(*P, S) == 0) Score += 5;
                Scored.push_back({S, Score});
            }
            auto ByScore = [](const auto& A, const auto& B) { return A.second > B.second; };
            // Stable sorting keeps the order of the search steps among equal scores. The first T
            // entries stay ahead of the rest whatever their score; several listed corrections are
            // ordered only among themselves.
            std::stable_sort(Scored.begin() + T, Scored.end(), ByScore);
            if (Listed > 1) std::stable_sort(Scored.begin() + Hits, Scored.begin() + T, ByScore);
            for (size_t I = 0; I < List.size(); ++I) List[I] = Scored[I].first;
        }
        for (size_t I = size_t(std::max(0, Hits)); I < List.size(); ++I) {
            std::string& S = List[I];
            if (WCaps) S = C.Upper(S);
            else if (IsUpper(W[0]) && AllLower(S)) S[0] = char(C.ToUpper(uint8_t(S[0])));
        }
        // The case changes just above can make two entries equal, so duplicates are removed after
        // them and before the list is cut to six.
        std::vector<std::string> Unique;
        for (const std::string& S : List)
            if (std::find(Unique.begin(), Unique.end(), S) == Unique.end()) Unique.push_back(S);
        if (Unique.size() > SgMaxSuggestions) Unique.resize(SgMaxSuggestions);
        List = std::move(Unique);
    }
    // 19. A forbidden word is never offered.
    if (IsForbidden(W))
        List.erase(std::remove_if(List.begin(), List.end(),
                                  [&](const std::string& S) { return C.Compare(S, W) == 0 || C.Compare(S, "-" + W) == 0; }),
                   List.end());
}

} // namespace qv
