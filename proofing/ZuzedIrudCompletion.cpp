// ZuzedIrud word completion: the candidates offered for the word or phrase typed
// before the caret, taken from the words and phrases the user typed before and
// ranked by the words in front of the prefix, by the text around the caret and by
// how often they were used; the learning of typed phrases; and the acceptance of
// a candidate.
#include "proofing/SpellcheckManager.h"

#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Par.h"
#include "document/Services.h"
#include "foundation/Constants.h"
#include "foundation/Options.h"
#include "foundation/OverusedWords.h"
#include "platform/WinApi.h"
#include "proofing/LexiconCompare.h"
#include "proofing/WordForms.h"
#include "proofing/ZuzedIrudWordIndex.h"

#include <algorithm>
#include <unordered_map>

namespace qv {

namespace {

// Counted in bytes of the paragraph text. It bounds how far back from the caret a prefix may
// begin, and ScanParagraph stops growing a phrase once it would pass 62 bytes.
constexpr int32_t ZcMaxPrefix = 63;
// Paragraphs changed since the last search are indexed again before the look at
// the text around the caret when there are no more than this.
constexpr int32_t ZcFewParagraphs = 64;
constexpr uint32_t ZcEditOn = 0x1000;
constexpr uint32_t ZcEditExcludeProtected = 0x4000;
constexpr int32_t ZcProtectedFormat = 4;

// A function-local static is built on first use, so a clock can be installed from another unit's
// start-up code without depending on initialization order. While the slot is empty, ZcNow falls
// back to the system tick count.
std::function<uint32_t()>& ZcClockSlot() {
    static std::function<uint32_t()> Clock;
    return Clock;
}

uint32_t ZcNow() {
    const auto& Clock = ZcClockSlot();
    return Clock ? Clock() : GetTickCount31();
}

bool ZcSeparator(uint8_t C) { return WordSeparators.Contains(C); }
// Tells what may be stepped over before a prefix. It is not the opposite of ZcWordChar: a quote
// character that is not also a separator is skippable in front of a prefix and still counts as a
// word character inside one, so the two tests cannot replace each other.
bool ZcSkippable(uint8_t C) { return WordSeparators.Contains(C) || QuoteCharSet.Contains(C) || ObjectCodes.Contains(C); }
bool ZcWordChar(uint8_t C) { return C != 0 && !WordSeparators.Contains(C) && !ObjectCodes.Contains(C); }

std::string ZcParText(const TPar& P) { return std::string(reinterpret_cast<const char*>(P.TextBytes().Data), size_t(P.Text.Size)); }

bool ZcHasCapitals(const std::string& Text, const TLexiconCollator& C) { return C.Lower(Text) != Text; }

bool ZcAllCapitals(const std::string& Text, const TLexiconCollator& C) {
    // The second comparison keeps texts without letters out: "123" equals both its upper and its
    // lower form and so is not taken as capitals.
    return C.Upper(Text) == Text && C.Lower(Text) != Text;
}

// Whether Entry begins with Prefix in the language's comparison (letter case ignored).
bool ZcBeginsWith(const std::string& Entry, const std::string& Prefix, const TLexiconCollator& C) {
    return Entry.size() >= Prefix.size() && C.Compare(std::string_view(Entry).substr(0, Prefix.size()), Prefix) == 0;
}

int32_t ZcListCount(const TZuzedIrudList& List, const std::string& Text) {
    const int32_t I = List.IndexOf(Text);
    // A missing text counts as 0, so callers can multiply the result without a separate test. A
    // stored count comes back unchanged.
    return I < 0 ? 0 : List.Counts[size_t(I)];
}

bool ZcContains(const std::vector<std::string>& List, const std::string& Word) {
    return std::find(List.begin(), List.end(), Word) != List.end();
}

struct TZcCandidate {
    std::string Text;
    // Stays valid when the text is recased, because it names the entry rather than the spelling.
    // With -1 WordCount looks the text up instead, which is what derived plurals and candidates
    // from another spellchecker's list need.
    int32_t Index = -1;   // in the word list of the source it came from
    int64_t Score = 0;
};

// The state of one search: where the prefix stands and what it is.
struct TZcSearch {
    TDoc* Doc = nullptr;
    int32_t Par = 0, Caret = 0;
    int32_t Start = 0;          // of the prefix
    // Offsets taken from the document (Caret, Start) are used directly on this folded text, so the
    // folding has to keep the byte length.
    std::string ParText;        // quotes folded
    std::string Prefix;
    bool SentenceStart = false;
    uint32_t Language = 1033;
};

// The word list entries that begin with the prefix, in their case rules.
std::vector<TZcCandidate> ZcFindCompletionCandidates(const TZuzedIrudList& Words, const std::string& Prefix,
                                                     uint32_t Language) {
    std::vector<TZcCandidate> Out;
    if (Prefix.size() <= 2 || Words.Empty()) return Out;
    const TLexiconCollator& C = TLexiconCollator::Of(Language);
    const size_t PL = Prefix.size();
    // The search needs the list sorted in this collator's order. Each entry is cut to the prefix
    // length before comparing, so entries that begin with the prefix compare equal and the search
    // lands on the first of them; an entry that is shorter than the prefix sorts before it.
    auto It = std::lower_bound(Words.Items.begin(), Words.Items.end(), Prefix, [&](const std::string& E, const std::string& P) {
        const int R = C.Compare(std::string_view(E).substr(0, std::min(E.size(), PL)), P);
        if (R != 0) return R < 0;
        return E.size() < PL;
    });
    const int32_t Found = int32_t(It - Words.Items.begin());
    const bool Capitals = ZcAllCapitals(Prefix, C);
    const bool FirstCapital = C.Upper(Prefix.substr(0, 1)) == Prefix.substr(0, 1) && C.Lower(Prefix.substr(0, 1)) != Prefix.substr(0, 1);
    auto Take = [&](int32_t I) {
        const std::string& E = Words.Items[size_t(I)];
        if (!ZcBeginsWith(E, Prefix, C)) return false;
        std::string Text = E;
        // The entry's own spelling stands when it begins exactly as typed. Otherwise "HOU" turns
        // "house" into "HOUSE" and "Hou" turns it into "House". "hou" leaves "Houston" as it is,
        // and a mixed-case entry is not recased for a mere first capital.
        const bool AsTyped = E.compare(0, PL, Prefix) == 0;
        if (!AsTyped && Capitals) Text = C.Upper(E);
        else if (!AsTyped && FirstCapital && C.Lower(E) == E) Text = C.Upper(E.substr(0, 1)) + E.substr(1);
        Out.push_back({Text, I, 0});
        return true;
    };
    // Matches may also lie just before the position found, so the walk goes both ways until an
    // entry no longer begins with the prefix. The backward part is collected in reverse and turned
    // round, which leaves the result in list order; Rank's stable sort keeps that order for full
    // ties.
    for (int32_t I = Found - 1; I >= 0 && Take(I); --I) {}
    std::reverse(Out.begin(), Out.end());
    for (int32_t I = Found; I < int32_t(Words.Size()) && Take(I); ++I) {}
    return Out;
}

// The word ending at Offset (exclusive) in Text, moving back over word characters.
std::string ZcWordBefore(const std::string& Text, int32_t& Offset) {
    // When no word character stands directly before Offset, the result is empty and Offset does
    // not move. LearnZuzedIrudPhrases relies on that to notice that there is no earlier word.
    const int32_t End = Offset;
    while (Offset > 0 && ZcWordChar(uint8_t(Text[size_t(Offset - 1)]))) --Offset;
    return Text.substr(size_t(Offset), size_t(End - Offset));
}

// The candidates' texts as numbers of a document's word index: the words that
// count, and the words a longer candidate begins with (only around those can a
// phrase match). Texts the index does not hold yet are looked up again when it
// has grown.
struct TZcIndexKeys {
    std::vector<std::pair<std::string, size_t>> Pending;   // single words not found yet
    std::vector<std::pair<int32_t, size_t>> Counted;       // vocabulary number, candidate
    std::vector<std::string> PendingStarts;
    std::vector<uint32_t> PhraseStarts;
    // Starts at a value no real vocabulary size has, so the first Resolve does its lookups even on
    // an empty index.
    size_t SeenVocabulary = size_t(-1);

