/*
 * Turns mouse events of the document window into selections, drags, scrolling, commands and
 * cursors. A press is hit tested and sets a bit in the document's MouseTrackingState for the
 * operation it begins; moves and the release read those bits to carry on and finish it. DragUnit
 * and Doc.SelectionAnchor carry a selection drag from one move to the next, and the auto-scroll
 * timer replays the last move so that a drag goes on under a still pointer. The handlers store the
 * Alt state before hit testing, because HitTest reads it. CancelMode clears the operation bits, so
 * the release copies them first and commits from the copy.
 */
#include "layout/DocMouse.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Shape.h"
#include "foundation/Options.h"
#include "layout/Box.h"
#include "layout/ContextMenu.h"
#include "layout/DocDrop.h"
#include "layout/LineLayout.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace qv {

namespace {

// The cursor number is the index, so the order of the names is fixed: number 9 gives "I-beam" and
// number 63 "MoveWrapPoint". Slot 0 is a blank that keeps the numbers from shifting by one.
constexpr std::array<const char*, 64> DmCursorNames{
    "",
    "arrow", "size NE-SW", "size N-S", "size NW-SE", "size W-E", "wait", "no", "DragText", "I-beam", "ItCar",
    "SelLine", "DupText", "FBrNormCar", "FBrItCar", "FBrNormArr", "FBrSelLine", "Hand", "Fist", "MagnGlass",
    "system hand", "HltNormCar", "HltItCar", "HltNormArr", "HltSelLine", "FntClrNormCar", "FntClrItCar",
    "FntClrNormArr", "FntClrSelLine", "FmtPick", "WhlScl00", "WhlScl01", "WhlScl02", "WhlScl10", "WhlScl11",
    "WhlScl12", "WhlScl20", "WhlScl21", "WhlScl22", "WhlScl11Stat", "DragRmv", "ShiftHor", "SelBul", "Footnote",
    "HideWhiteSpace", "ShowWhiteSpace", "SelectTableCell", "FBrSelCell", "HltSelCell", "FntClrSelCell",
    "SelectTableCol", "FBrSelCol", "HltSelCol", "FntClrSelCol", "HSplit", "VSplit", "MoveTable", "SpotlightCaret",
    "SelectPic", "MovePic", "MoveAnchor", "AddWrapPoint", "DelWrapPoint", "MoveWrapPoint"};

bool DmOnLink(const TDocHitInfo& H) { return H.HyperlinkField || (H.Field && H.Field->HasHyperlinkSwitch()); }

bool DmInBand(const TDocHitInfo& H) { return H.InCellBand || H.InColumnBand || H.InRowBand; }

bool DmDragAndDropOn() { return (Options.Edit.Flags & 0x1) != 0; }
bool DmWholeWordsOn() { return (Options.Edit.Flags & 0x10) != 0; }
bool DmSmartSpacingOn() { return (Options.Edit.Flags & 0x20) != 0; }
bool DmCtrlClickFollows() { return (Options.Edit.Flags & 0x8000) != 0; }

int32_t DmParEnd(const TDoc& Doc, int32_t Par) { return Doc.ParLength(Par); }

// Either axis alone is enough. With a threshold of 4, a move by (3, 3) doesn't count and a move by
// (4, 0) does.
bool DmMoved(TPoint A, TPoint B) {
    const int32_t T = HitMetrics().DragThreshold;
    return std::abs(A.X - B.X) >= T || std::abs(A.Y - B.Y) >= T;
}

// The range of a cell, a row or the table around a paragraph.
TDocRange DmUnitRange(TDoc& Doc, int32_t Par, uint8_t Unit) {
    TDocRange R{};
    // A unit other than row or cell means the whole table; callers pass 255 for that.
    if (Unit == duRow) Doc.GetRowRange(Par, R);
    else if (Unit == duCell) Doc.GetCellRange(Par, R);
    else Doc.GetTableRange(Par, R);
    // A row's (or the table's) selection ends in its last cell, before the row end.
    if (Unit != duCell && Doc.IsRowEnd(R.End.Par) && R.End.Par > R.Start.Par) --R.End.Par;
    // The ends are widened to whole paragraphs, so callers can select from offset 0 to End.Offset
    // without asking for the length again.
    R.End.Offset = Doc.ParLength(R.End.Par);
    R.Start.Offset = 0;
    return R;
}

// The cells of the hit cell's column(s) within its table.
TPooledFragment DmColumnCells(TDoc& Doc, int32_t Par) {
    TDocRange Table;
    Doc.GetTableRange(Par, Table);
    int32_t L = 0, R = 0;
    // The column is described by the left and right edges of the hit cell, not by a cell number,
    // so rows divided differently are compared by position.
    Doc.GetCellEdges(Par, L, R);
    return Doc.CollectColumnCells(Table, UnsetInt32, L, R, UnsetInt32);
}

} // namespace

// A number outside 1 to 63 gives an empty name instead of reading past the table.
const char* DocCursorName(int32_t Cursor) { return Cursor >= 1 && Cursor <= 63 ? DmCursorNames[size_t(Cursor)] : ""; }

// Gives five ninths of the distance, rounded to the nearest pixel and alike in both directions: 1
// gives 1, 16 gives 9 (84 / 9), and -16 gives -9. Negative values are turned around before
// dividing, because integer division cuts towards zero.
int32_t AutoScrollStep(int32_t Distance) {
    const int32_t P = Distance * 5;
    return P >= 0 ? (P + 4) / 9 : -((-P + 4) / 9);
}

// ---------------------------------------------------------------------------
// Host defaults

TPoint TDocMouseHost::ClientToView(const TDoc& Doc, TPoint Client) const {
    // View coordinates count from the top of the scrolled document: with a scroll origin of 300,
    // client y 20 is view y 320. ViewToClient is the exact inverse.
    return TPoint{Client.X + Doc.ScrollOrigin.X, Client.Y + Doc.ScrollOrigin.Y};
}
TPoint TDocMouseHost::ViewToClient(const TDoc& Doc, TPoint View) const {
    return TPoint{View.X - Doc.ScrollOrigin.X, View.Y - Doc.ScrollOrigin.Y};
}
TRect TDocMouseHost::ViewRect(const TDoc& Doc) const { return TRect{0, 0, Doc.ViewSize.Cx, Doc.ViewSize.Cy}; }
uint32_t TDocMouseHost::TickCount() const { return GetTickCount31(); }

// ---------------------------------------------------------------------------
// State

uint32_t TDocMouse::State() const { return Doc.MouseTrackingState; }
void TDocMouse::SetBits(uint32_t Bits) { Doc.MouseTrackingState |= Bits; }
void TDocMouse::ClearBits(uint32_t Bits) { Doc.MouseTrackingState &= ~Bits; }

void TDocMouse::Capture() { Host.SetMouseCapture(true); }

// The caret can end up somewhere other than Pos, so callers that depend on the place compare
// Doc.Caret with it afterwards or take their anchor from Doc.Caret.
void TDocMouse::PlaceCaretClearing(const TDocPos& Pos) {
    Doc.ClearSelection(0);
    Doc.PlaceCaret(Pos, 4);
}

bool TDocMouse::HitTest(TPoint Client, TDocHitInfo& Info, TStorySet Stories) {
    THitTestContext Context;
    Context.CaretMode = Has(msHitCaret);
    Context.AltHeld = AltDown;
    // While a selection is being dragged, the caller's choice of stories is replaced by the
    // anchor's own story. The drag therefore keeps finding positions it can extend to when the
    // pointer passes over another story.
    if (Has(msDragSelect)) Stories = StoryBit(Doc.StoryOfPar(Doc.SelectionAnchor.Par));
    return HitTestDocument(Doc, Host.ClientToView(Doc, Client), Info, Stories, Context);
}

// ---------------------------------------------------------------------------
// Button down

void TDocMouse::LeftButtonDown(uint32_t Keys, TPoint Client, bool Alt) {
    // These are stored before the busy check and before the hit test: HitTest reads AltDown, and
    // ClickOnText later takes DownClient as the place where a drag or link press began.
    AltDown = Alt;
    DownClient = LastClient = Client;
    if (Host.ProgramBusy()) return;
    Doc.ForgetFindStartPos();
    Host.TakeFocus();
    const uint32_t Now = Host.TickCount();
    // A press soon after the recorded double-click is the third click. With a double-click time of
    // 500, a double-click at 10000 and a press at 10400 make a triple. A time of 0 means none is
    // recorded; MouseMove sets it to 0 once the pointer has moved away.
    TripleClick = LastDblClickTime != 0 && Now - LastDblClickTime <= Host.DoubleClickTime();
    // The last pointer place of an earlier whole-word drag must not be compared with the first
    // move of this one.
    WordExtensionKnown = false;
    const uint8_t Mode = Host.MouseMode();
    if (Mode == mmEasyHand) {
        StartHandScroll(Client);
        return;
    }
    if (Mode == mmMagnifier) {
        ZoomAtPoint(Client, true, Keys);
        return;
    }
    TDocHitInfo H;
    HitTest(Client, H, 0);
    if (Mode == mmPickFormat) {
        // The character format under the click becomes a new palette entry.
        if (H.HasPos()) {
            Host.AddPaletteFormat(Doc.GetCharFormatAt(H.Pos));
            Host.ExecuteCommand(700);
        }
        return;
    }
    // Wrap points and the segments between them come before the other object parts, since they lie
    // on a shape that would otherwise take the press.
    if (H.WrapPoint >= 0 || H.WrapSegment) {
        StartWrapPointDrag(Keys, H);
        return;
    }
    // A shape under the selection isn't counted unless one of its handles or its anchor marker was
    // hit; such a press goes on to the text code, where it can begin dragging the selection.
    const bool ObjectHit = H.WrapPoint >= 0 || H.WrapSegment || H.OnAnchorMarker || H.ShapeHandle || (H.Shape && !H.OverSelection) ||
                           H.OnTableMoveHandle || H.OnTableSizeHandle || H.CellBorder || H.InsertMarker.Kind != imNone;
    if (ObjectHit) {
        // When StartAnchorDrag declines, the press falls through and may still select the shape.
        if (H.OnAnchorMarker && H.WrapPoint < 0 && !H.WrapSegment && StartAnchorDrag(Client)) {
            SetBits(msAnchorDrag);
            Capture();
            return;
        }
        // Shape selection by click; the move starts with the next moves.
        if (H.Shape && !H.ShapeHandle) {
            const bool Toggle = (Keys & (mkShift | mkControl)) != 0;
            auto& Sel = Doc.ShapeSelection;
            const bool Selected = std::find(Sel.begin(), Sel.end(), H.Shape) != Sel.end();
            // A plain press on one of several selected shapes keeps them all, so that they can be
            // moved together. With A and B selected, pressing B keeps both, pressing C leaves just
            // C, and Shift or Ctrl on B leaves A.
            if (Sel.empty() || !Selected || Sel.size() != 1 || Toggle) {
                if (Toggle) {
                    if (Selected) Sel.erase(std::find(Sel.begin(), Sel.end(), H.Shape));
                    else Sel.push_back(H.Shape);
                } else if (!Selected) {
                    Sel.assign(1, H.Shape);
                }
                // Ctrl keeps the text selection beside the shapes; without it, choosing a shape
                // drops the text selection.
                if (!(Keys & mkControl)) Doc.Selection->Clear();
                Host.Repaint();
            }
            // Toggling off the last selected shape leaves nothing to move, so no drag begins and
            // the mouse isn't captured.
            if (!Sel.empty()) {
                DownScreenPoint = Host.ClientToScreen(Client);
                SetBits(msShapeMove);
                PrepareShapeMove(H, Client);
                Capture();
            }
        } else if (H.ShapeHandle) {
            DownScreenPoint = Host.ClientToScreen(Client);
            SetBits(msShapeResize);
            StartShapeResize(H, Client);
            Capture();
        } else if (H.CellBorder || H.OnTableMoveHandle || H.OnTableSizeHandle) {
            // The drag bit and the capture depend on StartTableDrag accepting the hit; a refused
            // press changes no state here.
            if (StartTableDrag(Keys, H, Client)) {
                SetBits(msTableDrag);
                Capture();
            }
        } else if (H.InsertMarker.Kind != imNone) {
            InsertAtMarker(H.InsertMarker, TableParOfHit(H));
        }
        // An object hit ends the press even when no drag began, so the text beneath isn't clicked
        // as well.
        return;
    }
    // The comparison is exact: a band press with Ctrl or Shift goes to ClickOnText, which adds to
    // the selection or extends it.
    if (DmInBand(H) && Keys == mkLeft && !Alt) {
        BandClick(Keys, H);
        return;
    }
    if (H.HasPos()) {
        ClickOnText(Keys, H);
        return;
    }
    // While one header or footer is edited, a press in another one's box switches to that story.
    // The hit is then tested afresh, because the first result has no text position; the new one
    // may have one, and the click is carried out there.
    if (H.Box && Doc.EditedHeaderFooter && H.Page) {
        TPage& Page = *H.Page;
        const bool InHeader = Page.HeaderBox && (H.Box == Page.HeaderBox || H.Box->HasAncestor(Page.HeaderBox));
        const bool InFooter = Page.FooterBox && (H.Box == Page.FooterBox || H.Box->HasAncestor(Page.FooterBox));
        TField* Story = InHeader ? Page.HeaderField : InFooter ? Page.FooterField : nullptr;
        if (Story && Story != Doc.EditedHeaderFooter) {
            Doc.EditHeaderFooter(Story, Page.Index);
            TDocHitInfo Again;
            HitTest(Client, Again, 0);
            if (Again.HasPos()) ClickOnText(Keys, Again);
        }
    }
}

