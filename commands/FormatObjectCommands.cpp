// The format-object group (15000-17999). The commands whose dialogs, panes or
// edits are not part of this version are disabled with their reason.
#include "commands/FormatObjectCommands.h"

#include "commands/CheckedState.h"
#include "commands/EditCommands.h"
#include "commands/EditUnits.h"
#include "commands/Command.h"
#include "commands/FormatCommandServices.h"
#include "commands/Menus.h"
#include "commands/PictureCommandServices.h"
#include "document/Doc.h"
#include "document/BorderSets.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/RowFormats.h"
#include "document/TableCells.h"
#include "document/TableRow.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/Services.h"
#include "commands/ToolsCommands.h"
#include "foundation/DialogSupport.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "layout/ShapeRebase.h"

#include <algorithm>
#include <array>
#include <memory>

namespace qv {

bool PaletteApplyRunning = false;

namespace {

// The section whose break ends the caret's paragraph; nullptr when it ends none.
TSection* FocSectionBreakAtCaret(TDoc& Doc) {
    const TPar* P = Doc.Par(Doc.Caret.Par);
    return P ? P->SectionBreak() : nullptr;
}

// The section the Sections pane highlights, when that pane's service is there.
TSection* FocHighlightedSection(TDoc& Doc) {
    const auto& Get = FormatCommandServices().HighlightedSection;
    TSection* S = Get ? Get(Doc) : nullptr;
    // The pane's answer is looked up in this document, so a section that is not among its sections
    // counts as none highlighted.
    return S && Doc.SectionIndexOf(S) >= 0 ? S : nullptr;
}

// The section commands of the Sections pane: 15660, 15661, 15675 need a
// highlighted section; merging and deleting also a second section to keep.
bool FocSectionPaneEnabled(TDoc& Doc, int32_t Id) {
    TCommandManager& M = CommandManager();
    if (!FormatCommandServices().HighlightedSection) return FormatServiceMissing();
    Doc.UpdateSectionRanges();
    const int32_t Count = int32_t(Doc.Sections.size());
    // Tested before the highlight, so a document with one section gives reason 65 even when
    // nothing is highlighted in the pane.
    if (Id >= 15662 && Id <= 15664 && Count < 2) { M.SetReason(65); return false; }
    TSection* S = FocHighlightedSection(Doc);
    if (!S) { M.SetReason(66); return false; }
    const int32_t Index = Doc.SectionIndexOf(S);
    // 15662 merges backwards and needs a section before, 15663 merges forwards and needs one
    // after. With three sections and the last one highlighted, Index is 2: 15663 is refused and
    // 15662 passes.
    if (Id == 15662 && Index == 0) { M.SetReason(67); return false; }
    if (Id == 15663 && Index == Count - 1) { M.SetReason(68); return false; }
    return true;
}

void FocLeaveHeaderFooter(TDoc& Doc) {
    TCommandManager& M = CommandManager();
    // Command 7200 runs just while a header or footer is being edited, and when it is enabled.
    // Otherwise the callers carry on in the state they found.
    if (Doc.EditedHeaderFooter && M.IsEnabled(7200)) M.ExecuteCommand(7200);
}

void FocFocusDocument(TDoc& Doc) {
    if (const auto& Focus = EditUnitServices().FocusDocWindow) Focus(Doc);
}

// 15660 and 15675: the caret goes to the highlighted section (15660 leaves it
// where it is when it already lies inside).
void FocGoToSection(TDoc& Doc, int32_t Id) {
    TSection* S = FocHighlightedSection(Doc);
    if (!S) return;
    FocLeaveHeaderFooter(Doc);
    Doc.UpdateSectionRanges();
    // Leaving the header or footer runs another command, so the section is looked up once more,
    // after the ranges are brought up to date, before its paragraphs are used.
    if (Doc.SectionIndexOf(S) < 0) return;
    TDocPos Pos = Doc.Caret;
    // With a section of paragraphs 10 to 20 and the caret in 15, command 15660 keeps the caret
    // there, while 15675 moves it to the start of paragraph 10.
    if (Id == 15675 || Pos.Par < S->FirstPar || Pos.Par > S->LastPar) MakePos(S->FirstPar, 0, Pos);
    {
        // The block ends the switch before ScrollCaretIntoView, so the scroll does not run under
        // dsKeepView.
        TStateSwitchGuard KeepView(Doc, dsKeepView, true);
        Doc.PlaceCaret(Pos, 4);
    }
    Doc.ScrollCaretIntoView(1);
    FocFocusDocument(Doc);
}

// 15661: the highlighted section's paragraphs become the selection.
void FocSelectSection(TDoc& Doc) {
    TSection* S = FocHighlightedSection(Doc);
    if (!S) return;
    FocLeaveHeaderFooter(Doc);
    Doc.UpdateSectionRanges();
    if (Doc.SectionIndexOf(S) < 0) return;
    {
        // Both switches cover the caret move, the scroll and the selection together; the one
        // Repaint after the block shows the result.
        TStateSwitchGuard ViewChanging(Doc, dsViewChanging, true);
        TStateSwitchGuard NoRepaint(Doc, dsNoSelectionRepaint, true);
        Doc.MoveCaretTo(S->FirstPar, 0, 0, 0);
        Doc.ScrollCaretIntoView(1);
        Doc.SelectRange(S->FirstPar, 0, S->LastPar, Doc.ParLength(S->LastPar), 0);
    }
    Doc.Repaint();
    FocFocusDocument(Doc);
}

// 15662 and 15663: the highlighted section and the one before or after it
// become one; the neighbour's settings stay.
void FocMergeSection(TDoc& Doc, int32_t Id) {
    TSection* S = FocHighlightedSection(Doc);
    if (!S) return;
    FocLeaveHeaderFooter(Doc);
    Doc.UpdateSectionRanges();
    const int32_t Index = Doc.SectionIndexOf(S);
    const int32_t Other = Id == 15662 ? Index - 1 : Index + 1;
    // Guards both ends: 15662 on the first section gives Other -1, and 15663 on the last gives the
    // section count. Neither has a neighbour to merge with.
    if (Index < 0 || Other < 0 || Other >= int32_t(Doc.Sections.size())) return;
    TSection* Neighbour = Doc.Sections[size_t(Other)].get();
    // Edit 45 takes the section that gives way first and the one whose settings stay second;
    // swapping the two would keep the wrong settings. It gets the addresses of the local pointers.
    Doc.PerformEdit(45, {&S, &Neighbour});
}

// 15664: the highlighted section's text goes with its break. The last section has
// no break of its own: it first becomes one with the section before it, which
// keeps that section's settings, and then its text goes, all one undo step.
void FocDeleteSection(TDoc& Doc) {
    TSection* S = FocHighlightedSection(Doc);
    if (!S) return;
    FocLeaveHeaderFooter(Doc);
    Doc.UpdateSectionRanges();
    const int32_t Index = Doc.SectionIndexOf(S);
    const int32_t Count = int32_t(Doc.Sections.size());
    if (Index < 0 || Count < 2) return;
    // Read before the edits, because merging the last section into the one before it leaves S
    // unusable as a source for its first paragraph.
    const int32_t First = S->FirstPar;
    int32_t Flags = dfKeepSectionData | dfAllowFinalMark;
    TDocPos Start, End;
    MakePos(First, 0, Start);
    // A section with another one after it has its own break, so one deletion from its first
    // paragraph to the end of its last covers both text and break.
    if (Index < Count - 1) {
        MakePos(S->LastPar, Doc.ParLength(S->LastPar), End);
        Doc.PerformEdit(16, {nullptr, &Start, &End, &Flags});
    } else {
        TSection* Before = Doc.Sections[size_t(Index - 1)].get();
        Doc.PerformEdit(45, {&S, &Before});
        // When the merge was not committed the text must stay too, or a deletion would be chained
        // to an edit that did not happen.
        if (!Doc.Switch(dsEditCommitted)) return;
        Doc.UpdateSectionRanges();
        // After the merge the deleted text runs to the end of the document. With sections of
        // paragraphs 0 to 4 and 5 to 9, deleting the second removes from the start of 5 to the end
        // of 9.
        const int32_t Last = int32_t(Doc.Pars.size()) - 1;
        MakePos(Last, Doc.ParLength(Last), End);
        Doc.PerformChainedEdit(16, {nullptr, &Start, &End, &Flags});
        // The chained pair is one undo step, and its newest operation is given the deletion's name
        // in place of the merge's.
        if (TOperation* Op = Doc.NewestOperation()) Op->NameIndex = 20;   // "delete text"
    }
    PlayEventSound(2300);
    FocFocusDocument(Doc);
}

// The keyboard's way to a bar control's menu; a control that runs its command
// instead of dropping down must not come back here.
void FocDropDown(int32_t Id) {
    static bool Running = false;
    const auto& Drop = FormatCommandServices().DropDownCommand;
    if (Running || !Drop) return;
    // The destructor clears Running on each way out, an exception from Drop included; a flag left
    // set would block later drop-downs.
    struct TRunning {
        TRunning() { Running = true; }
        ~TRunning() { Running = false; }
    } Guard;
    Drop(Id);
}

// The section of the caret's paragraph is the one whose properties were asked
// for last (the Sections pane highlights it).
void FocRememberCaretSection(TDoc& Doc, bool Show) {
    const auto& Highlight = FormatCommandServices().HighlightSection;
    if (!Highlight) return;
    // Commands 15650-15653 come here straight after their edit, so the section ranges are
    // refreshed before the caret's paragraph is looked up in them.
    Doc.UpdateSectionRanges();
    if (TSection* S = Doc.SectionOfPar(Doc.Caret.Par)) Highlight(Doc, S, Show);
}

// The selected pictures (kind 1), the picture at the caret first.
std::vector<TShape*> FocSelectedPictures(TDoc& Doc) {
    std::vector<TShape*> List;
    Doc.CollectSelectedObjects(&List, nullptr, 1);
    return List;
}

// WrapKind 0 is a picture in line with the text; the other kinds float.
bool FocIsFloating(const TShape& S) { return S.Props.WrapKind != 0; }

// The layout change of one picture for the commands 15081-15087, 15089 and
// 15095-15105; false when the command leaves this picture alone.
bool FocChangeLayout(TShape& Shape, int32_t Id, TShapeProps& P) {
    // Changes go into the copy P while Shape keeps its current properties. FocLayoutPictures
    // compares the two and lets the edit apply the difference.
    P.Assign(Shape.Props);
    int32_t Wrap = P.WrapKind;
    switch (Id) {
    case 15081: Wrap = 0; P.DeleteProp(spBehindDocument); break;
    case 15082: Wrap = 2; P.DeleteProp(spBehindDocument); break;
    case 15083: Wrap = 1; P.DeleteProp(spBehindDocument); break;
    case 15085: Wrap = 3; P.DeleteProp(spBehindDocument); break;
    case 15084: Wrap = 3; P.SetProp(spBehindDocument, 1); break;
    case 15086: case 15087:
        Wrap = Id == 15086 ? 4 : 5;
        // Wrap points are traced from the picture once; later changes keep them.
        if (!P.HasWrapPolygon() && Shape.Props.WrapKind != 4 && Shape.Props.WrapKind != 5) {
            if (Shape.Picture) Shape.Picture->TraceWrapContour(P.WrapPolygon);
            // Takes over when there is no picture to trace or the trace gave no outline, so a
            // picture leaving this branch has wrap points.
            if (!P.HasWrapPolygon()) P.SetDefaultWrapPolygon();
        }
        P.SetProp(spBehindDocument, 1);
        break;
    case 15089:
        // Without wrap points there is nothing to reset, so the picture is left out of the edit.
        if (!P.HasWrapPolygon()) return false;
        P.WrapPolygon.Clear();
        break;
    case 15095: case 15096: {
        // Only floating pictures have an anchoring; the picture stays where it
        // is on the page while its vertical reference changes.
        if (!FocIsFloating(Shape)) return false;
        // A picture without the property counts as reference 2. References 2 and 3 are taken as
        // moving with the text, so on such a picture 15095 changes nothing and 15096 rebases it to
        // reference 0.
        const int32_t RelV = P.GetProp(spPosRelV, 2);
        const bool MovesWithText = RelV == 2 || RelV == 3;
        if (MovesWithText == (Id == 15095)) return false;
        RebaseShapeRect(Shape, P, true, Id == 15095 ? 2 : 0);
        return true;
    }
    default:
        // The nine ids form a grid counted down the columns: N / 3 gives the horizontal place and
        // N % 3 the vertical one, both from 1. For 15099 N is 2, giving 1 and 3; for 15101 N is 4,
        // giving 2 and 2. A picture already wrapped by outline (4 or 5) keeps its wrap, others get
        // 2.
        if (Id >= 15097 && Id <= 15105) {
            const int32_t N = Id - 15097;
            if (Wrap != 4 && Wrap != 5) {
                Wrap = 2;
                P.DeleteProp(spBehindDocument);
            }
            P.SetProp(spPosH, N / 3 + 1);
            P.SetProp(spPosV, N % 3 + 1);
            P.SetProp(spPosRelH, 0);
            P.SetProp(spPosRelV, 0);
            break;
        }
        return false;
    }
    // SetFloating runs just when the picture crosses between in line and floating: from 0 to 2 it
    // is called, from 2 to 3 it is not. P still holds the old WrapKind at that moment; the new one
    // is stored afterwards.
    if ((Shape.Props.WrapKind == 0) != (Wrap == 0)) P.SetFloating(Shape, Wrap != 0);
    P.WrapKind = Wrap;
    return true;
}

void FocLayoutPictures(TDoc& Doc, int32_t Id) {
    std::vector<TShape*> Shapes;
    TFormatShapesData Data;
    for (TShape* S : FocSelectedPictures(Doc)) {
        TShapeProps P;
        if (!FocChangeLayout(*S, Id, P) || S->Props.Equals(P)) continue;
        Shapes.push_back(S);
        Data.Props.push_back(P);
    }
    // With nothing to change no edit is made, which avoids an empty undo step.
    if (Shapes.empty()) return;
    uint8_t Mode = 0;
    Doc.PerformEdit(85, {&Shapes, &Mode, &Data});
}

void FocSelectPictures(TDoc& Doc);

// Edit Wrap Points: a picture that does not wrap to its outline yet wraps
// tightly first; then the command starts editing its wrap points, or ends it
// when that picture's points are being edited already.
void FocToggleWrapPointEditing(TDoc& Doc) {
    const std::vector<TShape*> Pictures = FocSelectedPictures(Doc);
    if (Pictures.size() != 1) return;
    TShape* Shape = Pictures.front();
    // This wrap change is an edit of its own. Shape is used again afterwards, so the code depends
    // on that edit keeping the same TShape object.
    if (Shape->Props.WrapKind != 4 && Shape->Props.WrapKind != 5) FocLayoutPictures(Doc, 15086);
    if (WrapPointEditingShape == Shape) {
        WrapPointEditingShape = nullptr;
    } else {
        FocSelectPictures(Doc);
        WrapPointEditingShape = Shape;
    }
    Doc.ScheduleRepaint(0);
}

// Repeat as header row: the selected rows (or the caret's), whether they follow
// one another from the table's first row or from a header row, and whether one
// of them is a header row already.
struct TFocHeaderRows {
    std::vector<TTableRow*> Rows;
    TDocRange Table{};
    bool Qualify = false;
    bool AnyHeader = false;
    bool AllHeader = true;
};

TFocHeaderRows FocHeaderRows(TDoc& Doc) {
    TFocHeaderRows R;
    auto Take = [&Doc, &R](int32_t P) {
        // Several paragraphs lead to the same row, so a row is taken once, at its first paragraph.
        // Paragraphs without a row are passed over. The list therefore follows the order of the
        // selection.
        TTableRow* Row = Doc.GetTableRow(P);
        if (Row && std::find(R.Rows.begin(), R.Rows.end(), Row) == R.Rows.end()) R.Rows.push_back(Row);
    };
    if (Doc.HasSelection()) {
        for (int32_t I = 0; I < Doc.Selection->RangeCount(); ++I) {
            const TDocRange& Range = *Doc.Selection->GetRange(I);
            for (int32_t P = Range.Start.Par; P <= Range.End.Par; ++P) Take(P);
        }
    } else {
        Take(Doc.Caret.Par);
    }
    if (R.Rows.empty()) {
        // AllHeader starts true so that the loop below can AND the rows into it; without rows it
        // has to be cleared by hand.
        R.AllHeader = false;
        return R;
    }
    std::vector<TTableRow*> All;
    // The table is the one at the start of the first range. A selected row from elsewhere is not
    // found in All and gets index -1.
    Doc.GetTableRows(Doc.HasSelection() ? Doc.Selection->GetRange(0)->Start.Par : Doc.Caret.Par, All, R.Table);
    auto IndexOf = [&All](TTableRow* Row) {
        const auto It = std::find(All.begin(), All.end(), Row);
        return It == All.end() ? -1 : int32_t(It - All.begin());
    };
    int32_t Previous = IndexOf(R.Rows.front());
    // Header rows must run without a gap from the top. If row 0 is a header, a selection starting
    // at row 1 qualifies; one starting at row 2 does so just when row 1 is a header as well. Index
    // -1 does not qualify.
    R.Qualify = Previous == 0 || (Previous > 0 && All[size_t(Previous - 1)]->Format.HeaderRow != 0);
    for (size_t I = 0; I < R.Rows.size(); ++I) {
        const bool Header = R.Rows[I]->Format.HeaderRow != 0;
        R.AnyHeader |= Header;
        R.AllHeader &= Header;
        if (I > 0) {
            const int32_t Index = IndexOf(R.Rows[I]);
            // A gap, such as rows 0 and 2 without row 1, ends the qualification for good; later
            // rows cannot bring it back.
            if (Index != Previous + 1) R.Qualify = false;
            Previous = Index;
        }
    }
    return R;
}

// Distribute rows evenly (16155): the reason that refuses it, 0 when it may run.
uint8_t FocDistributeRowsReason(TDoc& Doc) {
    if (!Doc.HasSelection()) {
        std::vector<TTableRow*> All;
        TDocRange Table;
        Doc.GetTableRows(Doc.Caret.Par, All, Table);
        // Without a selection the whole table is evened, which takes at least two rows.
        return All.size() > 1 ? 0 : 53;
    }
    const TFocHeaderRows R = FocHeaderRows(Doc);   // the selected rows in order
    std::vector<TTableRow*> All;
    TDocRange Table;
    Doc.GetTableRows(R.Table.Start.Par, All, Table);
    int32_t Previous = -1;
    for (TTableRow* Row : R.Rows) {
        const int32_t Index = int32_t(std::find(All.begin(), All.end(), Row) - All.begin());
        // The selected rows must follow one another: indices 1, 2, 3 pass, while 1 and 3 give
        // reason 51. The first row has no predecessor, which Previous -1 marks.
        if (Previous >= 0 && Index != Previous + 1) return 51;
        Previous = Index;
    }
    return R.Rows.size() > 1 ? 0 : 52;
}

// Whether two rows have the same cell edges: the left edge and every right edge,
// within the edge tolerance.
bool FocSameCellEdges(const TTableRow& A, const TTableRow& B) {
    // The cell counts are compared first because the loop uses one index for both rows.
    if (A.Cells.size() != B.Cells.size() || !WithinTolerance(A.LeftEdge, B.LeftEdge)) return false;
    for (size_t C = 0; C < A.Cells.size(); ++C)
        if (!WithinTolerance(A.Cells[C].RightEdge, B.Cells[C].RightEdge)) return false;
    return true;
}

// Whether Row holds a continuation cell whose right edge is one of Above's cell
// edges: a vertical merge carries on from Above's columns into it.
bool FocMergeContinuesBelow(const TTableRow& Above, const TTableRow& Row) {
    for (const TTableCell& C : Row.Cells) {
        // A continuation cell is merged without being the first of its merge; a cell that starts a
        // merge does not carry on from above.
        if (!C.Merged || C.FirstMerged) continue;
        for (const TTableCell& A : Above.Cells)
            if (WithinTolerance(A.RightEdge, C.RightEdge)) return true;
    }
    return false;
}

// Distribute columns evenly (16156): the reason that refuses it, 0 when it may run.
uint8_t FocDistributeColumnsReason(TDoc& Doc) {
    const int32_t Anchor = Doc.HasSelection() ? Doc.Selection->GetRange(0)->Start.Par : Doc.Caret.Par;
    TDocRange Table;
    const std::vector<TTableRowPars> Rows = TableRowParsOf(Doc, Anchor, &Table);
    if (Doc.HasSelection()) {
        // The selected part must be a block whose columns can be made equal.
        TPooledFragment Block = Doc.GetEvenColumnsBlock(Table);
        return IsFragmentEmpty(Block.get()) ? 54 : 0;
    }
    // Each row is evened on its own: rows that a vertical merge runs through must
    // have the same cells, or the merged cells would no longer line up. A row is
    // compared with the rows below it into which a merge carries on at one of its
    // edges, as far as such rows follow one another.
    bool AnyWide = false;
    for (size_t I = 0; I < Rows.size(); ++I) {
        const TTableRow* Row = Rows[I].Row;
        if (!Row || Row->Cells.size() < 2) continue;
        AnyWide = true;
        for (size_t J = I + 1; J < Rows.size() && Rows[J].Row && FocMergeContinuesBelow(*Row, *Rows[J].Row); ++J) {
            if (Rows[J].Row->Cells.size() != Row->Cells.size()) return 55;
            if (!FocSameCellEdges(*Row, *Rows[J].Row)) return 56;
        }
    }
    // A table in which no row has two cells has no columns to even out.
    return AnyWide ? 0 : 57;
}

void FocRepeatHeaderRows(TDoc& Doc) {
    TFocHeaderRows R = FocHeaderRows(Doc);
    if (R.Rows.empty()) return;
    // Mixed rows that qualify become headers together; a second run finds them as headers and
    // turns them off. Rows that do not qualify can just lose the mark, so a lone header row among
    // them is cleared too.
    const uint8_t Value = R.Qualify && !R.AllHeader ? 1 : 0;
    TRowFormatRequest Request;
    Request.Rows = R.Rows;
    Request.TablePar = R.Table.Start.Par;
    for (TTableRow* Row : R.Rows) {
        // The block is a copy of the row's format, so the row itself changes through the edit.
        // NewBlocks keeps the order of Request.Rows.
        TRowFormatBlock Block = RowFormatOf(*Row);
        Block.Format.HeaderRow = Value;
        Request.NewBlocks.push_back(Block);
    }
    Doc.PerformEdit(63, {&Request});
}

// Cell alignment (16120-16128): vertical alignment (Id - 16120) div 3 in the
// selected cells (or the caret's), text alignment (Id - 16120) mod 3, one edit.
void FocAlignCells(TDoc& Doc, int32_t Id) {
    // The ids run along the rows of a three by three grid. For 16125 N is 5, so the vertical
    // alignment is 5 / 3 = 1 and the text alignment 5 % 3 = 2.
    const int32_t N = Id - 16120;
    TFocHeaderRows R = FocHeaderRows(Doc);   // the rows of the selection, or the caret's
    if (R.Rows.empty()) return;
    TRowFormatRequest Request;
    Request.Rows = R.Rows;
    Request.TablePar = R.Table.Start.Par;
    Request.TextAlignment = uint8_t(N % 3);
    // Each row gets a block with its present format, and the loop below then alters the selected
    // cells in them. Unselected cells of the same rows go into the request with the vertical
    // alignment they had.
    for (TTableRow* Row : R.Rows) Request.NewBlocks.push_back(RowFormatOf(*Row));
    for (int32_t Start : Doc.GetSelectedCellStarts()) {
        TTableRow* Row = Doc.GetTableRow(Start);
        const auto It = std::find(R.Rows.begin(), R.Rows.end(), Row);
        const int32_t Cell = Doc.CellIndexInRow(Start);
        // A cell start whose row was not collected, or that has no cell index, has no block to
        // change.
        if (It == R.Rows.end() || Cell < 0) continue;
        TRowFormatBlock& Block = Request.NewBlocks[size_t(It - R.Rows.begin())];
        if (size_t(Cell) < Block.Cells.size()) Block.Cells[size_t(Cell)].Format.VerticalAlign = uint8_t(N / 3);
    }
    Doc.PerformEdit(63, {&Request});
}

// What the cell alignment grid shows checked: the caret cell's vertical
// alignment and its paragraph's alignment.
std::pair<int32_t, int32_t> FocCellAlignment() {
    TDoc* Doc = CurrentDoc();
    // The pair -1, -1 means that no field of the grid is checked: there is no document, or the
    // caret is outside a table or at a row end.
    if (!Doc || !Doc->IsTablePar(Doc->Caret.Par) || Doc->IsRowEnd(Doc->Caret.Par)) return {-1, -1};
    const TTableRow* Row = Doc->GetTableRow(Doc->Caret.Par);
    const int32_t Cell = Doc->CellIndexInRow(Doc->Caret.Par);
    if (!Row || Cell < 0 || size_t(Cell) >= Row->Cells.size()) return {-1, -1};
    // Clamped because the grid has three columns, 0 to 2.
    const int32_t Horizontal = std::clamp<int32_t>(GetParFormatField(Doc->Pars[size_t(Doc->Caret.Par)]->ParFormat, paAlignment), 0, 2);
    return {Row->Cells[size_t(Cell)].Format.VerticalAlign, Horizontal};
}

// Select picture (15045): the in-line pictures of the selection become the
// selection, the floating ones the selected shapes.
void FocSelectPictures(TDoc& Doc) {
    // The switch stays on until the method returns, so it is still in force when SelectionChanged
    // runs after ShapeSelection has been refilled.
    TStateSwitchGuard KeepShapes(Doc, dsKeepShapeSelection, true);
    std::vector<TShape*> Pictures;
    TPooledFragment Inline = AcquirePooledFragment();
    // A pooled fragment is emptied by hand before it collects the in-line pictures.
    Inline->SetRangeCount(0);
    Doc.CollectSelectedObjects(&Pictures, Inline.get(), 1);
    Doc.ShapeSelection.clear();
    for (TShape* S : Pictures)
        if (FocIsFloating(*S)) Doc.ShapeSelection.push_back(S);
    if (Inline->RangeCount() > 0) {
        Doc.Selection->AssignMemory(*Inline);
        const TDocPos Start = Inline->GetRange(0)->Start;
        // The caret moves to the first picture just when it would otherwise lie outside the new
        // selection.
        if (!FragmentContainsPosClosed(Doc.Caret, *Inline)) Doc.Caret = Start;
    } else {
        Doc.Selection->Clear();
    }
    Doc.SelectionChanged();
    Doc.Repaint();
}

// Select horizontal line (15115): the selected shapes are dropped and the
// horizontal lines of the selection become the selection (none: no selection).
void FocSelectLines(TDoc& Doc) {
    TStateSwitchGuard KeepShapes(Doc, dsKeepShapeSelection, true);
    TPooledFragment Lines = AcquirePooledFragment();
    Lines->SetRangeCount(0);
    // Kind 2 collects horizontal lines, where pictures are kind 1. No shape list is asked for: the
    // ranges alone make up the new selection.
    Doc.CollectSelectedObjects(nullptr, Lines.get(), 2);
    Doc.ShapeSelection.clear();
    if (Lines->RangeCount() > 0) {
        Doc.Selection->AssignMemory(*Lines);
        if (!FragmentContainsPosClosed(Doc.Caret, *Lines)) Doc.Caret = Lines->GetRange(0)->Start;
    } else {
        Doc.Selection->Clear();
    }
    Doc.SelectionChanged();
    Doc.Repaint();
}

// A field or bookmark with one mark inside the selection and the other outside.
bool FocSelectionCutsFields(TDoc& Doc) {
    if (!Doc.HasSelection() || Doc.Fields.empty()) return false;
    Doc.RebuildFieldIndex();
    const TDocPos A = Doc.Selection->GetRange(0)->Start, Z = Doc.Selection->LastRange->End;
    // The test is half open: a mark at A lies inside, one at Z outside. A field wholly inside the
    // selection, or one that encloses it, has both marks on the same side and passes.
    auto Inside = [&](const TDocPos& P) { return ComparePos(P, A) >= 0 && ComparePos(P, Z) < 0; };
    for (const auto& F : Doc.Fields)
        if ((F->Kind == fkField || F->Kind == fkBookmark) && Inside(F->Range.Start) != Inside(F->Range.End)) return true;
    return false;
}

void FocInsertTable(TDoc& Doc) {
    if (Doc.HasSelection() && Doc.Selection->RangeCount() > 1) {
        ShowInfoBox("Currently, a number of non-contiguous fragments are selected in this document. This operation "
                    "cannot be applied to such a multiple selection.\r\rPlease, select a single fragment and try again.");
        return;
    }
    if (FocSelectionCutsFields(Doc)) {
        ShowInfoBox("This operation cannot be applied to a selection containing complex bookmarks and fields.");
        return;
    }
    TFormatCommandServices::TInsertTableRequest Request;
    TInternalOptions& T = Options.Internal;
    Request.Convert = Doc.HasSelection();
    Request.Columns = T.InsTableCols;
    Request.Rows = T.InsTableRows;
    Request.Doc = &Doc;
    const bool Ok = FormatCommandServices().RunInsertTableDialog(Request);
    // Tested before Ok because the button for the default properties ends the command whatever the
    // dialog returned; no table is inserted then.
    if (Request.DefaultProperties) {
        if (const auto& Edit = FormatCommandServices().EditDefaultTable) Edit();
        return;
    }
    if (!Ok) return;
    if (Request.Convert) {
        int32_t Columns = std::clamp(Request.Columns, 1, 63), Rows = std::max(1, Request.Rows);
        // Control characters other than the tab are turned into 2, paragraph marks: 7 becomes 2,
        // while 9 and 44 pass unchanged.
        uint8_t Separator = Request.Separator < 32 && Request.Separator != 9 ? 2 : Request.Separator;
        Doc.PerformEdit(78, {&Columns, &Rows, &Separator});
        return;
    }
    // Just a plain insertion is remembered for the next dialog; a conversion has returned by now.
    // The values are limited before they are stored, so the table is made with the same numbers
    // that are remembered.
    T.InsTableCols = std::clamp(Request.Columns, 1, 63);
    T.InsTableRows = std::clamp(Request.Rows, 1, 16384);
    int32_t Rows = T.InsTableRows, Columns = T.InsTableCols;
    Doc.PerformEdit(61, {&Rows, &Columns});
}

// Delete cells: whole columns, rows or the table go at once; other cells ask
// which way the rest shift.
void FocDeleteCells(TDoc& Doc) {
    const uint8_t Kind = Doc.GetTableSelectionKind();
    // A nonzero kind is passed on as the mode. Kind 0, loose cells, asks the dialog and becomes 1
    // for left or 0 for up. IsEnabled demands the dialog service for kind 0 alone, which matches
    // the one call here.
    int32_t Mode = Kind;
    if (Kind == 0) {
        bool Left = Options.Internal.DelCellsShiftLeft;
        if (!FormatCommandServices().RunDelCellsDialog(Left)) return;
        Options.Internal.DelCellsShiftLeft = Left;
        Mode = Left ? 1 : 0;
    }
    Doc.PerformEdit(67, {&Mode});
}

void FocInsertCells(TDoc& Doc) {
    bool Down = Options.Internal.InsCellsShiftDown;
    // Cancelling returns before the option is written, so the remembered choice changes just with
    // an accepted dialog.
    if (!FormatCommandServices().RunInsCellsDialog(Down)) return;
    Options.Internal.InsCellsShiftDown = Down;
    uint8_t Flag = Down ? 1 : 0;
    Doc.PerformEdit(75, {&Flag});
}

void FocTableToText(TDoc& Doc) {
    // The option is an integer and the separator a byte; without the clamp a stored 300 would wrap
    // to 44 instead of stopping at 255.
    uint8_t Separator = uint8_t(std::clamp(Options.Internal.TableToText_CellSep, 0, 255));
    if (!FormatCommandServices().RunTableToTextDialog(Separator)) return;
    Options.Internal.TableToText_CellSep = Separator;
    Doc.PerformEdit(77, {&Separator});
}

// The drop caps the selection touches.
std::vector<TField*> FocSelectedDropCaps(TDoc& Doc) {
    // Collecting refreshes Doc.SelDropCaps. The list is returned by value, so callers keep their
    // own copy if the document collects again.
    Doc.CollectSelectionFields(255);
    return Doc.SelDropCaps;
}

// Select drop cap: the ranges of the selected drop caps become the selection.
void FocSelectDropCaps(TDoc& Doc) {
    const std::vector<TField*> Caps = FocSelectedDropCaps(Doc);
    if (Caps.empty()) return;
    // The drop caps are collected before this, since the ranges overwrite the very selection they
    // were found in.
    Doc.Selection->SetRangeCount(int32_t(Caps.size()));
    for (size_t I = 0; I < Caps.size(); ++I) Doc.GetFieldRange(*Caps[I], *Doc.Selection->GetRange(int32_t(I)));
    Doc.NormalizeSelection();
    if (Doc.Selection->RangeCount() > 0) Doc.Caret = Doc.Selection->GetRange(0)->Start;
    Doc.SelectionChanged();
    Doc.Repaint();
}

// Drop cap format: the dialog opens on the first selected drop cap's settings,
// a setting in which the others differ left open; position none removes them.
void FocFormatDropCaps(TDoc& Doc) {
    auto& Run = EditCommandServices().RunDropCapDialog;
    std::vector<TField*> Caps = FocSelectedDropCaps(Doc);
    if (!Run || Caps.empty()) return;
    auto RecordOf = [](const TField* F) {
        // Stands in for a drop cap whose data is absent or shorter than the four bytes read here.
        std::array<uint8_t, 4> R{1, 3, 0, 0};
        if (F->DropCapData && F->DropCapData->Size >= 4) std::copy_n(F->DropCapData->Data, 4, R.begin());
        return R;
    };
    const std::array<uint8_t, 4> First = RecordOf(Caps.front());
    uint8_t Settings[4] = {First[0], First[1], First[2], First[3]};
    for (const TField* F : Caps) {
        const std::array<uint8_t, 4> R = RecordOf(F);
        // 0x80 marks a setting as open: with first bytes 1 and 2 in two drop caps, Settings[0]
        // becomes 0x80. Bytes 2 and 3 form one number, low byte first, so a difference in either
        // opens both, as 0x8000.
        if (R[0] != First[0]) Settings[0] = 0x80;
        if (R[1] != First[1]) Settings[1] = 0x80;
        if (R[2] != First[2] || R[3] != First[3]) {
            Settings[2] = 0x00;   // -32768: the distance is left open
            Settings[3] = 0x80;
        }
    }
    TDocRange Range;
    Doc.GetFieldRange(*Caps.front(), Range);
    // Font goes into the dialog holding the first drop cap's text and comes back as the face name
    // for the edit; an empty string is passed on as null.
    std::string Font = WideToUtf8(Doc.GetRangeTextW(Range, 0));
    if (!Run(Settings, Font)) return;
    if (Settings[0] == 0) {
        // Three null pointers ask edit 86 to remove the drop caps; command 15132 makes the same
        // call.
        Doc.PerformEdit(86, {nullptr, nullptr, nullptr});
        return;
    }
    AnsiString Face = Font;
    Doc.PerformEdit(86, {&Caps, Settings, Font.empty() ? nullptr : &Face});
}

// Picture format (15000) and horizontal line format (15110): the dialog edits a
// copy of each selected object's properties; the copies that changed are
// applied as one edit.
void FocFormatPicturesOrLines(TDoc& Doc, bool Lines) {
    std::vector<TShape*> Shapes;
    Doc.CollectSelectedObjects(&Shapes, nullptr, Lines ? 2 : 1);
    if (Shapes.empty()) return;
    std::vector<TShapeProps> Copies(Shapes.size());
    for (size_t I = 0; I < Shapes.size(); ++I) Copies[I].Assign(Shapes[I]->Props);
    TFormatShapesData Data;
    if (Lines) {
        const auto& Run = PictureCommandServices().RunHorizontalLineDialog;
        // The dialog edits the first line's copy alone. If that copy comes back unchanged nothing
        // is applied; otherwise the other lines take the same properties. The picture dialog below
        // gets the whole list with its copies instead.
        if (!Run || !Run(Copies[0], HorizontalLineTextWidth(Doc))) return;
        SetHorizontalLineProps(Copies[0]);
        if (Copies[0].Equals(Shapes[0]->Props)) return;
        for (size_t I = 1; I < Copies.size(); ++I) Copies[I].Assign(Copies[0]);
    } else {
        const auto& Run = PictureCommandServices().RunPictureFormatDialog;
        if (!Run || !Run(Shapes, Copies)) return;
    }
    std::vector<TShape*> Changed;
    for (size_t I = 0; I < Shapes.size(); ++I) {
        // Objects whose copy equals their present properties are left out, and Changed and
        // Data.Props stay parallel.
        if (Copies[I].Equals(Shapes[I]->Props)) continue;
        Changed.push_back(Shapes[I]);
        Data.Props.push_back(Copies[I]);
    }
    if (Changed.empty()) return;
    uint8_t Mode = 0;
    Doc.PerformEdit(85, {&Changed, &Mode, &Data});
}

class TFormatObjectGroup : public TCommandGroup {
public:
    bool IsEnabled(int32_t Id) override;
    void Execute(int32_t Id) override;
};

// The last gate of IsEnabled. An id whose checks there end in break must be listed here as well as
// handled in Execute, or it is refused as not available. Ids for which IsEnabled returns true
// earlier, such as 15600 or 17000, do not need an entry.
bool FocHasBody(int32_t Id) {
    if ((Id >= 15050 && Id <= 15057) || (Id >= 15081 && Id <= 15105)) return true;
    switch (Id) {
    case 15000: case 15110: case 15115: case 15120:
    case 16110: case 16150: case 15930: case 16160: case 15920: case 15921:
    case 16000: case 16120: case 16121: case 16122: case 16123: case 16124: case 16125: case 16126: case 16127: case 16128:
    case 16155: case 16156: case 15131: case 15132: case 15910: case 15911: case 16190: case 15900: case 16111: case 15045: case 15046: case 15047: case 16100: case 16112: case 15951: case 15952: case 15953: case 15954: case 15550: case 15641: case 15642: case 15650: case 15651: case 15652: case 15653: case 15750:
        return true;
    default: return false;
    }
}

bool TFormatObjectGroup::IsEnabled(int32_t Id) {
    TCommandManager& M = CommandManager();
    TDoc* Doc = CurrentDoc();
    // Asked just when a document exists, so that without one the general check below records
    // reason 0.
    if (Id == 15000 && Doc && !PictureCommandServices().RunPictureFormatDialog) return FormatServiceMissing();
    if (Id == 15110) {
        if (!Doc) {
            M.SetReason(0);
            return false;
        }
        return PictureCommandServices().RunHorizontalLineDialog ? true : FormatServiceMissing();
    }
    // The palette's own service decides and records the reason, before the document check.
    if (Id >= 15800 && Id <= 15835) {
        const auto& Enabled = FormatCommandServices().FormatPaletteCommandEnabled;
        return Enabled ? Enabled(Id) : FormatServiceMissing();
    }
    if (Id == 15500) {
        if (!Doc) {
            M.SetReason(0);
            return false;
        }
        return FormatCommandServices().RunApplyTemplateDialog ? true : FormatServiceMissing();
    }
    const bool NoDocNeeded = Id == 16119;
    if (!Doc && !NoDocNeeded) {
        M.SetReason(0);
        return false;
    }
    const bool PictureCommand = Id == 15000 || (Id >= 15045 && Id <= 15057) || (Id >= 15081 && Id <= 15105);
    if (PictureCommand) {
        const std::vector<TShape*> Pictures = FocSelectedPictures(*Doc);
        if (Pictures.empty()) { M.SetReason(87); return false; }
        if (Id >= 15050 && Id <= 15057) {
            // The limit doubles with each id: 2 for 15050, 16 for 15053, 256 for 15057. The
            // command is enabled when at least one selected picture has more colours than that,
            // since the others have nothing to reduce.
            const int32_t Limit = 1 << (Id - 15050 + 1);
            bool More = false;
            for (TShape* S : Pictures) More |= S->Picture && S->Picture->ColorCount() > Limit;
            if (!More) { M.SetReason(89); return false; }
        }
        if (Id == 15088 && Pictures.size() != 1) { M.SetReason(109); return false; }
        if (Id == 15089) {
            bool Any = false;
            for (TShape* S : Pictures) Any |= S->Props.HasWrapPolygon();
            if (!Any) { M.SetReason(110); return false; }
        }
        if ((Id >= 15090 && Id <= 15093) || Id == 15095 || Id == 15096) {
            bool Floating = false;
            // One floating picture is enough here. For 15095 and 15096 FocChangeLayout later skips
            // the in-line ones.
            for (TShape* S : Pictures) Floating |= FocIsFloating(*S);
            if (!Floating) { M.SetReason(88); return false; }
        }
    }
    switch (Id) {
    case 15001: return true;   // the picture layout menu's own entry
    case 15670:
        if (SelectionHasObjects(*Doc)) { M.SetReason(108); return false; }
        return true;
    case 15640: case 15643:
        if (SelectionHasObjects(*Doc)) { M.SetReason(108); return false; }
        if (!FocSectionBreakAtCaret(*Doc)) { M.SetReason(90); return false; }
        if (Id == 15640 ? !FormatCommandServices().DropDownCommand : !FormatCommandServices().HighlightSection)
            return FormatServiceMissing();
        return true;
    case 15660: case 15661: case 15662: case 15663: case 15664: case 15675:
        return FocSectionPaneEnabled(*Doc, Id);
    case 15940: case 15950: case 16170:
        if (SelectionHasObjects(*Doc)) { M.SetReason(108); return false; }
        if (!Doc->SelectionInOneTable()) { M.SetReason(86); return false; }
        return FormatCommandServices().DropDownCommand ? true : FormatServiceMissing();
    case 16180:
        if (SelectionHasObjects(*Doc)) { M.SetReason(108); return false; }
        if (!Doc->SelectionInOneTable()) { M.SetReason(86); return false; }
        if (Doc->IsTableRowContext()) { M.SetReason(8); return false; }
        return true;
    default: break;
    }
    const bool TableCommand = Id == 15910 || Id == 15911 || Id == 16112 || Id == 16155 || Id == 16156 || Id == 16190 ||
                              (Id >= 15951 && Id <= 15954) || Id == 16150 || Id == 15930 || Id == 16160 ||
                              Id == 15920 || Id == 15921;
    // Shared checks for the table commands; those with further conditions meet them in the switch
    // that follows.
    if (TableCommand) {
        if (SelectionHasObjects(*Doc)) { M.SetReason(108); return false; }
        if (!Doc->SelectionInOneTable()) { M.SetReason(86); return false; }
    }
    switch (Id) {
    case 17000: case 17001: case 17002:
        if (SelectionHasObjects(*Doc)) { M.SetReason(108); return false; }
        if (Doc->IsTableRowContext()) { M.SetReason(8); return false; }
        return true;
    case 17005:
        return FormatCommandServices().StartCompareFormatting ? true : FormatServiceMissing();
    case 15900: {
        if (SelectionHasObjects(*Doc)) { M.SetReason(108); return false; }
        bool InTable = Doc->IsTablePar(Doc->Caret.Par);
        if (Doc->HasSelection())
            for (int32_t I = 0; I < Doc->Selection->RangeCount() && !InTable; ++I) {
                const TDocRange& R = *Doc->Selection->GetRange(I);
                for (int32_t P = R.Start.Par; P <= R.End.Par && !InTable; ++P) InTable = Doc->IsTablePar(P);
            }
        if (InTable) { M.SetReason(13); return false; }
        if (!FormatCommandServices().RunInsertTableDialog) return FormatServiceMissing();
        break;
    }
    case 16110: {
        if (SelectionHasObjects(*Doc)) { M.SetReason(108); return false; }
        TMergeCheckResult Check;
        if (!Doc->CheckMergeCells(Check)) { M.SetReason(Check.Reason); return false; }
        break;
    }
    case 16150:
        // Whole columns, rows or tables are deleted without asking, so they stay enabled when the
        // dialog is not installed.
        if (Doc->GetTableSelectionKind() == 0 && !FormatCommandServices().RunDelCellsDialog) return FormatServiceMissing();
        break;
    case 15930:
        if (!FormatCommandServices().RunInsCellsDialog) return FormatServiceMissing();
        break;
    case 16160:
        if (!FormatCommandServices().RunTableToTextDialog) return FormatServiceMissing();
        break;
    case 16111:
        if (SelectionHasObjects(*Doc)) { M.SetReason(108); return false; }
        if (!Doc->SelectionInOneTable()) { M.SetReason(86); return false; }
        if (Doc->IsTableRowContext()) { M.SetReason(8); return false; }
        if (!FormatCommandServices().RunSplitCellsDialog) return FormatServiceMissing();
        break;
    case 15641: case 15642: case 15650: case 15651: case 15652: case 15653:
        if (SelectionHasObjects(*Doc)) { M.SetReason(108); return false; }
        if (!FocSectionBreakAtCaret(*Doc)) { M.SetReason(90); return false; }
        break;
    case 16100:
        if (Doc->PrintPreview) { M.SetReason(26); return false; }
        break;
    case 15130:
        if (!EditCommandServices().RunDropCapDialog) return FormatServiceMissing();
        return true;
    case 15600:
        if (SelectionHasObjects(*Doc)) { M.SetReason(108); return false; }
        if (!FormatCommandServices().RunColumnsDialog) return FormatServiceMissing();
        return true;
    case 15700:
        if (!FormatCommandServices().RunPageNumberFormatDialog) return FormatServiceMissing();
        return true;
    case 16155:
        // The function returns 0 when the command may run, so a nonzero value is both the
        // condition and the reason to record.
        if (const uint8_t Why = FocDistributeRowsReason(*Doc)) { M.SetReason(Why); return false; }
        break;
    case 16156:
        if (const uint8_t Why = FocDistributeColumnsReason(*Doc)) { M.SetReason(Why); return false; }
        break;
    case 16190: {
        const TFocHeaderRows R = FocHeaderRows(*Doc);
        // Rows that do not qualify still pass if one of them is a header row, so that the mark can
        // be taken off again.
        if (!R.AnyHeader && !R.Qualify) { M.SetReason(94); return false; }
        break;
    }
    case 16000:
        if (SelectionHasObjects(*Doc)) { M.SetReason(108); return false; }
        if (!Doc->SelectionInOneTable()) { M.SetReason(86); return false; }
        if (!FormatCommandServices().RunTablePropertiesDialog) return FormatServiceMissing();
        break;
    case 16120: case 16121: case 16122: case 16123: case 16124: case 16125: case 16126: case 16127: case 16128:
        if (SelectionHasObjects(*Doc)) { M.SetReason(108); return false; }
        if (!Doc->SelectionInOneTable()) { M.SetReason(86); return false; }
        // With a selection the row-end test covers the whole selection; without one it looks at
        // the caret's paragraph.
        if (Doc->HasSelection() ? Doc->IsTableRowContext() : Doc->IsRowEnd(Doc->Caret.Par)) { M.SetReason(8); return false; }
        break;
    default: break;
    }
    if (!FocHasBody(Id)) return FormatServiceMissing();
    return true;
}

void TFormatObjectGroup::Execute(int32_t Id) {
    // The palette and template commands return before the document is fetched, so neither the
    // editing time nor the final refresh is handled here for them.
    if (Id >= 15800 && Id <= 15835) {
        if (const auto& Run = FormatCommandServices().RunFormatPaletteCommand) Run(Id);
        return;
    }
    if (Id == 15500) {
        if (const auto& Run = FormatCommandServices().RunApplyTemplateDialog) Run();
        return;
    }
    TDoc* Doc = CurrentDoc();
    if (Doc) FormatCommandStart(*Doc);
    if ((Id >= 15081 && Id <= 15087) || Id == 15089 || (Id >= 15095 && Id <= 15105)) {
        FocLayoutPictures(*Doc, Id);
        FormatCommandRefresh();
        return;
    }
    if (Id == 15088) {
        FocToggleWrapPointEditing(*Doc);
        FormatCommandRefresh();
        return;
    }
    switch (Id) {
    case 15050: case 15051: case 15052: case 15053: case 15054: case 15055: case 15056: case 15057: {
        int32_t Level = Id - 15050;
        Doc->PerformEdit(56, {&Level});
        break;
    }
    case 15090: case 15091: case 15092: case 15093: {
        std::vector<TShape*> Shapes = FocSelectedPictures(*Doc);
        // In mode 4 the edit works from Data.Command, 0 to 3 for the four ids, and Data.Props
        // stays empty; the layout and format commands use mode 0 with one set of properties per
        // shape.
        uint8_t Mode = 4;
        TFormatShapesData Data;
        Data.Command = uint8_t(Id - 15090);
        Doc->PerformEdit(85, {&Shapes, &Mode, &Data});
        break;
    }
    case 15000: FocFormatPicturesOrLines(*Doc, false); break;
    case 15110: FocFormatPicturesOrLines(*Doc, true); break;
    case 15132:
        Doc->PerformEdit(86, {nullptr, nullptr, nullptr});
        break;
    case 15130: FocFormatDropCaps(*Doc); break;
    case 15131: FocSelectDropCaps(*Doc); break;
    case 16190: FocRepeatHeaderRows(*Doc); break;
    case 16000: FormatCommandServices().RunTablePropertiesDialog(*Doc); break;
    case 16120: case 16121: case 16122: case 16123: case 16124: case 16125: case 16126: case 16127: case 16128:
        FocAlignCells(*Doc, Id);
        break;
    case 15045: FocSelectPictures(*Doc); break;
    case 15115: FocSelectLines(*Doc); break;
    case 15120: {
        {
            // The inner block limits the switch to the change of selection; the deletion runs
            // after it has ended.
            TStateSwitchGuard Quiet(*Doc, dsNoSelectionRepaint, true);
            FocSelectLines(*Doc);
        }
        // Without a line there is nothing to delete (and no empty undo step).
        if (!Doc->HasSelection()) break;
        int32_t Flags = 0x10000;
        Doc->PerformEdit(16, {Doc->Selection.get(), nullptr, nullptr, &Flags});
        break;
    }
    case 15046: {
        // The selection as it was comes back after the copy.
        TStateSwitchGuard Quiet(*Doc, dsNoSelectionRepaint, true);
        TPooledFragment Saved = AcquirePooledFragment();
        Saved->AssignMemory(*Doc->Selection);
        // FocSelectPictures replaces both the text selection and ShapeSelection, so both are
        // copied first and put back before SelectionChanged.
        const std::vector<TShape*> SavedShapes = Doc->ShapeSelection;
        FocSelectPictures(*Doc);
        CommandManager().ExecuteCommand(cmCopy);
        Doc->Selection->AssignMemory(*Saved);
        Doc->ShapeSelection = SavedShapes;
        Doc->SelectionChanged();
        break;
    }
    case 15047: {
        {
            TStateSwitchGuard Quiet(*Doc, dsNoSelectionRepaint, true);
            FocSelectPictures(*Doc);
        }
        int32_t Flags = 0x10000;
        Doc->PerformEdit(16, {Doc->Selection.get(), nullptr, nullptr, &Flags});
        break;
    }
    case 15900: FocInsertTable(*Doc); break;
    case 16111: {
        TInternalOptions& T = Options.Internal;
        int32_t Columns = T.SplitCellsCols, Rows = T.SplitCellsRows;
        if (!FormatCommandServices().RunSplitCellsDialog(Columns, Rows)) break;
        T.SplitCellsCols = std::clamp(Columns, 1, 63);
        T.SplitCellsRows = std::clamp(Rows, 1, 63);
        if (T.SplitCellsCols == 1 && T.SplitCellsRows == 1) {
            // One by one splits nothing; next time the dialog offers two columns.
            T.SplitCellsCols = 2;
            break;
        }
        Doc->PerformEdit(65, {&Columns, &Rows});
        break;
    }
    case 16110: Doc->PerformEdit(64, {}); break;
    // The two flags come from the id: 17000 passes true and false, 17001 false and true, 17002
    // true for both.
    case 17000: case 17001: case 17002: Doc->SelectSimilarFormatting(Id != 17001, Id != 17000); break;
    case 17005: FormatCommandServices().StartCompareFormatting(*Doc); break;
    case 16150: FocDeleteCells(*Doc); break;
    case 15930: FocInsertCells(*Doc); break;
    case 16160: FocTableToText(*Doc); break;
    case 15920: Doc->PerformEdit(73, {}); break;
    case 15921: Doc->PerformEdit(74, {}); break;
    case 15910: Doc->PerformEdit(71, {}); break;
    case 16155: Doc->PerformEdit(68, {}); break;
    case 16156: Doc->PerformEdit(69, {}); break;
    case 15911: Doc->PerformEdit(72, {}); break;
    case 16112: Doc->PerformEdit(66, {}); break;
    case 15952: {
        // The cells of every row whose extent overlaps the caret cell's edges.
        const int32_t Par = Doc->Caret.Par;
        TDocRange Table;
        Doc->GetTableRange(Par, Table);
        int32_t L = 0, R = 0;
        Doc->GetCellEdges(Par, L, R);
        TPooledFragment Cells = Doc->CollectColumnCells(Table, UnsetInt32, L, R, UnsetInt32);
        Doc->Selection->AssignMemory(*Cells);
        Doc->NormalizeSelection();
        Doc->SelectionChanged();
        Doc->RepaintFragment(nullptr, &Table);
        RequestUIUpdate();
        ApplyMouseModeFormat();
        break;
    }
    case 15951: case 15953: case 15954: {
        TDocRange R;
        if (Id == 15951) Doc->GetCellRange(Doc->Caret.Par, R);
        else if (Id == 15953) Doc->GetRowRange(Doc->Caret.Par, R);
        else Doc->GetTableRange(Doc->Caret.Par, R);
        Doc->SelectRange(R.Start.Par, R.Start.Offset, R.End.Par, R.End.Offset, 0);
        ApplyMouseModeFormat();
        break;
    }
    case 16100:
        // Flips a view option rather than the document, so there is no undo step; the layout has
        // to be made again for it to show.
        Options.View.Flags ^= 0x04;
        if (const auto& Relayout = ToolsCommandServices().RelayoutAll) Relayout();
        break;
    case 15550: ApplyFormatBrush(); break;
    case 15641: case 15642: {
        Doc->UpdateSectionRanges();
        TSection* Here = Doc->SectionOfPar(Doc->Caret.Par);
        // The paragraph after the caret's belongs to the next section, because the caret's
        // paragraph carries the break. At the end of the document there is none, and nothing
        // happens.
        TSection* Next = Doc->Par(Doc->Caret.Par + 1) ? Doc->SectionOfPar(Doc->Caret.Par + 1) : nullptr;
        if (!Here || !Next) break;
        // The second argument keeps its settings, so 15641 keeps those of the caret's section and
        // 15642 those of the section after it.
        if (Id == 15641) Doc->PerformEdit(45, {&Next, &Here});
        else Doc->PerformEdit(45, {&Here, &Next});
        break;
    }
    case 15650: case 15651: case 15652: case 15653: {
        int32_t Par = Doc->Caret.Par;
        uint8_t Kind = uint8_t(Id - 15650);
        Doc->PerformEdit(43, {&Par, &Kind});
        FocRememberCaretSection(*Doc, false);
        break;
    }
    case 15640: case 15940: case 15950: case 16170: FocDropDown(Id); break;
    case 15643: FocRememberCaretSection(*Doc, true); break;
    case 15660: case 15675: FocGoToSection(*Doc, Id); break;
    case 15661: FocSelectSection(*Doc); break;
    case 15662: case 15663: FocMergeSection(*Doc, Id); break;
    case 15664: FocDeleteSection(*Doc); break;
    case 15750: Doc->InsertPageNumbers(); break;
    case 15600: FormatCommandServices().RunColumnsDialog(*Doc); break;
    case 15700: FormatCommandServices().RunPageNumberFormatDialog(*Doc); break;
    default: break;
    }
    // Reached by the cases that leave the switch, including those that found nothing to do; the
    // layout and wrap point commands above refresh before they return.
    FormatCommandRefresh();
}

} // namespace

void ApplyFormatBrush() {
    TDoc* Doc = CurrentDoc();
    if (!Doc) return;
    Doc->PerformEdit(4, {});
    // While PaletteApplyRunning is set the caret is left alone. Otherwise it is placed again at
    // its own position, from a copy, so PlaceCaret does not read a position it may be changing.
    if (!PaletteApplyRunning) {
        const TDocPos Caret = Doc->Caret;
        Doc->PlaceCaret(Caret, 4);
    }
    PlayEventSound(10080);
}

TPictureCommandServices& PictureCommandServices() {
    static TPictureCommandServices Services;
    return Services;
}

int32_t HorizontalLineTextWidth(TDoc& Doc) {
    int32_t Width = 0;
    Doc.UpdateSectionRanges();
    // Each range contributes the sections at its two ends, and the widest text width wins: 9000
    // and 10000 give 10000. Without a positive width from the selection the caret's section is
    // asked, and 9360 is the last resort.
    auto Take = [&Doc, &Width](int32_t Par) {
        if (const TSection* S = Doc.SectionOfPar(Par)) Width = std::max(Width, S->PageParams.TextWidth);
    };
    if (Doc.HasSelection()) {
        for (int32_t I = 0; I < Doc.Selection->RangeCount(); ++I) {
            const TDocRange& R = *Doc.Selection->GetRange(I);
            Take(R.Start.Par);
            Take(R.End.Par);
        }
    }
    if (Width <= 0) Take(Doc.Caret.Par);
    return Width > 0 ? Width : 9360;
}

void InstallFormatObjectCommands() {
    CommandManager().SetGroup(cmgFormatObject, std::make_unique<TFormatObjectGroup>());
    // The flags come in the order FocHeaderRows found the rows, one per row; outside a table the
    // list is empty.
    CheckedStateHooks().SelectedRowHeaderFlags = [](TDoc& Doc) {
        std::vector<uint8_t> Flags;
        for (TTableRow* Row : FocHeaderRows(Doc).Rows) Flags.push_back(Row->Format.HeaderRow);
        return Flags;
    };
    MenuStateHooks().CellAlignment = FocCellAlignment;
    // The Delete item of the table menu reads "Delete Columns", "Delete Rows" or
    // "Delete Table" for those selections.
    MenuStateHooks().TableSelectionKind = [] {
        TDoc* Doc = CurrentDoc();
        if (!Doc) return -1;
        const uint8_t Kind = Doc->GetTableSelectionKind();
        // Kinds above 3 are reported as -1, the same answer as without a document.
        return Kind <= 3 ? int32_t(Kind) : -1;
    };
}

} // namespace qv
