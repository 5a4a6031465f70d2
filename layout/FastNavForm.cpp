// The Fast Navigation window.
#include "layout/FastNavForm.h"

#include "document/Services.h"
#include "foundation/Units.h"
#include "layout/FastNav.h"

#include <QKeyEvent>
#include <QPainter>

namespace qv {

TFastNavButton::TFastNavButton(int32_t D, QWidget* Parent) : QPushButton(Parent), Digit(D) {
    setText(QString::number(D));
}

void TFastNavButton::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    // Read afresh at each paint, so a repaint is enough to show a slot that has been freed.
    const bool Marked = FastNavSlot(Digit).Doc != nullptr;
    // Light steel blue for a marked digit, lemon chiffon for a free one.
    Painter.fillRect(rect(), Marked ? QColor(176, 196, 222) : QColor(255, 250, 205));
    Painter.setPen(QColor(128, 128, 128));
    // drawRect puts its right and bottom lines one pixel beyond the given size, so the rectangle
    // is shrunk to keep the frame inside the button.
    Painter.drawRect(rect().adjusted(0, 0, -1, -1));
    QFont Font("Arial");
    Font.setBold(true);
    Font.setPointSize(16);
    Painter.setFont(Font);
    Painter.setPen(Qt::black);
    Painter.drawText(rect(), Qt::AlignCenter, QString::number(Digit));
}

TFastNavForm::TFastNavForm(TDoc* Doc) : TFormEx(nullptr), FDoc(Doc) {
    Unit = ScaleToUIFont(40);
    Gap = ScaleToUIFont(10);
    setWindowTitle("Fast Navigation");
    SetHelpTopic(37800);
    // Ten buttons, nine gaps between them and two gaps at each side make 13 gaps. With Unit 40 and
    // Gap 10 the window is 530 by 200.
    const int32_t W = 13 * Gap + 10 * Unit, H = 5 * Unit;
    setFixedSize(W, H);
    InfoLbl = new QLabel(this);
    InfoLbl->setWordWrap(true);
    InfoLbl->setGeometry(2 * Gap, 2 * Gap, W - 4 * Gap, Unit * 24 / 10);
    InfoLbl->setText(
        "Press a digit key or click a button below to mark the current document location as a destination for fast "
        "navigation. You could then navigate to that location by pressing Ctrl and the associated digit key (Ctrl+1, "
        "Ctrl+2, and so on).\n\nTo exclude a previously marked location from fast navigation, press the corresponding "
        "digit key or click a blue-colored button below.");
    for (int32_t I = 0; I < 10; ++I) {
        // Puts the digits in keyboard order: I = 0 gives 1, I = 8 gives 9 and I = 9 wraps to 0.
        const int32_t Digit = (I + 1) % 10;
        auto* Button = new TFastNavButton(Digit, this);
        Button->setGeometry(2 * Gap + I * (Gap + Unit), H - Unit * 18 / 10, Unit, Unit);
        // Without focus on a button, Space cannot click one and the digit keys reach the form's
        // keyPressEvent.
        Button->setFocusPolicy(Qt::NoFocus);
        connect(Button, &QPushButton::clicked, this, [this, Digit] { SelectDigit(Digit); });
        Buttons[size_t(I)] = Button;
    }
    const TPoint At = CenterOnScreen(W, H);
    move(At.X, At.Y);
    FillHints();
}

void TFastNavForm::FillHints() {
    for (TFastNavButton* Button : Buttons) {
        std::string Hint = FastNavHint(Button->Digit);
        // FastNavHint separates its lines with carriage returns, while a tooltip breaks lines at
        // newlines.
        for (size_t P = 0; (P = Hint.find('\r', P)) != std::string::npos;) Hint[P] = '\n';
        Button->setToolTip(QString::fromStdString(Hint));
    }
}

void TFastNavForm::SelectDigit(int32_t Digit) {
    // A freed digit keeps the window open, so hints and colours are refreshed here. Otherwise
    // control falls through to closing.
    if (SelectFastNavDigit(FDoc, Digit)) {
        FillHints();
        update();
        for (TFastNavButton* Button : Buttons) Button->update();
        return;
    }
    SetModalResult(mrOk);
    CheckModalResult();
    // A modal window ends through its modal result; one shown without ShowModal has to be closed
    // directly.
    if (!isModal()) close();
}

void TFastNavForm::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape) {
        SetModalResult(mrCancel);
        CheckModalResult();
        if (!isModal()) close();
        return;
    }
    if (Event->key() >= Qt::Key_0 && Event->key() <= Qt::Key_9) {
        // Qt numbers the digit keys consecutively, so the difference is the digit itself.
        SelectDigit(Event->key() - Qt::Key_0);
        return;
    }
    TFormEx::keyPressEvent(Event);
}

void ShowFastNavigation(TDoc* Doc) {
    TFastNavForm Form(Doc);
    Form.ShowModal();
}

} // namespace qv
