// Pastes into tables: copied rows as new rows, copied columns as new columns,
// cells over cells, content into each selected cell or each range of a multiple
// selection, text spread over selected cells, and a column block pasted line by
// line. Each is a step of the paste's operation; row records change through one
// row-format step, so undo restores the cells and the table together.
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Editing.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/TableRow.h"
#include "document/UndoSteps.h"
#include "files/DocFormats.h"

#include <algorithm>

namespace qv {

namespace {

using TPtPasteRow = TTableRowPars;

bool PtEndsCell(const TDoc& Doc, int32_t P) {
    const TPar* Par = Doc.Par(P);
    return Par && Par->Length() > 0 && Par->CharAt(Par->Length() - 1) == tcCellEnd;
}

std::vector<TPtPasteRow> PtRowsOfTable(TDoc& Doc, int32_t AnyPar) { return TableRowParsOf(Doc, AnyPar); }

int32_t PtRowIndexOf(const std::vector<TPtPasteRow>& Rows, int32_t Par) {
    for (size_t I = 0; I < Rows.size(); ++I)
        if (Par >= Rows[I].First && Par <= Rows[I].End) return int32_t(I);
    return -1;
}

int32_t PtCellLeft(const TTableRow& Row, size_t Cell) { return Cell == 0 ? Row.LeftEdge : Row.Cells[Cell - 1].RightEdge; }

// Row data changes as one undoable step: the rows are changed first, the step
// records what differs, cell and row formats included.
class TPtRowChanges {
public:
    TPtRowChanges(TDoc& Doc, int32_t FirstPar) : FDoc(Doc) { FRecord.FirstPar = FirstPar; }
    // A paste that fails part-way is taken back step by step: the rows it has
    // changed by then must be one of those steps, or they keep the new cells.
    ~TPtRowChanges() {
        try {
            Commit();
        } catch (...) {
        }
    }
    TPtRowChanges(const TPtRowChanges&) = delete;
    TPtRowChanges& operator=(const TPtRowChanges&) = delete;
    void Touch(TTableRow* Row) { FRecord.Add(Row); }
    void Commit() {
        if (FRecord.Rows.empty()) return;
        FDoc.ReserveSubOperation();
        FDoc.AddSubOperation(std::make_unique<TFormatRowsOperation>(FDoc, FRecord));
        const int32_t First = FRecord.FirstPar;
        FRecord = TRowChangeRecord();
        FRecord.FirstPar = First;
    }

private:
    TDoc& FDoc;
    TRowChangeRecord FRecord;
};

void PtTooManyColumns() { ShowInfoBox("This operation would exceed the maximum number of columns in a table row."); }

// A stream of the source range: text, formats, special characters and cell ends;
// fields, shapes and breaks of the source stay behind.
int32_t PtCellStream(TDoc& Scratch, const TDocRange& S, int32_t TableLevel, TMemory& Out) {
    int32_t Breaks = 0;
    for (int32_t P = S.Start.Par; P <= S.End.Par && P < Scratch.ParCount(); ++P) {
        if (Scratch.IsRowEnd(P)) continue;
        TPar& Par = *Scratch.Pars[size_t(P)];
        Par.Normalize();
        const int32_t From = P == S.Start.Par ? S.Start.Offset : 0;
        const int32_t To = P == S.End.Par ? std::min(S.End.Offset, Par.Length()) : Par.Length();
        AppendCharFormatItems(Out, Scratch.GetParCharFormat(P, From));
        const uint8_t* D = Par.Content.Data;
        int32_t Pos = 0;
        for (int32_t I = 0; I < Par.Content.Size && Pos < To;) {
            if (D[I] != 0) {
                if (Pos >= From) Out.AppendByte(D[I]);
                ++I;
                ++Pos;
                continue;
            }
            if (I + ContentItemSize > Par.Content.Size) break;
            const uint8_t Code = D[I + 1];
            const int32_t Value = ItemValueAt(D + I);
            if (IsCharFormatCode(Code)) {
                if (Pos >= From) AppendContentItem(Out, Code, Value);
            } else if (IsPositionCode(Code)) {
                if (Pos >= From) {
                    if (Code == icCellEnd || (Code == icSpecialChar && (Value == tcParMark || Value == tcSectionBreak))) {
                        if (Code == icCellEnd) AppendContentItem(Out, icCellEnd, 0);
                        else AppendContentItem(Out, icSpecialChar, tcParMark);
                        TParFormat F = Par.ParFormat;
                        if (GetParFormatField(F, paTableLevel) <= 0 && TableLevel > 0) SetParFormatField(F, paTableLevel, TableLevel);
                        if (Code != icCellEnd && TableLevel <= 0) SetParFormatField(F, paTableLevel, 0);
                        AppendParEndRecord(Out, F);
                        ++Breaks;
                    } else if (Code == icSpecialChar || Code == icUnicodeChar) {
                        AppendContentItem(Out, Code, Value);
                    }
                }
                ++Pos;
            }
            I += ContentItemSize;
        }
    }
    return Breaks;
}

// The first paragraph of each cell a selection touches, once each, in the order met:
// a row's end mark is no cell (emptied and filled like one, its row would run into
// the next, and nothing it held would be on a page), nor is a cell merged into the
// one before it.
std::vector<int32_t> SelectedTargetCells(TDoc& Doc, const TCompoundFragment& Selected) {
    TPooledFragment Cells(CloneFragment(Selected));
    Doc.SplitFragmentAtCells(*Cells);
    std::vector<int32_t> Targets;
    for (int32_t I = 0; I < Cells->RangeCount(); ++I) {
        TDocRange Cell;
        Doc.GetCellRange(Cells->GetRange(I)->Start.Par, Cell);
        if (Doc.IsRowEnd(Cell.Start.Par)) continue;
        const TTableRow* Row = Doc.GetTableRow(Cell.Start.Par);
        const int32_t Index = Doc.CellIndexInRow(Cell.Start.Par);
        if (Row && Index >= 0 && size_t(Index) < Row->Cells.size() && Row->Cells[size_t(Index)].Merged) continue;
        if (std::find(Targets.begin(), Targets.end(), Cell.Start.Par) == Targets.end()) Targets.push_back(Cell.Start.Par);
    }
    return Targets;
}

} // namespace

void TDoc::PasteIntoCell(TPasteData& Data, TDoc& Scratch, bool Plain, const TDocRange& Source, const TDocPos& Target) {
    TDocRange S = Source;
    if (Scratch.IsRowEnd(S.End.Par) && S.End.Par > S.Start.Par) MakePos(S.End.Par - 1, Scratch.ParLength(S.End.Par - 1), S.End);
    TDocPos Format = Target;
    if (IsRowEnd(Target.Par) && Target.Par > 0 && IsTablePar(Target.Par - 1)) {
        // The format of the row's last cell.
        int32_t P = Target.Par - 1;
        while (P > 0 && IsTablePar(P - 1) && !PtEndsCell(*this, P - 1)) --P;
        MakePos(P, 0, Format);
    }
    // The content takes the level of the place it goes to: a row whose cells were
    // all taken out before the paste has only its row end left, and what comes
    // before it may be body text, whose level would take the pasted paragraphs
    // out of the table while their cell ends stay in it.
    const int32_t Level = GetParFormatField(Pars[size_t(Target.Par)]->ParFormat, paTableLevel);
    UpdateTypingFormats(Format, true);
    if (Plain) {
        WideString Text;
        for (int32_t P = S.Start.Par; P <= S.End.Par; ++P) {
            const int32_t From = P == S.Start.Par ? S.Start.Offset : 0;
            int32_t To = P == S.End.Par ? S.End.Offset : Scratch.ParLength(P);
            const bool WithMark = To >= Scratch.ParLength(P) && To > 0;
            if (WithMark) --To;
            TDocRange Piece;
            RangeFromOffsets(P, From, P, std::max(From, To), Piece);
            Text += Scratch.GetRangeTextW(Piece, 0);
            if (WithMark) Text += u"\r";
        }
        TStateSwitchGuard Language(*this, dsClipboardLanguage, Data.Kind == 0);
        InsertText(Text, Target, isUnicodeText);
        return;
    }
    TMemory Stream;
    const int32_t Breaks = PtCellStream(Scratch, S, Level, Stream);
    if (Stream.Size == 0) return;
    const TParFormat DestPar = Pars[size_t(Format.Par)]->ParFormat;
    const TCharFormat DestChar = TypingFormat;
    const TDocPos After = InsertStream(Stream, Target, Breaks, StoryOfPar(Target.Par), 0);
    TDocRange Pasted;
    MakeRange(Target, After, Pasted);
    TPasteSourceInfo None;
    ApplyDestinationFormat(Data, Scratch, None, Pasted, DestPar, DestChar);
}

void TDoc::AppendTableRows(int32_t Count) {
    if (Count <= 0) return;
    const std::vector<TPtPasteRow> Rows = PtRowsOfTable(*this, Caret.Par);
    if (Rows.empty() || !Rows.back().Row) return;
    const TPtPasteRow& Last = Rows.back();
    TTableRow& LastRow = *Last.Row;
    const int32_t After = Last.End + 1;
    // A table that ends its story has no paragraph after it to insert before: the
    // new rows go in before the last row's end, the last row's record moves to a
    // new row end there, and the record that stays at the end becomes the copy.
    const bool AtStoryEnd = After >= ParCount() || StoryOfPar(After) != StoryOfPar(Last.End);
    auto CopyOfLast = [&](bool KeepMerges) {
        TTableRow* New = AddTableRow();
        New->LeftEdge = LastRow.LeftEdge;
        New->Cells = LastRow.Cells;
        New->PercentWidth = LastRow.PercentWidth;
        New->Format = LastRow.Format;
        if (!KeepMerges)
            for (TTableCell& C : New->Cells) C.FirstMerged = C.Merged = 0;
        return New;
    };
    auto AppendRowEnd = [&](TMemory& Stream, TTableRow* Record) {
        AppendCharFormatItems(Stream, GetParCharFormat(Last.End, 0));
        AppendContentItem(Stream, icRowEnd, Record->Ref());
        AppendParEndRecord(Stream, Pars[size_t(Last.End)]->ParFormat);
    };
    auto AppendCells = [&](TMemory& Stream) {
        for (const auto& [First, LastPar] : Last.Cells) {
            AppendCharFormatItems(Stream, GetParCharFormat(First, 0));
            AppendContentItem(Stream, icCellEnd, 0);
            AppendParEndRecord(Stream, Pars[size_t(LastPar)]->ParFormat);
        }
    };
    TMemory Stream;
    int32_t Breaks = 0;
    TDocPos At;
    if (AtStoryEnd) {
        AppendRowEnd(Stream, CopyOfLast(true));
        ++Breaks;
        for (int32_t K = 0; K < Count; ++K) {
            AppendCells(Stream);
            Breaks += int32_t(Last.Cells.size());
            if (K + 1 < Count) {
                AppendRowEnd(Stream, CopyOfLast(false));
                ++Breaks;
            }
        }
        MakePos(Last.End, 0, At);
    } else {
        for (int32_t K = 0; K < Count; ++K) {
            TTableRow* New = CopyOfLast(false);
            AppendCells(Stream);
            AppendRowEnd(Stream, New);
        }
        Breaks = Count * (int32_t(Last.Cells.size()) + 1);
        MakePos(After, 0, At);
    }
    UpdateTypingFormats(At, true);
    InsertStream(Stream, At, Breaks, StoryOfPar(At.Par), 0);
    if (AtStoryEnd) {
        // The record left at the end now describes the last new row.
        TRowChangeRecord Record;
        Record.FirstPar = Rows.front().First;
        Record.Capture({&LastRow});
        for (TTableCell& C : LastRow.Cells) C.FirstMerged = C.Merged = 0;
        ReserveSubOperation();
        AddSubOperation(std::make_unique<TFormatRowsOperation>(*this, Record));
        MakePos(Last.End + 1, 0, At);
    }
    SetSwitch(dsKeepCaretFormat, false);
    CurrentPostActions().CaretAfter = At;
}

bool TDoc::PasteNewRows(TPasteData& Data, TDoc& Scratch, bool Plain) {
    const std::vector<TPtPasteRow> Rows = PtRowsOfTable(*this, Caret.Par);
    const int32_t RowIndex = PtRowIndexOf(Rows, Caret.Par);
    if (RowIndex < 0) return false;
    TDocPos At;
    MakePos(Rows[size_t(RowIndex)].First, 0, At);
    TMemory Stream;
    BuildStreamFromDocument(Scratch, Scratch.StoryParCounts[stMain] - (Scratch.IsRowEnd(Scratch.StoryParCounts[stMain] - 1) ? 0 : 1),
                            Stream);
    if (Stream.Size == 0) return false;
    if (Scratch.FormatId == dfText) {
        // Plain text goes in as text at the start of the row.
        InsertText(AnsiToWide(Stream.AsText()), At, isUnicodeText);
        return true;
    }
    int32_t Breaks = 0;
    for (const TParStreamPiece& Piece : SplitParStream(Stream.Data, Stream.Size)) Breaks += Piece.EndsParagraph ? 1 : 0;
    UpdateTypingFormats(At, true);
    // Whole rows go in before the row: the marks that open its first cell (a
    // note reference, a bookmark) stay with the text they belong to.
    const TDocPos After = InsertStream(Stream, At, Breaks, StoryOfPar(At.Par), isBeforeMarks);
    CurrentPostActions().CaretAfter = After;
    (void)Data;
    (void)Plain;
    return true;
}

bool TDoc::PasteNewColumns(TPasteData& Data, TDoc& Scratch, bool Plain) {
    std::vector<TPtPasteRow> Rows = PtRowsOfTable(*this, Caret.Par);
    const std::vector<TPtPasteRow> Source = PtRowsOfTable(Scratch, 0);
    if (Rows.empty() || Source.empty() || !Rows.front().Row) return false;
    for (size_t I = 0; I < Rows.size() && I < Source.size(); ++I)
        if (Rows[I].Cells.size() + Source[I].Cells.size() > size_t(MaxCellsPerRow)) {
            PtTooManyColumns();
            return false;
        }
    const size_t CaretCell = size_t(std::max(0, CellIndexInRow(Caret.Par)));
    const TTableRow& FirstRow = *Rows.front().Row;
    const int32_t Boundary = PtCellLeft(FirstRow, std::min(CaretCell, FirstRow.Cells.size()));
    if (Source.size() > Rows.size()) {
        AppendTableRows(int32_t(Source.size() - Rows.size()));
        Rows = PtRowsOfTable(*this, Rows.front().First);
    }
    TPtRowChanges Changes(*this, Rows.front().First);
    for (int32_t K = int32_t(std::min(Source.size(), Rows.size())) - 1; K >= 0; --K) {
        TPtPasteRow& Target = Rows[size_t(K)];
        const TPtPasteRow& From = Source[size_t(K)];
        if (!Target.Row || !From.Row) continue;
        size_t Index = 0;
        if (Target.Row->LeftEdge < Boundary) {
            Index = Target.Row->Cells.size();
            for (size_t C = 0; C < Target.Row->Cells.size(); ++C)
                if (Target.Row->Cells[C].RightEdge >= Boundary) {
                    Index = C + 1;
                    break;
                }
        }
        Changes.Touch(Target.Row);
        std::vector<TTableCell> NewCells;
        int32_t Edge = PtCellLeft(*Target.Row, Index), Total = 0;
        for (size_t C = 0; C < From.Row->Cells.size(); ++C) {
            TTableCell Cell = From.Row->Cells[C];
            const int32_t Width = Cell.RightEdge - PtCellLeft(*From.Row, C);
            Edge += Width;
            Total += Width;
            Cell.RightEdge = Edge;
            NewCells.push_back(Cell);
        }
        for (size_t C = Index; C < Target.Row->Cells.size(); ++C) Target.Row->Cells[C].RightEdge += Total;
        Target.Row->Cells.insert(Target.Row->Cells.begin() + std::ptrdiff_t(Index), NewCells.begin(), NewCells.end());
        TDocPos At;
        MakePos(Index < Target.Cells.size() ? Target.Cells[Index].first : Target.End, 0, At);
        TDocRange Whole;
        RangeFromOffsets(From.First, 0, From.End, 0, Whole);
        PasteIntoCell(Data, Scratch, Plain, Whole, At);
    }
    Changes.Commit();
    return true;
}

bool TDoc::PasteCells(TPasteData& Data, TDoc& Scratch, bool Plain) {
    std::vector<TPtPasteRow> Rows = PtRowsOfTable(*this, Caret.Par);
    const std::vector<TPtPasteRow> Source = PtRowsOfTable(Scratch, 0);
    const int32_t StartRow = PtRowIndexOf(Rows, Caret.Par);
    if (StartRow < 0 || Source.empty()) return false;
    int32_t Left = 0, Right = 0;
    GetCellEdges(Caret.Par, Left, Right);
    auto StartCellOf = [Left](const TTableRow& Row) {
        for (size_t C = 0; C < Row.Cells.size(); ++C)
            if (Row.Cells[C].RightEdge > Left) return C;
        return Row.Cells.size();
    };
    for (size_t K = 0; K < Source.size(); ++K) {
        const size_t R = size_t(StartRow) + K;
        const size_t Start = R < Rows.size() && Rows[R].Row ? StartCellOf(*Rows[R].Row) : 0;
        if (Start + Source[K].Cells.size() > size_t(MaxCellsPerRow)) {
            PtTooManyColumns();
            return false;
        }
    }
    if (size_t(StartRow) + Source.size() > Rows.size()) {
        AppendTableRows(int32_t(size_t(StartRow) + Source.size() - Rows.size()));
        Rows = PtRowsOfTable(*this, Rows.front().First);
    }
    // Rows that could not be added take nothing.
    const size_t Pasted = std::min(Source.size(), Rows.size() - size_t(StartRow));
    TPtRowChanges Changes(*this, Rows.front().First);
    TStateSwitchGuard WholeCells(*this, dsNoTableChecks, true);
    TStateSwitchGuard Running(*this, dsDeleteRunning, true);
    for (int32_t K = int32_t(Pasted) - 1; K >= 0; --K) {
        TPtPasteRow& Target = Rows[size_t(StartRow + K)];
        const TPtPasteRow& From = Source[size_t(K)];
        if (!Target.Row || !From.Row) continue;
        Changes.Touch(Target.Row);
        const size_t Start = StartCellOf(*Target.Row);
        const size_t Count = From.Row->Cells.size();
        // Missing cells are added at the end with the source cells' widths.
        while (Target.Row->Cells.size() < Start + Count) {
            const size_t C = Target.Row->Cells.size() - Start;
            TTableCell Cell = From.Row->Cells[C];
            Cell.RightEdge = PtCellLeft(*Target.Row, Target.Row->Cells.size()) + (Cell.RightEdge - PtCellLeft(*From.Row, C));
            Target.Row->Cells.push_back(Cell);
        }
        for (size_t C = 0; C < Count; ++C) {
            TTableCell& Cell = Target.Row->Cells[Start + C];
            const int32_t Keep = Cell.RightEdge;
            Cell = From.Row->Cells[C];
            Cell.RightEdge = Keep;
        }
        // The target cells of the span go whole, then the source row takes their place.
        const size_t Existing = std::min(Count, Target.Cells.size() > Start ? Target.Cells.size() - Start : 0);
        TDocPos A, B;
        MakePos(Start < Target.Cells.size() ? Target.Cells[Start].first : Target.End, 0, A);
        if (Existing > 0) {
            MakePos(Target.Cells[Start + Existing - 1].second + 1, 0, B);
            DeleteFragment(nullptr, A, B, 0);
        }
        TDocRange Whole;
        RangeFromOffsets(From.First, 0, From.End, 0, Whole);
        PasteIntoCell(Data, Scratch, Plain, Whole, A);
    }
    Changes.Commit();
    return true;
}

void TDoc::PasteCellContents(TPasteData& Data, std::unique_ptr<TDoc>& Scratch, TPasteSourceInfo& Info, bool Plain) {
    if (!Scratch->TableRows.empty()) {
        TPasteSourceInfo Again;
        Again.Plain = Plain;
        std::unique_ptr<TDoc> Flat = ReadPasteSource(Data, Caret.Par, false, Again);
        if (Again.Failed) return;
        Scratch = std::move(Flat);
        Info = Again;
    }
    if (IsRowEnd(Caret.Par) && Caret.Par > 0) MakePos(Caret.Par - 1, std::max(0, ParLength(Caret.Par - 1) - 1), Caret);
    if (GetParFormatField(Pars[size_t(Caret.Par)]->ParFormat, paTableLevel) == 1)
        for (int32_t P = 0; P < Scratch->StoryParCounts[stMain]; ++P) SetParFormatField(Scratch->Pars[size_t(P)]->ParFormat, paTableLevel, 1);
    PasteOrdinary(Data, *Scratch, Info, Plain, pcPaste);
}

void TDoc::PasteIntoSelectedCells(TPasteData& Data, TDoc& Scratch, bool Plain, const TCompoundFragment& Selected) {
    const std::vector<int32_t> Targets = SelectedTargetCells(*this, Selected);
    ClearSelection(0);
    std::vector<std::pair<int32_t, int32_t>> SourceCells;
    for (const TPtPasteRow& R : PtRowsOfTable(Scratch, 0))
        for (const auto& C : R.Cells) SourceCells.push_back(C);
    if (Targets.empty() || SourceCells.empty()) return;
    std::vector<TPtPasteRow> Rows = PtRowsOfTable(*this, Targets.front());
    TPtRowChanges Changes(*this, Rows.empty() ? Targets.front() : Rows.front().First);
    TStateSwitchGuard WholeCells(*this, dsNoTableChecks, true);
    TStateSwitchGuard Running(*this, dsDeleteRunning, true);
    for (int32_t N = int32_t(Targets.size()) - 1; N >= 0; --N) {
        const auto& [SFirst, SLast] = SourceCells[size_t(N) % SourceCells.size()];
        TDocRange Cell;
        GetCellRange(Targets[size_t(N)], Cell);
        const int32_t RowIndex = PtRowIndexOf(Rows, Cell.Start.Par);
        const int32_t CellIndex = CellIndexInRow(Cell.Start.Par);
        const TTableRow* SourceRow = Scratch.GetTableRow(SFirst);
        if (RowIndex >= 0 && Rows[size_t(RowIndex)].Row && SourceRow) {
            TTableRow& Row = *Rows[size_t(RowIndex)].Row;
            const int32_t SourceIndex = Scratch.CellIndexInRow(SFirst);
            if (CellIndex >= 0 && size_t(CellIndex) < Row.Cells.size() && SourceIndex >= 0 &&
                size_t(SourceIndex) < SourceRow->Cells.size()) {
                Changes.Touch(&Row);
                const int32_t Keep = Row.Cells[size_t(CellIndex)].RightEdge;
                Row.Cells[size_t(CellIndex)] = SourceRow->Cells[size_t(SourceIndex)];
                Row.Cells[size_t(CellIndex)].RightEdge = Keep;
            }
        }
        TDocPos A, B;
        MakePos(Cell.Start.Par, 0, A);
        MakePos(Cell.End.Par + 1, 0, B);
        DeleteFragment(nullptr, A, B, 0);
        TDocRange From;
        RangeFromOffsets(SFirst, 0, SLast, Scratch.ParLength(SLast), From);
        PasteIntoCell(Data, Scratch, Plain, From, A);
    }
    Changes.Commit();
}

void TDoc::PasteTextIntoCells(TPasteData& Data, bool Plain, const TCompoundFragment& Selected) {
    TPasteSourceInfo Info;
    Info.Plain = Plain;
    std::unique_ptr<TDoc> Scratch = ReadPasteSource(Data, Caret.Par, false, Info);
    if (Info.Failed) return;
    TDoc& S = *Scratch;
    const int32_t Count = S.StoryParCounts[stMain];
    // Text whose every paragraph holds a tab is spread over the cells tab by tab.
    bool AllTabs = true;
    for (int32_t P = 0; P < Count; ++P) {
        const TPar& Par = *S.Pars[size_t(P)];
        const uint8_t* Text = Par.TextBytes().Data;
        AllTabs &= std::find(Text, Text + Par.Length(), uint8_t(tcTab)) != Text + Par.Length();
    }
    if (AllTabs)
        for (int32_t P = Count - 1; P >= 0; --P)
            for (int32_t O = S.ParLength(P) - 1; O >= 0; --O)
                if (S.Pars[size_t(P)]->CharAt(O) == tcTab) {
                    TDocPos A, B;
                    MakePos(P, O, A);
                    MakePos(P, O + 1, B);
                    S.DeleteFragment(nullptr, A, B, dfKeepEndParFormat);
                    S.UpdateTypingFormats(A, true);
                    S.InsertText(AnsiString("\r"), A, dfKeepEndParFormat);
                }
    std::vector<std::pair<int32_t, int32_t>> SourcePars;   // paragraphs with their marks
    for (int32_t P = 0; P < S.StoryParCounts[stMain]; ++P)
        if (S.ParLength(P) > 1 || P + 1 < S.StoryParCounts[stMain]) SourcePars.emplace_back(P, S.ParLength(P));
    if (SourcePars.empty()) SourcePars.emplace_back(0, S.ParLength(0));

    const std::vector<int32_t> Targets = SelectedTargetCells(*this, Selected);
    ClearSelection(0);
    TStateSwitchGuard WholeCells(*this, dsNoTableChecks, true);
    TStateSwitchGuard Running(*this, dsDeleteRunning, true);
    for (int32_t N = int32_t(Targets.size()) - 1; N >= 0; --N) {
        TDocRange Cell;
        GetCellRange(Targets[size_t(N)], Cell);
        const TParFormat Saved = Pars[size_t(Cell.Start.Par)]->ParFormat;
        const int32_t CellPars = Cell.End.Par - Cell.Start.Par + 1;
        const auto& [SourcePar, SourceLength] = SourcePars[size_t(N) % SourcePars.size()];
        TDocRange From;
        RangeFromOffsets(SourcePar, 0, SourcePar, SourceLength, From);
        TDocPos At;
        MakePos(Cell.Start.Par, 0, At);
        // Text without a mark of its own (the source's last paragraph, copied
        // without its mark) takes the place of what the cell holds before its
        // mark. A mark cannot be put after it in the source: nothing is inserted
        // past a paragraph's end.
        const TPar& Piece = *S.Pars[size_t(SourcePar)];
        if (SourceLength == 0 || !IsParEndTextCode(Piece.CharAt(SourceLength - 1))) {
            TDocPos CellMark;
            MakePos(Cell.End.Par, ParLength(Cell.End.Par) - 1, CellMark);
            if (!SamePos(At, CellMark)) DeleteFragment(nullptr, At, CellMark, 0);
            RestoreParFormat(*this, Cell.Start.Par, Saved);
            PasteIntoCell(Data, S, Info.Plain || Plain, From, At);
            continue;
        }
        const int32_t Before = ParCount();
        PasteIntoCell(Data, S, Info.Plain || Plain, From, At);
        const int32_t Added = ParCount() - Before;
        if (Added <= 0) continue;
        // The mark that ends the pasted text becomes the cell's end; the old
        // content and its cell mark, now after it, go.
        const int32_t Last = Cell.Start.Par + Added - 1;
        ChangeCharCode(Last, ParLength(Last) - 1, tcCellEnd);
        RestoreParFormat(*this, Last, Saved);
        TDocPos A, B;
        MakePos(Last + 1, 0, A);
        MakePos(Last + 1 + CellPars, 0, B);
        DeleteFragment(nullptr, A, B, 0);
    }
}

void TDoc::PasteIntoEachRange(TPasteData& Data, bool Plain, const TCompoundFragment& Selected) {
    TPooledFragment Ranges(CloneFragment(Selected));
    NormalizeFragment(*Ranges);
    for (int32_t I = Ranges->RangeCount() - 1; I >= 0; --I) {
        const TDocRange R = *Ranges->GetRange(I);
        std::vector<TDocRange> Pieces;
        const bool InTable = IsTablePar(R.Start.Par) && IsTablePar(R.End.Par);
        if (InTable) {
            TPooledFragment Cells(AcquireFragment());
            Cells->SetSingleRange(R.Start.Par, R.Start.Offset, R.End.Par, R.End.Offset);
            SplitFragmentAtCells(*Cells);
            for (int32_t K = 0; K < Cells->RangeCount(); ++K) {
                TDocRange C = *Cells->GetRange(K);
                // A row end is no cell: nothing it would hold is on a page.
                if (IsRowEnd(C.Start.Par)) continue;
                // The cell's mark stays: the content goes before it.
                if (C.End.Offset > 0 && C.End.Offset >= ParLength(C.End.Par) && PtEndsCell(*this, C.End.Par)) --C.End.Offset;
                const TTableRow* Row = GetTableRow(C.Start.Par);
                const int32_t Index = CellIndexInRow(C.Start.Par);
                if (Row && Index >= 0 && size_t(Index) < Row->Cells.size() && Row->Cells[size_t(Index)].Merged) continue;
                Pieces.push_back(C);
            }
        } else {
            Pieces.push_back(R);
        }
        for (auto It = Pieces.rbegin(); It != Pieces.rend(); ++It) {
            TPasteSourceInfo Info;
            Info.Plain = Plain;
            std::unique_ptr<TDoc> Scratch = ReadPasteSource(Data, It->Start.Par, !InTable, Info);
            if (Info.Failed) return;
            Selection->SetSingleRange(It->Start.Par, It->Start.Offset, It->End.Par, It->End.Offset);
            if (IsRangeEmpty(*It)) {
                ClearSelection(0);
                Caret = It->Start;
            }
            const int32_t Before = ParCount();
            PasteOrdinary(Data, *Scratch, Info, Info.Plain, pcPaste);
            if (InTable) {
                const int32_t Added = ParCount() - Before;
                for (int32_t P = It->Start.Par; P <= It->Start.Par + Added && P < ParCount(); ++P) {
                    const int32_t Level = GetParFormatField(Pars[size_t(P)]->ParFormat, paTableLevel);
                    if (Level < 1) {
                        auto Step = std::make_unique<TFormatParsOperation>(*this);
                        Step->AddPar(P, {{uint8_t(paTableLevel), 1}});
                        TSubOperation::Perform(std::move(Step));
                    }
                }
            }
        }
    }
}

void TDoc::PasteColumnBlock(TPasteData& Data, TDoc& Scratch, bool Plain) {
    TDocPos Start = HasSelection() ? Selection->GetRange(0)->Start : Caret;
    ClearSelection(0);
    const int32_t Story = StoryOfPar(Start.Par);
    const int32_t StoryLast = LastParOfStory(Story);
    const int32_t Lines = Scratch.StoryParCounts[stMain];
    // Each line of the block goes to the next paragraph at the start's column.
    std::vector<TDocPos> Places;
    int32_t P = Start.Par;
    for (int32_t L = 0; L < Lines; ++L) {
        while (P <= StoryLast && IsRowEnd(P)) ++P;
        if (P > StoryLast) break;
        TDocPos At;
        MakePos(P, std::min(Start.Offset, std::max(0, ParLength(P) - 1)), At);
        Places.push_back(At);
        ++P;
    }
    if (int32_t(Places.size()) < Lines) {
        const int32_t Missing = Lines - int32_t(Places.size());
        TDocPos End;
        MakePos(StoryLast, std::max(0, ParLength(StoryLast) - 1), End);
        UpdateTypingFormats(End, true);
        InsertText(WideString(size_t(Missing), u'\r'), End, isUnicodeText);
        for (int32_t K = 0; K < Missing; ++K) {
            TDocPos At;
            MakePos(StoryLast + 1 + K, 0, At);
            Places.push_back(At);
        }
    }
    for (int32_t L = int32_t(Places.size()) - 1; L >= 0; --L) {
        if (L >= Lines || Scratch.ParLength(L) <= 1) continue;
        TDocRange Line;
        RangeFromOffsets(L, 0, L, Scratch.ParLength(L) - 1, Line);
        PasteIntoCell(Data, Scratch, Plain, Line, Places[size_t(L)]);
    }
}

} // namespace qv
