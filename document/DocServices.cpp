// Services a document gives the proofing tools and the writing statistics: the
// state of its background spelling scan, the misspelt word at the caret, the time
// spent editing, its most common language and the word-frequency pass behind the
// overused-words check.
#include "document/Doc.h"
#include "document/Line.h"
#include "document/Par.h"
#include "foundation/Constants.h"
#include "foundation/DateFormats.h"
#include "foundation/Options.h"
#include "foundation/OverusedWords.h"
#include "platform/Locale.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

// ---------------------------------------------------------------------------
// Spelling state

void TDoc::RestartSpellScan() {
    // Nothing is reset when background spelling is off for this document or the dispatcher test
    // fails, so a scan under way keeps its state.
    if (Switch(dsNoBackgroundSpelling) || !IsDispatcherDocument(*this)) return;
    SpellScanBytes = {};
    // Marks from a phase 1 scan are flagged as out of date here. RepaintSpellMarks clears the flag
    // and repaints once the phase is no longer 1, which the next statement already brings about.
    if (SpellScanPhase == 1) SetSwitch(dsSpellMarksStale, true);
    SpellScanPhase = 5;
    SpellScanStart = 0;
    // While a header or footer is being edited the scan begins at that story's first paragraph
    // instead of paragraph 0.
    if (EditedHeaderFooter) {
        const TDocRange R = GetEditedHeaderFooterRange();
        SpellScanStart = R.Start.Par;
    }
    // UnsetInt32 as the paragraph means that no scan position has been reached yet.
    SpellScanPos = TDocPos{UnsetInt32, 0, 0, 0};
    MisspeltWordKnown = false;
    RequestUIUpdate();
}

void TDoc::RepaintSpellMarks() {
    if (SpellScanPhase == 1) return;
    SetSwitch(dsSpellMarksStale, false);
    Paint(nullptr, nullptr);
}

// Looks up the word at the caret through the proofing hook and notes the time. Without a hook the
// word found earlier stays in force, and the rest works on that one. Does nothing unless bit 0x80
// of the spelling flags is set.
void TDoc::UpdateMisspeltWordAtCaret(bool Repaint) {
    if (!(Options.SpellcheckFlags2 & 0x80)) return;
    if (ProofingQueries().FindWordFrom) {
        // The switch is on just for the hook's call and goes back when the guard leaves this
        // block.
        TStateSwitchGuard Finding(*this, dsFindWordAtCaret, true);
        int32_t Start = 0;
        uint16_t Lang = 0;
        const int32_t Length = ProofingQueries().FindWordFrom(*this, Caret.Par, Caret.Offset, Start, Lang);
        MisspeltWordAtCaret = TMisspeltWord{};
        MisspeltWordAtCaret.Par = Caret.Par;
        MisspeltWordAtCaret.Offset = Start;
        MisspeltWordAtCaret.Length = std::max(0, Length);
        MisspeltWordAtCaret.LangId = Lang;
        // A length of zero or less means that no misspelt word was found. The record is still
        // filled in, with length 0, so readers must test this flag first.
        MisspeltWordKnown = Length > 0;
    }
    if (!MisspeltWordKnown) return;
    TPar* P = Par(MisspeltWordAtCaret.Par);
    if (Repaint && P && P->IsLaidOut()) {
        const int32_t WordLine = P->FindLine(MisspeltWordAtCaret.Offset, 0, false);
        const int32_t CaretLine = Caret.Line;
        // Only a word that starts on a line above the caret's needs this repaint. Caret.Line may
        // be out of step with the present layout, so the line before it is checked against the
        // line count before it is used as an index.
        if (WordLine >= 0 && WordLine < CaretLine && CaretLine - 1 < P->LineCount()) {
            TDocRange R;
            RangeFromOffsets(MisspeltWordAtCaret.Par, MisspeltWordAtCaret.Offset, MisspeltWordAtCaret.Par,
                             P->Lines[size_t(CaretLine - 1)]->EndOffset(), R);
            RepaintFragment(nullptr, &R);
        }
    }
    MisspeltWordTime = GetTickCount31();
}

// ---------------------------------------------------------------------------
// Editing time and writing data

void TDoc::AccumulateEditTime() { AccumulateEditTimeAt(GetTickCount31()); }

