// The document window as host of its mouse: the toolkit's mouse, focus and drag
// events go to the document's mouse handlers (TDocMouse) with the key state of
// the message, and the handlers reach the window through the host interface.
#include "layout/DocFormMouse.h"

#include "commands/Command.h"
#include "document/Editing.h"
#include "commands/MenuBar.h"
#include "commands/Menus.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/MsgBox.h"
#include "layout/ContextMenu.h"
#include "layout/DocDrop.h"
#include "layout/DocForm.h"
#include "layout/DocHints.h"
#include "foundation/Options.h"
#include "platform/Caret.h"
#include "platform/Clipboard.h"
#include "platform/Types.h"
#include "platform/WinApi.h"
#include "shell/ClipboardManager.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QHelpEvent>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <map>

namespace qv {

namespace {

// Alt has no bit in this mask, so the handlers pass it to TDocMouse as a separate argument. Left
// button with Ctrl held gives mkLeft | mkControl.
uint32_t FmKeys(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers) {
    uint32_t Keys = 0;
    if (Buttons & Qt::LeftButton) Keys |= mkLeft;
    if (Buttons & Qt::RightButton) Keys |= mkRight;
    if (Buttons & Qt::MiddleButton) Keys |= mkMiddle;
    if (Modifiers & Qt::ShiftModifier) Keys |= mkShift;
    if (Modifiers & Qt::ControlModifier) Keys |= mkControl;
    return Keys;
}

// The conversion cuts the fraction towards zero: 10.9 becomes 10 and -0.5 becomes 0.
TPoint FmPoint(const QPointF& P) { return TPoint{int32_t(P.x()), int32_t(P.y())}; }

// The toolkit's cursor for each of the window's cursor numbers: the system
// shapes where one fits the role, the arrow or the I-beam for the rest.
Qt::CursorShape FmCursorShape(int32_t Cursor) {
    switch (Cursor) {
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: case crShiftHor: return Qt::SizeHorCursor;
    case crWait: return Qt::WaitCursor;
    case crNo: return Qt::ForbiddenCursor;
    case crDragText: return Qt::DragMoveCursor;
    case crDupText: return Qt::DragCopyCursor;
    case crIBeam: case crItCar: case crFBrNormCar: case crFBrItCar: case crHltNormCar: case crHltItCar:
    case crFntClrNormCar: case crFntClrItCar: case crSpotlightCaret: return Qt::IBeamCursor;
    case crHand: return Qt::OpenHandCursor;
    case crFist: return Qt::ClosedHandCursor;
    case crSystemHand: return Qt::PointingHandCursor;
    case crMagnGlass: case crFmtPick: case crAddWrapPoint: case crDelWrapPoint: return Qt::CrossCursor;
    case crHSplit: return Qt::SplitVCursor;
    case crVSplit: return Qt::SplitHCursor;
    case crMoveTable: case crMovePic: case crMoveAnchor: case crMoveWrapPoint: return Qt::SizeAllCursor;
    case crDragRemove: return Qt::ForbiddenCursor;
    default: break;
    }
    // Tested after the switch, so a number with its own case keeps that shape. Each number from
    // crWheelScroll00 through crWheelScrollStatic counts here, which needs the two constants to
    // stay the ends of one unbroken range.
    if (Cursor >= crWheelScroll00 && Cursor <= crWheelScrollStatic) return Qt::SizeAllCursor;
    return Qt::ArrowCursor;
}

// The section menus of the context menu, loaded on first use and kept.
TMenu* FmSectionMenu(const std::string& Name) {
    // One menu is kept for each name and the same pointer is handed out on every later request, so
    // a change to the returned menu shows in later popups too. The map owns the menus; callers
    // must not delete them.
    static std::map<std::string, std::unique_ptr<TMenu>> Menus;
    auto& Slot = Menus[Name];
    if (!Slot) {
        Slot = std::make_unique<TMenu>(true);
        LoadMenuResource(*Slot, Name);
        // Binding comes after loading, because it works on the items that the resource has put
        // into the menu.
        BindMenu(CommandManager(), *Slot);
    }
    return Slot.get();
}

std::vector<std::string> FmFormats(const QMimeData& Data) {
    std::vector<std::string> Out;
    for (const QString& F : Data.formats()) Out.push_back(F.toStdString());
    return Out;
}

// Shows the window's hints as tooltips.
class TFmHintFilter : public QObject {
public:
    // The filter keeps a plain reference, so it must not outlive its TDocFormMouse; that object
    // owns it and takes it off the form in its destructor.
    explicit TFmHintFilter(TDocFormMouse& AOwner) : Owner(AOwner) {}
    TDocFormMouse& Owner;
    // Returning false lets an event go on to the form as usual; only tooltip requests for the form
    // itself are consumed. Those return true even without a hint, so the toolkit's own tooltip
    // handling does not run after this one.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::ToolTip || Watched != &Owner.Form) return false;
        auto* Help = static_cast<QHelpEvent*>(Event);
        const std::string Text = Owner.HintAt(TPoint{Help->pos().x(), Help->pos().y()});
        if (Text.empty()) {
            // A tooltip left from an earlier spot has to go, since the pointer is now over
            // something without a hint.
            QToolTip::hideText();
            Event->ignore();
        } else {
            QString Shown = QString::fromStdString(Text);
            // Line breaks in hint texts may come as carriage returns, while the tooltip breaks
            // lines at line feeds.
            Shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            QToolTip::showText(Help->globalPos(), Shown, &Owner.Form);
        }
        return true;
    }
};

} // namespace

