// The command bar band of the main window: the bars of the 32 categories one
// after the other along the top (or a side) of the window, scrolled by two
// arrow buttons when they do not fit, and the main window's side of it (bars
// made at the first refresh, placed and hidden by the options, collapsed when
// the frame moves).
#include "commands/CommandBarBand.h"
#include "commands/CommandBarParts.h"
#include "commands/CommandBarHints.h"

#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "commands/FormatCommandServices.h"
#include "commands/ToolbarImages.h"
#include "commands/ToolbarManager.h"
#include "document/Doc.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Services.h"
#include "foundation/InterfaceColors.h"
#include "foundation/Options.h"
#include "foundation/PersonalizeControlsW.h"
#include "panels/ControlBoard.h"
#include "layout/DocForm.h"
#include "layout/SplitView.h"
#include "shell/DocDisp.h"
#include "shell/DocProject.h"
#include "shell/FloatingToolbarForm.h"
#include "shell/InterfaceRefresh.h"
#include "shell/IdleWork.h"
#include "shell/Main.h"
#include "shell/MainForm.h"

#include <QApplication>
#include <QCursor>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QStyle>
#include <QTimer>
#include <QLayout>
#include <QToolBar>

#include <algorithm>

namespace qv {

// The refresh installed by InstallCommandBarBand reads and clears this flag, then lays out the
// bars' buttons again before the bars are placed.
bool CommandBarFontBoxesStale = false;

namespace {

// Both are guarded pointers because Qt's parent and child ownership deletes these widgets. The
// band is a child of the host, so deleting the host turns both to null, and code here tests them
// before use.
QPointer<TCommandBarBand> TheBand;
QPointer<QToolBar> TheHost;
// Set when the band was shown on purpose (a value box dropped down from the
// keyboard), so that the refresh that follows does not hide it again at once.
bool BandJustShown = false;
// The band's host stands over the documents (auto-hide), not in a bar area.
bool HostFloating = false;

// Set by ApplyInterfaceColor and consumed by the next refresh of the bars, so a change of button
// size costs one new layout.
bool BarsStale = false;

// The red part sits in the low byte and the blue part in the third, so 0x0000FF comes out as pure
// red.
QColor BandQc(TColor C) { return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF)); }
// Out-of-range indexes count as hidden, which lets the scans in this file step to -1 or 32 without
// shifting by an invalid amount.
bool BandVisible(uint32_t Set, int J) { return J >= 0 && J < 32 && (Set >> J) & 1u; }

// Watches the frame: moving or resizing it collapses the overflow bars.
class TFrameWatcher : public QObject {
public:
    using QObject::QObject;
    // Returns false in both cases so that the frame still handles its own move and resize.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if ((Event->type() == QEvent::Move || Event->type() == QEvent::Resize) && TheBand &&
            MainForm() && Watched == MainForm()->Widget())
            TheBand->CollapseOverflowBars();
        return false;
    }
};
// Owned by the frame rather than by the band; EnsureBand makes one if none is alive.
QPointer<TFrameWatcher> TheWatcher;

} // namespace

// ---------------------------------------------------------------------------
// Placement

