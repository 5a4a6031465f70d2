// The interface colour controls: palette, popup and combo box.
#include "commands/GuiColorPalForm.h"

#include "commands/CommandBarParts.h"
#include "commands/ToolbarManager.h"
#include "foundation/BaseForm.h"
#include "foundation/Units.h"
#include "foundation/Utils.h"
#include "platform/WinApi.h"

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimerEvent>

#include <algorithm>

namespace qv {

// Colours are held with red in the lowest byte and blue in the third. Channels of the light row
// lie within 160 to 255 and those of the dark row within 32 to 80, the slider ranges that Refresh
// sets, so each ready colour can be shown on the sliders.
const std::array<uint32_t, 7> GuiLightColors = {0xFFFFFF, 0xFFD0D0, 0xD0FFD0, 0xA0FFFF, 0xD0D0FF, 0xFFFFB0, 0xC0C0C0};
const std::array<uint32_t, 7> GuiDarkColors = {0x505050, 0x483048, 0x304830, 0x202040, 0x204020, 0x402020, 0x202020};

namespace {

// Unpacks red from the low byte: 0xA0FFFF becomes red 255, green 255, blue 160, a light yellow.
QColor GcpQc(uint32_t C) { return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF)); }
int GcpScaled(int Pixels) { return ScaleToUIFont(Pixels); }

// What a colour looks like on the bars.
uint32_t GcpDisplayColor(uint32_t C) {
    // A dark colour is shown as BarColorFor gives it, a light one unchanged. This is for painting;
    // comparisons use the stored colour.
    return IsDarkInterfaceColor(TColor(C)) ? uint32_t(BarColorFor(TColor(C))) & 0xFFFFFF : C;
}

QFont GcpBold(QFont F, int Points = 0) {
    F.setBold(true);
    if (Points > 0) F.setPointSize(Points);
    return F;
}

} // namespace

uint32_t CurrentInterfaceColor() {
    // The mask leaves 24 bits, so the result can be compared directly with swatch colours and with
    // the masked colour in SetColor.
    return ToolbarManagerExists() ? ToolbarManager().ActiveSettings().BackgroundColor & 0xFFFFFF : 0xFFFFFF;
}

std::function<uint32_t()>& GuiColorPalClock() {
    // The function starts out empty, in which case GcpNow reads the system tick count.
    static std::function<uint32_t()> Clock;
    return Clock;
}

namespace {
uint32_t GcpNow() {
    const uint32_t T = GuiColorPalClock() ? GuiColorPalClock()() : GetTickCount31();
    return T == 0 ? 1 : T;   // 0 means "no slider move"
}
} // namespace

// ---------------------------------------------------------------------------
// Swatches

TColPaintBox::TColPaintBox(TGUIColorPal* Owner, QWidget* Parent) : QWidget(Parent), FOwner(Owner) {
    // PaintSwatch fills the whole rectangle, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A click on a swatch leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void TColPaintBox::paintEvent(QPaintEvent*) {
    QPainter P(this);
    FOwner->PaintSwatch(*this, P);
}

void TColPaintBox::enterEvent(QEnterEvent*) {
    Hot = true;
    update();
}

void TColPaintBox::leaveEvent(QEvent*) {
    Hot = false;
    update();
}

void TColPaintBox::mousePressEvent(QMouseEvent*) {
    if (!IsPreview) FOwner->SwatchClick(this);
}

// ---------------------------------------------------------------------------
// The palette

