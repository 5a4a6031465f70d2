/*
 * Packs a drop cap request into four bytes and back, and runs the dialog that edits one. The
 * caller's request and font name fill the controls. Clicking or focusing one of the three pictures
 * goes through SetPosition, which holds the chosen position, enables the boxes and repaints the
 * pictures. On OK the boxes are checked first, then the request is read back from the controls.
 * Keep values in the request show as undefined boxes, and undefined or empty boxes turn into keep
 * values again.
 */
#include "panels/DropCapForm.h"

#include "foundation/ControlsW.h"
#include "foundation/FontManager.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Units.h"

#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace qv {

// Distance is stored low byte first: 360 is 0x0168 and gives 0x68, 0x01. The cast to unsigned
// keeps the bit pattern of a negative value.
std::array<uint8_t, 4> TDropCapRequest::Bytes() const {
    const uint16_t D = uint16_t(Distance);
    return {Position, Lines, uint8_t(D & 0xFF), uint8_t(D >> 8)};
}

// B must point to at least four bytes. The distance gets its sign back from the final cast, so FF
// FF reads as -1. Nothing is range-checked here; the form's constructor clamps what it shows.
TDropCapRequest TDropCapRequest::FromBytes(const uint8_t* B) {
    TDropCapRequest R;
    R.Position = B[0];
    R.Lines = B[1];
    R.Distance = int16_t(uint16_t(B[2] | (B[3] << 8)));
    return R;
}

// One position picture: a few text bars and a large "A" where the position puts
// the letter. A click chooses the position, a double click is OK.
class TDropCapPosition : public QWidget {
public:
    TDropCapPosition(TDropCapForm* Form, uint8_t Position) : QWidget(Form), FForm(Form), FPosition(Position) {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter P(this);
        // Five bars and the four gaps between them make nine units of U, centred by the margin M.
        // With a height of 75, U is 6 and M is (75 - 54) / 2 = 10.
        const int H = height(), U = std::max(1, H / 11), M = (H - 9 * U) / 2;
        P.fillRect(rect(), Qt::white);
        QFont Letter(QStringLiteral("Times New Roman"));
        Letter.setBold(true);
        Letter.setPixelSize(std::max(1, FPosition == 0 ? H / 6 : H * 11 / 18));
        P.setFont(Letter);
        const int LetterW = P.fontMetrics().horizontalAdvance(QLatin1Char('A'));
        for (int I = 0; I < 5; ++I) {
            // A dropped letter pushes only the first three bars aside, while a letter in the
            // margin pushes all five.
            const bool Beside = (FPosition == 1 && I < 3) || FPosition == 2;
            const int Left = Beside ? M + LetterW + ScaleToUIFont(4) : M;
            P.fillRect(QRect(Left, M + 2 * I * U, std::max(0, width() - M - Left), U), QColor(0xE0, 0xE0, 0xE0));
        }
        P.setPen(Qt::black);
        const int Top = FPosition == 0 ? M + M / 3 : M;
        P.drawText(QRect(M, Top, LetterW + 2, H - Top), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("A"));
        if (FForm->Position() == FPosition) {
            const int W = ScaleToUIFont(2);
            P.setPen(QPen(Qt::blue, W));
            // The pen is centred on the rectangle's edge, so the frame is pulled in by half its
            // width to stay inside the widget.
            P.drawRect(rect().adjusted(W / 2, W / 2, -(W + 1) / 2, -(W + 1) / 2));
        }
    }
    void mousePressEvent(QMouseEvent*) override { FForm->SetPosition(FPosition); }
    void mouseDoubleClickEvent(QMouseEvent*) override {
        FForm->SetPosition(FPosition);
        FForm->Buttons->Buttons[0]->Click();
        FForm->CheckModalResult();
    }
    // Focus alone chooses the position, so the Tab key and the captions' shortcuts, which reach
    // the picture as their buddy, work like a click.
    void focusInEvent(QFocusEvent* Event) override {
        QWidget::focusInEvent(Event);
        FForm->SetPosition(FPosition);
    }

private:
    TDropCapForm* FForm;
    uint8_t FPosition;
};