TBandLayout LayoutBandBars(const TBandLayoutInput& In) {
    // Works in two stages: it first settles which bar is shown first, then walks the bars from
    // there and gives a position to those that fit completely. Bars left at -1 are to be hidden by
    // the caller. Nothing outside the input is read, so equal input gives equal output.
    TBandLayout Out;
    Out.Pos.fill(-1);
    int Count = 0, FirstVisible = -1;
    // Neighbouring bars overlap by one pixel to share their border line, so each adds its length
    // less one, and the sum starts at 1 for the last border. Lengths of 100, 80 and 60 make 1 + 99
    // + 79 + 59 = 238.
    int Total = 1;
    for (int J = 0; J < 32; ++J)
        if (BandVisible(In.Visible, J)) {
            ++Count;
            if (FirstVisible < 0) FirstVisible = J;
            Total += In.Lengths[size_t(J)] - 1;
        }
    int First = In.FirstShown;
    if (FirstVisible >= 0 && First < FirstVisible) First = FirstVisible;
    int Room = In.BandLength - 2 * In.Inset;
    // A single bar that is too long does not bring up the arrows, since there is nothing to scroll
    // to; it is cut to the room by Clamped instead.
    Out.Scrolling = Count > 1 && Room < Total;
    int Pos;
    // Room is captured by reference, so once the arrows have taken their share below, the same
    // function cuts to the smaller room. The lower bound of 1 keeps a length positive even when
    // the band is narrower than its arrows.
    auto Clamped = [&](int J) { return std::max(1, std::min(In.Lengths[size_t(J)], Room)); };
    if (Out.Scrolling) {
        // An arrow is taken off at both ends. With a horizontal band of 300, no inset and arrows
        // of 24, the bars start at 24 and have a room of 252. A vertical band gives one more pixel
        // to each arrow.
        const int Button = In.ScrollButtonSize + (In.Vertical ? 1 : 0);
        Pos = In.Inset + Button;
        Room -= 2 * Button;
        while (First > 0 && !BandVisible(In.Visible, First)) --First;
        if (!BandVisible(In.Visible, First)) First = FirstVisible;
        const int Target = In.BringIntoView;
        // Moves the first bar no further than needed to show the target. With a room of 252, four
        // bars of 100 and target 3, starting at bar 0 needs 397 and at bar 1 needs 298, but at bar
        // 2 only 199, so bar 2 becomes the first.
        if (Target >= 0 && BandVisible(In.Visible, Target)) {
            auto FitsFrom = [&](int S) {
                if (S > Target) return false;
                int Sum = 1;
                for (int J = S; J <= Target; ++J)
                    if (BandVisible(In.Visible, J)) Sum += Clamped(J) - 1;
                return Sum <= Room;
            };
            int Found = -1;
            // The forward search begins at the current first bar, so a target that already fits
            // causes no scrolling. A target before the first bar fails this whole loop and is
            // found by the backward one.
            for (int S = First; S < 32 && Found < 0; ++S)
                if (BandVisible(In.Visible, S) && FitsFrom(S)) Found = S;
            for (int S = First - 1; S >= 0 && Found < 0; --S)
                if (BandVisible(In.Visible, S) && FitsFrom(S)) Found = S;
            if (Found >= 0) First = Found;
        }
        // Counts from the first shown bar to the last visible one, including those that will not
        // fit; the forward arrow is enabled by comparing this sum with the room.
        int Used = 1;
        for (int J = First; J < 32; ++J)
            if (BandVisible(In.Visible, J)) Used += Clamped(J) - 1;
        // Takes earlier bars back in while space is left at the end, so scrolling far forward
        // leaves no avoidable gap. With four bars of 100, a room of 252 and bar 3 first, bar 2
        // raises the sum from 100 to 199 and is taken; bar 1 would make 298 and stops the loop.
        while (First > 0 && Used < Room) {
            int Prev = First - 1;
            while (Prev >= 0 && !BandVisible(In.Visible, Prev)) --Prev;
            if (Prev < 0 || Used + Clamped(Prev) - 1 > Room) break;
            Used += Clamped(Prev) - 1;
            First = Prev;
        }
        Out.Used = Used;
        bool Before = false;
        for (int J = 0; J < First; ++J) Before = Before || BandVisible(In.Visible, J);
        Out.ScrollBackEnabled = Before;
        Out.ScrollForwardEnabled = Used > Room;
        Out.ScrollBackPos = In.Inset + (In.Vertical ? 1 : 0);
        Out.ScrollForwardPos = In.BandLength - In.ScrollButtonSize - In.Inset - (In.Vertical ? 1 : 0);
    } else {
        // With no arrows the band goes back to its beginning, so a scroll position from a narrower
        // band is forgotten once the bars fit.
        Pos = In.Inset;
        First = 0;
        Out.Used = Total;
    }
    Out.Room = Room;
    Out.FirstShown = First;
    const int End = Pos + Room;
    for (int J = 0; J < 32; ++J) {
        if (!BandVisible(In.Visible, J) || J < First) continue;
        const int L = Clamped(J);
        // A bar that does not fit completely is left out, and moving Pos to the end leaves out the
        // ones after it too. Otherwise a shorter bar further on could slip into the gap and break
        // the order of the categories.
        if (Pos + L > End) {
            Pos = End;
            continue;
        }
        Out.Pos[size_t(J)] = Pos;
        Out.Length[size_t(J)] = L;
        // The unused room goes to this bar: with a room of 600 and a total of 238 it grows by 362.
        // Pos moves on by the same amount so that a bar after it starts behind the stretched end.
        if (J == BarHelp && !In.Vertical && !Out.Scrolling) {
            Out.Stretch = std::max(0, Room - Total);
            Out.Length[size_t(J)] += Out.Stretch;
            Pos += Out.Stretch;
        }
        Pos += L - 1;
    }
    return Out;
}

// ---------------------------------------------------------------------------
// The band

TCommandBarBand::TCommandBarBand(QWidget* Parent) : TButtonHost(Parent) {
    AttachPersonalizeOverlay(this, pfCommandBand);
    // The two arrows are buttons of the band itself, not of a bar. They stay hidden until
    // LayoutBars finds that the bars need scrolling.
    for (int K = 0; K < 2; ++K) {
        TCommandBarButton* B = AddButton();
        B->Tag = K == 0 ? cmBandScrollBack : cmBandScrollForward;
        B->StateFrames = false;
        B->Visible = false;
        (K == 0 ? ScrollBack : ScrollForward) = B;
    }
    OnButtonClick = [this](TCommandBarButton& B) { ScrollClick(B); };
}

