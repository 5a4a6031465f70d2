#include "files/PostLoadTables.h"

#include "document/BorderSets.h"
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/TableRow.h"

#include <algorithm>
#include <vector>

namespace qv {

namespace {

constexpr int32_t TableFixFullShading = 10000;
constexpr int32_t TableFixUnsetColor = int32_t(0x80000000);
constexpr int32_t TableFixMergedRowHeight = 180;

// Byte index in the content just after the paragraph's last character.
int32_t TableFixEndOfLastChar(const TPar& P) {
    if (P.Length() == 0) return 0;
    const int32_t At = P.ContentIndexOf(P.Length() - 1);
    if (At >= P.Content.Size) return P.Content.Size;
    return P.Content.Data[At] == 0 ? std::min(At + ContentItemSize, P.Content.Size) : At + 1;
}

// The first field end of a bookmark or a header/footer story at or after From;
// -1 when there is none.
int32_t TableFixFindHolderEnd(const TPar& P, int32_t From) {
    const uint8_t* D = P.Content.Data;
    for (int32_t I = From; I + ContentItemSize <= P.Content.Size;) {
        if (D[I] != 0) {
            I += std::max(1, FindZeroByte(D + I, P.Content.Size - I));
            continue;
        }
        if (D[I + 1] == icFieldEnd)
            if (const TField* F = FieldOfRef(ItemValueAt(D + I)); F && (F->Kind == fkBookmark || F->Kind == fkStory))
                return I;
        I += ContentItemSize;
    }
    return -1;
}

void TableFixTableStale(TDoc& Doc) {
    Doc.SetSwitch(dsFieldIndexStale, true);
    Doc.ClearTableCache();
}

// Takes the table level off the paragraphs First..Last.
void TableFixClearLevel(TDoc& Doc, int32_t First, int32_t Last) {
    for (int32_t P = First; P <= Last; ++P) SetParFormatField(Doc.Pars[size_t(P)]->ParFormat, paTableLevel, 0);
    Doc.ClearTableCache();
}

// The default a cell border side takes from its row.
const TBorderLine& TableFixCellDefault(const TTableRow& Row, int32_t Side, size_t Cell, bool FirstRow, bool LastRow) {
    enum { rbLeft = 0, rbTop, rbRight, rbBottom, rbInsideH, rbInsideV };
    const auto& B = Row.Format.Borders;
    switch (Side) {
    case 0: return Cell == 0 ? B[rbLeft] : B[rbInsideV];
    case 1: return FirstRow ? B[rbTop] : B[rbInsideH];
    case 2: return Cell + 1 == Row.Cells.size() ? B[rbRight] : B[rbInsideV];
    default: return LastRow ? B[rbBottom] : B[rbInsideH];
    }
}

void TableFixFullShadingToBackground(int32_t Shading, int32_t PatternColor, int32_t& Background) {
    if (Shading == TableFixFullShading && PatternColor != TableFixUnsetColor) Background = PatternColor;
}

bool TableFixContinuesMerge(const TTableCell& Cell) { return Cell.Merged && !Cell.FirstMerged; }

// The cell of the row, searched from the right, whose right edge lies within the
// edge tolerance of Edge; -1 when there is none.
int32_t TableFixCellAtEdge(const TTableRow& Row, int32_t Edge) {
    for (int32_t C = int32_t(Row.Cells.size()) - 1; C >= 0; --C)
        if (WithinTolerance(Row.Cells[size_t(C)].RightEdge, Edge)) return C;
    return -1;
}

// A row record with more cells than the row has cell ends loses the extra ones;
// one with fewer gets cells as wide as its last one for the cell ends it lacks
// (up to the 63 a row may hold), so that every cell end has its cell.
void TableFixCellCounts(TDoc& Doc, int32_t FirstPar) {
    for (const TTableRowPars& R : TableRowParsOf(Doc, FirstPar)) {
        if (!R.Row) continue;
        // A width in fiftieths of a per cent is the row's relative width, which
        // the layout resolves against the width the table is laid out in.
        if (R.Row->Format.WidthUnit == 2 && R.Row->Format.PreferredWidth > 0 && R.Row->PercentWidth == 0)
            R.Row->PercentWidth = R.Row->Format.PreferredWidth;
        std::vector<TTableCell>& Cells = R.Row->Cells;
        const size_t Wanted = std::min<size_t>(R.Cells.size(), size_t(MaxCellsPerRow));
        if (Cells.size() == Wanted || Wanted == 0) continue;
        if (Cells.size() > Wanted) {
            Cells.resize(Wanted);
        } else {
            const int32_t Left = Cells.size() >= 2 ? Cells[Cells.size() - 2].RightEdge : R.Row->LeftEdge;
            TTableCell Model = Cells.empty() ? TTableCell{R.Row->LeftEdge + 1440} : Cells.back();
            const int32_t Width = std::max(1, Cells.empty() ? 1440 : Model.RightEdge - Left);
            Model.Merged = Model.FirstMerged = 0;
            while (Cells.size() < Wanted) {
                Model.RightEdge = (Cells.empty() ? R.Row->LeftEdge : Cells.back().RightEdge) + Width;
                Cells.push_back(Model);
            }
        }
        Doc.ClearTableCache();
    }
}

void TableFixRows(TDoc& Doc, int32_t FirstPar) {
    std::vector<TTableRow*> Rows;
    TDocRange Table;
    Doc.GetTableRows(FirstPar, Rows, Table);
    if (Rows.empty()) return;
    const std::vector<int32_t> Boundaries = Doc.GetColumnBoundaries(FirstPar, &Rows, true);
    const TTableRow& First = *Rows.front();
    const int32_t FirstWidth = First.Cells.empty() ? 0 : First.Cells.back().RightEdge - First.LeftEdge;
    const auto FirstPaddings = First.Format.Paddings;
    const int32_t FirstPreferred = First.Format.PreferredWidth;
    const int32_t FirstWidthUnit = First.Format.WidthUnit;
    const size_t Count = Rows.size();
    for (size_t R = 0; R < Count; ++R) {
        TTableRow& Row = *Rows[R];
        const bool FirstRow = R == 0, LastRow = R + 1 == Count;
        Row.Format.Paddings = FirstPaddings;
        Row.LeftEdge = SnapToNearValue(Row.LeftEdge, Boundaries);
        if (Row.Format.Height == 0 && !Row.Cells.empty() &&
            std::all_of(Row.Cells.begin(), Row.Cells.end(), [](const TTableCell& C) { return C.Merged != 0; }))
            Row.Format.Height = TableFixMergedRowHeight;
        if (!FirstRow) {
            if (!Rows[R - 1]->Format.HeaderRow) Row.Format.HeaderRow = 0;
            else if (std::any_of(Row.Cells.begin(), Row.Cells.end(), TableFixContinuesMerge)) Row.Format.HeaderRow = 1;
        }
        TableFixFullShadingToBackground(Row.Format.Shading, Row.Format.PatternColor, Row.Format.Background);
        for (TBorderLine& B : Row.Format.Borders) NormalizeBorder(B, nullptr);
        for (size_t C = Row.Cells.size(); C-- > 0;) {
            TTableCell& Cell = Row.Cells[C];
            Cell.RightEdge = SnapToNearValue(Cell.RightEdge, Boundaries);
            TableFixFullShadingToBackground(Cell.Format.Shading, Cell.Format.PatternColor, Cell.Format.Background);
            for (int32_t Side = 0; Side < 4; ++Side)
                NormalizeBorder(Cell.Format.Borders[size_t(Side)], &TableFixCellDefault(Row, Side, C, FirstRow, LastRow));
        }
        // A merge: its start carries the bottom border of its last cell, and every
        // cell that continues it the four borders of its start.
        for (size_t C = 0; C < Row.Cells.size(); ++C) {
            TTableCell& Start = Row.Cells[C];
            if (!Start.FirstMerged) continue;
            std::vector<TTableCell*> Continuing;
            for (size_t Below = R + 1; Below < Count; ++Below) {
                TTableRow& Next = *Rows[Below];
                const int32_t At = TableFixCellAtEdge(Next, Start.RightEdge);
                if (At < 0 || !TableFixContinuesMerge(Next.Cells[size_t(At)])) break;
                TTableCell& Cell = Next.Cells[size_t(At)];
                NormalizeBorder(Cell.Format.Borders[3], &TableFixCellDefault(Next, 3, size_t(At), false, Below + 1 == Count));
                Start.Format.Borders[3] = Cell.Format.Borders[3];
                Continuing.push_back(&Cell);
            }
            for (TTableCell* Cell : Continuing) Cell->Format.Borders = Start.Format.Borders;
        }
        if (!Row.Cells.empty() && Row.Cells.back().RightEdge - Row.LeftEdge == FirstWidth) {
            Row.Format.PreferredWidth = FirstPreferred;
            Row.Format.WidthUnit = FirstWidthUnit;
        }

    }
}

} // namespace

void NormalizeBorder(TBorderLine& Border, const TBorderLine* Default) {
    if (Border.Style == 0 && Default) Border = *Default;
    if (Border.Style == 0) {
        Border.Style = 255;
        Border.Width = 0;
        return;
    }
    if (Border.Style == 255) return;
    Border.Style = 1;
    if (Border.Width < 5) Border.Width = 10;
    else if (Border.Width > 120) Border.Width = 120;
}

void MakeRowEnd(TDoc& Doc, int32_t ParIndex) {
    TPar* P = Doc.Par(ParIndex);
    if (!P) return;
    const int32_t Story = Doc.StoryOfPar(ParIndex);
    const int32_t HolderEnd = TableFixFindHolderEnd(*P, TableFixEndOfLastChar(*P));
    if (HolderEnd >= 0 || ParIndex == Doc.LastParOfStory(Story)) {
        auto After = std::make_unique<TPar>(&Doc);
        After->ParFormat = P->ParFormat;
        SetParFormatField(After->ParFormat, paTableLevel, 0);
        AppendCharFormatItems(After->Content, Doc.GetParCharFormat(ParIndex, std::max(0, P->Length() - 1)));
        AppendContentItem(After->Content, icSpecialChar, tcParMark);
        if (HolderEnd >= 0) {
            After->Content.Append(P->Content.Data + HolderEnd, P->Content.Size - HolderEnd);
            P->Content.Delete(HolderEnd, P->Content.Size - HolderEnd);
            P->ContentChanged();
        }
        After->ContentChanged();
        After->Doc = &Doc;
        Doc.Pars.insert(Doc.Pars.begin() + ParIndex + 1, std::move(After));
        ++Doc.StoryParCounts[size_t(Story)];
        Doc.ReindexParsFrom(ParIndex + 1);
        Doc.SetSwitch(dsSectionRangesStale, true);
        TableFixTableStale(Doc);
    }
    if (P->Length() > 1) {
        if (TTableRow* Row = Doc.GetTableRow(ParIndex)) {
            P->Content.Clear();
            AppendContentItem(P->Content, icRowEnd, Row->Ref());
            P->ContentChanged();
            TableFixTableStale(Doc);
        }
    }
}

uint8_t* LastPositionItem(TPar& P) {
    int32_t End = P.Content.Size;
    while (ItemEndsAt(P.Content.Data, End)) {
        uint8_t* Item = P.Content.Data + End - ContentItemSize;
        if (IsPositionCode(Item[1])) return Item;
        End -= ContentItemSize;
    }
    return nullptr;
}

bool MakeParagraphMark(TPar& P, uint8_t Code) {
    uint8_t* Item = LastPositionItem(P);
    if (!Item || Item[1] != Code || P.Text.Size < 1) return false;
    P.OwnText();
    Item[1] = icSpecialChar;
    Item[2] = tcParMark;
    Item[3] = Item[4] = Item[5] = 0;
    P.OwnText().Data[P.Text.Size - 1] = tcParMark;
    P.ContentChanged();
    return true;
}

// A cell or row end in a paragraph outside every table (a damaged file, or a
// table whose rows never end), or a row end with no cell before it, would end a
// cell or row that layout never opened and take the rest of the story with it:
// it becomes a paragraph mark outside the table.
static void EndMarksOutsideTablesToParagraphMarks(TDoc& Doc) {
    for (int32_t J = 0; J < Doc.ParCount(); ++J) {
        TPar& P = *Doc.Pars[size_t(J)];
        if (Doc.IsTablePar(J)) {
            // A row end with no cell before it ends a row of no cells: no table.
            const bool RowWithoutCells =
                Doc.IsRowEnd(J) && (J == 0 || Doc.StoryOfPar(J - 1) != Doc.StoryOfPar(J) || !Doc.IsTablePar(J - 1));
            if (!RowWithoutCells) continue;
            TableFixClearLevel(Doc, J, J);
        }
        if (P.Text.Size < 1) continue;
        const uint8_t Last = P.CharAt(P.Length() - 1);
        if (Last == tcCellEnd) MakeParagraphMark(P, icCellEnd);
        else if (Last == tcRowEnd) MakeParagraphMark(P, icRowEnd);
    }
}

// Takes the table level off table paragraphs that no row end follows within
// their table (in their story).
static void ClearRowlessCells(TDoc& Doc) {
    for (int32_t J = 0; J < Doc.ParCount();) {
        if (!Doc.IsTablePar(J)) {
            ++J;
            continue;
        }
        const int32_t StoryEnd = Doc.LastParOfStory(Doc.StoryOfPar(J));
        int32_t Last = J, LastRowEnd = -1;
        for (; Last <= StoryEnd && Doc.IsTablePar(Last); ++Last)
            if (Doc.IsRowEnd(Last)) LastRowEnd = Last;
        if (LastRowEnd + 1 < Last) TableFixClearLevel(Doc, std::max(J, LastRowEnd + 1), Last - 1);
        J = Last;
    }
}

void FixTablesAfterLoad(TDoc& Doc, bool Formats) {
    // Cells that no row end closes belong to no row: pasted, they would join the
    // row they land in or end a cell that layout never opened. Their text stays
    // as ordinary paragraphs (a document with a window mends them below).
    if (Doc.Switch(dsHeadless)) ClearRowlessCells(Doc);
    if (!Formats) {
        // Only the row records: each gets as many cells as its row has cell ends.
        for (int32_t J = 0; J < Doc.ParCount();) {
            if (!Doc.IsTablePar(J)) {
                ++J;
                continue;
            }
            TableFixCellCounts(Doc, J);
            TDocRange Table;
            Doc.GetTableRange(J, Table);
            J = std::max(J + 1, Table.End.Par + 1);
        }
        EndMarksOutsideTablesToParagraphMarks(Doc);
        return;
    }
    TStateSwitchGuard Deleting(Doc, dsDeleteRunning, true);
    TStateSwitchGuard NoChecks(Doc, dsNoTableChecks, true);
    const bool WithWindow = !Doc.Switch(dsHeadless);
    for (int32_t J = 0; J < Doc.ParCount();) {
        if (!Doc.IsTablePar(J)) {
            ++J;
            continue;
        }
        const int32_t Story = Doc.StoryOfPar(J);
        int32_t StoryEnd = Doc.LastParOfStory(Story);
        if (WithWindow) {
            bool IsTable = true;
            for (int32_t Start = J; Start <= StoryEnd && Doc.IsTablePar(Start);) {
                int32_t End = Start;
                while (End <= StoryEnd && Doc.IsTablePar(End) && !Doc.IsRowEnd(End)) ++End;
                if (End > StoryEnd || !Doc.IsTablePar(End) || End == J) {
                    // No row end closes these paragraphs: they are no table.
                    int32_t Last = Start;
                    while (Last + 1 <= StoryEnd && Doc.IsTablePar(Last + 1)) ++Last;
                    TableFixClearLevel(Doc, Start, Last);
                    if (Start == J) IsTable = false;
                    break;
                }
                MakeRowEnd(Doc, End);
                StoryEnd = Doc.LastParOfStory(Story);
                Start = End + 1;
            }
            if (!IsTable) continue;
        }
        TableFixCellCounts(Doc, J);
        TableFixRows(Doc, J);
        TDocRange Table;
        Doc.GetTableRange(J, Table);
        J = std::max(J + 1, Table.End.Par + 1);
    }
    EndMarksOutsideTablesToParagraphMarks(Doc);
}

} // namespace qv
