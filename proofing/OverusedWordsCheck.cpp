// The overused-words analyses over a document: repetitions, overlong sentences
// and the frequency list.
#include "proofing/OverusedWordsCheck.h"

#include "document/Doc.h"
#include "document/Par.h"
#include "document/Services.h"
#include "foundation/Constants.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "proofing/LexiconCompare.h"
#include "platform/Locale.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/WordForms.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

namespace qv {

namespace {

// A word with this language id can't open a repetition in FindRepetition, and OwGrowPhrase stops
// at it. It is also the value a TOwWord starts with.
constexpr uint16_t OwNoLanguage = 1024;

// Takes only the characters 0 to 9, so "12" counts as digits while "1st" and "1.5" don't. Empty
// text gives false, which is why Usable tests for it separately.
bool OwDigits(const std::string& Text) {
    return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; });
}

bool OwWordChar(uint8_t C) { return C != 0 && !WordSeparators.Contains(C) && !ObjectCodes.Contains(C); }

// The words of the text stories in order, paragraph by paragraph, read once per search.
class TOwText {
public:
    // The story range is cut to paragraphs that exist. FWords still gets a slot for each paragraph
    // of the document, so that Words can index it by the document's own paragraph number.
    explicit TOwText(TDoc& Doc) : FDoc(Doc) {
        const TDocRange Stories = Doc.GetTextStoriesRange();
        FFirst = std::max(0, Stories.Start.Par);
        FLast = std::min(Doc.ParCount() - 1, Stories.End.Par);
        FWords.resize(size_t(std::max(0, Doc.ParCount())));
    }
    int32_t First() const { return FFirst; }
    int32_t Last() const { return FLast; }
    // Reads a paragraph on first use; a null slot means it has not been read yet. A hidden
    // paragraph gets an empty list, so Next and Prev pass over it. The list sits behind its own
    // pointer and FWords keeps its size, so a returned reference stays good while other paragraphs
    // are read; OwGrowPhrase holds two at once.
    const std::vector<TOwWord>& Words(int32_t Par) {
        auto& Slot = FWords[size_t(Par)];
        if (!Slot) {
            Slot = std::make_unique<std::vector<TOwWord>>();
            if (!FDoc.IsParHidden(Par)) *Slot = OverusedWordsOfPar(FDoc, Par);
        }
        return *Slot;
    }
    // The word after (Par, Index) in the stories, skipping empty paragraphs; false at the end.
    bool Next(int32_t& Par, int32_t& Index) {
        // Index may come in as -1, which makes the first word of Par the next one.
        ++Index;
        // Par is tested before Words is called, so that no paragraph past the last story paragraph
        // is read. After a false result Par stands at FLast + 1.
        while (Par <= FLast && Index >= int32_t(Words(Par).size())) {
            ++Par;
            Index = 0;
        }
        return Par <= FLast;
    }
    bool Prev(int32_t& Par, int32_t& Index) {
        // Index may come in as the number of words in Par, which makes the last word the previous
        // one.
        --Index;
        while (Par >= FFirst && Index < 0) {
            --Par;
            // An empty paragraph leaves Index at -1, and the loop goes on to the paragraph above.
            if (Par >= FFirst) Index = int32_t(Words(Par).size()) - 1;
        }
        return Par >= FFirst;
    }
    // There is no bounds check: Par and Index must come from a successful Next or Prev, or from an
    // occurrence built on one.
    const TOwWord& At(int32_t Par, int32_t Index) { return Words(Par)[size_t(Index)]; }

private:
    TDoc& FDoc;
    int32_t FFirst = 0, FLast = -1;
    std::vector<std::unique_ptr<std::vector<TOwWord>>> FWords;
};

// The gap between two words of a paragraph holds only spaces, hyphens and quotes.
bool OwJoined(const TPar& P, int32_t From, int32_t To) {
    if (From > To) return false;
    for (int32_t O = From; O < To; ++O) {
        const uint8_t C = P.CharAt(O);
        // Other characters, such as the comma in "very, very", break the phrase, so words on
        // either side of them aren't joined into one.
        if (C != ' ' && C != '-' && C != 12 && !QuoteCharSet.Contains(C)) return false;
    }
    return true;
}

// Both word indexes are inclusive, and a new occurrence has them equal. With a single Par, an
// occurrence can't run over a paragraph end.
struct TOwOccurrence {
    int32_t Par = 0, FirstWord = 0, LastWord = 0;   // word indexes in the paragraph
};

