// The status bar window: painting into its off-screen image, the mouse, the
// hints and the menus of the panels.
#include "shell/StatusBar.h"

#include "commands/Command.h"
#include "foundation/DialogSupport.h"
#include "foundation/HyperBoxControlsW.h"
#include "foundation/HyperText.h"
#include "foundation/Locale.h"
#include "foundation/Utils.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "platform/WinApi.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace qv {

namespace {

// A plain pointer that owns nothing. The bar's destructor clears it if it still points to that
// bar, so MainStatusBar can return null.
TStatusBar* TheStatusBar = nullptr;

// Scales a size given for 96 dots per inch: 6 becomes 9 at 144. The product is formed in 64 bits
// so that it cannot overflow, and a resolution of 0 counts as 1.
int32_t SbDpi(int32_t X) { return int32_t(int64_t(X) * std::max(1, ScreenDpi) / 96); }

QString SbText(const std::string& Text) { return QString::fromStdString(Text); }

// Clock and the three command hooks below are called without a test, so they must be set before
// the bar gets input. Hooks such as ShowMenu and NextSpellingItem are tested first and may be
// absent.
uint32_t SbNow() {
    return StatusBarHooks().Clock();
}

bool SbEnabled(int32_t Command) { return StatusBarHooks().CommandEnabled(Command); }
void SbRun(int32_t Command) { StatusBarHooks().RunCommand(Command); }
// Value points to a local variable or parameter of the calling method, so the receiver has to read
// it during the call and must not keep the pointer.
void SbRunValued(int32_t Command, const void* Value) { StatusBarHooks().RunValuedCommand(Command, Value); }

// The window colour darkened to nine tenths: a channel of 240 becomes 216.
QColor SbInterfaceColor() {
    const QColor Base = QApplication::palette().color(QPalette::Window);
    return QColor(Base.red() * 9 / 10, Base.green() * 9 / 10, Base.blue() * 9 / 10);
}

const QColor SbSeparator(160, 160, 160);
const QColor SbAlert(220, 0, 0);
const QColor SbAccent(0, 90, 200);

// Red and green of each pixel of R multiplied by F / 10, blue set to full.
void SbTint(QImage& Image, const QRect& R, int F) {
    // Clipping keeps the scan line access inside the image. A factor of 10 leaves red and green as
    // they are, and 8 turns 200 into 160.
    const QRect Clip = R.intersected(Image.rect());
    for (int Y = Clip.top(); Y <= Clip.bottom(); ++Y) {
        auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(Y));
        for (int X = Clip.left(); X <= Clip.right(); ++X) {
            const QRgb P = Line[X];
            Line[X] = qRgb(qRed(P) * F / 10, qGreen(P) * F / 10, 255);
        }
    }
}

// The dotted frame of panels that count several documents: in a border Width
// wide, each pixel whose offsets from the corner add up to 3 modulo 5 inverted.
void SbDottedFrame(QImage& Image, const QRect& R, int Width) {
    const QRect Clip = R.intersected(Image.rect());
    for (int Y = Clip.top(); Y <= Clip.bottom(); ++Y) {
        auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(Y));
        for (int X = Clip.left(); X <= Clip.right(); ++X) {
            // The offsets count from the corner of R and not from the clipped part, so clipping
            // does not shift the dots.
            const int Dx = X - R.left(), Dy = Y - R.top();
            const bool Border = Dx < Width || Dy < Width || R.right() - X < Width || R.bottom() - Y < Width;
            // The mask flips the three colour channels and leaves the top byte alone. A second
            // call on the same pixels would undo the frame, so it may run once per painting.
            if (Border && (Dx + Dy) % 5 == 3) Line[X] = Line[X] ^ 0x00FFFFFF;
        }
    }
}

// TRect ends one past its last pixel while QRect::right() is the last pixel itself. Hence right()
// is R.Right - 1, and right() + 1 in the painting code is the column just after the panel.
QRect SbRect(const TRect& R) { return QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top); }

} // namespace

void StatusBarRunCommand(int32_t Command) { CommandManager().ExecuteCommand(Command); }

void StatusBarRunValuedCommand(int32_t Command, const void* Value) { CommandManager().ExecuteValuedCommand(Command, Value); }

bool StatusBarCommandEnabled(int32_t Command) { return CommandManager().IsEnabled(Command); }

std::string StatusBarCommandHint(int32_t Command) { return CommandManager().GetHint(Command, false, true, false); }

// The hooks are created at the first call, so they can be filled in before any status bar exists.
TStatusBarHooks& StatusBarHooks() {
    static TStatusBarHooks Hooks;
    return Hooks;
}

TStatusBar* MainStatusBar() { return TheStatusBar; }
void SetMainStatusBar(TStatusBar* Bar) { TheStatusBar = Bar; }

TStatusBar::TStatusBar(QWidget* Parent) : QWidget(Parent) {
    FMarginX = SbDpi(6);
    FMarginY = SbDpi(3);
    // The design widths are a starting point; SetView widens a panel when its text needs more.
    for (int P = 0; P < StatusPanelCount; ++P) FWidths[size_t(P)] = ScaleToUIFont(StatusPanelDesignWidths[size_t(P)]);
    setMouseTracking(true);
    // Qt does not clear the background of a widget with this attribute, so paintEvent has to cover
    // the whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // One text line, a margin above and below, and one pixel for the separator along the top edge.
    // The FontChange branch in event uses the same sum.
    setFixedHeight(InterfaceFontHeight() + 2 * FMarginY + 1);
    setObjectName("StatusBar");
}

