// The document window: controls, caret visibility, scroll bars and wheel,
// painting, cancel mode, and the translation of Qt's key and input-method events
// into the window's key messages (their handling: DocFormKeys.cpp and
// DocFormNavigation.cpp).
#include "layout/DocForm.h"
#include "layout/DocFormMouse.h"

#include "commands/Command.h"
#include "commands/CommandIds.h"
#include "document/Doc.h"
#include "document/Line.h"
#include "document/Par.h"
#include "foundation/FontManager.h"
#include "foundation/Options.h"
#include "foundation/ScrollControlsW.h"
#include "foundation/ServiceBitmap.h"
#include "layout/Caret.h"
#include "layout/DocView.h"
#include "layout/Pagination.h"
#include "layout/RulerBar.h"
#include "layout/ViewGeometry.h"
#include "platform/Caret.h"
#include "platform/GdiQt.h"
#include "platform/Keys.h"
#include "platform/Screen.h"
#include "platform/WinApi.h"

#include <QPointer>
#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>

namespace qv {

namespace {

// The smallest window, at 96 dpi.
constexpr int32_t DocFormMinimumSize = 100;

// Switch ids the window reads or sets where Doc.h names them otherwise.
constexpr uint8_t FormSwPreviewPaint = 3;
constexpr uint8_t FormSwPartnerScroll = 10;
// Set when a paint is asked for while dsHoldPainting is on. PaintWindow and paintEvent both record
// the request here instead of drawing.
constexpr uint8_t FormSwRepaintPending = 121;
constexpr uint8_t FormSwSpotlightScrollPending = 164;
// While this switch is on, CancelMode returns at once and leaves drags, the mouse grab and the
// caret as they are.
constexpr uint8_t FormSwNoCancelMode = 169;

// An unset hook answers false, so the window also works when nothing has been installed.
bool FormHook(bool (*Hook)()) { return Hook && Hook(); }

// Null while the document has no window, so the hooks below test the result before using it.
TDocForm* FormOf(TDoc& Doc) { return Doc.Window; }

// The constructor calls this for each window, but only the first call installs anything. One set
// of hooks serves all windows because each hook gets the document and looks up its window at call
// time.
void InstallFormHooks() {
    static bool Installed = false;
    if (Installed) return;
    Installed = true;
    TCaretWindowHooks Caret;
    Caret.HasFocus = [](TDoc& Doc) { return FormOf(Doc) && FormOf(Doc)->hasFocus(); };
    Caret.DestroyCaret = [](TDoc& Doc) {
        if (TDocForm* F = FormOf(Doc)) {
            // Hiding first clears dfCaretShown. If the caret were only destroyed, the flag would
            // stay set and SyncCaretVisibility would take the next caret as already shown.
            F->HideCaretNow();
            F->Caret().Destroy();
        }
    };
    Caret.CreateCaret = [](TDoc& Doc) {
        if (TDocForm* F = FormOf(Doc)) F->Caret().Create(SharedCaretBitmap(), 0, 0);
    };
    Caret.SetCaretPos = [](TDoc& Doc, TPoint Client) {
        if (TDocForm* F = FormOf(Doc)) F->PlaceSystemCaret(Client);
    };
    Caret.UpdateCaretWanted = [](TDoc& Doc) { return FormOf(Doc) ? FormOf(Doc)->UpdateCaretWanted() : false; };
    Caret.ViewScrolled = [](TDoc& Doc) {
        if (TDocForm* F = FormOf(Doc)) {
            F->UpdateScrollBars();
            F->InvalidateView();
        }
    };
    Caret.CancelMouseModes = [](TDoc& Doc) {
        if (TDocForm* F = FormOf(Doc)) F->CancelMode();
    };
    Caret.XorCaret = [](TDoc& Doc, TPoint Client) {
        if (TDocForm* F = FormOf(Doc)) F->ToggleDropCaret(Client);
    };
    Caret.ViewPainted = [](TDoc& Doc) {
        if (TDocForm* F = FormOf(Doc)) F->ViewPaintedElsewhere();
    };
    SetCaretWindowHooks(Caret);

    // Starts from the hooks already installed and replaces four of them, so the other members keep
    // their values.
    TDocWindowHooks Window = DocWindowHooks();
    Window.ArrangeControls = [](TDoc& Doc) {
        if (TDocForm* F = FormOf(Doc)) F->RefreshLayout();
    };
    Window.HideCaret = [](TDoc& Doc) {
        if (TDocForm* F = FormOf(Doc)) F->HideCaretNow();
    };
    Window.RecreateCaret = [](TDoc& Doc) {
        if (TDocForm* F = FormOf(Doc)) F->RecreateCaret();
    };
    Window.DraftLeftBandWidth = [](TDoc&) { return DraftLeftBandWidth(); };
    SetDocWindowHooks(Window);

    HotKeyHooks().TypeCharCode = [](TDoc& Doc, const std::string& Text) {
        if (TDocForm* F = FormOf(Doc)) F->EnterCharacterCode(Text);
    };
}

} // namespace

// The hooks live in a function-local static, which is built on first use, so they can be filled in
// before any window exists. Callers share and may change the one instance.
TDocFormHooks& DocFormHooks() {
    static TDocFormHooks Hooks;
    return Hooks;
}

// Multiplying before dividing keeps the fraction of the scale: at 120 dpi the result is 100 * 120
// / 96 = 125 pixels.
int32_t DocFormMinimumPixels() { return DocFormMinimumSize * GetScreenInfo().PixelsPerInchX / 96; }

TDocForm* NewDocForm(TDoc& Doc) { return new TDocForm(Doc); }

void InstallDocFormFactory() {
    TDocWindowFactory Factory;
    Factory.Create = [](TDoc& Doc) { return NewDocForm(Doc); };
    Factory.Release = [](TDoc& Doc, bool DestroyNow) {
        TDocForm* F = Doc.Window;
        if (!F) return;
        // Detaching comes before either kind of deletion. With deleteLater the form lives on until
        // the event loop runs, and events that reach it in between find no document, so
        // CanServeInput refuses them.
        F->DetachDocument();
        if (DestroyNow) delete F;
        else F->deleteLater();
    };
    SetDocWindowFactory(Factory);
}

// ---------------------------------------------------------------------------
// Construction and destruction

TDocForm::TDocForm(TDoc& ADoc) : TCommandForm(nullptr), FCaret(std::make_unique<TSystemCaret>()) {
    InstallFormHooks();
    Doc = &ADoc;
    // Both links are needed: CanServeInput requires that the document's Window points back at this
    // form.
    ADoc.Window = this;
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    // Qt does not clear the background with this attribute, so paintEvent has to cover the whole
    // area itself: the view from its kept picture and the rest in grey.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setMinimumSize(DocFormMinimumPixels(), DocFormMinimumPixels());
    // The caret works in view coordinates and update() in widget coordinates. With ViewRect
    // starting at (24, 24), a caret at (10, 20) refreshes the widget from (34, 44).
    FCaret->OnInvalidate = [this](const TRect& R) {
        update(QRect(R.Left + ViewRect.Left, R.Top + ViewRect.Top, R.Right - R.Left, R.Bottom - R.Top));
    };
    VertScrollBar = new TScrollBarEx(this, true);
    VertScrollBar->WantedParts = 0x7F;   // arrows, track, thumb and the three browse buttons
    VertScrollBar->SmallChange = 16;
    VertScrollBar->OnChange = [this] { VertScrollChange(VertScrollBar->Position); };
    VertScrollBar->OnTrack = [this] { VertScrollTrack(VertScrollBar->Position); };
    VertScrollBar->OnEndScroll = [this] { VertScrollEndTrack(); };
    // Turns the bar's part id into the index 0 to 2 that BrowseButton expects.
    VertScrollBar->OnButtonClick = [this](uint8_t Part) { BrowseButton(int32_t(Part) - spPrevious); };
    HorzScrollBar = new TScrollBarEx(this, false);
    HorzScrollBar->SmallChange = 16;
    HorzScrollBar->OnChange = [this] { HorzScrollChange(HorzScrollBar->Position); };
    // Both bars start hidden, and ArrangeControls decides which of them show. It uses both without
    // a null test, so they must exist before it is called.
    VertScrollBar->hide();
    HorzScrollBar->hide();
    GoalColumn = int32_t(0x80000000);
    CreatePanes();
    ArrangeControls(TRect{0, 0, width(), height()});
    AttachMouse();
}

TDocForm::~TDocForm() {
    // Makes CanServeInput false for anything that still calls into the form while it is torn down.
    // The caret's callback is cut next, so destroying the caret cannot ask a dying widget to
    // repaint.
    FDestroying = true;
    FCaret->OnInvalidate = nullptr;
    FCaret->Destroy();
    // The hint is a top-level label without a parent, so Qt does not delete it along with the
    // form.
    delete ThumbTrack.HintWindow;
    ThumbTrack.HintWindow = nullptr;
    TableRowList.clear();
    // The document's link is cleared only if it still points here. If another form has taken over
    // the document, its link stays.
    if (Doc && Doc->Window == this) Doc->Window = nullptr;
}

// The caret and the panes are let go while Doc is still set. Afterwards the methods that test Doc
// or CanServeInput do nothing.
void TDocForm::DetachDocument() {
    FCaret->Destroy();
    DetachPanes();
    Doc = nullptr;
}

// The last test also turns away a form whose document has since been given another window.
bool TDocForm::CanServeInput() const {
    return !FDestroying && !ApplicationTerminating() && Doc && Doc->Window == this;
}

// ---------------------------------------------------------------------------
// Arranging

void TDocForm::GetPaneAreaWithoutBars(TRect& Rect) const {
    // Subtracts the bars that show, not the bars that are wanted, so ArrangeControls calls this
    // only after it has shown or hidden them.
    Rect = DocArea;
    if (HorzRulerVisible) Rect.Top += RulerThickness();
    if (VertRulerVisible) Rect.Left += RulerThickness();
    // isVisibleTo(this) tells whether the bar would show once the form does, so the answer is also
    // right before the form itself is on screen.
    if (VertScrollBar && VertScrollBar->isVisibleTo(this)) Rect.Right -= TScrollBarEx::SystemThickness();
    if (HorzScrollBar && HorzScrollBar->isVisibleTo(this)) Rect.Bottom -= TScrollBarEx::SystemThickness();
    // An area smaller than its rulers and bars ends up with zero size, not a negative one. For
    // example, Left 20 and Right -2 become 20 and 20.
    Rect.Right = std::max(Rect.Left, Rect.Right);
    Rect.Bottom = std::max(Rect.Top, Rect.Bottom);
}

// The order matters: first which rulers and bars are wanted, then the horizontal bar, the ranges,
// the vertical bar that depends on them, and last the view rectangle, which depends on what shows.
void TDocForm::ArrangeControls(const TRect& Client) {
    if (!Doc) return;
    const TDocFormHooks& H = DocFormHooks();
    const bool Customizing = FormHook(H.Customizing);
    const bool Full = FormHook(H.FullScreen);
    const int32_t Keeps = Options.View.FS_GUI;   // bit 2 rulers, bit 3 scroll bars
    // Print preview shows with the "Preview" set of the view options.
    const TViewSettings Set = Doc->PrintPreview
                                  ? OptionsHolder().PreviewView
                                  : TViewSettings{Options.View.Ruler, Options.View.VerRuler, Options.View.ScrollBars,
                                                  Options.View.StatusBar, 0};
    // Outside full screen both kinds stay. In full screen an FS_GUI of 4 keeps only the rulers, 8
    // only the bars and 12 both.
    const bool KeepRulers = !Full || (Keeps & 4) != 0;
    const bool KeepBars = !Full || (Keeps & 8) != 0;
    // The horizontal ruler shows in view modes other than 2, the vertical one in mode 0 alone.
    HorzRulerVisible = Ruler && !Customizing && Set.Ruler && KeepRulers && Doc->ViewMode != 2;
    VertRulerVisible = VerRuler && !Customizing && Set.VerRuler && Doc->ViewMode == 0 && KeepRulers;
    // The ScrollBars setting is 1 for horizontal, 2 for vertical and 3 for both; other values give
    // no bar.
    VertBarWanted = !Customizing && (Set.ScrollBars == 2 || Set.ScrollBars == 3) && KeepBars;
    HorzBarWanted = !Customizing && (Set.ScrollBars == 1 || Set.ScrollBars == 3) && KeepBars;
    if (Doc->Fields.size() > 0) Doc->RebuildFieldIndex();
    ArrangeSplitPanes(Client);
    const int32_t Thickness = TScrollBarEx::SystemThickness();
    if (HorzBarWanted) {
        // In view mode 0 with a fit mode from 1 to 4 the horizontal bar is dropped without
        // measuring the pages.
        if (Doc->ViewMode == 0 && Doc->FitMode >= 1 && Doc->FitMode <= 4) {
            HorzBarWanted = false;
        } else {
            // The room beside the bars that show: a vertical bar that a short
            // document does not show takes none, so a view that wraps its lines
            // to the window does not get a horizontal bar for that room.
            TRect Pane = DocArea;
            if (VertRulerVisible) Pane.Left += RulerThickness();
            if (VertBarWanted && VertScrollBar && VertScrollBar->isVisibleTo(this)) Pane.Right -= Thickness;
            int32_t Needed = 0;
            if (Doc->ViewMode == 0) {
                Doc->UpdateMaxPageSizes();
                // The 20 pixels are added to the widest zoomed page. A page of 800 pixels needs
                // 820: a pane exactly that wide gets no bar, one of 819 does.
                Needed = Doc->MaxPageSizes.ZoomedWidth + 20;
            } else {
                TDraftSizes Draft;
                GetDraftSizes(*Doc, Draft);
                Needed = Doc->TwipsToPixelsX(Draft.TextWidth) + Doc->TwipsToPixelsX(Draft.Margin * 18 / 10);
            }
            HorzBarWanted = Needed > Pane.Right - Pane.Left;
        }
    }
    // Setting ranges and positions can fire the bars' change callbacks. VertScrollChange and
    // HorzScrollChange return while this flag is set, so arranging never scrolls the document.
    SetFlag(dfUpdatingScrollBars, true);
    if (HorzBarWanted) {
        const int32_t Page = (DocArea.Right - DocArea.Left) - (VertBarWanted ? Thickness : 0);
        HorzScrollBar->PageSize = std::max(0, Page);
        HorzScrollBar->setGeometry(DocArea.Left, DocArea.Bottom - Thickness, std::max(0, Page), Thickness);
        HorzScrollBar->show();
    } else {
        HorzScrollBar->hide();
    }
    // Sets Max from the document's current extent, which the test for showing the vertical bar
    // reads next.
    UpdateScrollBarRanges();
    if (VertBarWanted && VertScrollBar->Max > VertScrollBar->Min) {
        // When a horizontal bar is wanted too, the vertical bar also gets its end square.
        VertScrollBar->WantedParts = HorzBarWanted ? uint8_t(0x7F | PartBit(spEndSquare)) : uint8_t(0x7F);
        VertScrollBar->PageSize = DocArea.Bottom - DocArea.Top;
        VertScrollBar->setGeometry(DocArea.Right - Thickness, DocArea.Top, Thickness, DocArea.Bottom - DocArea.Top);
        VertScrollBar->show();
    } else {
        VertScrollBar->hide();
    }
    SetFlag(dfUpdatingScrollBars, false);
    TRect View;
    // Runs after both bars have been shown or hidden, because it measures the ones that are
    // visible.
    GetPaneAreaWithoutBars(View);
    ViewRect = View;
    ViewWidth = View.Right - View.Left;
    ViewHeight = View.Bottom - View.Top;
    Doc->ViewSize = TSize{ViewWidth, ViewHeight};
    // Compares the page sizes with ViewWidth and ViewHeight, so those must already hold the new
    // values.
    SetScrollBarLengths();
    PlacePaneControls();
    RefreshRulers();
}

void TDocForm::UpdateScrollBarRanges() {
    if (!Doc) return;
    // Remembers the flag and puts it back at the end. ArrangeControls calls this with the flag
    // already set, and clearing it here would let the rest of its work fire scroll callbacks.
    const bool Held = HasFlag(dfUpdatingScrollBars);
    SetFlag(dfUpdatingScrollBars, true);
    VertScrollBar->Min = 0;
    // Max is the last pixel, not the count: an extent of 1000 gives 999, and an empty document
    // gives 0.
    VertScrollBar->Max = std::max(0, Doc->DocExtent.Cy - 1);
    VertScrollBar->PageSize = std::max(1, ViewHeight);
    VertScrollBar->SetPosition(Doc->ScrollOrigin.Y);
    VertScrollBar->Layout();
    HorzScrollBar->Min = 0;
    HorzScrollBar->Max = std::max(0, Doc->DocExtent.Cx - 1);
    HorzScrollBar->PageSize = std::max(1, ViewWidth);
    HorzScrollBar->SetPosition(Doc->ScrollOrigin.X);
    HorzScrollBar->Layout();
    SetFlag(dfUpdatingScrollBars, Held);
}

void TDocForm::UpdateScrollBars() {
    if (!Doc) return;
    // Only the view moved (a pagination arranges the pages it builds): walking
    // every box of every page again made each Page Down of a long document slow.
    ArrangeDocPagesAfterScroll(*Doc);
    UpdateScrollBarRanges();
    // The vertical bar comes and goes with the document's height.
    const bool Shown = VertScrollBar->isVisibleTo(this);
    const bool Want = VertBarWanted && VertScrollBar->Max > VertScrollBar->Min;
    // A full arrange runs only when the bar must appear or go, since that changes the width of the
    // view. ArrangeControls updates the ranges through UpdateScrollBarRanges, so it does not come
    // straight back here.
    if (Shown != Want) ArrangeControls(TRect{0, 0, width(), height()});
}

void TDocForm::SetScrollBarLengths() {
    const bool Held = HasFlag(dfUpdatingScrollBars);
    SetFlag(dfUpdatingScrollBars, true);
    if (VertScrollBar->PageSize != ViewHeight) {
        VertScrollBar->PageSize = ViewHeight;
        // The zero is temporary when there is a document: UpdateScrollBarRanges below sets the
        // position from ScrollOrigin again.
        VertScrollBar->SetPosition(0);
        VertScrollBar->Layout();
    }
    if (HorzScrollBar->PageSize != ViewWidth) {
        HorzScrollBar->PageSize = ViewWidth;
        HorzScrollBar->SetPosition(0);
        HorzScrollBar->Layout();
    }
    if (Doc) UpdateScrollBarRanges();
    SetFlag(dfUpdatingScrollBars, Held);
}

void TDocForm::RefreshLayout() {
    if (!Doc) return;
    // The controls are arranged first because this stores the new view size in the document before
    // its zoom is set and its pages are arranged.
    ArrangeControls(TRect{0, 0, width(), height()});
    {
        // Caret updates stay off while the pages move. The block ends the guard before
        // RecreateCaret, which has to place the caret on the finished layout.
        TStateSwitchGuard Held(*Doc, dsCaretUpdates, false);
        Doc->SetZoomSettings(TZoomSettings{Doc->Zoom, Doc->FitMode});
        Doc->ArrangePages();
    }
    // Arranging the pages can change the document's extent, so the ranges set by ArrangeControls
    // may be out of date.
    UpdateScrollBarRanges();
    RecreateCaret();
    InvalidateView();
}

void TDocForm::SetViewSize(int32_t Width, int32_t Height) {
    // Sets the view directly, at the form's origin and without moving rulers or bars. The next
    // ArrangeControls replaces these values.
    ViewRect = TRect{0, 0, Width, Height};
    ViewWidth = Width;
    ViewHeight = Height;
    if (Doc) Doc->ViewSize = TSize{Width, Height};
}

TPoint TDocForm::ClientToView(TPoint P) const {
    if (!Doc) return P;
    // With the view starting at x = 24 and the document scrolled by 500, a client x of 100 becomes
    // 100 + 500 - 24 = 576. ViewToClient is the exact inverse.
    return TPoint{P.X + Doc->ScrollOrigin.X - ViewRect.Left, P.Y + Doc->ScrollOrigin.Y - ViewRect.Top};
}

TPoint TDocForm::ViewToClient(TPoint P) const {
    if (!Doc) return P;
    return TPoint{P.X - Doc->ScrollOrigin.X + ViewRect.Left, P.Y - Doc->ScrollOrigin.Y + ViewRect.Top};
}

bool TDocForm::ViewIntersects(const TRect& R) const {
    // R is in client coordinates, like ViewRect. The comparisons are strict, so a rectangle that
    // only touches an edge does not count.
    return R.Left < ViewRect.Right && R.Right > ViewRect.Left && R.Top < ViewRect.Bottom && R.Bottom > ViewRect.Top;
}

void TDocForm::UpdateWindowIcon() {
    if (!Doc) return;
    // A document that has no file name yet is given its default name, so that the extension still
    // leads to an icon.
    const std::string Name = Doc->DocFileName.empty() ? Doc->MakeDefaultFileName() : Doc->DocFileName;
    // The icon of the file's type, found by its name; nothing is created on disk.
    const QMimeType Type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(Name), QMimeDatabase::MatchExtension);
    QIcon Icon = QIcon::fromTheme(Type.iconName());
    // A theme that lacks an icon yields a null one, so the search goes from the exact type to its
    // generic type and then to the plain file icon.
    if (Icon.isNull()) Icon = QIcon::fromTheme(Type.genericIconName());
    if (Icon.isNull()) Icon = QFileIconProvider().icon(QFileIconProvider::File);
    setWindowIcon(Icon);
}