TDropCapForm::TDropCapForm(const TDropCapRequest& Request, const std::string& FontName, QWidget* Owner)
    : TStdDlgForm(Owner, 300, 250), FRequest(Request) {
    setWindowTitle(QStringLiteral("Drop Cap"));
    SetHelpTopic(219500);
    const int ClientW = ScaleToUIFont(300);
    // Three pictures and four equal gaps fill the width: at 300 pixels each picture is 75 wide and
    // each gap 18.
    const int Size = ClientW / 4, Gap = (ClientW - 3 * Size) / 4;
    static const char* const Captions[3] = {"&None", "&Dropped", "In &margin"};
    for (uint8_t I = 0; I < 3; ++I) {
        PosBoxes[I] = new TDropCapPosition(this, I);
        PosBoxes[I]->setGeometry(Gap + I * (Size + Gap), ScaleToUIFont(35), Size, Size);
        PosLabels[I] = new QLabel(QString::fromLatin1(Captions[I]), this);
        PosLabels[I]->setAlignment(Qt::AlignHCenter);
        PosLabels[I]->setGeometry(Gap + I * (Size + Gap) - Gap / 2, ScaleToUIFont(35) + Size + ScaleToUIFont(5), Size + Gap,
                                  ScaleToUIFont(15));
        PosLabels[I]->setBuddy(PosBoxes[I]);
    }
    const int Y = ScaleToUIFont(35) + Size + ScaleToUIFont(30);
    auto* LineLbl = new QLabel(QStringLiteral("&Lines to drop:"), this);
    LineLbl->setGeometry(ScaleToUIFont(16), Y, ScaleToUIFont(130), ScaleToUIFont(15));
    LineEdt = new TUpDownEdit(this);
    LineEdt->SetSepDigits(0);
    LineEdt->Min = 1;
    LineEdt->Max = 10;
    LineEdt->Increment = 1;
    LineEdt->setGeometry(ScaleToUIFont(150), Y - ScaleToUIFont(3), ScaleToUIFont(110), ScaleToUIFont(21));
    LineLbl->setBuddy(LineEdt);
    auto* DistLbl = new QLabel(QStringLiteral("Dis&tance from text:"), this);
    DistLbl->setGeometry(ScaleToUIFont(16), Y + ScaleToUIFont(28), ScaleToUIFont(130), ScaleToUIFont(15));
    DistEdt = new TUpDownEdit(this);
    DistEdt->SetSepDigits(2);
    DistEdt->SetTailString(MeasureUnitSuffix());
    DistEdt->Min = 0;
    // The limit is 31680 twips, which is 22 inches, converted to the unit the box shows.
    DistEdt->Max = TwipsToHundredthsUnit(31680);
    DistEdt->setGeometry(ScaleToUIFont(150), Y + ScaleToUIFont(25), ScaleToUIFont(110), ScaleToUIFont(21));
    DistLbl->setBuddy(DistEdt);
    auto* FntLbl = new QLabel(QStringLiteral("&Font:"), this);
    FntLbl->setGeometry(ScaleToUIFont(16), Y + ScaleToUIFont(56), ScaleToUIFont(130), ScaleToUIFont(15));
    FntBx = new QComboBox(this);
    FntBx->setGeometry(ScaleToUIFont(150), Y + ScaleToUIFont(53), ScaleToUIFont(130), ScaleToUIFont(22));
    FntLbl->setBuddy(FntBx);
    // Entry 0 stands for no font name; FontName() answers an empty string for it.
    FntBx->addItem(QStringLiteral("(current font)"));
    if (FontManagerExists()) {
        TNameList Names;
        FontManager().FillFontNameList(Names);
        for (const auto& Entry : Names) FntBx->addItem(QString::fromStdString(Entry.first));
    }
    // The match ignores case. An empty or unlisted name gives -1, which the next line turns into
    // entry 0.
    const int FontIndex = FontName.empty() ? -1 : FntBx->findText(QString::fromStdString(FontName), Qt::MatchFixedString);
    FntBx->setCurrentIndex(std::max(0, FontIndex));

    if (Request.Lines == DropCapKeepByte) LineEdt->SetUndefined(true);
    else LineEdt->SetValue(std::clamp<int32_t>(Request.Lines, 1, 10));
    if (Request.Distance == DropCapKeepDistance) DistEdt->SetUndefined(true);
    else DistEdt->SetTwips(std::clamp<int32_t>(Request.Distance, 0, 31680));
    // This must come after the edits and the font box are made, since SetPosition enables or
    // disables them. A position above 2 opens as 1, dropped.
    SetPosition(Request.Position <= 2 ? Request.Position : 1);
    // The chosen position holds the keys, as a checked radio button would: the
    // first picture taking them would choose "None" as the dialog opens.
    PosBoxes[FPosition]->setFocus();
}

QLineEdit* TDropCapForm::LinesBox() const { return LineEdt; }
QLineEdit* TDropCapForm::DistanceBox() const { return DistEdt; }

// Values above 2 are cut to 2. All pictures are repainted, because the one that loses the choice
// must also drop its frame.
void TDropCapForm::SetPosition(uint8_t Position) {
    FPosition = std::min<uint8_t>(Position, 2);
    const bool On = FPosition != 0;
    LineEdt->setEnabled(On);
    DistEdt->setEnabled(On);
    FntBx->setEnabled(On);
    for (auto* Box : PosBoxes)
        if (Box) Box->update();
}

// Starts from the request the form was opened with and replaces position, lines and distance.
// Numbers are clamped again on the way out, so a line count of 12 would come back as 10.
TDropCapRequest TDropCapForm::Request() const {
    TDropCapRequest R = FRequest;
    R.Position = FPosition;
    R.Lines = LineEdt->Undefined || LineEdt->text().trimmed().isEmpty() ? DropCapKeepByte
                                                                       : uint8_t(std::clamp(LineEdt->Value, 1, 10));
    R.Distance = DistEdt->Undefined || DistEdt->text().trimmed().isEmpty()
                     ? DropCapKeepDistance
                     : int16_t(std::clamp(DistEdt->GetTwips(), 0, 31680));
    return R;
}

std::string TDropCapForm::FontName() const {
    return FntBx->currentIndex() <= 0 ? std::string() : FntBx->currentText().toStdString();
}

// With position 0 the boxes are disabled, so their contents cannot hold up OK. The first invalid
// box is reported and the result reset to mrNone, without reaching the base class.
void TDropCapForm::ButtonClick(QObject* Sender) {
    // Empty boxes keep the values of the drop caps; anything typed must be valid.
    if (IsDlgButton(Sender, 0) && FPosition != 0) {
        for (TValEdit* Edit : {static_cast<TValEdit*>(LineEdt), static_cast<TValEdit*>(DistEdt)}) {
            if (Edit->text().trimmed().isEmpty() || Edit->IsValid()) continue;
            Edit->ReportInvalid();
            SetModalResult(mrNone);
            return;
        }
    }
    TStdDlgForm::ButtonClick(Sender);
}

// Request and FontName are both input and output; they change only when the dialog ends with OK,
// and the answer is then true.
bool RunDropCapDialog(TDropCapRequest& Request, std::string& FontName) {
    TDropCapForm Form(Request, FontName);
    if (Form.ShowModal() != mrOk) return false;
    Request = Form.Request();
    FontName = Form.FontName();
    return true;
}

} // namespace qv