// Overflow bars are closed here, while the band's own members can still be used.
TCommandBarBand::~TCommandBarBand() {
    for (TCommandBar* Bar : Bars)
        if (Bar) Bar->CloseOverflow();
}

// The first entry serves as the mark that the bars exist, so a second call does nothing. The 32
// bars are made whatever the visible set is, which keeps the index in Bars equal to the category
// number. They start hidden; LayoutBars shows those that get a position.
void TCommandBarBand::CreateBars() {
    if (Bars[0]) return;
    const TToolbarSettings* S = ToolbarManagerExists() ? &ToolbarManager().ActiveSettings() : nullptr;
    for (int I = 0; I < 32; ++I) {
        auto* Bar = new TCommandBar(this);
        Bar->Tag = I;
        Bar->Extendable = I != BarHelp;
        Bar->Contextual = I >= 10 && I <= 29;
        Bar->Customisable = true;
        Bar->AdvancedTooltips = S && S->AdvancedTooltips && I != BarHelp;
        Bar->hide();
        Bars[size_t(I)] = Bar;
    }
    LayoutBarButtons();
}

// Takes over the alignment from the options (0 top, 1 left, 2 right) and arranges the buttons
// inside the bars to suit it. Placing the bars along the band is left to LayoutBars, which relies
// on the sizes and the Alignment set here.
void TCommandBarBand::LayoutBarButtons() {
    if (!ToolbarManagerExists()) return;
    const TToolbarSettings& S = ToolbarManager().ActiveSettings();
    Alignment = uint8_t(GetToolbarAlign());
    const bool Vertical = Alignment != 0;
    for (int I = 0; I < 32; ++I) {
        TCommandBar* Bar = Bars[size_t(I)];
        if (!Bar) continue;
        Bar->CloseOverflow();
        Bar->VerticalBand = Vertical;
        Bar->Alignment = Alignment;
        Bar->AdvancedTooltips = S.AdvancedTooltips && I != BarHelp;
        // A left band gets 2, 4 and 8 (14), a right band 1, 4 and 8 (13), and a horizontal one 1,
        // 2 and 8 (11).
        Bar->Edges = Vertical ? uint8_t(4 | 8 | (Alignment == 2 ? 1 : 2)) : uint8_t(1 | 2 | 8);
        if (Vertical)
            Bar->LayoutButtons(S.BarList(I), 0, 0, I, S.VerticalBarRows(I), S.VerticalBandWidth());
        else
            Bar->LayoutButtons(S.BarList(I), 0, 0, I, std::clamp<int>(S.CommandRows, 1, 5), S.BarWidth(I));
    }
}

// The thickest bar of the visible set decides, including bars scrolled out of sight, so the band
// does not change its thickness while scrolling.
int TCommandBarBand::Thickness() const {
    int T = 0;
    const bool Vertical = Alignment != 0;
    for (int I = 0; I < 32; ++I)
        if (Bars[size_t(I)] && BandVisible(VisibleSet, I))
            T = std::max(T, Vertical ? Bars[size_t(I)]->width() : Bars[size_t(I)]->height());
    // With no visible bar to measure, one row of buttons is assumed, so the band does not shrink
    // to nothing. A gap of 2 and buttons of 24 give 2 + 1 + 24 + 2 + 1 = 30.
    if (T == 0 && ToolbarManagerExists()) {
        const TToolbarMetrics M = CurrentToolbarMetrics();
        T = M.Gap + 1 + M.ButtonSize + M.Gap + 1;
    }
    return T;
}