    explicit TZcIndexKeys(const std::unordered_map<std::string, size_t>& ByText) {
        // Named, not bound: clang before 16 cannot capture a structured binding.
        for (const auto& Entry : ByText) {
            const std::string& Text = Entry.first;
            const size_t Candidate = Entry.second;
            // A text with a space is a phrase: only a grown phrase can equal it.
            if (Text.find(' ') != std::string::npos) continue;
            Pending.emplace_back(Text, Candidate);
            // With the candidates "new" and "new york", "new" is a phrase start: the longer text
            // continues it with a space. A candidate such as "newer" does not make it one.
            const bool Starts = std::any_of(ByText.begin(), ByText.end(), [&](const auto& Other) {
                return Other.first.size() > Text.size() && Other.first[Text.size()] == ' ' &&
                       Other.first.compare(0, Text.size(), Text) == 0;
            });
            if (Starts) PendingStarts.push_back(Text);
        }
    }
    void Resolve(const TZcWordIndex& Index) {
        if (Index.VocabularySize() == SeenVocabulary) return;
        // The vocabulary size serves as the change mark: while it is the same, no new word can
        // have appeared and the lookups are skipped. That keeps calling this for each paragraph
        // cheap.
        SeenVocabulary = Index.VocabularySize();
        // Runs from the back so that erasing an entry does not shift those still to be visited.
        for (size_t I = Pending.size(); I-- > 0;)
            if (const int32_t W = Index.Find(Pending[I].first); W >= 0) {
                Counted.emplace_back(W, Pending[I].second);
                Pending.erase(Pending.begin() + std::ptrdiff_t(I));
            }
        for (size_t I = PendingStarts.size(); I-- > 0;)
            if (const int32_t W = Index.Find(PendingStarts[I]); W >= 0) {
                PhraseStarts.push_back(uint32_t(W));
                PendingStarts.erase(PendingStarts.begin() + std::ptrdiff_t(I));
            }
    }
    bool BeginsPhrase(const std::vector<uint32_t>& Words) const {
        if (PhraseStarts.empty()) return false;
        for (uint32_t W : Words)
            if (std::find(PhraseStarts.begin(), PhraseStarts.end(), W) != PhraseStarts.end()) return true;
        return false;
    }
};

// Refines the candidates of one source. Counts, phrase pairs and determiner lists come from the
// spellchecker given here, so a second source needs a pass of its own. The search is held by
// reference and has to outlive the pass, while the collator is fixed when the pass is built.
class TZcPass {
public:
    TZcPass(TSpellcheckManager& M, TSpellchecker& S, TZcSearch& Q) : FM(M), FS(S), FQ(Q), FC(TLexiconCollator::Of(Q.Language)) {}

    // Steps 6 to 12 over Candidates.
    void Refine(std::vector<TZcCandidate>& Candidates) {
        // The order matters. The first two steps change which candidates exist, so they come
        // before scoring; LengthFilter compares scores and PhraseHeadFilter looks at higher placed
        // candidates, so both need the ranked list; the cut to the maximum comes last so that
        // removed entries take up no places. A lone candidate is not ranked and keeps score 0.
        PhraseFilter(Candidates);
        PluralRule(Candidates);
        if (Candidates.size() > 1) Rank(Candidates);
        GroupForms(Candidates);
        LengthFilter(Candidates);
        PhraseHeadFilter(Candidates);
        Limit(Candidates);
    }

    void GroupForms(std::vector<TZcCandidate>& Candidates) {
        if (Candidates.size() <= 2 || !(OptionsHolder().Flags & 4)) return;
        TOverusedWords_LangData& Data = GetOverusedWordsLangData(int32_t(FQ.Language));
        std::vector<std::vector<std::string>> Forms;
        for (const TZcCandidate& K : Candidates) Forms.push_back(FormsOf(Data, K.Text));
        // Two candidates belong together when one form of the first equals one form of the second
        // in the language's comparison. Neither has to be the base form of the other.
        auto Shares = [&](size_t A, size_t B) {
            for (const std::string& F : Forms[A])
                for (const std::string& G : Forms[B])
                    if (FC.Compare(F, G) == 0) return true;
            return false;
        };
        auto CaseKind = [&](const std::string& W) { return WordCaseKind(FS.GetProperForm(W), FQ.Language); };
        std::vector<TZcCandidate> Out;
        std::vector<std::vector<std::string>> OutForms;
        std::vector<bool> Used(Candidates.size(), false);
        for (size_t I = 0; I < Candidates.size(); ++I) {
            if (Used[I]) continue;
            Used[I] = true;
            Out.push_back(Candidates[I]);
            const int32_t Kind = CaseKind(Candidates[I].Text);
            // The highest ranked unused candidate leads a group and pulls its relatives up behind
            // it, in their own order. If "house" and "houses" share a form, the ranking house,
            // mouse, houses becomes house, houses, mouse. Later candidates are compared with the
            // leader alone, and must have the same kind of capitals.
            for (size_t J = I + 1; J < Candidates.size(); ++J)
                if (!Used[J] && Shares(I, J) && CaseKind(Candidates[J].Text) == Kind) {
                    Used[J] = true;
                    Out.push_back(Candidates[J]);
                }
        }
        Candidates = std::move(Out);
    }