// Grows both occurrences word by word while the words around them match.
void OwGrowPhrase(TDoc& Doc, TOwText& Text, TOwOccurrence& A, TOwOccurrence& B, uint8_t Flags, bool& Grown) {
    Grown = false;
    // Occurrences in different paragraphs can't overlap, so the overlap tests below matter only
    // when both share one. A is then the earlier of the two.
    const bool SamePar = A.Par == B.Par;
    // The language of the word on A's side picks the data for comparing a pair.
    auto Data = [&](const TOwWord& W) -> TOverusedWords_LangData& { return GetOverusedWordsLangData(W.Language); };
    // Backwards.
    int32_t Added = 0;
    TOwOccurrence SavedA = A, SavedB = B;
    // Holds both occurrences as they stood before each step, so that a step can be undone by
    // restoring the last entry.
    std::vector<std::pair<TOwOccurrence, TOwOccurrence>> Steps;
    for (;;) {
        if (A.FirstWord == 0 || B.FirstWord == 0) break;
        const auto& WA = Text.Words(A.Par);
        const auto& WB = Text.Words(B.Par);
        const TOwWord& PA = WA[size_t(A.FirstWord - 1)];
        const TOwWord& PB = WB[size_t(B.FirstWord - 1)];
        if (!OwJoined(*Doc.Par(A.Par), PA.End, WA[size_t(A.FirstWord)].Start) ||
            !OwJoined(*Doc.Par(B.Par), PB.End, WB[size_t(B.FirstWord)].Start))
            break;
        if (PA.Language == OwNoLanguage || PB.Language == OwNoLanguage) break;
        // Equal numbers are accepted directly, so a phrase can run across them; other pairs must
        // pass WordsMatch.
        if (!(OwDigits(PA.Text) && OwDigits(PB.Text) && PA.Text == PB.Text) && !WordsMatch(PA.Text, PB.Text, Data(PA), Flags)) break;
        // B may not grow back into A: the end of A's last word has to lie at or before the start
        // of the word B would take.
        if (SamePar && WA[size_t(A.LastWord)].End > PB.Start) break;
        Steps.push_back({A, B});
        --A.FirstWord;
        --B.FirstWord;
        ++Added;
    }
    // A number taken last in this direction goes back.
    while (!Steps.empty() && OwDigits(Text.At(A.Par, A.FirstWord).Text)) {
        // With "7 big" found twice, growing back from "big" takes the 7 and this returns it. In
        // "red 7 big" the 7 stays, because the phrase then begins with "red". The loop can't go
        // past the starting word, which is never a number.
        A = Steps.back().first;
        B = Steps.back().second;
        Steps.pop_back();
    }
    // Has to be noted before Steps is emptied for the other direction.
    Grown = Grown || !Steps.empty();
    // Forwards.
    Steps.clear();
    // Mirrors the backward loop. Steps starts empty again, so undoing a forward step can't take
    // back words won backwards.
    for (;;) {
        const auto& WA = Text.Words(A.Par);
        const auto& WB = Text.Words(B.Par);
        if (A.LastWord + 1 >= int32_t(WA.size()) || B.LastWord + 1 >= int32_t(WB.size())) break;
        const TOwWord& NA = WA[size_t(A.LastWord + 1)];
        const TOwWord& NB = WB[size_t(B.LastWord + 1)];
        if (!OwJoined(*Doc.Par(A.Par), WA[size_t(A.LastWord)].End, NA.Start) ||
            !OwJoined(*Doc.Par(B.Par), WB[size_t(B.LastWord)].End, NB.Start))
            break;
        if (NA.Language == OwNoLanguage || NB.Language == OwNoLanguage) break;
        if (!(OwDigits(NA.Text) && OwDigits(NB.Text) && NA.Text == NB.Text) && !WordsMatch(NA.Text, NB.Text, Data(NA), Flags)) break;
        // A may not grow into B. In "no no no" with A on the first word and B on the second, A's
        // next word ends at 5 while B starts at 3, so both stay single words.
        if (SamePar && NA.End > WB[size_t(B.FirstWord)].Start) break;
        Steps.push_back({A, B});
        ++A.LastWord;
        ++B.LastWord;
    }
    // A number or an ignored pair taken last at the end goes back.
    while (!Steps.empty()) {
        const TOwWord& LA = Text.At(A.Par, A.LastWord);
        const TOwWord& LB = Text.At(B.Par, B.LastWord);
        // The pair at the end is also checked against the ignored pairs, which the backward part
        // doesn't do. When Steps runs out, the starting words remain.
        if (!OwDigits(LA.Text) && !IsIgnoredPair(LA.Text, LB.Text, Data(LA))) break;
        A = Steps.back().first;
        B = Steps.back().second;
        Steps.pop_back();
    }
    // True when at least one added word was kept on either side. FindRepetition uses it to decide
    // whether the whole phrase must be checked against the ignored pairs.
    Grown = Grown || !Steps.empty() || A.FirstWord != SavedA.FirstWord || B.FirstWord != SavedB.FirstWord;
    (void)Added;
}

// Runs from the first word's start to the last word's end, so the characters between the words are
// included and apostrophes trimmed off the outer edges are not.
TDocRange OwRangeOf(TOwText& Text, const TOwOccurrence& O) {
    TDocRange R;
    RangeFromOffsets(O.Par, Text.At(O.Par, O.FirstWord).Start, O.Par, Text.At(O.Par, O.LastWord).End, R);
    return R;
}

// The caret goes to Pos; in a window its place on screen is worked out again and
// brought into view, so the view follows the finding (setting the position alone
// would scroll to where the caret stood before).
void OwShowCaretAt(TDoc& Doc, const TDocPos& Pos) {
    if (!Doc.Window) {
        Doc.Caret = Pos;
        return;
    }
    TDocPos At = Pos;
    Doc.LocatePos(At, 0);
    Doc.PlaceCaret(At, 0);
    Doc.ScrollCaretIntoView(0);
}