// One set of hooks serves all document windows. It is built on the first call and returned by
// reference, so a hook assigned later is seen by the next caller.
TDocFormMouseHooks& DocFormMouseHooks() {
    static TDocFormMouseHooks Hooks;
    return Hooks;
}

// The document is dereferenced while the members are set up, so the form must already have one;
// AttachMouse checks that before it builds this object.
TDocFormMouse::TDocFormMouse(TDocForm& AForm) : Form(AForm), Mouse(*AForm.Doc, *this) {
    FAutoScrollTimer = std::make_unique<QTimer>();
    // A step each 16 ms: at one a millisecond even the smallest step (9 pixels
    // just past the margin) crossed a page in a blink.
    FAutoScrollTimer->setInterval(16);
    FHintFilter = std::make_unique<TFmHintFilter>(*this);
    Form.installEventFilter(FHintFilter.get());
    // The lambda holds a bare this. That works because the timer belongs to this object, and the
    // connection ends when the timer is destroyed.
    QObject::connect(FAutoScrollTimer.get(), &QTimer::timeout, [this] {
        if (!Usable()) {
            // A window that can no longer serve input stops its own timer, otherwise it would go
            // on firing every 16 ms for nothing.
            FAutoScrollTimer->stop();
            return;
        }
        Mouse.AutoScrollTick();
        AfterEvent();
    });
}

TDocFormMouse::~TDocFormMouse() {
    if (FHintFilter) Form.removeEventFilter(FHintFilter.get());
}

// Gives an empty text while a mouse operation runs, in a mode other than the normal one, or while
// another widget holds the mouse. ReshowMs is written only when the hit test is reached, so a
// caller should set its own default before the call.
std::string TDocFormMouse::HintAt(TPoint Client, int32_t* ReshowMs) {
    if (!Usable()) return {};
    TDoc& Doc = *Form.Doc;
    if (Doc.IsMouseOperationActive() || MouseMode() != mmNormal || OtherWindowHasCapture()) return {};
    TDocHitInfo H;
    Mouse.HitTest(Client, H, 0);
    const TDocHint Hint = DocHintAt(Doc, H, (Options.Edit.Flags & 0x8000) != 0, (Options.View.Flags & 0x08) != 0);
    if (ReshowMs) *ReshowMs = Hint.ReshowMs;
    return Hint.Text;
}

// The gate of the event handlers: after it has answered true they dereference Form.Doc without a
// further null check, so the form's answer must imply that a document is there.
bool TDocFormMouse::Usable() const { return Form.CanServeInput(); }

// ---------------------------------------------------------------------------
// The host

TPoint TDocFormMouse::ClientToView(const TDoc&, TPoint Client) const { return Form.ClientToView(Client); }
TPoint TDocFormMouse::ViewToClient(const TDoc&, TPoint View) const { return Form.ViewToClient(View); }

TPoint TDocFormMouse::ClientToScreen(TPoint Client) const {
    const QPoint P = Form.mapToGlobal(QPoint(Client.X, Client.Y));
    return TPoint{P.x(), P.y()};
}

TRect TDocFormMouse::ViewRect(const TDoc&) const { return Form.ViewRect; }

// Captured records what the handlers asked for, even when a hidden form cannot take the real grab.
// The grab is released only if this form holds it, so a grab by another widget is left alone.
void TDocFormMouse::SetMouseCapture(bool On) {
    Captured = On;
    if (On) {
        if (Form.isVisible() && QWidget::mouseGrabber() != &Form) Form.grabMouse();
    } else if (QWidget::mouseGrabber() == &Form) {
        Form.releaseMouse();
    }
}

// Either sign is enough: a capture requested while the form was hidden counts, although the
// toolkit knows of no grab.
bool TDocFormMouse::HasMouseCapture() const { return Captured || QWidget::mouseGrabber() == &Form; }

// The toolkit reports only grabbers among this application's widgets, so a capture held by another
// program is not seen here.
bool TDocFormMouse::OtherWindowHasCapture() const {
    QWidget* Grabber = QWidget::mouseGrabber();
    return Grabber && Grabber != &Form;
}

void TDocFormMouse::SetCursorNow(int32_t Cursor) {
    if (Cursor == crNoChange) return;
    // The number is kept beside the shape because several numbers share one shape: crHand's
    // neighbours crMagnGlass and crFmtPick, for instance, both show a cross.
    LastCursor = Cursor;
    Form.setCursor(QCursor(FmCursorShape(Cursor)));
}

