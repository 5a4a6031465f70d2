// Editing the command bars with the mouse while the toolbars are customised:
// dragging buttons and value boxes onto, off and along the bar being
// customised (the drop point shown as an inverted line in a snapshot of the
// bar), the rows of a vertical band bar resized at its bottom border, the
// sizing grips of the red sides, and the blue and red border itself.
//
// The drag is the bar's own mouse tracking: the bar that was pressed keeps the
// mouse, finds the bar under the cursor itself and asks it whether it takes
// the drop, so no platform drag session is involved.
#include "commands/BarCustomizing.h"
#include "commands/CommandBar.h"
#include "commands/CommandBarParts.h"
#include "commands/DragCursors.h"

#include "commands/Command.h"
#include "commands/ToolbarImages.h"
#include "commands/ToolbarManager.h"
#include "foundation/Pictures.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <memory>

namespace qv {

// ---------------------------------------------------------------------------
// Shared state

TBarCustomizeState& BarCustomizeState() {
    // Built on the first call, so callers in other source files do not depend on the order in
    // which static objects are initialised.
    static TBarCustomizeState State;
    return State;
}

// The press is just noted here; switching the customised bar is left to whoever reads ClickedBar.
// Presses outside customising and indexes outside 0 to ToolbarBarCount - 1 are ignored.
void SelectBarForCustomizing(int Bar) {
    if (!CommandManager().ToolbarsCustomizing || Bar < 0 || Bar >= ToolbarBarCount) return;
    BarCustomizeState().ClickedBar = Bar;
}

// Returns the list itself, not a copy, so callers edit the active settings in place. An
// EditedBar() of -1 gives nullptr, and so does a missing manager; a caller that got a list may
// therefore use ToolbarManager().
std::vector<int32_t>* EditedBarList(int Bar) {
    if (!ToolbarManagerExists() || Bar < 0 || Bar >= ToolbarBarCount) return nullptr;
    TToolbarSettings& S = ToolbarManager().ActiveSettings();
    auto& Slot = S.BarCommands[size_t(Bar)];
    // A bar without a list of its own gets one filled from BarList, so that an edit starts from
    // the commands now shown. This happens even when the caller just wants the size, as DragOver
    // does.
    if (!Slot) Slot = S.BarList(Bar);
    return &*Slot;
}

namespace {
// Turns a drop index into an insert position. With 5 entries, 3 stays 3 and 5 stays 5, while a
// negative index or 9 becomes 5, which appends.
size_t DcbDropSlot(int32_t DropIndex, size_t Size) {
    return DropIndex < 0 || size_t(DropIndex) > Size ? Size : size_t(DropIndex);
}
} // namespace

void InsertDroppedCommand(std::vector<int32_t>& List, int32_t DropIndex, int32_t Command) {
    List.insert(List.begin() + std::ptrdiff_t(DcbDropSlot(DropIndex, List.size())), Command);
}

// DropIndex counts in the list as it was before the move. An OldIndex outside the list leaves it
// untouched.
void MoveDroppedCommand(std::vector<int32_t>& List, int32_t OldIndex, int32_t DropIndex) {
    if (OldIndex < 0 || size_t(OldIndex) >= List.size()) return;
    size_t To = DcbDropSlot(DropIndex, List.size());
    const int32_t Id = List[size_t(OldIndex)];
    List.erase(List.begin() + OldIndex);
    // Erasing shifts the later entries down by one. In A B C D, moving index 1 to drop index 3
    // erases B, lowers the target to 2 and gives A C B D; without the step B would land behind D.
    if (size_t(OldIndex) < To) --To;
    List.insert(List.begin() + std::ptrdiff_t(std::min(To, List.size())), Id);
}

// An entry dropped before itself or before its follower stays where it is. For OldIndex 2 these
// are drop indexes 2 and 3; if it is the last of 3 entries, an appending drop also becomes 3 and
// counts as no change.
bool DropChangesNothing(int32_t OldIndex, int32_t DropIndex, size_t ListSize) {
    const size_t To = DcbDropSlot(DropIndex, ListSize);
    return OldIndex >= 0 && (To == size_t(OldIndex) || To == size_t(OldIndex) + 1);
}

// The registry behind DcbBarAt, in order of registration. It holds plain pointers, so a bar has to
// be taken out with RegisterCommandBar before it is destroyed.
const std::vector<TCommandBar*>& AllCommandBars() {
    static std::vector<TCommandBar*> Bars;
    return Bars;
}

void RegisterCommandBar(TCommandBar* Bar, bool Add) {
    // The cast is allowed because the vector behind the const reference is not const itself; this
    // keeps the changes to the registry in one function.
    auto& Bars = const_cast<std::vector<TCommandBar*>&>(AllCommandBars());
    if (Add) Bars.push_back(Bar);
    else Bars.erase(std::remove(Bars.begin(), Bars.end(), Bar), Bars.end());
}

// ---------------------------------------------------------------------------
// The drag object

class TCommandBarDragControlObject : public QObject {
public:
    // A guarded pointer, because the bars can be rebuilt while a drag is running; it turns null
    // when the bar is destroyed.
    QPointer<TCommandBar> Source;   // the bar the control stands on
    int32_t Command = 0;
    // The entry's place in the bar's list. The command number alone would not tell two equal
    // entries, such as separators, apart.
    int32_t ListIndex = NoListIndex;
    QPointer<QWidget> Control;      // a value box; nullptr for a button
    // The bar under the cursor at the last move, kept to notice when the drag enters or leaves a
    // bar.
    QPointer<TCommandBar> Over;
    // The answer of the last DragOver; DcbDragFinish drops on the bar when it is set.
    bool Accepted = false;
    int Cursor = 0;
    bool FromPalette() const { return Source && Source->Palette; }
    // 1 "DragText", 2 the default drag cursor, 3 "DragRmv".
    int GetDragCursor(TCommandBar* Target, bool WouldAccept) const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

namespace {

// Owns the single running drag; a null pointer means that nothing is being dragged.
std::unique_ptr<TCommandBarDragControlObject> TheBarDrag;

bool DcbCustomizing() {
    return CommandBarHooks().Customizing();
}

// An overflow bar shows the tail of its parent's list, so both are treated as one bar through the
// parent.
const TCommandBar* DcbMainBar(const TCommandBar* Bar) {
    return Bar->IsOverflowBar && Bar->ParentBar ? Bar->ParentBar : Bar;
}

// The control's bar, its overflow bar, or (for an overflow bar) its parent.
bool DcbRelated(const TCommandBar* A, const TCommandBar* B) {
    return A && B && DcbMainBar(A) == DcbMainBar(B);
}

QRect DcbScreenRect(const QWidget* W) { return QRect(W->mapToGlobal(QPoint(0, 0)), W->size()); }

// The bar under a screen point. A dialog, tool or popup window lying over the
// point hides what is under it.
TCommandBar* DcbBarAt(const QPoint& Global) {
    QWidget* Cover = nullptr;
    // The list of top-level windows says nothing about stacking, so the window type decides: a
    // covering dialog gives way to a later match, while a tool or popup window found first is
    // kept.
    for (QWidget* Top : QApplication::topLevelWidgets()) {
        if (!Top->isVisible() || Top->windowType() == Qt::ToolTip) continue;
        const Qt::WindowType T = Top->windowType();
        if ((T == Qt::Dialog || T == Qt::Tool || T == Qt::Popup) && Top->frameGeometry().contains(Global)) {
            // Overflow windows stand above the dialogs.
            if (!Cover || Cover->windowType() == Qt::Dialog) Cover = Top;
        }
    }
    TCommandBar* Found = nullptr;
    for (TCommandBar* Bar : AllCommandBars()) {
        if (!Bar->isVisible() || Bar->width() <= 0 || Bar->height() <= 0) continue;
        // Under a covering window just its own bars count, so a point on an empty part of a dialog
        // finds no bar even if the main window has one beneath.
        if (Cover && Bar->window() != Cover) continue;
        if (!DcbScreenRect(Bar).contains(Global)) continue;
        // The first registered bar wins, unless an overflow bar also contains the point.
        if (!Found || (Bar->IsOverflowBar && !Found->IsOverflowBar)) Found = Bar;
    }
    return Found;
}

// A dragged control is shown highlighted (checked) while it travels.
void DcbHighlight(TCommandBarDragControlObject& Drag, bool On) {
    if (!Drag.Source) return;
    if (Drag.Control) {
        Drag.Control->setBackgroundRole(On ? QPalette::Highlight : QPalette::Window);
        Drag.Control->setForegroundRole(On ? QPalette::HighlightedText : QPalette::WindowText);
        Drag.Control->update();
        return;
    }
    // The index and the command both have to match. The check state is compared first because
    // DragOver calls this on every move, and an unchanged button needs no repaint.
    for (auto& B : Drag.Source->Buttons)
        if (B->ListIndex == Drag.ListIndex && B->Tag == Drag.Command && B->CheckState != (On ? 1 : 0)) {
            B->CheckState = On ? 1 : 0;
            B->Invalidate();
        }
}

QCursor DcbCursor(int Cursor) {
    switch (Cursor) {
    case 1: return DragTextCursor();
    case 3: return DragRemoveCursor();
    default: return QCursor(Qt::ArrowCursor);
    }
}

// A registered ListChanged runs at once, still inside the mouse event, so callers do this as their
// last step on the bar.
void DcbMarkChanged() {
    if (!ToolbarManagerExists()) return;
    ToolbarManager().ActiveSettings().Customized = true;
    if (BarCustomizeState().ListChanged) BarCustomizeState().ListChanged();
    // The bars are made anew once the mouse event that changed the list is over.
    else QTimer::singleShot(0, qApp, [] { ApplyInterfaceColor(); });
}

// The controls of a bar in list order: value boxes and main halves (with their
// arrow half's width).
struct TDcbControl {
    int Left, Right, Top, Bottom;
    int32_t Index;
};
std::vector<TDcbControl> DcbControls(const TCommandBar& Bar) {
    std::vector<TDcbControl> Out;
    for (const auto& B : Bar.Buttons) {
        // A button and its arrow half are one entry of the list; the arrow half is skipped here
        // and its width added to the main half below.
        if (!B->Visible || B->IsArrowHalf) continue;
        int Right = B->Bounds.Right;
        if (B->HasArrowHalf && B->Paired) Right = std::max(Right, B->Paired->Bounds.Right);
        Out.push_back({B->Bounds.Left, Right, B->Bounds.Top, B->Bounds.Bottom, B->ListIndex});
    }
    for (const TCommandBarComboBox* C : Bar.Combos) {
        // Right and Bottom lie one past the last pixel. A box at 10 with width 20 gets Right 30,
        // where QRect::right() would give 29.
        const QRect G = C->geometry();
        Out.push_back({G.left(), G.left() + G.width(), G.top(), G.top() + G.height(), C->ListIndex});
    }
    // Buttons and value boxes were gathered in two groups. GetDropPosition takes the next element
    // as the next shown entry, which holds only after sorting by list index.
    std::stable_sort(Out.begin(), Out.end(), [](const TDcbControl& A, const TDcbControl& B) { return A.Index < B.Index; });
    return Out;
}

void DcbEndDrag(const QPoint& Global, bool Dropped, bool Cancelled);

// One step of the drag: finds the bar under the cursor, tells the old one that the drag left, asks
// the new one whether it takes the drop, and sets the cursor from the answer.
void DcbDragMove(const QPoint& Global) {
    TCommandBarDragControlObject* Drag = TheBarDrag.get();
    if (!Drag) return;
    TCommandBar* Target = DcbBarAt(Global);
    const bool Entering = Target != Drag->Over;
    // The old bar is told before Over changes, so that it gives up its snapshots and its drop
    // line.
    if (Entering && Drag->Over) Drag->Over->DragLeave();
    Drag->Over = Target;
    Drag->Accepted = Target && Target->DragOver(Target->mapFromGlobal(Global), Entering);
    const int Cursor = Drag->GetDragCursor(Target, Drag->Accepted);
    if (Cursor != Drag->Cursor) {
        Drag->Cursor = Cursor;
        QApplication::changeOverrideCursor(DcbCursor(Cursor));
    }
}

void DcbDragFinish(const QPoint& Global) {
    TCommandBarDragControlObject* Drag = TheBarDrag.get();
    if (!Drag) return;
    // Repeats the move for the release point, so that Over and Accepted fit the place where the
    // button was let go and not the last move event.
    DcbDragMove(Global);
    bool Dropped = false;
    if (Drag->Over && Drag->Accepted) {
        QPointer<TCommandBar> Target = Drag->Over;
        // Leaving first removes the drop line and the snapshots. DragLeave keeps DragFromPalette,
        // which DragDrop still needs.
        Target->DragLeave();
        Target->DragDrop(Target->mapFromGlobal(Global));
        Dropped = true;
    } else if (Drag->Over) {
        Drag->Over->DragLeave();
    }
    DcbEndDrag(Global, Dropped, false);
}

// The end of a drag (the source bar's EndDrag): a command dragged off its bar
// leaves the bar's list.
void DcbEndDrag(const QPoint& Global, bool Dropped, bool Cancelled) {
    // The drag is taken out of TheBarDrag first, so code called during the clean-up sees no
    // running drag and a second call returns at once. The object is destroyed when this function
    // ends.
    std::unique_ptr<TCommandBarDragControlObject> Drag = std::move(TheBarDrag);
    if (!Drag) return;
    qApp->removeEventFilter(Drag.get());
    QApplication::restoreOverrideCursor();
    if (Drag->Source) Drag->Source->ForgetPress();
    // After a normal release DcbDragFinish has already called DragLeave; a cancelled drag still
    // shows its line.
    if (Drag->Over && Cancelled) Drag->Over->DragLeave();
    DcbHighlight(*Drag, false);
    // The entry stays in its list after an accepted drop, which has already changed the list,
    // after a cancel, and when the source bar is gone. A palette command has no entry to remove.
    if (Dropped || Drag->FromPalette() || Cancelled || !Drag->Source) return;
    // A release on the entry's own bar or its overflow part, where the drop was refused, leaves
    // the list as it is.
    if (DcbRelated(DcbBarAt(Global), Drag->Source)) return;
    const int Bar = Drag->Source->EditedBar();
    std::vector<int32_t>* List = EditedBarList(Bar);
    // The index was taken when the drag began, so it is checked against the list's present size
    // before erasing.
    if (!List || Drag->ListIndex < 0 || size_t(Drag->ListIndex) >= List->size()) return;
    List->erase(List->begin() + Drag->ListIndex);
    DcbMarkChanged();
}

int DcbRound(double V) { return int(std::nearbyint(V)); }   // halves to even

} // namespace

// An accepted drop gives 1. Otherwise the palette and the two parts of the source bar give 2, and
// any other place, including no bar at all, gives 3.
int TCommandBarDragControlObject::GetDragCursor(TCommandBar* Target, bool WouldAccept) const {
    if (WouldAccept) return 1;
    if (Target && (Target->Palette || DcbRelated(Target, Source))) return 2;
    return 3;
}

// Installed on the application by StartDrag, so Escape is caught whichever widget has the focus.
// Returning true keeps the key from going further, for example to a dialog that would close on it.
bool TCommandBarDragControlObject::eventFilter(QObject*, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
        // This destroys the filter object itself, so no member may be used after the call.
        CancelBarDrag();
        return true;
    }
    return false;
}

TCommandBarDragControlObject* ActiveBarDrag() { return TheBarDrag.get(); }

int CurrentBarDragCursor() { return TheBarDrag ? TheBarDrag->Cursor : 0; }

void CancelBarDrag() {
    if (TheBarDrag) DcbEndDrag(QCursor::pos(), false, true);
}

// ---------------------------------------------------------------------------
// The bar's side

bool TCommandBar::BeingCustomized() const {
    const TCommandBar* Main = DcbMainBar(this);
    return DcbCustomizing() && Main->Customisable && Main->Tag == BarCustomizeState().CustomizedBar;
}

bool TCommandBar::CustomiseLook() const { return Palette || BeingCustomized(); }

int TCommandBar::EditedBar() const { return BeingCustomized() ? DcbMainBar(this)->Tag : -1; }

// Maps a point of the bar to the list index to insert before and the place of the marker line.
// Callers read an Index of -1 as no drop.
TCommandBar::TDropPosition TCommandBar::GetDropPosition(QPoint Pt) const {
    TDropPosition R;
    if (!rect().contains(Pt)) return R;
    const TToolbarMetrics M = CurrentToolbarMetrics();
    const int Step = M.ButtonSize + M.Gap;
    // Finds the row from the height. With ButtonSize 24 and Gap 2 a step is 26, so y 30 gives (30
    // - 2) / 26 = 1 and RowTop 28. Points above or below the rows count to the first or last row,
    // and a RowsUsed of 0 is taken as one row.
    const int Row = std::clamp((Pt.y() - M.Gap) / std::max(1, Step), 0, std::max(1, RowsUsed) - 1);
    const int RowTop = M.Gap + Row * Step;
    R.Index = NoListIndex;
    R.Marker = QPoint(M.Gap, RowTop);
    const std::vector<TDcbControl> Controls = DcbControls(*this);
    int Best = -1, BestDistance = INT_MAX;
    // Runs from the end and replaces the best just on a smaller distance, so of two equally near
    // controls the later one in the list wins.
    for (int I = int(Controls.size()) - 1; I >= 0; --I) {
        const TDcbControl& C = Controls[size_t(I)];
        const int Centre = (C.Top + C.Bottom) / 2;
        // A control belongs to the row that contains its vertical centre, so boxes of a different
        // height than the buttons are still found.
        if (Centre < RowTop || Centre > RowTop + M.ButtonSize) continue;
        const int X = Pt.x();
        const int Distance = X >= C.Left && X < C.Right ? 0 : std::min(std::abs(X - C.Left), std::abs(X - C.Right));
        if (Distance < BestDistance) {
            BestDistance = Distance;
            Best = I;
        }
    }
    if (Best >= 0) {
        const TDcbControl& C = Controls[size_t(Best)];
        // The nearer edge decides. For a control from 10 to 30, x 19 is 9 from the left and 11
        // from the right and drops before it; x 20 is the exact middle and drops after it.
        if (Pt.x() - C.Left < C.Right - Pt.x()) {
            R.Marker = QPoint(C.Left - M.Gap / 2, RowTop);
            R.Index = C.Index;
        } else {
            R.Marker = QPoint(C.Right + M.Gap / 2, RowTop);
            // Uses the index of the next shown control instead of adding one, because entries that
            // are not visible may lie between them. Behind the last control it stays NoListIndex,
            // which appends unless an overflow bar follows.
            R.Index = size_t(Best) + 1 < Controls.size() ? Controls[size_t(Best) + 1].Index : NoListIndex;
        }
    }
    // A drop after the visible rows goes before the first hidden command.
    if (R.Index == NoListIndex)
        if (TCommandBar* Over = OverflowBar(); Over && !IsOverflowBar) {
            const std::vector<TDcbControl> Hidden = DcbControls(*Over);
            if (!Hidden.empty()) R.Index = Hidden.front().Index;
        }
    return R;
}

void TCommandBar::StartDrag(int32_t Command, int32_t ListIndex, QWidget* Control) {
    if (TheBarDrag) return;
    TheBarDrag = std::make_unique<TCommandBarDragControlObject>();
    TheBarDrag->Source = this;
    TheBarDrag->Command = Command;
    TheBarDrag->ListIndex = ListIndex;
    TheBarDrag->Control = Control;
    // Has to match the override cursor set below, since DcbDragMove changes the cursor when the
    // number differs. The override is undone in DcbEndDrag, so the two calls must stay paired.
    TheBarDrag->Cursor = 2;
    qApp->installEventFilter(TheBarDrag.get());
    QApplication::setOverrideCursor(DcbCursor(2));
    HideExtHint();
    DcbHighlight(*TheBarDrag, true);
}

// Called for each move over the bar. Just the bar being customised answers; it also prepares the
// picture with the drop line in Snapshot2.
bool TCommandBar::DragOver(QPoint Pt, bool Entering) {
    TCommandBarDragControlObject* Drag = TheBarDrag.get();
    if (!Drag || !DcbCustomizing() || !BeingCustomized()) return false;
    // Done before the snapshot is taken, so that the dragged control appears highlighted in it.
    DcbHighlight(*Drag, true);
    if (Entering || Snapshot1.isNull()) {
        // The marker state is cleared before grab(), which paints the bar anew; otherwise an old
        // drop line could get into the clean snapshot.
        Snapshot2 = QImage();
        DragInside = false;
        // Format_RGB32 has four bytes per pixel, which the QRgb access to the scan lines below
        // relies on.
        Snapshot1 = grab().toImage().convertToFormat(QImage::Format_RGB32);
        DragFromPalette = Drag->FromPalette();
        DragFromThisBar = DcbRelated(Drag->Source, this);
    }
    const TDropPosition Drop = GetDropPosition(Pt);
    bool Accept = false;
    if (Drop.Index != -1) {
        if (DragFromPalette) {
            Accept = true;
        } else if (DragFromThisBar) {
            const std::vector<int32_t>* List = EditedBarList(EditedBar());
            // A command of this bar, or of its overflow part, is accepted only where the drop
            // would change the order. A drag that began on an unrelated bar stays refused.
            Accept = List && !DropChangesNothing(Drag->ListIndex, Drop.Index, List->size());
        }
    }
    if (Accept) {
        // Each move starts from the clean Snapshot1, so the line of the previous move disappears
        // without being undone.
        Snapshot2 = Snapshot1.copy();
        const int H = CurrentToolbarMetrics().ButtonSize;
        for (int Y = Drop.Marker.y(); Y < Drop.Marker.y() + H; ++Y) {
            if (Y < 0 || Y >= Snapshot2.height()) continue;
            auto* Line = reinterpret_cast<QRgb*>(Snapshot2.scanLine(Y));
            for (int X = Drop.Marker.x(); X < Drop.Marker.x() + 2; ++X)
                if (X >= 0 && X < Snapshot2.width()) Line[X] ^= 0x00FFFFFF;
        }
        DragInside = true;
    } else {
        Snapshot2 = QImage();
        DragInside = false;
    }
    update();
    return Accept;
}

// Dropping Snapshot1 also makes the next DragOver take a new one, so a changed bar is not shown in
// its old state.
void TCommandBar::DragLeave() {
    DragInside = false;
    Snapshot1 = QImage();
    Snapshot2 = QImage();
    update();
}

void TCommandBar::DragDrop(QPoint Pt) {
    TCommandBarDragControlObject* Drag = TheBarDrag.get();
    if (!Drag) return;
    // Worked out again from the release point; the drag source flags come from the last time
    // DragOver took a snapshot.
    const TDropPosition Drop = GetDropPosition(Pt);
    const int Bar = EditedBar();
    std::vector<int32_t>* List = EditedBarList(Bar);
    if (Drop.Index == -1 || !List) return;
    TToolbarSettings& S = ToolbarManager().ActiveSettings();
    if (DragFromPalette) {
        InsertDroppedCommand(*List, Drop.Index, Drag->Command);
        // A bar narrower than its widest entry grows to it.
        const int Stored = S.BarWidths[size_t(Bar)] != 0 ? S.BarWidths[size_t(Bar)] : S.DefaultBarWidth(Bar);
        const int Min = S.MinBarWidth(Bar);
        if (Stored < Min) S.BarWidths[size_t(Bar)] = Min;
    } else {
        MoveDroppedCommand(*List, Drag->ListIndex, Drop.Index);
    }
    DcbMarkChanged();
}

// The lowest 3 pixels without the 3 at either end, which belong to the side borders. On a bar 100
// wide and 60 high that is x 3 to 96 and y 57 to 59.
bool TCommandBar::OnRowResizeStrip(QPoint P) const {
    return VerticalBand && !IsOverflowBar && P.x() >= 3 && P.x() < width() - 3 && P.y() >= height() - 3 && P.y() < height();
}

// Tests the 3 pixels at the side that can be dragged, over the full height: the left side for a
// Leftwards frame, otherwise the right.
bool TCommandBar::OnSizeFrame(QPoint P) const {
    if (!SizeFrame.Active || P.y() < 0 || P.y() >= height()) return false;
    return SizeFrame.Leftwards ? P.x() >= 0 && P.x() < 3 : P.x() >= width() - 3 && P.x() < width();
}

void TCommandBar::PaintCustomizeBorder(QPainter& P) {
    const QColor Blue(0, 0, 255), Red(255, 0, 0);
    const int W = width(), H = height();
    // The colour number holds red in its lowest byte: 0x00112233 gives red 0x33, green 0x22 and
    // blue 0x11.
    const QColor Back = QColor(int(BarBackgroundColor() & 0xFF), int((BarBackgroundColor() >> 8) & 0xFF),
                               int((BarBackgroundColor() >> 16) & 0xFF));
    if (VerticalBand) {
        if (IsOverflowBar) {
            P.setPen(Blue);
            // drawRect draws its right and bottom edges at start plus size, so for W 100 the outer
            // outline runs from 1 to 98 and the next from 2 to 97; together they make a frame two
            // pixels thick.
            P.drawRect(1, 1, W - 3, H - 3);
            P.drawRect(2, 2, W - 5, H - 5);
            return;
        }
        P.fillRect(0, 1, W, 2, Blue);
        // Red marks the borders that can be dragged: the bottom for the rows, and one side for the
        // width, the left one when Alignment is 2.
        P.fillRect(0, H - 3, W, 2, Red);
        P.fillRect(0, 1, 2, H - 2, Alignment == 2 ? Red : Blue);
        P.fillRect(W - 2, 1, 2, H - 2, Alignment == 2 ? Blue : Red);
        P.fillRect(QRect(3, 3, W - 6, H - 6), Back);
        return;
    }
    const bool Joined = Expanded && OverflowBar() && OverflowBar()->height() > 0;
    P.fillRect(0, 0, W, 3, Blue);
    // While the overflow part is open, the bottom strip of the main bar gets the background
    // colour, so the frame stays open towards it.
    if (!IsOverflowBar || !Joined) P.fillRect(0, H - 3, W, 3, Joined ? Back : Blue);
    P.fillRect(0, 0, 3, H, SizesLeftwards ? Red : Blue);
    // The right side of the BarHelp bar stays blue, so it shows no red grip there.
    P.fillRect(W - 3, 0, 3, H, SizesLeftwards || Tag == BarHelp ? Blue : Red);
    P.fillRect(QRect(3, 3, W - 6, H - (Joined ? 3 : 6)), Back);
}

// ---------------------------------------------------------------------------
// Mouse

bool TCommandBar::BeginCustomPress(QWidget* Control, QPoint BarPoint, const QPoint& Global) {
    int32_t Command = 0, Index = NoListIndex;
    if (auto* Combo = dynamic_cast<TCommandBarComboBox*>(Control)) {
        Command = Combo->Tag;
        Index = Combo->ListIndex;
    } else {
        TCommandBarButton* B = ButtonAt(BarPoint);
        // Pressing the arrow half picks up the whole button, as the pair is one entry of the list.
        if (B && B->IsArrowHalf && B->Paired) B = B->Paired;
        if (!B) return false;
        Command = B->Tag;
        Index = B->ListIndex;
        Control = nullptr;
    }
    FPressed = true;
    FPressCommand = Command;
    FPressIndex = Index;
    FPressControl = Control;
    FPressPoint = Global;
    return true;
}

void TCommandBar::CustomMove(const QPoint& Global) {
    // A small shake during a click does not start a drag. When one starts, the next statement
    // handles the same position at once, so the cursor is right from the first move.
    if (FPressed && !TheBarDrag && (Global - FPressPoint).manhattanLength() >= QApplication::startDragDistance())
        StartDrag(FPressCommand, FPressIndex, FPressControl);
    if (TheBarDrag && TheBarDrag->Source == this) DcbDragMove(Global);
}

void TCommandBar::EndSizing() {
    // The frame's handler may rebuild the bar: everything is read before it runs.
    const std::function<void(int)> Dropped = FSizing ? FSizing->Dropped : nullptr;
    const int Width = FSizingWidth;
    // The sizing state is cleared before the handler runs, and no member is used after it, since
    // the handler may destroy this bar.
    FSizing = nullptr;
    FSizingTarget = nullptr;
    QToolTip::hideText();
    if (Dropped) Dropped(Width);
}

void TCommandBar::CustomRelease(const QPoint& Global) {
    FPressed = false;
    if (TheBarDrag && TheBarDrag->Source == this) DcbDragFinish(Global);
}

void TCommandBar::PlaceResizeLine() {
    QWidget* Top = window();
    if (!FResizeLineWidget) {
        // A child of the window instead of the bar, because a bar would clip the line as soon as
        // it is dragged below its bottom edge.
        FResizeLineWidget = new QWidget(Top);
        FResizeLineWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
        FResizeLineWidget->setAutoFillBackground(true);
        QPalette Pal = FResizeLineWidget->palette();
        Pal.setColor(QPalette::Window, Qt::black);
        FResizeLineWidget->setPalette(Pal);
    }
    // ResizeLine is a screen height, so it stays valid while the mouse moves; it is converted to
    // window coordinates just for placing the line.
    const QPoint At = Top->mapFromGlobal(QPoint(mapToGlobal(QPoint(0, 0)).x(), ResizeLine));
    FResizeLineWidget->setGeometry(At.x(), At.y(), width(), 2);
    FResizeLineWidget->show();
    FResizeLineWidget->raise();
}

void TCommandBar::mousePressEvent(QMouseEvent* Event) {
    if (!DcbCustomizing()) {
        TButtonHost::mousePressEvent(Event);
        return;
    }
    const TCommandBar* Main = DcbMainBar(this);
    if (Main->Customisable) SelectBarForCustomizing(Main->Tag);
    const QPoint P = Event->position().toPoint();
    const QPoint Global = Event->globalPosition().toPoint();
    if (Event->button() == Qt::LeftButton) {
        // The row strip and the sizing frame are tested before the buttons, so that a press on a
        // border does not pick up a command.
        if (BeingCustomized() && OnRowResizeStrip(P)) {
            RowResizeActive = true;
            // The offset from the cursor to the line. With height 80 and a press at 78 it is -1,
            // so adding it to y gives 77, the line's place, and the line does not jump when the
            // drag begins.
            ResizeGrab = height() - P.y() - 3;
            ResizeLine = mapToGlobal(QPoint(0, 0)).y() + height() - 3;
            PlaceResizeLine();
            return;
        }
        if (BeingCustomized() && OnSizeFrame(P)) {
            FSizing = &SizeFrame;
            FSizingTarget = this;
            // A frame of kind 4 runs down the bar and its overflow part: a drag on
            // either part sizes the bar, from the bar's own width.
            const bool Joined = SizeFrame.Kind == 4 && IsOverflowBar && ParentBar;
            FSizingStartWidth = FSizingWidth = Joined ? ParentBar->width() : width();
            FSizingStartX = Global.x();
            return;
        }
        if (CustomiseLook() && BeginCustomPress(nullptr, P, Global)) return;
    }
    if (Main->Customisable || Palette) return;   // nothing runs while customising
    TButtonHost::mousePressEvent(Event);
}

void TCommandBar::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint P = Event->position().toPoint();
    const QPoint Global = Event->globalPosition().toPoint();
    if (RowResizeActive) {
        const TToolbarMetrics M = CurrentToolbarMetrics();
        const double Step = M.ButtonSize + M.Gap;
        const int Top = mapToGlobal(QPoint(0, 0)).y();
        const int Current = DcbRound((ResizeLine - Top - M.Gap) / Step);
        // The line moves in whole rows. With ButtonSize 24 and Gap 2, a height of 85 gives 83 / 26
        // = 3.19, so 3 rows, and the line goes to 2 + 78 - 2 = 78 below the top. Measured back,
        // (78 - 2) / 26 = 2.92 is 3 again. At least one row remains.
        const int Rows = std::max(1, DcbRound((P.y() + ResizeGrab - M.Gap) / Step));
        if (Rows != Current) {
            ResizeLine = Top + M.Gap + int(Rows * Step) - 2;
            PlaceResizeLine();
        }
        return;
    }
    if (FSizing) {
        const int Delta = Global.x() - FSizingStartX;
        // On a Leftwards frame moving left widens the bar: from 200, a move of -30 gives 230. The
        // upper limit is raised to Min when Max is smaller, because std::clamp needs ordered
        // limits.
        FSizingWidth = std::clamp(FSizingStartWidth + (FSizing->Leftwards ? -Delta : Delta), FSizing->Min,
                                  std::max(FSizing->Min, FSizing->Max));
        QToolTip::showText(Global, QString("%1 pixels").arg(FSizingWidth), this);
        return;
    }
    if (FPressed || (TheBarDrag && TheBarDrag->Source == this)) {
        CustomMove(Global);
        return;
    }
    if (DcbCustomizing() && BeingCustomized()) {
        if (OnRowResizeStrip(P) && !QWidget::mouseGrabber()) setCursor(Qt::SizeVerCursor);
        else if (OnSizeFrame(P)) setCursor(Qt::SizeHorCursor);
        else unsetCursor();
    }
    TButtonHost::mouseMoveEvent(Event);
}

