/*
 * Keeps the program-wide table of distinct border sets, resolves table cell edges, ranks touching
 * cell borders and supplies the rows a new table starts from. Sets live as raw records in one
 * static buffer that is only appended to, so an index once handed out keeps its meaning; a set is
 * looked up before it is added. Cell widths are resolved in two passes, unknown edges first and
 * percent scaling after, with per-row marks that let an unchanged table return early. Default rows
 * come from an open document, from a file through the installed reader, or from a built-in layout.
 */
#include "document/BorderSets.h"

#include "document/Doc.h"
#include "document/Formats.h"
#include "document/Par.h"
#include "document/TableRow.h"
#include "foundation/Files.h"
#include "foundation/Options.h"
#include "platform/Types.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

constexpr int32_t BorderSetSize = int32_t(sizeof(TBorderSet));

// The first call puts the empty set at index 0. FindOrAddBorderSet relies on this to map a set
// without borders to 0, and GetBorderSet to have an entry to fall back on.
TMemory& BorderSetTable() {
    static TMemory Table;
    if (Table.Size == 0) {
        TBorderSet Empty;
        InitBorderSet(Empty);
        Table.Append(&Empty, BorderSetSize);
    }
    return Table;
}

// Two absent borders are equal whatever their width, colour or distance. The stored distance was
// clamped when it was added, so the new one is clamped before comparing: 700 matches a stored 620.
bool BordersEqualForTable(const TBorderRecord& Stored, const TBorderRecord& New, int32_t NewDistance) {
    if (Stored.Type != New.Type) return false;
    if (Stored.Type == btNone) return true;
    return Stored.Width == New.Width && Stored.Color == New.Color &&
           Stored.Distance == ClampBorderDistance(NewDistance);
}

// Returned by reference so that SetDefaultTableReader can assign through it; it stays null until
// then.
TDocFileReader& DefaultTableReader() {
    static TDocFileReader Reader = nullptr;
    return Reader;
}

// Other colours are ranked as unsigned numbers, so -1 puts the automatic colour below them all.
int64_t BorderColorRank(int32_t Color) { return Color == int32_t(0xFF000000) ? -1 : int64_t(uint32_t(Color)); }

} // namespace

std::vector<std::unique_ptr<TTableRow>> BuiltInDefaultTableRows(TMemory* CellFormats) {
    // The table of the built-in "Default Table.rtf": one row of three equal cells
    // across a 6.5-inch text width, text at 10 points.
    auto Row = std::make_unique<TTableRow>();
    for (int32_t Edge : {3120, 6240, 9360}) Row->Cells.push_back(TTableCell{Edge, 0, 0});
    if (CellFormats) {
        CellFormats->SetSize(0);
        TCharFormat Chars = DefaultCharFormat;
        // Character sizes count half-points, so 20 gives the 10 points.
        Chars[csSize] = 20;
        for (size_t I = 0; I < Row->Cells.size(); ++I) {
            CellFormats->Append(DefaultTableParFormat.Bytes, ParFormatSize);
            CellFormats->Append(Chars.Slots.data(), int32_t(sizeof(TCharFormat)));
        }
    }
    std::vector<std::unique_ptr<TTableRow>> Rows;
    Rows.push_back(std::move(Row));
    return Rows;
}

void InitBorderSet(TBorderSet& Set) {
    for (int S = 0; S < BorderSideCount; ++S) {
        Set.Borders[S] = TBorderRecord{};
        Set.Borders[S].Distance = S == bsLeft || S == bsRight ? 80 : 20;
    }
}

int32_t ClampBorderDistance(int32_t Distance) { return std::clamp(Distance, 0, MaxBorderDistance); }

// A linear search in which the first match wins. Since absent borders match regardless of
// distance, a set of five absent borders ends at index 0 even if its distances differ from those
// stored there.
int32_t FindOrAddBorderSet(const TBorderSet& Set) {
    TMemory& Table = BorderSetTable();
    const int32_t Count = Table.Size / BorderSetSize;
    for (int32_t I = 0; I < Count; ++I) {
        TBorderSet Stored;
        std::memcpy(&Stored, Table.Data + I * BorderSetSize, size_t(BorderSetSize));
        bool Same = true;
        for (int S = 0; S < BorderSideCount && Same; ++S) {
            // The inside border keeps the set's top distance, not its own.
            const int32_t Distance = S == bsInside ? Set.Borders[bsTop].Distance : Set.Borders[S].Distance;
            Same = BordersEqualForTable(Stored.Borders[S], Set.Borders[S], Distance);
        }
        if (Same) return I;
    }
    TBorderSet New = Set;
    for (int S = bsLeft; S <= bsBottom; ++S) New.Borders[S].Distance = ClampBorderDistance(New.Borders[S].Distance);
    // Must follow the clamping loop, so that the inside border takes the top distance already
    // clamped, which is what the search above compares with.
    New.Borders[bsInside].Distance = New.Borders[bsTop].Distance;
    Table.Append(&New, BorderSetSize);
    return Count;
}

