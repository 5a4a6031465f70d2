// The document window's parts around its view: the rulers (placed beside the
// view, refreshed from the document, their drag guides drawn through the view),
// the split view's picture pane and bar, and the window's side of the split view
// (the hooks the document calls while it switches and draws panes).
#include "layout/DocFormPanes.h"

#include "commands/Command.h"
#include "commands/CommandIds.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/Colors.h"
#include "foundation/ScrollControlsW.h"
#include "foundation/ServiceBitmap.h"
#include "layout/DocForm.h"
#include "layout/Painting.h"
#include "layout/RulerBar.h"
#include "layout/SplitView.h"
#include "platform/GdiQt.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace qv {

namespace {

// The split commands the bar runs.
constexpr int32_t PanesCloseSplitCommand = 8128;
// The valued command of the Tabs dialog (its value: the tab index).
constexpr int32_t PanesTabsDialogCommand = 209100;

// The right and bottom edges are exclusive, so {10, 5, 110, 25} becomes 100 wide and 20 high at
// (10, 5). An inverted rectangle gets size zero instead of a negative one.
QRect PanesQRect(const TRect& R) { return QRect(R.Left, R.Top, std::max(0, R.Right - R.Left), std::max(0, R.Bottom - R.Top)); }

QColor PanesColor(TColor C) { return QColor(GetRValue(C), GetGValue(C), GetBValue(C)); }

// The window's background where no document is painted (as the window's own paint).
const QColor PanesGrey(0xF0, 0xF0, 0xF0);

// Only the Tabs dialog command receives Argument, handed over by address as its value; for every
// other command the argument is dropped.
void PanesRulerCommand(int32_t Id, int32_t Argument) {
    if (Id == PanesTabsDialogCommand) CommandManager().ExecuteValuedCommand(Id, &Argument);
    else CommandManager().ExecuteCommand(Id);
}

// The picture of the pane being drawn: the document's view already lies at the
// bitmap's origin; it moves to its place inside the pane, and the pane's rulers
// and scroll bars are painted around it, so the bitmap holds the whole pane with
// the pane's top-left corner at its origin.
void PanesPaintControls(TDoc& Doc, TServiceBitmap& Bitmap) {
    TDocForm* F = Doc.Window;
    if (!F || !Bitmap.DIB) return;
    // Pending drawing must reach the bitmap before its pixels are read and painted directly.
    Bitmap.DC.Flush();
    QImage& Image = BitmapImage(*Bitmap.DIB);
    // Form coordinates minus Origin give bitmap coordinates: with DocArea.Left at 100 and
    // ViewRect.Left at 118, the view is drawn at x = 18.
    const QPoint Origin(F->DocArea.Left, F->DocArea.Top);
    // A separate copy is needed because the grey fill below overwrites the same image the view is
    // taken from.
    const QImage View = Image.copy(0, 0, F->ViewWidth, F->ViewHeight);
    QPainter Painter(&Image);
    Painter.fillRect(PanesQRect(F->DocArea).translated(-Origin), PanesGrey);
    Painter.drawImage(QPoint(F->ViewRect.Left, F->ViewRect.Top) - Origin, View);
    // Hidden parts are skipped and leave the grey or the view showing. Visibility is asked
    // relative to the form, so it does not depend on the form itself being on screen.
    QWidget* Parts[] = {F->Ruler, F->VerRuler, F->VertScrollBar, F->HorzScrollBar};
    for (QWidget* Part : Parts)
        if (Part && Part->isVisibleTo(F)) Part->render(&Painter, Part->pos() - Origin);
}

// The size of the inactive pane moved to the origin, matching the bitmap whose top-left corner is
// the pane's corner. It is empty when the document has no window.
TRect PanesPictureRect(TDoc& Doc) {
    TDocForm* F = Doc.Window;
    if (!F) return TRect{};
    const TRect& R = F->InactivePaneRect;
    return TRect{0, 0, R.Right - R.Left, R.Bottom - R.Top};
}

// The hooks capture nothing and find the window through Doc.Window at each call, so a single set
// serves all documents and installing it again for another form is harmless. A document without a
// window makes them do nothing.
void InstallPaneHooks() {
    TSplitViewHooks H;
    H.RefreshLayout = [](TDoc& Doc) {
        if (TDocForm* F = Doc.Window) F->RefreshLayout();
    };
    H.InvalidateWindow = [](TDoc& Doc) {
        TDocForm* F = Doc.Window;
        if (!F) return;
        F->InvalidateView();
        QWidget* Parts[] = {F->InactivePane, F->SplitBar};
        for (QWidget* Part : Parts)
            if (Part) Part->update();
        if (F->Ruler) F->Ruler->Repaint();
        if (F->VerRuler) F->VerRuler->Repaint();
    };
    H.UpdateCaretWanted = [](TDoc& Doc) {
        TDocForm* F = Doc.Window;
        // A form without the keyboard focus leaves the caret alone.
        if (!F || !F->hasFocus()) return;
        F->UpdateCaretWanted();
        F->SyncCaretVisibility();
    };
    H.PaintPaneControls = PanesPaintControls;
    H.InactivePaneRect = PanesPictureRect;
    H.ExecuteCommand = [](int32_t Id) { CommandManager().ExecuteCommand(Id); };
    SetSplitViewHooks(H);
    // Starts from the hooks already set, so that only CloseSplitView is replaced and the others
    // stay in place.
    TDocWindowHooks W = DocWindowHooks();
    // The toggle would open a split that is closed; the test makes this hook close only.
    W.CloseSplitView = [](TDoc& Doc) {
        if (SplitOpen(Doc)) Doc.ToggleSplitView();
    };
    SetDocWindowHooks(W);
}

} // namespace

