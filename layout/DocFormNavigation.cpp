// Caret navigation keys of the document window: Page Up/Down, Home/End, the
// arrows, with Shift to extend the selection and Ctrl to move by words,
// paragraphs or to the story's ends. Vertical moves keep a goal column and
// search the laid-out boxes of the pages for the line above or below; whole
// selected table cells grow and shrink as a block.
#include "layout/DocForm.h"

#include "commands/Command.h"
#include "document/Doc.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/TableRow.h"
#include "layout/Box.h"
#include "layout/BoxPlace.h"
#include "layout/Caret.h"
#include "layout/HitTest.h"
#include "layout/LineLayout.h"
#include "layout/Pagination.h"
#include "layout/ViewGeometry.h"
#include "platform/Keys.h"
#include "platform/Screen.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace qv {

namespace {

// The value of GoalColumn while no goal is held. CaptureGoalColumn measures only when it finds
// this value, so writing it back is how a key makes the next vertical move start from a fresh
// column.
constexpr int32_t NavUnset = int32_t(0x80000000);
// Written to Target.Line to mean the last line, not as a real index. Code that indexes a
// paragraph's lines has to clamp it first, as NavCaretLine does.
constexpr int32_t NavLastLine = 0x7FFFFFFF;
// As a story filter this lets the lines of every story through.
constexpr uint8_t NavAnyStory = 255;
constexpr uint8_t NavVK_CAPITAL = 0x14, NavVK_NUMLOCK = 0x90;
constexpr uint8_t NavSwNoSelectionRepaint = 17;
constexpr uint8_t NavSwOneCharacter = 40;
constexpr int32_t NavEventCapsLock = 12420, NavEventNumLock = 12430;

// Relies on the virtual-key codes running without gaps from Page Up through Page Down, End, Home,
// Left, Up and Right to Down.
bool NavIsKey(uint8_t Key) { return Key >= VK_PRIOR && Key <= VK_DOWN; }
bool NavIsBackward(uint8_t Key) { return Key == VK_PRIOR || Key == VK_HOME || Key == VK_LEFT || Key == VK_UP; }

// Twips to screen pixels at 100 %, a remainder of half or more rounding up.
int32_t NavTwipsTo100(int32_t Twips) {
    // The product is taken in 64 bits because twips times the resolution can exceed 32. At 96
    // pixels per inch 1447 twips leave a remainder of 672 and give 96, while 1448 leave 768 and
    // give 97.
    const int64_t P = int64_t(Twips) * GetScreenInfo().PixelsPerInchX;
    int32_t V = int32_t(P / 1440);
    if (P % 1440 >= 720) ++V;
    return V;
}

// The left inset of the box plus the lefts of the box and its ancestors below the page (twips).
int32_t NavBoxLeftTwips(const TBox* Box) {
    // The inset is added so that the result is where the text starts, not the box's border.
    // Without a box the answer is 0.
    return Box ? Box->Insets.Left + BoxRectOnPage(Box).Left : 0;
}
// Line columns are relative to their own box. The difference between two of these origins carries
// a goal column from one box to another, as OffsetAtGoalColumn and PickLineInRow do.
int32_t NavBoxOrigin(const TBox* Box) { return NavTwipsTo100(NavBoxLeftTwips(Box)); }


const TBox* NavNearestCell(const TBox* Box) {
    // The search starts at the box itself, so a cell box is its own nearest cell. A null result
    // tells the callers that the box is outside any table.
    for (const TBox* B = Box; B; B = B->Parent)
        if (B->Kind == bkCellBox || B->HasFlag(bfCellBox)) return B;
    return nullptr;
}
const TBox* NavNearestTable(const TBox* Box) {
    for (const TBox* B = Box; B; B = B->Parent)
        if (B->Kind == bkTableBox || B->HasFlag(bfTableBox)) return B;
    return nullptr;
}

// The cell box whose first (Up) or last (Down) child the box is; else the box.
const TBox* NavReferenceBox(const TBox* Box, int32_t Direction) {
    // Vertical distances are measured from the cell's edge when the text touches it. Going down
    // from the last text box of a short cell therefore starts at the cell's bottom, not at the end
    // of its text, and a taller neighbour in the same row does not look like the next row.
    const TBox* P = Box ? Box->Parent : nullptr;
    if (P && (P->Kind == bkCellBox || P->HasFlag(bfCellBox)) && !P->Children.empty()) {
        if (Direction < 0 && P->Children.front() == Box) return P;
        if (Direction > 0 && P->Children.back() == Box) return P;
    }
    return Box;
}

// Finds the line by identity in its box's list, since Line.Index counts within the paragraph and a
// box may hold lines of several. Returns -1 when the line has no box or is not in the list.
int32_t NavIndexInBox(const TLine& Line) {
    if (!Line.Box || !Line.Box->Lines) return -1;
    const auto& L = *Line.Box->Lines;
    const auto It = std::find(L.begin(), L.end(), &Line);
    return It == L.end() ? -1 : int32_t(It - L.begin());
}

// A step past either end of the box gives null, which NavFindVertically takes as the sign to leave
// the box and search the page.
TLine* NavBoxLine(const TLine& Line, int32_t Delta) {
    const int32_t I = NavIndexInBox(Line);
    if (I < 0) return nullptr;
    const auto& L = *Line.Box->Lines;
    const int32_t J = I + Delta;
    return J >= 0 && J < int32_t(L.size()) ? L[size_t(J)] : nullptr;
}

// Null when the line is on no page yet; the vertical search then gives up.
TPage* NavPageOf(TDoc& Doc, const TLine& Line) {
    const int32_t I = Doc.PageOfLine(&Line);
    return I == UnsetInt32 ? nullptr : PageAt(Doc, I);
}

TLine* NavCaretLine(TDoc& Doc) {
    TPar* P = Doc.Par(Doc.Caret.Par);
    if (!P || P->Lines.empty()) return nullptr;
    return P->Lines[size_t(std::clamp(Doc.Caret.Line, 0, P->LineCount() - 1))];
}

// The next or previous paragraph that is not hidden; -1 when none.
int32_t NavNextVisiblePar(TDoc& Doc, int32_t From, int32_t Step) {
    // The starting paragraph itself is not tested, so a caret in a hidden paragraph can still
    // leave it.
    for (int32_t P = From + Step; P >= 0 && P < Doc.ParCount(); P += Step)
        if (!Doc.IsParHidden(P)) return P;
    return -1;
}

// Where a selection extended out of a table the anchor is not in goes: before
// the caret's row (the end of the paragraph above it) or after it (the start of
// the first paragraph past the row and its merged-cell continuations).
void NavPosOutOfCaretRow(TDoc& D, bool Backward, TDocPos& Target) {
    TDocRange Row;
    D.GetRowRange(D.Caret.Par, Row);
    if (Backward) {
        const int32_t P = std::max(0, Row.Start.Par - 1);
        MakePos(P, D.ParLength(P), Target);
        return;
    }
    // A range that ends at offset 0 stops before that paragraph, so the paragraph is already
    // outside the row. A row ending at (9, 0) and one ending at (8, 5) both give paragraph 9 as
    // the first one past it.
    int32_t P = Row.End.Par + (Row.End.Offset == 0 ? 0 : 1);
    while (P < D.ParCount() - 1 && IsMergedCellContinuation(D, P)) ++P;
    MakePos(std::min(P, D.ParCount() - 1), 0, Target);
}

} // namespace

// ---------------------------------------------------------------------------
// Goal column and line search

void TDocForm::CaptureGoalColumn() {
    // A goal already held is kept. That is what lets the caret cross a short line and return to
    // its old column on the next long one; keys that end the run reset GoalColumn in
    // NavigateByKey.
    if (GoalColumn != NavUnset || !Doc) return;
    Doc->LocatePos(Doc->Caret, 0);
    TLine* L = NavCaretLine(*Doc);
    if (!L) return;
    // The column is relative to the line's box, so GoalOrigin is stored along with it. The two
    // must be captured together, because the searches add or subtract them as a pair.
    GoalColumn = L->OffsetToX(std::clamp(Doc->Caret.Offset - L->StartOffset, 0, L->Length));
    GoalOrigin = NavBoxOrigin(L->Box);
    // Stays -1 unless the caret is in a row-end cell. Then it holds the index of the table's box,
    // and the first search pass looks for row ends of that same table.
    GoalTableBox = -1;
    if (const TBox* Cell = NavNearestCell(L->Box))
        if (Cell->HasFlag(bfRowEnd))
            if (const TBox* Table = NavNearestTable(Cell)) GoalTableBox = Table->Index;
}