    void Limit(std::vector<TZcCandidate>& Candidates) const {
        // The low ten bits of a language code are its primary language, so each French variant
        // (1036 & 0x3FF is 12) gets ten places and other languages get six.
        const size_t Max = (FQ.Language & 0x3FF) == 12 ? 10 : 6;
        if (Candidates.size() > Max) Candidates.resize(Max);
    }

private:
    TSpellcheckManager& FM;
    TSpellchecker& FS;
    TZcSearch& FQ;
    const TLexiconCollator& FC;

    bool MatchesTypedCase(const std::string& Text) const { return Text.compare(0, FQ.Prefix.size(), FQ.Prefix) == 0; }

    int32_t WordCount(const TZcCandidate& K) const {
        // The stored index is trusted only inside the current list's range; otherwise the text is
        // looked up. A text that is not in the list counts as 0.
        const int32_t I = K.Index >= 0 && K.Index < int32_t(FS.ZuzedIrudWords.Size()) ? K.Index : FS.ZuzedIrudWords.IndexOf(K.Text);
        return I < 0 ? 0 : FS.ZuzedIrudWords.Counts[size_t(I)];
    }

    void PhraseFilter(std::vector<TZcCandidate>& Candidates) {
        const TZuzedIrudList& Pairs = FS.ZuzedIrudPairs;
        if (Pairs.Empty()) return;
        const std::string& P = FQ.Prefix;
        auto It = std::lower_bound(Pairs.Items.begin(), Pairs.Items.end(), P, [&](const std::string& E, const std::string& T) {
            const int R = FC.Compare(std::string_view(E).substr(0, std::min(E.size(), T.size())), T);
            if (R != 0) return R < 0;
            return E.size() < T.size();
        });
        // Collects the stored pairs that begin with the prefix and go beyond it. These are the
        // rivals the phrase candidates are measured against below.
        std::vector<int32_t> Near;
        const int32_t Found = int32_t(It - Pairs.Items.begin());
        for (int32_t I = Found - 1; I >= 0 && ZcBeginsWith(Pairs.Items[size_t(I)], P, FC) && Pairs.Items[size_t(I)].size() > P.size(); --I)
            Near.push_back(I);
        for (int32_t I = Found; I < int32_t(Pairs.Size()) && ZcBeginsWith(Pairs.Items[size_t(I)], P, FC) && Pairs.Items[size_t(I)].size() > P.size(); ++I)
            Near.push_back(I);
        Candidates.erase(std::remove_if(Candidates.begin(), Candidates.end(), [&](const TZcCandidate& K) {
            if (K.Text.find(' ') == std::string::npos || K.Text.size() <= P.size()) return false;
            // A phrase is put to the test only where its capitals say little: at a sentence start,
            // or when it has capitals and begins in another letter case than was typed. Single
            // words and phrases no longer than the prefix were let through above.
            if (!(FQ.SentenceStart || (!MatchesTypedCase(K.Text) && ZcHasCapitals(K.Text, FC)))) return false;
            const int32_t Own = WordCount(K);
            for (int32_t I : Near) {
                const std::string& E = Pairs.Items[size_t(I)];
                // Comparing over the shorter length means a pair that merely continues or shortens
                // the phrase is no rival. For "new york" with count 2, the pair "new car" with
                // count 5 differs within seven bytes and removes it, while "new york city" agrees
                // over all eight and does not.
                const size_t Common = std::min(E.size(), K.Text.size());
                if (FC.Compare(std::string_view(E).substr(0, Common), std::string_view(K.Text).substr(0, Common)) != 0 &&
                    Pairs.Counts[size_t(I)] > Own)
                    return true;
            }
            return false;
        }), Candidates.end());
    }

    void PluralRule(std::vector<TZcCandidate>& Candidates) {
        if (FQ.Start <= 0 || Candidates.empty()) return;
        int32_t O = FQ.Start;
        while (O > 0 && !ZcWordChar(uint8_t(FQ.ParText[size_t(O - 1)]))) --O;
        if (O == FQ.Start || O == 0) return;   // touching the prefix, or nothing before it
        const std::string One = FC.Lower(ZcWordBefore(FQ.ParText, O));
        std::string Two;
        int32_t O2 = O;
        while (O2 > 0 && !ZcWordChar(uint8_t(FQ.ParText[size_t(O2 - 1)]))) --O2;
        // The second word back is joined with a single space whatever separators stand in the
        // text, because the determiner lists are searched for exactly that spelling. Both words
        // are lowered for the same reason.
        if (O2 < O && O2 > 0) {
            const std::string W = ZcWordBefore(FQ.ParText, O2);
            if (!W.empty()) Two = FC.Lower(W) + " " + One;
        }
        auto In = [&](const std::vector<std::string>& List) {
            return (!One.empty() && ZcContains(List, One)) || (!Two.empty() && ZcContains(List, Two));
        };
        const bool English = (FQ.Language & 0x3FF) == 9;
        auto Present = [&](const std::string& T) {
            return std::any_of(Candidates.begin(), Candidates.end(), [&](const TZcCandidate& K) { return FC.Compare(K.Text, T) == 0; });
        };
        auto Accepted = [&](const std::string& W) { return FS.CheckWord(W, nullptr, true, nullptr, FQ.Language) == wcCorrect; };
        if (In(FS.SingularDeterminers)) {
            // After a singular determiner, "cars" gives way to "car" if the spellchecker accepts
            // "car": it is dropped when "car" is already a candidate and replaced by it otherwise.
            // A word whose shortened form is not accepted stays. Going backwards keeps the
            // remaining positions valid while erasing.
            for (size_t I = Candidates.size(); I-- > 0;) {
                const std::string& T = Candidates[I].Text;
                if (T.size() < 2 || (T.back() != 's' && T.back() != 'S')) continue;
                const std::string Singular = T.substr(0, T.size() - 1);
                if (!Accepted(Singular)) continue;
                if (Present(Singular)) Candidates.erase(Candidates.begin() + std::ptrdiff_t(I));
                else Candidates[I] = {Singular, FS.ZuzedIrudWords.IndexOf(Singular), 0};
            }
        } else if (In(FS.PluralDeterminers)) {
            // The count is taken before the loop so that plurals appended below are not visited
            // themselves.
            const size_t Count = Candidates.size();
            for (size_t I = Count; I-- > 0;) {
                // A copy, unlike in the singular branch: push_back may move the vector's elements,
                // and a reference into it would then dangle.
                const std::string T = Candidates[I].Text;
                if (T.empty() || T.back() == 's' || T.back() == 'S') continue;
                const std::string Plural = T + (ZcAllCapitals(T, FC) ? "S" : "s");
                if (!Accepted(Plural)) continue;
                // English keeps the singular and adds the plural at the end, leaving the order to
                // Rank. Other languages offer the plural in place of the singular.
                if (English) {
                    if (!Present(Plural)) Candidates.push_back({Plural, FS.ZuzedIrudWords.IndexOf(Plural), 0});
                } else if (Present(Plural)) {
                    Candidates.erase(Candidates.begin() + std::ptrdiff_t(I));
                } else {
                    Candidates[I] = {Plural, FS.ZuzedIrudWords.IndexOf(Plural), 0};
                }
            }
        }
    }

