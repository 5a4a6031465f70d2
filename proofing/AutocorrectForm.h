#pragma once
// The review window of the whole-document AutoCorrect run: a small tool window at
// the bottom of the main window that shows each change and takes the answer.
#include "foundation/BaseForm.h"
#include "platform/Types.h"

#include <QPointer>

class QLabel;
class QPushButton;
class QToolButton;
class QTimer;

namespace qv {

class TDoc;

class TAutocorrectForm : public TFormEx {
    Q_OBJECT
public:
    explicit TAutocorrectForm(QWidget* Owner = nullptr);
    QLabel* Correct2Lbl = nullptr;
    QPushButton* AcceptBtn = nullptr;
    QPushButton* AcceptAllBtn = nullptr;
    QPushButton* AutoCorrAllBtn = nullptr;
    QPushButton* RejectBtn = nullptr;
    QPushButton* RejectAllBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QToolButton* ExceptionBtn = nullptr;   // adds the word to the exceptions, then rejects
    QToolButton* OptionsBtn = nullptr;     // opens the AutoCorrect options of the language
    QTimer* BlinkTimer = nullptr;          // timer 8: 200 ms
    uint8_t BlinkHidden = 0;
    int32_t BlinkCount = 0;
    uint16_t ReviewLang = 0;
    WideString ReviewWord;
    bool CheckOnly = false;
    uint8_t Answer = 0;
    void BtnClick(int Tag);
    void ExceptionBtnClick();
    void OptionsBtnClick();
    // One tick of timer 8: the change shows for six ticks and hides for one.
    void BlinkTick();
    // Shows the change again when the blink has hidden it.
    void ShowChange();
    TDoc* BlinkDoc = nullptr;
    int32_t BlinkDocSerial = 0;

protected:
    void closeEvent(QCloseEvent* Event) override;
};

// Shows the window and waits for the answer (1-6); 7 when the document or the
// program closed meanwhile (the run then stops and touches the document no more).
int AskAutocorrectReview(TDoc& Doc, const WideString& Text, const WideString& Word, uint16_t Language, bool CheckOnly);
TAutocorrectForm* AutocorrectReviewForm();
// Installs the window as the run's reviewer (start-up) and removes it.
void InstallAutocorrectReviewWindow();
void RemoveAutocorrectReviewWindow();

} // namespace qv