// ---------------------------------------------------------------------------
// Feedback overlay

bool GuideDotAt(int32_t Step, bool Sparse) {
    // The pattern repeats every 8 pixels. Sparse lights steps 0 and 4, an even one in four; the
    // other lights 0, 2 and 4 and leaves a gap at 6. Step 12 gives 12 & 7 = 4 and is lit in both,
    // step 14 gives 6 and is dark in both.
    const int32_t M = Step & 7;
    return Sparse ? (M == 0 || M == 4) : (M == 0 || M == 2 || M == 4);
}

// The overlay lies above the form's other children, so it must let the mouse through and must not
// paint a background, or it would block and cover what is beneath. It stays hidden until it has
// rectangles or lines to show.
TPaneFeedback::TPaneFeedback(QWidget* Parent) : QWidget(Parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void TPaneFeedback::Clear() {
    Rects.clear();
    Lines.clear();
    hide();
}

void TPaneFeedback::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    // White in difference mode inverts: the feedback shows on any colour.
    Painter.setCompositionMode(QPainter::CompositionMode_Difference);
    const QColor White(255, 255, 255);
    // A channel value of 200 turns into 55, and a second mark on the same pixel turns it back to
    // 200, so overlapping marks cancel each other out.
    for (const TRect& R : Rects) Painter.fillRect(PanesQRect(R), White);
    // The dots are counted from the line's own start, and To is exclusive.
    for (const TLine& L : Lines)
        for (int32_t P = L.From; P < L.To; ++P)
            if (GuideDotAt(P - L.From, L.Sparse)) Painter.fillRect(L.Vertical ? QRect(L.At, P, 1, 1) : QRect(P, L.At, 1, 1), White);
}

// ---------------------------------------------------------------------------
// The inactive pane

TSVInactivePane::TSVInactivePane(TDocForm& Form) : QWidget(&Form), FForm(Form) {
    // The picture never takes the keyboard focus; a click hands it to the form instead.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
}

void TSVInactivePane::dragEnterEvent(QDragEnterEvent* Event) {
    // A drag arriving over the picture makes it the live pane; the drop itself
    // goes to the live view now under the pointer.
    if (FForm.CanServeInput() && SplitOpen(*FForm.Doc)) FForm.Doc->SwitchPane(false);
    Event->ignore();
}

void TSVInactivePane::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    if (!FForm.CanServeInput()) {
        Painter.fillRect(rect(), PanesGrey);
        return;
    }
    TDoc& Doc = *FForm.Doc;
    // Nothing is drawn while the split is being rearranged, and Qt does not erase an opaque widget
    // beforehand.
    if (Doc.Switch(dsSplitRearranging)) return;
    if (Doc.Switch(dsInactivePaneStale) && SplitOpen(Doc) && !FRedrawQueued) {
        // Drawing the picture re-arranges the window, which a paint must not do:
        // it runs as soon as this paint is over.
        FRedrawQueued = true;
        // Passing this as the timer's context drops the call if the pane is deleted first. The
        // conditions are tested again inside because the split may have been closed or the
        // document gone by the time it runs.
        QTimer::singleShot(0, this, [this] {
            FRedrawQueued = false;
            if (!FForm.CanServeInput() || !SplitOpen(*FForm.Doc) || !FForm.Doc->Switch(dsInactivePaneStale)) return;
            FForm.Doc->DrawInactivePane();
            update();
        });
    }
    // Until the queued redraw has run, the picture at hand is painted even if it is stale; grey
    // stands in when there is none.
    const TSplitViewState* S = Doc.SplitView.get();
    if (!S || !S->PaneBitmap || !S->PaneBitmap->DIB) {
        Painter.fillRect(rect(), PanesGrey);
        return;
    }
    Painter.drawImage(QPoint(0, 0), BitmapImage(*S->PaneBitmap->DIB), QRect(0, 0, width(), height()));
}

