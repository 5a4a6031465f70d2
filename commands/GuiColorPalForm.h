#pragma once
// The interface colour controls: the palette (TGUIColorPal) with fourteen ready
// colours in a light and a dark row, "Light" and "Dark" buttons, red, green and
// blue sliders and a preview; the frameless popup that holds it
// (TGUIColorPalForm); and the combo box whose drop-down that popup is
// (TGUIColorPalComboBox). The colour lives in the active toolbar settings; a
// change is applied to the whole interface once the sliders have rested.
#include "platform/Types.h"

#include <QComboBox>
#include <QRadioButton>
#include <QSlider>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

namespace qv {

// The ready colours: the light row, then the dark row.
extern const std::array<uint32_t, 7> GuiLightColors;
extern const std::array<uint32_t, 7> GuiDarkColors;

// The interface colour of the active toolbar settings (white without a manager).
uint32_t CurrentInterfaceColor();

// The clock of the slider rest (milliseconds); tests put their own here.
std::function<uint32_t()>& GuiColorPalClock();

class TGUIColorPal;

// A swatch: a colour and whether the mouse is over it.
class TColPaintBox : public QWidget {
public:
    TColPaintBox(TGUIColorPal* Owner, QWidget* Parent);
    uint32_t Color = 0;
    bool Hot = false;
    bool IsPreview = false;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    TGUIColorPal* FOwner;
};

class TGUIColorPal : public QWidget {
public:
    explicit TGUIColorPal(QWidget* Parent = nullptr);
    ~TGUIColorPal() override;

    QRadioButton* LightBtn;
    QRadioButton* DarkBtn;
    std::array<QSlider*, 3> Sliders{};     // red, green, blue
    std::array<TColPaintBox*, 14> Swatches{};
    TColPaintBox* Preview;
    uint32_t LastLight = 0xFFFFFF;
    uint32_t LastDark = 0;
    bool Ready = false;
    bool ApplyPending = false;
    uint32_t SliderMoveTime = 0;   // 0: no slider move pending
    std::function<void()> OnChange;
    // Esc or a focus lost to a window outside the popup.
    std::function<void()> OnCloseRequest;

    // Shows the current interface colour in the controls.
    void Refresh();
    // What a control asks for: the Light button, the Dark button, a swatch, a slider.
    void LightClick();
    void DarkClick();
    void SwatchClick(TColPaintBox* Box);
    void SliderChange(int Channel);
    // One tick of the 10 ms timer: applies a pending colour after the rest.
    void TimerTick();
    void PaintSwatch(TColPaintBox& Box, QPainter& Painter);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

private:
    void SetColor(uint32_t Color, bool FromSlider);
    void Apply();
    int FTimer = 0;
    void timerEvent(QTimerEvent* Event) override;
};

// The popup: borderless, on top, never activated by a click.
class TGUIColorPalForm : public QWidget {
public:
    explicit TGUIColorPalForm(QWidget* Owner);
    TGUIColorPal* Palette;
    QWidget* OwnerControl;
    void ShowAt(const QPoint& Point);

protected:
    void paintEvent(QPaintEvent* Event) override;
};

class TGUIColorPalComboBox : public QComboBox {
public:
    explicit TGUIColorPalComboBox(QWidget* Parent = nullptr);
    TGUIColorPalForm* Form;
    TGUIColorPal* Palette() const { return Form->Palette; }
    void showPopup() override;
    void hidePopup() override;
    // Where the popup goes: below the box, or above it when it would pass the
    // bottom of the work area.
    static QPoint PopupPlace(const QRect& BoxOnScreen, const QSize& Popup, const TRect& WorkArea);

protected:
    void paintEvent(QPaintEvent* Event) override;
};

} // namespace qv