// Feeds the bars' sizes to LayoutBandBars and carries the answer out on the widgets. A quick pass
// moves, shows and hides bars but neither sets their widths nor reopens overflow bars that were
// open.
void TCommandBarBand::LayoutBars(bool Quick) {
    HideAllExtHints();
    const bool Vertical = Alignment != 0;
    TBandLayoutInput In;
    for (int J = 0; J < 32; ++J) {
        TCommandBar* Bar = Bars[size_t(J)];
        if (!Bar) continue;
        // The width comes from the settings where possible, because the widget's own width may
        // already contain the stretch of an earlier pass.
        In.Lengths[size_t(J)] = Vertical ? Bar->height()
                                         : (ToolbarManagerExists() ? ToolbarManager().ActiveSettings().BarWidth(J) : Bar->width());
    }
    In.Visible = VisibleSet;
    In.Vertical = Vertical;
    In.BandLength = Vertical ? height() : width();
    In.FirstShown = FirstShown;
    In.BringIntoView = BringIntoView;
    In.ScrollButtonSize = ToolbarDpi(24);
    const bool WasScrolling = Scrolling;
    LastLayout = LayoutBandBars(In);
    Scrolling = LastLayout.Scrolling;
    // The computation may have corrected the first bar, so it is stored back; the next click on an
    // arrow then starts from what is really on the screen.
    FirstShown = LastLayout.FirstShown;
    // Painting is held back until the bars stand in their new places, which avoids showing the
    // steps in between.
    setUpdatesEnabled(false);
    const int Sb = ToolbarDpi(24);
    const int Icon = CurrentToolbarMetrics().IconSize;
    for (TCommandBarButton* B : {ScrollBack, ScrollForward}) {
        B->Visible = Scrolling;
        B->GlyphWidth = B->GlyphHeight = Icon;
        const bool Back = B == ScrollBack;
        const int Pic = Vertical ? (Back ? 151122 : 151123) : (Back ? 151120 : 151121);
        // A negative index for a picture becomes 0, so the button keeps a usable picture number.
        B->ImageIndex = std::max(0, ToolbarImageIndex(Pic));
        B->Enabled = Back ? LastLayout.ScrollBackEnabled : LastLayout.ScrollForwardEnabled;
        const int At = Back ? LastLayout.ScrollBackPos : LastLayout.ScrollForwardPos;
        if (Vertical) {
            const int X = (width() - Sb) / 2;
            B->Bounds = TRect{X, At, X + Sb, At + Sb};
        } else {
            const int Y = (height() - Sb) / 2;
            B->Bounds = TRect{At, Y, At + Sb, Y + Sb};
        }
    }
    for (int J = 0; J < 32; ++J) {
        TCommandBar* Bar = Bars[size_t(J)];
        if (!Bar) continue;
        Bar->SizesLeftwards = Vertical ? Alignment == 2 : (!Scrolling && J == BarDocumentBar && BandVisible(VisibleSet, BarHelp));
        const int P = LastLayout.Pos[size_t(J)];
        if (P < 0) {
            // The overflow bar is closed before its bar is hidden, so that it is not left standing
            // without it.
            if (Bar->isVisible()) {
                Bar->CloseOverflow();
                Bar->hide();
            }
            continue;
        }
        // Remembered before the bar moves: an open overflow bar is closed and shown again
        // afterwards so that it follows its bar to the new place.
        const bool WasExpanded = Bar->Expanded;
        if (Vertical) {
            Bar->move(0, P);
        } else {
            Bar->move(P, 0);
            if (!Quick) Bar->setFixedWidth(LastLayout.Length[size_t(J)]);
        }
        // The Help bar's buttons sit at the end of a stretched bar.
        if (J == BarHelp && !Vertical) {
            // The shift is added to HomeX and not to the present position, so repeated layouts do
            // not push the buttons further and further. A button with HomeX 5 and width 24 goes to
            // 367 to 391 when the stretch is 362.
            const int Shift = Scrolling ? 0 : LastLayout.Stretch;
            for (auto& B : Bar->Buttons) {
                const int W = B->Bounds.Right - B->Bounds.Left;
                B->Bounds.Left = B->HomeX + Shift;
                B->Bounds.Right = B->Bounds.Left + W;
            }
            Bar->update();
        }
        Bar->show();
        if (WasExpanded && !Quick) {
            Bar->CloseOverflow();
            Bar->ShowOverflow();
        }
    }
    (void)WasScrolling;
    setUpdatesEnabled(true);
    update();
    // The request holds for one layout. If it stayed, the arrows could not scroll its bar out of
    // sight again.
    BringIntoView = -1;
}

// Steps to the neighbouring visible category, skipping hidden ones, and stays put when there is
// none. LayoutBars has the last word: near the end it may move the first bar back to fill the
// band.
void TCommandBarBand::ScrollClick(TCommandBarButton& B) {
    if (&B == ScrollBack) {
        int J = FirstShown - 1;
        while (J >= 0 && !BandVisible(VisibleSet, J)) --J;
        if (J >= 0) FirstShown = J;
    } else {
        int J = FirstShown + 1;
        while (J < 32 && !BandVisible(VisibleSet, J)) ++J;
        if (J < 32) FirstShown = J;
    }
    LayoutBars(false);
    RepaintBand();
}

void TCommandBarBand::RepaintBand() {
    update();
    for (TCommandBar* Bar : Bars) {
        if (!Bar || !Bar->isVisible()) continue;
        Bar->update();
        // The overflow bar stands in a form of its own, so repainting the bar does not reach it.
        if (Bar->OverflowForm && Bar->OverflowForm->isVisible()) Bar->OverflowBar()->update();
    }
}

// Goes by the visible set and not by what is on the screen, so bars scrolled out of sight are up
// to date when they are scrolled in.
void TCommandBarBand::UpdateAllButtons() {
    for (int J = 0; J < 32; ++J)
        if (Bars[size_t(J)] && BandVisible(VisibleSet, J)) Bars[size_t(J)]->UpdateButtons();
}

void TCommandBarBand::CollapseOverflowBars() {
    for (TCommandBar* Bar : Bars)
        if (Bar && Bar->Expanded) Bar->CloseOverflow();
    OpenMenuButton() = nullptr;
}