// A left or right click makes this pane the live one and gives the form the focus. The click
// itself is not passed on, so it does not act in the document.
void TSVInactivePane::mousePressEvent(QMouseEvent* Event) {
    if ((Event->button() == Qt::LeftButton || Event->button() == Qt::RightButton) && FForm.CanServeInput() &&
        SplitOpen(*FForm.Doc)) {
        FForm.Doc->SwitchPane(false);
        FForm.setFocus();
    }
    Event->accept();
}

void TSVInactivePane::wheelEvent(QWheelEvent* Event) {
    // The event is sent on to the form below; the flag stops a loop if it comes back here.
    if (FInWheel || !FForm.CanServeInput()) return;
    FInWheel = true;
    // The position is mapped before SwitchPane, which may move the panes.
    const QPoint At = mapTo(&FForm, Event->position().toPoint());
    if (SplitOpen(*FForm.Doc) && PanesQRect(FForm.InactivePaneRect).contains(At)) FForm.Doc->SwitchPane(false);
    // The wheel then turns in the pane that is live now.
    QApplication::sendEvent(&FForm, Event);
    FInWheel = false;
}

// ---------------------------------------------------------------------------
// The split bar

TSVResizer::TSVResizer(TDocForm& Form) : QWidget(&Form), FForm(Form) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The hint is a window of its own without a parent, so it can reach beyond the form and the
    // destructor has to delete it. It is shown without activation so that the form keeps the focus
    // during a drag.
    FHint = new QLabel(nullptr, Qt::ToolTip | Qt::WindowStaysOnTopHint);
    FHint->setAttribute(Qt::WA_ShowWithoutActivating);
    FHint->setTextFormat(Qt::PlainText);
    FHint->setForegroundRole(QPalette::ToolTipText);
    FHint->setBackgroundRole(QPalette::ToolTipBase);
    FHint->setAutoFillBackground(true);
    FHint->setMargin(2);
    FHint->hide();
}

TSVResizer::~TSVResizer() { delete FHint; }

// True when the panes lie left and right and the bar moves along x; false when they are stacked,
// and also when there is no document or split view.
bool TSVResizer::SideBySide() const { return FForm.Doc && FForm.Doc->SplitView && FForm.Doc->SplitView->Vertical; }

// Form coordinates are used because DocArea, InactivePaneRect and SplitBarRect are measured in
// them too.
int32_t TSVResizer::PointerCoordinate(const QMouseEvent* Event) const {
    const QPoint P = mapTo(&FForm, Event->position().toPoint());
    return SideBySide() ? P.x() : P.y();
}

// Reduces the layout to the axis the bar moves along. The live pane may be on either side, hence
// min and max. With panes at 0 to 300 and 306 to 600, BarStart is 300, AreaStart 0, PanesLength
// 594 without the bar and AreaLength 600 with it.
void TSVResizer::AreaOf(int32_t& BarStart, int32_t& AreaStart, int32_t& PanesLength, int32_t& AreaLength) const {
    const bool Side = SideBySide();
    const TRect& A = FForm.DocArea;
    const TRect& I = FForm.InactivePaneRect;
    const int32_t A0 = Side ? A.Left : A.Top, A1 = Side ? A.Right : A.Bottom;
    const int32_t I0 = Side ? I.Left : I.Top, I1 = Side ? I.Right : I.Bottom;
    BarStart = Side ? FForm.SplitBarRect.Left : FForm.SplitBarRect.Top;
    AreaStart = std::min(A0, I0);
    PanesLength = (A1 - A0) + (I1 - I0);
    AreaLength = std::max(A1, I1) - AreaStart;
}

