#pragma once
// The program's message dialog, built for MessageDlgInfo: the kind's icon beside
// the word-wrapped text, the buttons of the set centred below, and for optional
// messages the "Do not ask again" box with an explanation that opens under the
// dialog when the box is ticked. ShowMessageBox (MsgBox.h) runs it.
#include "foundation/MsgBox.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

namespace qv {

class TRichViewer;

class TMessageDlgForm : public QDialog {
    Q_OBJECT
public:
    TMessageDlgForm();

    QLabel* IconImg = nullptr;
    QLabel* TextLbl = nullptr;
    QCheckBox* DontAskChkBx = nullptr;
    TRichViewer* ExplanationViewer = nullptr;
    QFrame* Bevel = nullptr;
    std::array<QPushButton*, MessageButtonCount> Buttons{};   // by button index
    int DefaultButtonIndex = -1;
    int CancelButtonIndex = -1;
    std::vector<std::string> Answers;                          // captions without "&"
    int Result = mrCancel;

    void ShowExplanation();
    void RememberAnswer(int ButtonIndex);

    // The explanation for a set of answers: the answer list ("^bYes^d or ^bNo^d")
    // twice in the explanation text.
    static std::string ExplanationText(const std::vector<std::string>& Answers);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ButtonPressed(int ButtonIndex);
    uint8_t FOptionalId = 255;
    uint16_t FButtons = 0;
    int FViewerTop = 0;
    bool FKeyTriggered = false;
};

// The sound the system gives a message-box icon type (0x10 hand, 0x20 question,
// 0x30 exclamation, 0x40 asterisk), played when neither the user's sounds nor the
// program's scheme have one for a message event. A question without a sound of
// its own sounds like an exclamation.
void PlaySystemSoundForIcon(uint32_t IconType);

} // namespace qv