TRect TDocForm::NextStaggeredRect(TSize Available, bool OnlyWindow, int32_t Step) {
    // The offset is shared by all windows and kept between calls, so each new window starts
    // further down and to the right.
    static TPoint Offset{0, 0};
    if (OnlyWindow) {
        Offset = TPoint{0, 0};
    } else {
        Offset.X += Step;
        Offset.Y += Step;
    }
    const int32_t Minimum = DocFormMinimumPixels();
    // Starts over when less than two minimum sizes would remain. With a minimum of 100, a step of
    // 30 and 600 pixels of height, 390 is still used (590), while 420 (620) goes back to 0.
    if (2 * Minimum + Offset.X >= Available.Cx || 2 * Minimum + Offset.Y >= Available.Cy) Offset = TPoint{0, 0};
    return TRect{Offset.X + 6, Offset.Y + 6, Available.Cx - 12, Available.Cy - 12};
}

int32_t TDocForm::StaggerStep() {
    QStyle* Style = QApplication::style();
    if (!Style) return 26;
    // One step is a window frame plus a title bar, so the title of the window behind stays in
    // sight.
    return Style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth) + Style->pixelMetric(QStyle::PM_TitleBarHeight);
}

void TDocForm::SetCaretPos(const TDocPos& Pos) {
    if (!Doc) return;
    TDocPos At = Pos;
    // A position in a hidden paragraph moves to the end of the nearest visible one before it: with
    // paragraphs 4 and 5 hidden, paragraph 5 becomes the end of paragraph 3. The search stops at
    // paragraph 0 even if that is hidden.
    while (At.Par > 0 && Doc->IsParHidden(At.Par)) {
        --At.Par;
        At.Offset = Doc->ParLength(At.Par);
    }
    TStateSwitchGuard Keep(*Doc, dsKeepView, true);
    Doc->LocatePos(At, 0);
    // The line is compared as well, because one text position can belong to two lines where a line
    // wraps. The caret is left alone when neither differs.
    if (!SamePos(At, Doc->Caret) || At.Line != Doc->Caret.Line) Doc->PlaceCaret(At, 0);
}