// Adds the time since the last edit to EditingTime, in milliseconds. Ticks are kept to 31 bits and
// a LastEditTick of 0 stands for no edit yet.
void TDoc::AccumulateEditTimeAt(uint32_t Now) {
    Now &= 0x7FFFFFFF;
    // A pause longer than 30 seconds, and the first edit, count as one second.
    const uint32_t Gap = (Now - LastEditTick) & 0x7FFFFFFF;
    // Masking the difference keeps it right when the tick count wraps: from 0x7FFFFFF0 to 0x10 the
    // gap is 0x20, that is 32 ms.
    if (LastEditTick != 0 && Gap <= 30000) EditingTime += double(Gap);
    else EditingTime += 1000;
    LastEditTick = Now;
}

// Keeps one entry per file path and overwrites its values as a whole: seconds of editing,
// characters typed and today's day number. A document without a file name has no key to store
// under and is skipped.
void TDoc::StoreWritingData() {
    if (DocFileName.empty()) return;
    auto& Data = OptionsHolder().WritingData;
    auto It = std::find_if(Data.begin(), Data.end(), [this](const TWritingDataEntry& E) { return E.Path == DocFileName; });
    if (It == Data.end()) {
        Data.push_back(TWritingDataEntry{DocFileName, {}});
        // The iterator is taken anew because push_back may have moved the entries.
        It = Data.end() - 1;
    }
    It->Values = {int32_t(std::llround(EditingTime * 0.001)), TypedCharCount, DateToDayCount(CurrentDateTime())};
}

// ---------------------------------------------------------------------------
// Languages

int32_t TDoc::MostCommonLanguage() {
    // Stays on for the whole walk, so that every GetParCharFormat call below runs under it, and is
    // put back on return.
    TStateSwitchGuard Stored(*this, dsStoredFormat, true);
    struct TCount {
        int32_t Lang;
        int32_t Count;
        int32_t FirstMet;   // order in the backward walk
    };
    std::vector<TCount> Counts;
    int32_t Order = 0;
    for (int32_t I = LastParOfStory(stEndnotes); I >= 0; --I) {
        const int32_t Lang = GetParCharFormat(I, 0)[csLanguage];
        auto It = std::find_if(Counts.begin(), Counts.end(), [Lang](const TCount& C) { return C.Lang == Lang; });
        if (It == Counts.end()) Counts.push_back({Lang, 1, Order++});
        else ++It->Count;
    }
    // Reached with no paragraph counted; the document's default format then supplies the language.
    if (Counts.empty()) return DefaultCharFormat[csLanguage];
    // Between equal counts the language met nearer the document's start wins.
    const auto Best = std::max_element(Counts.begin(), Counts.end(), [](const TCount& A, const TCount& B) {
        // FirstMet grows towards the start, so a tie goes to the language whose last paragraph
        // comes earlier. For paragraphs A, B, B, A the walk meets A first (0) and then B (1); both
        // count 2 and B wins.
        return A.Count != B.Count ? A.Count < B.Count : A.FirstMet < B.FirstMet;
    });
    return Best->Lang;
}

// ---------------------------------------------------------------------------
// Find start

void TDoc::RememberFindStartPos() {
    // The first call after ForgetFindStartPos fixes the position. Later calls leave it alone, so
    // repeated searches keep the place where the first one began.
    if (FindStart.Start.Par != UnsetInt32) return;
    FindStart.Start = Caret;
    FindStart.End = Caret;
}

// Resetting the paragraph is enough, as it is the one field RememberFindStartPos tests.
void TDoc::ForgetFindStartPos() { FindStart.Start.Par = UnsetInt32; }

// ---------------------------------------------------------------------------
// Word frequencies

namespace {

// Entries must be written in the form FoldWordCase returns, because WfIsStopWord folds the word it
// is given but not this list.
const char* const RejectedEnglishWords[] = {"a", "and", "or", "that", "the", "to"};

bool WfIsStopWord(const AnsiString& Word) {
    const AnsiString W = FoldWordCase(Word);
    return std::any_of(std::begin(RejectedEnglishWords), std::end(RejectedEnglishWords),
                       [&W](const char* S) { return W == S; });
}

// Points into the word lists of the paragraphs and owns nothing, so those lists must not be
// rebuilt while entries are in use.
struct TWfEntry {
    const AnsiString* Text;
    const TWordRecord* Record;
};

// The text is widened first so that letters outside ASCII are judged too.
bool WfHasCapital(const AnsiString& Text) {
    for (char16_t C : AnsiToWide(Text))
        if (IsCharUpperW(C)) return true;
    return false;
}

// One distinct word or phrase, compared without regard to case. Offset is the byte position of its
// first record in WordOccurrences; an offset, unlike a pointer, stays valid when that buffer is
// resized.
struct TWfGroup {
    const AnsiString* Text;
    int32_t First;      // index of its first entry among the sorted entries
    int32_t Count;
    bool Phrase;
    bool Dropped = false;
    bool Kept = false;  // a listed word: never dropped
    int32_t Offset = -1;
};

} // namespace

