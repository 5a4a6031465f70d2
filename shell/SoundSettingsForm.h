#pragma once
// The Sounds dialog: the sound scheme, the user's own wave file of any event,
// playing an event's sound, and switching events on and off. It edits the sound
// manager's live settings, so every change is heard at once; Cancel puts back
// the copy taken when the dialog opened. Nothing is written to the settings
// store here: the options save at exit writes the sound settings.
#include "foundation/BaseForm.h"
#include "shell/Sounds.h"

#include <functional>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPainter;
class QPushButton;
class QCheckBox;

namespace qv {

class TSoundSettingsForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TSoundSettingsForm(QWidget* Owner = nullptr);
    ~TSoundSettingsForm() override;

    QLineEdit* SchemeEdt;
    QPushButton* BrowseBtn;
    QPushButton* RmvBtn;
    QGroupBox* EventsGrpBx;
    QListWidget* EventLstBx;
    QLineEdit* CustSndEdt;
    QPushButton* CustSndBrowseBtn;
    QPushButton* CustSndClearBtn;
    QPushButton* PlayBtn;
    QCheckBox* EnableChkBx;
    QPushButton* EnableAllBtn;
    QPushButton* DisableAllBtn;

    // The file dialogs' answer; tests put their own here (empty: cancelled).
    std::function<std::string(bool Scheme)> ChooseFile;

    void BrowseBtnClick();
    void RmvBtnClick();
    void CustSndBrowseBtnClick();
    void CustSndClearBtnClick();
    void PlayBtnClick();
    void EnableControlClick(QObject* Sender);
    void EventLstBxClick();
    void ButtonClick(QObject* Sender) override;

    // Paints one event: its state glyph and its text.
    void EventLstBxDrawItem(QPainter& Painter, const QRect& Rect, int Index, bool Selected);
    // The state glyph of an event (-1 none): 8/9 own file, 6/7 scheme sound, 5 no
    // sound and disabled; the odd glyph of each pair is the disabled one.
    int StateGlyph(int32_t EventId) const;
    int32_t SelectedEvent() const;

private:
    TSoundSettings FSaved;   // the settings as they were when the dialog opened
    bool FControlsReady = false;
    void ShowScheme();
    void RefreshControls();
    void Changed();
    std::string RunFileDialog(bool Scheme);
};

} // namespace qv