void TDocFormMouse::TakeFocus() {
    if (!Form.hasFocus()) Form.setFocus(Qt::MouseFocusReason);
}

uint32_t TDocFormMouse::DoubleClickTime() const { return uint32_t(QApplication::doubleClickInterval()); }

// Without a hook the mode is the normal one, which also lets HintAt show its hints.
uint8_t TDocFormMouse::MouseMode() const {
    const auto& Hook = CommandHooks().MouseMode;
    return Hook ? Hook() : uint8_t(mmNormal);
}

// The answer is true once the command manager has been called, whatever the command itself
// achieved.
bool TDocFormMouse::ExecuteCommand(int32_t Id) {
    CommandManager().ExecuteCommand(Id);
    return true;
}

bool TDocFormMouse::ExecuteValuedCommand(int32_t Id, const std::string& Value) {
    // Opening an address goes to the program's address handler; the zoom record
    // of the Magnifying Glass has no owner here yet.
    if (Id == 202500 && DocFormMouseHooks().OpenAddress) {
        DocFormMouseHooks().OpenAddress(Value);
        return true;
    }
    // False tells the caller that nobody took the command: either the number is a different one or
    // no address handler is installed.
    return false;
}

void TDocFormMouse::PlayEventSound(int32_t Event) {
    if (DocFormHooks().PlayEvent) DocFormHooks().PlayEvent(Event);
}

void TDocFormMouse::SetAutoScrollTimer(bool On) {
    // Starting a timer that already runs begins its 16 ms interval anew, so repeated calls at a
    // faster rate would keep putting off the next step.
    if (On) FAutoScrollTimer->start();
    else FAutoScrollTimer->stop();
}

bool TDocFormMouse::AutoScrollArmed() const { return FAutoScrollTimer->isActive(); }

void TDocFormMouse::ShowStatusMessage(const std::string& Text) {
    if (DocFormMouseHooks().ShowStatusMessage) DocFormMouseHooks().ShowStatusMessage(Text);
}

void TDocFormMouse::ShowMessage(const std::string& Text) { ShowMessageBox(Text, mkWarning, mbsOK); }

void TDocFormMouse::Repaint() { Form.InvalidateView(); }

void TDocFormMouse::UpdateFeedback() { Form.update(); }

void TDocFormMouse::PaintFeedback(QPainter& Painter) {
    // The outlines of a shape move or resize: dotted frames, inverted.
    if (const std::vector<TRect> Outlines = Mouse.ShapeOutlineRects(); !Outlines.empty()) {
        Painter.save();
        // XOR with white flips every colour channel, so the frame shows on light and dark ground
        // alike: a channel of 0x20 becomes 0xDF. Drawing the same frame twice over the same pixels
        // would cancel it.
        Painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        Painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
        Painter.setBrush(Qt::NoBrush);
        // A one-pixel outline covers one pixel more than the size given, hence the minus one: a
        // frame of width 10 at Left 5 covers columns 5 to 14. The lower limit of 0 keeps an empty
        // rectangle from getting a negative size.
        for (const TRect& R : Outlines) Painter.drawRect(R.Left, R.Top, std::max(0, R.Width() - 1), std::max(0, R.Height() - 1));
        Painter.restore();
    }
    const TTableDragFeedback F = Mouse.TableDragFeedback();
    if (F.Kind == 0) return;
    Painter.save();
    Painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    Painter.setPen(Qt::white);
    // Kind 1 draws an upright line at F.X over the height of the view. With the top at 0 the
    // points fall at 0, 2, 4, then 8, 10, 12; the inner test cuts off a group that would pass the
    // bottom edge.
    const TRect& V = Form.ViewRect;
    // Groups of three pixels two apart, every eight pixels across the view.
    if (F.Kind == 1)
        for (int32_t Y = V.Top; Y < V.Bottom; Y += 8)
            for (int32_t K = 0; K < 3 && Y + 2 * K < V.Bottom; ++K) Painter.drawPoint(F.X, Y + 2 * K);
    // Kind 2 is the same pattern turned on its side: a level line at F.Y from the left to the
    // right edge of the view.
    if (F.Kind == 2)
        for (int32_t X = V.Left; X < V.Right; X += 8)
            for (int32_t K = 0; K < 3 && X + 2 * K < V.Right; ++K) Painter.drawPoint(X + 2 * K, F.Y);
    // Kind 3 is a whole frame. Its right and bottom edges are exclusive, so the size is reduced by
    // one as for the shape outlines.
    if (F.Kind == 3) {
        QPen Dotted(Qt::white);
        Dotted.setStyle(Qt::DotLine);
        Painter.setPen(Dotted);
        Painter.setBrush(Qt::NoBrush);
        Painter.drawRect(F.Rect.Left, F.Rect.Top, F.Rect.Right - F.Rect.Left - 1, F.Rect.Bottom - F.Rect.Top - 1);
    }
    Painter.restore();
}