TBorderSet GetBorderSet(int32_t Index) {
    TBorderSet Set;
    const TMemory& Table = BorderSetTable();
    if (Index < 0 || Index >= Table.Size / BorderSetSize) Index = 0;
    std::memcpy(&Set, Table.Data + Index * BorderSetSize, size_t(BorderSetSize));
    return Set;
}

int32_t BorderSetCount() { return BorderSetTable().Size / BorderSetSize; }

// With 1000 and 1002 in the list, 1001 gives 1002, because the later entry is tried first.
int32_t SnapToNearValue(int32_t Value, const std::vector<int32_t>& List) {
    for (auto It = List.rbegin(); It != List.rend(); ++It)
        if (WithinTolerance(*It, Value)) return *It;
    return Value;
}

void DistributeCellWidths(const std::vector<TTableRow*>& AllRows, int32_t Width, bool FillOnly) {
    std::vector<TTableRow*> Rows;
    for (TTableRow* Row : AllRows)
        if (Row) Rows.push_back(Row);
    // Resolved again only when a row's neighbours, the available width or a row's
    // format changed, or an edge is still unknown.
    bool Due = false;
    // The loop runs to its end even once work is known to be due, because it also relinks each row
    // to its present neighbours. Null rows were dropped before, so links skip over them.
    for (size_t I = 0; I < Rows.size(); ++I) {
        TTableRow* Row = Rows[I];
        TTableRow* Prev = I > 0 ? Rows[I - 1] : nullptr;
        TTableRow* Next = I + 1 < Rows.size() ? Rows[I + 1] : nullptr;
        // Percent widths count fiftieths of a percent, so 5000 is the full width: 2500 of 9000
        // gives 4500. The first row's percentage sets the target for the whole table; a row's own
        // value only decides whether that row takes part.
        const bool Rescale = !FillOnly && Rows.front()->PercentWidth != 0 && Row->PercentWidth != 0 &&
                             Row->FittedWidth != MulDiv(Width, Rows.front()->PercentWidth, 5000);
        if (Row->PrevRow != Prev || Row->NextRow != Next || Row->LaidOutWidth != Width || Row->Changed || Rescale ||
            std::any_of(Row->Cells.begin(), Row->Cells.end(), [](const TTableCell& C) { return C.RightEdge == UnsetInt32; }))
            Due = true;
        Row->PrevRow = Prev;
        Row->NextRow = Next;
    }
    if (!Due) return;
    for (TTableRow* Row : Rows) {
        const int32_t Count = int32_t(Row->Cells.size());
        const bool AnyUnset = std::any_of(Row->Cells.begin(), Row->Cells.end(),
                                          [](const TTableCell& C) { return C.RightEdge == UnsetInt32; });
        if (!AnyUnset) continue;
        // One unknown edge makes the whole row equal cells, replacing its known edges too. Each
        // edge is computed from the full width, so rounding does not add up: width 9000 and three
        // cells give 3000, 6000 and 9000 past the left edge.
        for (int32_t J = 0; J < Count; ++J)
            Row->Cells[size_t(J)].RightEdge = Row->LeftEdge + MulDiv(Width, J + 1, Count);
        Row->FittedWidth = Width;
        Row->LaidOutWidth = Width;
    }
    if (!FillOnly && !Rows.empty() && Rows.front()->PercentWidth != 0) {
        const int32_t Target = MulDiv(Width, Rows.front()->PercentWidth, 5000);
        int64_t B = 0, C = 0;
        bool First = true;
        // B becomes the leftmost row edge and C the widest reach from it to a last cell's right
        // edge, so all rows scale about one common origin and keep their relative indents.
        for (const TTableRow* Row : Rows)
            if (First || Row->LeftEdge < B) {
                B = Row->LeftEdge;
                First = false;
            }
        for (const TTableRow* Row : Rows)
            if (!Row->Cells.empty()) C = std::max(C, int64_t(Row->Cells.back().RightEdge) - B);
        // Without any extent there is nothing to scale, and the division by C would fail.
        if (C > 0) {
            auto Scale = [&](int32_t& Value) {
                // With B -100, C 9000 and a target of 4500, an edge at 2900 moves to -100 + 3000 *
                // 4500 / 9000 = 1400. Moves of less than 4 twips are dropped, so rounding does not
                // make edges creep.
                const int64_t Scaled = B + std::llround(double(int64_t(Value) - B) * Target / double(C));
                if (std::llabs(Scaled - Value) >= 4) Value = int32_t(Scaled);
            };
            for (TTableRow* Row : Rows) {
                // A row already fitted to this target is left alone; scaling it again would shrink
                // or stretch it a second time.
                if (Row->PercentWidth == 0 || Row->FittedWidth == Target) continue;
                Scale(Row->LeftEdge);
                for (TTableCell& Cell : Row->Cells) Scale(Cell.RightEdge);
                Row->FittedWidth = Target;
            }
        }
    }
    // Recording the width and clearing the change mark is what lets the next call with the same
    // rows and width return early.
    for (TTableRow* Row : Rows) {
        Row->LaidOutWidth = Width;
        Row->Changed = false;
    }
}