TGUIColorPal::TGUIColorPal(QWidget* Parent) : QWidget(Parent) {
    // Sized by the interface font as the dialogs are, also when it is the first
    // window of the run.
    EnsureInterfaceFontMeasured();
    const int M = GcpScaled(12), Side = GcpScaled(232);
    resize(Side, Side);
    LightBtn = new QRadioButton("Light", this);
    DarkBtn = new QRadioButton("Dark", this);
    for (QRadioButton* B : {LightBtn, DarkBtn}) {
        B->setFont(GcpBold(font()));
        B->adjustSize();
        // The buttons and sliders take the keyboard focus, so Esc has to be caught on them through
        // eventFilter.
        B->installEventFilter(this);
    }
    const int Swatch = GcpScaled(24), Gap = GcpScaled(8);
    LightBtn->move(M, M + Swatch + Gap);
    DarkBtn->move(M, Side - M - Swatch - Gap - DarkBtn->height());
    // The clicked signal is not sent by setChecked, so Refresh can set the buttons without
    // starting a colour change.
    QObject::connect(LightBtn, &QRadioButton::clicked, this, [this] { LightClick(); });
    QObject::connect(DarkBtn, &QRadioButton::clicked, this, [this] { DarkClick(); });

    // The middle panel with the three sliders.
    const int PanelLeft = GcpScaled(80), PanelWidth = GcpScaled(140), PanelHeight = GcpScaled(136);
    const int PanelTop = (Side - PanelHeight) / 2;
    const int SliderWidth = GcpScaled(35);
    // The three sliders share the panel with four equal gaps. Unscaled, that is (140 - 105) / 4 =
    // 8, which puts them at 88, 131 and 174.
    const int Space = (PanelWidth - 3 * SliderWidth) / 4;
    static const char* const Letters[3] = {"R", "G", "B"};
    for (int I = 0; I < 3; ++I) {
        const int X = PanelLeft + Space + I * (SliderWidth + Space);
        auto* Label = new QLabel(Letters[I], this);
        Label->setFont(GcpBold(font(), 10));
        Label->setAlignment(Qt::AlignHCenter);
        Label->setGeometry(X, PanelTop + GcpScaled(4), SliderWidth, GcpScaled(18));
        auto* S = new QSlider(Qt::Vertical, this);
        S->setTickPosition(QSlider::TicksBothSides);
        S->setGeometry(X, PanelTop + GcpScaled(24), SliderWidth, PanelHeight - GcpScaled(28));
        S->installEventFilter(this);
        // valueChanged also comes when code sets a slider; SliderChange ignores it while Ready is
        // false.
        QObject::connect(S, &QSlider::valueChanged, this, [this, I](int) { SliderChange(I); });
        Sliders[size_t(I)] = S;
    }
    // The ready colours: the light row along the top margin, the dark row along
    // the bottom margin, right-aligned with the panel.
    const int Right = PanelLeft + PanelWidth;
    // Unscaled, Step is (220 - 12 - 24) / 6 = 30. Counting from the right edge leaves the rounding
    // at the left, so the last swatch meets the panel's edge exactly.
    const int Step = (Right - M - Swatch) / 6;
    for (int I = 0; I < 14; ++I) {
        auto* Box = new TColPaintBox(this, this);
        const int Column = I % 7;
        Box->Color = I < 7 ? GuiLightColors[size_t(Column)] : GuiDarkColors[size_t(Column)];
        Box->setGeometry(Right - Swatch - (6 - Column) * Step, I < 7 ? M : Side - M - Swatch, Swatch, Swatch);
        Swatches[size_t(I)] = Box;
    }
    Preview = new TColPaintBox(this, this);
    Preview->IsPreview = true;
    const int PreviewSide = GcpScaled(56);
    Preview->setGeometry(M, (Side - PreviewSide) / 2, PreviewSide, PreviewSide);
    // Refresh touches the buttons, sliders, swatches and preview, so it must come after all of
    // them are made. It also sets Ready, which lets the controls act.
    Refresh();
    FTimer = startTimer(10);
}

// Children are deleted later, in the QWidget destructor, so Apply can still reach the swatches
// here. OnChange may be called at this point too, so what it uses must still exist.
TGUIColorPal::~TGUIColorPal() {
    // A colour chosen just before the window went is applied now.
    if (ApplyPending) Apply();
}

void TGUIColorPal::Refresh() {
    // Setting ranges and values makes the sliders report changes. With Ready off these are
    // ignored, else filling in one slider would write a half-updated colour back into the
    // settings.
    Ready = false;
    const uint32_t C = CurrentInterfaceColor();
    // The colour is remembered by kind, so that the Light and Dark buttons can return to the last
    // one of theirs.
    const bool Dark = IsDarkInterfaceColor(TColor(C));
    (Dark ? LastDark : LastLight) = C;
    (Dark ? DarkBtn : LightBtn)->setChecked(true);
    for (int I = 0; I < 3; ++I) {
        QSlider* S = Sliders[size_t(I)];
        // Positions are the negated values, so that the top is the highest.
        if (Dark) S->setRange(-80, -32);
        else S->setRange(-255, -160);
        S->setTickInterval(Dark ? 3 : 6);
        // For 0x304830 the sliders go to -48, -72 and -48. A channel outside the range shows at
        // the nearest end, while the preview keeps the true colour.
        S->setValue(-int((C >> (8 * I)) & 0xFF));
    }
    for (TColPaintBox* B : Swatches) B->update();
    Preview->Color = C;
    Preview->update();
    Ready = true;
}