TStatusBar::~TStatusBar() {
    if (TheStatusBar == this) TheStatusBar = nullptr;
}

// Kind 0 shows the panels, 1 the progress cells with the text beside them, and 2 the text alone.
// Setting the same message again causes no painting.
void TStatusBar::SetMessage(uint8_t Kind, const std::string& Text) {
    if (Kind == FMessageKind && Text == FMessageText) return;
    FMessageKind = Kind;
    FMessageText = Text;
    // A message or the progress takes the whole bar.
    if (FContext && Kind != 0) FContext->hide();
    update();
}

// A new range starts at its minimum, so the position of an earlier task does not remain.
void TStatusBar::SetProgressRange(int32_t Minimum, int32_t Maximum) {
    FProgressMin = Minimum;
    FProgressMax = Maximum;
    FProgressPos = Minimum;
    update();
}

void TStatusBar::SetProgressPosition(int32_t Position) {
    // The range may be given in falling order. std::clamp needs its lower bound first, so the ends
    // are sorted here.
    Position = std::clamp(Position, std::min(FProgressMin, FProgressMax), std::max(FProgressMin, FProgressMax));
    // Painting at once is costly in a long task, so it is done when the number of filled cells
    // changes and not for every small step.
    const bool Changed = ProgressCellsAt(Position) != ProgressCellsAt(FProgressPos);
    FProgressPos = Position;
    // At once: the work that moves the bar keeps the event loop from painting.
    if (Changed) repaint();
}

// Bits beyond the known panels are dropped: with five panels the mask would be 0x1F. The shift
// needs StatusPanelCount to stay below 32.
uint32_t TStatusBar::ShownPanels() const { return uint32_t(Options.View.SBarPanels3) & ((1u << StatusPanelCount) - 1); }

void TStatusBar::SetStarted(bool Started) {
    FStarted = Started;
    update();
}

// Takes over a new state of the document. Widths grow to fit the texts but do not shrink with
// them, so the panels do not jump to and fro while the numbers change.
void TStatusBar::SetView(const TStatusBarView& View) {
    // Caret panels start again from their text when the view mode changes.
    if (View.ViewMode != FView.ViewMode || View.PrintPreview != FView.PrintPreview) {
        // Zero instead of the design width, so the loop below sets the width from the new text. If
        // that text is empty the panel stays at zero until one arrives.
        FWidths[spCaretPage] = 0;
        FWidths[spCaretLine] = 0;
    }
    const QFontMetrics Metrics(font());
    for (int P = 0; P < StatusPanelCount; ++P) {
        if (View.Texts[size_t(P)].empty()) continue;
        const int32_t Wanted = Metrics.horizontalAdvance(SbText(View.Texts[size_t(P)])) + 2 * FMarginX;
        FWidths[size_t(P)] = std::max(FWidths[size_t(P)], Wanted);
    }
    // A target that is not reached ends the blinking in the plain phase, and the next one starts
    // from there.
    if (!View.TargetReached) FBlinkPhase = 0;
    FView = View;
    UpdateLayout();
    update();
}

void TStatusBar::UpdateLayout() {
    // Which panels must give way depends on the shown set, their widths and the bar's width, so
    // this has to run after a change of any of them.
    const uint32_t Hidden = ComputeHiddenPanels(ShownPanels(), FWidths, width());
    // The shown set comes straight from the options and can change without notice to the bar.
    // FLastShown catches that even when the hidden set stays the same.
    if (Hidden != FHidden || ShownPanels() != FLastShown) update();
    FHidden = Hidden;
    FLastShown = ShownPanels();
    // Must come last, since PanelRect reads the FHidden stored just above.
    PlaceFoundInstances();
}

// An empty text hides the panel, and so does a message that is using the bar. The text is set
// before the placing because SetText works out the fitted width that PlaceFoundInstances needs.
void TStatusBar::SetFoundInstances(const WideString& Text) {
    if (Text.empty() || FMessageKind != 0) {
        if (FContext) FContext->hide();
        return;
    }
    // Made at the first use; as a child widget it is deleted by Qt together with the bar.
    if (!FContext) FContext = new TContextPanel(this);
    FContext->SetText(Text);
    PlaceFoundInstances();
    FContext->show();
    FContext->raise();
}