// Judges a phrase by its first and last words: a stop word at either end rejects it, so "out of
// the" goes because of "the". A phrase starting with "to" is treated more mildly, see below.
bool IsRejectedEnglishPhrase(const AnsiString& Phrase) {
    auto IsWordChar = [](char C) { return !WordSeparators.Contains(uint8_t(C)); };
    size_t FirstEnd = 0;
    while (FirstEnd < Phrase.size() && IsWordChar(Phrase[FirstEnd])) ++FirstEnd;
    size_t LastStart = Phrase.size();
    while (LastStart > 0 && IsWordChar(Phrase[LastStart - 1])) --LastStart;
    const AnsiString First = Phrase.substr(0, FirstEnd);
    const AnsiString Last = Phrase.substr(LastStart);
    // With at least two words after "to", the last word alone decides. "to go home" stays, "to go
    // to" is rejected, and "to go" has one word after "to", so it falls through and is rejected
    // for its first word.
    if (FoldWordCase(First) == "to" && FirstEnd < Phrase.size() && Phrase[FirstEnd] == ' ') {
        int32_t WordsAfter = 0;
        bool InWord = false;
        for (size_t I = FirstEnd; I < Phrase.size(); ++I) {
            const bool W = IsWordChar(Phrase[I]);
            // A word is counted at each change from separator to word character; the walk starts
            // on the space after "to".
            if (W && !InWord) ++WordsAfter;
            InWord = W;
        }
        if (WordsAfter > 1) return WfIsStopWord(Last);
    }
    return WfIsStopWord(First) || WfIsStopWord(Last);
}