// Selects the cell, row, column or table beside which the pointer was pressed, and starts a drag
// that extends by the same unit. One click on the cell band takes the cell and a triple click the
// table; a triple click on a row or column band takes the whole document.
void TDocMouse::BandClick(uint32_t Keys, const TDocHitInfo& H) {
    // The cell box is preferred to the text position, since the band belongs to the cell even if
    // the nearest text is elsewhere. With neither, Par is negative or unset and the click is
    // dropped.
    const int32_t Par = H.CellBox ? H.CellBox->CellRange.Start.Par : H.Pos.Par;
    if (Par < 0 || Par == UnsetInt32) return;
    if ((H.InColumnBand || H.InRowBand) && TripleClick) {
        Doc.SelectAll();
    } else if (H.InColumnBand) {
        TPooledFragment Cells = DmColumnCells(Doc, Par);
        Doc.Selection->AssignMemory(*Cells);
        Doc.NormalizeSelection();
        Doc.SelectionChanged();
        DragUnit = duColumn;
    } else if (H.InRowBand) {
        const TDocRange R = DmUnitRange(Doc, Par, duRow);
        Doc.SelectRange(R.Start.Par, 0, R.End.Par, R.End.Offset, 0);
        DragUnit = duRow;
    } else if (TripleClick) {
        const TDocRange R = DmUnitRange(Doc, Par, 255);
        Doc.SelectRange(R.Start.Par, 0, R.End.Par, R.End.Offset, 0);
    } else {
        const TDocRange R = DmUnitRange(Doc, Par, duCell);
        Doc.SelectRange(R.Start.Par, 0, R.End.Par, R.End.Offset, 0);
        DragUnit = duCell;
    }
    // The anchor is read back from the selection, after normalizing in the column case, so it
    // matches the first selected range and not the pressed point.
    Doc.SelectionAnchor = Doc.Selection->GetRange(0)->Start;
    AnchorCell = H.CellBox;
    Doc.PlaceCaret(Doc.SelectionAnchor, 0);
    SetBits(msDragSelect);
    Capture();
}

// The cases are tried in a fixed order and the first match returns: Alt column block, Ctrl
// additions, Ctrl triple click, Shift extension, Ctrl on a selected cell, then plain clicks in the
// text and in the selection bar. Moving one changes which of two matching cases wins, for instance
// Ctrl on a selected cell inside a band.
void TDocMouse::ClickOnText(uint32_t Keys, const TDocHitInfo& H) {
    // A click in the text ends typing into several places at once.
    Doc.EndOvertypeMultiSelection();
    const uint8_t Mode = Host.MouseMode();
    const TDocPos Pos = H.Pos;
    if (AltDown && Keys == mkLeft && !Doc.EditedHeaderFooter) {
        PlaceCaretClearing(Pos);
        // The block begins with no width, both ends at the pressed x. Emptying AppliedBlock makes
        // the first move differ from it, so ApplyColumnBlock doesn't skip that move as unchanged.
        ColumnBlock = TColumnBlock{Pos, Pos, H.XInLine, H.XInLine, 0};
        AppliedBlock = TColumnBlock{};
        SetBits(msColumnBlock);
        Capture();
        return;
    }
    if (Mode != mmFormatBrush && Mode != mmHighlight && Mode != mmFontColor) Host.PlayEventSound(13000);
    // Exact equality leaves out Ctrl+Shift, so that combination isn't taken as an addition here.
    const bool Ctrl = Keys == (mkLeft | mkControl);
    const bool Band = DmInBand(H);
    auto Finish = [&] {
        // Each path below runs this before it returns, so the key column remembered from before
        // the click isn't carried over.
        Doc.RememberedKeyColumn = 0x7FFFFFFF;
    };
    // Three places are left out because Ctrl means something else there: on the selection it
    // starts a copying drag, on a link it can follow it, and a list label is handled further down.
    // A band is let in even over the selection, so that a selected cell, row or column can be
    // taken out again.
    if (Ctrl && (!H.OverSelection || Band) && !H.OverListLabel && !DmOnLink(H)) {
        if (Band) {
            const int32_t Par = H.CellBox ? H.CellBox->CellRange.Start.Par : Pos.Par;
            // Splitting at the rows first lets the unit be compared with, and cut from, pieces of
            // a table selection that ran over several rows.
            TPooledFragment Split = Doc.SplitFragmentAtRows(*Doc.Selection);
            Doc.Selection->AssignMemory(*Split);
            TPooledFragment Unit = AcquirePooledFragment();
            uint8_t NewUnit = DragUnit;
            if (H.InColumnBand) {
                Unit = DmColumnCells(Doc, Par);
                NewUnit = duColumn;
            } else {
                const uint8_t Kind = H.InRowBand ? duRow : TripleClick ? uint8_t(255) : duCell;
                const TDocRange R = DmUnitRange(Doc, Par, Kind);
                Unit->SetSingleRange(R.Start.Par, R.Start.Offset, R.End.Par, R.End.Offset);
                // A triple click adds the whole table, but the drag keeps its earlier unit,
                // because no drag unit stands for a table.
                if (Kind != 255) NewUnit = Kind;
            }
            // Works as a toggle: a unit that is selected completely is removed and no drag starts,
            // while one that is selected partly or not at all is added and can be dragged on.
            const bool Whole = Doc.HasSelection() && Doc.Selection->ContainsFragment(*Unit);
            if (Whole) {
                Doc.Selection->Subtract(*Unit);
            } else {
                // Without a real selection the ranges still held are thrown away, or the added
                // unit would stand beside a leftover empty one.
                if (!Doc.HasSelection()) Doc.Selection->SetRangeCount(0);
                Doc.Selection->AppendRanges(*Unit);
                SetBits(msDragSelect);
                Capture();
            }
            DragUnit = NewUnit;
            Doc.NormalizeSelection();
            Doc.SelectionChanged();
            Doc.SelectionAnchor = Doc.Selection->GetRange(0)->Start;
            AnchorCell = H.CellBox;
        } else if (H.InSelectionBar) {
            if (Doc.HasSelection() || !Doc.ShapeSelection.empty()) {
                if (H.Line) {
                    // The base must receive the present ranges before SelectRange is called with
                    // flag 4, which joins the new line to them.
                    Doc.BaseSelection->AssignMemory(*Doc.Selection);
                    Doc.SelectRange(Pos.Par, H.Line->StartOffset, Pos.Par, H.Line->EndOffset(), 4);
                    Doc.SelectionAnchor = TDocPos{Pos.Par, H.Line->StartOffset, Pos.Page, H.Line->Index};
                }
                DragUnit = duLine;
                SetBits(msDragSelect);
                Capture();
            } else {
                // Ctrl in the selection bar with nothing selected has nothing to add to, so it
                // takes the whole document.
                Doc.SelectAll();
            }
        } else if (Doc.HasSelection() || !Doc.ShapeSelection.empty()) {
            if (H.OnObject) {
                Doc.BaseSelection->AssignMemory(*Doc.Selection);
                // An object occupies one character, so selecting it means the range from its
                // offset to the offset plus one.
                Doc.SelectRange(H.CharPos.Par, H.CharPos.Offset, H.CharPos.Par, H.CharPos.Offset + 1, 4);
            } else {
                // Flag 0 moves the caret and leaves the selection standing. The press adds nothing
                // by itself; a new range appears once the pointer is dragged.
                Doc.PlaceCaret(Pos, 0);
                SetBits(msDragSelect);
                DragUnit = duCharacter;
                Doc.SelectionAnchor = Pos;
                AddRangeStart = Pos;
                Capture();
            }
        } else if (H.InUrl) {
            Doc.PlaceCaret(Pos, 4);
            Host.PlayEventSound(10140);
            Host.ExecuteValuedCommand(202500, Doc.GetSpanText(H.UrlSpan));
        } else {
            // With nothing selected, Ctrl+click takes the sentence, and dragging goes on by
            // sentences. DragSelectStep therefore doesn't read the held Ctrl as a wish to add
            // ranges.
            const TDocRange S = Doc.GetSentenceAt(Pos);
            Doc.SelectRange(S.Start.Par, S.Start.Offset, S.End.Par, S.End.Offset, 0);
            Doc.SelectionAnchor = S.Start;
            Doc.PlaceCaret(S.End, 0);
            DragUnit = duSentence;
            SetBits(msDragSelect);
            Capture();
        }
        Finish();
        return;
    }
    // By the third click the word under the pointer is already selected, so the case above doesn't
    // apply. The paragraph is joined to the ranges that were there before.
    if (Ctrl && H.OverSelection && TripleClick) {
        Doc.BaseSelection->AssignMemory(*Doc.Selection);
        Doc.SelectRange(Pos.Par, 0, Pos.Par, DmParEnd(Doc, Pos.Par), 4);
        Doc.SelectionAnchor = TDocPos{Pos.Par, 0, Pos.Page, 0};
        DragUnit = duParagraph;
        SetBits(msDragSelect);
        Capture();
        Finish();
        return;
    }
    if (Keys == (mkLeft | mkShift)) {
        const TDocRange Story = Doc.GetCurrentStoryRange();
        // A Shift+click outside the current story is ignored, so a selection can't be stretched
        // from the body into a note this way.
        if (ComparePos(Pos, Story.Start) >= 0 && ComparePos(Pos, Story.End) <= 0) {
            // With no selection to extend, the range begins at the old caret.
            if (!Doc.HasSelection()) Doc.SelectionAnchor = Doc.Caret;
            ExtendSelectionTo(Pos, false);
        }
        Finish();
        return;
    }
    // Reached with Ctrl when the press lies on the selection, a link or a list label. The cell is
    // cut out of the selection; if that was the last of it, the pressed position becomes the
    // anchor.
    if (Ctrl && H.CellBox && H.CellBox->IsCellSelected()) {
        TPooledFragment Cell = AcquirePooledFragment();
        const TDocRange R = DmUnitRange(Doc, H.CellBox->CellRange.Start.Par, duCell);
        Cell->SetSingleRange(R.Start.Par, R.Start.Offset, R.End.Par, R.End.Offset);
        Doc.Selection->Subtract(*Cell);
        Doc.NormalizeSelection();
        Doc.SelectionChanged();
        Doc.SelectionAnchor = Doc.HasSelection() ? Doc.Selection->GetRange(0)->Start : Pos;
        Finish();
        return;
    }
    // A shape standing in the selection bar is treated as part of the text, so the press isn't
    // taken for a line selection.
    if (!H.InSelectionBar || H.Shape) {
        // A press on a link is just noted. Whether to follow it is decided on release at the same
        // point, so a drag that starts on a link can still select text.
        if (!Doc.HasSelection() && DmOnLink(H)) {
            SetBits(msLinkPending);
            LinkDownPoint = DownClient;
        }
        if (H.OverSelection) {
            if (TripleClick) {
                Doc.SelectRange(Pos.Par, 0, Pos.Par, DmParEnd(Doc, Pos.Par), 0);
                Doc.SelectionAnchor = TDocPos{Pos.Par, 0, Pos.Page, 0};
                DragUnit = duParagraph;
                SetBits(msDragSelect);
            } else if (H.ObjectHandle) {
                StartPictureResize(H, DownClient);
            } else if (DmDragAndDropOn() || Doc.Selection->RangeCount() > 1) {
                SetBits(msTextDragPending);
                DownScreenPoint = Host.ClientToScreen(DownClient);
                ClearBits(msFeedbackBegun);
                // Ctrl makes it a copying drag. Without Ctrl the selection is marked to be cleared
                // on release; MouseMove takes that mark away once the pointer has moved by the
                // drag threshold.
                SetBits((Keys & mkControl) ? msDragCopies : msClickToClear);
                Doc.PlaceCaret(Pos, 0);
            } else {
                PlaceCaretClearing(Pos);
            }
            Capture();
        } else if (H.OnObject) {
            Doc.SelectRange(H.CharPos.Par, H.CharPos.Offset, H.CharPos.Par, H.CharPos.Offset + 1, 0);
            Doc.SelectionAnchor = H.CharPos;
            Doc.PlaceCaret(H.CharPos, 0);
        } else {
            PlaceCaretClearing(Pos);
            SetBits(msDragSelect);
            DragUnit = duCharacter;
            // The anchor is where the caret landed, while AddRangeStart is the pressed position.
            // If they differ, say 10 and 12, DragSelectStep can tell a pointer still resting at 12
            // from a drag and doesn't select the gap.
            Doc.SelectionAnchor = Doc.Caret;
            AddRangeStart = Pos;
            Capture();
        }
        Finish();
        return;
    }
    if (H.OnCollapseMarker) {
        Doc.ToggleCollapse(Pos, Pos.Page);
        Finish();
        return;
    }
    // The selection bar.
    if (TripleClick) {
        Doc.SelectAll();
        Doc.SelectionAnchor = Doc.Selection->GetRange(0)->Start;
    } else if (H.Line) {
        Doc.SelectRange(Pos.Par, H.Line->StartOffset, Pos.Par, H.Line->EndOffset(), 0);
        Doc.SelectionAnchor = TDocPos{Pos.Par, H.Line->StartOffset, Pos.Page, H.Line->Index};
        // The line index goes with the offset: where a line's end and the next line's start share
        // an offset, the index tells which line is meant.
        Doc.PlaceCaret(TDocPos{Pos.Par, H.Line->EndOffset(), Pos.Page, H.Line->Index}, 0);
        DragUnit = duLine;
        SetBits(msDragSelect);
        Capture();
    }
    Finish();
}