// Shows a finding from its end to its start: the end scrolled into view first,
// then the start, so that a finding that fits the window shows whole.
void OwShowFinding(TDoc& Doc, const TDocPos& Start, const TDocPos& End) {
    if (Doc.Window) OwShowCaretAt(Doc, End);
    OwShowCaretAt(Doc, Start);
    Doc.Repaint();
}

void OwShowTwoRanges(TDoc& Doc, const TDocRange& First, const TDocRange& Second) {
    Doc.Selection->SetSingleRange(First.Start.Par, First.Start.Offset, First.End.Par, First.End.Offset);
    // The first occurrence is selection range 0 and the second is range 1. The caret ends at the
    // start of the first, and FindRepetition counts on that when it is asked for the next one.
    Doc.Selection->InsertRange(1, Second);
    OwShowFinding(Doc, First.Start, Second.End);
}

} // namespace

bool TOwWord::Usable() const { return !Text.empty() && !OwDigits(Text); }

// Splits the paragraph's bytes into runs of word characters, folds the quotes of each run and
// trims its edge apostrophes. A paragraph that can't be had gives an empty list.
std::vector<TOwWord> OverusedWordsOfPar(TDoc& Doc, int32_t Par) {
    std::vector<TOwWord> Out;
    const TPar* P = Doc.Par(Par);
    if (!P) return Out;
    const int32_t N = P->Length();
    int32_t I = 0;
    while (I < N) {
        while (I < N && !OwWordChar(P->CharAt(I))) ++I;
        if (I >= N) break;
        int32_t E = I;
        while (E < N && OwWordChar(P->CharAt(E))) ++E;
        TOwWord W;
        W.Par = Par;
        // The language at the first character stands for the whole word, even if it changes
        // further in.
        W.Language = Doc.LanguageAt(Par, I);
        const std::string Raw(reinterpret_cast<const char*>(P->TextBytes().Data) + I, size_t(E - I));
        std::string Folded = NormalizeQuotes(Raw, W.Language);
        // S and F are offsets in the paragraph, A and B the matching ones in the folded text. They
        // move in step, which relies on folding keeping the number of bytes. For "'tis'" at 10 to
        // 15 the span becomes 11 to 14 and the text "tis".
        int32_t S = I, F = E;
        size_t A = 0, B = Folded.size();
        while (A < B && Folded[A] == '\'') ++A, ++S;
        while (B > A && Folded[B - 1] == '\'') --B, --F;
        W.Start = S;
        W.End = F;
        W.Text = Folded.substr(A, B - A);
        // A run made only of apostrophes trims down to nothing and yields no word.
        if (!W.Text.empty()) Out.push_back(std::move(W));
        // The scan goes on from the end of the untrimmed run, so trimmed apostrophes aren't looked
        // at again.
        I = E;
    }
    return Out;
}

bool WordsMatch(const std::string& A, const std::string& B, TOverusedWords_LangData& Data, uint8_t Flags) {
    // Only the low ten bits of the language id are kept, so regional variants compare alike: 1033
    // and 2057 both give 9.
    const uint32_t Lang = MakeLangId(uint16_t(Data.LangId & 0x3FF), 1);
    if (TLexiconCollator::Of(Lang).Compare(A, B) == 0) return true;
    if ((Flags & owInflectedForms) && AreRelatedWordForms(A, B, Lang, Data, nullptr)) return true;
    // The homophone sets come last, the built-in ones before the user's, and only if neither
    // equality nor related forms has matched.
    if (Flags & owHomophones)
        return InSameWordSet(Data, A, B, Data.HomophoneIndex) || InSameWordSet(Data, A, B, Data.CustomHomophoneIndex);
    return false;
}

// A pair is stored as one string "a,b" without blanks, the form CleanOverusedListLines produces.
// Both orders are looked up, so a pair needs to be listed only once. FindRepetition also passes
// whole phrases here.
bool IsIgnoredPair(const std::string& A, const std::string& B, const TOverusedWords_LangData& Data) {
    return Data.IgnoredPairs.IndexOf(A + "," + B) >= 0 || Data.IgnoredPairs.IndexOf(B + "," + A) >= 0;
}

bool InSameWordSet(const TOverusedWords_LangData& Data, const std::string& A, const std::string& B, const TWordList& Index) {
    return !Index.Empty() && InSameGroup(Data, A, B, Index);
}

std::function<void(uint8_t Kind, const std::string& Text)>& OverusedWordsStatusMessage() {
    // One hook serves the whole program. It is empty until something is assigned through the
    // returned reference, so callers must test it before calling it.
    static std::function<void(uint8_t, const std::string&)> Hook;
    return Hook;
}

TRepetitionResult& ShownRepetition() {
    // One record is shared by all documents, so FindRepetition compares its Doc pointer before
    // using the ranges.
    static TRepetitionResult Shown;
    return Shown;
}