void TCommandBarBand::RefreshBanner() {
    if (!ToolbarManagerExists() || !ToolbarManager().ActiveSettings().Banners) return;
    const TBannerState S = BannerState();
    if (!S.Bar || !S.Visible) return;
    const std::string Text = S.Bar->BannerText();
    // The refresh calls this each time, so an unchanged text must end here; otherwise open
    // overflow bars would be closed and reopened at every refresh.
    if (Text == S.Text) return;
    for (TCommandBar* Bar : Bars)
        if (Bar && Bar->Expanded) {
            Bar->CloseOverflow();
            Bar->ShowOverflow();
        }
}

// The band has to stay while it is in use: in menu mode, with an overflow bar open, or with the
// keyboard focus inside it, for example in a value box.
bool TCommandBarBand::CanAutoHide() const {
    if (IsMenuModeActive()) return false;
    for (TCommandBar* Bar : Bars)
        if (Bar && Bar->Expanded) return false;
    QWidget* Focus = QApplication::focusWidget();
    return !(Focus && isAncestorOf(Focus));
}

// Finds the command on the bars of the visible set, makes its place visible and opens its list or
// menu. Returns false when the command is disabled, before anything is shown, or when no such bar
// holds it.
bool TCommandBarBand::DropDownCommand(int32_t Command) {
    if (!CommandManager().IsEnabled(Command)) return false;
    if (TheHost && !TheHost->isVisible()) {
        // Must be set before the refresh below, which may place the band again; PlaceBandNow
        // clears it after that one use.
        BandJustShown = true;
        TheHost->show();
        if (MainForm()) MainForm()->RefreshUI();
    }
    for (int J = 0; J < 32; ++J) {
        TCommandBar* Bar = Bars[size_t(J)];
        if (!Bar || !BandVisible(VisibleSet, J)) continue;
        TCommandBar* Holder = nullptr;
        TCommandBarButton* Button = nullptr;
        TCommandBarComboBox* Combo = nullptr;
        // The bar itself is searched before its overflow bar, and the first of the two that holds
        // the command is kept.
        for (TCommandBar* Candidate : {Bar, Bar->OverflowBar()}) {
            if (!Candidate || Holder) continue;
            for (auto& B : Candidate->Buttons)
                if (B->Tag == Command && !B->IsArrowHalf && !Button) Button = B.get();
            for (TCommandBarComboBox* C : Candidate->Combos)
                if (C->Tag == Command && !Combo) Combo = C;
            if (Button || Combo) Holder = Candidate;
        }
        if (!Holder) continue;
        // A bar scrolled out of sight gets its place first, so that its overflow bar or list opens
        // beside a bar that is really shown.
        if (LastLayout.Pos[size_t(J)] < 0) {
            BringIntoView = J;
            LayoutBars(true);
        }
        if (Holder != Bar) {
            Bar->ShowOverflow();
            Holder->update();
        }
        // When the holder has both a value box and a button for the command, the value box is
        // preferred.
        if (Combo) {
            Combo->update();
            Combo->setFocus();
            QPointer<TCommandBarComboBox> Target(Combo);
            // The list opens from the event loop, after the current event is finished. By then the
            // box may have been deleted by a new layout, hence the guarded pointer.
            QTimer::singleShot(0, Combo, [Target] {
                if (Target) Target->showPopup();
            });
        } else if (Button) {
            static const int32_t MenuIds[] = {4040, 8127, 9235, 15640, 15940, 15950, 16170};
            // Buttons of the listed commands that have a menu get a simulated click one pixel
            // inside their corner; the others run their command directly. The events can live on
            // the stack because sendEvent delivers them before it returns.
            if (std::find(std::begin(MenuIds), std::end(MenuIds), Command) != std::end(MenuIds) && Button->DropDownMenu) {
                // The menu opens as a press and release over the button would.
                QMouseEvent Press(QEvent::MouseButtonPress, QPointF(Button->Bounds.Left + 1, Button->Bounds.Top + 1),
                                  Holder->mapToGlobal(QPointF(Button->Bounds.Left + 1, Button->Bounds.Top + 1)),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(Holder, &Press);
                QMouseEvent Release(QEvent::MouseButtonRelease, Press.position(), Press.globalPosition(), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(Holder, &Release);
            } else {
                CommandManager().ExecuteCommand(Command);
            }
        }
        return true;
    }
    return false;
}

void TCommandBarBand::paintEvent(QPaintEvent*) {
    QPainter P(this);
    P.fillRect(rect(), BandQc(BarBackgroundColor()));
    // The line is drawn on the side that faces the documents: right on a left band, left on a
    // right band. A top band has it at the bottom, and only when Toolbars is 2.
    const QColor Edge = BandQc(InterfaceColors().Gui[8]);
    if (Alignment == 1) P.fillRect(width() - 1, 0, 1, height(), Edge);
    else if (Alignment == 2) P.fillRect(0, 0, 1, height(), Edge);
    else if (Options.View.Toolbars == 2) P.fillRect(0, height() - 1, width(), 1, Edge);
    // These are the band's own buttons, the two arrows; the bars are child widgets and paint
    // themselves.
    for (auto& B : Buttons) PaintButton(P, *B);
}

void TCommandBarBand::resizeEvent(QResizeEvent* Event) {
    TButtonHost::resizeEvent(Event);
    // The band can be resized before CreateBars has run, when there is nothing to place yet.
    if (Bars[0]) LayoutBars(false);
}

// Null until the first refresh makes the band and again after RemoveCommandBarBand, so callers
// must test it.
TCommandBarBand* CommandBarBand() { return TheBand; }

bool BandDropDownCommand(int Command) { return TheBand && TheBand->DropDownCommand(Command); }

void HideAllExtHints() {
    if (!TheBand) return;
    for (TCommandBar* Bar : TheBand->Bars)
        if (Bar) Bar->HideExtHint();
}

// ---------------------------------------------------------------------------
// The main window's side

namespace {

// Gathers the state of the options, the open documents and the selection, and leaves the choice of
// bars to ComputeBandMask. Without an active document the fields about the selection keep their
// defaults.
uint32_t CurrentBandMask() {
    TBandMaskInput In;
    const TToolbarSettings* S = ToolbarManagerExists() ? &ToolbarManager().ActiveSettings() : nullptr;
    In.ToolbarStyle = S ? S->Style : 0;
    In.Customizing = CommandManager().ToolbarsCustomizing;
    In.CustomizeContextBars = S && S->CustomizeContextBars;
    In.DocBarOn = Options.View.DocBar != 0;
    In.DocBarAlign = Options.View.DocBarAlign;
    In.DocBarOnlyWithSeveral = (Options.View.Flags & 0x100) != 0;
    In.OpenDocuments = DocDispatcher() ? DocDispatcher()->DocumentCount() : 0;
    In.ProjectOpen = OpenProject() != nullptr;
    if (TDoc* Doc = ActiveDoc()) {
        In.HasDocument = true;
        In.HeaderFooterEditing = Doc->HeaderFooterEditPage > 0;
        Doc->CollectSelectionFields(255);
        if (const TAutoList* List = CaretParagraphList(*Doc)) {
            const TPar& Par = *Doc->Pars[size_t(std::clamp(Doc->Caret.Par, 0, Doc->ParCount() - 1))];
            // The level of the caret's own paragraph decides, so in a list that mixes bullets and
            // numbers the kind can change between 1 and 2 as the caret moves.
            In.ListKind = List->IsBulletLevel(GetParFormatField(Par.ParFormat, paListLevel)) ? 1 : 2;
        }
        In.SideBySide = DocDispatcher() && DocDispatcher()->SideBySideOn();
        In.SelectionInOneTable = Doc->SelectionInOneTable();
        In.PicturesSelected = Doc->CollectSelectedObjects(nullptr, nullptr, 1) > 0;
        In.HorizontalLinesSelected = Doc->CollectSelectedObjects(nullptr, nullptr, 2) > 0;
        In.Spotlight = Doc->SpotlightActive();
        In.Split = SplitOpen(*Doc);
        In.DropCap = !Doc->SelDropCaps.empty();
        In.TouchesHyperlink = !Doc->SelHyperlinks.empty();
        In.FootnotesSelected = !Doc->SelFootnotes.empty();
        In.EndnotesSelected = !Doc->SelEndnotes.empty();
        In.TouchesTableOfContents = !Doc->SelTocs.empty();
        In.TouchesIndex = !Doc->SelIndexes.empty();
        In.PrintPreview = Doc->PrintPreview;
        In.SectionBreakSelected = CommandManager().IsEnabled(15640);
        In.HyperlinkHistory = CommandManager().IsEnabled(4546) || CommandManager().IsEnabled(4547);
    }
    if (S) In.DisabledBars = S->HiddenBars;
    return ComputeBandMask(In);
}

// Runs at every refresh and does nothing once the band exists or while there is no main window.
// The band is put in a tool bar because the frame can then reserve room for it on any of its
// sides.
void EnsureBand() {
    if (TheBand || !MainForm() || !MainForm()->Widget()) return;
    QMainWindow* Frame = MainForm()->Widget();
    auto* Host = new QToolBar(Frame);
    Host->setObjectName("CommandBarBand");
    Host->setMovable(false);
    Host->setFloatable(false);
    Host->setContextMenuPolicy(Qt::PreventContextMenu);
    // Keeps the band out of the frame's own menu of tool bars, through which it could be switched
    // off behind the options' back.
    Host->toggleViewAction()->setVisible(false);
    Host->setStyleSheet("QToolBar { border: 0px; padding: 0px; spacing: 0px; margin: 0px; }");
    Host->layout()->setContentsMargins(0, 0, 0, 0);
    auto* Band = new TCommandBarBand(Host);
    Band->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    Host->addWidget(Band);
    TheHost = Host;
    TheBand = Band;
    HostFloating = false;
    Frame->addToolBar(Qt::TopToolBarArea, Host);
    if (!TheWatcher) {
        TheWatcher = new TFrameWatcher(Frame);
        Frame->installEventFilter(TheWatcher);
    }
    Band->CreateBars();
}

bool BandFloats() {
    return MainForm() &&
           BandAutoHides(CommandManager().ToolbarsCustomizing, Options.View.Toolbars, MainForm()->FullScreen, Options.View.FS_GUI);
}

// The frame's client area under the menu bar, in frame coordinates.
QRect FrameClientRect(QMainWindow* Frame) {
    if (QWidget* Central = Frame->centralWidget()) return Central->geometry();
    return Frame->rect();
}

// Whether the auto-hiding band should show now: at the frame's edge, near the
// band, or while the band cannot hide.
bool AutoHiddenBandWanted() {
    // Needs the main form, the host and the band to exist; both callers test this first. It only
    // answers the question and changes nothing, so the idle pass can ask it repeatedly.
    QMainWindow* Frame = MainForm()->Widget();
    TBandHideInput In;
    In.Customizing = CommandManager().ToolbarsCustomizing;
    In.JustShown = BandJustShown;
    In.Starting = ProgramState().Starting;
    In.ApplicationInactive = QApplication::activeWindow() == nullptr;
    In.FrameDisabled = !MainForm()->AcceptsInput();
    In.Tracking = ActiveDoc() && ActiveDoc()->MouseTrackingState != 0;
    In.ToolbarAlign = GetToolbarAlign();
    const QRect Client = FrameClientRect(Frame);
    const QPoint ClientTopLeft = Frame->mapToGlobal(Client.topLeft());
    // The rectangles are turned into screen coordinates because the mouse position is given in
    // them. Right and bottom lie just past the area: a left of 100 and a width of 800 give 900.
    In.Client = TRect{ClientTopLeft.x(), ClientTopLeft.y(), ClientTopLeft.x() + Client.width(), ClientTopLeft.y() + Client.height()};
    const QPoint Mouse = QCursor::pos();
    In.Mouse = TPoint{Mouse.x(), Mouse.y()};
    In.BandHidden = !TheHost->isVisible();
    const QPoint BandTopLeft = TheHost->mapToGlobal(QPoint(0, 0));
    In.Band = TRect{BandTopLeft.x(), BandTopLeft.y(), BandTopLeft.x() + TheHost->width(), BandTopLeft.y() + TheHost->height()};
    In.CanAutoHide = TheBand->CanAutoHide();
    In.FrameBorder = Frame->style() ? Frame->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2 : 4;
    return !BandMayHide(In);
}

// Docks or floats the host, fixes its thickness and then decides whether it shows. The order
// matters, since the thickness depends on the alignment and the floating place depends on the
// thickness.
void PlaceBandNow() {
    if (!TheBand || !TheHost || !MainForm()) return;
    QMainWindow* Frame = MainForm()->Widget();
    const int Align = GetToolbarAlign();
    const Qt::ToolBarArea Area = Align == 1 ? Qt::LeftToolBarArea : Align == 2 ? Qt::RightToolBarArea : Qt::TopToolBarArea;
    const bool Floats = BandFloats();
    // An auto-hiding band floats over the documents instead of taking room. (The
    // frame cannot be asked about a bar it no longer manages, hence the flag.)
    if (Floats) {
        if (!HostFloating) {
            // Taking the bar out of the frame's layout hides it but does not delete it; the last
            // step of this function shows it again if it is wanted.
            Frame->removeToolBar(TheHost);
            TheHost->setParent(Frame);
            HostFloating = true;
        }
        TheHost->setOrientation(Align == 0 ? Qt::Horizontal : Qt::Vertical);
    } else if (HostFloating || Frame->toolBarArea(TheHost) != Area) {
        Frame->addToolBar(Area, TheHost);
        TheHost->setOrientation(Align == 0 ? Qt::Horizontal : Qt::Vertical);
        HostFloating = false;
    }
    // Has to come before Thickness, which uses the band's Alignment to choose between the widths
    // and the heights of the bars.
    if (TheBand->Alignment != uint8_t(Align)) TheBand->LayoutBarButtons();
    const int Thick = TheBand->Thickness();
    // Equal minimum and maximum across the band fix its thickness, while its length stays free.
    // The sizes are set only when they differ, so a plain refresh starts no new layout.
    const QSize Min = Align == 0 ? QSize(0, Thick) : QSize(Thick, 0);
    const QSize Max = Align == 0 ? QSize(QWIDGETSIZE_MAX, Thick) : QSize(Thick, QWIDGETSIZE_MAX);
    if (TheBand->minimumSize() != Min) TheBand->setMinimumSize(Min);
    if (TheBand->maximumSize() != Max) TheBand->setMaximumSize(Max);
    bool Show = Options.View.Toolbars != 0;
    if (Floats) {
        Show = AutoHiddenBandWanted();
        const QRect Client = FrameClientRect(Frame);
        // QRect's right() is the last pixel inside, hence the added 1: a client area from 0 with a
        // width of 1000 and a thickness of 30 puts a right band at 970, ending exactly at the
        // edge.
        const QRect Place = Align == 0   ? QRect(Client.left(), Client.top(), Client.width(), Thick)
                            : Align == 1 ? QRect(Client.left(), Client.top(), Thick, Client.height())
                                         : QRect(Client.right() + 1 - Thick, Client.top(), Thick, Client.height());
        if (TheHost->geometry() != Place) TheHost->setGeometry(Place);
        if (Show) TheHost->raise();
    }
    // The protection lasts for one placement; from the next one on the usual rules for hiding
    // apply.
    BandJustShown = false;
    // A change of the shown state or of the size lays the bars out again (the
    // band's resize does that); a refresh alone moves nothing.
    if (TheHost->isVisible() != Show) TheHost->setVisible(Show);
}

} // namespace

// Only connects the hooks. The band is made by the first refresh that finds a toolbar manager, and
// RemoveCommandBarBand takes the same hooks out again.
void InstallCommandBarBand() {
    // Commands that open a bar's list or menu from the keyboard.
    FormatCommandServices().DropDownCommand = [](int32_t Id) { return BandDropDownCommand(Id); };
    // The Format Brush's frames and the buttons' values follow a change of the
    // brush or of the mouse mode everywhere on the bars, not only where a
    // button's state changed.
    CheckedStateHooks().RepaintBand = [] {
        if (TheBand) TheBand->RepaintBand();
    };
    MainFormHooks().RefreshCommandBars = [] {
        if (!ToolbarManagerExists()) return;
        EnsureBand();
        if (!TheBand) return;
        if (BarsStale || CommandBarFontBoxesStale) {
            // The flags are cleared before the work, so a request made during the layout is kept
            // for the next refresh.
            BarsStale = false;
            CommandBarFontBoxesStale = false;
            TheBand->LayoutBarButtons();
            TheBand->LayoutBars(false);
        }
        const uint32_t Mask = CurrentBandMask();
        if (Mask != TheBand->VisibleSet) {
            // Compares the old set with the new one, so it must run before VisibleSet is
            // overwritten. A bar that has just appeared is scrolled into view by the layout that
            // follows.
            const int Newest = NewestShownBar(TheBand->VisibleSet, Mask);
            TheBand->VisibleSet = Mask;
            if (Newest >= 0) TheBand->BringIntoView = Newest;
            TheBand->LayoutBars(false);
        }
        TheBand->UpdateAllButtons();
        TheBand->RefreshBanner();
    };
    MainFormHooks().PlaceBand = [] { PlaceBandNow(); };
    // The mouse reaching the frame's edge (or leaving the band) changes nothing
    // else, so the idle pass asks whether an auto-hiding band should change.
    IdleWork().Conditions.BandVisibilityStale = [] {
        // A docked band is left out here, because its showing depends on the options and not on
        // the mouse.
        return TheBand && TheHost && BandFloats() && TheHost->isVisible() != AutoHiddenBandWanted();
    };
}

// The hooks are cleared before the widgets are deleted, so nothing can call into the band while it
// is being taken down.
void RemoveCommandBarBand() {
    FormatCommandServices().DropDownCommand = nullptr;
    CheckedStateHooks().RepaintBand = nullptr;
    MainFormHooks().RefreshCommandBars = nullptr;
    MainFormHooks().PlaceBand = nullptr;
    IdleWork().Conditions.BandVisibilityStale = nullptr;
    FreeCommandBarHintWindows();
    // The band and its bars go with the host as its children, and the guarded pointers become null
    // by themselves.
    if (TheHost) delete TheHost.data();
    if (TheWatcher) delete TheWatcher.data();
}

// Brings the tool bars and document windows in line with changed colours or button sizes. The
// images are loaded first, because the layouts that follow use them.
void ApplyInterfaceColor() {
    HideAllExtHints();
    if (ToolbarManagerExists()) {
        const TToolbarSettings& S = ToolbarManager().ActiveSettings();
        LoadToolbarImages(S.CompactSpacing, S.ButtonSize);
    }
    RelayoutControlBoards();
    // Document windows take their icons again; the floating toolbar is made anew
    // with the new button size when it is next shown.
    if (DocDispatcher())
        for (TDoc* Doc : DocDispatcher()->Documents())
            if (Doc && Doc->Window) Doc->Window->UpdateWindowIcon();
    FreeBrowseObjectToolbar();
    if (TheBand) TheBand->CollapseOverflowBars();
    // Set before RefreshUI so that a refresh of the bars started by it already lays them out with
    // the new images and sizes.
    BarsStale = true;
    if (MainForm()) MainForm()->RefreshUI();
    if (TheBand) TheBand->update();
}

} // namespace qv