// ---------------------------------------------------------------------------
// Moves

void TDocMouse::MouseMove(uint32_t Keys, TPoint Client, bool Alt) {
    // Stored even while the program is busy, since the drag steps, the wheel cursor and the tick
    // replay read these values.
    AltDown = Alt;
    LastClient = Client;
    if (Host.ProgramBusy()) {
        if (!Host.OtherWindowHasCapture()) Host.SetCursorNow(crArrow);
        return;
    }
    // The outside drag started by TextDragStep is still running; moves that arrive meanwhile must
    // not be handled as steps of the inner drag.
    if (Has(msOleDragOut)) return;
    const uint8_t Mode = Host.MouseMode();
    if (Mode == mmEasyHand) {
        HandScroll(Client);
        return;
    }
    TDocHitInfo H;
    HitTest(Client, H, 0);
    const bool Accessible = H.HasPos() && IsParAccessible(Doc, H.Pos.Par);
    const TPoint Screen = Host.ClientToScreen(Client);
    // Real movement cancels two click marks: release no longer clears the selection, and a press
    // further away no longer counts as the third click. Without an operation this needs accessible
    // text under the pointer.
    if (Accessible || (State() & ObjectOperationMask)) {
        if (DmMoved(Screen, DownScreenPoint)) ClearBits(msClickToClear);
        if (LastDblClickTime && DmMoved(Screen, LastDblClickPoint)) LastDblClickTime = 0;
    }
    // With no operation running, a move just changes the cursor and the hover marks. Another
    // window's capture keeps its own cursor unless this window holds the capture as well.
    if (Has(msMiddleScroll) || Mode == mmMagnifier || !(State() & ObjectOperationMask)) {
        const int32_t Cursor = ChooseCursor(H, Keys);
        if (Cursor != crNoChange && (!Host.OtherWindowHasCapture() || Host.HasMouseCapture())) Host.SetCursorNow(Cursor);
        if (!Has(msMiddleScroll) && Mode != mmMagnifier) UpdateHover(H);
        return;
    }
    if (PicturesMouseMove(Keys, Client)) return;
    if (Has(msDragSelect)) {
        // DragSelectStep checks auto-scroll itself; outside accessible text the selection stays as
        // it is and only the scrolling is considered.
        if (Accessible) DragSelectStep(Keys, H);
        else CheckAutoScroll(Client, Keys);
    } else if (Has(msTextDragPending)) {
        TextDragStep(Keys, Client, H);
    } else if (Has(msColumnBlock)) {
        CheckAutoScroll(Client, Keys);
        if (Accessible) {
            TDocRange StartCell{}, HereCell{};
            const bool StartInTable = Doc.IsTablePar(ColumnBlock.Start.Par), HereInTable = Doc.IsTablePar(H.Pos.Par);
            if (StartInTable) Doc.GetCellRange(ColumnBlock.Start.Par, StartCell);
            if (HereInTable) Doc.GetCellRange(H.Pos.Par, HereCell);
            // The block grows only while both ends lie outside tables or in the same cell. Over
            // another cell the last valid block remains.
            if (StartInTable == HereInTable && (!StartInTable || SamePos(StartCell.Start, HereCell.Start))) {
                TColumnBlock Block = ColumnBlock;
                Block.End = H.Pos;
                Block.EndX = H.XInLine;
                ColumnBlock = Block;
                ApplyColumnBlock(Block);
            }
        }
        const int32_t Cursor = ChooseCursor(H, Keys);
        if (Cursor != crNoChange) Host.SetCursorNow(Cursor);
    } else if (Has(msTableDrag)) {
        CheckAutoScroll(Client, Keys);
        TableDragStep(Client);
    } else if (Has(msShapeMove | msShapeResize | msAnchorDrag)) {
        ShapeDragStep(Keys, Client);
    } else {
        CheckAutoScroll(Client, Keys);
    }
    UpdateHover(H);
}