// Turns the goal column into a paragraph offset on the given line. With Shift and nothing selected
// yet the goal is measured again from the caret, so a new selection starts from where the caret
// really stands.
int32_t TDocForm::OffsetAtGoalColumn(TLine& Line) {
    if (FShiftExtends && !Doc->HasSelection()) {
        GoalColumn = NavUnset;
        CaptureGoalColumn();
    }
    // Without Shift the column is corrected for the distance between this line's box and the one
    // where the goal was captured. With Shift it counts from the left of the line's own box.
    const int32_t D = FShiftExtends ? 0 : NavBoxOrigin(Line.Box) - GoalOrigin;
    const bool LastLine = Line.Par && Line.Index >= Line.Par->LineCount() - 1;
    int32_t E = Line.StartOffset + Line.Length;
    // Without Shift the caret may not stand after the character that closes a paragraph or a
    // broken line. For a line starting at 10 with length 5 the last offset allowed is 14 there,
    // and 15 on a line that simply wraps.
    if (!FShiftExtends && (LastLine || Line.EndsWithBreak())) E = std::max(Line.StartOffset, E - 1);
    auto XOf = [&](int32_t P) { return Line.OffsetToX(P - Line.StartOffset) + D; };
    int32_t Taken = E;
    for (int32_t P = Line.StartOffset; P < E; ++P)
        if (XOf(P) >= GoalColumn) {
            Taken = P;
            break;
        }
    // The scan stops at the first offset at or right of the goal, and its left neighbour is taken
    // only when strictly nearer. With offsets at x 40 and 50, goal 44 goes back to 40, while 45 is
    // a tie and stays at 50.
    if (Taken > Line.StartOffset) {
        const int32_t Here = std::abs(XOf(Taken) - GoalColumn), Before = std::abs(XOf(Taken - 1) - GoalColumn);
        if (Before < Here) --Taken;
    }
    return Taken;
}

// One row can consist of several line pieces side by side. The piece whose span holds the goal
// wins, else the one with the nearest edge, the earlier piece on a tie. If the row cannot be found
// in the box's list, the given line is returned, so the result is not null.
TLine* TDocForm::PickLineInRow(TLine& Line) {
    TLine* First = Line.FirstOfRow();
    TLine* Last = Line.LastOfRow();
    if (!First || !Last || !Line.Box || !Line.Box->Lines) return &Line;
    const auto& L = *Line.Box->Lines;
    const int32_t A = NavIndexInBox(*First), B = NavIndexInBox(*Last);
    if (A < 0 || B < A) return &Line;
    TLine* Best = nullptr;
    int32_t BestDistance = INT32_MAX;
    for (int32_t I = A; I <= B; ++I) {
        TLine* Piece = L[size_t(I)];
        const int32_t Shift = NavBoxOrigin(Piece->Box) - GoalOrigin;
        const int32_t Left = Piece->OffsetToX(0) + Shift, Right = Piece->OffsetToX(Piece->Length) + Shift;
        if (GoalColumn >= Left && GoalColumn <= Right) return Piece;
        const int32_t Distance = GoalColumn < Left ? Left - GoalColumn : GoalColumn - Right;
        if (Distance < BestDistance) {
            BestDistance = Distance;
            Best = Piece;
        }
    }
    return Best ? Best : &Line;
}

TLine* TDocForm::SearchLineVertically(TPage& Page, TLine& Line, int32_t ReferenceY, uint8_t StoryFilter, int32_t Pass,
                                      int32_t Direction) {
    // The goal as twips across the page, to compare with box rectangles. A column of 96 pixels in
    // a box starting at 48 is 144 pixels, which at 96 per inch is 2160 twips.
    const int32_t GoalX = MulDiv(GoalColumn + GoalOrigin, 1440, GetScreenInfo().PixelsPerInchX);
    TBox* Best = nullptr;
    const TBox* BestG = nullptr;
    int32_t BestV = INT32_MAX, BestH = INT32_MAX;
    std::vector<TBox*> Stack{&Page};
    // Depth first, the children of each box from the last to the first.
    while (!Stack.empty()) {
        TBox* B = Stack.back();
        Stack.pop_back();
        const bool Matches = StoryFilter == NavAnyStory || B->Story == StoryFilter;
        if (B->Lines && !B->Lines->empty() && Matches) {
            const TBox* C = NavNearestCell(B);
            // Pass 1 accepts only row-end cells of the table the goal was captured in, which keeps
            // a caret at the row ends there. Pass 2 leaves out row-end cells and cells merged
            // away, so ordinary moves do not land in them.
            if (Pass == 1) {
                const TBox* T = C ? NavNearestTable(C) : nullptr;
                if (!C || !C->HasFlag(bfRowEnd) || !T || T->Index != GoalTableBox) continue;
            } else if (C && (C->HasFlag(bfRowEnd) || C->HasFlag(bfMergedAway))) {
                continue;
            }
            const TBox* G = NavReferenceBox(B, Direction);
            const TRect R = BoxRectOnPage(G);
            // The edge facing the start counts: the bottom of a candidate above, the top of one
            // below. A candidate whose facing edge lies past the reference is skipped, unless the
            // starting line's box is nested inside it.
            const int32_t Near = Direction < 0 ? R.Bottom : R.Top;
            const bool Beyond = Direction < 0 ? Near > ReferenceY : Near < ReferenceY;
            if (Beyond && !(Line.Box && Line.Box->HasAncestor(B))) continue;
            if (B == Line.Box) continue;
            // Vertical distance decides first and horizontal distance only breaks ties, so among
            // the cells of one row the one under the goal wins with a horizontal distance of 0.
            const int32_t V = std::abs(ReferenceY - Near);
            const int32_t H = GoalX >= R.Left && GoalX <= R.Right ? 0 : std::min(std::abs(GoalX - R.Left), std::abs(GoalX - R.Right));
            if (V < BestV || (V == BestV && H < BestH)) {
                Best = B;
                BestG = G;
                BestV = V;
                BestH = H;
            }
            continue;
        }
        for (TBox* Child : B->Children) Stack.push_back(Child);   // popped last to first
    }
    if (!Best) return nullptr;
    const auto& Lines = *Best->Lines;
    const TRect GR = BoxRectOnPage(BestG);
    // Starts from the line facing the origin and replaces it only by one strictly nearer to the
    // reference. When another page is searched with a far-off reference, this ends at its last
    // line going up or its first going down.
    TLine* Chosen = Direction < 0 ? Lines.back() : Lines.front();
    auto YOf = [&](const TLine* L) { return L->Top + BestG->Insets.Top + GR.Top; };
    int32_t ChosenD = std::abs(YOf(Chosen) - ReferenceY);
    for (TLine* L : Lines) {
        const int32_t D = std::abs(YOf(L) - ReferenceY);
        if (D < ChosenD) {
            Chosen = L;
            ChosenD = D;
        }
    }
    return Chosen;
}

namespace {

// Looks for the next line in three widening steps: the neighbouring row in the same box, then
// other boxes of the page, then the other pages in order. Null means there is nothing further that
// way among the pages laid out so far.
TLine* NavFindVertically(TDocForm& Form, TDoc& Doc, TLine& Line, uint8_t Filter, int32_t Direction) {
    TLine* Start = &Line;
    if (Direction < 0 && Start->HasFlag(lfHiddenSectionBreak))
        if (TLine* Before = NavBoxLine(*Start, -1)) Start = Before;
    // Pieces of one row count as one row.
    if (Direction < 0) {
        // The step is taken from the first or last piece of the row, because a neighbour in the
        // list may just be another piece at the same height.
        TLine* First = Start->FirstOfRow();
        if (TLine* Before = First ? NavBoxLine(*First, -1) : nullptr)
            return Before->HasFlag(lfRowPiece) ? Form.PickLineInRow(*Before) : Before;
    } else {
        TLine* Last = Start->LastOfRow();
        if (TLine* After = Last ? NavBoxLine(*Last, 1) : nullptr)
            return After->HasFlag(lfRowPiece) ? Form.PickLineInRow(*After) : After;
    }
    TPage* Page = NavPageOf(Doc, *Start);
    if (!Page || !Start->Box) return nullptr;
    const TBox* R = NavReferenceBox(Start->Box, Direction);
    const TRect RR = BoxRectOnPage(R);
    const int32_t RefY = Direction < 0 ? RR.Top : RR.Bottom;
    // The row-end pass runs only when the start is a row end and the goal was captured at one. If
    // it finds nothing on any page, the loop goes on with the ordinary pass.
    const bool TwoPasses = R->HasFlag(bfRowEnd) && Form.GoalTableBox != -1;
    TLine* Found = nullptr;
    for (int32_t Pass = TwoPasses ? 1 : 2; Pass <= 2 && !Found; ++Pass) {
        Found = Form.SearchLineVertically(*Page, *Start, RefY, Filter, Pass, Direction);
        if (Found) break;
        if (Direction < 0) {
            // On another page the reference lies far below all content, so no box counts as past
            // it and the lowest one is nearest. Going down uses the negative value and picks the
            // highest. Half the integer range is used so that the distance subtraction does not
            // overflow.
            for (int32_t I = Page->Index - 1; I >= 0 && !Found; --I)
                if (TPage* P = PageAt(Doc, I)) Found = Form.SearchLineVertically(*P, *Start, 0x3FFFFFFF, Filter, Pass, Direction);
        } else {
            for (int32_t I = Page->Index + 1; I < Doc.PageCount() && !Found; ++I)
                if (TPage* P = PageAt(Doc, I)) Found = Form.SearchLineVertically(*P, *Start, -0x3FFFFFFF, Filter, Pass, Direction);
            if (!Found && Pass == 2 && !Doc.Switch(dsPaginationComplete)) {
                // More pages for the next press; they are not searched now.
                const int32_t Last = Doc.PageCount() - 1;
                Doc.Paginate(Doc.PageCount(), Last + 5);
                Doc.ArrangePages();
            }
        }
    }
    if (!Found) return nullptr;
    // The caret is not left on a hidden section break line. Going up, the line before it in the
    // box is used; going down, the search is repeated from the break. The test against Start keeps
    // that repetition from running on the same line for ever.
    if (Found->HasFlag(lfHiddenSectionBreak)) {
        if (Direction < 0) {
            if (TLine* Before = NavBoxLine(*Found, -1)) Found = Before;
        } else if (Found != Start) {
            return NavFindVertically(Form, Doc, *Found, Filter, Direction);
        }
    }
    return Found;
}

} // namespace