// ---------------------------------------------------------------------------
// Caret visibility

bool TDocForm::CaretWanted() const {
    // Only works out the answer and changes nothing; UpdateCaretWanted stores it. Any selection,
    // selected shape, mouse drag or ruler drag keeps the caret away.
    if (!Doc || !hasFocus()) return false;
    return !Doc->HasSelection() && Doc->ShapeSelection.empty() && !Doc->Switch(FormSwPreviewPaint) &&
           (WindowFlags & dfMouseDragMask) == 0 && (Doc->MouseTrackingState & dfMouseDragMask) == 0 &&
           !Doc->RulerTracking;
}

bool TDocForm::UpdateCaretWanted() {
    const bool Wanted = CaretWanted();
    SetFlag(dfCaretWanted, Wanted);
    return Wanted;
}

void TDocForm::ShowCaretNow() {
    // Leaves both flags untouched, so a later call can still show the caret once customizing ends.
    if (FormHook(DocFormHooks().Customizing)) return;
    FCaret->Show();
    SetFlag(dfCaretWanted, false);
    SetFlag(dfCaretShown, true);
}

void TDocForm::HideCaretNow() {
    // Hides only a caret that was shown, so repeated calls have no further effect.
    if (!HasFlag(dfCaretShown)) return;
    FCaret->Hide();
    SetFlag(dfCaretShown, false);
}