// Extends the selection from the anchor to the pointer in steps of DragUnit. Each case works out
// its range anew from the anchor, so moving back shrinks the selection again, and the anchor stays
// the same except when a row or column drag leaves its table.
void TDocMouse::DragSelectStep(uint32_t Keys, const TDocHitInfo& H) {
    CheckAutoScroll(LastClient, Keys);
    const TDocPos P = H.Pos;
    const TDocPos A = Doc.SelectionAnchor;
    // A range must not run from one story into another, so the step is dropped when anchor and
    // pointer are in different ones.
    if (Doc.StoryOfPar(P.Par) != Doc.StoryOfPar(A.Par)) return;
    const bool Ctrl = Keys == (mkLeft | mkControl);
    const int32_t Add = Ctrl && DragUnit != duSentence ? 4 : 0;
    // The last range is the one being dragged, so the base keeps the others: with three ranges the
    // first two stay and the third is selected anew. The maximum guards against a count of -1.
    if (Add) Doc.BaseSelection->AssignMemory(*Doc.Selection), Doc.BaseSelection->SetRangeCount(std::max(0, Doc.Selection->RangeCount() - 1));
    switch (DragUnit) {
    case duLine: {
        TPar* AP = Doc.Par(A.Par);
        TPar* PP = Doc.Par(P.Par);
        if (!AP || !PP || !H.Line) break;
        // The remembered line index may no longer fit the paragraph's present lines. With three
        // lines, index 5 becomes 2; a paragraph without lines gives no anchor line and the step is
        // skipped.
        const int32_t AL = std::clamp(A.Line, 0, std::max(0, AP->LineCount() - 1));
        TLine* AnchorLine = AP->LineCount() ? AP->Lines[size_t(AL)] : nullptr;
        if (!AnchorLine) break;
        // The anchor line is included in both directions: dragging down selects from its start,
        // dragging up selects to its end. The caret goes to the end where the pointer is.
        const bool AnchorFirst = A.Par < P.Par || (A.Par == P.Par && AL <= H.Line->Index);
        if (AnchorFirst) {
            Doc.SelectRange(A.Par, AnchorLine->StartOffset, P.Par, H.Line->EndOffset(), Add);
            Doc.PlaceCaret(TDocPos{P.Par, H.Line->EndOffset(), P.Page, H.Line->Index}, 0);
        } else {
            Doc.SelectRange(P.Par, H.Line->StartOffset, A.Par, AnchorLine->EndOffset(), Add);
            Doc.PlaceCaret(TDocPos{P.Par, H.Line->StartOffset, P.Page, H.Line->Index}, 0);
        }
        Doc.SelectionAnchor = A;
        break;
    }
    case duParagraph: {
        // Both paragraphs are selected whole whichever comes first, and the caret goes to the
        // outer end of the pointer's paragraph.
        const int32_t First = std::min(A.Par, P.Par), Last = std::max(A.Par, P.Par);
        Doc.SelectRange(First, 0, Last, DmParEnd(Doc, Last), Add);
        Doc.PlaceCaret(TDocPos{P.Par, P.Par >= A.Par ? DmParEnd(Doc, P.Par) : 0, P.Page, 0}, 0);
        Doc.SelectionAnchor = A;
        break;
    }
    case duCell: {
        TDocRange Cell;
        Doc.GetCellRange(A.Par, Cell);
        TDocPos To = P;
        // Anywhere inside the anchor cell the target is the cell's end, so a small move selects
        // the whole cell and not part of its text.
        if (P.Par >= Cell.Start.Par && P.Par <= Cell.End.Par) To = TDocPos{Cell.End.Par, DmParEnd(Doc, Cell.End.Par), P.Page, 0};
        ExtendSelectionTo(To, Ctrl);
        break;
    }
    case duColumn:
    case duRow: {
        TDocRange Table;
        Doc.GetTableRange(A.Par, Table);
        const bool Inside = P.Par >= Table.Start.Par && P.Par <= Table.End.Par;
        if (Inside && DragUnit == duColumn) {
            int32_t L1 = 0, R1 = 0, L2 = 0, R2 = 0;
            Doc.GetCellEdges(A.Par, L1, R1);
            Doc.GetCellEdges(P.Par, L2, R2);
            // The span runs from the smaller left edge to the larger right edge. An anchor cell at
            // 0 to 100 and a pointer cell at 200 to 300 select 0 to 300, the columns between them
            // included.
            TPooledFragment Cells = Doc.CollectColumnCells(Table, UnsetInt32, std::min(L1, L2), std::max(R1, R2), UnsetInt32);
            Doc.Selection->AssignMemory(*Cells);
            Doc.NormalizeSelection();
            Doc.SelectionChanged();
        } else if (Inside) {
            TDocRange RA, RP;
            Doc.GetRowRange(A.Par, RA);
            Doc.GetRowRange(P.Par, RP);
            // The rows of anchor and pointer are ordered first, so dragging upwards selects the
            // same whole rows as dragging down.
            const int32_t First = std::min(RA.Start.Par, RP.Start.Par), Last = std::max(RA.End.Par, RP.End.Par);
            Doc.SelectRange(First, 0, Last, DmParEnd(Doc, Last), Add);
            Doc.SelectionAnchor = A;
        } else {
            TDocRange Unit;
            if (DragUnit == duColumn) {
                TPooledFragment Cells = DmColumnCells(Doc, A.Par);
                Cells->GetExtent(Unit);
            } else {
                Doc.GetRowRange(A.Par, Unit);
            }
            // Once the pointer leaves the table, the anchor goes to the far end of the first row
            // or column: its end when the pointer is before it, its start otherwise. That keeps
            // the unit selected while the range reaches out into the text.
            Doc.SelectionAnchor = ComparePos(P, Unit.Start) < 0 ? TDocPos{Unit.End.Par, DmParEnd(Doc, Unit.End.Par), 0, 0} : Unit.Start;
            ExtendSelectionTo(P, Ctrl);
        }
        break;
    }
    case duSentence: {
        const TDocRange SA = Doc.GetSentenceAt(A), SP = Doc.GetSentenceAt(P);
        const TDocPos Start = ComparePos(SA.Start, SP.Start) <= 0 ? SA.Start : SP.Start;
        const TDocPos End = ComparePos(SA.End, SP.End) >= 0 ? SA.End : SP.End;
        const TDocRange& First = *Doc.Selection->GetRange(0);
        // A move inside the same sentences changes nothing and returns to the cursor update
        // without selecting again.
        if (SamePos(First.Start, Start) && SamePos(First.End, End)) break;
        Doc.SelectRange(Start.Par, Start.Offset, End.Par, End.Offset, 0);
        Doc.PlaceCaret(ComparePos(P, A) >= 0 ? End : Start, 0);
        Doc.SelectionAnchor = A;
        break;
    }
    default: {
        // The pointer is still at the pressed position and the anchor landed before it, so the
        // caret moves there and nothing is selected yet.
        if (DragUnit == duCharacter && SamePos(P, AddRangeStart) && ComparePos(A, P) < 0) {
            Doc.PlaceCaret(P, 0);
            break;
        }
        ExtendSelectionTo(P, Ctrl);
        break;
    }
    }
    Doc.RememberedKeyColumn = 0x7FFFFFFF;
    if (DragUnit == duCharacter || DragUnit == duSentence || DragUnit == duWord) {
        const int32_t Cursor = CaretCursor(H, true);
        if (Cursor != crNoChange) Host.SetCursorNow(Cursor);
    }
}

// Selects from the anchor to Target, by whole words when the option is on or the drag began with a
// double-click. A and P may be shifted on the way; KeptAnchor restores the true anchor at the end,
// so the next step doesn't start from a shifted one.
void TDocMouse::ExtendSelectionTo(const TDocPos& Target, bool CtrlHeld) {
    TDocPos A = Doc.SelectionAnchor;
    const TDocPos KeptAnchor = A;
    TDocPos P = Target;
    int32_t Flags = 0;
    if (CtrlHeld) {
        if (Doc.Selection->RangeCount() > 1 || Doc.HasSelection())
            Doc.BaseSelection->AssignMemory(*Doc.SplitFragmentAtRows(*Doc.Selection));
        Flags = 4;
    }
    const bool WholeWords = DmWholeWordsOn();
    if (!WholeWords && DragUnit != duWord) {
        Doc.SelectRange(A.Par, A.Offset, P.Par, P.Offset, Flags);
        Doc.SelectionAnchor = KeptAnchor;
        // An empty result puts the caret at the anchor and not at the pointer.
        Doc.PlaceCaret(Doc.HasSelection() ? P : A, 0);
        return;
    }
    const bool Forward = ComparePos(A, P) <= 0;
    // These are references: adjusting Earlier or Later below changes A or P itself, whichever
    // comes first in the text.
    TDocPos& Earlier = Forward ? A : P;
    TDocPos& Later = Forward ? P : A;
    // An earlier end at the very end of its paragraph moves to the start of the next one, so that
    // paragraph's last word isn't drawn in. With length 20, offsets 19 and 20 both move. Tables
    // are left out, since the next paragraph may be another cell.
    if (!Doc.IsTablePar(Earlier.Par) && Earlier.Offset >= DmParEnd(Doc, Earlier.Par) - 1 && Later.Par > Earlier.Par)
        Earlier = TDocPos{Earlier.Par + 1, 0, Earlier.Page, 0};
    // The mirror case: a later end at offset 0 steps back to the end of the paragraph before, so
    // the first word of its paragraph isn't taken. It is compared with the already shifted Earlier
    // and stays put if the two now coincide.
    if (!Doc.IsTablePar(Later.Par) && Later.Offset == 0 && ComparePos(Later, Earlier) > 0 && Later.Par > 0)
        Later = TDocPos{Later.Par - 1, DmParEnd(Doc, Later.Par - 1), Later.Page, 0};
    auto WordRange = [&](const TDocPos& At) {
        const TDocSpan W = Doc.GetWordAt(At);
        TDocRange R;
        R.Start = W.Pos;
        R.End = W.Pos;
        R.End.Offset += W.Count;
        // Where no word is found, the range is empty and lies at the position itself.
        if (W.Count <= 0) R.Start = R.End = At;
        return R;
    };
    // A drag that began with a double-click keeps that word selected in whichever direction it
    // goes; otherwise the word at the anchor is looked up.
    TDocRange Wa = DragUnit == duWord ? WordAnchor : WordRange(A);
    if (DragUnit != duWord) {
        // An anchor at the edge of a word, with the drag going away from it, doesn't take that
        // word. With a word at 5 to 9, an anchor at 9 and the pointer at 14, the selection starts
        // at 9 and not at 5.
        if ((ComparePos(A, Wa.Start) <= 0 && ComparePos(P, A) < 0) || (ComparePos(A, Wa.End) >= 0 && ComparePos(P, A) > 0))
            Wa.Start = Wa.End = A;
    }
    TDocRange Wp = WordRange(P);
    // The same rule at the pointer: a word that has been reached but not entered isn't taken.
    // Coming from 3 to a word at 10 to 15, pointer position 10 ends the selection at 10, and 11
    // ends it at 15.
    if ((ComparePos(P, Wp.Start) <= 0 && ComparePos(P, A) > 0) || (ComparePos(P, Wp.End) >= 0 && ComparePos(P, A) < 0))
        Wp.Start = Wp.End = P;
    TDocRange R;
    if (ComparePos(Wa.Start, Wp.Start) < 0) {
        R.Start = Wa.Start;
        R.End = Wp.End;
    } else {
        R.Start = Wp.Start;
        R.End = Wa.End;
    }
    if (WholeWords && DragUnit != duWord) {
        // Inside a single word the selection goes by characters: with the word at 5 to 12, an
        // anchor at 7 and the pointer at 10 give 7 to 10.
        if (SamePos(Wp.Start, Wa.Start) && SamePos(Wp.End, Wa.End)) {
            R.Start = ComparePos(A, P) <= 0 ? A : P;
            R.End = ComparePos(A, P) <= 0 ? P : A;
        } else if (Doc.HasSelection() && !SamePos(Wp.Start, Wp.End) && WordExtensionKnown &&
                   WordExtensionPoint.Par == P.Par && SamePos(WordRange(WordExtensionPoint).Start, Wp.Start)) {
            // Turning back inside the last word switches to character steps there. Say the word is
            // 10 to 16 and the pointer was at 14, with 16 selected: moving to 13 ends the range at
            // 13, and moving on to 14 ends it at 14, because the range already ended inside the
            // word.
            const TDocPos L = WordExtensionPoint;
            const TDocRange* K = nullptr;
            // Finds the range the last pointer place belonged to, searching from the newest, since
            // the dragged range comes last.
            for (int32_t I = Doc.Selection->RangeCount() - 1; I >= 0 && !K; --I)
                if (RangeContainsPosClosed(L, *Doc.Selection->GetRange(I))) K = Doc.Selection->GetRange(I);
            auto StrictlyInside = [&](const TDocPos& X) { return ComparePos(X, Wp.Start) > 0 && ComparePos(X, Wp.End) < 0; };
            if (K) {
                if (ComparePos(A, P) < 0) {
                    if (ComparePos(P, L) < 0 || (SamePos(P, L) && SamePos(K->End, L)) || (ComparePos(P, L) > 0 && StrictlyInside(K->End)))
                        R.End = P;
                } else {
                    if (ComparePos(P, L) > 0 || (SamePos(P, L) && SamePos(K->Start, L)) || (ComparePos(P, L) < 0 && StrictlyInside(K->Start)))
                        R.Start = P;
                }
            }
        }
        WordExtensionPoint = P;
        WordExtensionKnown = true;
    }
    const TDocRange& First = *Doc.Selection->GetRange(0);
    // A single range that already has these ends is left alone, so small moves within a word don't
    // select it again.
    if (Doc.Selection->RangeCount() > 1 || CtrlHeld || !SamePos(First.Start, R.Start) || !SamePos(First.End, R.End)) {
        Doc.SelectRange(R.Start.Par, R.Start.Offset, R.End.Par, R.End.Offset, Flags);
        // The caret goes to the end on the pointer's side, judged by the unshifted anchor and
        // target.
        Doc.PlaceCaret(ComparePos(KeptAnchor, Target) > 0 ? R.Start : R.End, 0);
        if (!Doc.HasSelection()) Doc.PlaceCaret(KeptAnchor, 0);
    }
    Doc.SelectionAnchor = KeptAnchor;
}

