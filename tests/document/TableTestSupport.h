/*
 * Turns cell texts and edges into table paragraphs plus the row records that describe them, then
 * reads the finished document back as text. Each cell closes with a paragraph holding a cell end,
 * and each row with one whose row end item refers to the row's record. The builder places
 * paragraphs by a running counter, so its calls must come in document order. The dump and the
 * check take edges and flags from the records but cells from the paragraphs, so a disagreement
 * between the two shows up. Both only return strings; ExpectGolden is the one that reports a test
 * failure.
 */
#pragma once
// Tables for tests: a builder of table paragraphs and row records, one dump form
// of a table (rows, left edge, cell edges, merge and header flags, the paragraphs
// of each cell), golden files for dumps, and the invariant check every table
// edit must leave true.
#include "document/BorderSets.h"
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "document/TableRow.h"
#include "tests/TestSupport.h"
#include "tests/document/DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {

// Builds paragraphs of the main text from paragraph 0 on. A cell's text may hold
// "|" for a paragraph break inside the cell; merges: '-' none, 'o' the origin of a
// vertical merge, 'c' a cell the merge above covers.
class TTableDocBuilder {
public:
    explicit TTableDocBuilder(TDoc& Doc) : FDoc(Doc) {}

    void Text(const std::string& Text) { Set(FNext++, Plain(Text)); }

    // Adds one row: a paragraph per piece of cell text, then the row end paragraph. Edges are the
    // right edges of the cells; when there are fewer edges than cells the last one is reused, so
    // Edges must not be empty if Cells is not. With Cells {"a|b", "c"} the row takes four
    // paragraphs: "a", "b" with the cell end, "c" with its cell end, and the row end.
    TTableRow* Row(const std::vector<int32_t>& Edges, const std::vector<std::string>& Cells,
                   const std::string& Merges = "", int32_t Left = 0) {
        TTableRow* Row = FDoc.AddTableRow();
        Row->LeftEdge = Left;
        for (size_t C = 0; C < Cells.size(); ++C) {
            TTableCell Cell;
            Cell.RightEdge = C < Edges.size() ? Edges[C] : Edges.back();
            // Merges may be shorter than the row; cells beyond its end count as '-'. An origin
            // gets both flags and a covered cell only Merged, which is why TableDump tests
            // FirstMerged first.
            const char M = C < Merges.size() ? Merges[C] : '-';
            Cell.Merged = M == 'o' || M == 'c';
            Cell.FirstMerged = M == 'o';
            Row->Cells.push_back(Cell);
            std::string Rest = Cells[C];
            for (;;) {
                const size_t Bar = Rest.find('|');
                TStreamBuilder B;
                B.AppendFormats();
                B.Run(Rest.substr(0, Bar));
                // Only the last piece of a cell carries the cell end; pieces before a "|" end in
                // an ordinary paragraph mark and so stay in the same cell.
                if (Bar == std::string::npos) B.Item(icCellEnd, 0);
                else B.Mark();
                TableMark(Set(FNext++, B.Bytes()));
                if (Bar == std::string::npos) break;
                Rest = Rest.substr(Bar + 1);
            }
        }
        TStreamBuilder End;
        End.AppendFormats();
        // The row end item carries the record's reference, which is what ties these paragraphs to
        // Row.
        End.Item(icRowEnd, Row->Ref());
        TableMark(Set(FNext++, End.Bytes()));
        Row->RowNumber = FRowNumber++;
        return Row;
    }
    // Starts a new table (row numbers from 0).
    void NextTable() { FRowNumber = 0; }
    // The paragraph the next call will fill, which is also the number filled so far. Read it
    // before Row to know where that row will start.
    int32_t Next() const { return FNext; }

