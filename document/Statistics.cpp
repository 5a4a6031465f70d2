// Document statistics: pages, words, sentences, characters, paragraphs, lines,
// notes, tables and pictures over the selection or the whole text. Words and
// sentences are exactly what the text units return, so the count agrees with word
// steps and double-click selection. The live word count of the status bar and the
// word fields use the same counting with the quick settings.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "foundation/Locale.h"
#include "foundation/Constants.h"
#include "foundation/DateFormats.h"
#include "foundation/DialogSupport.h"
#include "foundation/MsgBox.h"
#include "foundation/Utils.h"

#include <algorithm>
#include <filesystem>

namespace qv {

namespace {

// Codes 0 to 10, 15, 16 and 21 to 31 enter neither character count. Every code StSpaceChar accepts
// is accepted here too, so "a b" adds 3 to the count with spaces and 2 to the one without.
bool StCountedChar(uint8_t C) { return (C >= 11 && C <= 14) || (C >= 17 && C <= 20) || C >= 32; }
bool StSpaceChar(uint8_t C) { return C == 11 || C == 18 || C == 19 || C == 20 || C == 32; }

using TStPair = std::pair<int32_t, int32_t>;

// Compares with the last entry alone, so duplicates vanish only when they arrive next to each
// other: 3, 3, 4 keeps two entries, but 3, 4, 3 keeps three. Callers must feed items in document
// order.
template <class T>
void StAddUnlessLast(std::vector<T>& List, const T& Item) {
    if (List.empty() || List.back() != Item) List.push_back(Item);
}

constexpr int32_t StatisticsSoundEvent = 2160;

} // namespace

// One counting run: the lists that de-duplicate what neighbouring ranges share.
struct TStatisticsRun {
    // Out takes characters and pictures directly in both modes. The lists below are filled in full
    // mode, and their sizes reach Out at the end of TDoc::GetStatistics.
    TDoc& Doc;
    TDocStatistics& Out;
    bool Quick;
    bool SkipStructure;
    bool Progress;
    std::vector<int32_t> Pages;
    std::vector<int32_t> Paragraphs;
    std::vector<TStPair> Lines;
    std::vector<TStPair> Words;
    std::vector<TStPair> Sentences;
    std::vector<int32_t> Tables;
    // Paragraph -1 lies in no table, so the first table paragraph met fails the range test and
    // looks up its table.
    TDocRange LastTable{{-1, 0, 0, 0}, {-1, 0, 0, 0}};

    // In full mode a word is known by its paragraph and start offset, so two selected ranges that
    // touch the same word count it once. Quick mode keeps no list and counts it in each range.
    void CountWord(int32_t P, const TDocSpan& W) {
        if (Quick) ++Out.Counts[scWords];
        else StAddUnlessLast(Words, TStPair{P, W.Pos.Offset});
    }

    // A paragraph without lines (no layout has run yet) is broken at its
    // section's text width, so that lines can be counted.
    void EnsureLines(TPar& Par) {
        // The flag alone is not enough: a paragraph marked valid but holding no lines is broken
        // again.
        if ((Par.Flags & pflLinesValid) && !Par.Lines.empty()) return;
        const TSection* S = Doc.PageSectionOfPar(Par.Index);
        Par.InvalidateLines(true, S ? S->PageParams.TextWidth : 9360);
    }