// Builds a selection of one range per line, holding the characters between two x positions. An
// unchanged block is skipped, because moves arrive far more often than the block changes.
void TDocMouse::ApplyColumnBlock(const TColumnBlock& Block) {
    if (SamePos(Block.End, AppliedBlock.End) && Block.EndX == AppliedBlock.EndX && Block.Flags == AppliedBlock.Flags &&
        SamePos(Block.Start, AppliedBlock.Start))
        return;
    AppliedBlock = Block;
    TDocPos S = Block.Start, E = Block.End;
    // The positions and the x values are ordered separately: a drag down and to the left has its
    // earlier line first but its smaller x at the end.
    if (ComparePos(S, E) > 0) std::swap(S, E);
    const int32_t LeftX = std::min(Block.StartX, Block.EndX), RightX = std::max(Block.StartX, Block.EndX);
    TDocRange StartCell{};
    const bool InTable = Doc.IsTablePar(Block.Start.Par);
    if (InTable) Doc.GetCellRange(Block.Start.Par, StartCell);
    TPooledFragment Ranges = AcquirePooledFragment();
    Ranges->SetRangeCount(0);
    for (int32_t Par = S.Par; Par <= E.Par; ++Par) {
        TPar* P = Doc.Par(Par);
        if (!P) continue;
        // Paragraphs between the two ends may lie in a table or in other cells; those outside the
        // starting cell, or on the other side of a table's edge, add nothing.
        if (Doc.IsTablePar(Par) != InTable) continue;
        if (InTable) {
            TDocRange Cell;
            Doc.GetCellRange(Par, Cell);
            if (!SamePos(Cell.Start, StartCell.Start)) continue;
        }
        // Only the first and last paragraphs need their line looked up; the paragraphs between
        // take part with all their lines.
        const int32_t FirstLine = Par == S.Par ? P->FindLine(S.Offset, 0, false) : 0;
        const int32_t LastLine = Par == E.Par ? P->FindLine(E.Offset, 0, false) : P->LineCount() - 1;
        for (int32_t I = std::max(0, FirstLine); I <= LastLine && I < P->LineCount(); ++I) {
            TLine& L = *P->Lines[size_t(I)];
            int32_t From = 0, To = 0;
            L.ColumnRange(LeftX, RightX, From, To);
            // A line too short to reach the block adds no range, so the selection can have gaps.
            if (To <= From) continue;
            TDocRange R;
            // ColumnRange counts from the line's start, so the line's own offset is added to get
            // paragraph offsets.
            RangeFromOffsets(Par, L.StartOffset + From, Par, L.StartOffset + To, R);
            Ranges->InsertRange(Ranges->RangeCount(), R);
        }
    }
    if (Ranges->RangeCount() == 0) {
        Doc.ClearSelection(0);
        return;
    }
    Doc.Selection->AssignMemory(*Ranges);
    // One range is an ordinary selection; the column mark is set from two ranges up.
    Doc.Selection->ColumnBlock = Ranges->RangeCount() > 1 ? 1 : 0;
    Doc.SelectionChanged();
    Host.Repaint();
}

// ---------------------------------------------------------------------------
// Text drags

bool TDocMouse::InWindowRect(TPoint Client) const {
    const TRect R = Host.ViewRect(Doc);
    // The view is widened by the drag threshold, so slipping just past its edge doesn't turn the
    // move into a drag out of the window.
    const int32_t M = HitMetrics().DragThreshold;
    return Client.X >= R.Left - M && Client.X < R.Right + M && Client.Y >= R.Top - M && Client.Y < R.Bottom + M;
}

void TDocMouse::TextDragStep(uint32_t Keys, TPoint Client, const TDocHitInfo& H) {
    if (!DmDragAndDropOn() || Doc.SelectionOnRowEndsOnly()) return;
    const TPoint Screen = Host.ClientToScreen(Client);
    // The threshold applies until the drop caret first appears. After that the pointer may return
    // to where it started and the caret still follows it.
    if (!DmMoved(Screen, DownScreenPoint) && !Has(msDropCaretShown)) return;
    CheckAutoScroll(Client, Keys);
    if (InWindowRect(Client)) {
        if (!Has(msFeedbackBegun)) {
            if (!Has(msOleDragOver)) Host.PlayEventSound(10000);
            SetBits(msFeedbackBegun);
        }
        Host.ShowStatusMessage(DragStatusText(!Has(msOleDragOver), Has(msDragCopies), false, Has(msDragCopies) ? dkCopy : dkMove));
        // Away from accessible text the drop stays at the last caret place instead of being lost.
        TDocPos Drop = H.HasPos() && IsParAccessible(Doc, H.Pos.Par) ? H.Pos : Doc.Caret;
        if (!SamePos(Drop, Doc.Caret) || !Has(msDropCaretShown)) {
            const TDocSpan W = Doc.GetWordAt(Drop);
            if (DmWholeWordsOn() && Doc.FragmentIsWholeWords(*Doc.Selection) && !Doc.SelectionIsSingleObject() && W.Count > 0 &&
                Drop.Par == W.Pos.Par) {
                // Dragged whole words drop between words, at the nearer edge. In a word at 10 to
                // 16, position 12 goes to 10 and position 14 to 16; the exact middle, 13, goes to
                // the end.
                const int32_t ToStart = Drop.Offset - W.Pos.Offset, ToEnd = W.Pos.Offset + W.Count - Drop.Offset;
                Drop.Offset = ToStart < ToEnd ? W.Pos.Offset : W.Pos.Offset + W.Count;
            }
            Doc.PlaceCaret(Drop, 0);
            SetBits(msDropCaretShown);
            Doc.RememberedKeyColumn = 0x7FFFFFFF;
        }
        Host.SetCursorNow(Has(msDragCopies) ? crDupText : crDragText);
        return;
    }
    // A drag that came in from outside must not start a second one when it leaves.
    if (Has(msOleDragOver)) return;
    Host.SetAutoScrollTimer(false);
    ClearBits(msAutoScroll | msDropCaretShown);
    SetBits(msOleDragOut);
    Host.ShowStatusMessage("");
    // The source is registered before the drag runs, so NoteDropOperation can tell a drop into
    // another document while RunOutsideDrag is still working.
    OleDragSource() = TOleDragState{&Doc, nullptr};
    const TDropEffect Effect = Host.RunOutsideDrag(Doc.SelectionIsSingleObject());
    if (Effect == deMove) {
        const uint32_t Before = Doc.LastOperationSerial();
        Doc.NextOperationName = 21;
        Host.ExecuteCommand(3200);
        // The serial number shows whether the delete command made an operation at all. If it did,
        // and the target recorded its own, the two are linked as the halves of one move.
        TOperation* Deleted = Doc.LastOperationSerial() != Before ? Doc.NewestOperation() : nullptr;
        TOperation* Dropped = OleDragSource().DropOperation;
        if (Deleted && Dropped && Dropped != Deleted) TOperation::Link(*Dropped, *Deleted);
    }
    // Reset after DropOperation has been read, so no later drop is matched with this drag.
    OleDragSource() = TOleDragState{};
    ClearBits(msOleDragOut);
    // A drag that came back into the window goes on inside it; one that ended
    // elsewhere is over.
    if (!Host.LeftButtonHeld()) ClearBits(msTextDragPending);
    Capture();
}

TOleDragState& OleDragSource() {
    // There is one state for the whole program, since the source and the target of a drag can be
    // two different documents.
    static TOleDragState State;
    return State;
}

void NoteDropOperation(TDoc& Target) {
    TOleDragState& S = OleDragSource();
    // A drop into the source itself isn't recorded: just the other document's operation needs
    // linking to the delete.
    if (S.SourceDoc && S.SourceDoc != &Target) S.DropOperation = Target.NewestOperation();
}

// Finishes a press on the selection, as a drop or as a simple click. It reads the bits from Saved
// because CancelMode has already cleared them in the document.
void TDocMouse::TextDrop(uint32_t Saved, const TDocHitInfo& H, TPoint Client) {
    if (Saved & msClickToClear) return;
    const bool Copy = (Saved & msDragCopies) != 0;
    if (Doc.Selection->RangeCount() == 1 && Doc.HasSelection()) {
        const TDocRange R = *Doc.Selection->GetRange(0);
        // A move to either edge of its own range would change nothing, so the edges count as
        // inside; a copy there does add text. With a selection of 5 to 9, a drop at 9 copies but
        // doesn't move.
        const bool Inside = Copy ? (ComparePos(Doc.Caret, R.Start) > 0 && ComparePos(Doc.Caret, R.End) < 0)
                                 : (ComparePos(Doc.Caret, R.Start) >= 0 && ComparePos(Doc.Caret, R.End) <= 0);
        if (Inside) {
            Doc.ClearSelection(0);
            return;
        }
    }
    if (Saved & msDropCaretShown) {
        const int32_t DropStory = Doc.StoryOfPar(Doc.Caret.Par);
        bool HasBreaksOrNotes = false;
        for (int32_t I = 0; I < Doc.Selection->RangeCount() && !HasBreaksOrNotes; ++I) {
            const TDocRange& R = *Doc.Selection->GetRange(I);
            for (int32_t P = R.Start.Par; P <= R.End.Par && !HasBreaksOrNotes; ++P) {
                const TPar* Par = Doc.Par(P);
                // The first and last paragraphs are read just within the range; those between are
                // read whole.
                const int32_t From = P == R.Start.Par ? R.Start.Offset : 0, To = P == R.End.Par ? R.End.Offset : Par->Length();
                for (int32_t K = From; K < To; ++K) {
                    const uint8_t C = Par->CharAt(K);
                    if (C == 3 || C == 6 || C == 8) HasBreaksOrNotes = true;
                }
            }
        }
        if (Doc.SelectionInNotes() && Doc.SelectionOverlapsNoteField()) {
            Host.ShowMessage("This operation is not possible when the selection includes the last paragraph mark of a "
                             "footnote/endnote.");
            return;
        }
        // Notes refuse text that holds one of the character codes found above or that overlaps a
        // note field. The check comes before the edit, so the document is still unchanged when the
        // message appears.
        if ((DropStory == stFootnotes || DropStory == stEndnotes) && (HasBreaksOrNotes || Doc.SelectionOverlapsNoteField())) {
            Host.ShowMessage("This operation is not possible on footnotes/endnotes.");
            return;
        }
        int32_t Flags = 258;
        if (DmSmartSpacingOn()) {
            // Smart spacing has one bit for a single range of whole words and another for several
            // ranges; a single range that cuts a word gets neither. Copying one whole word gives
            // 258 + 64 = 322.
            if (Doc.Selection->RangeCount() == 1 && Doc.FragmentIsWholeWords(*Doc.Selection)) Flags |= 0x40;
            else if (Doc.Selection->RangeCount() > 1) Flags |= 0x80;
        }
        if (!Copy) Flags |= 0x4000;
        // The edit gets copies of the ranges and of the caret, so changes it makes to the
        // selection or caret don't alter its own input.
        TPooledFragment Fragment(CloneFragment(*Doc.Selection));
        TDocPos Target = Doc.Caret;
        Doc.PerformEdit(18, {Fragment.get(), nullptr, nullptr, &Target, &Flags});
        if (Saved & msFeedbackBegun) Host.PlayEventSound(10020);
        return;
    }
    if (H.OverSelection && Doc.Selection->RangeCount() > 1) {
        for (int32_t I = 0; I < Doc.Selection->RangeCount(); ++I)
            if (RangeContainsPosClosed(H.CharPos, *Doc.Selection->GetRange(I))) {
                // No drop took place, so a click on one of several ranges removes that range. The
                // loop stops at once, as the later indexes have shifted.
                Doc.Selection->DeleteRange(I);
                break;
            }
        Doc.SelectionChanged();
        Host.Repaint();
    } else if (H.OverSelection) {
        Doc.ClearSelection(0);
    }
}