// Takes start words one by one from the caret in the chosen direction and compares each with the
// usable words that follow it, up to the distance. Even when searching backwards the comparison
// looks forward; only the order of the start words changes. The first match is grown into a
// phrase, recorded and shown.
bool FindRepetition(TDoc& Doc, bool Next, uint8_t Flags, int32_t MinDistance, bool Quiet) {
    // Header or footer editing is ended before the caret is taken as the starting point.
    if (Doc.EditedHeaderFooter) Doc.ToggleHeaderFooterEditing(Doc.EditedHeaderFooter, Doc.HeaderFooterEditPage, Doc.SavedCaret);
    TRepetitionResult& Shown = ShownRepetition();
    const bool HaveShown = Shown.Shown && Shown.Doc == &Doc;
    TOwText Text(Doc);
    // The word to start from.
    TDocPos From = Doc.Caret;
    // Previous starts from the shown repetition, wherever the caret has moved since.
    if (!Next && HaveShown) From = Shown.First.Start;
    // The shown result leaves the caret at its first word: Next goes on past that
    // word instead of finding the same repetition again.
    if (Next && HaveShown && SamePos(From, Shown.First.Start)) From = Shown.First.End;
    int32_t Par = From.Par, Index = -1;
    if (Par < Text.First()) Par = Text.First(), From.Offset = 0;
    // Past the last story paragraph, Next finds nothing more, while Prev steps back to the last
    // word of the stories.
    if (Par > Text.Last()) Par = Text.Last() + 1;
    if (Par <= Text.Last()) {
        const auto& W = Text.Words(Par);
        // Next: the word starting at the caret, else the one after the word at
        // the caret. Previous: the word before the one at the start.
        Index = Next ? -1 : int32_t(W.size());
        // Index is set one step short, because the main loop moves before it looks. In "one two
        // three" a caret at 4 gives Index 0, so Next begins with "two"; a caret at 5 lies inside
        // "two", gives Index 1 and begins with "three".
        for (int32_t K = 0; K < int32_t(W.size()); ++K) {
            if (Next && (W[size_t(K)].Start >= From.Offset || (W[size_t(K)].Start < From.Offset && W[size_t(K)].End > From.Offset))) {
                Index = W[size_t(K)].Start >= From.Offset ? K - 1 : K;
                break;
            }
            // The first word ending at or after the start position is the one to step back from:
            // with the caret at 4 in "one two three" that is "two", so Prev begins with "one".
            if (!Next && W[size_t(K)].End >= From.Offset) {
                Index = K;
                break;
            }
        }
        // With the caret behind the paragraph's last word, the search has to go on in the next
        // paragraph. An Index of -1 would start this paragraph again from its first word.
        if (Next && Index == -1 && !W.empty() && W.back().End <= From.Offset) Index = int32_t(W.size()) - 1;
    }
    const int32_t Distance = std::clamp(MinDistance, 1, 500);
    for (int32_t Walked = 1;; ++Walked) {
        if (Next ? !Text.Next(Par, Index) : !Text.Prev(Par, Index)) break;
        // A walk through a long text without a repetition can be ended with Esc.
        if (Walked % 512 == 0) {
            ProcessPendingInput();
            if (CancelRequested()) {
                // Cancelling also forgets the shown repetition, and it returns without the message
                // that nothing was found.
                Shown = TRepetitionResult{};
                return false;
            }
        }
        const TOwWord W = Text.At(Par, Index);
        if (!W.Usable() || W.Language == OwNoLanguage || W.Language == 0) continue;
        TOverusedWords_LangData& Data = GetOverusedWordsLangData(W.Language);
        int32_t VP = Par, VI = Index, Seen = 0;
        while (Seen < Distance && Text.Next(VP, VI)) {
            const TOwWord& V = Text.At(VP, VI);
            // Numbers don't use up the distance: in "red 5 red" a distance of 1 still reaches the
            // second "red". The look-ahead also runs on into following paragraphs.
            if (!V.Usable()) continue;
            ++Seen;
            // An ignored pair doesn't end the look-ahead; a later word within the distance may
            // still match.
            if (!WordsMatch(W.Text, V.Text, Data, Flags) || IsIgnoredPair(W.Text, V.Text, Data)) continue;
            TOwOccurrence A{Par, Index, Index}, B{VP, VI, VI};
            bool Grown = false;
            OwGrowPhrase(Doc, Text, A, B, Flags, Grown);
            const TDocRange RA = OwRangeOf(Text, A), RB = OwRangeOf(Text, B);
            const std::string TA = Doc.GetRangeText(RA), TB = Doc.GetRangeText(RB);
            // If the grown phrases are an ignored pair, this start word is given up and the outer
            // loop moves on to the next one.
            if (Grown && IsIgnoredPair(TA, TB, Data)) break;
            Shown = TRepetitionResult{true, &Doc, RA, RB, TA, TB};
            OwShowTwoRanges(Doc, RA, RB);
            return true;
        }
    }
    // Forgetting the last result makes the next search start from the caret.
    Shown = TRepetitionResult{};
    if (!Quiet) ShowInfoBox("No word repetitions.");
    return false;
}

