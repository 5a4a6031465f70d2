#include "document/RowFormats.h"

#include "document/BorderSets.h"
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/TableRow.h"
#include "document/UndoSteps.h"
#include "platform/Exception.h"

#include <memory>

namespace qv {

namespace {

void RfApplyRowFormats(TEditCall& Call) {
    TDoc& Doc = Call.Doc;
    TRowFormatRequest& Request = Call.Arg<TRowFormatRequest>(0);
    if (Request.Rows.size() != Request.NewFormats.size())
        throw Exception("Row formats without one new format per row.");
    if (!Request.NewHeights.empty() && Request.NewHeights.size() != Request.Rows.size())
        throw Exception("Row heights without one new height per row.");
    // Aligning the cells' paragraphs belongs to the table commands, which are not
    // part of the program yet.
    if (Request.TextAlignment != 0xFF) throw Exception("Aligning the cells' text is not available.");
    // New edges near a boundary of the table as it is now take that boundary.
    const std::vector<int32_t> Boundaries = Doc.GetColumnBoundaries(Request.TablePar, nullptr, true);
    for (std::vector<int32_t>& Words : Request.NewFormats) {
        if (Words.size() < 3) throw Exception("Row format is damaged.");
        Words[0] = SnapToNearValue(Words[0], Boundaries);
        for (size_t K = 3; K < Words.size(); K += 2) Words[K] = SnapToNearValue(Words[K], Boundaries);
    }
    bool Differs = false;
    for (size_t I = 0; I < Request.Rows.size() && !Differs; ++I)
        Differs = RowDataWords(*Request.Rows[I]) != Request.NewFormats[I] ||
                  (!Request.NewHeights.empty() && Request.Rows[I]->Format.Height != Request.NewHeights[I]);
    if (!Differs) return;
    TRowChangeRecord Record;
    Record.Capture(Request.Rows);
    Record.FirstPar = Request.TablePar;
    Record.ScrollBefore = Request.ViewAnchorAfterUndo;
    Record.ScrollAfter = Request.ViewAnchorAfterRedo;
    Record.ScrollPos = Request.AnchorPos;
    for (size_t I = 0; I < Request.Rows.size(); ++I) {
        SetRowDataWords(*Request.Rows[I], Request.NewFormats[I]);
        if (!Request.NewHeights.empty()) Request.Rows[I]->Format.Height = Request.NewHeights[I];
    }
    Doc.ReserveSubOperation();
    auto Step = std::make_unique<TFormatRowsOperation>(Doc, Record);
    // The rows were changed above; what remains of the first application is the
    // bookkeeping (relative widths, re-layout, the view anchor).
    Doc.RecomputeRelativeRowWidths(Request.Rows, Request.TablePar);
    for (TTableRow* R : Request.Rows) R->Changed = true;
    Doc.MarkParForRelayout(Request.TablePar);
    Doc.ClearTableCache();
    Doc.AddSubOperation(std::move(Step));
}

} // namespace

void RegisterRowFormatKind() { RegisterEditKind(63, RfApplyRowFormats); }

} // namespace qv