    // Counts the offsets From up to, but not including, To of one paragraph. A missing paragraph
    // or a row end adds nothing to any count.
    void CountPiece(int32_t P, int32_t From, int32_t To) {
        TPar* Par = Doc.Par(P);
        if (!Par) return;
        if (Progress) SetProgressPosition(P);
        if (Doc.IsRowEnd(P)) return;
        const int32_t L = Par->Length();
        // To is clamped first because it is the upper bound for From. With L = 10, a piece 12 to
        // 20 becomes 10 to 10, and the character loop runs zero times.
        To = std::clamp(To, 0, L);
        From = std::clamp(From, 0, To);
        if (!Quick && !SkipStructure) {
            StAddUnlessLast(Paragraphs, P);
            EnsureLines(*Par);
            if (Par->LineCount() > 0) {
                const int32_t First = std::max(0, Par->FindLine(From, 0, false));
                // To may equal L, one past the last offset, so the line is looked up at L - 1 at
                // most: with L = 20 and To = 20, offset 19 decides. The max calls keep both
                // indexes from going negative or crossing.
                const int32_t Last = std::max(First, Par->FindLine(std::min(To, L - 1), 0, false));
                for (int32_t I = First; I <= Last && I < Par->LineCount(); ++I) StAddUnlessLast(Lines, TStPair{P, I});
            }
            // Later paragraphs of the same table skip the lookup while they stay inside LastTable.
            if (Doc.IsTablePar(P) && !(P >= LastTable.Start.Par && P <= LastTable.End.Par)) {
                Doc.GetTableRange(P, LastTable);
                // A table is identified by its first paragraph. The whole list is searched, not
                // just its last entry, because LastTable remembers a single table.
                if (std::find(Tables.begin(), Tables.end(), LastTable.Start.Par) == Tables.end())
                    Tables.push_back(LastTable.Start.Par);
            }
        }
        CountWords(P, From, To, L);
        for (int32_t O = From; O < To; ++O) {
            const uint8_t C = Par->CharAt(O);
            if (C == tcObject) ++Out.Counts[scPictures];
            if (!StCountedChar(C)) continue;
            ++Out.Counts[scCharsWithSpaces];
            if (!StSpaceChar(C)) ++Out.Counts[scCharsWithoutSpaces];
        }
        if (!Quick && !SkipStructure) CountSentences(P, From, To, L);
    }

    // Starts with the word at From, which may begin before the piece, then steps from word start
    // to word start. A later word counts when it starts before To, even if it runs past it.
    void CountWords(int32_t P, int32_t From, int32_t To, int32_t L) {
        TDocSpan W = Doc.GetWordAt(TDocPos{P, From, 0, 0});
        TDocPos Start{P, From, 0, 0};
        int32_t End = From;
        if (W.Count > 0) {
            Start = W.Pos;
            End = W.Pos.Offset + W.Count;
            // Both counts take the first word only when it overlaps the piece.
            if (W.Pos.Offset < To && End > From) CountWord(P, W);
        }
        for (int32_t Guard = 0; Guard <= L; ++Guard) {
            TDocPos R = Doc.NextWordStart(Start);
            // A step that lands no further than the end of the word just taken is repeated from
            // that end, so a stop inside the word is not taken for a new one.
            if (R.Par == P && R.Offset <= End && R.Offset > Start.Offset) {
                Start.Offset = End;
                R = Doc.NextWordStart(Start);
            }
            // Ends the walk at the next paragraph, at To, at the paragraph's last offset, or when
            // the step brought no progress. Guard also limits it to L + 1 rounds.
            if (R.Par != P || R.Offset >= To || R.Offset >= L - 1 || R.Offset <= Start.Offset) break;
            W = Doc.GetWordAt(R);
            Start = R;
            End = R.Offset;
            if (W.Count > 0) {
                CountWord(P, W);
                Start = W.Pos;
                End = W.Pos.Offset + W.Count;
            }
        }
    }