void TGUIColorPal::LightClick() {
    if (Ready) SetColor(LastLight, false);
}

void TGUIColorPal::DarkClick() {
    if (Ready) SetColor(LastDark, false);
}

void TGUIColorPal::SwatchClick(TColPaintBox* Box) {
    if (Ready && Box) SetColor(Box->Color, false);
}

void TGUIColorPal::SliderChange(int Channel) {
    if (!Ready || Channel < 0 || Channel > 2) return;
    // The slider's negated position is turned back into a channel value. Only that byte is
    // replaced: green at -200 turns 0xFFD0D0 into 0xFFC8D0.
    const uint32_t Byte = uint32_t(std::clamp(-Sliders[size_t(Channel)]->value(), 0, 255));
    const uint32_t Shift = 8u * uint32_t(Channel);
    SetColor((CurrentInterfaceColor() & ~(0xFFu << Shift)) | (Byte << Shift), true);
}

void TGUIColorPal::SetColor(uint32_t Color, bool FromSlider) {
    // This comes before the early return on purpose of timing: a click on the colour already set
    // ends the slider wait, and a pending colour is applied at the next tick. Each further slider
    // move restarts the wait.
    SliderMoveTime = FromSlider ? GcpNow() : 0;
    Color &= 0xFFFFFF;
    if (Color == CurrentInterfaceColor() || !ToolbarManagerExists()) return;
    TToolbarSettings& S = ToolbarManager().ActiveSettings();
    // The setting changes at once, so Refresh and the painting see the new colour; the rest of the
    // interface follows when the timer calls Apply.
    S.BackgroundColor = Color;
    S.Customized = true;
    Refresh();
    ApplyPending = true;
}

void TGUIColorPal::TimerTick() {
    if (!ApplyPending) return;
    // A click leaves the time at 0 and is applied at the next tick. A slider move at 1000 still
    // waits at 1200 and is applied at the first tick after that, so dragging does not recolour the
    // interface at every step.
    if (SliderMoveTime != 0 && TickDiff(GcpNow(), SliderMoveTime) <= 200) return;
    Apply();
}

void TGUIColorPal::Apply() {
    // The flag is cleared first, so a colour set during ApplyInterfaceColor or OnChange stays
    // pending for a later tick.
    ApplyPending = false;
    ApplyInterfaceColor();
    update();
    for (TColPaintBox* B : Swatches) B->update();
    Preview->update();
    if (OnChange) OnChange();
}

void TGUIColorPal::timerEvent(QTimerEvent* Event) {
    if (Event->timerId() == FTimer) TimerTick();
    else QWidget::timerEvent(Event);
}

void TGUIColorPal::PaintSwatch(TColPaintBox& Box, QPainter& P) {
    const QRect R = Box.rect();
    const uint32_t Current = CurrentInterfaceColor();
    // The preview follows the current setting and never gets the red frame of a chosen or hovered
    // swatch.
    const uint32_t C = Box.IsPreview ? Current : Box.Color;
    P.fillRect(R, GcpQc(GcpDisplayColor(C)));
    int Frames = 1;
    QColor Pen;
    if (!Box.IsPreview && C == Current) {
        Frames = 4;
        Pen = QColor(255, 0, 0);
    } else if (Box.Hot && !Box.IsPreview) {
        Pen = QColor(255, 0, 0);
    } else {
        Pen = GcpQc(IsDarkInterfaceColor(TColor(C)) ? 0xF0F0F0 : 0xA0A0A0);
    }
    P.setPen(Pen);
    // The frames are nested one pixel apart, giving the current colour a border four pixels thick.
    // The extra -1 is needed because drawRect reaches one pixel past the given width and height.
    for (int I = 0; I < Frames; ++I) P.drawRect(R.adjusted(I, I, -1 - I, -1 - I));
}

void TGUIColorPal::paintEvent(QPaintEvent*) {
    QPainter P(this);
    P.fillRect(rect(), palette().color(QPalette::Window));
    // The bevel of the control and of the middle panel.
    const QColor Light = palette().color(QPalette::Light), Dark = palette().color(QPalette::Dark);
    auto Bevel = [&](const QRect& R) {
        P.setPen(Light);
        P.drawLine(R.topLeft(), R.topRight());
        P.drawLine(R.topLeft(), R.bottomLeft());
        P.setPen(Dark);
        P.drawLine(R.bottomLeft(), R.bottomRight());
        P.drawLine(R.topRight(), R.bottomRight());
    };
    Bevel(rect().adjusted(0, 0, -1, -1));
    const int PanelHeight = GcpScaled(136);
    // These figures repeat the panel's place from the constructor and must change together with
    // it.
    Bevel(QRect(GcpScaled(80), (height() - PanelHeight) / 2, GcpScaled(140), PanelHeight));
}

