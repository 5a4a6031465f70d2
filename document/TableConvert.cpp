// Tables turned into text (kind 77: the cells of a row joined by a separator, or
// each its own paragraph) and text turned into a table (kind 78: paragraphs
// split at a separator into the cells of rows of a given number of columns).
#include "document/TableCells.h"

#include "document/BorderSets.h"
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Editing.h"
#include "document/Formats.h"
#include "document/Par.h"
#include "document/PostEdit.h"
#include "document/RowFormats.h"
#include "document/TabManager.h"
#include "document/TableInsert.h"
#include "document/TableRow.h"
#include "platform/Exception.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace qv {

namespace {

// Converts in place by changing paragraph marks, so the text itself stays in the document. Going
// to text, the chosen rows are walked from the bottom up: each leaves its table level, loses its
// row end and has its cell marks turned into paragraph marks or separators. Going to a table, the
// selection is cut to whole paragraphs and walked downwards, each row getting cell marks, filler
// cells and a row end bound to a new row record. Both directions keep running paragraph counts,
// since the edits shift what lies below, and leave the result selected through the post actions.
TParFormat TvUnsetFormat() {
    TParFormat F;
    for (int N = 0; N < ParAttrCount; ++N) UnsetParFormatField(F, N);
    return F;
}

// Gives a paragraph another end mark. ParLength counts the mark, so it sits at Len - 1; a mark
// that is right already causes no change, and a paragraph of length 0 is skipped.
void TvSetLastCode(TDoc& Doc, int32_t P, uint8_t Code) {
    const int32_t Len = Doc.ParLength(P);
    if (Len > 0 && Doc.Pars[size_t(P)]->CharAt(Len - 1) != Code) Doc.ChangeCharCode(P, Len - 1, Code);
}

// The separator matches its character; "-" also the non-breaking hyphen and the dashes.
bool TvIsSeparator(uint8_t C, uint8_t Separator) {
    if (C == Separator) return true;
    return Separator == '-' && (C == tcNoBreakHyphen || C == tcEmDash || C == tcEnDash);
}

// Splits paragraph P at Offset (a paragraph break goes in there).
void TvSplitAt(TDoc& Doc, int32_t P, int32_t Offset) {
    // The typing formats are refreshed first, as InsertText is handed none. The part before Offset
    // keeps the number P and the rest becomes P + 1, which the callers count on.
    TDocPos At;
    MakePos(P, Offset, At);
    Doc.UpdateTypingFormats(At, true);
    Doc.InsertText(AnsiString("\r"), At, 0);
}

} // namespace

// ---------------------------------------------------------------------------
// Table to text