TLine* TDocForm::FindLineAbove(TLine& Line, uint8_t StoryFilter) {
    return NavFindVertically(*this, *Doc, Line, StoryFilter, -1);
}

TLine* TDocForm::FindLineBelow(TLine& Line, uint8_t StoryFilter) {
    return NavFindVertically(*this, *Doc, Line, StoryFilter, 1);
}

// ---------------------------------------------------------------------------
// Tables

bool TDocForm::CaretOutsideAnchorTable() {
    // True only when the caret is in a table and the anchor is not in that table. A caret in plain
    // text gives false, wherever the anchor is.
    TDoc& D = *Doc;
    if (!D.IsTablePar(D.Caret.Par)) return false;
    TDocRange Table;
    D.GetTableRange(D.Caret.Par, Table);
    return !RangeContainsPosClosed(D.SelectionAnchor, Table);
}

void TDocForm::SelectedRowSpan(int32_t& Lowest, int32_t& Highest) {
    TDoc& D = *Doc;
    // Takes the lowest and highest row numbers touched by the ends of the selected ranges. An end
    // at offset 0 is counted for the paragraph before it: a range from (12, 0) to (18, 0) is
    // looked up at 12 and 17, so the following row is not drawn in. With no table row found, both
    // results are 0.
    Lowest = INT32_MAX;
    Highest = INT32_MIN;
    for (int32_t I = 0; I < D.Selection->RangeCount(); ++I) {
        const TDocRange& R = *D.Selection->GetRange(I);
        for (const TDocPos* P : {&R.Start, &R.End}) {
            int32_t Par = P->Par;
            if (P == &R.End && P->Offset == 0 && Par > R.Start.Par) --Par;
            if (const TTableRow* Row = D.GetTableRow(Par)) {
                Lowest = std::min(Lowest, Row->RowNumber);
                Highest = std::max(Highest, Row->RowNumber);
            }
        }
    }
    if (Lowest == INT32_MAX) Lowest = Highest = 0;
}

namespace {

// The first paragraph of each row of the table, in order.
std::vector<int32_t> NavRowStarts(TDoc& Doc, int32_t ParInTable) {
    std::vector<int32_t> Starts;
    TDocRange Table;
    Doc.GetTableRange(ParInTable, Table);
    for (int32_t P = Table.Start.Par; P <= Table.End.Par && P < Doc.ParCount();) {
        TDocRange Row;
        Doc.GetRowRange(P, Row);
        Starts.push_back(P);
        // The next row starts at Row.End.Par when the end offset is 0, else one paragraph later.
        // Taking at least P + 1 guarantees progress even if a row range comes back no longer than
        // its start.
        const int32_t Next = std::max(P + 1, Row.End.Par + (Row.End.Offset == 0 ? 0 : 1));
        if (Next <= P) break;
        P = Next;
        if (!Doc.IsTablePar(P)) break;
    }
    return Starts;
}

// The first paragraph of each cell of a row.
std::vector<int32_t> NavCellStarts(TDoc& Doc, int32_t RowStart) {
    // The position in the returned list serves as the column index in ComputeCellBlock,
    // NavigateCellBlock and NavCoveringCell, so the order of the cells matters.
    std::vector<int32_t> Cells;
    TDocRange Row;
    Doc.GetRowRange(RowStart, Row);
    for (int32_t P = RowStart; P <= Row.End.Par && P < Doc.ParCount();) {
        TDocRange Cell;
        Doc.GetCellRange(P, Cell);
        Cells.push_back(Cell.Start.Par);
        const int32_t Next = Cell.End.Par + (Cell.End.Offset == 0 ? 0 : 1);
        if (Next <= P) break;
        P = Next;
    }
    return Cells;
}

} // namespace

bool TDocForm::ComputeCellBlock() {
    // Rebuilds FBlock from the current selection, anchor and caret on every key, so no block state
    // has to survive between presses. It returns false when the anchor is not in a table row or no
    // cell of the anchor's row is selected, and the key is then handled as ordinary navigation.
    TDoc& D = *Doc;
    const int32_t AnchorPar = D.SelectionAnchor.Par;
    const TTableRow* Row = D.GetTableRow(AnchorPar);
    if (!Row) return false;
    FBlock.AnchorColumn = D.CellIndexInRow(AnchorPar);
    FBlock.AnchorRow = Row->RowNumber;
    const std::vector<int32_t> Rows = NavRowStarts(D, AnchorPar);
    int32_t RowStart = AnchorPar;
    // The last row start not after the anchor is the start of the anchor's row.
    for (int32_t S : Rows)
        if (S <= AnchorPar) RowStart = S;
    const std::vector<int32_t> Cells = NavCellStarts(D, RowStart);
    FBlock.LeftColumn = INT32_MAX;
    FBlock.RightColumn = -1;
    for (int32_t I = 0; I < int32_t(Cells.size()); ++I) {
        TDocPos P;
        MakePos(Cells[size_t(I)], 0, P);
        if (!D.PosInSelection(P)) continue;
        if (I < FBlock.LeftColumn) {
            FBlock.LeftColumn = I;
            FBlock.LeftPar = Cells[size_t(I)];
        }
        if (I > FBlock.RightColumn) {
            FBlock.RightColumn = I;
            FBlock.RightPar = Cells[size_t(I)];
        }
    }
    if (FBlock.RightColumn < 0) return false;
    SelectedRowSpan(FBlock.SpanLow, FBlock.SpanHigh);
    // The moving row is the end of the span opposite the anchor. With rows 2 to 5 selected, an
    // anchor in row 2 gives 5 and an anchor in row 5 gives 2.
    FBlock.MovingRow = FBlock.AnchorRow == FBlock.SpanLow ? FBlock.SpanHigh : FBlock.SpanLow;
    int32_t Dummy = 0;
    // The block is also kept as a left and a right edge, because CollectColumnCells picks the
    // cells of the other rows by edges, not by column index.
    D.GetCellEdges(FBlock.LeftPar, FBlock.LeftEdge, Dummy);
    D.GetCellEdges(FBlock.RightPar, Dummy, FBlock.RightEdge);
    TDocRange Table;
    D.GetTableRange(AnchorPar, Table);
    TPooledFragment Span = D.CollectColumnCells(Table, FBlock.SpanLow, FBlock.LeftEdge, FBlock.RightEdge, FBlock.SpanHigh);
    FBlock.CaretColumn = Span && FragmentContainsPos(D.Caret, *Span) && D.Caret.Par >= FBlock.RightPar
                             ? FBlock.RightColumn
                             : FBlock.LeftColumn;
    // The caret column follows the caret: rightmost when the caret lies in the block's right part.
    if (Span && FragmentContainsPos(D.Caret, *Span)) {
        const int32_t CaretCell = D.CellIndexInRow(D.Caret.Par);
        FBlock.CaretColumn = CaretCell >= FBlock.RightColumn ? FBlock.RightColumn : FBlock.LeftColumn;
    }
    return true;
}

void TDocForm::ApplyCellBlock() {
    TDoc& D = *Doc;
    TDocRange Table;
    D.GetTableRange(D.SelectionAnchor.Par, Table);
    // The moving row may be above or below the anchor's, while the cells are collected from the
    // lower row number to the higher.
    const int32_t Low = std::min(FBlock.AnchorRow, FBlock.MovingRow), High = std::max(FBlock.AnchorRow, FBlock.MovingRow);
    TPooledFragment Cells = D.CollectColumnCells(Table, Low, FBlock.LeftEdge, FBlock.RightEdge, High);
    // With no cells to select, the present selection is left as it is.
    if (!Cells || IsFragmentEmpty(Cells.get())) return;
    // The anchor is put back after the selection has been replaced and normalised, so that the
    // next key again grows or shrinks the block from the same cell. This must come before
    // SelectionChanged tells others of the new state.
    const TDocPos Anchor = D.SelectionAnchor;
    D.Selection->AssignMemory(*Cells);
    D.NormalizeSelection();
    D.SelectionAnchor = Anchor;
    D.SelectionChanged();
    RequestUIUpdate();
    InvalidateView();
}