void TCommandBar::mouseReleaseEvent(QMouseEvent* Event) {
    const QPoint Global = Event->globalPosition().toPoint();
    if (RowResizeActive) {
        RowResizeActive = false;
        if (FResizeLineWidget) FResizeLineWidget->hide();
        const TToolbarMetrics M = CurrentToolbarMetrics();
        const int Top = mapToGlobal(QPoint(0, 0)).y();
        // Counted from the line and not from the mouse, so the bar gets the rows the line last
        // showed.
        const int Rows = std::max(1, DcbRound((ResizeLine - Top - M.Gap) / double(M.ButtonSize + M.Gap)));
        if (BarCustomizeState().SetBarRows) BarCustomizeState().SetBarRows(Tag, Rows);
        return;
    }
    if (FSizing) {
        EndSizing();
        return;
    }
    if (FPressed || (TheBarDrag && TheBarDrag->Source == this)) {
        CustomRelease(Global);
        return;
    }
    TButtonHost::mouseReleaseEvent(Event);
}

void TCommandBar::mouseDoubleClickEvent(QMouseEvent* Event) {
    const QPoint P = Event->position().toPoint();
    if (DcbCustomizing() && BeingCustomized() && Event->button() == Qt::LeftButton) {
        if (OnRowResizeStrip(P)) {
            if (BarCustomizeState().ResetBarRows) BarCustomizeState().ResetBarRows(Tag);
            return;
        }
        if (OnSizeFrame(P)) {
            // The handler is copied before the call, because resetting the width may rebuild the
            // bar and destroy the frame that holds it.
            const std::function<void()> Reset = SizeFrame.DoubleClicked;
            if (Reset) Reset();
            return;
        }
    }
    TButtonHost::mouseDoubleClickEvent(Event);
}

