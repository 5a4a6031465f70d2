#pragma once
// The Fast Navigation window: ten digit buttons; a digit marks the active
// document's caret place for Ctrl+digit, or frees a marked digit.
#include "document/Forward.h"
#include "foundation/BaseForm.h"

#include <QLabel>
#include <QPushButton>

#include <array>

namespace qv {

class TFastNavButton : public QPushButton {
    Q_OBJECT
public:
    TFastNavButton(int32_t Digit, QWidget* Parent);
    int32_t Digit;

protected:
    void paintEvent(QPaintEvent* Event) override;
};

class TFastNavForm : public TFormEx {
    Q_OBJECT
public:
    explicit TFastNavForm(TDoc* Doc);

    int32_t Unit = 40, Gap = 10;
    QLabel* InfoLbl = nullptr;
    std::array<TFastNavButton*, 10> Buttons{};   // digits 1..9, 0 from the left

    void SelectDigit(int32_t Digit);
    void FillHints();

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    TDoc* FDoc;
};

// Opens the window for the document modally (from the third Ctrl tap).
void ShowFastNavigation(TDoc* Doc);

} // namespace qv