// Grows or shrinks a block of whole cells by one column or row. The key alters FBlock,
// ApplyCellBlock turns that into a selection, and the caret then goes to its moving end. A false
// result means there is no block and nothing was changed in the document.
bool TDocForm::NavigateCellBlock(uint8_t Key) {
    TDoc& D = *Doc;
    if (!ComputeCellBlock()) return false;
    TDocRange Table;
    D.GetTableRange(D.SelectionAnchor.Par, Table);
    const std::vector<int32_t> Rows = NavRowStarts(D, D.SelectionAnchor.Par);
    const int32_t RowCount = int32_t(Rows.size());
    const bool CaretAfterAnchor = ComparePos(D.Caret, D.SelectionAnchor) > 0;
    const TDocRange First = *D.Selection->GetRange(0), Last = *D.Selection->LastRange;
    TDocPos Target = D.Caret;
    // Leaves block mode: the caret move uses mode 0, the same mode Shift sets in NavigateByKey, so
    // the selection goes on as an ordinary one from the anchor.
    auto Leave = [&](TDocPos T) {
        D.MoveCaretByKey(T, 0, Key);
        return true;
    };
    // The edges of the rows the block may move to: the cells' columns by index.
    auto CellsOfRow = [&](int32_t RowIndex) {
        return RowIndex >= 0 && RowIndex < RowCount ? NavCellStarts(D, Rows[size_t(RowIndex)]) : std::vector<int32_t>{};
    };
    if (Key == VK_LEFT || Key == VK_RIGHT) {
        const bool Left = Key == VK_LEFT;
        // The block is down to the anchor's cell and the key points back towards the anchor. It
        // then becomes a selection of text, one character shorter at the caret's side.
        if (FBlock.CaretColumn == FBlock.AnchorColumn && FBlock.MovingRow == FBlock.AnchorRow &&
            (Left ? CaretAfterAnchor : !CaretAfterAnchor)) {
            Target = Left ? Last.End : First.Start;
            if (Left) D.PrevCharPos(Target);
            else if (Target.Offset < D.ParLength(Target.Par)) ++Target.Offset;
            return Leave(Target);
        }
        const std::vector<int32_t> AnchorCells = CellsOfRow(FBlock.AnchorRow);
        const int32_t ColumnCount = int32_t(AnchorCells.size());
        if (Left) {
            // The side away from the anchor moves. With the anchor in column 1 and columns 1 to 3
            // selected up to the caret, Left makes it 1 to 2. At or left of the anchor the block
            // widens instead, and once it reaches column 0 it takes in the row above.
            if (FBlock.CaretColumn > FBlock.AnchorColumn) --FBlock.RightColumn;
            else if (FBlock.LeftColumn > 0) --FBlock.LeftColumn;
            else --FBlock.MovingRow;
            FBlock.CaretColumn = std::max(0, FBlock.CaretColumn - 1);
            // Past the first row the selection leaves the table for the end of the paragraph
            // above, just before its closing character. If the table opens the document, it goes
            // to the table's start.
            if (FBlock.MovingRow < 0) {
                if (Table.Start.Par <= 0) MakePos(Table.Start.Par, 0, Target);
                else MakePos(Table.Start.Par - 1, std::max(0, D.ParLength(Table.Start.Par - 1) - 1), Target);
                return Leave(Target);
            }
        } else {
            if (FBlock.CaretColumn < FBlock.AnchorColumn) ++FBlock.LeftColumn;
            else if (ColumnCount - 1 > FBlock.RightColumn) ++FBlock.RightColumn;
            else ++FBlock.MovingRow;
            FBlock.CaretColumn = std::min(ColumnCount, FBlock.CaretColumn + 1);
            if (FBlock.MovingRow >= RowCount) {
                // Offset 1 takes in at least the first character of the paragraph after the table;
                // the next line lowers it to 0 for an empty one.
                MakePos(std::min(D.ParCount() - 1, Table.End.Par + (Table.End.Offset == 0 ? 0 : 1)), 1, Target);
                Target.Offset = std::min(Target.Offset, D.ParLength(Target.Par));
                return Leave(Target);
            }
        }
        if (FBlock.LeftColumn > FBlock.RightColumn) std::swap(FBlock.LeftColumn, FBlock.RightColumn);
        int32_t Dummy = 0;
        // The edges follow the changed columns as measured in the anchor's row. A column outside
        // that row keeps the previous edge.
        if (FBlock.LeftColumn >= 0 && FBlock.LeftColumn < ColumnCount)
            D.GetCellEdges(AnchorCells[size_t(FBlock.LeftColumn)], FBlock.LeftEdge, Dummy);
        if (FBlock.RightColumn >= 0 && FBlock.RightColumn < ColumnCount)
            D.GetCellEdges(AnchorCells[size_t(FBlock.RightColumn)], Dummy, FBlock.RightEdge);
    } else {
        // Up and Down change only the moving row; the columns and their edges stay as they were.
        FBlock.MovingRow += Key == VK_UP ? -1 : 1;
        if (FBlock.MovingRow < 0) {
            if (Table.Start.Par <= 0) {
                MakePos(Table.Start.Par, 0, Target);
            } else {
                const int32_t P = Table.Start.Par - 1;
                // The neighbouring paragraph may not have lines yet, and the goal column can only
                // be resolved on a line. If there are still none, the offset stays 0 here and 1
                // below the table.
                D.EnsureParLaidOut(P);
                TPar* Par = D.Par(P);
                int32_t Offset = 0;
                if (Par && !Par->Lines.empty()) Offset = OffsetAtGoalColumn(*Par->Lines.back());
                MakePos(P, std::min(Offset, std::max(0, Par ? Par->Length() - 1 : 0)), Target);
                Target.Line = NavLastLine;
            }
            return Leave(Target);
        }
        if (FBlock.MovingRow >= RowCount) {
            const int32_t P = std::min(D.ParCount() - 1, Table.End.Par + (Table.End.Offset == 0 ? 0 : 1));
            D.EnsureParLaidOut(P);
            TPar* Par = D.Par(P);
            int32_t Offset = 1;
            if (Par && !Par->Lines.empty()) Offset = std::max(1, OffsetAtGoalColumn(*Par->Lines.front()));
            MakePos(P, std::min(Offset, D.ParLength(P)), Target);
            Target.Line = 0;
            return Leave(Target);
        }
    }
    ApplyCellBlock();
    if (Key == VK_LEFT || Key == VK_RIGHT) {
        const TDocRange& Only = *D.Selection->GetRange(0);
        TDocRange Cell;
        D.GetCellRange(Only.Start.Par, Cell);
        // When only one cell is left, its two ends are equally good by column, so the caret stays
        // on the side of the anchor where it was before the key.
        if (D.Selection->RangeCount() == 1 && RangesEqual(Only, Cell)) Target = CaretAfterAnchor ? Only.End : Only.Start;
        else Target = FBlock.CaretColumn < FBlock.AnchorColumn ? D.Selection->GetRange(0)->Start : D.Selection->LastRange->End;
    } else {
        Target = FBlock.AnchorRow > FBlock.MovingRow ? D.Selection->GetRange(0)->Start : D.Selection->LastRange->End;
    }
    // The selection has already been set by ApplyCellBlock, so this move passes mode 2 instead of
    // the 0 or 1 that FNavMode holds.
    D.MoveCaretByKey(Target, 2, Key);
    return true;
}

// ---------------------------------------------------------------------------
// Page keys

namespace {

// The line of a story under a document-space point, for the page keys: the line
// whose vertical extent holds y (else the nearest below or above), and the offset
// under x on it.
bool NavPositionAt(TDoc& Doc, TPoint Point, uint8_t Story, TDocPos& Out) {
    TLine* Best = nullptr;
    int32_t BestD = INT32_MAX;
    TPoint BestOrigin{};
    for (int32_t I = 0; I < Doc.PageCount(); ++I) {
        TPage* Page = PageAt(Doc, I);
        if (!Page) continue;
        // Pages more than 2000 pixels above or below the point are passed over to save collecting
        // their lines. If no page is that near, the function returns false and Out stays
        // untouched.
        if (Page->PixelRect.Bottom < Point.Y - 2000 || Page->PixelRect.Top > Point.Y + 2000) continue;
        for (TLine* L : Page->CollectLines(0)) {
            if (!L || !L->Par || !L->Box) continue;
            if (Story != NavAnyStory && Doc.StoryOfPar(L->Par->Index) != Story) continue;
            TPoint O = L->Box->ToViewPoint(TPoint{0, 0});
            O.X += L->Box->PixelInsets.Left;
            O.Y += L->Box->PixelInsets.Top + Doc.TwipsToPixelsY(L->Top);
            const int32_t Bottom = O.Y + std::max(1, L->PixelHeight());
            // Zero inside the line, else the distance to it. For a line from 100 to 120, y 95
            // gives 5, y 110 gives 0 and y 120 gives 1, because the bottom belongs to what
            // follows.
            const int32_t D = Point.Y < O.Y ? O.Y - Point.Y : Point.Y >= Bottom ? Point.Y - Bottom + 1 : 0;
            if (D < BestD) {
                BestD = D;
                Best = L;
                BestOrigin = O;
            }
        }
    }
    if (!Best) return false;
    const int32_t Zoom = std::max(1, Doc.EffectiveZoom);
    // The point is in zoomed pixels and XToOffset takes the column at 100 %. At 150 % a point 300
    // pixels into the line is looked up at 200.
    const int32_t X100 = MulDiv(Point.X - BestOrigin.X, 100, Zoom);
    MakePos(Best->Par->Index, Best->StartOffset + Best->XToOffset(X100), Out);
    Out.Line = Best->Index;
    return true;
}

} // namespace