int32_t WordsInRange(TDoc& Doc, const TDocRange& Range) {
    TDocStatistics Stats;
    for (int32_t P = Range.Start.Par; P <= Range.End.Par && P < Doc.ParCount(); ++P) {
        // The first and last paragraphs are cut to the range and those between count whole. From
        // offset 10 of paragraph 2 to offset 5 of paragraph 4, that is the rest of 2, all of 3 and
        // the first five characters of 4.
        const int32_t From = P == Range.Start.Par ? Range.Start.Offset : 0;
        const int32_t To = P == Range.End.Par ? Range.End.Offset : Doc.ParLength(P);
        if (To > From) Doc.CountParPiece(P, From, To, Stats);
    }
    return Stats.Counts[scWords];
}

bool FindOverlongSentence(TDoc& Doc, bool Next, int32_t SentSize, bool Quiet) {
    const TDocRange Stories = Doc.GetTextStoriesRange();
    const int32_t Size = std::clamp(SentSize, 2, 500);
    // A found sentence is left selected, so a repeated call goes on from it instead of from the
    // caret.
    TDocPos At = Doc.HasSelection() ? Doc.Selection->GetRange(0)->Start : Doc.Caret;
    TDocRange S = Doc.GetSentenceAt(At);
    // The sentence at the caret is examined itself only when searching forward without a selection
    // and the caret isn't already past its start. Otherwise the search begins with a neighbouring
    // sentence.
    bool ExamineFirst = !Doc.HasSelection() && Next && ComparePos(S.Start, Doc.Caret) >= 0;
    // Moves R to the neighbouring sentence by trying one position after another until
    // GetSentenceAt gives a different range. Hidden paragraphs are skipped; at the edge of the
    // stories it returns false and leaves R as it was.
    auto Step = [&](TDocRange& R) {
        TDocPos P = Next ? R.End : R.Start;
        for (;;) {
            if (Next) {
                if (P.Offset < Doc.ParLength(P.Par) - 1) ++P.Offset;
                else {
                    do ++P.Par;
                    while (P.Par <= Stories.End.Par && P.Par < Doc.ParCount() && Doc.IsParHidden(P.Par));
                    if (P.Par > Stories.End.Par || P.Par >= Doc.ParCount()) return false;
                    P.Offset = 0;
                }
            } else {
                if (P.Offset > 0) --P.Offset;
                else {
                    do --P.Par;
                    while (P.Par >= Stories.Start.Par && P.Par >= 0 && Doc.IsParHidden(P.Par));
                    if (P.Par < Stories.Start.Par || P.Par < 0) return false;
                    // An empty paragraph gives offset 0 here rather than -1.
                    P.Offset = std::max(0, Doc.ParLength(P.Par) - 1);
                }
            }
            const TDocRange Again = Doc.GetSentenceAt(P);
            if (ComparePos(Again.Start, R.Start) != 0 || ComparePos(Again.End, R.End) != 0) {
                R = Again;
                return true;
            }
        }
    };
    for (;;) {
        // On the first round Step is skipped if the sentence at the caret is to be examined; after
        // that each round moves on first.
        if (!ExamineFirst && !Step(S)) break;
        ExamineFirst = false;
        const int32_t Words = WordsInRange(Doc, S);
        // The limit itself counts as too long: with a size of 30, a sentence of 30 words is
        // reported.
        if (Words >= Size) {
            Doc.Selection->SetSingleRange(S.Start.Par, S.Start.Offset, S.End.Par, S.End.Offset);
            OwShowFinding(Doc, S.Start, S.End);
            // The hook is tested first because calling an empty std::function throws.
            if (OverusedWordsStatusMessage()) OverusedWordsStatusMessage()(2, "Words in sentence: " + std::to_string(Words));
            return true;
        }
    }
    if (!Quiet) ShowInfoBox("No overlong sentences.");
    return false;
}

// ---------------------------------------------------------------------------
// The frequency list