// The hint and the release both take their ratio from here, so the value shown is the value
// stored.
int32_t TSVResizer::DragRatio() const {
    int32_t BarStart, AreaStart, PanesLength, AreaLength;
    AreaOf(BarStart, AreaStart, PanesLength, AreaLength);
    return SplitRatioOfOffset(Offset, BarStart, AreaStart, PanesLength);
}

// Flips the outline and the hint between shown and hidden. The real bar stays put during a drag;
// only a copy of its rectangle moves, so SplitBarRect.Left 300 with Offset -40 draws at 260.
void TSVResizer::ToggleFeedback() {
    auto* Feedback = static_cast<TPaneFeedback*>(FForm.PaneFeedback);
    if (!Feedback) return;
    TRect R = FForm.SplitBarRect;
    if (SideBySide()) {
        R.Left += Offset;
        R.Right += Offset;
    } else {
        R.Top += Offset;
        R.Bottom += Offset;
    }
    FeedbackShown = !FeedbackShown;
    Feedback->Rects.clear();
    if (FeedbackShown) {
        Feedback->Rects.push_back(R);
        // The overlay covers the whole form, so form coordinates can be drawn in it unchanged.
        Feedback->setGeometry(FForm.rect());
        Feedback->show();
        Feedback->raise();
        Feedback->update();
        // The ratio in a hint at the middle of the bar's far edge.
        FHint->setText(QString::fromStdString(SplitRatioText(DragRatio())));
        FHint->adjustSize();
        const QPoint Edge = SideBySide() ? QPoint(R.Right, (R.Top + R.Bottom) / 2) : QPoint((R.Left + R.Right) / 2, R.Bottom);
        FHint->move(FForm.mapToGlobal(Edge));
        FHint->show();
    } else {
        // The ruler guides share this overlay, which may be hidden only when no guide lines
        // remain.
        if (Feedback->Lines.empty()) Feedback->hide();
        else Feedback->update();
        FHint->hide();
    }
}

void TSVResizer::CancelDrag() {
    if (!Dragging) return;
    // Cleared first because releaseMouse sends an UngrabMouse event, which event() routes back
    // here; the second call then returns at once.
    Dragging = false;
    if (FeedbackShown) ToggleFeedback();
    // When another widget has already taken the mouse, there is no grab of ours to release.
    if (QWidget::mouseGrabber() == this) releaseMouse();
}

void TSVResizer::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    TColorPalette& Palette = PaintPalette();
    Painter.fillRect(rect(), PanesColor(Palette[crPageBackground]));
    const QColor Border = PanesColor(Palette[crPageBorder]);
    if (SideBySide()) {
        Painter.fillRect(0, 0, 1, height(), Border);
        Painter.fillRect(width() - 1, 0, 1, height(), Border);
    } else {
        Painter.fillRect(0, 0, width(), 1, Border);
        Painter.fillRect(0, height() - 1, width(), 1, Border);
    }
}

void TSVResizer::mousePressEvent(QMouseEvent* Event) {
    Event->accept();
    if (Event->button() != Qt::LeftButton || !FForm.CanServeInput() || !SplitOpen(*FForm.Doc)) return;
    StartCoordinate = PointerCoordinate(Event);
    Offset = 0;
    // ToggleFeedback flips this flag, so it must be false for the next call to show the outline.
    FeedbackShown = false;
    ToggleFeedback();
    grabMouse();
    Dragging = true;
}

void TSVResizer::mouseMoveEvent(QMouseEvent* Event) {
    if (!Dragging) return;
    int32_t BarStart, AreaStart, PanesLength, AreaLength;
    AreaOf(BarStart, AreaStart, PanesLength, AreaLength);
    // The pointer's travel is turned into a ratio and back into an offset, so the outline stands
    // where its ratio puts the bar, not at the exact pointer position.
    const int32_t Ratio = SplitRatioOfOffset(PointerCoordinate(Event) - StartCoordinate, BarStart, AreaStart, PanesLength);
    const int32_t NewOffset = SplitOffsetOfRatio(Ratio, BarStart, AreaStart, AreaLength);
    if (NewOffset == Offset) return;
    // The outline is taken down at the old offset and put up again at the new one.
    if (FeedbackShown) ToggleFeedback();
    Offset = NewOffset;
    ToggleFeedback();
}