bool TDocForm::NavigatePageKey(uint8_t Key) {
    TDoc& D = *Doc;
    const bool Up = Key == VK_PRIOR;
    const int32_t Margin = 0;   // Spotlight keeps no margin here
    const bool CanScroll = Up ? D.ScrollOrigin.Y > Margin : D.ScrollOrigin.Y < D.DocExtent.Cy - ViewHeight - Margin;
    if (!CanScroll) {
        // With no room left to scroll, the key takes the caret to the first or last position it
        // may reach. Only with Shift (mode 0) does it go behind the last character; otherwise it
        // stops one before.
        TDocRange Range;
        D.GetNavigableRange(Range);
        TDocPos Target = Up ? Range.Start : Range.End;
        if (Up) Target.Line = 0;
        else {
            Target.Offset = FNavMode == 0 ? D.ParLength(Target.Par) : std::max(0, D.ParLength(Target.Par) - 1);
            Target.Line = NavLastLine;
        }
        TStateSwitchGuard Keep(D, dsKeepView, true);
        D.MoveCaretByKey(Target, FNavMode, Key);
        return true;
    }
    // In these two fit modes the key does not scroll by part of the window; it runs the same
    // command as Ctrl with Page Up or Page Down.
    if (D.ViewMode == 0 && (D.FitMode == 3 || D.FitMode == 4)) {
        TStateSwitchGuard Held(D, dsViewChanging, true);
        CommandManager().ExecuteCommand(Up ? 4225 : 4226);
        RequestUIUpdate();
        InvalidateView();
        return true;
    }
    // 1. Where the caret stands in the window.
    if (PageKeyCaretRect.Right <= PageKeyCaretRect.Left) {
        // The caret's place in the window is measured on the first page key and reused while page
        // keys follow one another. Measuring it anew after each landing would let the caret drift,
        // since it snaps to a line every time.
        D.ComputeCaretRect();
        const TCaretGeometry& G = CaretGeometryOf(D);
        TRect R{G.X - D.ScrollOrigin.X + ViewRect.Left, G.Y - D.ScrollOrigin.Y + ViewRect.Top, 0, 0};
        R.Right = R.Left + std::max(1, G.Size.Width);
        R.Bottom = R.Top + std::max(1, G.Size.Height);
        // A caret scrolled out of sight is treated as standing 10 pixels inside the edge the key
        // moves towards, so the page step lands in the text about to be shown.
        if (!G.Valid || !ViewIntersects(R)) {
            const int32_t H = std::max(1, R.Bottom - R.Top);
            R.Top = Up ? ViewRect.Top + 10 : ViewRect.Bottom - 10 - H;
            R.Bottom = R.Top + H;
        }
        PageKeyCaretRect = R;
    }
    // 2. The step.
    const int32_t Left = Up ? D.ScrollOrigin.Y : D.DocExtent.Cy - ViewHeight - D.ScrollOrigin.Y;
    // Nine tenths of the window, so some lines stay visible, but no more than is left to scroll. A
    // window of 800 moves 720 with 1000 left, and 300 with 300 left.
    const int32_t Step = std::max(0, std::min(ViewHeight * 9 / 10, Left));
    // 3. The caret goes to the text at the same place of the window one step away.
    TPoint Centre{(PageKeyCaretRect.Left + PageKeyCaretRect.Right) / 2, (PageKeyCaretRect.Top + PageKeyCaretRect.Bottom) / 2};
    // The conversion depends on the current scroll position, so it is done before the view
    // scrolls; the step is then added in document space.
    Centre = ClientToView(Centre);
    Centre.Y += Up ? -Step : Step;
    TDocPos Hit;
    // Editing a header or footer: the one of the page under the point (its upper
    // half the header, its lower half the footer) is edited when it is another.
    TField* Other = nullptr;
    int32_t OtherPage = -1;
    if (D.EditedHeaderFooter) {
        if (TPage* Page = PageAtViewPoint(D, Centre)) {
            for (int32_t I = 0; I < D.PageCount() && OtherPage < 0; ++I)
                if (PageAt(D, I) == Page) OtherPage = I;
            const bool Lower = Centre.Y >= (Page->PixelRect.Top + Page->PixelRect.Bottom) / 2;
            Other = Lower ? Page->FooterField : Page->HeaderField;
            // Nothing to switch when the same field on the same page is already being edited. The
            // key then goes on to look for a line under the point in the caret's own story.
            if (OtherPage < 0 || (Other == D.EditedHeaderFooter && OtherPage == D.HeaderFooterEditPage)) Other = nullptr;
        }
    }
    if (Other) {
        // The caret moves before the view does, so caret updates and the repaint of the selection
        // are held back here. The caret is computed again after the scroll below.
        TStateSwitchGuard Updates(D, dsCaretUpdates, false);
        TStateSwitchGuard NoRepaint(D, NavSwNoSelectionRepaint, true);
        TStateSwitchGuard Keep(D, dsKeepView, true);
        D.EditHeaderFooter(Other, OtherPage);
    } else if (NavPositionAt(D, Centre, uint8_t(D.StoryOfPar(D.Caret.Par)), Hit)) {
        TStateSwitchGuard Updates(D, dsCaretUpdates, false);
        TStateSwitchGuard NoRepaint(D, NavSwNoSelectionRepaint, true);
        TStateSwitchGuard Keep(D, dsKeepView, true);
        D.MoveCaretByKey(Hit, FNavMode, Key);
    }
    // 4. The view scrolls by the step.
    {
        TStateSwitchGuard Held(D, dsViewChanging, true);
        // Runs even if no line was found under the point; the view then scrolls and the caret
        // stays in its old place.
        D.ScrollVertTo(D.ScrollOrigin.Y + (Up ? -Step : Step));
    }
    UpdateScrollBarRanges();
    // The system caret is moved only while this window has the focus.
    if (D.ComputeCaretRect() && hasFocus()) D.SetSystemCaretPos();
    RefreshRulers();
    InvalidateView();
    return true;
}

// ---------------------------------------------------------------------------
// Vertical moves