void TDocForm::SyncCaretVisibility() {
    if (!CanServeInput()) return;
    // An edit or a command may have moved the caret or changed the extent.
    UpdateScrollBarRanges();
    // The caret is made when it is first wanted (focus came with a selection).
    if (CaretWanted() && !FCaret->Exists()) RecreateCaret();
    // The system caret is moved only when its rectangle could be computed, and before it is shown,
    // so it does not appear at its old place.
    if (FCaret->Exists() && Doc->ComputeCaretRect()) Doc->SetSystemCaretPos();
    if (CaretWanted() && FCaret->Exists()) {
        if (!HasFlag(dfCaretShown)) ShowCaretNow();
    } else {
        HideCaretNow();
    }
}

void TDocForm::RecreateCaret() {
    if (!CanServeInput() || Doc->Switch(dsHoldPainting)) return;
    // The focus is read once, so that destroying and creating the caret stay paired. Without focus
    // only the font and the rectangle are brought up to date.
    const bool Focus = hasFocus();
    if (Focus) {
        HideCaretNow();
        FCaret->Destroy();
    }
    // Updates the font before the shared caret bitmap is taken for the new caret.
    Doc->UpdateCaretFont();
    if (Focus) FCaret->Create(SharedCaretBitmap(), 0, 0);
    Doc->LocatePos(Doc->Caret, 0);
    Doc->ComputeCaretRect();
    if (Focus) {
        Doc->SetSystemCaretPos();
        // Records whether the caret is wanted but does not show it; SyncCaretVisibility or
        // ShowCaretNow does that.
        UpdateCaretWanted();
    }
}