// Takes the mouse events of this bar's value boxes while customising, so that a box is dragged or
// sized instead of opened. Other events, and other objects, go to the base class.
bool TCommandBar::eventFilter(QObject* Watched, QEvent* Event) {
    auto* Combo = dynamic_cast<TCommandBarComboBox*>(Watched);
    if (!Combo || Combo->Bar != this || !DcbCustomizing()) return TButtonHost::eventFilter(Watched, Event);
    const QEvent::Type T = Event->type();
    if (T != QEvent::MouseButtonPress && T != QEvent::MouseMove && T != QEvent::MouseButtonRelease &&
        T != QEvent::MouseButtonDblClick)
        return TButtonHost::eventFilter(Watched, Event);
    auto* Mouse = static_cast<QMouseEvent*>(Event);
    const QPoint Local = Mouse->position().toPoint();
    const QPoint Global = Mouse->globalPosition().toPoint();
    const bool OnEdge = Combo->SizeFrame.Active && Local.x() >= Combo->width() - 4;
    switch (T) {
    case QEvent::MouseButtonPress: {
        const TCommandBar* Main = DcbMainBar(this);
        if (Main->Customisable) SelectBarForCustomizing(Main->Tag);
        // Presses with another button are swallowed on customisable bars and the palette, so they
        // have no effect on the box.
        if (Mouse->button() != Qt::LeftButton || !CustomiseLook()) return Main->Customisable || Palette;
        if (OnEdge) {
            FSizing = &Combo->SizeFrame;
            FSizingTarget = Combo;
            FSizingStartWidth = FSizingWidth = Combo->width();
            FSizingStartX = Global.x();
            return true;
        }
        BeginCustomPress(Combo, Combo->geometry().topLeft() + Local, Global);
        return true;
    }
    case QEvent::MouseMove:
        if (FSizing) {
            const int Delta = Global.x() - FSizingStartX;
            // A value box is sized at its right edge, so unlike in mouseMoveEvent the direction
            // needs no check.
            FSizingWidth = std::clamp(FSizingStartWidth + Delta, FSizing->Min, std::max(FSizing->Min, FSizing->Max));
            QToolTip::showText(Global, QString("%1 pixels").arg(FSizingWidth), Combo);
        } else if (FPressed || (TheBarDrag && TheBarDrag->Source == this)) {
            CustomMove(Global);
        } else {
            Combo->setCursor(OnEdge ? Qt::SizeHorCursor : Qt::ArrowCursor);
        }
        return CustomiseLook();
    case QEvent::MouseButtonRelease:
        if (FSizing) {
            EndSizing();
            return true;
        }
        if (FPressed || (TheBarDrag && TheBarDrag->Source == this)) CustomRelease(Global);
        return CustomiseLook();
    case QEvent::MouseButtonDblClick:
        if (OnEdge && CustomiseLook()) {
            // Copied for the same reason as in mouseDoubleClickEvent: the reset may destroy the
            // box and its frame.
            const std::function<void()> Reset = Combo->SizeFrame.DoubleClicked;
            if (Reset) Reset();
            return true;
        }
        return CustomiseLook();
    default: break;
    }
    return TButtonHost::eventFilter(Watched, Event);
}