void TStatusBar::PlaceFoundInstances() {
    if (!FContext) return;
    // After the last shown left panel; the right group starts at the first shown right panel.
    int32_t LeftEnd = 0, RightStart = width();
    for (int P = 0; P < StatusPanelCount; ++P) {
        const TRect R = PanelRect(P);
        // A panel that takes no part in the layout has an empty rectangle and must not move either
        // limit.
        if (R.Right <= R.Left) continue;
        // The separator is painted in the column R.Right, so the free room starts one pixel
        // further on. The test relies on the left panels coming before spDraftView in the
        // numbering.
        if (P < spDraftView) LeftEnd = std::max(LeftEnd, R.Right + 1);
        else RightStart = std::min(RightStart, R.Left);
    }
    const TRect R = PlaceFoundInstancesPanel(FContext->FittedWidth(), LeftEnd, RightStart, width(), height());
    FContext->setGeometry(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
}

TRect TStatusBar::PanelRect(int Panel) const {
    return StatusPanelRect(Panel, ShownPanels(), FHidden, FWidths, width(), height());
}

// Worked out afresh from the current panel rectangle and zoom, so there is no stored geometry to
// keep up to date after a resize or a zoom change.
TZoomSlider TStatusBar::Slider() const {
    return GetZoomSliderParts(PanelRect(spZoomSlider), FMarginX, SbDpi(1), InterfaceFontHeight(), FView.Zoom);
}

bool TStatusBar::Pressable(uint8_t Panel) const {
    if (!StatusPanelPressable(Panel)) return false;
    // The modified panel reacts as long as command 180 is enabled; the other panels depend on
    // StatusPanelPressable alone.
    return Panel != spModified || SbEnabled(180);
}

// Decides what the mouse can act on: no panel while the mouse is outside, no document is open, a
// message is shown, or the hook refuses the mouse. Without that hook the mouse is accepted.
uint8_t TStatusBar::PanelAt(QPoint Point) const {
    const TStatusBarHooks& H = StatusBarHooks();
    if (!FMouseInside || !FView.HasDocument || FMessageKind != 0 || (H.AcceptsMouse && !H.AcceptsMouse()))
        return NoStatusPanel;
    return StatusPanelAtPoint(TPoint{Point.x(), Point.y()}, ShownPanels(), FHidden, FWidths, width(), height());
}

void TStatusBar::BlinkTick(uint32_t Now) {
    if (!FView.TargetReached) {
        FBlinkPhase = 0;
        return;
    }
    // Calls may come as often as the caller likes; the phase changes once at least 500 ticks have
    // passed since the last change.
    if (TickDiff(Now, FLastBlink) < 500) return;
    FLastBlink = Now;
    FBlinkPhase ^= 1;
    update();
}

void TStatusBar::SetZoom(int32_t Zoom) {
    if (Zoom == FView.Zoom) return;
    // Stored before the command runs, so Slider() already gives the new thumb position. The test
    // above keeps a drag that stays on one zoom value from running the command again.
    FView.Zoom = Zoom;
    SbRunValued(206100, &Zoom);
    update();
}

// Steps by the part still stored as pressed, so it must be called before the release clears it.
// FStepped is set even if the zoom was at its limit and did not change; mouseReleaseEvent then
// skips its slider branch.
void TStatusBar::StepZoom() {
    const int32_t Zoom = StepZoomValue(FPressedPart, FView.Zoom);
    if (Zoom != FView.Zoom) SetZoom(Zoom);
    FStepped = true;
}

// ---- Mouse ------------------------------------------------------------------

void TStatusBar::mouseMoveEvent(QMouseEvent* Event) {
    // Qt keeps sending moves to the widget while a button is held, even from outside it, so the
    // position is tested instead of assumed.
    FMouseInside = rect().contains(Event->position().toPoint());
    if (!FView.HasDocument) return;
    const QPoint P = Event->position().toPoint();
    const uint8_t Hot = PanelAt(P);
    const uint8_t Part = Hot == spZoomSlider ? ZoomSliderPartAt(Slider(), TPoint{P.x(), P.y()}) : uint8_t(zsNone);
    if (Hot != FHotPanel || Part != FHotPart) {
        FHotPanel = Hot;
        FHotPart = Part;
        update();
    }
    // A drag follows the horizontal position alone and goes on when the mouse leaves the slider or
    // the bar.
    if (FPressedPart == zsThumb) SetZoom(ZoomAtX(Slider(), P.x()));
}

void TStatusBar::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    FMouseInside = true;
    FStepped = false;
    const QPoint P = Event->position().toPoint();
    const uint8_t Panel = PanelAt(P);
    FHotPanel = Panel;
    // A press on a panel that does not react is not remembered, so its release runs nothing.
    if (Panel != NoStatusPanel && Pressable(Panel)) FPressedPanel = Panel;
    if (Panel == spZoomSlider) {
        const uint8_t Part = ZoomSliderPartAt(Slider(), TPoint{P.x(), P.y()});
        // A press on the track is stored as zsNone. The release recognises a track click by the
        // pair zsTrack now and zsNone before, which keeps a thumb or button press that ends on the
        // track from jumping the zoom.
        FPressedPart = Part == zsTrack ? uint8_t(zsNone) : Part;
        FHotPart = Part;
    }
    update();
}

void TStatusBar::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    const QPoint P = Event->position().toPoint();
    const uint8_t Hot = PanelAt(P);
    // A click counts if the button is released over the panel where it was pressed; moving away
    // before the release cancels it.
    if (FPressedPanel != NoStatusPanel && FPressedPanel == Hot) {
        RunPanelClick(FPressedPanel, P);
    } else if (Hot == spZoomSlider && !FStepped) {
        const TZoomSlider S = Slider();
        const uint8_t Part = ZoomSliderPartAt(S, TPoint{P.x(), P.y()});
        if (Part == zsTrack && FPressedPart == zsNone) {
            SetZoom(ZoomAtX(S, P.x()));
        } else if (Part == zsThumb && FPressedPart == zsThumb) {
            const uint32_t Now = SbNow();
            // Two thumb clicks within the system's double-click time run command 6200, as a click
            // on the zoom panel does. With a limit of 400, clicks at 1000 and 1300 do so. Zero
            // means that no first click is waiting, so a third click starts a new pair.
            if (FLastThumbClick != 0 && TickDiff(Now, FLastThumbClick) <= uint32_t(QApplication::doubleClickInterval())) {
                FLastThumbClick = 0;
                SbRun(6200);
            } else {
                FLastThumbClick = Now;
            }
        } else if ((Part == zsMinus || Part == zsPlus) && Part == FPressedPart) {
            // Runs before the pressed part is cleared below, because StepZoom takes its direction
            // from it.
            StepZoom();
        }
    }
    FPressedPanel = NoStatusPanel;
    FPressedPart = zsNone;
    update();
}