void TDocForm::PlaceSystemCaret(TPoint ClientPoint) {
    // The document gives the caret relative to the view's top-left corner.
    FCaret->SetPos(TPoint{ClientPoint.X, ClientPoint.Y});
    // Tells the input method that the caret rectangle moved, so that it asks inputMethodQuery
    // again and its candidate window can follow.
    if (QWidget::testAttribute(Qt::WA_InputMethodEnabled) && hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void TDocForm::ToggleDropCaret(TPoint ClientPoint) {
    // Calls work in pairs, the first showing the drop caret and the second removing it. The kept
    // picture is not marked stale, because the mark is only drawn over it.
    FDropCaretShown = !FDropCaretShown;
    FDropCaretPos = ClientPoint;
    update();
}

// ---------------------------------------------------------------------------
// Scroll bars and wheel

void TDocForm::VertScrollChange(int32_t Position) {
    if (HasFlag(dfUpdatingScrollBars) || !CanServeInput()) return;
    Doc->SetSwitch(dsRescrollCaret, false);
    // Dragging into the last tenth of the bar paginates further ahead. With Max at 9000 this
    // starts above 8100, and a document of 40 pages asks for the range from 40 to 50.
    if (Position > VertScrollBar->Max * 9 / 10 && !Doc->Switch(dsPaginationComplete)) {
        const int32_t Count = Doc->PageCount();
        Doc->Paginate(Count, Count + Count / 4);
        Doc->ArrangePages();
        // The new pages lengthen the document, so the range must grow before the view scrolls.
        UpdateScrollBarRanges();
    }
    Doc->ScrollVertTo(Position);
    AfterViewScrolled();
}

void TDocForm::HorzScrollChange(int32_t Position) {
    if (HasFlag(dfUpdatingScrollBars) || !CanServeInput()) return;
    Doc->SetSwitch(dsRescrollCaret, false);
    Doc->SetScrollPos(TPoint{Position, Doc->ScrollOrigin.Y});
    AfterViewScrolled();
}

void TDocForm::AfterViewScrolled() {
    const TDocFormHooks& H = DocFormHooks();
    if (H.HideTypingPopups) H.HideTypingPopups(*Doc);
    MarkUserActivity();
    UpdateScrollBarRanges();
    // The caret belongs to a text position, so its place on screen has to be worked out again
    // after each scroll.
    if (Doc->ComputeCaretRect() && hasFocus()) Doc->SetSystemCaretPos();
    InvalidateView();
}

void TDocForm::VertScrollTrack(int32_t Position) {
    // Tracking only updates the hint and does not scroll. A single page needs no hint.
    if (!CanServeInput() || Doc->PageCount() <= 1) return;
    if (!HasFlag(dfThumbHint)) SetFlag(dfThumbHint, true);
    // The page whose row is nearest the middle of the view at that position.
    const int32_t Middle = Position + ViewHeight / 2;
    int32_t Best = 0, BestDistance = INT32_MAX;
    for (int32_t I = 0; I < Doc->PageCount(); ++I) {
        const TRect R = DocPageRect(*Doc, I);
        const int32_t D = std::abs((R.Top + R.Bottom) / 2 - Middle);
        // The strict comparison keeps the first page on a tie, so among pages side by side with
        // the same middle the lowest index wins.
        if (D < BestDistance) {
            BestDistance = D;
            Best = I;
        }
    }
    // In view mode 0 the same page means the same text, so the work stops here. In other modes the
    // text is built and compared below.
    if (Best == ThumbTrack.PageIndex && Doc->ViewMode == 0) return;
    ThumbTrack.PageIndex = Best;
    const WideString Text = ThumbHintText(Best);
    if (Text == ThumbTrack.HintText && ThumbTrack.HintWindow) return;
    ThumbTrack.HintText = Text;
    if (Text.empty()) {
        if (ThumbTrack.HintWindow) ThumbTrack.HintWindow->hide();
        return;
    }
    auto* Label = static_cast<QLabel*>(ThumbTrack.HintWindow);
    if (!Label) {
        Label = new QLabel(nullptr, Qt::ToolTip | Qt::WindowStaysOnTopHint);
        // Keeps the focus, and with it the caret, in the document while the hint appears.
        Label->setAttribute(Qt::WA_ShowWithoutActivating);
        Label->setTextFormat(Qt::PlainText);
        Label->setWordWrap(true);
        QFont Bold = Label->font();
        Bold.setBold(true);
        Label->setFont(Bold);
        Label->setForegroundRole(QPalette::ToolTipText);
        Label->setBackgroundRole(QPalette::ToolTipBase);
        Label->setAutoFillBackground(true);
        Label->setFrameStyle(QFrame::Box | QFrame::Plain);
        ThumbTrack.HintWindow = Label;
    }
    QString Shown = QString::fromUtf16(Text.data(), qsizetype(Text.size()));
    // ThumbHintText separates its lines with a carriage return, while the label breaks lines at a
    // line feed.
    Shown.replace(QChar('\r'), QChar('\n'));
    Label->setText(Shown);
    Label->adjustSize();
    // Its width never shrinks during one drag.
    HintWidth = std::max<int32_t>(HintWidth, Label->width() + 2);
    Label->resize(HintWidth, Label->height() + 2);
    QPoint TopRight = mapToGlobal(QPoint(ViewRect.Right, ViewRect.Top));
    // The hint's right edge lines up with that of the view, unless this would push it past the
    // left side of the screen coordinates.
    int32_t Left = TopRight.x() - HintWidth;
    if (Left < 0) Left = 0;
    Label->move(Left, TopRight.y());
    Label->show();
}

void TDocForm::VertScrollEndTrack() {
    delete ThumbTrack.HintWindow;
    ThumbTrack.HintWindow = nullptr;
    // No page has this index, so the next drag always builds its hint anew. The old HintText may
    // stay, since the test on HintWindow fails without a label.
    ThumbTrack.PageIndex = int32_t(0x80000000);
    SetFlag(dfThumbHint, false);
    HintWidth = 0;
}

// Builds the page line and an indented chain of headings. If page index 2 holds a level 1 heading
// with a level 0 heading before it and a level 2 heading after it, the result is "Page 3" and the
// three headings indented by 0, 7 and 14 spaces.
WideString TDocForm::ThumbHintText(int32_t PageIndex) {
    WideString Out;
    if (!Doc) return Out;
    TDoc& D = *Doc;
    // Headings have levels 0 to 8. The value 9 stands for everything else: body text, a missing
    // paragraph, or one outside the main text.
    auto LevelOf = [&](int32_t P) {
        const TPar* Par = D.Par(P);
        if (!Par || D.StoryOfPar(P) != stMain) return 9;
        const int32_t L = GetParFormatField(Par->ParFormat, paOutlineLevel);
        return L >= 0 && L < 9 ? L : 9;
    };
    auto TextOf = [&](int32_t P) {
        WideString T;
        for (char16_t C : D.ParDisplayText(P))
            if (C >= 32) T += C;
        // Long headings are cut to 100 UTF-16 units and given an ellipsis.
        if (T.size() > 100) T = T.substr(0, 100) + u"\u2026";
        return T;
    };
    // The main-text paragraphs on the page, in order.
    std::vector<int32_t> OnPage;
    // Lines of one paragraph follow each other, so comparing with the last entry is enough to list
    // it once. Without a page the list stays empty.
    if (TPage* Page = PageAt(D, PageIndex))
        for (TLine* L : Page->CollectLines(0))
            if (L && L->Par && D.StoryOfPar(L->Par->Index) == stMain &&
                (OnPage.empty() || OnPage.back() != L->Par->Index))
                OnPage.push_back(L->Par->Index);
    if (D.ViewMode == 0) {
        const std::string Line = "Page " + std::to_string(PageIndex + 1);
        Out.assign(Line.begin(), Line.end());
    }
    int32_t Heading = -1;
    size_t Next = 0;
    for (size_t I = 0; I < OnPage.size() && Heading < 0; ++I)
        if (LevelOf(OnPage[I]) < 9) {
            Heading = OnPage[I];
            // The search for deeper headings starts after the first heading on the page.
            Next = I + 1;
        }
    if (Heading < 0) {
        // A page without a heading takes the nearest one before it. With an empty list the loop
        // starts at -1 and finds nothing.
        for (int32_t P = (OnPage.empty() ? 0 : OnPage.front()) - 1; P >= 0 && Heading < 0; --P)
            if (LevelOf(P) < 9) Heading = P;
        // That heading lies before the page, so the loop for deeper headings is skipped.
        Next = OnPage.size();
    }
    // What is left is the page line, or an empty text outside view mode 0, for which
    // VertScrollTrack hides the label.
    if (Heading < 0) return Out;
    // The heading's outline ancestors, then the deeper headings that follow it on the page.
    std::vector<int32_t> Chain{Heading};
    for (int32_t P = Heading - 1, Level = LevelOf(Heading); P >= 0 && Level > 0; --P)
        if (LevelOf(P) < Level) {
            // Each ancestor lowers the level that the next must beat. Going back from a level 3
            // heading past levels 3, 2, 2 and 0 adds the first 2 met and then the 0.
            Chain.insert(Chain.begin(), P);
            Level = LevelOf(P);
        }
    for (size_t I = Next; I < OnPage.size(); ++I) {
        const int32_t L = LevelOf(OnPage[I]);
        if (L >= 9) continue;
        // A heading of the same or a higher rank starts another branch, so the chain ends there.
        if (L <= LevelOf(Chain.back())) break;
        Chain.push_back(OnPage[I]);
    }
    for (size_t I = 0; I < Chain.size(); ++I) {
        if (!Out.empty()) Out += u'\r';
        Out += WideString(size_t(7) * I, u' ') + TextOf(Chain[I]);
    }
    return Out;
}

void TDocForm::BrowseButton(int32_t Index) {
    // The commands follow the order of the bar's buttons, which is not the numeric order of their
    // ids.
    static const int32_t Commands[3] = {4225, 4227, 4226};
    if (Index < 0 || Index > 2 || !CanServeInput()) return;
    CommandManager().ExecuteCommand(Commands[Index]);
}

void TDocForm::MouseWheel(uint32_t Keys, int32_t Delta, int32_t LinesPerNotch, int32_t Direction) {
    if (!CanServeInput() || FormHook(DocFormHooks().Customizing)) return;
    // Keeps only Shift (1) and Ctrl (4); mouse buttons and Alt have no effect on the wheel.
    const uint32_t Modifiers = Keys & 5;
    if (Modifiers == 4) {
        // Ctrl alone runs one command per wheel event, however large its delta is.
        CommandManager().ExecuteCommand(Direction < 0 ? 6196 : 6195);
        return;
    }
    // This leaves out Shift and Ctrl together (5), which does nothing.
    if (Modifiers != 0 && Modifiers != 1) return;
    Delta = std::abs(Delta);
    if (Delta <= 0) return;
    // Rounds up to whole notches: 30 and 120 both give 1, and 121 gives 2. A small delta from a
    // fine wheel thus still scrolls one step.
    const int32_t Times = (Delta + 119) / 120;
    const int32_t Step = VertScrollBar->SmallChange;
    const int32_t Page = std::max(1, ViewHeight);
    // Scrolls by whole views with Shift, with a line count of -1, or when a notch would cover the
    // view anyway. Three lines of 16 pixels are 48, so a view 40 pixels high moves by its own
    // height.
    const bool ByPage = Modifiers == 1 || LinesPerNotch == -1 || LinesPerNotch * Step >= Page;
    for (int32_t I = 0; I < Times; ++I) {
        const int32_t Amount = ByPage ? Page : Step * std::max(1, LinesPerNotch);
        TStateSwitchGuard Partner(*Doc, FormSwPartnerScroll, true);
        // ScrollOrigin is read again in each round, so each step goes on from where the last one
        // really ended.
        Doc->ScrollVertTo(Doc->ScrollOrigin.Y + Direction * Amount);
    }
    Doc->SetSwitch(FormSwSpotlightScrollPending, false);
    AfterViewScrolled();
}

// ---------------------------------------------------------------------------
// Painting and cancel mode

void TDocForm::PaintWindow(TDeviceContext* Dc) {
    if (!CanServeInput()) return;
    if (Doc->Switch(dsHoldPainting)) {
        Doc->SetSwitch(FormSwRepaintPending, true);
        return;
    }
    Doc->Paint(Dc, nullptr);
}

void TDocForm::InvalidateView() {
    // A plain update() redraws from the kept picture, which is enough for the carets. Only a stale
    // view makes paintEvent have the document paint again.
    FViewStale = true;
    update();
}

void TDocForm::ViewPaintedElsewhere() {
    // Paints run by paintEvent itself are left out; otherwise each of them would ask for the next
    // one without end.
    if (!FPaintingView) InvalidateView();
}

namespace {

// Draws the asked region of the kept picture of the view (placed at Origin) with
// the caret and the drop caret.
void DfPaintViewImage(QPainter& Painter, const QRegion& Region, const QImage& View, QPoint Origin,
                    const TSystemCaret& Caret, bool DropCaretShown, TPoint DropCaretPos) {
    const QRect Image = View.rect();
    // Only the asked part of the kept picture is drawn: a caret blink asks for
    // the caret's few pixels, not for the window.
    for (const QRect& R : Region) {
        // The region is in widget coordinates and the picture in view coordinates; Origin converts
        // between the two.
        const QRect Part = R.translated(-Origin).intersected(Image);
        if (!Part.isEmpty()) Painter.drawImage(Part.topLeft() + Origin, View, Part);
    }
    // The carets are XORed into a copy of just the pixels under them.
    QRect Carets;
    if (Caret.Drawn()) Carets |= QRect(Caret.Pos().X, Caret.Pos().Y, Caret.Size().Cx, Caret.Size().Cy);
    const bool DropCaret = DropCaretShown && Caret.Bitmap();
    if (DropCaret) Carets |= QRect(DropCaretPos.X, DropCaretPos.Y, Caret.Bitmap()->Width(), Caret.Bitmap()->Height());
    // Limited to pixels that exist in the picture and were asked for, so the copy below never
    // reaches past its edge.
    Carets = Carets.intersected(Image).intersected(Region.boundingRect().translated(-Origin));
    if (Carets.isEmpty()) return;
    // XORing into a copy leaves the kept picture without carets, so a caret is removed simply by
    // drawing the picture again.
    HBITMAP Under = BitmapFromImage(View.copy(Carets));
    if (Caret.Drawn()) Caret.DrawInto(*Under, TPoint{Carets.left(), Carets.top()});
    if (DropCaret)
        XorBitmapInto(*Under, *Caret.Bitmap(), DropCaretPos.X - Carets.left(), DropCaretPos.Y - Carets.top());
    Painter.save();
    // The joined caret rectangle can reach beyond an irregular region, so the clip keeps the
    // drawing inside it.
    Painter.setClipRegion(Region);
    Painter.drawImage(Carets.topLeft() + Origin, BitmapImage(*Under));
    Painter.restore();
}

} // namespace

void TDocForm::paintEvent(QPaintEvent* Event) {
    QPainter Painter(this);
    const QColor Grey(0xF0, 0xF0, 0xF0);
    if (!CanServeInput() || ViewWidth <= 0 || ViewHeight <= 0) {
        Painter.fillRect(rect(), Grey);
        return;
    }
    if (Doc->Switch(dsHoldPainting)) {
        // While painting is held, the last kept picture is still drawn below, so the window does
        // not go blank.
        Doc->SetSwitch(FormSwRepaintPending, true);
    } else if (FViewStale || FViewImage.isNull() || FViewImage.width() != ViewWidth ||
               FViewImage.height() != ViewHeight) {
        if (!ServiceBitmap) CreateSharedGraphics();
        Doc->ViewSize = TSize{ViewWidth, ViewHeight};
        {
            FPaintingView = true;
            // Clears the flag when the block is left, also by an exception. A flag left set would
            // make ViewPaintedElsewhere ignore later paints.
            struct TOwnPaint {
                bool& Flag;
                ~TOwnPaint() { Flag = false; }
            } Own{FPaintingView};
            PaintWindow(nullptr);
        }
        // The service bitmap is shared, so the view is copied into the window's own picture before
        // something else paints over it.
        if (ServiceBitmap && ServiceBitmap->DIB)
            CopyImagePixels(BitmapImage(*ServiceBitmap->DIB), ViewWidth, ViewHeight, FViewImage);
        FViewStale = false;
    }
    if (!FViewImage.isNull())
        DfPaintViewImage(Painter, Event->region(), FViewImage, QPoint(ViewRect.Left, ViewRect.Top), *FCaret,
                       FDropCaretShown, FDropCaretPos);
    // Mouse feedback is drawn over the widget and not into the kept picture, so it vanishes with
    // the next repaint.
    if (MouseInput) MouseInput->PaintFeedback(Painter);
    if (MouseInput) MouseInput->PaintPictureFeedback(Painter);
    PaintHandOrigin(Painter);
    // The corner between the bars and any rest outside the view.
    QRegion Rest(rect());
    Rest -= QRect(ViewRect.Left, ViewRect.Top, ViewWidth, ViewHeight);
    for (const QRect& R : Rest) Painter.fillRect(R, Grey);
}

void TDocForm::CancelMode() {
    if (!Doc || Doc->Switch(FormSwNoCancelMode)) return;
    // Read before the modes are cleared, as it tells whether the caret was wanted when the cancel
    // came.
    const bool Wanted = CaretWanted();
    CancelPaneModes();
    WindowFlags &= ~dfAutoScrollTimer;
    // Must be tested before the mask below clears the mode flags.
    if (WindowFlags & 0x40) Doc->SnapAnchorToSelection();
    WindowFlags &= ~dfCancelModeMask;
    if (MouseInput) MouseInput->CancelMode();
    // Releases the mouse only if this form holds it, so another widget's grab is not broken.
    if (QWidget::mouseGrabber() == this) releaseMouse();
    if (Wanted) RecreateCaret();
    if (DocFormHooks().HideTypingPopups) DocFormHooks().HideTypingPopups(*Doc);
    // With the drag flags gone a caret that the drag suppressed may be wanted again, and this
    // shows it.
    SyncCaretVisibility();
}

// ---------------------------------------------------------------------------
// Qt events

void TDocForm::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    ClientSizeChanged();
}

void TDocForm::focusInEvent(QFocusEvent* Event) {
    QWidget::focusInEvent(Event);
    FocusReceived();
}

void TDocForm::focusOutEvent(QFocusEvent* Event) {
    QWidget::focusOutEvent(Event);
    FocusGone();
}

bool TDocForm::focusNextPrevChild(bool) {
    // Tab is a document key.
    return false;
}

void TDocForm::wheelEvent(QWheelEvent* Event) {
    const QPoint Angle = Event->angleDelta();
    if (Angle.y() == 0) {
        // A purely horizontal turn is left to the parent widget.
        Event->ignore();
        return;
    }
    uint32_t Keys = 0;
    const Qt::KeyboardModifiers M = Event->modifiers();
    if (M & Qt::ShiftModifier) Keys |= 1;
    if (M & Qt::ControlModifier) Keys |= 4;
    if (Event->buttons() & Qt::LeftButton) Keys |= 8;
    if (Event->buttons() & Qt::RightButton) Keys |= 16;
    if (M & Qt::AltModifier) Keys |= 32;   // no wheel rule takes Alt
    const int32_t Lines = QApplication::wheelScrollLines();
    // Qt reports a turn away from the user as positive, which scrolls up, hence -1.
    MouseWheel(Keys, Angle.y(), Lines, Angle.y() > 0 ? -1 : 1);
    Event->accept();
}

void TDocForm::keyPressEvent(QKeyEvent* Event) {
    NoteUserInput();   // page counts of big documents wait for a pause in typing
    if (!CanServeInput()) {
        QWidget::keyPressEvent(Event);
        return;
    }
    const bool Keypad = (Event->modifiers() & Qt::KeypadModifier) != 0;
    const uint8_t Key = VirtualKeyOfQtKey(Event->key(), Keypad, Event->nativeScanCode());
    if (Keypad) {
        // The keypad gives digits with Num Lock on and navigation keys with it off, so the key
        // itself shows the state.
        if (Event->key() >= Qt::Key_0 && Event->key() <= Qt::Key_9) SetNumLockState(true);
        else if (Event->key() >= Qt::Key_Home && Event->key() <= Qt::Key_PageDown) SetNumLockState(false);
    }
    const uint8_t Shift = ShiftByteOfQtModifiers(uint32_t(Event->modifiers()));
    // Becomes null if a command run by this key deletes the form, after which no member may be
    // touched.
    const QPointer<TDocForm> Alive(this);
    const bool AltOnly = (Shift & ssAlt) && !(Shift & ssCtrl);
    NoteKeyForCtrlTaps(Key, Event->isAutoRepeat());
    TKeyMessage Message;
    Message.Key = Key;
    Message.ShiftState = Shift;
    if (AltOnly || Key == VK_F10) {
        // Keys with Alt are system keys: the hot-key manager sees them first.
        WMSysKeyDown(Message);
        if (!Message.Result && Key == VK_F10 && Shift == ssShift && MouseInput) {
            // Shift+F10 is the context-menu key of keyboards without one.
            MouseInput->ContextMenuKey();
            Message.Result = 1;
        }
        // The character goes on only if the key message was not taken, so one press does not act
        // twice.
        if (!Message.Result && AltOnly && !Event->text().isEmpty()) {
            TKeyMessage Char;
            Char.Key = uint32_t(Event->text().at(0).unicode());
            Char.ShiftState = Shift;
            WMSysChar(Char);
        }
    } else if (Key) {
        // Commands come first; the window handles the key itself only if none took it and the form
        // still exists.
        CNKeyDown(Message, Event->isAutoRepeat());
        if (!Message.Result && Alive) WMKeyDown(Message);
    }
    // The key's command closed the document and this window with it.
    if (!Alive) {
        Event->accept();
        return;
    }
    // Characters the key types, unless the key was taken as a command.
    const QString Text = Event->text();
    // Ctrl with a key is a chord, with or without Alt: AltGr reaches this window
    // as its own key state with the character of the layout, never as Ctrl+Alt,
    // so the text Ctrl+Alt+1 carries is only the key's own "1".
    const bool CtrlChord = (Shift & ssCtrl) != 0;
    if (!Message.Result && !AltOnly && !CtrlChord && !Text.isEmpty()) {
        // Converting to UCS-4 joins surrogate pairs, so a character outside the basic plane is
        // entered once and not as two halves.
        for (uint32_t CodePoint : Text.toUcs4()) {
            // Control characters, such as those of Enter, Backspace and Delete, are not text;
            // their keys have been through the key messages above.
            if (CodePoint < 32 || CodePoint == 127) continue;
            EnterTypedCodePoint(CodePoint);
        }
        Message.Result = 1;
    }
    if (Message.Result) Event->accept();
    else QWidget::keyPressEvent(Event);
    SyncCaretVisibility();
}

void TDocForm::keyReleaseEvent(QKeyEvent* Event) {
    if (!CanServeInput()) {
        QWidget::keyReleaseEvent(Event);
        return;
    }
    const bool Keypad = (Event->modifiers() & Qt::KeypadModifier) != 0;
    TKeyMessage Message;
    Message.Key = VirtualKeyOfQtKey(Event->key(), Keypad, Event->nativeScanCode());
    Message.ShiftState = ShiftByteOfQtModifiers(uint32_t(Event->modifiers()));
    // The key is tested as well as the modifiers, because the release of Alt itself may no longer
    // carry the Alt modifier.
    if (Message.Key == VK_MENU || ((Message.ShiftState & ssAlt) && !(Message.ShiftState & ssCtrl))) WMSysKeyUp(Message);
    else WMKeyUp(Message);
    Event->accept();
    SyncCaretVisibility();
}

void TDocForm::inputMethodEvent(QInputMethodEvent* Event) {
    // Only committed text enters the document; text still being composed is not shown by this
    // window.
    if (CanServeInput() && !Event->commitString().isEmpty()) {
        const QString S = Event->commitString();
        EnterInputMethodText(WideString(reinterpret_cast<const char16_t*>(S.utf16()), size_t(S.size())));
        SyncCaretVisibility();
    }
    Event->accept();
}

QVariant TDocForm::inputMethodQuery(Qt::InputMethodQuery Query) const {
    switch (Query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: {
        const TRect R = FCaret->Rect();
        // Qt expects widget coordinates, so the view's offset is added to the caret rectangle.
        return QRect(R.Left + ViewRect.Left, R.Top + ViewRect.Top, R.Right - R.Left, R.Bottom - R.Top);
    }
    case Qt::ImHints: return int(Qt::ImhMultiLine);
    default: return QWidget::inputMethodQuery(Query);
    }
}

} // namespace qv