bool BuildFrequencyEntries(TDoc& Doc, uint8_t Flags, std::vector<TFrequencyEntry>& Out, int32_t& Language) {
    // Emptied first, so a false return leaves no old entries behind. The work then goes in stages:
    // read the records, drop the kinds not asked for, group the forms if wanted, sort.
    Out.clear();
    Doc.ComputeWordFrequencies();
    if (!Doc.WordFrequencyList) return false;
    // 1033 is the fallback when no most common language is known. The caller gets the language
    // back because the sort and the unwanted list need it.
    Language = Doc.MostCommonLang ? Doc.MostCommonLang : 1033;
    TOverusedWords_LangData& Data = GetOverusedWordsLangData(Language);
    const uint32_t Lang = MakeLangId(uint16_t(Language & 0x3FF), 1);
    const TLexiconCollator& C = TLexiconCollator::Of(Lang);
    const int32_t RecordSize = int32_t(sizeof(TWordRecord));
    std::vector<TFrequencyEntry> All;
    for (const auto& [Text, Offset] : *Doc.WordFrequencyList) {
        // At Offset lie one record, a four-byte count and then the remaining records. An entry
        // whose first record and count don't fit in the buffer is skipped.
        if (Offset < 0 || Offset + RecordSize + 4 > Doc.WordOccurrences.Size) continue;
        const auto* First = reinterpret_cast<const TWordRecord*>(Doc.WordOccurrences.Data + Offset);
        int32_t Count = 0;
        std::memcpy(&Count, Doc.WordOccurrences.Data + Offset + RecordSize, 4);
        TFrequencyEntry E;
        E.Text = Text;
        E.Count = Count;
        E.Numeral = First->NumberLike != 0;
        E.Phrase = First->Phrase != 0;
        E.Unwanted = First->StopWord != 0 || (!Data.UserWordList.Empty() && Data.UserWordList.IndexOf(Text) >= 0);
        for (int32_t K = 0; K < Count; ++K) {
            // The count sits between the first record and the second. If a record took 16 bytes
            // and Offset were 100, the records would start at 100, 120 and 136, with the count at
            // 116.
            const int32_t At = K == 0 ? Offset : Offset + RecordSize + 4 + (K - 1) * RecordSize;
            if (At + RecordSize > Doc.WordOccurrences.Size) break;
            const auto* R = reinterpret_cast<const TWordRecord*>(Doc.WordOccurrences.Data + At);
            TDocRange Range;
            // Stamp serves as the paragraph number of the occurrence.
            RangeFromOffsets(R->Stamp, R->Start, R->Stamp, R->End, Range);
            E.Occurrences.push_back(Range);
        }
        // Numbers and phrases not asked for are dropped before grouping, so they can't add to a
        // group's count.
        if (E.Numeral && !(Flags & owNumerals)) continue;
        if (E.Phrase && !(Flags & owPhrases)) continue;
        All.push_back(std::move(E));
    }
    // Each word not yet taken starts a group, gathers its forms among the other entries and is
    // merged with them into one entry. Phrases stay out of the groups and are added behind them.
    if (Flags & owGroupInflected) {
        // Each single word's forms: the user's set, the built-in set, or else the generated forms.
        std::unordered_map<std::string, std::vector<size_t>> ByText;
        // Entries that differ only in case share a key, so each key holds a list of indexes.
        for (size_t I = 0; I < All.size(); ++I)
            if (!All[I].Phrase) ByText[C.Lower(All[I].Text)].push_back(I);
        // Collects the words from the sets Word belongs to, asking the user's sets before the
        // built-in ones. An empty result makes Grow fall back on generated forms.
        auto SetForms = [&](const std::string& Word) {
            TWordList L;
            AddGroupWords(Data, Word, 0, L, Data.CustomInflectionIndex, Data.CustomInflections);
            AddGroupWords(Data, Word, 0, L, Data.InflectionIndex, Data.InflectionGroups);
            std::vector<std::string> Forms;
            for (const auto& Item : L.Items) Forms.push_back(Item.Word);
            return Forms;
        };
        // -1 marks an entry not yet taken and 1 one that is; the value doesn't say which group it
        // went to.
        std::vector<int32_t> GroupOf(All.size(), -1);
        std::vector<TFrequencyEntry> Grouped;
        for (size_t N = All.size(); N-- > 0;) {
            if (GroupOf[N] >= 0) continue;
            if (All[N].Phrase) {
                GroupOf[N] = 1;
                continue;
            }
            const int32_t Kind = WordCaseKind(All[N].Text, Lang);
            std::vector<size_t> Members{N};
            GroupOf[N] = 1;
            std::vector<std::string> Caption = SetForms(All[N].Text);
            // Gathers members recursively: a word found through a set is looked up in turn, so
            // overlapping sets flow into one group. Words found through generated forms aren't
            // followed further.
            std::function<void(const std::string&)> Grow = [&](const std::string& Word) {
                std::vector<std::string> Forms = SetForms(Word);
                const bool FromSets = !Forms.empty();
                if (!FromSets) {
                    std::vector<TTaggedWord> Generated;
                    GenerateWordForms(Word, Lang, 0, Generated);
                    for (const TTaggedWord& G : Generated) Forms.push_back(G.Word);
                }
                for (const std::string& F : Forms) {
                    auto It = ByText.find(C.Lower(F));
                    if (It == ByText.end()) continue;
                    for (size_t M : It->second) {
                        if (GroupOf[M] >= 0) continue;
                        // Generated forms must have the same case kind as the word that started
                        // the group; members of a set are taken whatever their case.
                        if (!FromSets && WordCaseKind(All[M].Text, Lang) != Kind) continue;
                        // Marked before the recursion, so that sets pointing at each other can't
                        // loop and no entry joins two groups.
                        GroupOf[M] = 1;
                        Members.push_back(M);
                        if (FromSets) Grow(All[M].Text);
                    }
                }
            };
            Grow(All[N].Text);
            // A word without relatives keeps its own entry unchanged, flags included.
            if (Members.size() == 1) {
                Grouped.push_back(std::move(All[N]));
                continue;
            }
            TFrequencyEntry G;
            G.Count = 0;
            for (size_t M : Members) {
                G.Count += All[M].Count;
                // One unwanted member makes the whole group unwanted.
                G.Unwanted = G.Unwanted || All[M].Unwanted;
                G.Occurrences.insert(G.Occurrences.end(), All[M].Occurrences.begin(), All[M].Occurrences.end());
            }
            // Members were gathered in no text order, while GoToOccurrence needs the occurrences
            // in document order.
            std::sort(G.Occurrences.begin(), G.Occurrences.end(),
                      [](const TDocRange& A, const TDocRange& B) { return ComparePos(A.Start, B.Start) < 0; });
            // The caption: the forms of the word's sets that occur, in set order,
            // then the other members (those with the shortest one's first letter
            // first, shorter first).
            std::vector<std::string> Names;
            std::vector<bool> Named(Members.size(), false);
            for (const std::string& F : Caption)
                for (size_t K = 0; K < Members.size(); ++K)
                    if (!Named[K] && C.Compare(All[Members[K]].Text, F) == 0) {
                        Named[K] = true;
                        Names.push_back(All[Members[K]].Text);
                    }
            std::vector<std::string> Others;
            for (size_t K = 0; K < Members.size(); ++K)
                if (!Named[K]) Others.push_back(All[Members[K]].Text);
            if (!Others.empty()) {
                // For "went", "goes" and "go" the shortest is "go", so words in g come first and
                // the order becomes "go", "goes", "went".
                const std::string Shortest = *std::min_element(Others.begin(), Others.end(), [](const std::string& A, const std::string& B) { return A.size() < B.size(); });
                const std::string Letter = C.Lower(Shortest.substr(0, 1));
                std::sort(Others.begin(), Others.end(), [&](const std::string& A, const std::string& B) {
                    const bool LA = C.Lower(A.substr(0, 1)) == Letter, LB = C.Lower(B.substr(0, 1)) == Letter;
                    if (LA != LB) return LA;
                    if (C.Lower(A.substr(0, 1)) == C.Lower(B.substr(0, 1)) && A.size() != B.size()) return A.size() < B.size();
                    return C.Less(A, B);
                });
                Names.insert(Names.end(), Others.begin(), Others.end());
            }
            // Only the caption is cut to 256 names; the count and the occurrences still cover all
            // members.
            if (Names.size() > 256) Names.resize(256);
            // OwEntryWords splits the caption at this same separator, so the two have to change
            // together.
            for (size_t K = 0; K < Names.size(); ++K) G.Text += (K ? " / " : "") + Names[K];
            Grouped.push_back(std::move(G));
        }
        // Phrases kept their own entries.
        for (size_t I = 0; I < All.size(); ++I)
            if (All[I].Phrase) Grouped.push_back(std::move(All[I]));
        All = std::move(Grouped);
    }
    Out = std::move(All);
    SortFrequencyEntries(Out, Flags, Language);
    return true;
}

