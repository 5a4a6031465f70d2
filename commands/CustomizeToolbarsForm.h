#pragma once
// The Customize Toolbars window: modeless and on top while the user edits the
// real command bars of the main window. It switches the toolbar style and the
// bars shown, picks the bar being customised, offers a palette of the commands
// that can be dragged onto it, resizes bars and value boxes by their red
// borders, and edits the options of the active toolbar settings. Every change
// shows at once; OK keeps them, Cancel or closing puts back what it found.
#include "commands/ToolbarSettings.h"
#include "foundation/BaseForm.h"

#include <QPointer>

#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QSlider;
class QScrollArea;

namespace qv {

class TCommandBar;
class TCommandBarComboBox;
class TGUIColorPalComboBox;
class TUpDownEdit;

class TCustomizeToolbarsForm : public TFormEx {
public:
    explicit TCustomizeToolbarsForm(QWidget* Owner = nullptr);
    ~TCustomizeToolbarsForm() override;

    QRadioButton* BandBtn;
    QRadioButton* ClassicBtn;
    QListWidget* EnabledListBox;
    QCheckBox* CustomizeContextChkBx;
    QComboBox* BtnSizeCmbBx;
    QCheckBox* CompactChkBx;
    QCheckBox* CatNamesChkBx;
    QCheckBox* ExtHintsChkBx;
    QLabel* RowLbl;
    TUpDownEdit* RowEdt;
    QSlider* BrightnessTrackBar;
    TGUIColorPalComboBox* ColorCmbBx;
    QLabel* InfoLbl1;
    QLabel* InfoLbl2;
    QLabel* InfoLbl3;
    QLabel* InfoLbl4;
    QLabel* InfoLbl5;
    QLabel* CatLbl;
    QComboBox* CatCmbBx;
    QLabel* CmdLbl;
    QScrollArea* PaletteBox;
    TCommandBar* PaletteBar;
    QPushButton* DefBtn;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

    // The dialog's state.
    TToolbarSettings BandBackup{0}, ClassicBackup{1};
    uint8_t StyleAtOpening = 0, DocBarAtOpening = 1, DocBarAlignAtOpening = 2;
    int WindowStateAtOpening = 0;
    bool Accepted = false;
    bool Ready = false;
    int Widened = 0;   // pixels the window grew so that the info lines fit its font
    bool FramesPending = false, RefreshPending = false;

    void Refresh();
    // Every control's change (Sender: the control).
    void ControlChange(QObject* Sender);
    // The idle pass while customising: a bar clicked on the band, pending refreshes.
    void Idle();
    void SetResizeFrames();
    void ResizeBar(int Bar, int Width);
    void ResetBarWidth(int Bar);
    void SetComboWidth(int32_t Command, int Width);
    void ResetComboWidth(int32_t Command);
    void SetBarRows(int Bar, int Rows);
    void ResetBarRows(int Bar);
    void OkClick();
    // The bars the list shows, in list order.
    std::vector<int> ListedBars() const;
    bool BarChecked(int Bar) const;
    // The palette's commands for a bar (category order, then separator and row break).
    std::vector<int32_t> PaletteCommands(int Bar, int Category) const;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void FormClose(bool Rebuild);
    void ListChange(QListWidgetItem* Item);
    void AfterChange(bool RefreshDialog);
    void ShowBar(int Bar);
    bool FClosed = false;
};

// The open window (nullptr when none).
TCustomizeToolbarsForm* CustomizeToolbarsForm();
// Commands 645 and 646: opens the window (or brings the open one forward).
void ShowCustomizeToolbars();

} // namespace qv