// Does the work of a finished left click. The point matters for the page panel alone, which has
// two targets.
void TStatusBar::RunPanelClick(uint8_t Panel, QPoint Point) {
    const TStatusBarHooks& H = StatusBarHooks();
    switch (Panel) {
    case spCaretPage: {
        // The Section target in draft views, or in the right half when there
        // are several sections.
        const TRect R = PanelRect(spCaretPage);
        // In view mode 0 with two sections and a panel from 0 to 100, a click at 60 gives target 1
        // and one at 30 gives target 0. With a single section the whole panel gives 0. The other
        // view modes give 1 everywhere.
        const bool Section = FView.ViewMode != 0 || (FView.SectionCount > 1 && Point.x() >= (R.Left + R.Right) / 2);
        const uint8_t Target = Section ? 1 : 0;
        SbRunValued(203600, &Target);
        break;
    }
    case spCaretLine: {
        const uint8_t Target = 3;
        SbRunValued(203600, &Target);
        break;
    }
    case spModified:
        // Asked again, since the command may have become disabled between the press and the
        // release.
        if (SbEnabled(180)) SbRun(180);
        break;
    case spInsertMode: SbRun(3720); break;
    case spLanguage: SbRun(12440); break;
    case spSpelling:
        if (!FView.PrintPreview && H.NextSpellingItem) H.NextSpellingItem();
        break;
    case spCharsNoSpaces:
    case spCharsWithSpaces:
    // Several selected documents lead to command 1426 unless the counts shown belong to a text
    // selection; the file size below has no such exception.
    case spWords: SbRun(FView.SeveralSelected && !FView.CountsOfSelection ? 1426 : 600); break;
    case spFileSize: SbRun(FView.SeveralSelected ? 1426 : 600); break;
    case spWritingTarget:
        // A reached target is cleared first, and the target is opened after that.
        if (FView.TargetReached && H.ClearReachedTarget) H.ClearReachedTarget();
        if (H.OpenWritingTarget) H.OpenWritingTarget();
        break;
    case spDraftView: SbRun(8100); break;
    case spDraftWrapView: SbRun(8102); break;
    case spPrintLayoutView: SbRun(8101); break;
    case spZoom: SbRun(6200); break;
    default: break;
    }
}

void TStatusBar::contextMenuEvent(QContextMenuEvent* Event) {
    if (!FView.HasDocument) return;
    const TStatusBarHooks& H = StatusBarHooks();
    // PanelAt finds nothing while this is false, and a context menu can be asked for without a
    // mouse move before it.
    FMouseInside = true;
    const QPoint Global = Event->globalPos();
    const uint8_t Panel = PanelAt(Event->pos());
    auto Menu = [&](const char* Name) {
        if (H.ShowMenu) H.ShowMenu(Name, Global);
    };
    switch (Panel) {
    case spCaretPage:
    case spCaretLine:
        // The hook returns whether it showed its list. If it is absent or returns false, the
        // general menu comes instead, so the click is not lost; the language panel works the same
        // way.
        if (!(H.ShowBookmarkList && H.ShowBookmarkList(Global))) Menu("STATBAR");
        break;
    case spLanguage:
        if (!(H.ShowLanguageMenu && H.ShowLanguageMenu(Global))) Menu("STATBAR");
        break;
    case spSpelling:
        // In print preview the spelling panel shows no menu at all, not even the general one.
        if (!FView.PrintPreview) Menu("STATBAR_SPLCHCK");
        break;
    case spWritingTime:
    case spWritingSpeed: Menu("STATBAR_WRITINGDATA"); break;
    // Also reached when PanelAt finds no panel, so the empty part of the bar and a bar with a
    // message still offer the general menu.
    default: Menu("STATBAR"); break;
    }
}

void TStatusBar::enterEvent(QEnterEvent*) {
    FMouseInside = true;
    update();
}

void TStatusBar::leaveEvent(QEvent*) {
    // The pressed panel and part are left alone here; the release event ends them.
    FMouseInside = false;
    FHotPanel = NoStatusPanel;
    FHotPart = zsNone;
    update();
}

