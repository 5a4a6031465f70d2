// The window-level handlers of the document window: whether it may close and
// what closing does, the bookkeeping when an MDI child is activated, the focus
// coming and going, the re-layout when the window is resized, and the tool
// modes' links to the program (the Magnifying Glass zoom, picking a format into
// the Format Palette, the middle-button origin mark).
#include "layout/DocForm.h"

#include "commands/Command.h"
#include "commands/ZoomCommands.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/Options.h"
#include "layout/DocFormFrame.h"
#include "layout/DocFormMouse.h"
#include "layout/TypingPopupForm.h"
#include "layout/ViewGeometry.h"
#include "panels/FormatPalManager.h"
#include "platform/Caret.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>

#include <optional>

namespace qv {

namespace {

// The side of the square the origin mark covers, and how far its top-left
// corner lies up and left of the origin.
constexpr int32_t DaMarkSize = 32;
constexpr int32_t DaMarkOffset = 15;

bool DaFocusGoesToTypingPopup() {
    for (QWidget* W = QApplication::focusWidget(); W; W = W->parentWidget())
        if (qobject_cast<TTypingPopupForm*>(W)) return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Closing

bool TDocForm::FormCloseQuery() {
    if (!Doc) return true;
    const auto& Hooks = DocFormFrameHooks();
    if (Hooks.CloseQuery) return Hooks.CloseQuery(*Doc);
    // No one can ask the question: only a document with nothing to lose closes.
    TCloseQueryContext Context;
    Context.Busy = DocFormHooks().CommandRunning && DocFormHooks().CommandRunning();
    return DocFormCloseQuery(*Doc, Context);
}

void TDocForm::FormClose() {
    if (!Doc) return;
    TDoc& Closing = *Doc;
    if (DocFormFrameHooks().RemoveDoc) DocFormFrameHooks().RemoveDoc(Closing);
    if (DocFormHooks().PlayEvent) DocFormHooks().PlayEvent(2040);
}

void TDocForm::closeEvent(QCloseEvent* Event) {
    // The toolkit never closes the window itself: the document goes away with
    // it through the program, or both stay.
    Event->ignore();
    if (FDestroying || !Doc) return;
    if (FormCloseQuery()) FormClose();
}

// ---------------------------------------------------------------------------
// Activation

void TDocForm::MDIActivationChanged(TDoc* Deactivated, TDoc* Activated) {
    auto Usable = [](TDoc* D) { return D && D->Window && D->Window->CanServeInput(); };
    if (Deactivated && Deactivated != Activated && Usable(Deactivated)) Deactivated->EndHoverPreview();
    if (!Usable(Activated)) {
        // No window, or one being destroyed: no document is active.
        SetActiveDoc(nullptr);
        return;
    }
    TDoc& Doc = *Activated;
    const auto& Hooks = DocFormFrameHooks();
    RequestUIUpdate();
    if (!Doc.Switch(dsKeepStatusMessage) && Hooks.ClearStatusMessage) Hooks.ClearStatusMessage();
    TDocForm& Form = *Doc.Window;
    if (!Form.hasFocus()) Form.setFocus(Qt::ActiveWindowFocusReason);
    // The main window remembers the view of the document last worked in, one for
    // plain text and one for the rest: new documents of the kind start with it.
    const uint8_t Mode = Doc.PrintPreview ? Doc.SavedViewMode : Doc.ViewMode;
    if (Doc.FormatId == 6) Options.ViewModeTXT = Mode;
    else Options.ViewMode = Mode;
    if (Doc.PrintPreview) {
        OptionsHolder().PreviewZoomFactor = Doc.Zoom;
        OptionsHolder().PreviewZoomKind = Doc.FitMode;
    }
    SetActiveDoc(&Doc);
}

// ---------------------------------------------------------------------------
// Focus

void TDocForm::FocusReceived() {
    if (!CanServeInput()) return;
    if (CaretWanted()) RecreateCaret();
    SyncCaretVisibility();
    RequestUIUpdate();
}

void TDocForm::FocusGone() {
    HideCaretNow();
    FCaret->Destroy();
    // A drag that left for another window keeps its state: the drop decides.
    const bool DragOut = HasFlag(dfOleDragFromHere) || (Doc && (Doc->MouseTrackingState & msOleDragOut));
    if (!DragOut) WindowFlags &= ~FocusLossClearMask;
    if (MouseInput) MouseInput->FocusLost();
    else if (QWidget::mouseGrabber() == this) releaseMouse();
    HideHandOrigin();
    if (Doc && !DaFocusGoesToTypingPopup() && DocFormHooks().HideTypingPopups) DocFormHooks().HideTypingPopups(*Doc);
}

// ---------------------------------------------------------------------------
// Sizing

void TDocForm::ClientSizeChanged() {
    if (!CanServeInput()) return;
    {
        // While the window is being shown, caret updates wait until the new
        // layout stands.
        std::optional<TStateSwitchGuard> Held;
        if (!isVisible()) Held.emplace(*Doc, dsCaretUpdates, false);
        ArrangeControls(TRect{0, 0, width(), height()});
        Doc->ComputeCaretRect();
        if (Doc->ViewMode == vmDraftWrapped) {
            // Lines wrap to the window: every line breaks anew, the caret keeps
            // its place in the text.
            InvalidateDraftSizes(*Doc);
            Doc->InvalidateAllLines();
            Doc->FreePages();
            TDocPos At = Doc->Caret;
            Doc->LocatePos(At, 0);
            TStateSwitchGuard KeepShapes(*Doc, dsKeepShapeSelection, true);
            Doc->PlaceCaret(At, 0);
        } else if (Doc->FitMode != fmNone) {
            // Fit modes follow the new size.
            Doc->SetZoom(Doc->Zoom);
        }
        Doc->ArrangePages();
    }
    UpdateScrollBarRanges();
    if (Doc->ComputeCaretRect() && hasFocus()) Doc->SetSystemCaretPos();
    InvalidateView();
    RequestUIUpdate();
}

// ---------------------------------------------------------------------------
// Tool modes

void TDocForm::ZoomStep(TPoint Client, bool In, uint32_t Flags) {
    if (!CanServeInput() || !MouseInput) return;
    MouseInput->Mouse.ZoomAtPoint(Client, In, (Flags & 8) ? mkControl : (Flags & 4) ? mkShift : 0);
}

void TDocForm::ShowHandOrigin(TPoint Client) {
    if (HandOriginShown) HideHandOrigin();
    EasyHandOrigin = Client;
    HandOriginShown = true;
    update(QRect(Client.X - DaMarkOffset, Client.Y - DaMarkOffset, DaMarkSize, DaMarkSize));
}

void TDocForm::HideHandOrigin() {
    if (!HandOriginShown) return;
    HandOriginShown = false;
    update(QRect(EasyHandOrigin.X - DaMarkOffset, EasyHandOrigin.Y - DaMarkOffset, DaMarkSize, DaMarkSize));
}

void TDocForm::PaintHandOrigin(QPainter& Painter) {
    if (!HandOriginShown) return;
    // A ring with a dot and four arrow heads: scrolling goes any way from here.
    const int32_t X = EasyHandOrigin.X, Y = EasyHandOrigin.Y;
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing, true);
    Painter.setPen(QPen(Qt::black, 1));
    Painter.setBrush(QColor(255, 255, 255, 200));
    Painter.drawEllipse(QPoint(X, Y), 12, 12);
    Painter.setBrush(Qt::black);
    Painter.drawEllipse(QPoint(X, Y), 2, 2);
    const QPoint Up[3] = {QPoint(X, Y - 10), QPoint(X - 4, Y - 5), QPoint(X + 4, Y - 5)};
    const QPoint Down[3] = {QPoint(X, Y + 10), QPoint(X - 4, Y + 5), QPoint(X + 4, Y + 5)};
    const QPoint Left[3] = {QPoint(X - 10, Y), QPoint(X - 5, Y - 4), QPoint(X - 5, Y + 4)};
    const QPoint Right[3] = {QPoint(X + 10, Y), QPoint(X + 5, Y - 4), QPoint(X + 5, Y + 4)};
    Painter.drawPolygon(Up, 3);
    Painter.drawPolygon(Down, 3);
    Painter.drawPolygon(Left, 3);
    Painter.drawPolygon(Right, 3);
    Painter.restore();
}

// ---------------------------------------------------------------------------
// The mouse's links to the program

void TDocFormMouse::RunZoomStep(const TZoomStepParams& Step) {
    if (!Form.CanServeInput()) return;
    {
        TCurrentDocScope Current(Form.Doc);
        CommandManager().ExecuteValuedCommand(cmZoomByStep, &Step);
    }
    if (!Form.CanServeInput()) return;
    // The zoom may have brought the horizontal bar in or out.
    Form.ArrangeControls(TRect{0, 0, Form.width(), Form.height()});
    Form.UpdateScrollBarRanges();
    Form.RecreateCaret();
    Form.InvalidateView();
}

bool TDocFormMouse::AddPaletteFormat(const TCharFormat& Format) {
    FormatPalManager().AddFormat(&Format);
    return true;
}

void TDocFormMouse::ShowHandOrigin(TPoint Client) { Form.ShowHandOrigin(Client); }

void TDocFormMouse::HideHandOrigin() { Form.HideHandOrigin(); }

} // namespace qv