// ---------------------------------------------------------------------------
// Button up, double click, cancel

void TDocMouse::LeftButtonUp(uint32_t Keys, TPoint Client, bool Alt) {
    // The order matters: links come first, then the bits are copied, CancelMode ends the
    // operation, and the commits work from the copy.
    AltDown = Alt;
    if (Host.ProgramBusy()) return;
    TDocHitInfo H;
    HitTest(Client, H, 0);
    const bool Ctrl = (Keys & mkControl) != 0;
    // The link is followed when the button is released on the very pixel where it went down. If
    // the option asks for Ctrl it must be held; otherwise it makes no difference.
    if (DmOnLink(H) && Has(msLinkPending) && (!DmCtrlClickFollows() || Ctrl) && Client.X == LinkDownPoint.X &&
        Client.Y == LinkDownPoint.Y) {
        TField* Link = H.HyperlinkField ? H.HyperlinkField : H.Field;
        if (Doc.IsMouseOperationActive()) CancelMode();
        Host.FollowLink(Link);
        return;
    }
    const uint32_t Saved = State();
    // The pointer hasn't moved far enough to count as a drag, so the press was a plain click on
    // the selection and clears it.
    if (Saved & msClickToClear) {
        Doc.ClearSelection(0);
        ClearBits(msClickToClear);
    }
    if (Doc.IsMouseOperationActive() || Host.HasMouseCapture()) CancelMode();
    if (Saved & msTextDragPending) TextDrop(Saved, H, Client);
    if (Saved & msTableDrag) {
        // One last step takes in the release point, which may differ from the last move, before
        // the drag is committed.
        TableDragStep(Client);
        CommitTableDrag();
    }
    PicturesButtonUp(Saved, Client);
    if (Saved & (msShapeMove | msShapeResize | msAnchorDrag)) CommitShapeDrag(Saved);
    // In the brush, highlight and colour modes, the finished selection is what the command works
    // on, so it runs at release and not at the press.
    if (Saved & (msDragSelect | msColumnBlock)) {
        const uint8_t Mode = Host.MouseMode();
        if (Mode == mmFormatBrush) {
            Host.ExecuteCommand(15550);
        } else if (Mode == mmHighlight || Mode == mmFontColor) {
            Doc.NextOperationName = Mode == mmHighlight ? 11 : 12;
            Host.ExecuteCommand(Mode == mmHighlight ? 12500 : 12520);
            PlaceCaretClearing(Doc.Caret);
        }
    }
    Doc.SnapAnchorToSelection();
}

void TDocMouse::LeftButtonDoubleClick(uint32_t Keys, TPoint Client, bool Alt) {
    AltDown = Alt;
    if (Host.ProgramBusy()) return;
    const uint8_t Mode = Host.MouseMode();
    if (Mode == mmEasyHand || Mode == mmPickFormat) return;
    if (Mode == mmMagnifier) {
        // In the magnifier, the second press of a quick pair arrives here and zooms again like a
        // single one.
        ZoomAtPoint(Client, true, Keys);
        return;
    }
    TDocHitInfo H;
    HitTest(Client, H, 0);
    if (Mode != mmFormatBrush && Mode != mmHighlight && Mode != mmFontColor) Host.PlayEventSound(13100);
    const bool Ctrl = (Keys & mkControl) != 0;
    bool Record = true;
    if (H.ShapeHandle || H.Shape || H.OnAnchorMarker) {
        Host.ExecuteCommand(15000);
    } else if (H.CellBorder) {
    } else if (H.InsertMarker.Kind != imNone) {
        // The second press of a quick pair inserts once more, so fast clicks on a marker aren't
        // lost.
        InsertAtMarker(H.InsertMarker, TableParOfHit(H));
    } else if (!H.Box && H.Pos.Page < 0) {
        Host.ExecuteCommand(H.InPageTopBand ? 8110 : 260);
    } else if (H.Page && H.Box && !H.HasPos() && !Doc.EditedHeaderFooter) {
        TPage& Page = *H.Page;
        const bool InHeader = Page.HeaderBox && (H.Box == Page.HeaderBox || H.Box->HasAncestor(Page.HeaderBox));
        const bool InFooter = Page.FooterBox && (H.Box == Page.FooterBox || H.Box->HasAncestor(Page.FooterBox));
        // A double-click in a blank part of a header or footer box opens that story; text there is
        // covered by the same test when it gives no position.
        if (InHeader || InFooter) Doc.ToggleHeaderFooterEditing(InHeader ? Page.HeaderField : Page.FooterField, Page.Index, Doc.Caret);
    } else if (H.HasPos()) {
        const TDocPos Pos = H.Pos;
        if (H.InCellBand) {
            // Each band selects one step more than a single click: the cell band takes the row,
            // and the row and column bands below take the whole table.
            const TDocRange R = DmUnitRange(Doc, H.CellBox ? H.CellBox->CellRange.Start.Par : Pos.Par, duRow);
            Doc.SelectRange(R.Start.Par, 0, R.End.Par, R.End.Offset, Ctrl ? 4 : 0);
            AnchorCell = H.CellBox;
            DragUnit = duRow;
            SetBits(msDragSelect);
            Capture();
        } else if (H.InColumnBand || H.InRowBand) {
            const TDocRange R = DmUnitRange(Doc, H.CellBox ? H.CellBox->CellRange.Start.Par : Pos.Par, 255);
            Doc.SelectRange(R.Start.Par, 0, R.End.Par, R.End.Offset, Ctrl ? 4 : 0);
        } else if (H.InSelectionBar) {
            if (H.OnCollapseMarker) {
                Doc.ToggleCollapse(Pos, Pos.Page);
            } else {
                if (Ctrl) Doc.BaseSelection->AssignMemory(*Doc.Selection);
                Doc.SelectRange(Pos.Par, 0, Pos.Par, DmParEnd(Doc, Pos.Par), Ctrl ? 4 : 0);
                Doc.SelectionAnchor = TDocPos{Pos.Par, 0, Pos.Page, 0};
                DragUnit = duParagraph;
                SetBits(msDragSelect);
                Capture();
            }
        } else if (H.OnObject) {
            // An object that is already the selection isn't selected again before its command
            // runs.
            const bool Already = Doc.SelectionIsSingleObject() && SamePos(Doc.Selection->GetRange(0)->Start, H.CharPos);
            if (!Already) Doc.SelectRange(H.CharPos.Par, H.CharPos.Offset, H.CharPos.Par, H.CharPos.Offset + 1, 0);
            Host.ExecuteCommand(H.ObjectShape && H.ObjectShape->IsHorizontalRule() ? 15110 : 15000);
        } else if (H.NoteRefField && !Ctrl) {
            TDocRange R;
            Doc.GetFieldRange(*H.NoteRefField, R);
            Doc.PlaceCaret(R.Start, 4);
            // The caret has jumped into the note, so the next click isn't to be taken for the
            // third of this series.
            Record = false;
        } else {
            const TDocSpan W = Doc.GetWordAt(Pos);
            // The character before the position counts too, so a click just behind a word still
            // takes it. If no word fits, one character is selected: the one before the position,
            // or the first when the position is 0.
            const int32_t Before = Pos.Offset - 1;
            const bool SpaceBefore = Doc.Par(Pos.Par) && Doc.Par(Pos.Par)->CharAt(Before) == ' ';
            TDocRange Word;
            if (W.Count > 0 && (SpaceBefore || (Before >= W.Pos.Offset && Before < W.Pos.Offset + W.Count) ||
                                (Pos.Offset >= W.Pos.Offset && Pos.Offset < W.Pos.Offset + W.Count))) {
                Word.Start = W.Pos;
                Word.End = W.Pos;
                Word.End.Offset += W.Count;
            } else {
                Word.Start = TDocPos{Pos.Par, std::max(0, Before), Pos.Page, 0};
                Word.End = TDocPos{Pos.Par, std::max(0, Before) + 1, Pos.Page, 0};
            }
            if (Ctrl) Doc.BaseSelection->AssignMemory(*Doc.Selection);
            Doc.SelectRange(Word.Start.Par, Word.Start.Offset, Word.End.Par, Word.End.Offset, Ctrl ? 4 : 0);
            // ExtendSelectionTo reads this word while dragging, so the double-clicked word stays
            // whole in both directions.
            WordAnchor = Word;
            Doc.SelectionAnchor = Word.Start;
            Doc.SelectionAnchor.Line = H.Pos.Line;
            Doc.PlaceCaret(Word.End, 0);
            DragUnit = duWord;
            SetBits(msDragSelect);
            Capture();
            Doc.RememberedKeyColumn = 0x7FFFFFFF;
        }
    }
    if (Record) {
        // At least 1 is stored, since 0 means that no double-click is recorded.
        LastDblClickTime = std::max<uint32_t>(1, Host.TickCount());
        LastDblClickPoint = Host.ClientToScreen(Client);
    }
}

// ---------------------------------------------------------------------------
// Right and middle buttons