    void Rank(std::vector<TZcCandidate>& Candidates) {
        // The words in front of the prefix, with the separators after them.
        int32_t O = FQ.Start;
        while (O > 0 && !ZcWordChar(uint8_t(FQ.ParText[size_t(O - 1)]))) --O;
        std::string LastOne, LastTwo;
        if (O > 0) {
            int32_t W = O;
            ZcWordBefore(FQ.ParText, W);
            // The separators between the words and the prefix stay in the string, so adding a
            // candidate gives a full phrase to look up. In "in the hou" LastOne is "the " and
            // LastTwo is "in the ", which makes "the house" and "in the house".
            LastOne = FQ.ParText.substr(size_t(W), size_t(FQ.Start - W));
            int32_t W2 = W;
            while (W2 > 0 && !ZcWordChar(uint8_t(FQ.ParText[size_t(W2 - 1)]))) --W2;
            if (W2 < W && W2 > 0) {
                ZcWordBefore(FQ.ParText, W2);
                LastTwo = FQ.ParText.substr(size_t(W2), size_t(FQ.Start - W2));
            }
        }
        bool Any = false;
        for (TZcCandidate& K : Candidates) {
            K.Score = 0;
            // A match on two preceding words weighs three times a match on one, and the two add
            // up: "in the house" counted 2 times and "the house" 3 times give 120 + 60 = 180.
            if (!LastTwo.empty()) K.Score += 60 * int64_t(ZcListCount(FS.ZuzedIrudPairs, LastTwo + K.Text));
            if (!LastOne.empty() && (LastTwo.empty() || LastOne.size() < LastTwo.size()))
                K.Score += 20 * int64_t(ZcListCount(FS.ZuzedIrudPairs, LastOne + K.Text));
            if (K.Score != 0) Any = true;
        }
        // Plain use counts step in only when no candidate has a phrase score. One phrase match is
        // enough to leave the others at 0, so context and frequency are not mixed on one scale.
        if (!Any)
            for (TZcCandidate& K : Candidates) K.Score = int64_t(WordCount(K)) + 1;
        ScanNearby(Candidates);
        // Equal scores fall back to the use count, then to the shorter text; what is still equal
        // keeps its earlier order.
        std::stable_sort(Candidates.begin(), Candidates.end(), [&](const TZcCandidate& A, const TZcCandidate& B) {
            if (A.Score != B.Score) return A.Score > B.Score;
            const int32_t CA = WordCount(A), CB = WordCount(B);
            if (CA != CB) return CA > CB;
            return A.Text.size() < B.Text.size();
        });
    }

    // The paragraphs around the caret, alternately upwards and downwards, for at
    // most the budget: words and phrases equal to a candidate add to its score.
    // The document's kept word index answers for the paragraphs it holds; once it
    // holds them all, the whole document counts at once.
    void ScanNearby(std::vector<TZcCandidate>& Candidates) {
        std::unordered_map<std::string, size_t> ByText;
        size_t Longest = 0;
        for (size_t I = 0; I < Candidates.size(); ++I) {
            // Keys are lowered because the paragraph words are lowered before lookup. If two
            // candidates differ only in case, emplace keeps the first, and it receives the points
            // for both.
            ByText.emplace(FC.Lower(Candidates[I].Text), I);
            Longest = std::max(Longest, Candidates[I].Text.size());
        }
        TDoc& Doc = *FQ.Doc;
        const uint32_t Began = ZcNow();
        auto OverBudget = [&] { return ZcNow() - Began > ZuzedIrudScanBudgetMs - 1; };
        TZcWordIndex* Index = nullptr;
        if (ZuzedIrudWordIndexEnabled()) {
            Index = &ZuzedIrudWordIndex(Doc, FQ.Language);
            Index->Sync();
            // The caret's paragraph is built first, whatever the budget: the complete-index branch
            // below subtracts its words from the document totals.
            Index->Build(FQ.Par);
            Index->BuildFew(ZcFewParagraphs, OverBudget);
        }
        TZcIndexKeys Keys(ByText);
        if (Index && Index->Complete()) {
            Keys.Resolve(*Index);
            // Every paragraph but the caret's, which is read as it stands now.
            const std::vector<uint32_t>& Here = Index->Par(FQ.Par).Words;
            // Each occurrence elsewhere is worth 3. A word found 5 times in the document, 2 of
            // them in the caret's paragraph, gets 9 here; the scan of that paragraph's present
            // text then adds its own occurrences, leaving out the word that ends at the caret.
            for (const auto& [Word, Candidate] : Keys.Counted)
                Candidates[Candidate].Score +=
                    3 * (Index->Total(Word) - std::count(Here.begin(), Here.end(), uint32_t(Word)));
            ScanParagraph(FQ.ParText, FQ.Caret, Candidates, ByText, Longest, OverBudget, true);
            if (!Keys.PhraseStarts.empty())
                for (int32_t P = 0; P < Index->ParCount(); ++P) {
                    // Single words are already in the totals, so a paragraph's text is read again
                    // only if one of its words can begin a candidate phrase. CountWords is off in
                    // that scan to keep those words from being counted twice.
                    if (P == FQ.Par || !Keys.BeginsPhrase(Index->Par(P).Words)) continue;
                    if (OverBudget()) break;
                    ScanParagraph(Index->FoldedText(*Doc.Par(P)), -1, Candidates, ByText, Longest, OverBudget, false);
                }
        } else {
            // Up starts on the caret's paragraph itself, so that one is read first. With the caret
            // in paragraph 5 the order is 5, 6, 4, 7, 3; when one side runs out, the other
            // continues alone. The nearest text is thus covered before the budget ends.
            int32_t Up = FQ.Par, Down = FQ.Par + 1;
            bool UpTurn = true;
            while (Up >= 0 || Down < Doc.ParCount()) {
                if (OverBudget()) break;
                int32_t At;
                if ((UpTurn && Up >= 0) || Down >= Doc.ParCount()) At = Up--;
                else At = Down++;
                UpTurn = !UpTurn;
                const TPar* P = Doc.Par(At);
                if (!P) continue;
                if (At == FQ.Par) {
                    ScanParagraph(FQ.ParText, FQ.Caret, Candidates, ByText, Longest, OverBudget, true);
                } else if (Index && At < Index->ParCount()) {
                    Index->Build(At);
                    // Building a paragraph can add words to the vocabulary, so the keys are
                    // resolved again before its word numbers are compared.
                    Keys.Resolve(*Index);
                    const std::vector<uint32_t>& Words = Index->Par(At).Words;
                    for (uint32_t W : Words)
                        for (const auto& [Word, Candidate] : Keys.Counted)
                            if (uint32_t(Word) == W) Candidates[Candidate].Score += 3;
                    if (Keys.BeginsPhrase(Words))
                        ScanParagraph(Index->FoldedText(*P), -1, Candidates, ByText, Longest, OverBudget, false);
                } else {
                    ScanParagraph(NormalizeQuotes(ZcParText(*P), FQ.Language), -1, Candidates, ByText, Longest, OverBudget,
                                  true);
                }
            }
        }
        FM.LastZuzedIrudScanMs = ZcNow() - Began;
        FM.LongestZuzedIrudScanMs = std::max(FM.LongestZuzedIrudScanMs, FM.LastZuzedIrudScanMs);
        auto& Scores = LastZuzedIrudNearbyScores();
        // Keeps the scores as they stand after the scan and before sorting, replacing those of the
        // previous search.
        Scores.clear();
        for (const TZcCandidate& K : Candidates) Scores.emplace_back(K.Text, K.Score);
    }