// Only the top left corner is converted; width and height are carried over unchanged. A frame of
// 100,50 to 180,90 whose corner maps to 120,70 becomes 120,70 to 200,110. An empty rectangle means
// that no frame is shown, and PaintPictureFeedback relies on that.
TRect TDocFormMouse::ResizeFrameRect() const {
    const TPictureResize& R = Mouse.PictureResize;
    if (!R.FrameShown || !Form.Doc) return TRect{};
    const TPoint TopLeft = Form.ViewToClient(TPoint{R.Rect.Left, R.Rect.Top});
    return TRect{TopLeft.X, TopLeft.Y, TopLeft.X + (R.Rect.Right - R.Rect.Left), TopLeft.Y + (R.Rect.Bottom - R.Rect.Top)};
}

// Blocks until the drag has ended. The drag object takes over Data, and the toolkit disposes of
// the drag object itself, so neither is deleted here. Move is the default action, and any result
// other than move or copy is reported as deNone.
TDropEffect RunToolkitDrag(TDocForm& Source, QMimeData* Data) {
    auto* Drag = new QDrag(&Source);
    Drag->setMimeData(Data);
    const Qt::DropAction Done = Drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    return Done == Qt::MoveAction ? deMove : Done == Qt::CopyAction ? deCopy : deNone;
}

void TDocFormMouse::PaintPictureFeedback(QPainter& Painter) {
    const TRect F = ResizeFrameRect();
    if (F.Right <= F.Left || F.Bottom <= F.Top) return;
    Painter.save();
    // The frame may reach past the view while a picture is being enlarged; the clip keeps it off
    // the parts of the window around the view.
    Painter.setClipRect(QRect(Form.ViewRect.Left, Form.ViewRect.Top, Form.ViewRect.Right - Form.ViewRect.Left,
                              Form.ViewRect.Bottom - Form.ViewRect.Top));
    Painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    Painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    Painter.setBrush(Qt::NoBrush);
    Painter.drawRect(QRect(F.Left, F.Top, F.Right - F.Left - 1, F.Bottom - F.Top - 1));
    Painter.restore();
}

void TDocFormMouse::FollowLink(TField* Field) {
    if (Field && DocFormMouseHooks().FollowLink && Form.Doc) DocFormMouseHooks().FollowLink(*Form.Doc, Field);
}

void TDocFormMouse::ShowContextMenu(TPoint Screen, const std::vector<std::string>& Slots) {
    LastContextSlots = Slots;
    std::vector<TMenu*> Popups;
    // An empty name becomes a null entry instead of being skipped, so the list passed on has one
    // entry for each slot, in the same order.
    for (const std::string& Name : Slots) Popups.push_back(Name.empty() ? nullptr : FmSectionMenu(Name));
    ShowMergedPopup(CommandManager(), Screen.X, Screen.Y, Popups, &Form);
}

// Answers false without a hook, and also when more than one range is selected, before the spelling
// state is asked for.
bool TDocFormMouse::CaretOnMisspelledWord() {
    const auto& Hook = DocFormMouseHooks().MisspellingAtCaret;
    if (!Hook || !Usable()) return false;
    TDoc& Doc = *Form.Doc;
    if (Doc.Selection->RangeCount() > 1) return false;
    TMisspellingState State;
    // State is looked at only after the hook has reported success. One of the three flags is
    // enough, but a word whose language is 1024 never counts.
    return Hook(Doc, State) && (State.Misspelled || State.NoSpellchecker || State.DoubledWord) && State.Language != 1024;
}

void TDocFormMouse::ShowSpellingMenu(const TDocPos& Pos) {
    const auto& Hooks = DocFormMouseHooks();
    if (!Hooks.MisspellingAtCaret || !Usable()) return;
    TDoc& Doc = *Form.Doc;
    TMisspellingState State;
    if (!Hooks.MisspellingAtCaret(Doc, State)) return;
    // Read before PlaceCaret, as are the spelling state and its early return: both describe the
    // document as it was at the click, and moving the caret may change them.
    const bool Selected = Doc.HasSelection();
    // The caret goes to the click; what lies there decides the context submenus.
    Doc.PlaceCaret(Pos, 0);
    // Collected after the caret has moved, since the sections depend on what lies at the new
    // position.
    const uint32_t Sections = CollectContextSections(Doc, 255) | ListAndTableSections(Doc);
    // The member owns the menu, because the popup below gets only a bare pointer and the menu has
    // to live at least as long as the popup uses it.
    LastSpellingMenu = BuildSpellingMenu(State, Hooks.RecentLanguages ? Hooks.RecentLanguages() : std::vector<uint16_t>{},
                                         Selected, SpellingContextMenus(Sections), Hooks.SpellingActions);
    Doc.ComputeCaretRect();
    const TRect Caret = Form.Caret().Rect();
    // The caret rectangle is relative to the view, so the view's offset is added to get client
    // coordinates, plus one pixel to clear the caret. A caret ending at 100,40 in a view that
    // starts at 20,30 gives 121,71, which is then converted to the screen.
    const TPoint Anchor = ClientToScreen(TPoint{Caret.Right + Form.ViewRect.Left + 1, Caret.Bottom + Form.ViewRect.Top + 1});
    ShowMergedPopup(CommandManager(), Anchor.X, Anchor.Y, {LastSpellingMenu.get()}, &Form);
}