void TDocMouse::RightButtonDown(uint32_t Keys, TPoint Client, bool Alt) {
    AltDown = Alt;
    LastClient = Client;
    if (Host.ProgramBusy()) return;
    Doc.ForgetFindStartPos();
    const uint8_t Mode = Host.MouseMode();
    if (Mode == mmMagnifier) {
        ZoomAtPoint(Client, false, Keys);
        return;
    }
    if (Mode == mmPickFormat) {
        Host.ExecuteCommand(700);
        return;
    }
    // In the print preview the right button can drag the page as well; elsewhere the hand mode is
    // ended further down and the press goes on as usual.
    if (Mode == mmEasyHand && Doc.PrintPreview) {
        StartHandScroll(Client);
        return;
    }
    // CancelMode may clear this bit, and the hit tests below need it for a menu opened from the
    // keyboard, so it is saved and set again.
    const bool HitCaret = Has(msHitCaret);
    if (Doc.IsMouseOperationActive()) CancelMode();
    if (HitCaret) SetBits(msHitCaret);
    if (Mode == mmEasyHand) Host.ExecuteCommand(700);
    Host.TakeFocus();
    // At most a few rounds: a press that moves the caret is handled again there.
    for (int32_t Round = 0; Round < 3; ++Round) {
        TDocHitInfo H;
        HitTest(Client, H, 0);
        if (!H.HasPos() || !IsParAccessible(Doc, H.Pos.Par)) {
            if (H.Box && Doc.EditedHeaderFooter && H.Page && Round == 0) {
                TPage& Page = *H.Page;
                const bool InHeader = Page.HeaderBox && (H.Box == Page.HeaderBox || H.Box->HasAncestor(Page.HeaderBox));
                const bool InFooter = Page.FooterBox && (H.Box == Page.FooterBox || H.Box->HasAncestor(Page.FooterBox));
                TField* Story = InHeader ? Page.HeaderField : InFooter ? Page.FooterField : nullptr;
                // After switching to the pressed header or footer, the next round tests the same
                // point again. This is tried in the first round only, so it can't repeat.
                if (Story && Story != Doc.EditedHeaderFooter) {
                    Doc.EditHeaderFooter(Story, Page.Index);
                    continue;
                }
            }
            return;
        }
        ContextPos = H.Pos;
        uint8_t FieldType = 255;
        if (H.Field && H.Field->FieldType != ftSymbol && !HitCaret) {
            // A press on a field outside the selection first moves the caret there; the next round
            // then sees the state the menu is to describe.
            if (Doc.HasSelection() && !Doc.PosInSelection(H.CharPos)) {
                PlaceCaretClearing(H.CharPos);
                continue;
            }
            if (!Doc.HasSelection() && !SamePos(Doc.Caret, H.CharPos)) {
                Doc.PlaceCaret(H.CharPos, 4);
                // Goes round again only if the caret really landed there. Otherwise the menu is
                // built from the field as it was hit.
                if (SamePos(Doc.Caret, H.CharPos)) continue;
            }
            ContextPos = H.CharPos;
            FieldType = H.Field->FieldType;
        }
        uint32_t Sections = CollectContextSections(Doc, FieldType);
        const bool OnSelectedShape =
            H.Shape && std::find(Doc.ShapeSelection.begin(), Doc.ShapeSelection.end(), H.Shape) != Doc.ShapeSelection.end();
        if (HitCaret && !Doc.HasSelection() && !Doc.ShapeSelection.empty()) {
            Sections |= csPicture;
        } else if (H.OverSelection || OnSelectedShape) {
            const bool Rule = H.ObjectShape && H.ObjectShape->IsHorizontalRule();
            // Picture entries need both a picture under the pointer and a selection that is just
            // that object or a shape; a mixed selection gets the spelling or text entries instead.
            if (((H.OnObject && !Rule) || H.Shape) && (Doc.SelectionIsSingleObject() || !Doc.ShapeSelection.empty())) {
                Sections |= csPicture;
            } else if (H.OnObject && Rule) {
                Sections |= csHorizontalRule;
            } else if (Host.CaretOnMisspelledWord()) {
                Host.ShowSpellingMenu(ContextPos);
                return;
            } else {
                Sections |= csTextFormat;
            }
        } else if (H.OnObject) {
            const bool Same = Doc.SelectionIsSingleObject() && SamePos(Doc.Selection->GetRange(0)->Start, H.CharPos) &&
                              SamePos(Doc.SelectionAnchor, Doc.Caret);
            if (!Same) {
                Doc.SelectRange(H.CharPos.Par, H.CharPos.Offset, H.CharPos.Par, H.CharPos.Offset + 1, 0);
                Doc.SelectionAnchor = H.CharPos;
                Doc.PlaceCaret(H.CharPos, 0);
                // In the last round there is no further test, so the menu opens with the object
                // just selected.
                if (Round < 2) continue;
            }
            Sections |= H.ObjectShape && H.ObjectShape->IsHorizontalRule() ? csHorizontalRule : csPicture;
        } else if (H.Shape) {
            Doc.ShapeSelection.assign(1, H.Shape);
            Doc.Selection->Clear();
            Host.Repaint();
            Sections |= csPicture;
        } else {
            if (!HitCaret && (Doc.HasSelection() || !SamePos(Doc.Caret, H.Pos))) {
                PlaceCaretClearing(H.Pos);
                if (SamePos(Doc.Caret, H.Pos) && Round < 2) continue;
                // The caret has moved, so the sections gathered before it are out of date.
                Sections = CollectContextSections(Doc, FieldType);
            }
            if (!Doc.PrintPreview && Host.CaretOnMisspelledWord()) {
                Host.ShowSpellingMenu(ContextPos);
                return;
            }
            Sections |= csTextFormat;
        }
        Sections |= ListAndTableSections(Doc);
        Host.ShowContextMenu(Host.ClientToScreen(Client), ContextMenuSlots(Sections));
        return;
    }
}

void TDocMouse::RightButtonUp(uint32_t Keys, TPoint Client, bool Alt) {
    // The menu opens on the press, so the release just ends an operation that is still running,
    // such as a drag of the page.
    if (Doc.IsMouseOperationActive()) CancelMode();
}

// Opens the context menu for the caret by handing RightButtonDown a press at the caret's place, so
// mouse and keyboard share the same choice of menu.
void TDocMouse::KeyboardContextMenu() {
    if (Doc.HasSelection()) {
        TDocRange Extent;
        Doc.Selection->GetExtent(Extent);
        const TDocRange& Last = *Doc.Selection->GetRange(Doc.Selection->RangeCount() - 1);
        if (!RangeContainsPosClosed(Doc.Caret, Extent)) {
            TDocPos P = Last.End;
            // With the caret outside the selection, it goes to just before the end of the last
            // range, so the simulated press lands on selected text and the menu fits the
            // selection.
            if (P.Offset > 0) --P.Offset;
            Doc.PlaceCaret(P, 0);
        }
    }
    // The press lands on the caret (one pixel right of it, half its line down), so
    // the menu opens where the user is typing.
    TPoint AtCaret{0, 0};
    if (const TPar* P = Doc.Par(Doc.Caret.Par); P && !P->Lines.empty()) {
        TLine* L = P->Lines[size_t(std::clamp(Doc.Caret.Line, 0, P->LineCount() - 1))];
        if (L && L->Box) {
            const TPoint Origin = L->Box->ToViewPoint(TPoint{0, 0});
            // Line index and offset are both held within the present lines, so a caret that no
            // longer matches the layout still gives a usable point.
            const int32_t Within = std::clamp(Doc.Caret.Offset - L->StartOffset, 0, L->Length);
            AtCaret = TPoint{Origin.X + L->Box->PixelInsets.Left + Doc.ZoomScale(L->OffsetToX(Within)) + 1,
                             Origin.Y + L->Box->PixelInsets.Top + Doc.TwipsToPixelsY(L->Top) + std::max(1, L->PixelHeight() / 2)};
        }
    }
    // The bit is set just around this call: it makes HitTest work in caret mode and keeps
    // RightButtonDown from moving the caret.
    SetBits(msHitCaret);
    RightButtonDown(mkRight, Host.ViewToClient(Doc, AtCaret), false);
    ClearBits(msHitCaret);
}

void TDocMouse::MiddleButtonDown(TPoint Client) {
    if (Doc.IsMouseOperationActive()) CancelMode();
    Host.TakeFocus();
    SetBits(msMiddleScroll);
    // ChooseCursor measures the wheel direction from this point.
    MiddleDownPoint = Client;
    LastClient = Client;
    Capture();
    Host.ShowHandOrigin(Client);
}

void TDocMouse::MiddleButtonUp() { CancelMode(); }

// Ends whatever operation is running without committing it. Code that still needs the bits, as
// LeftButtonUp does, has to copy State() before calling this.
void TDocMouse::CancelMode() {
    // The feedback is refreshed while the table drag bit is still set, before the bits are cleared
    // below.
    if (Has(msTableDrag)) Host.UpdateFeedback();
    EndPicturesFeedback();
    Host.SetAutoScrollTimer(false);
    if (Host.HasMouseCapture()) Host.SetMouseCapture(false);
    ClearBits(ObjectOperationMask | msAutoScroll | msClickToClear | msDropCaretShown | msLinkPending | msHandScroll |
              msMiddleScroll | msDragCopies | msFeedbackBegun | msOleDragOver);
    EndShapeFeedback();
    Host.HideHandOrigin();
    // A drag's "Move to where?" prompt or a picture's size ends with the operation.
    Host.ShowStatusMessage("");
}

void TDocMouse::FocusLost() {
    if (Has(msTableDrag)) Host.UpdateFeedback();
    EndPicturesFeedback();
    // A drag out of the window can take the focus along; its bits must survive, because
    // TextDragStep is still waiting for the result.
    if (!Has(msOleDragOut)) ClearBits(FocusLossClearMask);
    EndShapeFeedback();
    if (Host.HasMouseCapture()) Host.SetMouseCapture(false);
    ClearBits(msDropCaretShown);
    Host.SetAutoScrollTimer(false);
    ClearBits(msAutoScroll);
    Host.HideHandOrigin();
}

// ---------------------------------------------------------------------------
// Auto-scroll and the Easy Hand

bool TDocMouse::CheckAutoScroll(TPoint Client, uint32_t Keys) {
    // Timer and bit start from off on each move, so a pointer that has come back from the edge
    // stops the scrolling.
    Host.SetAutoScrollTimer(false);
    ClearBits(msAutoScroll);
    const TRect R = Host.ViewRect(Doc);
    const int32_t M = 16;
    // The border zone lies inside the view: in a view 800 wide, x below 16 or from 784 up starts
    // scrolling, so it also works when the window fills the screen.
    const bool Outside = Client.X < R.Left + M || Client.X >= R.Right - M || Client.Y < R.Top + M || Client.Y >= R.Bottom - M;
    AutoScrollPoint = Client;
    AutoScrollStart = Host.TickCount();
    // The tick replays the move with these keys, so just the left button and Ctrl are kept, the
    // two that decide how a selection grows.
    AutoScrollKeys = (Keys & mkControl) ? (mkLeft | mkControl) : mkLeft;
    if (Outside && R.Right > R.Left) {
        Host.SetAutoScrollTimer(true);
        SetBits(msAutoScroll);
        return true;
    }
    return false;
}