bool TDocForm::NavigateVertically(uint8_t Key, uint8_t ShiftState) {
    // Every path returns true, also when the caret cannot go further, so the key counts as
    // handled. The caret moves out of a table row, by paragraphs with Ctrl, through the
    // paragraph's line list, or by the search over the page.
    TDoc& D = *Doc;
    const bool Up = Key == VK_UP;
    const bool Ctrl = (ShiftState & ssCtrl) != 0;
    TDocRange Range;
    D.GetNavigableRange(Range);
    TDocPos Target = D.Caret;
    // The caret in a table the anchor is not in: out of its row.
    if (FShiftExtends && (Up ? ComparePos(D.Caret, D.SelectionAnchor) > 0 : ComparePos(D.Caret, D.SelectionAnchor) < 0) &&
        CaretOutsideAnchorTable()) {
        NavPosOutOfCaretRow(D, Up, Target);
        D.MoveCaretByKey(Target, FNavMode, Key);
        return true;
    }
    if (Ctrl) {
        if (Up) {
            if (D.Caret.Offset > 0) {
                MakePos(D.Caret.Par, 0, Target);
            } else {
                if (D.Caret.Par <= Range.Start.Par) return true;
                const int32_t P = NavNextVisiblePar(D, D.Caret.Par, -1);
                if (P < 0) return true;
                MakePos(P, 0, Target);
            }
            // While a selection shrinks back towards the anchor, the caret goes to the end of the
            // paragraph above instead of the start of this one. With the anchor at (3, 2) and the
            // caret at (5, 4), the target (5, 0) becomes the end of paragraph 4.
            if (ComparePos(Target, D.SelectionAnchor) > 0 && FShiftExtends) {
                const int32_t P = NavNextVisiblePar(D, Target.Par, -1);
                if (P >= 0) MakePos(P, D.ParLength(P), Target);
            }
        } else {
            TDocPos From = D.Caret;
            // A caret at the very end of a paragraph is treated as if it were at the start of the
            // next. From the end of paragraph 4 the key goes to the start of 6, not of 5, where it
            // would hardly seem to move.
            if (From.Offset >= D.ParLength(From.Par) && From.Par < Range.End.Par) {
                const int32_t P = NavNextVisiblePar(D, From.Par, 1);
                if (P >= 0) MakePos(P, 0, From);
            }
            if (From.Par >= Range.End.Par) {
                MakePos(Range.End.Par, D.ParLength(Range.End.Par), Target);
                if (SamePos(Target, D.Caret)) return true;
            } else {
                const int32_t P = NavNextVisiblePar(D, From.Par, 1);
                if (P < 0) return true;
                MakePos(P, 0, Target);
            }
        }
        Target.Line = Up ? 0 : NavLastLine;
        D.MoveCaretByKey(Target, FNavMode, Key);
        return true;
    }
    D.LocatePos(D.Caret, 0);
    TLine* L = NavCaretLine(D);
    if (!L) return true;
    const TDocRange Edited = D.GetEditedHeaderFooterRange();
    const bool HeaderFooterEdge =
        D.EditedHeaderFooter && (Up ? D.Caret.Par <= Edited.Start.Par : D.Caret.Par >= Edited.End.Par);
    // Extending a selection follows the text order through the line list, and so does a move off
    // the edge of an edited header or footer. Other moves go by where the boxes lie on the page.
    if (FShiftExtends || HeaderFooterEdge) {
        TLine* Line = LineListTarget(Key, Target);
        // A null line alone does not mean failure: a header or footer without laid-out lines
        // returns null but still sets the target. Only an unchanged target means there is nowhere
        // to go.
        if (!Line && SamePos(Target, D.Caret)) return true;
        D.MoveCaretByKey(Target, FNavMode, Key);
        return true;
    }
    CaptureGoalColumn();
    TLine* Found = Up ? FindLineAbove(*L, NavAnyStory) : FindLineBelow(*L, NavAnyStory);
    if (!Found || !Found->Par) return true;
    MakePos(Found->Par->Index, OffsetAtGoalColumn(*Found), Target);
    Target.Line = Found->Index;
    D.MoveCaretByKey(Target, FNavMode, Key);
    return true;
}

TLine* TDocForm::LineListTarget(uint8_t Key, TDocPos& Target) {
    // Finds the line above or below in text order and writes the position at the goal column to
    // Target. Target starts as the caret, so a caller can tell that nothing was found. Switching
    // to a neighbouring header or footer happens in here too.
    TDoc& D = *Doc;
    Target = D.Caret;
    TPar* P = D.Par(D.Caret.Par);
    if (!P || P->Lines.empty()) return nullptr;
    CaptureGoalColumn();
    int32_t Index = std::clamp(D.Caret.Line, 0, P->LineCount() - 1);
    TLine* L = P->Lines[size_t(Index)];
    TDocRange Range;
    D.GetNavigableRange(Range);
    const TDocRange Story = D.GetCurrentStoryRange();
    auto AtGoal = [&](TLine& Line) {
        MakePos(Line.Par->Index, OffsetAtGoalColumn(Line), Target);
        Target.Line = Line.Index;
        return &Line;
    };
    if (Key == VK_UP) {
        // When the goal on this row lies before the caret, the row itself is the next stop. The
        // index is set just past it, so that the step up lands on this row and not on the one
        // above.
        if (FShiftExtends && OffsetAtGoalColumn(*L) < D.Caret.Offset) Index = L->LastOfRow()->Index + 1;
        TLine* T = nullptr;
        if (Index >= P->LineCount()) {
            T = P->Lines.back();
        } else {
            TLine* First = P->Lines[size_t(Index)]->FirstOfRow();
            if (First && First->Index > 0) T = P->Lines[size_t(First->Index - 1)];
        }
        if (T) return AtGoal(*PickLineInRow(*T));
        // The paragraph's first row.
        if (D.Caret.Par > Story.Start.Par) {
            TDocRange Cell;
            D.GetCellRange(D.Caret.Par, Cell);
            if (FShiftExtends && D.IsTablePar(D.Caret.Par) && Cell.Start.Par == D.Caret.Par &&
                (!D.HasSelection() || RangeContainsPosClosed(D.Selection->GetRange(0)->Start, Cell))) {
                // At the top of a cell the previous paragraph in the text belongs to the
                // neighbouring cell. The search by position finds the line that is really above,
                // within the caret's own story.
                TLine* Above = FindLineAbove(*L, uint8_t(D.StoryOfPar(D.Caret.Par)));
                if (!Above) return nullptr;
                AtGoal(*Above);
                Target.Offset = std::min(Target.Offset, std::max(0, D.ParLength(Target.Par) - 1));
                return Above;
            }
            const int32_t Prev = NavNextVisiblePar(D, D.Caret.Par, -1);
            if (Prev < 0) return nullptr;
            D.EnsureParLaidOut(Prev);
            TPar* PP = D.Par(Prev);
            if (!PP || PP->Lines.empty()) return nullptr;
            TLine* Result = AtGoal(*PickLineInRow(*PP->Lines.back()));
            // Once the selection runs backwards from the anchor, the caret is kept before the
            // closing character of the paragraph it enters.
            if (FShiftExtends && ComparePos(Target, D.SelectionAnchor) < 0)
                Target.Offset = std::min(Target.Offset, std::max(0, PP->Length() - 1));
            return Result;
        }
        if (FShiftExtends) {
            // From the first row of the story, Shift+Up takes in what is left up to the story's
            // start.
            Target = Story.Start;
            Target.Line = 0;
            return L;
        }
        if (D.EditedHeaderFooter) return EditNeighbourHeaderFooter(true, Target);
        return nullptr;
    }
    // Down.
    if (FShiftExtends && Index < P->LineCount() - 1 &&
        OffsetAtGoalColumn(*P->Lines[size_t(Index + 1)]) == D.Caret.Offset) {
        ++Index;
        L = P->Lines[size_t(Index)];
    }
    TLine* Last = L->LastOfRow();
    if (Last && Last->Index < P->LineCount() - 1) return AtGoal(*PickLineInRow(*P->Lines[size_t(Last->Index + 1)]));
    if (D.Caret.Par < Range.End.Par) {
        TDocRange Cell;
        D.GetCellRange(D.Caret.Par, Cell);
        if (FShiftExtends && D.IsTablePar(D.Caret.Par) && Cell.End.Par == D.Caret.Par &&
            (!D.HasSelection() || RangeContainsPosClosed(D.Selection->GetRange(0)->Start, Cell))) {
            TLine* Below = FindLineBelow(*L, uint8_t(D.StoryOfPar(D.Caret.Par)));
            if (!Below) return nullptr;
            AtGoal(*Below);
            // At least one character of the cell below is taken in, because offset 0 would leave
            // the selection ending at its border.
            Target.Offset = std::max(Target.Offset, 1);
            return Below;
        }
        const int32_t Next = NavNextVisiblePar(D, D.Caret.Par, 1);
        if (Next < 0) return nullptr;
        D.EnsureParLaidOut(Next);
        TPar* NP = D.Par(Next);
        if (!NP || NP->Lines.empty()) return nullptr;
        TLine* Result = AtGoal(*NP->Lines.front());
        // Going from the end of one paragraph to offset 0 of the next would only cross the border
        // between them, so the key goes one line further: to the next paragraph's second line, or
        // past a paragraph of one line to the one after. In the last paragraph it goes to the end.
        if (Target.Offset == 0 && D.Caret.Offset >= D.ParLength(D.Caret.Par)) {
            if (NP->LineCount() == 1) {
                const int32_t After = NavNextVisiblePar(D, Next, 1);
                if (Next >= Range.End.Par || After < 0) {
                    MakePos(Next, D.ParLength(Next), Target);
                    Target.Line = 0;
                } else {
                    D.EnsureParLaidOut(After);
                    TPar* AP = D.Par(After);
                    if (AP && !AP->Lines.empty()) Result = AtGoal(*AP->Lines.front());
                }
            } else {
                Result = AtGoal(*NP->Lines[1]);
            }
        }
        return Result;
    }
    if (FShiftExtends) {
        MakePos(Range.End.Par, D.ParLength(Range.End.Par), Target);
        Target.Line = 0;
        return L;
    }
    if (D.EditedHeaderFooter) return EditNeighbourHeaderFooter(false, Target);
    return nullptr;
}