// Uses the plain hit test instead of PanelAt, so a hint depends neither on the remembered mouse
// state nor on the AcceptsMouse hook.
std::string TStatusBar::HintAt(QPoint Point) const {
    const uint8_t Panel =
        StatusPanelAtPoint(TPoint{Point.x(), Point.y()}, ShownPanels(), FHidden, FWidths, width(), height());
    if (Panel == NoStatusPanel || !FView.HasDocument || FMessageKind != 0) return std::string();
    TStatusHintInput In;
    In.BookmarksReachable = FView.BookmarksReachable;
    In.Modified = FView.Modified;
    In.PrintPreview = FView.PrintPreview;
    In.SpellState = FView.SpellState;
    // 2 stands for counts of the selected text, 1 for several selected documents, 0 for the one
    // document; the text selection takes precedence.
    In.CountScope = FView.CountsOfSelection ? 2 : FView.SeveralSelected ? 1 : 0;
    In.SpeedShown = FView.SpeedShown;
    In.TargetNegative = FView.HasTarget && FView.TargetProgress < 0;
    In.CommandHint = StatusBarHooks().CommandHint;
    if (Panel == spStatusIcons) {
        const TRect R = PanelRect(Panel);
        const int Cell = std::max(1, SbDpi(15));
        // Gives the position of the icon under the mouse: at 96 dpi, 20 pixels after the margin
        // gives 20 / 15 = 1. Points past the third cell count as the third.
        const int Index = std::min(2, (Point.x() - R.Left - FMarginX) / Cell);
        int Shown = -1;
        // Icons are painted side by side without gaps for the missing ones, so the position has to
        // be counted over the set bits. With StatusIcons 5, bits 0 and 2, position 1 is icon 2. If
        // fewer icons are shown than the position asks for, StatusIcon keeps its initial value.
        for (int Icon = 0; Icon < 3; ++Icon)
            if (FView.StatusIcons & (1 << Icon))
                if (++Shown == Index) In.StatusIcon = uint8_t(Icon);
    }
    if (Panel == spZoomSlider) {
        const TZoomSlider S = Slider();
        In.SliderPart = ZoomSliderPartAt(S, TPoint{Point.x(), Point.y()});
        In.ZoomAtMouse = ZoomAtX(S, Point.x());
    }
    return StatusPanelHint(Panel, In);
}

bool TStatusBar::event(QEvent* Event) {
    if (Event->type() == QEvent::ToolTip) {
        auto* Help = static_cast<QHelpEvent*>(Event);
        std::string Hint = HintAt(Help->pos());
        if (Hint.empty()) {
            QToolTip::hideText();
        } else {
            // The hint texts separate lines with a carriage return, while the Qt tooltip breaks
            // lines at a newline.
            std::replace(Hint.begin(), Hint.end(), '\r', '\n');
            // HintAt gave a text, so this same test is sure to find a panel. The tooltip is placed
            // at the panel's left edge and does not follow the mouse.
            const uint8_t Panel = StatusPanelAtPoint(TPoint{Help->pos().x(), Help->pos().y()}, ShownPanels(), FHidden,
                                                     FWidths, width(), height());
            const TRect R = PanelRect(Panel);
            QToolTip::showText(mapToGlobal(QPoint(R.Left, 0)), SbText(Hint), this);
        }
        return true;
    }
    if (Event->type() == QEvent::FontChange) setFixedHeight(InterfaceFontHeight() + 2 * FMarginY + 1);
    return QWidget::event(Event);
}

void TStatusBar::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    UpdateLayout();
}

// ---- Painting -----------------------------------------------------------------

void TStatusBar::paintEvent(QPaintEvent*) {
    const QSize Size = size();
    // The buffer grows but does not shrink, which saves new images while the window is resized. It
    // can be larger than the bar, so the painting and the final copy are limited to Size.
    if (FBuffer.width() < Size.width() || FBuffer.height() < Size.height())
        FBuffer = QImage(Size.expandedTo(FBuffer.size()), QImage::Format_RGB32);
    {
        // This painter sits in a block of its own because Qt allows one active painter per image,
        // and PaintPanels opens others on the same buffer.
        QPainter P(&FBuffer);
        P.fillRect(QRect(QPoint(0, 0), Size), SbInterfaceColor());
        P.setPen(SbSeparator);
        P.drawLine(0, 0, Size.width() - 1, 0);
        P.setFont(font());
        if (FMessageKind == 1) {
            // 20 cells in blue-violet, each 30 percent of the bar's height.
            const int Cell = std::max(2, Size.height() * 3 / 10);
            // For a bar 20 pixels high a cell is 6 wide, so the frame is 20 * 7 + 3 = 143 wide and
            // 10 high. The cells start 2 pixels inside it with a gap of one pixel between them.
            const QRect Frame(FMarginX, (Size.height() - Cell) / 2 - 2, 20 * (Cell + 1) + 3, Cell + 4);
            P.setPen(Qt::darkGray);
            P.drawRect(Frame);
            const int Filled = std::clamp(ProgressCellsAt(FProgressPos), 0, 20);
            for (int I = 0; I < Filled; ++I)
                P.fillRect(Frame.left() + 2 + I * (Cell + 1), Frame.top() + 2, Cell, Cell, QColor(138, 43, 226));
            P.setPen(Qt::black);
            P.drawText(QRect(Frame.right() + FMarginX, 0, Size.width(), Size.height()), Qt::AlignVCenter,
                       SbText(FMessageText));
        } else if (FMessageKind == 2) {
            P.setPen(Qt::black);
            P.drawText(QRect(FMarginX, 0, Size.width(), Size.height()), Qt::AlignVCenter, SbText(FMessageText));
        }
    }
    // Before SetStarted(true), or without a document, the bar shows just its background and top
    // line.
    if (FMessageKind == 0 && FStarted && FView.HasDocument) PaintPanels(FBuffer);
    QPainter Window(this);
    Window.drawImage(QPoint(0, 0), FBuffer, QRect(QPoint(0, 0), Size));
}