// Renders every format before the drag begins, so the data no longer depends on the selection.
// Rich text is always tried first; a single picture adds picture formats and anything else adds
// plain text.
std::unique_ptr<TClipboardSource> TDocFormMouse::SelectionDragData(bool SinglePicture) {
    auto Data = std::make_unique<TClipboardSource>();
    TClipboardManager& Clip = ClipboardManager();
    std::vector<int32_t> Formats{Clip.RtfFormat};
    if (SinglePicture) Formats.insert(Formats.end(), {CF_ENHMETAFILE, CF_BITMAP});
    else Formats.insert(Formats.end(), {CF_UNICODETEXT, CF_TEXT});
    for (int32_t F : Formats) {
        std::string Bytes = Clip.RenderSelectionFormat(*Form.Doc, F);
        // A format that renders to nothing is left out, so a target is not offered data that would
        // turn out empty. RunOutsideDrag does not start a drag when no format remains.
        if (!Bytes.empty()) Data->SetData(F, std::move(Bytes));
    }
    return Data;
}

TDropEffect TDocFormMouse::RunOutsideDrag(bool SinglePicture) {
    if (!Usable()) return deNone;
    const std::unique_ptr<TClipboardSource> Data = SelectionDragData(SinglePicture);
    if (Data->Formats.empty()) return deNone;
    QMimeData* Mime = MakeMimeData(*Data);
    return DocFormMouseHooks().RunDrag(Form, Mime);
}

// Asks the application for the present button state, for callers that have no mouse event to read
// it from.
bool TDocFormMouse::LeftButtonHeld() const { return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton); }

// ---------------------------------------------------------------------------
// The drop caret

void TDocFormMouse::SyncDropCaret() {
    if (!Usable()) return;
    TDoc& Doc = *Form.Doc;
    const bool Wanted = Mouse.Has(msDropCaretShown);
    if (Wanted) {
        // Nothing to do while the caret drawn is still the wanted one. The line is compared as
        // well as the position, so a change of line alone also causes a redraw.
        if (FDropCaretDrawn && SamePos(FDropCaretAt, Doc.Caret) && FDropCaretAt.Line == Doc.Caret.Line) return;
        Doc.ComputeCaretRect();
        // The caret's drawing is undone by drawing it again.
        if (FDropCaretDrawn) Doc.XorCaret();
        Doc.XorCaret();
        FDropCaretDrawn = true;
        // Remembers where the caret was drawn; the next call compares with this to tell whether
        // the caret has moved.
        FDropCaretAt = Doc.Caret;
    } else if (FDropCaretDrawn) {
        // Inverting once more erases the caret. The flag is cleared with it, since a further call
        // would otherwise draw the caret again instead of removing it.
        Doc.XorCaret();
        FDropCaretDrawn = false;
    }
}

void TDocFormMouse::AfterEvent() {
    // Asked again although the handlers checked at their start: the mouse handling in between can
    // run commands through ExecuteCommand, and these may change what the window can serve.
    if (!Usable()) return;
    SyncDropCaret();
    Form.SyncCaretVisibility();
}

// ---------------------------------------------------------------------------
// Mouse events

void TDocFormMouse::MousePress(QMouseEvent& Event) {
    if (!Usable()) return;
    const TPoint P = FmPoint(Event.position());
    const bool Alt = Event.modifiers().testFlag(Qt::AltModifier);
    // The key state of a press includes the button that went down.
    const uint32_t Keys = FmKeys(Event.buttons() | Event.button(), Event.modifiers());
    switch (Event.button()) {
    case Qt::LeftButton: Mouse.LeftButtonDown(Keys, P, Alt); break;
    case Qt::RightButton: Mouse.RightButtonDown(Keys, P, Alt); break;
    case Qt::MiddleButton: Mouse.MiddleButtonDown(P); break;
    // Other buttons, such as back and forward, reach no handler and so need no caret update
    // either.
    default: return;
    }
    AfterEvent();
}

void TDocFormMouse::MouseMove(QMouseEvent& Event) {
    if (!Usable()) return;
    // Taken before the handler runs, because the handler may change it. AfterEvent then follows if
    // an object operation was under way before the move or if the move changed the tracking state.
    const uint32_t Before = Form.Doc->MouseTrackingState;
    Mouse.MouseMove(FmKeys(Event.buttons(), Event.modifiers()), FmPoint(Event.position()),
                    Event.modifiers().testFlag(Qt::AltModifier));
    // A plain hover changes only the cursor and the hover state: the caret stays.
    if ((Before & ObjectOperationMask) || Form.Doc->MouseTrackingState != Before) AfterEvent();
}