void TSVResizer::mouseReleaseEvent(QMouseEvent* Event) {
    Event->accept();
    if (Event->button() != Qt::LeftButton || !Dragging) return;
    // The ratio is read while the offset and the layout it was measured against still hold. The
    // layout refresh below then works from the stored SplitPosition.
    const int32_t Ratio = DragRatio();
    CancelDrag();
    if (!FForm.CanServeInput()) return;
    FForm.Doc->SplitPosition = Ratio;
    FForm.RefreshLayout();
}

void TSVResizer::mouseDoubleClickEvent(QMouseEvent* Event) {
    Event->accept();
    if (Event->button() != Qt::LeftButton || !FForm.CanServeInput()) return;
    // Qt sends a press and release before the double click and another release after it; that last
    // release finds no drag and changes nothing.
    CancelDrag();
    CommandManager().ExecuteCommand(PanesCloseSplitCommand);
}

bool TSVResizer::event(QEvent* Event) {
    // Losing the mouse in the middle of a drag (another window took it) cancels it.
    if (Event->type() == QEvent::UngrabMouse) CancelDrag();
    return QWidget::event(Event);
}

// ---------------------------------------------------------------------------
// TDocForm

void TDocForm::CreatePanes() {
    InstallPaneHooks();
    // The overlay needs no document and is made even without one, while the rulers are bound to a
    // document. The picture pane and the bar are created later, when PlacePaneControls first finds
    // the split open.
    PaneFeedback = new TPaneFeedback(this);
    if (!Doc) return;
    for (bool Vertical : {false, true}) {
        auto* Bar = new TRulerBar(*Doc, Vertical, this);
        Bar->hide();
        Bar->Model.Hooks.ExecuteCommand = PanesRulerCommand;
        Bar->ShowGuides = [this, Vertical](const std::vector<TRulerGuide>& Guides) { ShowRulerGuides(Vertical, Guides); };
        // A ruler drag can change whether the caret is wanted, so both its start and its end
        // re-evaluate it.
        Bar->DragStateChanged = [this] {
            if (!CanServeInput()) return;
            UpdateCaretWanted();
            SyncCaretVisibility();
        };
        (Vertical ? VerRuler : Ruler) = Bar;
    }
}

void TDocForm::DetachPanes() {
    // The rulers and the picture pane read the document: they go with it.
    delete Ruler;
    delete VerRuler;
    delete InactivePane;
    delete SplitBar;
    // The other methods test these pointers before use, and PlacePaneControls creates the pane and
    // bar again when they are null. The overlay itself survives and is only emptied.
    Ruler = VerRuler = nullptr;
    InactivePane = SplitBar = nullptr;
    if (PaneFeedback) static_cast<TPaneFeedback*>(PaneFeedback)->Clear();
}

void TDocForm::CancelPaneModes() {
    if (Ruler) Ruler->CancelMode();
    if (VerRuler) VerRuler->CancelMode();
    if (SplitBar) static_cast<TSVResizer*>(SplitBar)->CancelDrag();
}

// Divides the client area between the live pane, the picture and the bar. Without an open split
// the live pane takes all of it and the other two rectangles stay empty.
void TDocForm::ArrangeSplitPanes(const TRect& Client) {
    DocArea = Client;
    InactivePaneRect = TRect{};
    SplitBarRect = TRect{};
    if (!Doc || !SplitOpen(*Doc)) return;
    const TSplitViewState& S = *Doc->SplitView;
    // Only the ratio used for the layout is limited; the document's SplitPosition keeps its value.
    const int32_t Ratio = std::clamp(Doc->SplitPosition, MinSplitRatio, MaxSplitRatio);
    const TSplitLayout L = ComputeSplitLayout(Client, Ratio, S.Vertical, S.ActivePane);
    DocArea = L.Active;
    InactivePaneRect = L.Inactive;
    SplitBarRect = L.Bar;
}