    static std::string Plain(const std::string& Text) {
        TStreamBuilder B;
        B.AppendFormats();
        if (!Text.empty()) B.Run(Text);
        B.Mark();
        return B.Bytes();
    }
    static void TableMark(TPar& P) { SetParFormatField(P.ParFormat, paTableLevel, 1); }

private:
    TPar& Set(int32_t I, const std::string& Bytes) {
        while (FDoc.ParCount() <= I) FDoc.AddPar(stMain);
        TPar& P = *FDoc.Pars[size_t(I)];
        P.SetContent(reinterpret_cast<const uint8_t*>(Bytes.data()), int32_t(Bytes.size()));
        // What the document remembers about its tables was worked out from the earlier content and
        // must not outlive it.
        FDoc.ClearTableCache();
        return P;
    }
    TDoc& FDoc;
    int32_t FNext = 0;
    int32_t FRowNumber = 0;
};

// A paragraph's text: letters as they are, the marks spelled out.
inline std::string TableParText(const TDoc& Doc, int32_t P) {
    // A missing paragraph gives an empty string, so a dump can go on. Bytes outside printable
    // ASCII become "?", which keeps dumps stable but means two different special characters look
    // alike here.
    const TPar* Par = Doc.Par(P);
    std::string Out;
    if (!Par) return Out;
    for (int32_t K = 0; K < Par->Length(); ++K) {
        const uint8_t C = Par->TextBytes().Data[K];
        if (C == tcParMark) Out += "¶";
        else if (C == tcCellEnd) Out += "¤";
        else if (C == tcRowEnd) Out += "⏎";
        else if (C >= 32 && C < 127) Out += char(C);
        else Out += "?";
    }
    return Out;
}

// The one dump form of a table.
inline std::string TableDump(const TDoc& Doc, int32_t AnyPar) {
    // AnyPar may be any paragraph of the table. Rows and their cells come from the paragraph run,
    // so a row whose record cannot be found is still listed, with its paragraph range.
    std::ostringstream Out;
    TDocRange Table;
    const std::vector<TTableRowPars> Rows = TableRowParsOf(Doc, AnyPar, &Table);
    if (Rows.empty()) return "no table\n";
    Out << "table p" << Table.Start.Par << "-p" << Table.End.Par << "\n";
    for (size_t I = 0; I < Rows.size(); ++I) {
        const TTableRowPars& R = Rows[I];
        Out << " row " << I << " p" << R.First << "-p" << R.End;
        if (!R.Row) {
            Out << " no record\n";
            continue;
        }
        const TTableRow& Row = *R.Row;
        Out << " left " << Row.LeftEdge << " edges";
        for (const TTableCell& C : Row.Cells) {
            if (C.RightEdge == UnsetInt32) Out << " ?";
            else Out << " " << C.RightEdge;
        }
        Out << " merge ";
        for (const TTableCell& C : Row.Cells) Out << (C.FirstMerged ? 'o' : C.Merged ? 'c' : '-');
        Out << " header " << int(Row.Format.HeaderRow) << " height " << Row.Format.Height << "\n";
        // Walks the cells found in the paragraphs, not those of the record: a row with three edges
        // but two cell lines has lost a cell end.
        for (size_t C = 0; C < R.Cells.size(); ++C) {
            Out << "  cell " << C << ":";
            for (int32_t P = R.Cells[C].first; P <= R.Cells[C].second; ++P) Out << " " << TableParText(Doc, P);
            Out << "\n";
        }
    }
    return Out.str();
}

// Every table of the document, in order.
inline std::string AllTablesDump(const TDoc& Doc) {
    std::string Out;
    for (int32_t P = 0; P < Doc.ParCount(); ++P) {
        if (!Doc.IsTablePar(P)) continue;
        TDocRange Table;
        Doc.GetTableRange(P, Table);
        Out += TableDump(Doc, P);
        // Jumps to the table's last paragraph, and the loop's own step then leaves the table. The
        // maximum keeps P from moving back, which could otherwise repeat the loop forever.
        P = std::max(P, Table.End.Par);
    }
    return Out;
}