void SortFrequencyEntries(std::vector<TFrequencyEntry>& Entries, uint8_t Flags, int32_t Language) {
    const TLexiconCollator& C = TLexiconCollator::Of(MakeLangId(uint16_t(Language & 0x3FF), 1));
    if (Flags & owAlphabetical)
        std::stable_sort(Entries.begin(), Entries.end(), [&](const TFrequencyEntry& A, const TFrequencyEntry& B) { return C.Less(A.Text, B.Text); });
    else
        std::stable_sort(Entries.begin(), Entries.end(), [&](const TFrequencyEntry& A, const TFrequencyEntry& B) {
            // The higher count comes first, and equal counts fall back to alphabetical order.
            if (A.Count != B.Count) return A.Count > B.Count;
            return C.Less(A.Text, B.Text);
        });
    // Has to follow the sort: the stable partition keeps the sorted order within both the unwanted
    // and the other entries.
    if (Flags & owUnwantedOnTop)
        std::stable_partition(Entries.begin(), Entries.end(), [](const TFrequencyEntry& E) { return E.Unwanted; });
}

std::string FrequencyListText(const std::vector<TFrequencyEntry>& Entries) {
    std::string Out;
    for (size_t I = 0; I < Entries.size(); ++I) {
        if (I) Out += "\r\n";
        Out += Entries[I].Text + "\t" + std::to_string(Entries[I].Count);
    }
    return Out;
}

namespace {

// Undoes the joining of a grouped caption: "go / goes" gives "go" and "goes". A caption without
// the separator comes back as a single word.
std::vector<std::string> OwEntryWords(const TFrequencyEntry& Entry) {
    std::vector<std::string> Words;
    size_t B = 0;
    for (;;) {
        const size_t E = Entry.Text.find(" / ", B);
        Words.push_back(Entry.Text.substr(B, E == std::string::npos ? std::string::npos : E - B));
        if (E == std::string::npos) break;
        B = E + 3;
    }
    return Words;
}

} // namespace

bool EntryHasUnwantedWord(const TFrequencyEntry& Entry, int32_t Language) {
    const TOverusedWords_LangData& Data = GetOverusedWordsLangData(Language);
    // One listed word is enough. The user's list is read afresh and Entry.Unwanted isn't
    // consulted, so a word flagged only as a stop word gives false here.
    for (const std::string& W : OwEntryWords(Entry))
        if (Data.UserWordList.IndexOf(W) >= 0) return true;
    return false;
}