// Reads DocArea, ViewRect and the scroll bars' visibility, so these must be settled before the
// call.
void TDocForm::PlacePaneControls() {
    if (!Doc) return;
    const int32_t Thickness = RulerThickness();
    const int32_t BarWidth = VertScrollBar && VertScrollBar->isVisibleTo(this) ? TScrollBarEx::SystemThickness() : 0;
    const int32_t BarHeight = HorzScrollBar && HorzScrollBar->isVisibleTo(this) ? TScrollBarEx::SystemThickness() : 0;
    if (Ruler) {
        if (HorzRulerVisible) {
            // The ruler stops short of the vertical scroll bar: a pane 800 wide with a bar of 17
            // leaves 783. A pane narrower than the bar gives 0.
            const int32_t Width = std::max(0, DocArea.Right - DocArea.Left - BarWidth);
            Ruler->setGeometry(DocArea.Left, DocArea.Top, Width, Thickness);
            Ruler->Model.Width = Width;
            Ruler->Model.Height = Thickness;
            // The distance from the ruler's edge to the view's edge, which lets the ruler's marks
            // line up with the view.
            Ruler->Model.ViewOffset = TPoint{ViewRect.Left - DocArea.Left, 0};
            Ruler->show();
        } else {
            Ruler->hide();
        }
    }
    if (VerRuler) {
        if (VertRulerVisible) {
            // The vertical ruler begins below the horizontal one when that is shown, so the two do
            // not overlap in the corner.
            const int32_t Top = DocArea.Top + (HorzRulerVisible ? Thickness : 0);
            const int32_t Height = std::max(0, DocArea.Bottom - Top - BarHeight);
            VerRuler->setGeometry(DocArea.Left, Top, Thickness, Height);
            VerRuler->Model.Width = Thickness;
            VerRuler->Model.Height = Height;
            VerRuler->Model.ViewOffset = TPoint{0, ViewRect.Top - Top};
            VerRuler->show();
        } else {
            VerRuler->hide();
        }
    }
    if (SplitOpen(*Doc)) {
        if (!InactivePane) InactivePane = new TSVInactivePane(*this);
        if (!SplitBar) SplitBar = new TSVResizer(*this);
        InactivePane->setGeometry(PanesQRect(InactivePaneRect));
        InactivePane->show();
        SplitBar->setGeometry(PanesQRect(SplitBarRect));
        SplitBar->setCursor(Doc->SplitView->Vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
        SplitBar->show();
        // Every re-arrangement leaves the picture of the other pane out of date.
        Doc->SetSwitch(dsInactivePaneStale, true);
    } else {
        // A drag still running is ended before the bar is hidden, so that neither the mouse grab
        // nor the outline is left behind.
        if (SplitBar) static_cast<TSVResizer*>(SplitBar)->CancelDrag();
        if (InactivePane) InactivePane->hide();
        if (SplitBar) SplitBar->hide();
    }
    // A pane or bar created above is newer than the overlay and would otherwise lie over it.
    if (PaneFeedback) PaneFeedback->raise();
}

void TDocForm::RefreshRulers() {
    // Held while the view is being re-arranged; the rulers paint from the
    // document's state whenever they are shown again.
    if (!Doc || Doc->Switch(dsViewChanging)) return;
    if (Ruler && HorzRulerVisible) Ruler->RefreshFromDocument();
    if (VerRuler && VertRulerVisible) VerRuler->RefreshFromDocument();
}

// Replaces all guide lines with the given ones; an empty list removes them. The horizontal ruler
// draws vertical lines through the view, the vertical ruler horizontal ones.
void TDocForm::ShowRulerGuides(bool FromVerticalRuler, const std::vector<TRulerGuide>& Guides) {
    auto* Feedback = static_cast<TPaneFeedback*>(PaneFeedback);
    if (!Feedback) return;
    Feedback->Lines.clear();
    TRulerBar* Bar = FromVerticalRuler ? VerRuler : Ruler;
    for (const TRulerGuide& G : Bar ? Guides : std::vector<TRulerGuide>{}) {
        TPaneFeedback::TLine L;
        L.Sparse = G.Sparse;
        if (FromVerticalRuler) {
            L.Vertical = false;
            // Guide positions count from the ruler's edge: a ruler at y = 20 with a guide at 130
            // draws at 150 in the form.
            L.At = Bar->y() + G.Position;
            L.From = ViewRect.Left;
            L.To = ViewRect.Right;
            // A guide outside the view is left out, since it would cross the rulers or scroll
            // bars. The bottom edge is exclusive.
            if (L.At < ViewRect.Top || L.At >= ViewRect.Bottom) continue;
        } else {
            L.At = Bar->x() + G.Position;
            L.From = ViewRect.Top;
            L.To = ViewRect.Bottom;
            if (L.At < ViewRect.Left || L.At >= ViewRect.Right) continue;
        }
        Feedback->Lines.push_back(L);
    }
    // The overlay stays up while the split bar's outline is still in it.
    if (Feedback->Lines.empty() && Feedback->Rects.empty()) {
        Feedback->hide();
        return;
    }
    Feedback->setGeometry(rect());
    Feedback->show();
    Feedback->raise();
    Feedback->update();
}

} // namespace qv