bool TDocMouse::AutoScrollTick() {
    const TRect R = Host.ViewRect(Doc);
    const int32_t M = 16;
    // Shape moves and drags from outside wait 200 ms near the edge before scrolling, so crossing
    // the edge quickly doesn't move the text.
    if ((Has(msOleDragOver) || Has(msShapeMove)) && Host.TickCount() - AutoScrollStart < 200) return false;
    TPoint Origin = Doc.ScrollOrigin;
    const TPoint P = AutoScrollPoint;
    // Along one axis: a point within M of either edge scrolls that way, faster the
    // farther out it is. The point stays where the pointer is: moving it out with
    // the view made every step half again as long as the last, and a pointer
    // held still below the text flung the view to the end of the document.
    auto Along = [M](int32_t At, int32_t& Scroll, int32_t Low, int32_t High) {
        // The distance counts from the inner edge of the zone: in a view 600 high, a pointer at
        // 610 is 26 past 584 and scrolls by 14.
        if (At < Low + M) Scroll -= AutoScrollStep(Low + M - At);
        else if (At >= High - M) Scroll += AutoScrollStep(At - (High - M));
    };
    Along(P.X, Origin.X, R.Left, R.Right);
    Along(P.Y, Origin.Y, R.Top, R.Bottom);
    ClampTableDragScroll(Origin);
    Doc.ClampScrollPoint(Origin);
    // At the end of the document nothing moves, so the drag isn't replayed either.
    if (Origin.X == Doc.ScrollOrigin.X && Origin.Y == Doc.ScrollOrigin.Y) return false;
    Doc.SetScrollPos(Origin);
    // The drag goes on at the text now under the pointer.
    const uint32_t Start = AutoScrollStart;
    MouseMove(AutoScrollKeys, P, AltDown);
    AutoScrollPoint = P;
    // The replayed move runs CheckAutoScroll, which stamps a new start time. The old one is put
    // back, or the 200 ms wait would begin again after each tick.
    AutoScrollStart = Start;
    return true;
}

void TDocMouse::StartHandScroll(TPoint Client) {
    SetBits(msHandScroll);
    HandOrigin = Doc.ScrollOrigin;
    HandPoint = Client;
    Host.SetCursorNow(crFist);
    Capture();
    Host.PlayEventSound(10040);
}

void TDocMouse::HandScroll(TPoint Client) {
    if (!Has(msHandScroll)) return;
    // Computed from the place where the drag began and not from the last move, so rounding or
    // clamping can't add up. With an origin of 500 pressed at 300, a pointer at 260 gives 540.
    TPoint Origin{HandOrigin.X + HandPoint.X - Client.X, HandOrigin.Y + HandPoint.Y - Client.Y};
    Doc.ClampScrollPoint(Origin);
    if (Origin.X != Doc.ScrollOrigin.X || Origin.Y != Doc.ScrollOrigin.Y) Doc.SetScrollPos(Origin);
}

// ---------------------------------------------------------------------------
// Cursor and hover

int32_t TDocMouse::CaretCursor(const TDocHitInfo& H, bool Plain) const {
    const TCharFormat F = const_cast<TDoc&>(Doc).GetCharFormatAt(H.Pos);
    // An unset italic value counts as upright.
    const bool Italic = F[csItalic] != UnsetInt32 && F[csItalic] != 0;
    switch (Host.MouseMode()) {
    case mmFormatBrush: return Italic ? crFBrItCar : crFBrNormCar;
    case mmHighlight: return Italic ? crHltItCar : crHltNormCar;
    case mmFontColor: return Italic ? crFntClrItCar : crFntClrNormCar;
    case mmPickFormat:
        if (!Plain) return crFmtPick;
        break;
    default: break;
    }
    // Plain is passed while a selection is being dragged; the pick and spotlight cursors are then
    // left out.
    if (!Plain && H.OutsideSpotlight) return crSpotlightCaret;
    return Italic ? crItCar : crIBeam;
}

// Picks the cursor that announces what a press would do, so its order of tests follows
// LeftButtonDown. If a case moves there, it has to move here too. While an operation runs, the
// operation decides and not what lies under the pointer.
int32_t TDocMouse::ChooseCursor(const TDocHitInfo& H, uint32_t Keys) const {
    const uint8_t Mode = Host.MouseMode();
    if (Host.ProgramBusy()) return Host.OtherWindowHasCapture() || Host.HasMouseCapture() ? crNoChange : crArrow;
    if (Has(msMiddleScroll)) {
        const TPoint C = LastClient;
        const int32_t Dy = C.Y - MiddleDownPoint.Y, Dx = C.X - MiddleDownPoint.X;
        // The nine wheel cursors form a grid of three rows and columns. More than 16 pixels off
        // the start counts as a direction: 20 below and 0 aside gives V = 2 and Hz = 1, the eighth
        // cursor. The sideways part is held at the middle when the document fits the width or in
        // fit modes 1 to 4.
        const int32_t V = Dy < -16 ? 0 : Dy > 16 ? 2 : 1;
        int32_t Hz = Dx < -16 ? 0 : Dx > 16 ? 2 : 1;
        if (Doc.DocExtent.Cx <= Doc.ViewSize.Cx || (Doc.FitMode >= 1 && Doc.FitMode <= 4)) Hz = 1;
        return crWheelScroll00 + 3 * V + Hz;
    }
    if (Mode == mmEasyHand) return Has(msHandScroll) ? crFist : crHand;
    if (Mode == mmMagnifier) return crMagnGlass;
    const bool Operation = (State() & ObjectOperationMask) != 0;
    auto ByMode = [&](int32_t Brush, int32_t Highlight, int32_t Colour, int32_t Plain) {
        return Mode == mmFormatBrush ? Brush : Mode == mmHighlight ? Highlight : Mode == mmFontColor ? Colour : Plain;
    };
    auto HandleCursor = [](uint8_t Handle) {
        switch (Handle) {
        // Opposite handles add up to 9 and share a cursor: 1 and 8, 2 and 7, 3 and 6. The rest are
        // the left and right sides.
        case 1: case 8: return int32_t(crSizeNWSE);
        case 2: case 7: return int32_t(crSizeNS);
        case 3: case 6: return int32_t(crSizeNESW);
        default: return int32_t(crSizeWE);
        }
    };
    if (!Operation) {
        if (H.WrapPoint >= 0) {
            const TShape* S = Doc.ShapeSelection.empty() ? nullptr : Doc.ShapeSelection.front();
            // A polygon must keep at least three points, so with just three the delete cursor
            // isn't offered.
            const bool Deletable = S && (!S->Props.HasWrapPolygon() || S->Props.WrapPointCount() > 3);
            return (Keys & mkControl) && Deletable ? crDelWrapPoint : crMoveWrapPoint;
        }
        if (H.WrapSegment) return crAddWrapPoint;
        if (H.OnAnchorMarker) return crSelectPic;
        if (H.ShapeHandle) return HandleCursor(H.ShapeHandle);
        if (H.Shape) return H.OverSelection ? crArrow : crSelectPic;
        if (H.OnTableMoveHandle) return crMoveTable;
        if (H.OnTableSizeHandle) return crSizeNWSE;
        if (H.InsertMarker.Kind != imNone) return crArrow;
        if (H.CellBorder == cbBottom) return crHSplit;
        if (H.CellBorder) return crVSplit;
        if (H.InColumnBand) return ByMode(crFBrSelCol, crHltSelCol, crFntClrSelCol, crSelectTableCol);
        if (H.InCellBand) return ByMode(crFBrSelCell, crHltSelCell, crFntClrSelCell, crSelectTableCell);
        if (H.InRowBand) return ByMode(crFBrSelLine, crHltSelLine, crFntClrSelLine, crSelLine);
    } else {
        if (Has(msDragSelect)) {
            if (DragUnit == duCharacter || DragUnit == duWord || DragUnit == duSentence) return CaretCursor(H, true);
            // Dragging by lines, paragraphs or table units keeps the cursor it started with.
            return crNoChange;
        }
        if (Has(msTextDragPending) && Has(msDropCaretShown)) return Has(msDragCopies) ? crDupText : crDragText;
        if (Has(msShapeMove)) return crMovePic;
        if (Has(msAnchorDrag)) return crMoveAnchor;
        if (Has(msWrapPointDrag)) return crMoveWrapPoint;
        if (Has(msColumnBlock)) return ByMode(crFBrNormArr, crHltNormArr, crFntClrNormArr, crArrow);
        return crNoChange;
    }
    if (H.HasPos() && IsParAccessible(Doc, H.Pos.Par)) {
        if (H.InSelectionBar) {
            if (Mode == mmPickFormat) return crFmtPick;
            if (Mode == mmFormatBrush || Mode == mmHighlight || Mode == mmFontColor)
                return ByMode(crFBrSelLine, crHltSelLine, crFntClrSelLine, crSelLine);
            if (H.OverListLabel) return crSelBul;
            if (H.OnCollapseMarker) return crArrow;
            return crSelLine;
        }
        const bool Ctrl = (Keys & mkControl) != 0;
        // The hand appears when Ctrl and the option agree: Ctrl is held and the option asks for
        // it, or neither is the case. Over a selection it isn't shown, as a press there doesn't
        // count as a link press.
        if (DmOnLink(H) && !Doc.HasSelection() && Ctrl == DmCtrlClickFollows()) return crSystemHand;
        if (H.NoteRefField || H.NoteTextField) return crFootnote;
        if (H.OverSelection) {
            if (Mode == mmPickFormat) return crFmtPick;
            if (H.ObjectHandle) return HandleCursor(H.ObjectHandle);
            return crArrow;
        }
        if (H.OnObject) return crSelectPic;
        if (H.InUrl && Ctrl && !Doc.HasSelection()) return crSystemHand;
        return CaretCursor(H, false);
    }
    // Blank space in a header or footer box still shows a text cursor while one of them is edited,
    // because a press there can switch to that story.
    if (Doc.EditedHeaderFooter && H.Box && H.Page &&
        ((H.Page->HeaderBox && (H.Box == H.Page->HeaderBox || H.Box->HasAncestor(H.Page->HeaderBox))) ||
         (H.Page->FooterBox && (H.Box == H.Page->FooterBox || H.Box->HasAncestor(H.Page->FooterBox)))))
        return Doc.SpotlightActive() ? crSpotlightCaret : crIBeam;
    if (H.InPageTopBand) return (Options.View.Flags & 0x08) ? crShowWhiteSpace : crHideWhiteSpace;
    return crArrow;
}

// Records which heading, table and insert marker lie under the pointer and repaints when one of
// them changes. During an operation the marks stay frozen.
bool TDocMouse::UpdateHover(const TDocHitInfo& H) {
    if (Doc.IsMouseOperationActive()) return false;
    const int32_t Heading = H.HeadingPar ? H.HeadingPar->Index : -1;
    int32_t TablePar = -1, TablePage = -1;
    if (H.TableBox) {
        for (const TBox* C : H.TableBox->Children)
            if (C->Kind == bkCellBox) {
                TDocRange T;
                Doc.GetTableRange(static_cast<const TCellBox*>(C)->CellRange.Start.Par, T);
                // A table is known by the first paragraph of its whole range, found through the
                // first cell box, so all its rows give the same number. The page is kept beside
                // it, since a table may run over several pages.
                TablePar = T.Start.Par;
                break;
            }
        TablePage = H.Page ? H.Page->Index : -1;
    }
    // Most moves change nothing here; returning early spares a repaint for each of them.
    if (Heading == Doc.HoveredHeadingPar && TablePar == Doc.HoveredTablePar && TablePage == Doc.HoveredTablePage &&
        H.InsertMarker == Doc.HoveredInsertMarker)
        return false;
    Doc.HoveredHeadingPar = Heading;
    Doc.HoveredTablePar = TablePar;
    Doc.HoveredTablePage = TablePage;
    Doc.HoveredInsertMarker = H.InsertMarker;
    Host.Repaint();
    return true;
}

} // namespace qv