void TDoc::ConvertTableToText(uint8_t Separator) {
    if (Separator < 32 && Separator != SeparatorTab) Separator = SeparatorParagraph;
    const int32_t Anchor = HasSelection() ? Selection->GetRange(0)->Start.Par : Caret.Par;
    if (!IsTablePar(Anchor)) throw Exception("The caret is not in a table.");
    TDocRange Table;
    GetTableRange(Anchor, Table);
    const int32_t TableStart = Table.Start.Par;
    std::vector<TTableRowPars> Rows = TableRowParsOf(*this, TableStart);
    // 1. The rows: the selected rows when whole rows are selected, else the table.
    std::vector<int32_t> Chosen;
    // Kind 2 is whole rows short of the whole table. Columns, loose cells and a whole table (1, 0
    // and 3) take the other branch, which converts every row.
    if (HasSelection() && GetTableSelectionKind() == 2) {
        TPooledFragment Pieces = SplitFragmentAtRows(*Selection);
        // The pieces come out empty when the selection holds nothing but row ends; the selection's
        // own ranges then name the rows.
        const TCompoundFragment& From = IsFragmentEmpty(Pieces.get()) ? *Selection : *Pieces;
        for (int32_t I = 0; I < From.RangeCount(); ++I)
            for (size_t R = 0; R < Rows.size(); ++R)
                if (From.GetRange(I)->Start.Par >= Rows[R].First && From.GetRange(I)->Start.Par <= Rows[R].End &&
                    std::find(Chosen.begin(), Chosen.end(), int32_t(R)) == Chosen.end())
                    Chosen.push_back(int32_t(R));
    } else {
        for (size_t R = 0; R < Rows.size(); ++R) Chosen.push_back(int32_t(R));
    }
    if (Chosen.empty()) return;
    std::sort(Chosen.begin(), Chosen.end());
    // Checked for all chosen rows before the first edit, so a damaged row stops the conversion
    // with nothing changed yet.
    for (int32_t R : Chosen)
        if (!Rows[size_t(R)].Row || Rows[size_t(R)].Row->Cells.size() != Rows[size_t(R)].Cells.size())
            throw Exception("The table is damaged: a row's cells and its record differ.");
    const int32_t FirstPar = Rows[size_t(Chosen.front())].First;
    int32_t LastPar = FirstPar;
    int32_t Removed = 0;   // paragraphs gone so far (from the rows below)
    {
        // The three switches last until this block closes, so half converted rows are not tidied
        // in between; the NormalizeTable calls stand after the block for that reason.
        TStateSwitchGuard Hold(*this, dsHoldTableNormalize, true);
        TStateSwitchGuard Structural(*this, dsNoTableChecks, true);
        TStateSwitchGuard Clearing(*this, dsTableToText, true);
        int32_t LastRowEnd = Rows[size_t(Chosen.back())].End;
        // Bottom up, because removing row ends and joining cells renumbers the paragraphs below
        // but leaves the rows still to be done where they were.
        for (auto It = Chosen.rbegin(); It != Chosen.rend(); ++It) {
            const TTableRowPars R = Rows[size_t(*It)];
            // 2. Out of the table; with tabs, a stop at every cell's right edge.
            TParFormat F = TvUnsetFormat();
            SetParFormatField(F, paTableLevel, 0);
            if (Separator == SeparatorTab) {
                // Example: right edges 3000, 6000 and 9000 give left aligned stops at those
                // places, so the joined text can keep its columns.
                TTabTable Stops;
                for (const TTableCell& C : R.Row->Cells)
                    if (C.RightEdge != UnsetInt32) TabListAddStop(Stops, PackTabStop(C.RightEdge, tkLeft, tlNone));
                TabListSort(Stops);
                SetParFormatField(F, paTabs, TabManager().InternTabList(Stops));
            }
            TDocRange Whole;
            RangeFromOffsets(R.First, 0, R.End, ParLength(R.End), Whole);
            FormatParagraphs(nullptr, &Whole, F);
            // 3. The row end goes; one that ends the story keeps its place as an
            // ordinary paragraph mark.
            TDocPos A, B;
            MakePos(R.End, 0, A);
            MakePos(R.End, ParLength(R.End), B);
            const int32_t Count = ParCount();
            DeleteFragment(nullptr, A, B, 0);
            // Counted from ParCount, not assumed: a row end that closes its story may stay, and
            // UntableLoneRowEnd then deals with it.
            Removed += Count - ParCount();
            if (Count == ParCount()) UntableLoneRowEnd(*this, R.End);
            // 4. Cell ends become paragraph marks or the separator.
            for (size_t C = R.Cells.size(); C-- > 0;) {
                const int32_t P = R.Cells[C].second;
                TvSetLastCode(*this, P, tcParMark);
                if (Separator == SeparatorParagraph || C + 1 == R.Cells.size()) continue;
                const int32_t Len = ParLength(P);
                // Deleting the mark joins the next cell's text onto P, and the separator takes the
                // offset where the mark stood. Example with tabs: cells at 10, 11 and 12 and the
                // row end at 13 become one paragraph at 10; three paragraphs are gone, so LastPar
                // is 13 - 3 = 10.
                MakePos(P, Len - 1, A);
                MakePos(P, Len, B);
                DeleteFragment(nullptr, A, B, 0);
                MakePos(P, Len - 1, A);
                InsertText(AnsiString(1, char(Separator)), A, 0);
                ++Removed;
            }
        }
        LastPar = LastRowEnd - Removed;
    }
    // 6. What is left of the table above and below is repaired.
    if (LastPar + 1 < ParCount() && IsTablePar(LastPar + 1)) NormalizeTable(LastPar + 1);
    // Comes after the repair below the text, which cannot move FirstPar; repairing above first
    // could make LastPar wrong.
    if (FirstPar > 0 && IsTablePar(FirstPar - 1)) NormalizeTable(FirstPar - 1);
    // 7. The text is selected.
    TPostActions& Post = CurrentPostActions();
    LastPar = std::clamp(LastPar, FirstPar, ParCount() - 1);
    Post.SelectionAfter->SetSingleRange(FirstPar, 0, LastPar, ParLength(LastPar));
    MakePos(FirstPar, 0, Post.CaretAfter);
}

