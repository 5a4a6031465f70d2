#pragma once
// The colour drop-down shared by the bars and many dialogs: a grid of the
// user's palette colours in eight columns (TColorPal), optional special buttons
// on top ("Auto", "(None)"), a slot for a custom colour that is not in the
// palette, and "More Colors..." and "Customize..."; the frameless window that
// shows it as a drop-down (TColorPalForm); a combo box whose drop-down is such
// a window (TColorPalComboBox); and the "Customize Colors" editor of the
// user's palette (TEditColPalFrm).
#include "foundation/BaseForm.h"
#include "platform/Types.h"

#include <QComboBox>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QEventLoop;
class QListWidget;
class QPushButton;

namespace qv {

constexpr uint32_t PalAutoColor = 0xFF000000;   // automatic colour, or no colour
constexpr uint32_t PalNoSwatch = 0xFE000000;
constexpr uint32_t PalMixed = 0x80000000;       // a mixed selection: nothing pressed

// The palette's buttons, placed for a number of colours and the shown parts.
struct TColorPalLayout {
    int Cell = 21;
    int Width = 0, Height = 0;
    std::vector<TRect> Specials;   // one per shown special
    std::vector<TRect> Colors;     // the grid, then the custom slot when shown
    bool Custom = false;
    TRect Separator, Label, Add, More, Customize;
};
TColorPalLayout ComputeColorPalLayout(size_t ColorCount, int ShownSpecials, bool Custom, int LabelWidth, int Dpi);

// The default palette (72 colours, without the automatic entry 0).
const std::vector<uint32_t>& DefaultColorPalette();

// Runs the system colour dialog from a start colour; tests put their own here.
std::function<bool(TColor& Color)>& ColorDialogRunner();

class TColorPal : public QWidget {
public:
    struct TSpecial {
        uint32_t Value = PalAutoColor;
        uint32_t Swatch = PalNoSwatch;
        std::string Caption;
        bool Shown = false;
    };
    std::array<TSpecial, 2> Specials;
    uint32_t Value = PalMixed;
    int32_t Command = 0;            // 704 highlight or 705 font colour: key texts in the hints
    QComboBox* OwnerCombo = nullptr;
    std::function<void()> OnResized, OnChanged, OnClosing, OnPaletteChanged;

    explicit TColorPal(QWidget* Parent = nullptr);

    // Lays the palette out again from the user's palette, the specials and Value.
    void BuildButtons();
    // The pressed state of every button: pressed when its value is Value.
    void UpdateDown();
    void EditPalette();
    // What the buttons hold (the grid's colours, then the custom one when shown).
    const std::vector<uint32_t>& ButtonValues() const { return FValues; }
    const TColorPalLayout& Layout() const { return FLayout; }
    bool IsPressed(int Button) const;    // -1, -2: the specials; 0..: colour buttons
    // Picking as a click does it (tests and keys).
    void PickSpecial(int Index);
    void PickColor(size_t Index);
    void MoreColors();
    void AddCustomColor();
    void Customize();
    std::string HintAt(const QPoint& Point) const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    std::vector<uint32_t> FValues;
    TColorPalLayout FLayout;
    int FHot = -100;
    int HitTest(const QPoint& Point) const;   // -1/-2 specials, 0.. colours, 1000 more, 1001 customize, 1002 add
};

class TColorPalForm : public QWidget {
public:
    explicit TColorPalForm(QWidget* Owner);
    TColorPal* Palette;
    // Shows the window at a screen point without taking the activation, and runs
    // a loop of its own until it hides.
    void ShowAt(const QPoint& Point, bool RunLoop);
    // The window that was active when the drop-down opened (else its owner's).
    QWidget* OpenedFrom() const;

protected:
    void hideEvent(QHideEvent* Event) override;

private:
    QEventLoop* FLoop = nullptr;
    QWidget* FOwner;
    QPointer<QWidget> FOpenedFrom;
};

class TColorPalComboBox : public QComboBox {
public:
    explicit TColorPalComboBox(QWidget* Parent = nullptr);
    TColorPalForm* Form;
    TColorPal* Palette() const { return Form->Palette; }
    uint32_t Value() const { return Form->Palette->Value; }
    void SetValue(uint32_t Value);
    std::function<void()> OnChange;

    void showPopup() override;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent* Event) override;
};

class TEditColPalFrm : public TStdDlgForm {
public:
    explicit TEditColPalFrm(QWidget* Owner = nullptr);
    QListWidget* LstBx;
    QPushButton *NewBtn, *EditBtn, *DelBtn, *UpBtn, *DownBtn, *RestoreBtn;
    std::vector<uint32_t> Colors;   // the list's colours, in list order

    void LoadPalette(const std::vector<uint32_t>& Palette);   // entry 0 is the automatic one
    std::vector<uint32_t> ResultPalette() const;             // entry 0 added again
    void NewClick();
    void EditClick();
    void DelClick();
    void MoveClick(bool Up);
    void RestoreClick();
    void UpdateButtons();

private:
    void FillList(int Select);
};

// Runs the editor on the user's palette (Options); true on OK.
bool EditColorPalette(QWidget* Owner);


} // namespace qv