// Up from the top of an edited header or footer, or Down from its bottom: the
// next story up or down the pages is edited (a footer's own header, a header's own
// footer, else the previous page's footer or the next page's header, one page
// further when that page shows none). The target is the new story's last line
// (Up) or first line (Down) at the goal column; nothing moves at the ends.
TLine* TDocForm::EditNeighbourHeaderFooter(bool Up, TDocPos& Target) {
    TDoc& D = *Doc;
    const int32_t Page = D.HeaderFooterEditPage;
    // Whether there is a next page depends on the page count, so the layout is brought up to date
    // before going down.
    if (!Up && !D.Switch(dsPaginationComplete)) D.Paginate(D.PageCount(), D.PageCount());
    const bool EditingHeader = D.PageHeaderField(Page) == D.EditedHeaderFooter;
    TField* Field = nullptr;
    int32_t On = Page;
    if (Up) {
        if (!EditingHeader) {
            Field = D.PageHeaderField(Page);
        } else if (Page > 0) {
            On = Page - 1;
            Field = D.PageFooterField(On);
            if (!Field && On > 0) Field = D.PageFooterField(--On);
        }
    } else {
        if (EditingHeader) {
            Field = D.PageFooterField(Page);
        } else if (Page + 1 < D.PageCount()) {
            On = Page + 1;
            Field = D.PageHeaderField(On);
            if (!Field && On + 1 < D.PageCount()) Field = D.PageHeaderField(++On);
        }
    }
    if (!Field) return nullptr;
    D.EditHeaderFooter(Field, On);
    // The switch may not have taken place; the target is then left as it was and the caret stays.
    if (D.EditedHeaderFooter != Field) return nullptr;
    TDocRange Range;
    D.GetNavigableRange(Range);
    // The range is read after the switch, so it is that of the story now being edited: its last
    // paragraph when coming from below, its first when coming from above.
    const int32_t ParIndex = Up ? Range.End.Par : Range.Start.Par;
    D.EnsureParLaidOut(ParIndex);
    TPar* P = D.Par(ParIndex);
    if (!P) return nullptr;
    // Without lines there is no goal column to resolve. The target is still set while null is
    // returned, which NavigateVertically allows for by comparing the target with the caret.
    if (P->Lines.empty()) {
        MakePos(ParIndex, Up ? std::max(0, P->Length() - 1) : 0, Target);
        Target.Line = 0;
        return nullptr;
    }
    TLine* Line = Up ? PickLineInRow(*P->Lines.back()) : PickLineInRow(*P->Lines.front());
    MakePos(ParIndex, OffsetAtGoalColumn(*Line), Target);
    Target.Line = Line->Index;
    return Line;
}

// ---------------------------------------------------------------------------
// The keys

void TDocForm::MoveByKey(TDocPos Target, uint8_t Key) {
    // The switch is held for the length of the call. Home, End, Left and Right move through here;
    // the vertical and page keys call MoveCaretByKey directly.
    TStateSwitchGuard OneCharacter(*Doc, NavSwOneCharacter, true);
    Doc->MoveCaretByKey(Target, FNavMode, Key);
}