    void CountSentences(int32_t P, int32_t From, int32_t To, int32_t L) {
        // A piece that begins at the last offset or beyond holds no sentence text, which also
        // covers paragraphs of length 0 or 1.
        if (From >= L - 1) return;
        TDocPos Pos{P, From, 0, 0};
        TDocPos PreviousStart = Pos;
        bool First = true;
        for (int32_t Guard = 0; Guard <= L; ++Guard) {
            const TDocRange S = Doc.GetSentenceAt(Pos);
            if (IsRangeEmpty(S)) break;
            // Each later sentence must start after the one before, or the loop would stay in
            // place. The first is exempt because it may start at or before From, where
            // PreviousStart begins.
            if (!First && ComparePos(S.Start, PreviousStart) <= 0) break;
            if (S.Start.Offset >= To || S.End.Offset <= From) break;
            if (!Doc.GetRangeText(S).empty()) StAddUnlessLast(Sentences, TStPair{P, S.Start.Offset});
            PreviousStart = S.Start;
            First = false;
            Pos = Doc.NextWordStart(S.End);
            if (Pos.Par != P) break;
        }
    }
};

// Runs TStatisticsRun over each paragraph of the selection, or of the whole text when nothing is
// selected, then turns its lists into counts. With dsQuickWordCount on, just words, characters and
// pictures are filled and the other counts keep their reset values.
void TDoc::GetStatistics(bool ShowProgress, TDocStatistics& Out) {
    const bool Quick = Switch(dsQuickWordCount);
    // Pages are counted from the positions LocatePos finds below, so the pagination has to be
    // complete first.
    if (!Quick) PaginateAll();
    Out = TDocStatistics{};
    TStatisticsRun Run{*this, Out, Quick, Switch(dsSkipStructureCounts), ShowProgress && !ProgressSuppressed()};

    TPooledFragment Fragment = AcquirePooledFragment();
    if (HasSelection()) {
        Fragment->AssignMemory(*Selection);
    } else {
        const int32_t Last = LastParOfStory(stEndnotes);
        Fragment->SetSingleRange(0, 0, Last, ParLength(Last));
    }
    const int32_t Ranges = Fragment->RangeCount();
    if (Run.Progress)
        BeginProgress(Fragment->GetRange(Ranges - 1)->End.Par - Fragment->GetRange(0)->Start.Par + 1,
                      "Preparing statistics...");
    if (!Quick) LocatePos(Fragment->GetRange(Ranges - 1)->End, 0);

    for (int32_t I = 0; I < Ranges; ++I) {
        // A copy, because LocatePos is applied to its ends and their Page values are read right
        // after.
        TDocRange R = *Fragment->GetRange(I);
        if (!Quick && PageCount() > 0) {
            LocatePos(R.Start, 0);
            LocatePos(R.End, 0);
            // Ranges on pages 3 to 4 and 4 to 5 add 3, 4 and 5: the shared page counts once.
            for (int32_t Pg = R.Start.Page; Pg <= R.End.Page; ++Pg) StAddUnlessLast(Run.Pages, Pg);
        }
        for (int32_t P = R.Start.Par; P <= R.End.Par; ++P) {
            // A range from paragraph 2, offset 5, to paragraph 4, offset 3, gives three pieces:
            // the rest of 2 from offset 5, all of 3, and offsets 0 to 3 of 4.
            const int32_t From = P == R.Start.Par ? R.Start.Offset : 0;
            const int32_t To = P == R.End.Par ? R.End.Offset : ParLength(P);
            Run.CountPiece(P, From, To);
        }
    }

    if (!Quick) {
        Out.Counts[scWords] = int32_t(Run.Words.size());
        Out.Counts[scPages] = int32_t(Run.Pages.size());
        Out.Counts[scParagraphs] = int32_t(Run.Paragraphs.size());
        Out.Counts[scLines] = int32_t(Run.Lines.size());
        Out.Counts[scSentences] = int32_t(Run.Sentences.size());
        RebuildFieldIndex();
        for (const auto& F : Fields) {
            // A note counts when its reference mark starts inside the counted text, wherever the
            // note's own text lies.
            if (F->Kind != fkNoteRef || !FragmentContainsPos(F->Range.Start, *Fragment)) continue;
            const bool Endnote = F->LinkedField ? F->LinkedField->IsEndnote != 0 : F->IsEndnote != 0;
            ++Out.Counts[Endnote ? scEndnotes : scFootnotes];
        }
        Out.Counts[scTables] = int32_t(Run.Tables.size());
        Out.Counts[scFileSize] = RememberedFileSize;
        Out.Counts[scFormatId] = FormatId;
    }
    if (Run.Progress) EndProgress(true);
}

// Adds to Out without clearing it, so a caller can sum several pieces but must start from an
// initialised record. A word that overlaps two pieces is counted by both calls.
void TDoc::CountParPiece(int32_t P, int32_t From, int32_t To, TDocStatistics& Out) {
    TStatisticsRun Run{*this, Out, true, true, false};
    Run.CountPiece(P, From, To);
}

void TDoc::ShowStatistics() {
    TDocStatistics S;
    GetStatistics(true, S);
    const auto& C = S.Counts;

    // An id outside the name table gives an empty name instead of an index past its end.
    std::string Format = FormatId >= 0 && FormatId < int32_t(DocFormatNames.size()) ? DocFormatNames[size_t(FormatId)] : "";
    if (FormatId == 6 && TextEncoding >= 0 && TextEncoding < int32_t(TextEncodingNames.size()))
        Format += std::string(" / ") + TextEncodingNames[size_t(TextEncoding)];

    std::string Size;
    if (Switch(dsUntitled) || DocFileName.empty()) {
        Size = "(unsaved document)";
    } else {
        // A document opened from memory reports its remembered size. Otherwise the size is read
        // from disk now, and a failed read shows as 0 bytes.
        int64_t Bytes = RememberedFileSize;
        if (!OpenedFromMemory) {
            std::error_code Error;
            const auto OnDisk = std::filesystem::file_size(DocFileName, Error);
            Bytes = Error ? 0 : int64_t(OnDisk);
        }
        Size = FormatGroupedNumber(double(std::max<int64_t>(0, Bytes))) + " bytes";
    }

    auto G = [](int32_t N) { return FormatGroupedNumber(double(N)); };
    std::string Text;
    if (ViewMode == 0) Text += "Pages: " + G(C[scPages]) + "\r";
    Text += "Words: " + G(C[scWords]) + "\rSentences: " + G(C[scSentences]) +
            "\rChar. (without spaces): " + G(C[scCharsWithoutSpaces]) + "\rChar. (with spaces): " +
            G(C[scCharsWithSpaces]) + "\rParagraphs: " + G(C[scParagraphs]) + "\rLines: " + G(C[scLines]) +
            "\rFootnotes: " + std::to_string(C[scFootnotes]) + "\rEndnotes: " + std::to_string(C[scEndnotes]) +
            "\rTables: " + std::to_string(C[scTables]) + "\rPictures: " + std::to_string(C[scPictures]) +
            "\r\r\rFile size: " + Size + "\rFormat: " + Format;

    std::vector<std::string> Dates;
    auto When = [](TDateTime T) { return std::string(DateTimeToLocaleText(T)); };
    Dates.push_back("Created: " + When(DocProps.CreationTime));
    // Left out when no revision time is stored or when it equals the creation time.
    if (DocProps.RevisionTime != 0 && DocProps.RevisionTime != DocProps.CreationTime)
        Dates.push_back("Modified: " + When(DocProps.RevisionTime));
    if (!Switch(dsUntitled) && !DocFileName.empty())
        Dates.push_back("Last saved by: " + WideToUtf8(DocProps.LastAuthor.empty() ? DocProps.Author : DocProps.LastAuthor));
    if (DocProps.PrintTime != 0) Dates.push_back("Last printed: " + When(DocProps.PrintTime));
    if (!Dates.empty()) {
        Text += "\r\r";
        for (size_t I = 0; I < Dates.size(); ++I) Text += (I ? "\r" : "") + Dates[I];
    }
    if (FormatId != 6 && DocProps.RevisionNumber > 0) Text += "\rRevision number: " + std::to_string(DocProps.RevisionNumber);

    std::string Caption = "Document Statistics";
    // A selection decides the caption even while a header or footer is being edited.
    if (HasSelection()) {
        Text = "Selected fragments: " + std::to_string(Selection->RangeCount()) + "\r" + Text;
        Caption = "Selection Statistics";
    } else if (EditedHeaderFooter) {
        Caption = "Header/Footer Statistics";
    }
    PlayEventSound(StatisticsSoundEvent);
    MessageDlgInfo.Caption = Caption;
    ShowMessageBox(Text, mkPlain, mbsOK);
}

} // namespace qv