// Each panel is painted in two stages: its content with a painter that ends with the inner block,
// then the dots and tints. These last change finished pixels directly, so they have to follow the
// content.
void TStatusBar::PaintPanels(QImage& Image) {
    // In print preview the value -1 matches no panel, so none of the three view buttons is marked
    // as current.
    const int CurrentView = FView.PrintPreview ? -1 : FView.ViewMode == 0 ? spPrintLayoutView
                                                   : FView.ViewMode == 1 ? spDraftView
                                                                         : spDraftWrapView;
    for (int Panel = 0; Panel < StatusPanelCount; ++Panel) {
        const TRect TR = PanelRect(Panel);
        if (TR.Right <= TR.Left) continue;
        const QRect R = SbRect(TR);
        {
            QPainter P(&Image);
            P.setFont(font());
            P.setRenderHint(QPainter::Antialiasing, false);
            const QRect Text = R.adjusted(FMarginX, 0, -1, 0);
            switch (Panel) {
            case spStatusIcons: {
                const int Cell = SbDpi(15), Icon = SbDpi(13);
                // Moves on for shown icons alone, which is the packing that HintAt counts back.
                int X = R.left() + FMarginX;
                static const QColor Colors[] = {QColor(0, 150, 0), QColor(200, 120, 0), QColor(160, 0, 160)};
                for (int I = 0; I < 3; ++I) {
                    if (!(FView.StatusIcons & (1 << I))) continue;
                    P.fillRect(X, R.top() + (R.height() - Icon) / 2, Icon, Icon, Colors[I]);
                    X += Cell;
                }
                break;
            }
            case spSpelling: {
                // Indexed by the spelling state: 0 grey for off, 1 blue for not started, 2 green
                // for clean, 3 amber for text without a spellchecker, 4 red for misspellings, 5
                // blue for running. Larger values are drawn as 5.
                static const QColor States[] = {QColor(150, 150, 150), QColor(0, 90, 200), QColor(0, 160, 0),
                                                QColor(200, 150, 0), QColor(220, 0, 0), QColor(0, 90, 200)};
                const int D = std::min(R.height() - 6, SbDpi(13));
                const QRect Dot(R.left() + (R.width() - D) / 2, R.top() + (R.height() - D) / 2, D, D);
                P.setRenderHint(QPainter::Antialiasing, true);
                P.setPen(Qt::NoPen);
                P.setBrush(States[std::min<int>(FView.SpellState, 5)]);
                // Qt measures angles in sixteenths of a degree and counter-clockwise. The pie
                // covers 300 degrees, and each animation step turns its 60-degree gap clockwise by
                // 60, so six steps make a full turn.
                if (FView.SpellState == 5) P.drawPie(Dot, 90 * 16 - FView.SpellAnimation * 60 * 16, 300 * 16);
                else P.drawEllipse(Dot);
                break;
            }
            case spDraftView:
            case spDraftWrapView: {
                // The two draft buttons differ in the length of their text lines alone: 40 or 55
                // percent of the button's width.
                const int Percent = Panel == spDraftView ? 40 : 55;
                const int W = R.width() * Percent / 100;
                P.setPen(Qt::black);
                for (int Y = R.top() + 5; Y < R.bottom() - 3; Y += 3)
                    P.drawLine(R.left() + (R.width() - W) / 2, Y, R.left() + (R.width() + W) / 2, Y);
                break;
            }
            case spPrintLayoutView: {
                const QRect Page(R.left() + R.width() / 4, R.top() + 3, R.width() / 2, R.height() - 7);
                P.fillRect(Page, Qt::white);
                P.setPen(Qt::black);
                P.drawRect(Page);
                for (int Y = Page.top() + 3; Y < Page.bottom() - 1; Y += 3)
                    P.drawLine(Page.left() + 2, Y, Page.right() - 2, Y);
                break;
            }
            case spZoomSlider: {
                const TZoomSlider S = Slider();
                auto PartColor = [&](uint8_t Part) {
                    // The accent marks the part under the mouse until it is pressed; then it turns
                    // black again.
                    return FHotPart == Part && FPressedPart != Part && FHotPanel == spZoomSlider ? SbAccent : QColor(Qt::black);
                };
                P.setPen(PartColor(zsTrack));
                P.drawLine(S.TrackLeft, S.TrackY, S.TrackLeft + 2 * S.HalfTrack, S.TrackY);
                // The mark at the middle of the track, where its two halves meet.
                P.drawLine(S.TrackLeft + S.HalfTrack, S.TrackY - 3 * S.Unit, S.TrackLeft + S.HalfTrack, S.TrackY + 3 * S.Unit);
                // The thumb is painted shorter than its part rectangle, by two units at the top
                // and two at the bottom.
                const QRect Thumb = SbRect(S.Parts[zsThumb]).adjusted(0, 2 * S.Unit, 0, -2 * S.Unit);
                P.fillRect(Thumb, PartColor(zsThumb));
                for (uint8_t Part : {zsMinus, zsPlus}) {
                    const QRect B = SbRect(S.Parts[Part]);
                    const QPoint C = B.center();
                    const int Arm = std::max(2, B.width() / 3);
                    P.setPen(QPen(PartColor(Part), std::max(1, S.Unit * 2)));
                    P.drawLine(C.x() - Arm, C.y(), C.x() + Arm, C.y());
                    // The plus is the minus stroke with an upright one added.
                    if (Part == zsPlus) P.drawLine(C.x(), C.y() - Arm, C.x(), C.y() + Arm);
                }
                break;
            }
            case spWritingTarget: {
                if (!FView.HasTarget) break;
                const QRect Bar = R.adjusted(2, 3, -2, -3);
                // An amount below 1 counts as 1, which keeps the division below from dividing by
                // zero.
                const int Amount = std::max(1, FView.TargetAmount);
                // The fill stays inside the bar: 250 of 1000 in a bar 80 wide fills 20 pixels,
                // more than 1000 fills it all, and a negative progress fills nothing and gets the
                // double red frame instead.
                const int Progress = std::clamp(FView.TargetProgress, 0, Amount);
                const QColor Fill = FView.TargetReached && FBlinkPhase ? QColor(120, 220, 120) : QColor(60, 180, 60);
                P.fillRect(QRect(Bar.left(), Bar.top(), int(int64_t(Bar.width()) * Progress / Amount), Bar.height()), Fill);
                if (FView.TargetProgress < 0) {
                    P.setPen(Qt::red);
                    P.drawRect(Bar);
                    P.drawRect(Bar.adjusted(1, 1, -1, -1));
                } else {
                    P.setPen(QColor(0, 100, 0));
                    P.drawRect(Bar);
                }
                P.setPen(Qt::black);
                P.drawText(R, Qt::AlignCenter, SbText(FView.Texts[size_t(Panel)]));
                break;
            }
            default: {
                QColor Color = Qt::black;
                if (Panel == spModified || (Panel == spInsertMode && FView.Overwrite)) Color = SbAlert;
                // Relies on the three count panels being numbered one after the other; the dotted
                // frame below extends the range to spFileSize in the same way.
                if (Panel >= spCharsNoSpaces && Panel <= spWords && FView.CountsOfSelection) Color = SbAccent;
                P.setPen(Color);
                P.drawText(Text, Qt::AlignVCenter | Qt::AlignLeft, SbText(FView.Texts[size_t(Panel)]));
                break;
            }
            }
            // The left panels alone have a separator; it lies one column outside the panel.
            if (Panel < spDraftView) {
                P.setPen(SbSeparator);
                P.drawLine(R.right() + 1, R.top(), R.right() + 1, R.bottom());
            }
        }
        if (FView.SeveralSelected && Panel >= spCharsNoSpaces && Panel <= spFileSize)
            SbDottedFrame(Image, R, SbDpi(3));
        // Hover, press and the current view's button.
        const uint8_t Marked = FPressedPanel != NoStatusPanel ? FPressedPanel : FHotPanel;
        // While a panel is pressed, Marked is that panel, so hovering over others does not light
        // them up. The icons and the slider show no such mark.
        const bool IsMarked = Marked == Panel && Panel != spStatusIcons && Panel != spZoomSlider;
        if (IsMarked || Panel == CurrentView) {
            if (Pressable(uint8_t(Panel))) {
                // Smaller factors give a stronger blue. A hovered panel keeps 10, the current view
                // button gets 9, or 8 under the mouse. Pressing under the mouse takes off 2 more,
                // so the current view button can reach 6.
                int F = 10;
                if (FPressedPanel == Panel && FHotPanel == Panel) F -= 2;
                if (Panel == CurrentView) F -= 1 + (FHotPanel == Panel ? 1 : 0);
                SbTint(Image, R, F);
                QPainter P(&Image);
                P.setPen(SbAccent);
                P.drawRect(R.adjusted(0, 0, -1, -1));
            } else {
                // A hovered panel that does not react to clicks gets a dull frame and no tint.
                QPainter P(&Image);
                P.setPen(QColor(110, 130, 170));
                P.drawRect(R.adjusted(0, 0, -1, -1));
            }
        }
    }
}