// ---- The drag cursors ----

namespace {

// A cursor picture with the colour of its bottom-right pixel transparent, its hot
// spot at the top-left corner; the toolkit's own shape when the picture is missing.
QCursor DcLoadCursor(const char* Name, Qt::CursorShape Fallback) {
    QImage Image;
    try {
        const TResourceData Data = GetResourceData(Name, "PNG");
        Image.loadFromData(Data.Data, int(Data.Size), "PNG");
    } catch (const std::exception&) {
        // A picture that cannot be fetched, and below one that cannot be decoded, gives the
        // toolkit's shape, so the drag still has a cursor.
        return QCursor(Fallback);
    }
    if (Image.isNull()) return QCursor(Fallback);
    Image = Image.convertToFormat(QImage::Format_ARGB32);
    // Read after the conversion, so the key and the pixels are compared in the same format. Pixels
    // of this colour anywhere in the picture become transparent, not just those around the edge.
    const QRgb Key = Image.pixel(Image.width() - 1, Image.height() - 1);
    for (int Y = 0; Y < Image.height(); ++Y) {
        QRgb* Row = reinterpret_cast<QRgb*>(Image.scanLine(Y));
        for (int X = 0; X < Image.width(); ++X)
            if (Row[X] == Key) Row[X] = 0;
    }
    return QCursor(QPixmap::fromImage(Image), 0, 0);
}

} // namespace

QCursor DragTextCursor() {
    // Loaded at the first use and kept. This has to happen after the application object exists,
    // because QPixmap needs it.
    static const QCursor Cursor = DcLoadCursor("DRAGTEXT", Qt::DragMoveCursor);
    return Cursor;
}

QCursor DragRemoveCursor() {
    static const QCursor Cursor = DcLoadCursor("DRAGRMV", Qt::ForbiddenCursor);
    return Cursor;
}

} // namespace qv