bool TDocForm::NavigateByKey(uint8_t Key, uint8_t ShiftState, bool AutoRepeat) {
    // Returns true for the navigation keys it takes and false for the rest, so that the caller can
    // deal with them. Alt with an arrow is also refused, before any state is changed.
    if (!CanServeInput()) return false;
    TDoc& D = *Doc;
    const bool Alt = (ShiftState & ssAlt) != 0, Ctrl = (ShiftState & ssCtrl) != 0, Shift = (ShiftState & ssShift) != 0;
    if (Key == NavVK_CAPITAL || Key == NavVK_NUMLOCK) {
        // A held key repeats, but the sound and the flag belong to the first press only.
        if (!AutoRepeat) {
            const TDocFormHooks& H = DocFormHooks();
            if (H.TypingSoundsOn && H.TypingSoundsOn() && H.PlayEvent)
                H.PlayEvent(Key == NavVK_CAPITAL ? NavEventCapsLock : NavEventNumLock);
            SetFlag(Key == NavVK_CAPITAL ? dfCapsLockPressed : dfNumLockPressed, true);
        }
        return false;
    }
    const bool Modifier = Key == VK_SHIFT || Key == VK_CONTROL || Key == VK_MENU;
    if (!NavIsKey(Key)) {
        // Any other key ends the run of vertical moves and drops the goal. Shift, Ctrl and Alt are
        // left out, because pressing one between two arrows must not lose the column.
        if (!Modifier) {
            GoalColumn = NavUnset;
            PageKeyCaretRect = TRect{};
        }
        return false;
    }
    if (Alt && Key >= VK_LEFT && Key <= VK_DOWN) return false;
    // 1. The mode.
    FShiftExtends = Shift;
    // Mode 0 extends the selection and mode 1 moves the caret. The mode also decides whether the
    // position after a paragraph's last character can be reached.
    FNavMode = Shift ? 0 : 1;
    SetFlag(dfShiftNavigation, Shift);
    // Captured before the selection is adjusted below, so the goal comes from where the caret
    // stood when the key was pressed.
    if ((Key == VK_PRIOR || Key == VK_NEXT || Key == VK_UP || Key == VK_DOWN) && !Alt) {
        CaptureGoalColumn();
    } else {
        GoalColumn = NavUnset;
        PageKeyCaretRect = TRect{};
    }
    // With nothing selected the anchor follows the caret, so a selection started by Shift begins
    // here and not at an old anchor.
    if (!D.HasSelection()) D.SelectionAnchor = D.Caret;
    // 2. Whole cells, or a selection of several ranges.
    bool Block = false;
    if (!Alt && D.HasSelection()) {
        if (D.FragmentIsWholeCells(*D.Selection) && D.PosInSelection(D.SelectionAnchor)) {
            // Only Shift works on the cells as a block; without it the whole-cell selection just
            // gives the caret its starting place.
            Block = Shift;
            if (!D.PosInSelection(D.Caret)) SetCaretPos(D.Selection->LastRange->End);
        } else if (D.Selection->RangeCount() > 1) {
            // A selection of several ranges is reduced to the one that holds the anchor, or the
            // first if none does. Without Shift the caret goes to the end of it that the key
            // points to; with Shift, to the end opposite the anchor.
            int32_t Holder = 0;
            for (int32_t I = 0; I < D.Selection->RangeCount(); ++I)
                if (RangeContainsPosClosed(D.SelectionAnchor, *D.Selection->GetRange(I))) {
                    Holder = I;
                    break;
                }
            const TDocRange R = *D.Selection->GetRange(Holder);
            TDocPos Collapsed;
            if (!Shift) Collapsed = NavIsBackward(Key) ? R.Start : R.End;
            else Collapsed = SamePos(R.Start, D.SelectionAnchor) ? R.End : R.Start;
            // The start of a paragraph and the place just before the closing character of the one
            // above are treated as the same border. With a paragraph 4 of length 10, a caret at
            // (4, 9) is not moved to (5, 0).
            const bool Exception = Collapsed.Offset == 0 && Collapsed.Par == D.Caret.Par + 1 &&
                                   D.Caret.Offset == D.ParLength(D.Caret.Par) - 1;
            if (!SamePos(Collapsed, D.Caret) && !Exception) SetCaretPos(Collapsed);
            if (!Shift) {
                GoalColumn = NavUnset;
                PageKeyCaretRect = TRect{};
            }
        }
    }
    // The caret may have been moved above, so its line is located again before the keys use it.
    D.LocatePos(D.Caret, 0);
    TDocRange Range;
    D.GetNavigableRange(Range);
    TDocPos Target = D.Caret;
    bool Done = false;
    if (Block && NavigateCellBlock(Key)) {
        Done = true;
    } else {
        switch (Key) {
        case VK_PRIOR:
        case VK_NEXT:
            if (Ctrl) CommandManager().ExecuteCommand(Key == VK_PRIOR ? 4225 : 4226);
            else NavigatePageKey(Key);
            Done = true;
            break;
        case VK_END:
        case VK_HOME: {
            const bool End = Key == VK_END;
            if (Ctrl) {
                if (End) {
                    MakePos(Range.End.Par, FNavMode == 1 ? std::max(0, D.ParLength(Range.End.Par) - 1) : D.ParLength(Range.End.Par),
                            Target);
                    Target.Line = NavLastLine;
                } else {
                    Target = Range.Start;
                    Target.Line = 0;
                }
                TDocRange At;
                MakeRange(Target, Target, At);
                // The view is moved by hand only when the target is out of sight in the main
                // story. In other stories, or when the target is visible already, the caret move
                // alone is enough.
                const bool InMain = D.StoryOfPar(D.Caret.Par) == stMain;
                const bool AtView = End ? false : D.ScrollOrigin.Y <= 0;
                if (!InMain || SamePos(D.Caret, Target) || AtView || D.IsRangeVisible(At)) {
                    MoveByKey(Target, Key);
                } else {
                    // The view change and the selection repaint are held while the caret jumps, so
                    // the window goes to the far end in one step and not through a state in
                    // between.
                    TStateSwitchGuard Held(D, dsViewChanging, true);
                    TStateSwitchGuard NoRepaint(D, NavSwNoSelectionRepaint, true);
                    MoveByKey(Target, Key);
                    D.ScrollVertTo(End ? D.DocExtent.Cy : 0);
                    D.ScrollCaretIntoView(End ? ckSpaceAbove : ckSpaceBelow);
                }
                UpdateScrollBarRanges();
            } else {
                // Without Shift the selection first collapses to its end on the side of the key,
                // and the line is then taken from there, not from where the caret was.
                if (D.HasSelection() && !HasFlag(dfShiftNavigation)) {
                    TStateSwitchGuard Keep(D, dsKeepView, true);
                    SetCaretPos(End ? D.Selection->LastRange->End : D.Selection->GetRange(0)->Start);
                }
                D.LocatePos(D.Caret, 0);
                TLine* L = NavCaretLine(D);
                if (!L) break;
                if (End) {
                    // A break character at the end belongs to the line, and End stops in front of
                    // it.
                    MakePos(D.Caret.Par, L->StartOffset + L->Length - (L->EndsWithBreak() ? 1 : 0), Target);
                    Target.Line = L->Index;
                } else if (L->HasFlag(lfHiddenSectionBreak) && D.Caret.Par > 0) {
                    // A hidden section break has no visible start, so Home goes to the start of
                    // the last line of the paragraph above.
                    const int32_t P = D.Caret.Par - 1;
                    D.EnsureParLaidOut(P);
                    TPar* PP = D.Par(P);
                    MakePos(P, PP && !PP->Lines.empty() ? PP->Lines.back()->StartOffset : 0, Target);
                    Target.Line = PP && !PP->Lines.empty() ? PP->LineCount() - 1 : 0;
                } else {
                    MakePos(D.Caret.Par, L->StartOffset, Target);
                    Target.Line = L->Index;
                }
                MoveByKey(Target, Key);
            }
            Done = true;
            break;
        }
        case VK_LEFT:
        case VK_RIGHT: {
            const bool Left = Key == VK_LEFT;
            if (D.HasSelection() && !Shift) {
                // With a selection and no Shift, the arrow only collapses it to that edge and does
                // not step a character further.
                Target = Left ? D.Selection->GetRange(0)->Start : D.Selection->LastRange->End;
                Target.Line = Left ? NavLastLine : 0;
                MoveByKey(Target, Key);
                Done = true;
                break;
            }
            const bool AfterAnchor = ComparePos(D.Caret, D.SelectionAnchor) > 0;
            if (Shift && (Left ? AfterAnchor : ComparePos(D.Caret, D.SelectionAnchor) < 0) && CaretOutsideAnchorTable()) {
                NavPosOutOfCaretRow(D, Left, Target);
            } else if (Ctrl) {
                Target = Left ? D.PrevWordStart(D.Caret) : D.NextWordStart(D.Caret);
            } else if (Left && D.Caret.Offset > 0) {
                Target.Offset = D.Caret.Offset - 1;
            } else if (!Left && D.Caret.Offset + 1 <= D.ParLength(D.Caret.Par) - (Shift ? 0 : 1)) {
                // In a paragraph of length 10 a plain Right goes as far as offset 9, and the next
                // press enters the following paragraph. With Shift offset 10 can be reached too,
                // which takes in the closing character.
                Target.Offset = D.Caret.Offset + 1;
            } else if (Left) {
                if (D.Caret.Par <= Range.Start.Par) {
                    Done = true;
                    break;
                }
                int32_t From = D.Caret.Par;
                if (Shift) {
                    const int32_t P = NavNextVisiblePar(D, From, -1);
                    if (P < 0) {
                        Done = true;
                        break;
                    }
                    // Crosses the border and takes one character at once: from (5, 0) above a
                    // paragraph of length 10 the target is (4, 9), as (4, 10) would be the same
                    // border.
                    MakePos(P, std::max(0, D.ParLength(P) - 1), Target);
                } else {
                    TDocRange Cell;
                    if (D.IsTablePar(From)) {
                        D.GetCellRange(From, Cell);
                        // The caret entered this cell through a merged-away one, remembered in
                        // FMergedPar. Leaving goes on from that paragraph, so the caret continues
                        // along the row it came from and not along the row where the covering cell
                        // starts.
                        if (Cell.Start.Par == From && From == FMergedCellStart && FMergedPar >= 0) From = FMergedPar;
                    }
                    int32_t P = From - 1;
                    if (P >= 0 && IsMergedCellContinuation(D, P)) {
                        // Into the cell that covers the merged one.
                        D.GetCellRange(P, Cell);
                        const int32_t Covering = NavCoveringCell(P);
                        // Both fields are set together: the merged-away paragraph passed through,
                        // and the first paragraph of the cell shown in its place, by which a later
                        // key recognises that the caret is still there.
                        FMergedPar = P;
                        TDocRange CoverCell;
                        D.GetCellRange(Covering, CoverCell);
                        FMergedCellStart = CoverCell.Start.Par;
                        // Enters the covering cell at its last paragraph, as Left comes from
                        // behind. An end at offset 0 lies in the paragraph after the cell, so one
                        // is taken off, unless the cell starts there too.
                        P = CoverCell.End.Par - (CoverCell.End.Offset == 0 && CoverCell.End.Par > CoverCell.Start.Par ? 1 : 0);
                    } else {
                        while (P > 0 && D.IsParHidden(P)) --P;
                    }
                    P = std::max(0, P);
                    MakePos(P, std::max(0, D.ParLength(P) - 1), Target);
                }
            } else {
                if (D.Caret.Par >= Range.End.Par) {
                    Done = true;
                    break;
                }
                int32_t From = D.Caret.Par;
                if (Shift) {
                    const int32_t P = NavNextVisiblePar(D, From, 1);
                    if (P < 0) {
                        Done = true;
                        break;
                    }
                    MakePos(P, std::min(1, D.ParLength(P)), Target);
                } else {
                    if (D.IsTablePar(From)) {
                        TDocRange Cell;
                        D.GetCellRange(From, Cell);
                        if (Cell.End.Par == From && Cell.Start.Par == FMergedCellStart && FMergedPar >= 0) From = FMergedPar;
                    }
                    int32_t P = From + 1;
                    if (P < D.ParCount() && IsMergedCellContinuation(D, P)) {
                        const int32_t Covering = NavCoveringCell(P);
                        FMergedPar = P;
                        TDocRange CoverCell;
                        D.GetCellRange(Covering, CoverCell);
                        FMergedCellStart = CoverCell.Start.Par;
                        // Right enters the covering cell at its beginning, where Left enters at
                        // the end.
                        P = CoverCell.Start.Par;
                    }
                    MakePos(std::min(P, D.ParCount() - 1), 0, Target);
                }
            }
            Target.Line = Shift && ComparePos(Target, D.SelectionAnchor) > 0 ? 0 : NavLastLine;
            MoveByKey(Target, Key);
            Done = true;
            break;
        }
        case VK_UP:
        case VK_DOWN: Done = NavigateVertically(Key, ShiftState); break;
        default: break;
        }
    }
    (void)Range;
    if (Done) AfterKeyNavigation();
    // The remembered place in the window lasts only while Page Up and Page Down follow one
    // another.
    if (Key != VK_PRIOR && Key != VK_NEXT) PageKeyCaretRect = TRect{};
    SetFlag(dfShiftNavigation, false);
    if (DocFormHooks().HideTypingPopups) DocFormHooks().HideTypingPopups(D);
    return true;
}

int32_t TDocForm::NavCoveringCell(int32_t ParIndex) {
    // The cell of the rows above in the same column that starts the vertical merge.
    TDoc& D = *Doc;
    // The merge is followed by column index, row by row upwards, to the first cell in that column
    // that is not itself a continuation. If the table ends before one is found, the paragraph
    // passed in is returned, so callers get a usable index.
    const int32_t Column = D.CellIndexInRow(ParIndex);
    TDocRange Row;
    D.GetRowRange(ParIndex, Row);
    int32_t P = Row.Start.Par - 1;
    while (P >= 0 && D.IsTablePar(P)) {
        TDocRange Above;
        D.GetRowRange(P, Above);
        const std::vector<int32_t> Cells = NavCellStarts(D, Above.Start.Par);
        if (Column < int32_t(Cells.size()) && !IsMergedCellContinuation(D, Cells[size_t(Column)])) return Cells[size_t(Column)];
        P = Above.Start.Par - 1;
    }
    return ParIndex;
}

void TDocForm::AfterKeyNavigation() {
    TDoc& D = *Doc;
    // A caret left inside a single selection is moved to one of its ends: the start when it is at
    // or before the anchor, else the end. Several ranges are left alone.
    if (D.HasSingleSelection()) {
        const TDocRange R = *D.Selection->GetRange(0);
        if (!IsRangeEmpty(R) && !SamePos(D.Caret, R.Start) && !SamePos(D.Caret, R.End))
            SetCaretPos(ComparePos(D.Caret, D.SelectionAnchor) <= 0 ? R.Start : R.End);
    }
    D.RecordEditLocation(D.Caret);
}

} // namespace qv
