/*
 * Changes the edges, formats and heights of rows in one table as a single undoable edit. A row's
 * state travels either as a block of its fields or as a flat list of 32-bit words whose positions
 * the writer and the reader must agree on. The edit checks the request, aligns cell text if asked,
 * snaps new edges to the table's present column boundaries and stops there when no row would
 * differ. Otherwise the old rows are captured before they are overwritten, and the undo step built
 * from that capture is added once relative widths have been recomputed.
 */
#include "document/RowFormats.h"

#include "document/BorderSets.h"
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Formats.h"
#include "document/PostEdit.h"
#include "document/TableRow.h"
#include "document/UndoSteps.h"
#include "platform/Exception.h"

#include <algorithm>
#include <memory>

namespace qv {

TRowFormatBlock RowFormatOf(const TTableRow& Row) {
    TRowFormatBlock B;
    B.LeftEdge = Row.LeftEdge;
    B.PercentWidth = Row.PercentWidth;
    B.Cells = Row.Cells;
    B.Format = Row.Format;
    return B;
}

// Cells past MaxCellsPerRow are cut off here, not refused: a block of 70 cells would leave 63. The
// row is marked changed even when the block equals what it held.
void ApplyRowFormatBlock(TTableRow& Row, const TRowFormatBlock& Block) {
    Row.LeftEdge = Block.LeftEdge;
    Row.PercentWidth = Block.PercentWidth;
    Row.Cells.assign(Block.Cells.begin(),
                     Block.Cells.begin() + ptrdiff_t(std::min<size_t>(Block.Cells.size(), MaxCellsPerRow)));
    Row.Format = Block.Format;
    Row.Changed = true;
}

namespace {

void RfPutBorder(std::vector<int32_t>& W, const TBorderLine& B) {
    W.insert(W.end(), {B.Width, B.Style, B.Color, B.Spacing});
}

TBorderLine RfTakeBorder(const int32_t* W) { return TBorderLine{W[0], W[1], W[2], W[3]}; }

int32_t RfBytes(uint8_t A, uint8_t B, uint8_t C, uint8_t D) {
    // Widening to uint32_t before the shift keeps a top byte of 128 or more from overflowing a
    // signed int. The first byte is the lowest: alignment 2, keep-together 1 and header row 1 pack
    // to 2 + 256 + 65536 = 65794, and RfByte(65794, 1) gives back 1.
    return int32_t(uint32_t(A) | uint32_t(B) << 8 | uint32_t(C) << 16 | uint32_t(D) << 24);
}

uint8_t RfByte(int32_t Word, int N) { return uint8_t(uint32_t(Word) >> (8 * N)); }

} // namespace

// Every field of the row and cell formats has its word; a new field needs one too.
static_assert(sizeof(TTableRowFormat) == 140 && sizeof(TTableCellFormat) == 96 && sizeof(TTableCell) == 104,
              "RowFormatWords and SetRowFormatWords must hold every field of the row format");

// The push order is a contract with SetRowFormatWords, which reads by fixed index. Five leading
// words, 4 paddings, 6 borders of 4 words and 4 closing words make 37, so the cell count lands at
// index 37. Each cell then adds 1 + 1 + 4 + 16 + 3 = 25 words.
std::vector<int32_t> RowFormatWords(const TTableRow& Row) {
    std::vector<int32_t> W;
    W.reserve(RowFormatCountWord + 1 + RowFormatCellWords * Row.Cells.size());
    const TTableRowFormat& F = Row.Format;
    W.insert(W.end(), {Row.LeftEdge, Row.PercentWidth, F.Height, F.PreferredWidth, F.WidthUnit});
    W.insert(W.end(), F.Paddings.begin(), F.Paddings.end());
    for (const TBorderLine& B : F.Borders) RfPutBorder(W, B);
    W.insert(W.end(), {F.Background, F.PatternColor, F.Shading, RfBytes(F.Alignment, F.KeepTogether, F.HeaderRow, 0)});
    W.push_back(int32_t(Row.Cells.size()));
    for (const TTableCell& C : Row.Cells) {
        const TTableCellFormat& CF = C.Format;
        W.push_back(C.RightEdge);
        W.push_back(RfBytes(C.FirstMerged, C.Merged, CF.RelativeWidth, CF.VerticalAlign));
        W.insert(W.end(), CF.Paddings.begin(), CF.Paddings.end());
        for (const TBorderLine& B : CF.Borders) RfPutBorder(W, B);
        W.insert(W.end(), {CF.Background, CF.PatternColor, CF.Shading});
    }
    return W;
}

void SetRowFormatWords(TTableRow& Row, const std::vector<int32_t>& W) {
    // A list that does not reach the count word leaves the row untouched; past this test the fixed
    // indices below are in range.
    if (W.size() <= RowFormatCountWord) return;
    TTableRowFormat& F = Row.Format;
    Row.LeftEdge = W[0];
    Row.PercentWidth = W[1];
    F.Height = W[2];
    F.PreferredWidth = W[3];
    F.WidthUnit = W[4];
    for (size_t K = 0; K < 4; ++K) F.Paddings[K] = W[5 + K];
    for (size_t K = 0; K < 6; ++K) F.Borders[K] = RfTakeBorder(&W[9 + 4 * K]);
    F.Background = W[33];
    F.PatternColor = W[34];
    F.Shading = W[35];
    F.Alignment = RfByte(W[36], 0);
    F.KeepTogether = RfByte(W[36], 1);
    F.HeaderRow = RfByte(W[36], 2);
    // Only whole cell records count, so a cut list cannot be read past its end: 98 words leave 60
    // after the 38 of the row, which hold 2 cells of 25 and an unused rest of 10. A stored count
    // above that, or a negative one, is brought into range.
    const size_t Held = (W.size() - RowFormatCountWord - 1) / RowFormatCellWords;
    const size_t Count = std::min({size_t(std::clamp<int32_t>(W[RowFormatCountWord], 0, MaxCellsPerRow)), Held});
    Row.Cells.resize(Count);
    for (size_t I = 0; I < Count; ++I) {
        const int32_t* C = &W[RowFormatCountWord + 1 + I * RowFormatCellWords];
        TTableCell& Cell = Row.Cells[I];
        TTableCellFormat& CF = Cell.Format;
        Cell.RightEdge = C[0];
        Cell.FirstMerged = RfByte(C[1], 0);
        Cell.Merged = RfByte(C[1], 1);
        CF.RelativeWidth = RfByte(C[1], 2);
        CF.VerticalAlign = RfByte(C[1], 3);
        for (size_t K = 0; K < 4; ++K) CF.Paddings[K] = C[2 + K];
        for (size_t K = 0; K < 4; ++K) CF.Borders[K] = RfTakeBorder(&C[6 + 4 * K]);
        CF.Background = C[22];
        CF.PatternColor = C[23];
        CF.Shading = C[24];
    }
}

namespace {

// The paragraphs of the selected cells (or of the caret's cell) take the alignment;
// row ends keep theirs.
void RfAlignCellText(TDoc& Doc, uint8_t Alignment) {
    TParFormat Requested;
    // With the other fields unset, the alignment is the only thing the request asks for.
    for (int N = 0; N < ParAttrCount; ++N) UnsetParFormatField(Requested, N);
    SetParFormatField(Requested, paAlignment, Alignment);
    TPooledFragment Target(AcquireFragment());
    if (Doc.HasSelection()) {
        Target = Doc.SplitFragmentAtRows(*Doc.Selection);
    } else {
        TDocRange Cell;
        Doc.GetCellRange(Doc.Caret.Par, Cell);
        Target->SetSingleRange(Cell.Start.Par, 0, Cell.End.Par, Cell.End.Offset);
    }
    if (IsFragmentEmpty(Target.get())) return;
    Doc.FormatParagraphs(Target.get(), nullptr, Requested);
}

void RfApplyRowFormats(TEditCall& Call) { Call.Doc.FormatRows(Call.Arg<TRowFormatRequest>(0)); }

} // namespace

void TDoc::FormatRows(TRowFormatRequest& Request) {
    const bool Blocks = !Request.NewBlocks.empty();
    // These size checks come before the first change, because the loops below index the new data
    // by the row's position in Request.Rows.
    if (Blocks && Request.Rows.size() != Request.NewBlocks.size())
        throw Exception("Row formats without one new format per row.");
    if (!Blocks && Request.Rows.size() != Request.NewFormats.size())
        throw Exception("Row formats without one new format per row.");
    if (!Blocks && !Request.NewHeights.empty() && Request.NewHeights.size() != Request.Rows.size())
        throw Exception("Row heights without one new height per row.");
    if (Request.TextAlignment != 0xFF && Request.TextAlignment > 3) throw Exception("Unknown text alignment.");
    for (const TRowFormatBlock& B : Request.NewBlocks)
        if (B.Cells.size() > size_t(MaxCellsPerRow)) throw Exception("A table row holds at most 63 cells.");
    // Runs ahead of the comparison of the rows, so a request whose row data already matches still
    // aligns the text before it returns.
    if (Request.TextAlignment != 0xFF) RfAlignCellText(*this, Request.TextAlignment);
    // New edges near a boundary of the table as it is now take that boundary.
    const std::vector<int32_t> Boundaries = GetColumnBoundaries(Request.TablePar, nullptr, true);
    bool Differs = false;
    if (Blocks) {
        for (size_t I = 0; I < Request.Rows.size(); ++I) {
            TRowFormatBlock& B = Request.NewBlocks[I];
            // Snapping comes before the comparison, so an edge that is merely imprecise is no
            // change: with a boundary at 2880, a requested 2882 becomes 2880 and equals a row
            // already there.
            B.LeftEdge = SnapToNearValue(B.LeftEdge, Boundaries);
            for (TTableCell& C : B.Cells) C.RightEdge = SnapToNearValue(C.RightEdge, Boundaries);
            Differs = Differs || !(RowFormatOf(*Request.Rows[I]) == B);
        }
    } else {
        for (std::vector<int32_t>& Words : Request.NewFormats) {
            if (Words.size() < 3) throw Exception("Row format is damaged.");
            if (Words[2] > MaxCellsPerRow) throw Exception("A table row holds at most 63 cells.");
            Words[0] = SnapToNearValue(Words[0], Boundaries);
            // Word 0 is the left edge and word 2 the cell count; from word 3 on every second word
            // is an edge, hence 3, 5, 7. The words between them are not positions and must not be
            // snapped.
            for (size_t K = 3; K < Words.size(); K += 2) Words[K] = SnapToNearValue(Words[K], Boundaries);
        }
        for (size_t I = 0; I < Request.Rows.size() && !Differs; ++I)
            Differs = RowDataWords(*Request.Rows[I]) != Request.NewFormats[I] ||
                      (!Request.NewHeights.empty() && Request.Rows[I]->Format.Height != Request.NewHeights[I]);
    }
    if (!Differs) return;
    TRowChangeRecord Record;
    // Must run before the loop below overwrites the rows, since the undo step takes their old
    // state from this record.
    Record.Capture(Request.Rows);
    Record.FirstPar = GetMergedCellOrigin(Request.TablePar);
    Record.ScrollBefore = Request.ViewAnchorAfterUndo;
    Record.ScrollAfter = Request.ViewAnchorAfterRedo;
    Record.ScrollPos = Request.AnchorPos;
    for (size_t I = 0; I < Request.Rows.size(); ++I) {
        if (Blocks) {
            ApplyRowFormatBlock(*Request.Rows[I], Request.NewBlocks[I]);
            continue;
        }
        SetRowDataWords(*Request.Rows[I], Request.NewFormats[I]);
        if (!Request.NewHeights.empty()) Request.Rows[I]->Format.Height = Request.NewHeights[I];
    }
    // A percent-wide row's width follows its new edges; the step keeps the old
    // width, which undo gives back as it was (it need not match the old edges).
    RecomputeRelativeRowWidths(Request.Rows, Request.TablePar);
    ReserveSubOperation();
    auto Step = std::make_unique<TFormatRowsOperation>(*this, Record);
    // The rows were changed above; what remains of the first application is the
    // bookkeeping (re-layout, the view anchor).
    for (TTableRow* R : Request.Rows) R->Changed = true;
    MarkParForRelayout(Record.FirstPar);
    ClearTableCache();
    AddSubOperation(std::move(Step));
    TPostActions& Post = CurrentPostActions();
    Post.CaretAfter = Caret;
    Post.SelectionAfter.reset(CloneFragment(*Selection));
    // Comes after the step has been added, so the table is normalized with its new edges in place.
    if (Switch(dsNormalizeAfterRowFormat)) NormalizeTable(Request.TablePar);
}

// Wraps one row in a request and passes it to FormatRows; a null row is ignored. The request holds
// a copy of the format, so snapping the edges does not alter the caller's block. Text alignment
// and heights are left at their defaults, which leave the paragraphs alone and take the height
// from the block.
void TDoc::SetRowFormat(TTableRow* Row, int32_t TablePar, const TRowFormatBlock& Format) {
    if (!Row) return;
    TRowFormatRequest Request;
    Request.Rows = {Row};
    Request.NewBlocks = {Format};
    Request.TablePar = TablePar;
    FormatRows(Request);
}

void RegisterRowFormatKind() { RegisterEditKind(63, RfApplyRowFormats); }

} // namespace qv