// ---- The found-instances panel ---------------------------------------------------


namespace {

WideString FiText(const char* Text) { return Utf8ToWide(Text); }

WideString FiCode(THyperCode Code) { return WideString(1, char16_t(Code)); }

// Opens a link whose number stands between the two target codes. The caller must add one more
// hcLink after the caption to close it.
WideString FiLinkOpen(int32_t Id) {
    return FiCode(hcLink) + FiCode(hcTargetStart) + FiText(std::to_string(Id).c_str()) + FiCode(hcTargetEnd);
}

} // namespace

WideString FoundInstancesText(int32_t Count, bool Finished, int32_t Steps, bool HeaderFooter) {
    const WideString Bold = FiCode(hcBold), Link = FiCode(hcLink);
    // While the scan runs, a turning indicator in colour 255 follows the count.
    WideString Turning;
    if (!Finished) {
        // The four frames have the same number of characters and run to the right and back. The
        // index stays within 0 to 3 even for negative steps: -1 gives 3.
        static const char* const Frames[4] = {"...   ", " ...  ", "  ... ", " ...  "};
        const WideString Colour = FiCode(hcTextColor);
        Turning = Colour + FiText("255") + Colour + FiText(Frames[((Steps % 4) + 4) % 4]) + Colour + Colour;
    }
    const WideString Where = FiText(HeaderFooter ? "The active header/footer contains " : "The document contains ");
    WideString Text;
    // A single instance gets no select-all link, whether the scan has finished or not.
    if (Count == 1) {
        Text = Where + Bold + FiText("1") + Turning + Bold + FiText(" instance of the selected text.");
    } else {
        // The link is there once the scan is finished, so "select all" is not offered for a count
        // that still grows. Its opening and closing codes depend on the same condition and must
        // stay paired.
        Text = Where + (Finished ? FiLinkOpen(filSelectAll) : WideString()) + Bold +
               FiText(FormatGroupedNumber(Count).c_str()) + Turning + Bold + FiText(" instances") +
               (Finished ? Link : WideString()) + FiText(" of the selected text.");
    }
    auto Button = [&](int32_t Id, const char* Caption) {
        return FiLinkOpen(Id) + FiText("[") + Bold + FiText(Caption) + Bold + FiText("]") + Link;
    };
    Text += FiText("        ") + Button(filOptions, "...") + FiText("   ") + Button(filHelp, "?") + FiText("   ") +
            Button(filClose, "X");
    return Text;
}