    // One paragraph's words equal to a candidate add 3 to it (unless CountWords is
    // off: the index counted them); from each, the phrase grows by a space and the
    // next word, and a phrase equal to a candidate adds 1 to it and takes 3 from
    // the candidate matched before it.
    template <class TBudget>
    void ScanParagraph(const std::string& Text, int32_t CaretEnd, std::vector<TZcCandidate>& Candidates,
                       const std::unordered_map<std::string, size_t>& ByText, size_t Longest, TBudget& OverBudget,
                       bool CountWords) {
        const int32_t N = int32_t(Text.size());
        int32_t I = 0, Seen = 0;
        while (I < N) {
            while (I < N && !ZcWordChar(uint8_t(Text[size_t(I)]))) ++I;
            if (I >= N) break;
            int32_t E = I;
            while (E < N && ZcWordChar(uint8_t(Text[size_t(E)]))) ++E;
            // Reads the clock once in 256 words rather than at each one. When the time is up the
            // scan stops inside the paragraph and the points given so far stay.
            if ((++Seen & 255) == 0 && OverBudget()) return;
            // The word ending at the caret is the one being typed and must not vote for itself.
            // Callers pass -1 for other paragraphs, which no word end can equal. Words longer than
            // the longest candidate cannot match and are not looked up.
            if (E != CaretEnd && size_t(E - I) <= Longest) {
                auto It = ByText.find(FC.Lower(Text.substr(size_t(I), size_t(E - I))));
                if (It != ByText.end()) {
                    size_t Last = It->second;
                    if (CountWords) Candidates[Last].Score += 3;
                    // Longer phrases: a space and the next word, hyphens kept inside words.
                    int32_t PE = E;
                    while (PE < N && Text[size_t(PE)] == ' ') {
                        int32_t NE = PE + 1;
                        while (NE < N && (ZcWordChar(uint8_t(Text[size_t(NE)])) || Text[size_t(NE)] == '-')) ++NE;
                        // Two spaces in a row, or punctuation after the space, end the phrase
                        // because nothing was added to it. The length tests end it once no
                        // candidate could be that long.
                        if (NE == PE + 1 || NE - I > ZcMaxPrefix - 1 || size_t(NE - I) > Longest) break;
                        auto Ext = ByText.find(FC.Lower(Text.substr(size_t(I), size_t(NE - I))));
                        if (Ext != ByText.end()) {
                            Candidates[Ext->second].Score += 1;
                            // Takes back the 3 points the shorter match was given, by this scan or
                            // by the index. For the text "new york" with both "new" and "new york"
                            // as candidates, "new" ends at 0 and the phrase at 1. A length that
                            // matches no candidate is passed over, so "new" can still grow into
                            // "new york city".
                            Candidates[Last].Score -= 3;
                            Last = Ext->second;
                        }
                        PE = NE;
                    }
                }
            }
            // Continues after the first word, not after the phrase, so the later words of a phrase
            // are also counted on their own.
            I = E;
        }
    }

    std::vector<std::string> FormsOf(TOverusedWords_LangData& Data, const std::string& Word) {
        std::vector<std::string> Forms;
        TWordList Collected;
        AddGroupWords(Data, Word, 0, Collected, Data.CustomInflectionIndex, Data.CustomInflections);
        const size_t Custom = Collected.Count();
        AddGroupWords(Data, Word, 0, Collected, Data.InflectionIndex, Data.InflectionGroups);
        for (const auto& Item : Collected.Items) Forms.push_back(Item.Word);
        // Forms are generated only when the built-in groups added nothing; what the custom groups
        // gave is kept beside them. The word itself is added last, so the list is not empty even
        // for an unknown word.
        if (Collected.Count() == Custom) {
            std::vector<TTaggedWord> Generated;
            GenerateWordForms(Word, FQ.Language, 0, Generated, true);
            for (const TTaggedWord& G : Generated) Forms.push_back(G.Word);
        }
        Forms.push_back(Word);
        return Forms;
    }