void TDocFormMouse::MouseRelease(QMouseEvent& Event) {
    if (!Usable()) return;
    const TPoint P = FmPoint(Event.position());
    const bool Alt = Event.modifiers().testFlag(Qt::AltModifier);
    // The toolkit no longer lists the released button here, unlike at a press. Letting go of the
    // left button with Shift held gives mkShift alone, where the press gave mkLeft | mkShift.
    const uint32_t Keys = FmKeys(Event.buttons(), Event.modifiers());
    switch (Event.button()) {
    case Qt::LeftButton: Mouse.LeftButtonUp(Keys, P, Alt); break;
    case Qt::RightButton: Mouse.RightButtonUp(Keys, P, Alt); break;
    case Qt::MiddleButton: Mouse.MiddleButtonUp(); break;
    default: return;
    }
    AfterEvent();
}

void TDocFormMouse::MouseDoubleClick(QMouseEvent& Event) {
    if (!Usable()) return;
    const TPoint P = FmPoint(Event.position());
    const bool Alt = Event.modifiers().testFlag(Qt::AltModifier);
    const uint32_t Keys = FmKeys(Event.buttons() | Event.button(), Event.modifiers());
    // The toolkit sends the second of two quick presses as a double click instead of a press. In
    // the magnifier mode a right one is therefore passed on as an ordinary press, so that fast
    // right clicks all count; in other modes it is dropped.
    if (Event.button() == Qt::LeftButton) Mouse.LeftButtonDoubleClick(Keys, P, Alt);
    else if (Event.button() == Qt::RightButton && MouseMode() == mmMagnifier) Mouse.RightButtonDown(Keys, P, Alt);
    else return;
    AfterEvent();
}

void TDocFormMouse::ContextMenuKey() {
    if (!Usable()) return;
    Mouse.KeyboardContextMenu();
    AfterEvent();
}

void TDocFormMouse::FocusLost() {
    if (!Usable()) return;
    Mouse.FocusLost();
    // Losing the focus may end a drag inside the window, so a drop caret still on the screen is
    // brought into line with the handler's state.
    SyncDropCaret();
}

void TDocFormMouse::CancelMode() {
    if (!Usable()) return;
    Mouse.CancelMode();
    SyncDropCaret();
}

// ---------------------------------------------------------------------------
// Drops

int32_t TDocFormMouse::DropEffectNow(bool Shift, bool Ctrl) const {
    // Worked out anew at each drag move, because Shift and Ctrl can change while the button is
    // held. The permission to move is the one stored by DragEnter.
    if (!DropAccepted) return dkNone;
    TDropOffer Offer;
    Offer.AllowsMove = FDropAllowsMove;
    return DropEffectFor(Offer, true, Shift, Ctrl);
}

namespace {

// Any effect other than move and copy becomes the ignore action, which tells the source that
// nothing was taken.
Qt::DropAction FmAction(int32_t Effect) {
    return Effect == dkMove ? Qt::MoveAction : Effect == dkCopy ? Qt::CopyAction : Qt::IgnoreAction;
}

} // namespace

void TDocFormMouse::DragEnter(QDragEnterEvent& Event) {
    // Reset before the first early return, so the answer given to an earlier drag cannot make
    // DragMove or Drop accept this one.
    DropAccepted = false;
    DropEffect = dkNone;
    if (!Usable() || !Event.mimeData()) {
        Event.ignore();
        return;
    }
    TDoc& Doc = *Form.Doc;
    if (Mouse.Has(msOleDragOut)) {
        // The selection dragged out of this window came back: the outside drag
        // ends and the drag goes on inside the window.
        QDrag::cancel();
        Event.ignore();
        return;
    }
    Mouse.AutoScrollPoint = TPoint{-1, -1};
    const Qt::DropActions Allowed = Event.possibleActions();
    // Kept for the whole drag: DragMove and Drop both work out their effect from it.
    FDropAllowsMove = Allowed.testFlag(Qt::MoveAction);
    const TDropOffer Offer = OfferOfFormats(FmFormats(*Event.mimeData()), FDropAllowsMove, Allowed.testFlag(Qt::CopyAction));
    // The qualifier is needed because the member of the same name hides the free function inside
    // this class.
    DropAccepted = qv::DropAccepted(Offer);
    DropClipItem = Offer.ClipItem;
    if (!DropAccepted) {
        Event.ignore();
        return;
    }
    if (ActiveDoc() != &Doc) ActivateDocument(Doc);
    // The ordinary caret is hidden before the drop caret is drawn, so that two carets do not show
    // at once.
    Form.HideCaretNow();
    // The bit for the drop caret has to be set before SyncDropCaret, which reads it to decide
    // whether to draw.
    Mouse.SetBits(msTextDragPending | msOleDragOver | msDropCaretShown);
    Mouse.ClearBits(msFeedbackBegun);
    Mouse.DownScreenPoint = ClientToScreen(FmPoint(Event.position()));
    SyncDropCaret();
    const Qt::KeyboardModifiers M = Event.modifiers();
    DropEffect = DropEffectNow(M.testFlag(Qt::ShiftModifier), M.testFlag(Qt::ControlModifier));
    // The action is set before the event is accepted with accept(); acceptProposedAction() would
    // put the proposed action back in place of the one chosen here.
    Event.setDropAction(FmAction(DropEffect));
    Event.accept();
}