// A border whose type is unset loses to one that is set, and two unset ones tie. Between borders
// of the same type the wider wins, then the one whose flag byte is 0 when both flags are given,
// then the higher colour rank.
int32_t CompareBorderPriority(const TBorderRecord& A, const TBorderRecord& B, const uint8_t* FlagA,
                              const uint8_t* FlagB) {
    const bool SetA = A.Type != UnsetInt32, SetB = B.Type != UnsetInt32;
    if (!SetA || !SetB) return SetA == SetB ? 0 : SetA ? 1 : -1;
    if (A.Type != B.Type) return A.Type == btSingle ? 1 : -1;
    if (A.Type == btNone) return 0;
    if (A.Width != B.Width) return A.Width > B.Width ? 1 : -1;
    if (FlagA && FlagB && *FlagA != *FlagB) return *FlagA == 0 ? 1 : -1;
    const int64_t CA = BorderColorRank(A.Color), CB = BorderColorRank(B.Color);
    return CA == CB ? 0 : CA > CB ? 1 : -1;
}

void SetDefaultTableReader(TDocFileReader Reader) { DefaultTableReader() = Reader; }

std::vector<std::unique_ptr<TTableRow>> TableRowsOfDocument(TDoc& Doc, TMemory* CellFormats) {
    std::vector<std::unique_ptr<TTableRow>> Rows;
    int32_t FirstRowEnd = -1;
    // Stops at the first row end that really has a row record; later tables are not looked at.
    for (int32_t P = 0; P < Doc.ParCount() && FirstRowEnd < 0; ++P)
        if (Doc.IsRowEnd(P) && Doc.GetTableRow(P)) FirstRowEnd = P;
    if (FirstRowEnd < 0) return Rows;
    TDocRange Table;
    Doc.GetTableRange(FirstRowEnd, Table);
    const int32_t First = std::max(0, Table.Start.Par);
    const int32_t Last = std::min(Doc.ParCount() - 1, Table.End.Par);
    // Cleared only once a table was found, so with an empty result the buffer still holds its
    // earlier content.
    if (CellFormats) CellFormats->SetSize(0);
    int32_t CellStart = First;
    for (int32_t P = First; P <= Last; ++P) {
        TPar& Par = *Doc.Pars[size_t(P)];
        const bool RowEnd = Doc.IsRowEnd(P);
        // A paragraph that ends neither a cell nor a row belongs to a cell still open, so
        // CellStart must stay where it is.
        if (!RowEnd && Par.CharAt(Par.Length() - 1) != tcCellEnd) continue;
        if (RowEnd) {
            if (const TTableRow* Source = Doc.GetTableRow(P)) {
                // The links to neighbouring rows are not copied: they point into the source
                // document, which LoadDefaultTableRows may release before its caller uses the
                // copies.
                auto Copy = std::make_unique<TTableRow>();
                Copy->LeftEdge = Source->LeftEdge;
                Copy->Cells = Source->Cells;
                Copy->Format = Source->Format;
                Copy->PercentWidth = Source->PercentWidth;
                Copy->FittedWidth = Source->FittedWidth;
                Copy->LaidOutWidth = Source->LaidOutWidth;
                Copy->Changed = Source->Changed;
                Copy->RowNumber = Source->RowNumber;
                Rows.push_back(std::move(Copy));
            }
        } else if (CellFormats) {
            // The cell ends here; its first paragraph is where the cell began.
            TPar& CellFirst = *Doc.Pars[size_t(CellStart)];
            const TCharFormat Chars = Doc.GetParCharFormat(CellStart, 0);
            CellFormats->Append(CellFirst.ParFormat.Bytes, ParFormatSize);
            CellFormats->Append(Chars.Slots.data(), int32_t(sizeof(TCharFormat)));
        }
        CellStart = P + 1;
    }
    return Rows;
}

// An open copy comes first, so its current content counts rather than the file's. A missing file,
// or one the reader cannot load, gives no rows; the built-in table is used only when the file
// exists but no reader is installed.
std::vector<std::unique_ptr<TTableRow>> LoadDefaultTableRows(TMemory* CellFormats) {
    const std::string FileName = DefaultTableFileName();
    if (TDoc* Open = FindOpenDoc(FileName)) return TableRowsOfDocument(*Open, CellFormats);
    if (!FileExists(FileName)) return {};
    if (!DefaultTableReader()) return BuiltInDefaultTableRows(CellFormats);
    std::unique_ptr<TDoc> Doc = DefaultTableReader()(FileName);
    if (!Doc) return {};
    return TableRowsOfDocument(*Doc, CellFormats);
}

} // namespace qv