// ---------------------------------------------------------------------------
// Text to table

void TDoc::ConvertTextToTable(int32_t Columns, int32_t RowCount, uint8_t Separator) {
    if (Columns < 1 || Columns > MaxCellsPerRow) throw Exception("A table row holds 1 to 63 cells.");
    if (RowCount < 1) throw Exception("No rows to make.");
    if (Separator < 32 && Separator != SeparatorTab) Separator = SeparatorParagraph;
    if (!HasSelection()) throw Exception("No text is selected.");
    TDocPos Start = Selection->GetRange(0)->Start;
    TDocPos End = Selection->LastRange->End;
    if (IsTablePar(Start.Par) || IsTablePar(End.Par)) throw Exception("The text is in a table already.");
    for (int32_t P = Start.Par; P <= End.Par; ++P)
        if (IsTablePar(P)) throw Exception("The text is in a table already.");
    // A selection that ends at the start of a paragraph leaves that paragraph out.
    if (End.Offset == 0 && End.Par > Start.Par) MakePos(End.Par - 1, ParLength(End.Par - 1), End);
    TStateSwitchGuard Structural(*this, dsNoTableChecks, true);
    // 1. Whole paragraphs, and an ordinary paragraph after them.
    if (End.Offset > 0 && End.Offset < ParLength(End.Par) - 1) TvSplitAt(*this, End.Par, End.Offset);
    // The end was split first, so Start's offset still holds. Example: offsets 2 to 5 of paragraph
    // 8 are selected. The end split leaves 8 ending at 5, this one moves the selected part to 9,
    // and End.Par follows to 9.
    if (Start.Offset > 0 && Start.Offset < ParLength(Start.Par) - 1) {
        TvSplitAt(*this, Start.Par, Start.Offset);
        MakePos(Start.Par + 1, 0, Start);
        End.Par += 1;
    } else if (Start.Offset > 0) {
        MakePos(Start.Par + 1, 0, Start);
    }
    if (Start.Par > End.Par) throw Exception("No text is selected.");
    const int32_t Story = StoryOfPar(Start.Par);
    // Splitting just before the mark leaves an empty paragraph behind the text, for a story whose
    // last paragraph would otherwise become a row end.
    if (End.Par >= LastParOfStory(Story)) TvSplitAt(*this, End.Par, std::max(0, ParLength(End.Par) - 1));
    const int32_t First = Start.Par;
    int32_t Last = End.Par;
    // 2. A section break in the text goes (its two sections become one and the
    // break a paragraph end): a table cannot hold one. Column and page breaks
    // become line breaks.
    for (int32_t P = First; P <= Last; ++P) {
        const int32_t Length = ParLength(P);
        if (Length <= 0 || Pars[size_t(P)]->CharAt(Length - 1) != tcSectionBreak || P + 1 >= ParCount()) continue;
        UpdateSectionRanges();
        TSection* Here = SectionOfPar(P);
        TSection* Next = SectionOfPar(P + 1);
        if (Here && Next && Here != Next) MergeSections(Here, Next);
    }
    for (int32_t P = First; P <= Last; ++P)
        for (int32_t K = 0; K + 1 < ParLength(P); ++K) {
            const uint8_t C = Pars[size_t(P)]->CharAt(K);
            if (C == tcColumnBreak || C == tcPageBreak) ChangeCharCode(P, K, tcLineBreak);
        }
    // 3. The row format: a neighbouring row's, else that of new tables.
    TRowFormatBlock Format;
    // The row above wins over the one below when the text lies between two tables.
    const TTableRow* Neighbour = First > 0 && IsTablePar(First - 1) ? GetTableRow(First - 1)
                                 : Last + 1 < ParCount() && IsTablePar(Last + 1) ? GetTableRow(Last + 1)
                                                                                  : nullptr;
    if (Neighbour && !Neighbour->Cells.empty()) {
        Format = RowFormatOf(*Neighbour);
        // The new rows start no merge and continue none, whatever the neighbour's cells did.
        for (TTableCell& C : Format.Cells) C.Merged = C.FirstMerged = 0;
        if (int32_t(Format.Cells.size()) != Columns) {
            // A copy, as resize can drop the cell it came from. The neighbour's full width is then
            // shared out: left edge 0, right edge 9000 and 3 columns give 3000, 6000 and 9000.
            const TTableCell LastCell = Format.Cells.back();
            Format.Cells.resize(size_t(Columns), LastCell);
            const int32_t L = Format.LeftEdge, Width = LastCell.RightEdge - Format.LeftEdge;
            const bool Known = LastCell.RightEdge != UnsetInt32;
            for (int32_t J = 0; J < Columns; ++J)
                Format.Cells[size_t(J)].RightEdge = Known ? L + MulDiv(Width, J + 1, Columns) : UnsetInt32;
        }
    } else {
        Format = BuiltInTableRow(Columns);
        const std::vector<std::unique_ptr<TTableRow>> Template = LoadDefaultTableRows(nullptr);
        if (!Template.empty()) {
            const TTableRow& T = *Template.front();
            Format.Format.Alignment = T.Format.Alignment;
            Format.LeftEdge = T.LeftEdge;
            Format.PercentWidth = T.PercentWidth;
            Format.Format.PreferredWidth = T.Format.PreferredWidth;
            Format.Format.KeepTogether = T.Format.KeepTogether;
            Format.Format.HeaderRow = T.Format.HeaderRow;
            Format.Format.Height = T.Format.Height;
            Format.Format.Paddings = T.Format.Paddings;
            for (size_t C = 0; C < Format.Cells.size() && !T.Cells.empty(); ++C) {
                const TTableCell& TC = T.Cells[TemplateRowIndex(C, Format.Cells.size(), T.Cells.size())];
                TTableCell& Cell = Format.Cells[C];
                Cell.Format.Paddings = TC.Format.Paddings;
                Cell.Format.VerticalAlign = TC.Format.VerticalAlign;
                Cell.Format.Borders = TC.Format.Borders;
                Cell.Format.Background = TC.Format.Background;
            }
        }
    }
    // 4. Row by row.
    TParFormat InTable = TvUnsetFormat();
    SetParFormatField(InTable, paKeepWithNext, 0);
    SetParFormatField(InTable, paKeepTogether, 0);
    SetParFormatField(InTable, paPageBreakBefore, 0);
    SetParFormatField(InTable, paTableLevel, 1);
    int32_t Cur = First;
    // Stops at whichever runs out first: text beyond RowCount rows stays as ordinary paragraphs
    // below the table, and rows without text are not made.
    for (int32_t Row = 0; Row < RowCount && Cur <= Last; ++Row) {
        int32_t RowLast, Missing;
        if (Separator == SeparatorParagraph) {
            // Example: 7 paragraphs in 3 columns fill rows with 3, 3 and 1, and the last row then
            // misses 2 cells.
            const int32_t Taken = std::min(Columns, Last - Cur + 1);
            RowLast = Cur + Taken - 1;
            Missing = Columns - Taken;
        } else {
            // At most Columns - 1 cuts, so later separators stay as text in the last cell: a,b,c,d
            // in 3 columns gives a, b and c,d.
            std::vector<int32_t> Cuts;
            for (int32_t K = 0; K + 1 < ParLength(Cur) && int32_t(Cuts.size()) < Columns - 1; ++K)
                if (TvIsSeparator(Pars[size_t(Cur)]->CharAt(K), Separator)) Cuts.push_back(K);
            // From the right, so the offsets of the cuts still to be made hold.
            for (auto It = Cuts.rbegin(); It != Cuts.rend(); ++It) {
                TDocPos A, B;
                MakePos(Cur, *It, A);
                MakePos(Cur, *It + 1, B);
                DeleteFragment(nullptr, A, B, 0);
                TvSplitAt(*this, Cur, *It);
            }
            const int32_t Split = int32_t(Cuts.size());
            RowLast = Cur + Split;
            Last += Split;
            Missing = Columns - 1 - Split;
            // Tabs at the start of the last cell go.
            if (Separator == SeparatorTab && Split > 0) {
                int32_t Tabs = 0;
                while (Tabs + 1 < ParLength(RowLast) && Pars[size_t(RowLast)]->CharAt(Tabs) == tcTab) ++Tabs;
                if (Tabs > 0) {
                    TDocPos A, B;
                    MakePos(RowLast, 0, A);
                    MakePos(RowLast, Tabs, B);
                    DeleteFragment(nullptr, A, B, 0);
                }
            }
        }
        TDocRange RowPars;
        RangeFromOffsets(Cur, 0, RowLast, ParLength(RowLast), RowPars);
        FormatParagraphs(nullptr, &RowPars, InTable);
        for (int32_t P = Cur; P <= RowLast; ++P) TvSetLastCode(*this, P, tcCellEnd);
        // Missing cells and the row end after the row's last paragraph.
        const TCharFormat Chars = GetParCharFormat(RowLast, std::max(0, ParLength(RowLast) - 1));
        // Filler cells copy the format of the row's last paragraph, which FormatParagraphs has
        // already put in the table.
        const TParFormat CellFormat = Pars[size_t(RowLast)]->ParFormat;
        TMemory Stream;
        for (int32_t K = 0; K < Missing; ++K) {
            AppendCharFormatItems(Stream, Chars);
            AppendContentItem(Stream, icCellEnd, 0);
            AppendParEndRecord(Stream, CellFormat);
        }
        // The row end in the stream carries this record's reference; that ties the row's
        // paragraphs to their row format.
        TTableRow* New = AddTableRow();
        ApplyRowFormatBlock(*New, Format);
        New->RowNumber = Row;
        AppendCharFormatItems(Stream, Chars);
        AppendContentItem(Stream, icRowEnd, New->Ref());
        AppendParEndRecord(Stream, DefaultTableParFormat);
        TDocPos At;
        // Paragraph RowLast + 1 exists, because step 1 made sure that a paragraph follows the
        // text.
        MakePos(RowLast + 1, 0, At);
        InsertStream(Stream, At, Missing + 1, Story, 0);
        SetSwitch(dsKeepCaretFormat, false);
        // Past the filler cells and the row end: with RowLast 12 and 1 missing cell, the filler is
        // 13, the row end 14 and the next text 15. Last moves by the number of paragraphs
        // inserted.
        Cur = RowLast + Missing + 2;
        Last += Missing + 1;
    }
    // Cur stands right behind the last row made, so this is that row's end.
    const int32_t TableLast = Cur - 1;
    ClearTableCache();
    // 5. Drop caps that no longer qualify, the last paragraph first.
    for (int32_t P = TableLast; P >= First; --P) CheckDropCapsOfPar(P);
    // 6. The new table is selected.
    TPostActions& Post = CurrentPostActions();
    Post.SelectionAfter->SetSingleRange(First, 0, TableLast, ParLength(TableLast));
    MakePos(First, 0, Post.CaretAfter);
    MarkParForRelayout(First);
}

} // namespace qv