void TDocFormMouse::DragMove(QDragMoveEvent& Event) {
    if (!Usable() || !DropAccepted) {
        Event.ignore();
        return;
    }
    const Qt::KeyboardModifiers M = Event.modifiers();
    // The drop caret follows the pointer through the mouse handling.
    const uint32_t Start = Mouse.AutoScrollStart;
    const TPoint Before = Mouse.AutoScrollPoint;
    Mouse.MouseMove(FmKeys(Event.buttons(), M), FmPoint(Event.position()), M.testFlag(Qt::AltModifier));
    if (Mouse.AutoScrollPoint.X == Before.X && Mouse.AutoScrollPoint.Y == Before.Y) Mouse.AutoScrollStart = Start;
    AfterEvent();
    DropEffect = DropEffectNow(M.testFlag(Qt::ShiftModifier), M.testFlag(Qt::ControlModifier));
    ShowStatusMessage(DragStatusText(false, M.testFlag(Qt::ControlModifier), DropClipItem, DropEffect));
    Event.setDropAction(FmAction(DropEffect));
    Event.accept();
}

void TDocFormMouse::DragLeave() {
    // Cleared ahead of the check, so it is also reset when the window cannot serve input.
    DropAccepted = false;
    if (!Usable()) return;
    Form.CancelMode();
}

void TDocFormMouse::Drop(QDropEvent& Event) {
    if (!Usable() || !DropAccepted || !Event.mimeData()) {
        Event.ignore();
        return;
    }
    TDoc& Doc = *Form.Doc;
    const QMimeData& Data = *Event.mimeData();
    const Qt::KeyboardModifiers M = Event.modifiers();
    const bool Ctrl = M.testFlag(Qt::ControlModifier);
    // Ends the drag's mouse state first. The place of the drop is still in Doc.Caret, from which
    // PlaceCaret takes it below.
    Form.CancelMode();
    DropAccepted = false;
    // What is offered decides what the drop runs.
    const std::unique_ptr<TClipboardSource> Source = ReadMimeData(Data);
    TClipboardManager& Clip = ClipboardManager();
    // A borrowed pointer that lets the paste command read the dropped data instead of the system
    // clipboard. Source dies with this call, so the pointer is set back to null after the command,
    // also when the command throws.
    Clip.DataObject = Source.get();
    bool Pastable = false;
    // If the clipboard cannot be opened, Pastable stays false and the choice below is made without
    // pasting.
    if (Clip.Open(0)) {
        // A file list is not pasted: it goes to the file drop below.
        Pastable = Clip.CanPaste() && Clip.GetContentKind() != ckFiles;
        Clip.Close();
    }
    TDropOffer Offer = OfferOfFormats(FmFormats(Data), FDropAllowsMove, true);
    Offer.Pastable = Pastable;
    const TDropAction Action = DropActionFor(Offer, Ctrl);
    {
        // The drop goes to the drop caret, not over a selection of the target.
        TStateSwitchGuard Keep(Doc, 39, true);
        // The braces end the guard after these two calls, so it no longer applies when the drop's
        // command runs.
        Doc.ClearSelection(0);
        Doc.PlaceCaret(Doc.Caret, 4);
    }
    bool Done = false;
    try {
        // The order sets the priority: a clip that cannot be pasted goes to its hook, then comes
        // the chosen command, then the file list. Without a DropClip hook such a clip falls
        // through to the other two.
        if (Offer.ClipItem && !Offer.Pastable && DocFormMouseHooks().DropClip) {
            // The clip whose path the drag carried, not whatever is selected in the pane now.
            const QByteArray Bytes = Data.data(QString::fromLatin1(MimeClipLibrary));
            Done = DocFormMouseHooks().DropClip(Doc, std::string(Bytes.constData(), size_t(Bytes.size())));
        } else if (Action.Command) {
            // The command's result is not looked at here, so success is read from the document: if
            // the serial of the last operation is the same afterwards, the drop has inserted
            // nothing.
            const uint32_t Before = Doc.LastOperationSerial();
            CommandManager().ExecuteCommand(Action.Command);
            Done = Doc.LastOperationSerial() != Before;
            if (Done && Action.Command == 3360) NoteDropOperation(Doc);
        } else if (Action.FilesMode) {
            const QByteArray Bytes = Data.data(MimeUriList);
            const std::vector<std::string> Files = ParseUriList(std::string(Bytes.constData(), size_t(Bytes.size())));
            const auto& Hook = DocFormMouseHooks().DropFiles;
            // An empty list or a missing hook counts as not done, and the source is then told that
            // nothing was taken.
            Done = !Files.empty() && Hook && Hook(Doc, Files, Action.FilesMode);
        }
    } catch (...) {
        // The same clean-up as on the normal path, after which the exception goes on to the
        // caller.
        Clip.DataObject = nullptr;
        CommandManager().StateFlags |= 1;
        throw;
    }
    Clip.DataObject = nullptr;
    // The paste check read the drop's data: the clipboard is read afresh next time.
    CommandManager().StateFlags |= 1;
    if (Done) PlayEventSound(10020);
    // A drop that inserted nothing answers no effect: the source keeps its text.
    DropEffect = dkNone;
    if (Done) {
        // DropEffectNow cannot be used at this point: DropAccepted is already false, so it would
        // answer dkNone even for a drop that worked.
        TDropOffer Effect;
        Effect.AllowsMove = FDropAllowsMove;
        DropEffect = DropEffectFor(Effect, true, M.testFlag(Qt::ShiftModifier), Ctrl);
    }
    Event.setDropAction(FmAction(DropEffect));
    if (Done) Event.accept();
    else Event.ignore();
    AfterEvent();
}

} // namespace qv