    void LengthFilter(std::vector<TZcCandidate>& Candidates) {
        // The setting is forced into 1 to 20, so a candidate equal to the prefix is always too
        // short. With the prefix "hou" and the setting 2, five characters are needed: "hour" goes
        // and "house" stays.
        const size_t Need = FQ.Prefix.size() + size_t(std::clamp(Options.Edit.ZuzedIrud_SuggAddedLength, 1, 20));
        for (size_t I = Candidates.size(); I-- > 0;) {
            if (Candidates[I].Text.size() >= Need) continue;
            const int64_t Score = Candidates[I].Score;
            // A candidate that is too short takes the much weaker ones ranked after it along. If
            // "hour" leaves with score 40, a later candidate with 15 goes too (30 < 40), while one
            // with 20 stays.
            for (size_t J = Candidates.size(); J-- > I + 1;)
                if (Candidates[J].Score * 2 < Score) Candidates.erase(Candidates.begin() + std::ptrdiff_t(J));
            Candidates.erase(Candidates.begin() + std::ptrdiff_t(I));
        }
    }

    void PhraseHeadFilter(std::vector<TZcCandidate>& Candidates) {
        for (size_t I = Candidates.size(); I-- > 1;) {
            const std::string& T = Candidates[I].Text;
            const size_t Space = T.find(' ');
            if (Space == std::string::npos) continue;
            const std::string Head = T.substr(0, Space);
            // True for "New York" when "new" was typed: the phrase has capitals and does not begin
            // as typed.
            const bool RecasedCapitals = !MatchesTypedCase(T) && ZcHasCapitals(T, FC);
            for (size_t J = 0; J < I; ++J) {
                const std::string& Earlier = Candidates[J].Text;
                if (FC.Compare(Earlier, Head) != 0) continue;
                // Here the phrase's first word already stands higher as a candidate. At a sentence
                // start the phrase is dropped; elsewhere only if that word is in lower case and
                // the phrase would bring in capitals, so typing "new" keeps "new" and loses "New
                // York".
                if (FQ.SentenceStart || (FC.Lower(Earlier) == Earlier && RecasedCapitals)) {
                    Candidates.erase(Candidates.begin() + std::ptrdiff_t(I));
                    break;
                }
            }
        }
    }
};

// Steps 5a to 5d: the longest typed text before the caret that begins an entry.
// LastTried receives the last prefix looked up; false when the search ends here.
std::vector<TZcCandidate> ZcPrefixCandidates(TZcSearch& Q, const TZuzedIrudList& Words, bool& StopAll) {
    StopAll = false;
    const std::string& T = Q.ParText;
    // If the limit falls inside a word, the rest of that word is passed over so that no prefix
    // begins in the middle of one.
    int32_t Start = std::max(0, Q.Caret - ZcMaxPrefix);
    if (Start > 0 && ZcWordChar(uint8_t(T[size_t(Start - 1)])) && ZcWordChar(uint8_t(T[size_t(Start)])))
        while (Start < Q.Caret && ZcWordChar(uint8_t(T[size_t(Start)]))) ++Start;
    while (Start < Q.Caret && ZcSkippable(uint8_t(T[size_t(Start)]))) ++Start;
    std::vector<TZcCandidate> Found;
    while (Start < Q.Caret) {
        Q.Start = Start;
        Q.Prefix = T.substr(size_t(Start), size_t(Q.Caret - Start));
        Found = ZcFindCompletionCandidates(Words, Q.Prefix, Q.Language);
        if (!Found.empty()) break;
        while (Start < Q.Caret && !ZcSkippable(uint8_t(T[size_t(Start)]))) ++Start;
        while (Start < Q.Caret && ZcSkippable(uint8_t(T[size_t(Start)]))) ++Start;
    }
    if (Found.empty()) return Found;
    TDocPos At;
    MakePos(Q.Par, Q.Start, At);
    Q.SentenceStart = Q.Doc->IsSentenceStart(At);
    // A prefix directly after a full stop, such as "com" in "example.com", gets no completion.
    // StopAll tells the caller not to ask the second source either.
    if (Q.Start > 0 && T[size_t(Q.Start - 1)] == '.') {
        Found.clear();
        StopAll = true;
    }
    return Found;
}

} // namespace

// An empty function brings the system tick count back.
void SetZuzedIrudClock(std::function<uint32_t()> Clock) { ZcClockSlot() = std::move(Clock); }

bool ZuzedIrudIndexSlice(TDoc& Doc, uint32_t SliceMs) {
    // With completion or the index switched off, or without paragraphs, nothing is built and the
    // answer is false, the same as when BuildSome reports true.
    if (!(EditFlagsOption() & ZcEditOn) || !ZuzedIrudWordIndexEnabled() || Doc.ParCount() == 0) return false;
    const TPar* P = Doc.Par(Doc.Caret.Par);
    if (!P) return false;
    const uint32_t Language = Doc.LanguageAt(Doc.Caret.Par, std::max(0, Doc.Caret.Offset - 1));
    if ((Language & 0xFFFF) == 1024 || Language == 0) return false;
    TZcWordIndex& Index = ZuzedIrudWordIndex(Doc, Language);
    const uint32_t Began = ZcNow();
    Index.Sync();
    // The time is measured from before Sync, so a long Sync uses up part of the slice.
    return !Index.BuildSome([&] { return ZcNow() - Began >= SliceMs; });
}

bool TSpellcheckManager::CaretWordAllowsCompletion(TDoc& Doc, TSpellchecker& S, uint32_t Language) {
    const TPar* P = Doc.Par(Doc.Caret.Par);
    if (!P) return false;
    const std::string Text = ZcParText(*P);
    const int32_t N = int32_t(Text.size());
    auto Ends = [](uint8_t C) { return WordSeparators.Contains(C) || QuoteCharSet.Contains(C); };
    int32_t E = Doc.Caret.Offset;
    while (E < N && !Ends(uint8_t(Text[size_t(E)]))) ++E;
    // With the caret at the end of its word there is no tail to protect, and completion is
    // allowed.
    if (E == Doc.Caret.Offset) return true;
    int32_t B = Doc.Caret.Offset;
    while (B > 0 && !Ends(uint8_t(Text[size_t(B - 1)]))) --B;
    const std::string Tail = Text.substr(size_t(Doc.Caret.Offset), size_t(E - Doc.Caret.Offset));
    const std::string Whole = Text.substr(size_t(B), size_t(E - B));
    // In "hou|se" the whole word is correct, so nothing is offered. In "hou|garden" the whole is
    // not a word but the tail is, so the text before the caret can be completed as a word of its
    // own.
    if (S.CheckWord(Whole, nullptr, false, nullptr, Language) == wcCorrect) return false;
    return S.CheckWord(Tail, nullptr, false, nullptr, Language) == wcCorrect || S.ZuzedIrudWords.IndexOf(Tail) >= 0;
}

void TSpellcheckManager::FindZuzedIrudCandidates(TDoc* DocIn) {
    // The old result is cleared before the first test, so each early return below leaves no offer,
    // and AcceptZuzedIrudCandidate refuses while the spellchecker is null.
    Candidates.clear();
    ZuzedIrudSpellchecker = nullptr;
    PrefixPar = -1;
    PrefixOffset = PrefixLength = 0;
    TDoc* Doc = DocIn ? DocIn : ActiveDoc();
    // An offset of 2 or less cannot hold the three characters ZcFindCompletionCandidates asks for.
    if (!Doc || !(EditFlagsOption() & ZcEditOn) || Doc->HasSelection() || Doc->Caret.Offset <= 2 || TypingMode() == 1) return;
    const TPar* P = Doc->Par(Doc->Caret.Par);
    if (!P || Doc->Caret.Offset > P->Length()) return;
    TZcSearch Q;
    Q.Doc = Doc;
    Q.Par = Doc->Caret.Par;
    Q.Caret = Doc->Caret.Offset;
    Q.Language = Doc->LanguageAt(Q.Par, Q.Caret - 1);
    if ((Q.Language & 0xFFFF) == 1024 || Q.Language == 0) return;
    TSpellchecker* S = FindSpellchecker(Q.Language, true);
    if (!S || S->ZuzedIrudStillLoading() || S->ZuzedIrudWords.Empty()) return;
    // The character before the caret has to belong to a word; after a space there is no prefix to
    // complete.
    if (ZcSeparator(P->CharAt(Q.Caret - 1))) return;
    if (!ZcSeparator(P->CharAt(Q.Caret)) && !CaretWordAllowsCompletion(*Doc, *S, Q.Language)) return;
    TSpellchecker* Second = nullptr;
    if ((Q.Language & 0x3FF) == 9) {
        // English has two sources: the US list (1033) is backed by the British one (2057), and any
        // other English list by the US one. The second is dropped when it is the same object,
        // still loading or empty.
        Second = FindSpellchecker(S->Language == 1033 ? 2057 : 1033, true);
        if (Second == S || (Second && (Second->ZuzedIrudStillLoading() || Second->ZuzedIrudWords.Empty()))) Second = nullptr;
    }
    Q.ParText = NormalizeQuotes(ZcParText(*P), Q.Language);

    // Pass 1.
    bool Stop = false;
    std::vector<TZcCandidate> First = ZcPrefixCandidates(Q, S->ZuzedIrudWords, Stop);
    if (Stop) Second = nullptr;
    TZcPass Pass1(*this, *S, Q);
    if (!First.empty()) Pass1.Refine(First);
    const bool Elision = IsElisionLanguage(Q.Language);
    if (!Stop && ((First.empty() && Elision) || Second)) {
        // Pass 2: apostrophes part words (l'hom completes hom).
        const bool WasSeparator = WordSeparators.Contains('\'');
        // This changes the shared WordSeparators set, which the character tests above read. The
        // guard below puts apostrophes back to letters on each way out of the block, unless they
        // were separators before.
        TreatApostrophesAsSeparators();
        struct TRestore {
            bool Was;
            ~TRestore() {
                if (!Was) TreatApostrophesAsLetters();
            }
        } Restore{WasSeparator};
        if (!Second) {
            // Works on a copy so that a fruitless second attempt leaves Q alone. On success
            // candidates and search are replaced together, since the prefix now begins at another
            // offset and the stored offset must fit the new candidates.
            TZcSearch Q2 = Q;
            bool Stop2 = false;
            std::vector<TZcCandidate> Again = ZcPrefixCandidates(Q2, S->ZuzedIrudWords, Stop2);
            if (!Again.empty()) {
                TZcPass(*this, *S, Q2).Refine(Again);
                First = std::move(Again);
                Q = Q2;
            }
        } else {
            std::vector<TZcCandidate> Other = ZcFindCompletionCandidates(Second->ZuzedIrudWords, Q.Prefix, Q.Language);
            if (!Other.empty()) {
                TZcSearch Q2 = Q;
                TZcPass(*this, *Second, Q2).Refine(Other);
            }
            // Merging: a second-source candidate the main spellchecker accepts goes
            // before the first pass-1 candidate with a lower score.
            const TLexiconCollator& C = TLexiconCollator::Of(Q.Language);
            // Accepts a word as a whole, or a text with spaces or hyphens when each part is
            // correct by itself. A single part is not checked twice: if the whole failed, so has
            // the part.
            auto Correct = [&](const std::string& W) {
                if (S->CheckWord(W, nullptr, false, nullptr, Q.Language) == wcCorrect) return true;
                std::vector<std::string> Parts;
                size_t B = 0;
                for (size_t I = 0; I <= W.size(); ++I)
                    if (I == W.size() || W[I] == ' ' || W[I] == '-') {
                        if (I > B) Parts.push_back(W.substr(B, I - B));
                        B = I + 1;
                    }
                if (Parts.size() < 2) return false;
                return std::all_of(Parts.begin(), Parts.end(), [&](const std::string& Part) {
                    return S->CheckWord(Part, nullptr, false, nullptr, Q.Language) == wcCorrect;
                });
            };
            for (size_t K = Other.size(); K-- > 0;) {
                const TZcCandidate& O = Other[K];
                auto Same = std::find_if(First.begin(), First.end(), [&](const TZcCandidate& F) { return C.Compare(F.Text, O.Text) == 0; });
                if (Same != First.end()) {
                    // When both sources have the same text, the entry already there wins on an
                    // equal or higher score.
                    if (Same->Score >= O.Score) continue;
                    First.erase(Same);
                }
                if (!Correct(O.Text)) continue;
                // With pass-1 scores of 9 and 4, a candidate with 6 goes between them. Without a
                // lower score in the list it goes to the end.
                auto At = std::find_if(First.begin(), First.end(), [&](const TZcCandidate& F) { return F.Score < O.Score; });
                TZcCandidate Moved = O;
                // The index belonged to the second spellchecker's list and would point to an
                // unrelated entry in the main one.
                Moved.Index = -1;
                First.insert(At, Moved);
            }
            // Inserting by score can split groups of related forms and exceed the maximum, so both
            // steps run again on the merged list.
            Pass1.GroupForms(First);
            Pass1.Limit(First);
        }
    }
    if (First.empty()) return;
    for (const TZcCandidate& K : First) Candidates.push_back(K.Text);
    // The main spellchecker is stored even for candidates from the second source, so accepting one
    // updates the main lists.
    ZuzedIrudSpellchecker = S;
    PrefixPar = Q.Par;
    PrefixOffset = Q.Start;
    PrefixLength = Q.Caret - Q.Start;
}

void TSpellcheckManager::LearnZuzedIrudPhrases(TDoc& Doc, const TDocRange& Range, TSpellchecker& S) {
    if (!S.ZuzedIrudCollectsWords) return;
    if ((EditFlagsOption() & ZcEditExcludeProtected) && Doc.FormatId == ZcProtectedFormat) return;
    const TPar* P = Doc.Par(Range.Start.Par);
    // Phrases are taken from a single paragraph; a range that crosses a paragraph end teaches
    // nothing.
    if (!P || Range.End.Par != Range.Start.Par) return;
    const int32_t From = std::clamp(Range.Start.Offset, 0, P->Length());
    const int32_t To = std::clamp(Range.End.Offset, From, P->Length());
    if (To - From <= 2) return;
    S.WaitForZuzedIrudLoad();
    const std::string Text = NormalizeQuotes(ZcParText(*P), S.Language ? S.Language : 1033);
    std::string Collected = Text.substr(size_t(From), size_t(To - From));
    int32_t O = From;
    // For "house" typed in "in the new house", the first round counts "new house" and the second
    // "the new house". The typed text alone is counted only when no word stands before it.
    // Separators are kept as typed, and Rank builds its lookup strings from the paragraph in the
    // same way.
    for (int Round = 0; Round < 2; ++Round) {
        if (O < 2) {
            if (Round == 0) S.CountZuzedIrudEntry(Collected);
            break;
        }
        int32_t W = O;
        while (W > 0 && ZcSeparator(uint8_t(Text[size_t(W - 1)])) && !ObjectCodes.Contains(uint8_t(Text[size_t(W - 1)]))) --W;
        const int32_t SepStart = W;
        ZcWordBefore(Text, W);
        // No earlier word was reached: the walk met the paragraph start or an object code, which
        // phrases do not cross.
        if (W == SepStart) {
            if (Round == 0) S.CountZuzedIrudEntry(Collected);
            break;
        }
        Collected = Text.substr(size_t(W), size_t(O - W)) + Collected;
        O = W;
        S.CountZuzedIrudEntry(Collected);
    }
}

bool TSpellcheckManager::AcceptZuzedIrudCandidate(TDoc& Doc, const std::string& Chosen) {
    TSpellchecker* S = ZuzedIrudSpellchecker;
    // The search result may be older than the document's present state. The prefix has to lie in
    // the caret's paragraph and end exactly at the caret, or the edit below would replace other
    // text.
    if (!S || Chosen.empty() || PrefixPar != Doc.Caret.Par || Doc.HasSelection()) return false;
    const TPar* P = Doc.Par(PrefixPar);
    if (!P || PrefixOffset < 0 || PrefixOffset + PrefixLength > P->Length() || PrefixOffset + PrefixLength != Doc.Caret.Offset)
        return false;
    S->WaitForZuzedIrudLoad();
    // The chosen entry goes up; each of its words (and the phrase up to it) comes
    // down by one, since typing it counts it again.
    const int32_t At = S->ZuzedIrudWords.IndexOf(Chosen);
    // Two are added because the loop below reaches the full text as its last cut and takes one off
    // again: 5 becomes 7, then 6. An entry with count -1 is left alone, here and in the loop,
    // which lowers only counts above 0.
    if (At >= 0 && S->ZuzedIrudWords.Counts[size_t(At)] != -1) S->ZuzedIrudWords.Counts[size_t(At)] += 2;
    for (size_t I = 0; I <= Chosen.size(); ++I) {
        // A cut ends at a separator or at the end of the text, so "new york" gives "new" and "new
        // york". The next test skips a separator that follows another one, which would repeat a
        // cut.
        if (I < Chosen.size() && !ZcSeparator(uint8_t(Chosen[I]))) continue;
        if (I == 0 || ZcSeparator(uint8_t(Chosen[I - 1]))) continue;
        const std::string Cut = Chosen.substr(0, I);
        for (TZuzedIrudList* List : {&S->ZuzedIrudWords, &S->ZuzedIrudPairs}) {
            const int32_t K = List->IndexOf(Cut);
            if (K >= 0 && List->Counts[size_t(K)] > 0) --List->Counts[size_t(K)];
        }
    }
    S->DescriptorChanged = true;
    Doc.UpdateTypingFormats(Doc.Caret, false);
    TDocPos Start, End;
    MakePos(PrefixPar, PrefixOffset, Start);
    MakePos(PrefixPar, PrefixOffset + PrefixLength, End);
    AnsiString Text = Chosen;
    int32_t Flags = 0;
    Doc.PerformEdit(17, {&Start, &End, &Text, &Flags});
    if (!Doc.Switch(dsEditCommitted)) return false;
    TDocRange Inserted;
    // The inserted range is read from the caret after the edit, so it depends on the edit leaving
    // the caret behind the new text.
    RangeFromOffsets(PrefixPar, PrefixOffset, Doc.Caret.Par, Doc.Caret.Offset, Inserted);
    LearnZuzedIrudPhrases(Doc, Inserted, *S);
    if ((Options.AutocorrectFlags & 1) && EditKindAvailable(25)) {
        const TPar* Q = Doc.Par(PrefixPar);
        const TDocPos CaretWas = Doc.Caret;
        const int32_t LengthWas = Q ? Q->Length() : 0;
        // Runs the edit for the first separator or quote in the inserted text, at the position
        // just after it, as if that character had been typed. For "new york" that is after the
        // space; later separators are not handled.
        for (int32_t O = PrefixOffset; Q && O < CaretWas.Offset; ++O) {
            const uint8_t C = Q->CharAt(O);
            if (!WordSeparators.Contains(C) && !QuoteCharSet.Contains(C)) continue;
            TDocPos After;
            MakePos(PrefixPar, O + 1, After);
            WideString Typed(1, char16_t(C));
            Doc.PerformEdit(25, {&After, &Typed});
            // The paragraph is fetched again because the edit may have changed it. The caret moves
            // by the change in length: from offset 20, with the paragraph two longer, it goes to
            // 22.
            if (const TPar* R = Doc.Par(PrefixPar)) {
                TDocPos Back = CaretWas;
                Back.Offset = std::clamp(CaretWas.Offset + R->Length() - LengthWas, 0, R->Length() - 1);
                Doc.PlaceCaret(Back, 0);
            }
            break;
        }
    }
    Candidates.clear();
    return true;
}

} // namespace qv