// What breaks the rules every table must keep; empty when none is broken.
inline std::string TableInvariantProblems(const TDoc& Doc) {
    // Problems are gathered, one line each, instead of stopping at the first, so one failing edit
    // shows all it broke.
    std::string Out;
    for (int32_t P = 0; P < Doc.ParCount();) {
        if (!Doc.IsTablePar(P)) {
            const TPar& Par = *Doc.Pars[size_t(P)];
            const uint8_t Last = Par.Text.Size > 0 ? Par.TextBytes().Data[Par.Text.Size - 1] : 0;
            if (Last == tcCellEnd || Last == tcRowEnd)
                Out += "p" + std::to_string(P) + " outside a table ends in a cell or row end\n";
            ++P;
            continue;
        }
        const int32_t Story = Doc.StoryOfPar(P);
        // The run of table paragraphs is cut at the end of its story, so a table closing one story
        // does not merge with a table opening the next.
        const int32_t StoryLast = std::min(Doc.ParCount() - 1, Doc.LastParOfStory(Story));
        int32_t End = P;
        while (End + 1 <= StoryLast && Doc.IsTablePar(End + 1)) ++End;
        const std::string At = "table at p" + std::to_string(P) + ": ";
        if (!Doc.IsRowEnd(End)) Out += At + "does not end with a row end\n";
        const std::vector<TTableRowPars> Rows = TableRowParsOf(Doc, P);
        const std::vector<int32_t> Boundaries = Doc.GetColumnBoundaries(P, nullptr, true);
        // Edges are compared within a tolerance, since cells of different rows that share a
        // boundary may differ slightly.
        auto OnBoundary = [&](int32_t E) {
            return std::any_of(Boundaries.begin(), Boundaries.end(), [E](int32_t B) { return WithinTolerance(B, E); });
        };
        // Header rows must form an unbroken run from the top. Flags 1, 1, 0 pass; 1, 0, 1 reports
        // row 2. A row without a record is skipped and leaves the run as it was.
        bool HeaderRun = true;
        for (size_t I = 0; I < Rows.size(); ++I) {
            const std::string RowAt = At + "row " + std::to_string(I) + " ";
            const TTableRow* Row = Rows[I].Row;
            if (!Row) {
                Out += RowAt + "has no record\n";
                continue;
            }
            if (Rows[I].Cells.empty()) Out += RowAt + "has no cell\n";
            if (Row->Cells.size() > size_t(MaxCellsPerRow)) Out += RowAt + "has more than 63 cells\n";
            if (Row->Cells.size() != Rows[I].Cells.size()) Out += RowAt + "has cell ends and cells that differ\n";
            if (!OnBoundary(Row->LeftEdge)) Out += RowAt + "left edge off the boundaries\n";
            for (const TTableCell& C : Row->Cells)
                if (!OnBoundary(C.RightEdge)) Out += RowAt + "cell edge off the boundaries\n";
            if (Row->Format.HeaderRow && !HeaderRun) Out += RowAt + "is a header row below a row that is not\n";
            if (!Row->Format.HeaderRow) HeaderRun = false;
            // A covered cell needs a row that has something of its own: merges "cc" are reported,
            // "oc" and "c-" are not. The empty test comes first because all_of is true for an
            // empty row, which is reported above already.
            if (!Row->Cells.empty() && std::all_of(Row->Cells.begin(), Row->Cells.end(), [](const TTableCell& C) {
                    return C.Merged && !C.FirstMerged;
                }))
                Out += RowAt + "holds only continuation cells\n";
        }
        P = End + 1;
    }
    return Out;
}

// Compares Text with tests/data/tables/<Name>.txt; with QV_UPDATE_GOLDEN set in
// the environment the file is written instead.
inline void ExpectGolden(const std::string& Name, const std::string& Text) {
    const std::string Path = DataPath("tables/" + Name + ".txt");
    // In update mode nothing is compared, so the test passes whatever Text holds; look over the
    // written files before keeping them.
    if (std::getenv("QV_UPDATE_GOLDEN")) {
        std::ofstream(Path, std::ios::binary) << Text;
        return;
    }
    // Binary mode here and on writing keeps line ends untranslated, so the comparison is byte for
    // byte on every platform.
    std::ifstream In(Path, std::ios::binary);
    // ASSERT leaves only this function; the calling test carries on after a missing file.
    ASSERT_TRUE(In.good()) << "no golden file " << Path;
    std::stringstream Want;
    Want << In.rdbuf();
    EXPECT_EQ(Text, Want.str()) << "golden file " << Path;
}

} // namespace qv::test