void TGUIColorPal::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape && OnCloseRequest) {
        OnCloseRequest();
        return;
    }
    QWidget::keyPressEvent(Event);
}

bool TGUIColorPal::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape && OnCloseRequest) {
        OnCloseRequest();
        // Returning true stops the key here, so the focused button or slider does not see the Esc.
        // Without a close handler it goes on as usual.
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------
// The popup

TGUIColorPalForm::TGUIColorPalForm(QWidget* Owner)
    : QWidget(Owner, Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), OwnerControl(Owner) {
    // A popup keeps the dialog active: a click inside it does not take the
    // activation, and a click outside or Esc closes it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    Palette = new TGUIColorPal(this);
    Palette->move(0, 0);
    resize(Palette->size());
    // By default Esc just hides the popup; the combo box puts its own handler in place of this
    // one.
    Palette->OnCloseRequest = [this] { hide(); };
}

void TGUIColorPalForm::ShowAt(const QPoint& Point) {
    // The colour may have changed while the popup was hidden, so the controls are filled in again
    // before each show.
    Palette->Refresh();
    resize(Palette->size());
    move(Point);
    show();
    raise();
}

void TGUIColorPalForm::paintEvent(QPaintEvent*) {
    QPainter P(this);
    P.fillRect(rect(), palette().color(QPalette::Window));
}

// ---------------------------------------------------------------------------
// The combo box

TGUIColorPalComboBox::TGUIColorPalComboBox(QWidget* Parent) : QComboBox(Parent) {
    Form = new TGUIColorPalForm(this);
    // Besides hiding the popup, this hands the keyboard focus back to the box.
    Form->Palette->OnCloseRequest = [this] {
        Form->hide();
        setFocus();
    };
}

QPoint TGUIColorPalComboBox::PopupPlace(const QRect& Box, const QSize& Popup, const TRect& WorkArea) {
    // QRect's bottom is the last row inside, hence the + 1. A box at top 1000 and 20 high, with a
    // popup of 232 and a work area ending at 1040, would reach 1252, so the popup goes to 1000 -
    // 232 = 768.
    if (Box.bottom() + 1 + Popup.height() > WorkArea.Bottom) return QPoint(Box.left(), Box.top() - Popup.height());
    return QPoint(Box.left(), Box.bottom() + 1);
}

// The base class's list is not opened; the palette popup takes its place. The repaint afterwards
// draws the focus frame, which paintEvent also shows while the popup is visible.
void TGUIColorPalComboBox::showPopup() {
    TRect Work{};
    GetWorkArea(Work);
    const QRect Box(mapToGlobal(QPoint(0, 0)), size());
    Form->ShowAt(PopupPlace(Box, Form->Palette->size(), Work));
    update();
}

void TGUIColorPalComboBox::hidePopup() {
    Form->hide();
    QComboBox::hidePopup();
    update();
}

void TGUIColorPalComboBox::paintEvent(QPaintEvent*) {
    QStylePainter P(this);
    QStyleOptionComboBox Option;
    initStyleOption(&Option);
    Option.currentText.clear();
    P.drawComplexControl(QStyle::CC_ComboBox, Option);
    const QRect Edit = style()->subControlRect(QStyle::CC_ComboBox, &Option, QStyle::SC_ComboBoxEditField, this);
    P.fillRect(Edit, palette().color(QPalette::Base));
    const QRect Inner = Edit.adjusted(3, 3, -3, -3);
    // The field shows the colour as the bars do, in place of the item text cleared above.
    P.fillRect(Inner, GcpQc(GcpDisplayColor(CurrentInterfaceColor())));
    P.setPen(palette().color(QPalette::Dark));
    P.drawRect(Inner.adjusted(0, 0, -1, -1));
    if (hasFocus() || Form->isVisible()) {
        QStyleOptionFocusRect Focus;
        Focus.initFrom(this);
        Focus.rect = Edit.adjusted(1, 1, -1, -1);
        P.drawPrimitive(QStyle::PE_FrameFocusRect, Focus);
    }
}

} // namespace qv
