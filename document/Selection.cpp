// The document's selection: sorted ranges plus a caret and an anchor, normalised
// over table cells and rows, collapsed headings and paragraph boundaries before
// anything works on it. The mouse, keyboard and find code decide what to select
// and call the operations here.
#include "document/Doc.h"
#include "document/SearchScope.h"

#include "document/ContentStream.h"
#include "document/Par.h"
#include "document/PostEdit.h"
#include "document/Shape.h"
#include "document/TableRow.h"

#include <algorithm>

namespace qv {

// The side panel's list panes forget the items they remember as highlighted
// (panels/ListPaneRefresh.cpp), so that their highlight follows the selection.
void ForgetRememberedPaneItems(const TDoc& Doc);

namespace {

// ParLength counts the paragraph mark, so an offset equal to it lies behind the mark. In a
// paragraph of length 12, offset 12 passes and offset 11, just before the mark, does not.
bool SelEndsAfterMark(const TDoc& Doc, const TDocPos& Pos) { return Pos.Offset >= Doc.ParLength(Pos.Par); }

} // namespace

// ---------------------------------------------------------------------------
// Kind tests

bool TDoc::SelectionInOneTable() {
    // SelectionParFormat is the format shared by the whole selection, or that of the caret's
    // paragraph when nothing is selected; SelectionChanged keeps it up to date. An unset level
    // means the selected paragraphs disagree, which already rules out one table. With no selection
    // the level alone answers. Otherwise the tables at the first start and the last end are
    // compared, because two separate tables can share a level.
    const int32_t Level = GetParFormatField(SelectionParFormat, paTableLevel);
    if (Level == UnsetInt32 || Level <= 0) return false;
    if (!HasSelection()) return true;
    TDocRange A, B;
    GetTableRange(Selection->GetRange(0)->Start.Par, A);
    GetTableRange(Selection->LastRange->End.Par, B);
    return RangesEqual(A, B);
}

// Needs a real selection and a shared table level. The selection is split at rows, and the answer
// is yes when that split yields nothing.
bool TDoc::SelectionOnRowEndsOnly() {
    const int32_t Level = GetParFormatField(SelectionParFormat, paTableLevel);
    if (Level == UnsetInt32 || Level <= 0 || !HasSelection()) return false;
    return IsFragmentEmpty(SplitFragmentAtRows(*Selection).get());
}

bool TDoc::IsTableRowContext() {
    const int32_t Level = GetParFormatField(SelectionParFormat, paTableLevel);
    if (Level == UnsetInt32 || Level <= 0) return false;
    return HasSelection() ? SelectionOnRowEndsOnly() : IsRowEnd(Caret.Par);
}

// The first and the last paragraph must lie in the same table. Then each range is checked against
// the cell it starts in: a range that stops within that cell has to reach the cell's end, while
// one that runs on past the cell passes this test. Where a range starts inside its cell is not
// looked at.
bool TDoc::FragmentIsWholeCells(const TCompoundFragment& Fragment) {
    if (IsFragmentEmpty(&Fragment)) return false;
    const int32_t First = Fragment.GetRange(0)->Start.Par, Last = Fragment.LastRange->End.Par;
    if (!IsTablePar(First) || !IsTablePar(Last)) return false;
    TDocRange TA, TB;
    GetTableRange(First, TA);
    GetTableRange(Last, TB);
    if (!RangesEqual(TA, TB)) return false;
    for (int32_t I = 0; I < Fragment.RangeCount(); ++I) {
        const TDocRange& R = *Fragment.GetRange(I);
        TDocRange Cell;
        GetCellRange(R.Start.Par, Cell);
        if (R.End.Par <= Cell.End.Par && ComparePos(R.End, Cell.End) < 0) return false;
    }
    return true;
}

// Counts the ranges on a normalised copy, so that neighbouring ranges which would join count as
// one block and the selection itself stays as it is.
bool TDoc::SelectionIsOneBlock() {
    TPooledFragment Copy(CloneFragment(*Selection));
    NormalizeFragment(*Copy);
    return Copy->RangeCount() == 1;
}

// Both sides are normalised as copies before they are compared, so two fragments that cover the
// same text but are cut differently, such as paragraphs 2 to 3 against 2 and 3 separately, come
// out equal outside tables.
bool TDoc::FragmentsEquivalent(const TCompoundFragment& A, const TCompoundFragment& B) {
    TPooledFragment X(CloneFragment(A)), Y(CloneFragment(B));
    NormalizeFragment(*X);
    NormalizeFragment(*Y);
    return X->SameRanges(*Y);
}

// ---------------------------------------------------------------------------
// Normalisation

void TDoc::ClampRange(int32_t& P1, int32_t& O1, int32_t& P2, int32_t& O2, bool InTable) {
    // Paragraphs are clamped before offsets because the limit of each offset is the length of its
    // clamped paragraph. The ends are put in order after that, so callers may pass them backwards.
    P1 = std::clamp(P1, 0, ParCount() - 1);
    P2 = std::clamp(P2, 0, ParCount() - 1);
    O1 = std::clamp(O1, 0, ParLength(P1));
    O2 = std::clamp(O2, 0, ParLength(P2));
    if (P2 < P1) {
        std::swap(P1, P2);
        std::swap(O1, O2);
    } else if (P1 == P2 && O2 < O1) {
        std::swap(O1, O2);
    }
    // A start behind a paragraph mark moves to the beginning of the next paragraph: with paragraph
    // 3 of length 8, (3,8) to (5,4) becomes (4,0) to (5,4). The last paragraph of a cell is
    // excepted, since the step would carry the start into the next cell.
    if (O1 >= ParLength(P1) && P1 < ParCount() - 1 && P1 < P2) {
        TDocRange Cell;
        bool LastOfCell = false;
        if (IsTablePar(P1)) {
            GetCellRange(P1, Cell);
            LastOfCell = Cell.End.Par == P1;
        }
        if (!LastOfCell) {
            ++P1;
            O1 = 0;
        }
    }
    // An end at offset 0 covers nothing of its paragraph, so it is pulled back behind the previous
    // mark: (4,0) to (6,0) becomes (4,0) to (5, length of 5). With InTable set, an end in a table
    // paragraph stays where it is.
    if (O2 == 0 && P2 > 0 && P2 > P1 && !(InTable && IsTablePar(P2))) {
        --P2;
        O2 = ParLength(P2);
    }
    if (P2 < P1 || (P2 == P1 && O2 < O1)) {
        P2 = P1;
        O2 = O1;
    }
}

// Brings a fragment into the form the other operations compare and count. It first widens
// single-paragraph ranges that take in the end of a cell, then lets the fragment normalise itself,
// and last joins neighbours that the fragment keeps apart because they end and start in different
// paragraphs.
void TDoc::NormalizeFragment(TCompoundFragment& Fragment) {
    const bool Tables = HasTables();
    for (int32_t I = 0; I < Fragment.RangeCount(); ++I) {
        TDocRange& R = *Fragment.GetRange(I);
        // Once a range includes the mark that closes a cell, it stands for the cell, so its start
        // goes back to the cell's start, even over earlier paragraphs of that cell.
        if (R.Start.Par == R.End.Par && IsTablePar(R.Start.Par) && SelEndsAfterMark(*this, R.End)) {
            TDocRange Cell;
            GetCellRange(R.Start.Par, Cell);
            if (Cell.End.Par == R.Start.Par) R.Start = Cell.Start;
        }
    }
    Fragment.Normalize();
    // Two passes are needed with tables: the first joins plain paragraphs and the cells of a row,
    // the second joins whole rows with each other or with the text around the table, and so
    // depends on the rows the first has put together. Without tables, adjacent paragraphs join in
    // one pass. Running from the last range down keeps the remaining indexes valid after
    // DeleteRange.
    for (int32_t Pass = 0; Pass < (Tables ? 2 : 1); ++Pass) {
        for (int32_t N = Fragment.RangeCount() - 1; N >= 1; --N) {
            TDocRange& P = *Fragment.GetRange(N - 1);
            const TDocRange& R = *Fragment.GetRange(N);
            // Candidates must touch exactly: the earlier range ends behind its mark and the later
            // one begins at offset 0 of the very next paragraph. The story test keeps, for
            // instance, the end of the body and the start of a header from becoming one range.
            if (!(R.Start.Offset == 0 && R.Start.Par == P.End.Par + 1 && SelEndsAfterMark(*this, P.End) &&
                  StoryOfPar(P.Start.Par) == StoryOfPar(R.Start.Par)))
                continue;
            bool Join = false;
            const bool PT = IsTablePar(P.End.Par), RT = IsTablePar(R.Start.Par);
            if (!Tables || (!PT && !RT)) {
                Join = true;
            } else if (Pass == 0 && PT && RT && IsTablePar(P.Start.Par) && IsTablePar(R.End.Par)) {
                TDocRange CPS, CPE, CRS, CRE, RowRE, RowPS;
                GetCellRange(P.Start.Par, CPS);
                GetCellRange(P.End.Par, CPE);
                GetCellRange(R.Start.Par, CRS);
                GetCellRange(R.End.Par, CRE);
                GetRowRange(R.End.Par, RowRE);
                GetRowRange(P.Start.Par, RowPS);
                // Inside tables, two ranges join in two cases. Either both start in one cell and
                // both end in one cell, or both belong to the same row, the earlier begins at its
                // cell's start and the later reaches its cell's end. Cells of different rows stay
                // separate here.
                Join = (RangesEqual(CRS, CPS) && RangesEqual(CRE, CPE)) ||
                       (RowRE.Start.Par == RowPS.Start.Par && SamePos(P.Start, CPS.Start) &&
                        ComparePos(R.End, CRE.End) >= 0);
            } else if (Pass == 1) {
                // Each side that lies in a table has to consist of whole rows at the seam: the
                // earlier range must end with the row's last paragraph and start no later than the
                // row, the later one must start with its row and cover it. A side outside any
                // table needs no check.
                bool POk = true;
                if (PT) {
                    TDocRange Row;
                    GetRowRange(P.End.Par, Row);
                    POk = Row.End.Par == P.End.Par && ComparePos(P.Start, Row.Start) <= 0;
                }
                bool ROk = !RT;
                if (RT) {
                    TDocRange Row;
                    GetRowRange(R.Start.Par, Row);
                    ROk = SamePos(R.Start, Row.Start) && ComparePos(Row.End, R.End) <= 0;
                }
                Join = POk && ROk;
            }
            if (Join) {
                P.End = R.End;
                Fragment.DeleteRange(N);
            }
        }
    }
}

// Turns what the user marked into what a table can hold as a selection. A range within one cell
// stays a text range, one that spans cells of a table becomes a block of cells, and one that
// crosses a table's border grows to whole rows. A selection of exactly one table is left alone, so
// it is not broken up into cells.
void TDoc::NormalizeSelection() {
    if (!HasSelection()) return;
    if (Selection->RangeCount() == 1 && IsTablePar(Selection->GetRange(0)->Start.Par)) {
        TDocRange Table;
        GetTableRange(Selection->GetRange(0)->Start.Par, Table);
        if (RangesEqual(Table, *Selection->GetRange(0))) return;
    }
    // Going backwards matters because a range may be deleted and replaced by cells appended at the
    // end of the list. Those land at indexes already passed and are not processed again.
    for (int32_t N = Selection->RangeCount() - 1; N >= 0; --N) {
        TDocRange R = *Selection->GetRange(N);
        ClampRange(R.Start.Par, R.Start.Offset, R.End.Par, R.End.Offset, true);
        if (IsTablePar(R.End.Par)) {
            TDocRange Cell;
            GetCellRange(R.End.Par, Cell);
            // A range that reaches the end of a cell from inside it takes the whole cell.
            if (SamePos(R.End, Cell.End) && ComparePos(R.Start, Cell.Start) >= 0) R.Start = Cell.Start;
        }
        if (R.Start.Par != R.End.Par && (IsTablePar(R.Start.Par) || IsTablePar(R.End.Par))) {
            TDocRange TS, TE, StartCell;
            GetTableRange(R.Start.Par, TS);
            GetTableRange(R.End.Par, TE);
            GetCellRange(R.Start.Par, StartCell);
            const bool SameTable = IsTablePar(R.Start.Par) && IsTablePar(R.End.Par) && RangesEqual(TS, TE);
            if (SameTable && StartCell.End.Par < R.End.Par) {
                // A block of the cells in the columns the range spans.
                EnsureParLaidOut(TE.End.Par);
                int32_t L1, R1, L2, R2;
                // The two corner cells may be dragged in either direction across the columns, so
                // the block runs from the smaller left edge to the larger right edge. From a cell
                // at 2000 to 4000 down to one at 0 to 2000, the block spans 0 to 4000.
                GetCellEdges(R.Start.Par, L1, R1);
                GetCellEdges(R.End.Par, L2, R2);
                const TTableRow* FirstRow = GetTableRow(R.Start.Par);
                const TTableRow* LastRow = GetTableRow(R.End.Par);
                TPooledFragment Cells = CollectColumnCells(TS, FirstRow ? FirstRow->RowNumber : UnsetInt32,
                                                           std::min(L1, L2), std::max(R1, R2),
                                                           LastRow ? LastRow->RowNumber : UnsetInt32);
                // The range gives way to its cells. If no cells were found and no other range is
                // left, Clear puts the selection into its regular empty state.
                Selection->DeleteRange(N);
                if (!IsFragmentEmpty(Cells.get())) Selection->AppendRanges(*Cells);
                if (Selection->RangeCount() == 0) Selection->Clear();
                continue;
            }
            // Only a range that leaves its table grows to whole rows: paragraphs of
            // one cell stay as they are.
            if (SameTable) {
                *Selection->GetRange(N) = R;
                continue;
            }
            // Here at least one end is in a table the other end is not in. Each end in a table is
            // moved outwards to its row's border, so text selected from a paragraph into the third
            // row of a table takes that row whole.
            if (IsTablePar(R.Start.Par)) {
                TDocRange Row;
                GetRowRange(R.Start.Par, Row);
                R.Start = Row.Start;
            }
            if (IsTablePar(R.End.Par)) {
                TDocRange Row;
                GetRowRange(R.End.Par, Row);
                MakePos(Row.End.Par, ParLength(Row.End.Par), R.End);
            }
        }
        *Selection->GetRange(N) = R;
    }
    NormalizeFragment(*Selection);
}

// Makes a wholly selected heading carry the collapsed paragraphs under it. If paragraph 4 is
// selected with its mark and 5 to 9 are collapsed beneath it, the range is extended to the end of
// 9. A heading selected in part keeps its range. The result tells whether anything grew, and the
// fragment is normalised again then, as a grown range can meet the next one.
bool TDoc::ExtendOverCollapsed(TCompoundFragment& Fragment) {
    bool Changed = false;
    for (int32_t I = 0; I < Fragment.RangeCount(); ++I) {
        TDocRange& R = *Fragment.GetRange(I);
        if (R.Start.Offset != 0 || !SelEndsAfterMark(*this, R.End) || R.End.Par + 1 >= ParCount()) continue;
        int32_t First, Last;
        FindCollapsedRange(R.End.Par + 1, First, Last);
        if (First == R.End.Par + 1 && Last >= First) {
            MakePos(Last, ParLength(Last), R.End);
            Changed = true;
        }
    }
    if (Changed) NormalizeFragment(Fragment);
    return Changed;
}

// Builds a second fragment of all hidden text and subtracts it. Nothing happens in a document
// without collapsed ranges, notes included.
void TDoc::RemoveHiddenFromFragment(TCompoundFragment& Fragment) {
    if (CollapsedRangeCount() == 0) return;
    TPooledFragment Hidden(AcquireFragment());
    Hidden->SetRangeCount(0);
    for (int32_t P = 0; P < ParCount(); ++P) {
        int32_t First, Last;
        FindCollapsedRange(P, First, Last);
        if (First < 0) continue;
        TDocRange R;
        RangeFromOffsets(First, 0, Last, ParLength(Last), R);
        Hidden->InsertRange(Hidden->RangeCount(), R);
        // Jumps to the end of the collapsed run, so each run is entered once rather than once for
        // each of its paragraphs.
        P = Last;
    }
    if (StoryParCounts[stFootnotes] + StoryParCounts[stEndnotes] > 0) {
        const int32_t FirstNote = FirstParOfStory(stFootnotes), LastNote = LastParOfStory(stEndnotes);
        for (int32_t I = 0; I < Fragment.RangeCount(); ++I) {
            const TDocRange& R = *Fragment.GetRange(I);
            // Note paragraphs sit in their own stories and are hidden when their reference is in
            // collapsed text. Footnotes and endnotes are scanned as one run of paragraphs, limited
            // to what the range covers; where they do not meet, From exceeds To and the loop is
            // skipped.
            const int32_t From = std::max(R.Start.Par, FirstNote), To = std::min(R.End.Par, LastNote);
            for (int32_t P = From; P <= To; ++P)
                if (IsNoteRefCollapsed(P)) {
                    TDocRange Whole;
                    RangeFromOffsets(P, 0, P, ParLength(P), Whole);
                    Hidden->InsertRange(Hidden->RangeCount(), Whole);
                }
        }
    }
    if (Hidden->RangeCount() == 0) return;
    Hidden->Normalize();
    Fragment.Subtract(*Hidden);
    // Subtracting can leave an end at offset 0 of a hidden paragraph or a start behind a mark;
    // ClampRange moves these onto visible neighbours before the ranges are joined again.
    for (int32_t I = 0; I < Fragment.RangeCount(); ++I) {
        TDocRange& R = *Fragment.GetRange(I);
        ClampRange(R.Start.Par, R.Start.Offset, R.End.Par, R.End.Offset, false);
    }
    NormalizeFragment(Fragment);
}

// Cuts ranges so that no cell shares one with other cells or with text. Each range is worked from
// its end backwards, and the pieces are collected in Added so that the loop does not meet them.
// For paragraphs 2 to 9 with cells at 4 to 5 and at 6, it adds 7 to 9, then 6, then 4 to 5, and
// leaves 2 to 3 in the original range.
void TDoc::SplitFragmentAtCells(TCompoundFragment& Fragment) {
    TPooledFragment Added(AcquireFragment());
    Added->SetRangeCount(0);
    for (int32_t I = 0; I < Fragment.RangeCount(); ++I) {
        TDocRange& R = *Fragment.GetRange(I);
        for (int32_t P = R.End.Par; P > R.Start.Par;) {
            if (!IsTablePar(P)) {
                --P;
                continue;
            }
            TDocRange C;
            GetCellRange(P, C);
            // A cell is cut out when it begins after the range does, or begins with it but ends
            // earlier. A range lying within a single cell meets neither condition and stays whole.
            const bool StartsAfter = ComparePos(C.Start, R.Start) > 0;
            const bool Inside = SamePos(C.Start, R.Start) && ComparePos(C.End, R.End) < 0;
            if (StartsAfter || Inside) {
                if (ComparePos(C.End, R.End) < 0 && C.End.Par + 1 <= R.End.Par) {
                    TDocRange After;
                    MakeRange(TDocPos{C.End.Par + 1, 0}, R.End, After);
                    if (!IsRangeEmpty(After)) Added->InsertRange(Added->RangeCount(), After);
                    R.End = C.End;
                }
                TDocRange Cell;
                MakeRange(C.Start, R.End, Cell);
                Added->InsertRange(Added->RangeCount(), Cell);
                R.End = C.Start;
                // The rest ends at the cell's start, which is offset 0 of the cell's first
                // paragraph; it is restated as the end of the paragraph before.
                if (R.Start.Par < R.End.Par && R.End.Offset == 0) MakePos(R.End.Par - 1, ParLength(R.End.Par - 1), R.End);
            }
            P = C.Start.Par - 1;
        }
    }
    if (Added->RangeCount() > 0) Fragment.AppendRanges(*Added);
    Fragment.Normalize();
}

// Replaces the fragment by the parts of Outer it does not cover, which needs its ranges in
// document order. With Outer from 0 to 9 and paragraphs 3 to 5 selected, the gaps are 0 to 2 and 6
// to 9. An empty fragment gives the whole of Outer.
void TDoc::ComplementFragment(TCompoundFragment& Fragment, const TDocRange& Outer) {
    TPooledFragment Gaps(AcquireFragment());
    Gaps->SetRangeCount(0);
    TDocPos From = Outer.Start;
    auto AddGap = [&](TDocPos S, TDocPos E) {
        if (S.Offset >= ParLength(S.Par) && S.Par < Outer.End.Par) MakePos(S.Par + 1, 0, S);
        if (E.Offset == 0 && E.Par > Outer.Start.Par) MakePos(E.Par - 1, ParLength(E.Par - 1), E);
        // Between two ranges that touch, such as paragraphs 1 and 2, the start moves on to (2,0)
        // and the end back behind mark 1. They have crossed, so the gap is made empty.
        if (ComparePos(E, S) < 0) E = S;
        TDocRange G;
        MakeRange(S, E, G);
        Gaps->InsertRange(Gaps->RangeCount(), G);
    };
    if (!IsFragmentEmpty(&Fragment)) {
        for (int32_t I = 0; I < Fragment.RangeCount(); ++I) {
            AddGap(From, Fragment.GetRange(I)->Start);
            From = Fragment.GetRange(I)->End;
        }
    }
    AddGap(From, Outer.End);
    // Empty gaps are dropped, but one range is kept even if it is empty, so inverting a selection
    // of the whole story ends with nothing selected.
    for (int32_t I = Gaps->RangeCount() - 1; I >= 0 && Gaps->RangeCount() > 1; --I)
        if (IsRangeEmpty(*Gaps->GetRange(I))) Gaps->DeleteRange(I);
    Fragment.AssignMemory(*Gaps);
    SplitFragmentAtCells(Fragment);
    NormalizeFragment(Fragment);
}

// ---------------------------------------------------------------------------
// Setting the selection

void TDoc::SelectRange(int32_t P1, int32_t O1, int32_t P2, int32_t O2, int32_t Flags) {
    // The central way to set the selection. Flags add up: 1 leaves out the request to update the
    // interface, 2 replaces the selection and skips the old-against-new repaint, 4 adds the range
    // to BaseSelection, 8 skips SelectionChanged and that repaint. The caret is not set here.
    EndSearchScope(*this, true);
    ClearWordHighlight();
    if (!Switch(dsMarginSelection)) SetSwitch(dsWholeParSelection, false);
    TPooledFragment Old;
    // Inside an edit's own routine the pages may still hold boxes of cells and
    // paragraphs the edit has replaced: nothing is painted from them, and the
    // update after the edit repaints the whole view instead.
    const bool InEditBody = Switch(dsEditRunning) && Switch(dsHoldPainting) && !Switch(dsPostEditRunning);
    if (InEditBody && !(Flags & (2 | 8))) CurrentPostActions().RepaintRange = TDocRange{};
    if (!(Flags & (2 | 8)) && !InEditBody) Old.reset(CloneFragment(*Selection));
    P1 = std::clamp(P1, 0, ParCount() - 1);
    P2 = std::clamp(P2, 0, ParCount() - 1);
    O1 = std::clamp(O1, 0, ParLength(P1));
    O2 = std::clamp(O2, 0, ParLength(P2));
    const TDocPos A{P1, O1, 0, 0}, B{P2, O2, 0, 0};
    // The anchor survives while it lies within the new range, so extending a selection keeps its
    // fixed end. The test uses the positions before ClampRange puts them in order: for a range
    // passed backwards no anchor can satisfy both comparisons, and it becomes the caller's first
    // position.
    if (!HasSelection() || ComparePos(SelectionAnchor, A) < 0 || ComparePos(SelectionAnchor, B) > 0)
        SelectionAnchor = A;
    ClampRange(P1, O1, P2, O2, true);
    Selection->ColumnBlock = 0;
    TDocRange New;
    RangeFromOffsets(P1, O1, P2, O2, New);
    New.Start.Line = 0x7FFFFFFF;
    if ((Flags & 2) || !(Flags & 4)) {
        Selection->SetRangeCount(1);
        *Selection->GetRange(0) = New;
        BaseSelection->Clear();
    } else {
        // The selection is rebuilt from BaseSelection plus the new range on each call, so while a
        // range is being dragged its latest extent replaces the previous one instead of piling up.
        // The new range goes in at the front; NormalizeSelection brings the list into order.
        Selection->AssignMemory(*BaseSelection);
        if (IsFragmentEmpty(Selection.get())) Selection->SetRangeCount(0);
        Selection->InsertRange(0, New);
    }
    NormalizeSelection();
    if (!HasSelection()) Selection->Clear();
    if (!(Flags & 8)) SelectionChanged();
    if (!Switch(dsNoSelectionRepaint) && Old) {
        if (Old->RangeCount() == 1 && Selection->RangeCount() == 1) {
            const TDocRange O = *Old->GetRange(0);
            TDocRange From = O;
            // When an object that was selected alone is now part of a larger selection, the old
            // range is treated as empty. The difference would otherwise leave the object out of
            // the repaint.
            if (IsSingleObjectRange(O) && RangeContainsPos(O.Start, *Selection->GetRange(0))) From = TDocRange{};
            RepaintSelectionChange(From);
        } else if (!HasSelection()) {
            RepaintFragment(Old.get(), nullptr);
        } else {
            // With several ranges on either side no exact difference is worked out; everything
            // from the earlier start to the later end is repainted.
            TDocRange Both;
            Both.Start = ComparePos(Old->GetRange(0)->Start, Selection->GetRange(0)->Start) < 0 ? Old->GetRange(0)->Start
                                                                                               : Selection->GetRange(0)->Start;
            Both.End = ComparePos(Old->LastRange->End, Selection->LastRange->End) > 0 ? Old->LastRange->End
                                                                                     : Selection->LastRange->End;
            RepaintFragment(nullptr, &Both);
        }
    }
    RememberedKeyColumn = 0x7FFFFFFF;
    if (!(Flags & 1)) RequestUIUpdate();
    // Re-evaluated page fields and hover previews keep what the panes show.
    if (!Switch(dsKeepPaneItems)) ForgetRememberedPaneItems(*this);
}

void TDoc::SelectAll() {
    const TDocRange Story = GetCurrentStoryRange();
    SelectRange(Story.Start.Par, 0, Story.End.Par, ParLength(Story.End.Par), 0);
}

// Does nothing when nothing is selected, which spares the repaint and the interface update.
// Otherwise the anchor goes to the document start along with the empty range, so a caller that
// wants to extend from elsewhere has to set it afterwards.
void TDoc::ClearSelection(int32_t Flags) {
    if (HasSelection()) SelectRange(0, 0, 0, 0, Flags);
}

void TDoc::InvertSelection() {
    // The selection is changed in place without SelectRange, so the follow-up steps are done here,
    // with a full repaint because the change can touch any part of the story.
    ComplementFragment(*Selection, GetCurrentStoryRange());
    SelectionChanged();
    RequestUIUpdate();
    Paint(nullptr, nullptr);
}

void TDoc::CaretToSelectionStart() {
    SelectionAnchor = Selection->GetRange(0)->Start;
    MoveCaretTo(SelectionAnchor.Par, SelectionAnchor.Offset, 0, 0x7FFFFFFF);
}

// Moves an anchor that lies inside a range to the nearer end, so that a later extension starts
// from a border. Within one paragraph the distance is in characters, otherwise in paragraphs, and
// a tie goes to the start: in a range from 10 to 20, anchor 15 goes to 10 and 16 goes to 20. An
// anchor outside all ranges goes to the start of the first.
void TDoc::SnapAnchorToSelection() {
    if (!HasSelection()) return;
    for (int32_t I = Selection->RangeCount() - 1; I >= 0; --I) {
        const TDocRange& R = *Selection->GetRange(I);
        if (!RangeContainsPosClosed(SelectionAnchor, R)) continue;
        if (SamePos(SelectionAnchor, R.Start) || SamePos(SelectionAnchor, R.End)) return;
        bool ToStart;
        if (R.Start.Par == R.End.Par)
            ToStart = SelectionAnchor.Offset - R.Start.Offset <= R.End.Offset - SelectionAnchor.Offset;
        else
            ToStart = SelectionAnchor.Par - R.Start.Par <= R.End.Par - SelectionAnchor.Par;
        SelectionAnchor = ToStart ? R.Start : R.End;
        return;
    }
    SelectionAnchor = Selection->GetRange(0)->Start;
}

// Prepares the base that SelectRange adds to under flag 4, cut at cells; the visible selection is
// not altered.
void TDoc::SplitSelectionAtCells() {
    BaseSelection->AssignMemory(*Selection);
    SplitFragmentAtCells(*BaseSelection);
}

// Brings everything derived from the selection up to date: shape selections, the full selection,
// the common formats and the anchored shapes. Code that changes Selection directly has to call it,
// or the kind tests above would read the formats of the former selection.
void TDoc::SelectionChanged() {
    EndSearchScope(*this, true);
    if (!Switch(dsKeepShapeSelection)) {
        if (!ShapeSelection.empty()) {
            ShapeSelection.clear();
            ScheduleRepaint(0);
        }
        AnchoredShapeSelection.clear();
        ShapeSelection.erase(std::remove_if(ShapeSelection.begin(), ShapeSelection.end(),
                                            [this](TShape* S) { return S->AnchorPar && ParWhollySelected(S->AnchorPar->Index); }),
                             ShapeSelection.end());
        ValidateActiveShape();
        ClearWordHighlight();
    }
    // The copy is taken before hidden text is removed. FullSelection then grows over collapsed
    // paragraphs while Selection shrinks to the visible ones: for heading 4 with 5 to 9 collapsed,
    // they hold 4 to 9 and 4.
    FullSelection->AssignMemory(*Selection);
    if (HasSelection()) {
        if (CollapsedRangeCount() > 0) {
            ExtendOverCollapsed(*FullSelection);
            RemoveHiddenFromFragment(*Selection);
            // If all of the selection was hidden, both are emptied so that they agree.
            if (!HasSelection()) FullSelection->Clear();
        }
        SelectionParFormat = GetCommonParFormat(*Selection);
        SelectionCharFormat = GetCommonCharFormat(*Selection);
    } else {
        if (TPar* P = Par(Caret.Par)) SelectionParFormat = P->ParFormat;
        // The switch preserves a character format set for the caret, which the text around it does
        // not have yet.
        if (!Switch(dsKeepCaretFormat)) SelectionCharFormat = GetCharFormatAt(Caret);
    }
    if (HasSelection() && HasAnchoredShapes()) CollectSelectedAnchoredShapes(*Selection, AnchoredShapeSelection);
    if (!(InternalFlagsOption() & 0x20)) SimilarFormatSelection->Clear();
    RememberedKeyColumn = 0x7FFFFFFF;
}

} // namespace qv