// Builds WordFrequencyList, pairs of a text and an offset into WordOccurrences. It collects the
// words of the visible paragraphs, sorts them, groups equal ones, drops unwanted phrases and
// stores the rest in collation order. The old result is reused while both undo serials are
// unchanged.
void TDoc::ComputeWordFrequencies() {
    if (WordFrequencyList && WordFrequencySerial == LastOperationSerial() &&
        WordFrequencyRedoSerial == NextRedoSerial())
        return;
    // Invalid until the very end, so a pass that is broken off cannot be taken for a current
    // result.
    WordFrequencySerial = UnsetInt32;
    BeginProgress(410, "Retrieving word frequencies... Press Esc to cancel.");
    // On cancel the list and the occurrences go together, since the list's offsets mean nothing
    // without the buffer. The caller must return at once when this gives true.
    auto Cancelled = [this] {
        if (!CancelRequested()) return false;
        EndProgress(false);
        WordFrequencyList.reset();
        WordOccurrences.Clear();
        return true;
    };

    // Word lists of the visible paragraphs, from the last to the first.
    const int32_t Last = LastParOfStory(stEndnotes);
    std::vector<int32_t> Visible;
    int64_t Total = 0;
    for (int32_t I = Last; I >= 0; --I) {
        if (I % 50 == 0) {
            ProcessPendingInput();
            if (Cancelled()) return;
            SetProgressPosition(int32_t(int64_t(Last - I) * 100 / std::max(1, Last)));
        }
        if (IsParHidden(I)) continue;
        TPar& P = *Pars[size_t(I)];
        P.BuildWordList(I);
        Total += P.Side().WordList->Count();
        Visible.push_back(I);
    }

    std::vector<TWfEntry> Entries;
    Entries.reserve(size_t(Total));
    // Pointers are collected only now, after every word list has been built. The order of
    // collection does not matter, as the sort below settles it completely.
    for (int32_t I : Visible) {
        const TParWordList& WL = *Pars[size_t(I)]->Side().WordList;
        for (int32_t K = WL.Count() - 1; K >= 0; --K) Entries.push_back({&WL.Words[size_t(K)].Text, &WL.Record(K)});
    }
    if (Cancelled()) return;
    // Equal texts ignoring case meet; inside a group the occurrences run by
    // paragraph, then offset, so the first is the first in the document.
    std::sort(Entries.begin(), Entries.end(), [](const TWfEntry& A, const TWfEntry& B) {
        const int C = CompareFoldedWords(*A.Text, *B.Text);
        if (C != 0) return C < 0;
        if (A.Record->Stamp != B.Record->Stamp) return A.Record->Stamp < B.Record->Stamp;
        return A.Record->Start < B.Record->Start;
    });
    SetProgressPosition(300);
    if (Cancelled()) return;

    // Grouping: one first record with the count, then the other occurrences.
    std::vector<TWfGroup> Groups;
    WordOccurrences.Clear();
    const int32_t RecordSize = int32_t(sizeof(TWordRecord));
    // Room for the worst case, where each entry is a group of its own and needs a record and a
    // 4-byte count. Five entries in three groups use five records and 12 bytes, and the buffer is
    // cut to that afterwards.
    WordOccurrences.SetSize(int32_t(std::min<int64_t>(Total * RecordSize + 4 * Total, 0x7FFFFFFF)));
    int32_t Used = 0;
    for (size_t I = 0; I < Entries.size();) {
        size_t J = I + 1;
        while (J < Entries.size() && CompareFoldedWords(*Entries[I].Text, *Entries[J].Text) == 0) ++J;
        if (!Entries[I].Text->empty()) {
            // The group shows a form the text writes in lower case when it has
            // one: a capital that only starts a sentence ("A", "At") is no part
            // of the word.
            const AnsiString* Shown = Entries[I].Text;
            for (size_t K = I; K < J; ++K)
                if (!WfHasCapital(*Entries[K].Text)) {
                    Shown = Entries[K].Text;
                    break;
                }
            TWfGroup G{Shown, int32_t(I), int32_t(J - I), Entries[I].Record->Phrase != 0};
            // Layout of a group: the first record, the 4-byte count of all occurrences, then the
            // other records. Occurrence below reads by the same layout.
            G.Offset = Used;
            std::memcpy(WordOccurrences.Data + Used, Entries[I].Record, size_t(RecordSize));
            // Set on the copy in the buffer; the paragraph's own record is left as it was.
            reinterpret_cast<TWordRecord*>(WordOccurrences.Data + Used)->StopWord = 0;
            Used += RecordSize;
            const int32_t Count = G.Count;
            std::memcpy(WordOccurrences.Data + Used, &Count, 4);
            Used += 4;
            for (size_t K = I + 1; K < J; ++K) {
                std::memcpy(WordOccurrences.Data + Used, Entries[K].Record, size_t(RecordSize));
                Used += RecordSize;
            }
            Groups.push_back(G);
        }
        I = J;
    }
    WordOccurrences.SetSize(Used);
    if (Cancelled()) return;

    MostCommonLang = MostCommonLanguage();
    TOverusedWords_LangData& LangData = GetOverusedWordsLangData(MostCommonLang);
    const bool English = PrimaryLangId(uint32_t(MostCommonLang)) == 9;
    for (TWfGroup& G : Groups) {
        // A word on the user's list is marked in its first record and kept, even when it is a
        // phrase that occurs once.
        if (!LangData.UserWordList.Empty() && LangData.UserWordList.IndexOf(*G.Text) >= 0) {
            G.Kept = true;
            reinterpret_cast<TWordRecord*>(WordOccurrences.Data + G.Offset)->StopWord = 1;
        } else if (G.Phrase && (G.Count == 1 || (English && IsRejectedEnglishPhrase(*G.Text)))) {
            G.Dropped = true;
        }
    }

    // The list in the user's collation order; the repeated phrases are then
    // examined from the last entry to the first.
    std::vector<int32_t> Order;
    // Indexed by group number, like Order's values, so the sort can look up keys while it moves
    // the numbers about.
    std::vector<std::string> Keys(Groups.size());
    const uint16_t UserLang = GetUserDefaultLangID();
    for (int32_t I = 0; I < int32_t(Groups.size()); ++I) {
        if (Groups[size_t(I)].Dropped) continue;
        Keys[size_t(I)] = CollationSortKey(UserLang, AnsiToWide(*Groups[size_t(I)].Text), true);
        Order.push_back(I);
    }
    std::stable_sort(Order.begin(), Order.end(), [&Keys](int32_t A, int32_t B) { return Keys[size_t(A)] < Keys[size_t(B)]; });

    auto GroupOf = [&Groups](const AnsiString& Text) -> TWfGroup* {
        // Binary search works because the groups were appended in CompareFoldedWords order. The
        // form shown for a group does not matter, as all its forms compare equal.
        auto It = std::lower_bound(Groups.begin(), Groups.end(), Text,
                                   [](const TWfGroup& G, const AnsiString& T) { return CompareFoldedWords(*G.Text, T) < 0; });
        return It != Groups.end() && CompareFoldedWords(*It->Text, Text) == 0 ? &*It : nullptr;
    };
    auto Occurrence = [this](const TWfGroup& G, int32_t Rank) -> const TWordRecord& {
        const int32_t RecordSize = int32_t(sizeof(TWordRecord));
        // Ranks above 0 lie behind the count: rank 1 starts one record and 4 bytes after the
        // offset, rank 2 two records and 4 bytes.
        const int32_t At = G.Offset + (Rank == 0 ? 0 : RecordSize + 4 + (Rank - 1) * RecordSize);
        return *reinterpret_cast<const TWordRecord*>(WordOccurrences.Data + At);
    };
    // Whether every occurrence of G lies inside the occurrence of H of the same rank.
    auto CoveredBy = [&](const TWfGroup& G, const TWfGroup& H) {
        // H must have at least as many occurrences as G, or the read would run into the next
        // group; Covers checks this before calling.
        for (int32_t R = 0; R < G.Count; ++R) {
            const TWordRecord& A = Occurrence(G, R);
            const TWordRecord& B = Occurrence(H, R);
            if (A.Stamp != B.Stamp || A.Start < B.Start || A.End > B.End) return false;
        }
        return true;
    };
    const int32_t OrderCount = int32_t(Order.size());
    // Drops a phrase that is merely part of a longer one. If "as soon" and "as soon as" both occur
    // three times at the same places, "as soon" goes; with a fourth "as soon" elsewhere it stays.
    for (int32_t N = OrderCount - 1; N >= 0; --N) {
        TWfGroup& G = Groups[size_t(Order[size_t(N)])];
        if (!G.Phrase || G.Kept || G.Dropped) continue;
        const TWordRecord& First = Occurrence(G, 0);
        // Stamp is the paragraph's index, so it leads back to the word list that holds the first
        // occurrence.
        const TParWordList& WL = *Pars[size_t(First.Stamp)]->Side().WordList;
        const int32_t K = WL.IndexOf(*G.Text, First.Start);
        if (K >= 0) {
            const int32_t Sentence = WL.Words[size_t(K)].Sentence;
            auto Covers = [&](int32_t M) -> int {   // -1 stop the walk, 1 covered, 0 go on
                const TWordRecord& R = WL.Record(M);
                if (R.Start > First.Start || WL.Words[size_t(M)].Sentence != Sentence) return -1;
                if (R.End < First.End || WL.Words[size_t(M)].Text.size() <= G.Text->size()) return 0;
                const TWfGroup* H = GroupOf(WL.Words[size_t(M)].Text);
                // A dropped phrase cannot cover another, otherwise both might vanish from the
                // list.
                if (!H || H->Dropped || H->Count < G.Count) return 0;
                return CoveredBy(G, *H) ? 1 : 0;
            };
            bool Covered = false;
            // Backwards come entries starting at or before this one, up to the start of the
            // sentence.
            for (int32_t M = K - 1; M >= 0 && !Covered; --M) {
                const int C = Covers(M);
                if (C < 0) break;
                Covered = C == 1;
            }
            // Forwards, entries with the same start can still cover it; the first one starting
            // later ends the walk.
            for (int32_t M = K + 1; M < WL.Count() && !Covered; ++M) {
                const int C = Covers(M);
                if (C < 0) break;
                Covered = C == 1;
            }
            G.Dropped = Covered;
        }
        if (N % 50 == 0) {
            ProcessPendingInput();
            if (Cancelled()) return;
            SetProgressPosition(300 + int32_t(int64_t(OrderCount - N) * 100 / std::max(1, OrderCount)));
        }
    }

    auto List = std::make_unique<std::vector<std::pair<AnsiString, int32_t>>>();
    List->reserve(Order.size());
    for (int32_t I : Order)
        if (!Groups[size_t(I)].Dropped) List->emplace_back(*Groups[size_t(I)].Text, Groups[size_t(I)].Offset);
    // The serials are stored after the list is in place, which makes the result valid for the
    // check at the top.
    WordFrequencyList = std::move(List);
    WordFrequencySerial = LastOperationSerial();
    WordFrequencyRedoSerial = NextRedoSerial();
    EndProgress(true);
}

} // namespace qv