void SetEntryUnwanted(TFrequencyEntry& Entry, int32_t Language, bool Unwanted) {
    TOverusedWords_LangData& Data = GetOverusedWordsLangData(Language);
    for (const std::string& W : OwEntryWords(Entry)) {
        // Looked up anew for each word, because adding, sorting and erasing shift the positions in
        // the list.
        const int I = Data.UserWordList.IndexOf(W);
        if (Unwanted && I < 0) {
            Data.UserWordList.Add(W);
            Data.UserWordList.Sort();
        } else if (!Unwanted && I >= 0) {
            Data.UserWordList.Items.erase(Data.UserWordList.Items.begin() + I);
        }
    }
    Entry.Unwanted = Unwanted;
    // Committed once, after all words of the entry are dealt with.
    CommitOverusedWordsData();
}

// Expects the occurrences in document order. With starts at 5, 20 and 40 in one paragraph and the
// caret at 20, Next takes index 2 and Previous index 0; from 40, Next wraps round to 0. The
// comparisons are strict and the caret is left at the start of the one taken, so repeated calls
// move on.
int32_t GoToOccurrence(TDoc& Doc, const std::vector<TDocRange>& Occurrences, bool Next) {
    if (Occurrences.empty()) return -1;
    if (Doc.EditedHeaderFooter) Doc.ToggleHeaderFooterEditing(Doc.EditedHeaderFooter, Doc.HeaderFooterEditPage, Doc.SavedCaret);
    const TDocPos Caret = Doc.Caret;
    int32_t Found = -1;
    if (Next) {
        for (size_t I = 0; I < Occurrences.size() && Found < 0; ++I)
            if (ComparePos(Occurrences[I].Start, Caret) > 0) Found = int32_t(I);
        if (Found < 0) Found = 0;
    } else {
        for (size_t I = Occurrences.size(); I-- > 0 && Found < 0;)
            if (ComparePos(Occurrences[I].Start, Caret) < 0) Found = int32_t(I);
        if (Found < 0) Found = int32_t(Occurrences.size()) - 1;
    }
    const TDocRange& R = Occurrences[size_t(Found)];
    Doc.Selection->SetSingleRange(R.Start.Par, R.Start.Offset, R.End.Par, R.End.Offset);
    OwShowCaretAt(Doc, R.Start);
    Doc.Repaint();
    return Found;
}

void SelectOccurrences(TDoc& Doc, const std::vector<TDocRange>& Occurrences) {
    if (Occurrences.empty()) return;
    if (Doc.EditedHeaderFooter) Doc.ToggleHeaderFooterEditing(Doc.EditedHeaderFooter, Doc.HeaderFooterEditPage, Doc.SavedCaret);
    const TDocRange& F = Occurrences.front();
    Doc.Selection->SetSingleRange(F.Start.Par, F.Start.Offset, F.End.Par, F.End.Offset);
    // The range numbers follow the list, the first occurrence being range 0.
    for (size_t I = 1; I < Occurrences.size(); ++I) Doc.Selection->InsertRange(int32_t(I), Occurrences[I]);
    OwShowFinding(Doc, F.Start, Occurrences.back().End);
}

void MarkAllStatisticsOutOfDate() {
    auto Mark = [](TDoc& D) { D.WordFrequencySerial = UnsetInt32; };
    if (const auto& Each = DefaultSpellcheckHooks().ForEachOpenDoc) Each(Mark);
    // The active document is marked directly too, which covers the case where no hook for the open
    // documents is set. Marking a document twice changes nothing.
    if (TDoc* Doc = ActiveDoc()) Mark(*Doc);
}

namespace {

// Splits at commas and trims spaces, keeping empty parts so that OverusedListLineValid can reject
// them: "a, b,,c" gives "a", "b", "" and "c". An empty line gives one empty part.
std::vector<std::string> OwLineParts(const std::string& Line) {
    std::vector<std::string> Parts;
    size_t B = 0;
    for (;;) {
        const size_t E = Line.find(',', B);
        std::string Part = Line.substr(B, E == std::string::npos ? std::string::npos : E - B);
        const size_t A = Part.find_first_not_of(' '), Z = Part.find_last_not_of(' ');
        Parts.push_back(A == std::string::npos ? std::string() : Part.substr(A, Z - A + 1));
        if (E == std::string::npos) break;
        B = E + 1;
    }
    return Parts;
}

} // namespace

bool OverusedListLineValid(const std::string& Line, int Tag) {
    const std::vector<std::string> Parts = OwLineParts(Line);
    // A comma at the end leaves an empty last part, so "had," fails here.
    if (std::any_of(Parts.begin(), Parts.end(), [](const std::string& P) { return P.empty(); })) return false;
    return Tag == 0 ? Parts.size() == 2 : Parts.size() >= 2;
}

std::vector<std::string> CleanOverusedListLines(const std::vector<std::string>& Lines) {
    std::vector<std::string> Out;
    for (const std::string& Line : Lines) {
        std::string Joined;
        int32_t Words = 0;
        for (const std::string& P : OwLineParts(Line)) {
            if (P.empty()) continue;
            // The comma goes before each kept word but the first. " had , that," becomes
            // "had,that", while "had," keeps only one word and is dropped.
            if (Words++) Joined += ",";
            Joined += P;
        }
        if (Words >= 2) Out.push_back(Joined);
    }
    return Out;
}

} // namespace qv