// ---------------------------------------------------------------------------
// The window's side

namespace qv {

// Sends the form under the pointer a made-up hover, so the cursor is chosen anew without waiting
// for the user to move the mouse. Forms that are hidden or have no mouse input attached are passed
// over.
void RefreshCursorUnderMouse() {
    // A move with a button held would step a drag; the mode's cursor then waits.
    if (QApplication::mouseButtons() != Qt::NoButton) return;
    const QPoint Global = QCursor::pos();
    for (QWidget* W : QApplication::allWidgets()) {
        auto* Form = dynamic_cast<TDocForm*>(W);
        if (!Form || !Form->MouseInput || !Form->isVisible()) continue;
        const QPoint Local = Form->mapFromGlobal(Global);
        if (!Form->rect().contains(Local)) continue;
        // No button is reported, so the move is handled as a hover, but the modifiers are the real
        // ones because they can affect the cursor. The event may live on the stack, since
        // sendEvent returns only after it has been handled.
        QMouseEvent Move(QEvent::MouseMove, QPointF(Local), QPointF(Global), Qt::NoButton, Qt::NoButton,
                         QApplication::keyboardModifiers());
        QCoreApplication::sendEvent(Form, &Move);
        return;
    }
}

// Does nothing without a document or when the input is already attached, so it can be called
// repeatedly. Mouse tracking is needed to receive moves with no button down, and the toolkit sends
// drag events only to widgets that accept drops.
void TDocForm::AttachMouse() {
    if (!Doc || MouseInput) return;
    MouseInput = std::make_unique<TDocFormMouse>(*this);
    setMouseTracking(true);
    setAcceptDrops(true);
}

void TDocForm::mousePressEvent(QMouseEvent* Event) {
    NoteUserInput();
    if (MouseInput) MouseInput->MousePress(*Event);
    // Accepted even without attached mouse input, so the press does not travel on to the parent
    // widget; the other mouse events do the same.
    Event->accept();
}

void TDocForm::mouseMoveEvent(QMouseEvent* Event) {
    if (MouseInput) MouseInput->MouseMove(*Event);
    Event->accept();
}

void TDocForm::mouseReleaseEvent(QMouseEvent* Event) {
    if (MouseInput) MouseInput->MouseRelease(*Event);
    Event->accept();
}

void TDocForm::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (MouseInput) MouseInput->MouseDoubleClick(*Event);
    Event->accept();
}

void TDocForm::contextMenuEvent(QContextMenuEvent* Event) {
    // The right button is handled at its press; only the context-menu key comes here.
    if (MouseInput && Event->reason() == QContextMenuEvent::Keyboard) MouseInput->ContextMenuKey();
    // A request that came from the mouse is accepted too, although nothing is done with it, so
    // that no parent shows a menu of its own.
    Event->accept();
}

void TDocForm::dragEnterEvent(QDragEnterEvent* Event) {
    // DragEnter accepts or ignores the event itself. Without mouse input the event is ignored,
    // unlike the mouse events above, because accepting it would promise the source a drop that
    // nobody carries out.
    if (MouseInput) MouseInput->DragEnter(*Event);
    else Event->ignore();
}

void TDocForm::dragMoveEvent(QDragMoveEvent* Event) {
    if (MouseInput) MouseInput->DragMove(*Event);
    else Event->ignore();
}

void TDocForm::dragLeaveEvent(QDragLeaveEvent* Event) {
    if (MouseInput) MouseInput->DragLeave();
    Event->accept();
}

void TDocForm::dropEvent(QDropEvent* Event) {
    if (MouseInput) MouseInput->Drop(*Event);
    else Event->ignore();
}

} // namespace qv