// Link numbers other than the four known ones give an empty hint.
std::string FoundInstancesLinkHint(int32_t Link, bool EnterSelects, const std::string& HelpHint) {
    switch (Link) {
    case filSelectAll:
        return std::string("Click to select all the highlighted instances.") +
               (EnterSelects ? "\r\rAlternatively, press the Enter key." : "");
    case filOptions: return "Options";
    case filHelp: return HelpHint;
    case filClose: return "Close";
    default: return std::string();
    }
}

// With a width of 200 and the right group at 450, a left end of 100 puts the panel at 100. A left
// end of 300 would need 500, so the panel moves back to 250 and covers some left panels.
TRect PlaceFoundInstancesPanel(int32_t Width, int32_t LeftEnd, int32_t RightStart, int32_t BarWidth, int32_t BarHeight) {
    int32_t Left;
    if (LeftEnd + Width <= RightStart) Left = LeftEnd;             // in the free room
    else if (Width <= RightStart) Left = RightStart - Width;       // over the rightmost left panels
    else Left = 0;                                                 // over part of the right group, or all
    // A bar narrower than the panel cuts it off at the right. The top of 1 below leaves the bar's
    // separator line visible, and the max calls keep the rectangle from turning negative.
    const int32_t Right = std::min(BarWidth, Left + Width);
    return TRect{Left, 1, std::max(Left, Right), std::max(1, BarHeight)};
}

TFoundInstancesHooks& FoundInstancesHooks() {
    static TFoundInstancesHooks Hooks;
    return Hooks;
}

TContextPanel::TContextPanel(QWidget* Parent) : QWidget(Parent) {
    setObjectName("FoundInstancesPanel");
    FBox = new THyperBox(this);
    FBox->Border = false;
    FBox->BackgroundColor = RGB(255, 255, 225);
    FBox->OwnerSetsVisibleLines = true;
    // The number of lines is left open here, because SetText looks for the width at which one line
    // is enough.
    FBox->VisibleLines = INT32_MAX;
    FBox->Metrics.TopMargin = 1;
    FBox->OnLinkClick = [this](THyperBox*, THyperBoxHLink Link, QPoint Point, int Button) {
        // Button 0 alone counts as a click. The hook is looked up at the click and not stored, so
        // it can be set after the panel was made.
        if (Button != 0 || !FoundInstancesHooks().LinkClicked) return;
        FoundInstancesHooks().LinkClicked(Link.Id, FBox->mapToGlobal(Point));
    };
    FBox->OnGetHint = [](THyperBox*, int32_t Id, int32_t) {
        return FoundInstancesHooks().LinkHint ? FoundInstancesHooks().LinkHint(Id) : std::string();
    };
    FBox->OnHotChange = [this](THyperBox* Box) {
        // HotLink can lie outside the list, for instance when no link is hot, so it is checked
        // before it is used as an index.
        const bool On = Box->HotLink >= 0 && Box->HotLink < int(Box->Links.size()) &&
                        Box->Links[size_t(Box->HotLink)].Id == filSelectAll;
        // Reports entering and leaving the select-all link, not each change between other links.
        if (On == FOnSelectAll) return;
        FOnSelectAll = On;
        if (FoundInstancesHooks().HoverChanged) FoundInstancesHooks().HoverChanged(On);
    };
    hide();
}

bool TContextPanel::SetText(const WideString& Text) {
    // An unchanged text skips the trial layouts below, which matters as the text may be set again
    // and again during a scan.
    if (Text == FText) return false;
    FText = Text;
    FBox->Text = Text;
    // The narrowest width that keeps the text on one line.
    const int32_t Most = std::max(128, parentWidget() ? parentWidget()->width() : 2000);
    int32_t W = 128;
    // Tries 128, 132, 136 and so on until the text fits on one line. If it does not fit within the
    // bar's width, the loop ends at the limit or up to 3 pixels above it.
    for (; W < Most; W += 4) {
        FBox->Reformat(W);
        if (FBox->Lines.size() <= 1) break;
    }
    // Two pixels more for the frame, one on each side.
    FWidth = W + 2;
    // The trials left the box laid out for another width. If the panel keeps its size, no resize
    // event follows to correct that, so it is done here.
    FBox->Reformat(std::max(1, width() - 2));
    FBox->update();
    return true;
}

void TContextPanel::resizeEvent(QResizeEvent*) {
    // The box stays one pixel inside the panel on all sides, which leaves room for the frame drawn
    // in paintEvent.
    FBox->setGeometry(1, 1, std::max(0, width() - 2), std::max(0, height() - 2));
    FBox->Reformat(std::max(1, width() - 2));
}

void TContextPanel::paintEvent(QPaintEvent*) {
    QPainter P(this);
    // The reddish frame round the box.
    P.setPen(QColor(210, 90, 90));
    P.drawRect(0, 0, width() - 1, height() - 1);
}

} // namespace qv
