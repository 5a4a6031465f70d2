/*
 * Edits the width, height, colour and alignment of a horizontal line in a modal dialog. The
 * controls write into the line's properties as soon as they change, and Refresh goes the other
 * way, filling the controls from the properties; FRefreshing stops the first path while the second
 * runs. A width is held either as a percentage of the text width or as a length, and FPercent, set
 * from HrNormalizeWidth, says which of them the width box shows. RunHorizontalLineDialog hands the
 * form a copy, so the caller's line changes just on OK.
 */
#include "panels/HRForm.h"

#include "commands/ColorPalForm.h"
#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "platform/WinApi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace qv {

namespace {

// 22 inches, at 1440 twips to the inch.
constexpr int32_t HrMaxTwips = 31680;

// In tenths of a percent: 10 is 1% and 1000 is 100%.
bool HrValidPercent(int32_t V) { return V >= 10 && V <= 1000; }
bool HrValidLength(int32_t V) { return V >= 1 && V <= HrMaxTwips; }

const char* HrUnitName() {
    static const char* const Names[5] = {"Centimeters", "Inches", "Points", "Picas", "Millimeters"};
    // A unit number past the table is shown as the last name instead of reading beyond the array.
    return Names[std::min<uint8_t>(MeasureUnit(), 4)];
}

int Hr(int Pixels) { return ScaleToUIFont(Pixels); }

} // namespace

// Leaves the line with one width in force and answers true when that is the percentage, which wins
// if both are valid. Percent 0 with length 5000 stays a length; percent 0 with length 0 becomes
// 1000, the full text width. An invalid percentage beside a valid length is set to 0.
bool HrNormalizeWidth(TShapeProps& Line) {
    const int32_t Pct = Line.GetProp(spPctHR), Width = Line.GetProp(spDxWidthHR);
    if (!HrValidPercent(Pct) && !HrValidLength(Width)) Line.SetProp(spPctHR, 1000);
    if (HrValidPercent(Line.GetProp(spPctHR))) return true;
    Line.SetProp(spPctHR, 0);
    return false;
}

// Half of a text width of 9360 (500 tenths) becomes 4680 twips. The percentage must be cleared
// after it is used, or HrNormalizeWidth would go on preferring it.
void HrWidthToLength(TShapeProps& Line, int32_t TextWidth) {
    Line.SetProp(spDxWidthHR, MulDiv(TextWidth, Line.GetProp(spPctHR), 1000));
    Line.SetProp(spPctHR, 0);
}

// A length of 4680 in a text width of 9360 gives 500; one wider than the text is cut to it and
// gives 1000. The length property keeps its value, and max guards against dividing by zero.
void HrWidthToPercent(TShapeProps& Line, int32_t TextWidth) {
    const int32_t Width = std::min(Line.GetProp(spDxWidthHR), TextWidth);
    Line.SetProp(spPctHR, MulDiv(Width, 1000, std::max(1, TextWidth)));
}

// A height outside 2 to 31680 twips is shown as 30, which is 1.5 points; the property itself is
// not changed.
int32_t HrShownHeight(const TShapeProps& Line) {
    const int32_t H = Line.GetProp(spDxHeightHR);
    return H >= 2 && H <= HrMaxTwips ? H : 30;
}

// Whatever pairs a new TShapeProps starts with are cleared, so the text holds no more than these
// five properties, and of them just the ones the line has.
std::string HrDefaultText(const TShapeProps& Line) {
    TShapeProps Default;
    Default.Pairs.clear();
    for (int32_t Id : {int32_t(spFillColor), int32_t(spPctHR), int32_t(spAlignHR), int32_t(spDxHeightHR), int32_t(spDxWidthHR)})
        if (Line.HasProp(Id)) Default.SetProp(Id, Line.GetProp(Id));
    return Default.SaveToRtf();
}

// Keeps a reference to ALine, which has to outlive the form. The text width is forced into 316 to
// 31680 twips so that the lower limit of the width box cannot exceed its upper one: 100 is taken
// as 316.
THRForm::THRForm(TShapeProps& ALine, int32_t ATextWidth, QWidget* Owner)
    : TStdDlgForm(Owner, 340, 210), Line(ALine), TextWidth(std::clamp(ATextWidth, 316, HrMaxTwips)) {
    FRefreshing = true;
    setWindowTitle(QStringLiteral("Horizontal Line"));
    auto* WLbl = new QLabel(QStringLiteral("&Width:"), this);
    WLbl->setGeometry(Hr(8), Hr(14), Hr(70), Hr(16));
    WEdt = new TUpDownEdit(this);
    WEdt->setGeometry(Hr(80), Hr(11), Hr(90), Hr(21));
    WLbl->setBuddy(WEdt);
    auto* MLbl = new QLabel(QStringLiteral("&Measure in:"), this);
    MLbl->setGeometry(Hr(186), Hr(14), Hr(70), Hr(16));
    WCmbBx = new QComboBox(this);
    WCmbBx->setGeometry(Hr(256), Hr(11), Hr(76), Hr(22));
    WCmbBx->addItems({QStringLiteral("Percent"), QString::fromLatin1(HrUnitName())});
    MLbl->setBuddy(WCmbBx);
    auto* HLbl = new QLabel(QStringLiteral("&Height:"), this);
    HLbl->setGeometry(Hr(8), Hr(44), Hr(70), Hr(16));
    HEdt = new TUpDownEdit(this);
    HEdt->SetSepDigits(2);
    HEdt->SetTailString(" pt");
    // The box counts hundredths of a point: from 0.10 pt, which is 2 twips and the least that
    // HrShownHeight accepts, in steps of 0.50 pt.
    HEdt->Min = 10;
    HEdt->Max = TwipsToHundredthsPt(HrMaxTwips);
    HEdt->Increment = 50;
    HEdt->setGeometry(Hr(80), Hr(41), Hr(90), Hr(21));
    HLbl->setBuddy(HEdt);
    auto* CLbl = new QLabel(QStringLiteral("C&olor:"), this);
    CLbl->setGeometry(Hr(186), Hr(44), Hr(70), Hr(16));
    ColorBox = new TColorPalComboBox(this);
    ColorBox->setGeometry(Hr(256), Hr(41), Hr(76), Hr(22));
    CLbl->setBuddy(ColorBox);
    auto* Align = new QGroupBox(QStringLiteral("Alignment"), this);
    Align->setGeometry(Hr(8), Hr(72), Hr(324), Hr(44));
    LBtn = new QRadioButton(QStringLiteral("&left"), Align);
    CBtn = new QRadioButton(QStringLiteral("&center"), Align);
    RBtn = new QRadioButton(QStringLiteral("&right"), Align);
    // The buttons start at 12, 116 and 220; the last ends at 310, inside the group's 324.
    int X = 12;
    for (QRadioButton* B : {LBtn, CBtn, RBtn}) {
        B->setGeometry(Hr(X), Hr(18), Hr(90), Hr(18));
        X += 104;
    }
    OmitBox = new QCheckBox(
        QStringLiteral("Do&n't display this dialog to create horizontal lines.\nAutomatically use the default formatting."), this);
    OmitBox->setGeometry(Hr(8), Hr(122), Hr(324), Hr(34));
    DefBtn = new QPushButton(QStringLiteral("&Default..."), this);
    DefBtn->setGeometry(Hr(8), Hr(180), Hr(74), Hr(22));

    // The activated signal comes from the user's choice and not from setCurrentIndex, so Refresh
    // does not set it off.
    connect(WCmbBx, QOverload<int>::of(&QComboBox::activated), this, [this](int Index) { MeasureChange(Index); });
    WEdt->OnValChange = [this](TValEdit* Sender) { EditChange(Sender); };
    HEdt->OnValChange = [this](TValEdit* Sender) { EditChange(Sender); };
    ColorBox->OnChange = [this] { ColorChange(); };
    for (QRadioButton* B : {LBtn, CBtn, RBtn})
        connect(B, &QRadioButton::clicked, this, [this, B] {
            if (FRefreshing) return;
            // The stored alignment is 0 for left, 1 for centre and 2 for right.
            Line.SetProp(spAlignHR, B == LBtn ? 0 : B == CBtn ? 1 : 2);
            Refresh();
        });
    connect(OmitBox, &QCheckBox::clicked, this, [this] { OmitClick(); });
    connect(DefBtn, &QPushButton::clicked, this, [this] { DefClick(); });
    FRefreshing = false;
    Refresh();
}

// Normalises the width first, since the unit, limits and step of the width box depend on the
// result. A box that has the focus keeps its text, so that typing is not overwritten.
void THRForm::Refresh() {
    FRefreshing = true;
    FPercent = HrNormalizeWidth(Line);
    WCmbBx->setCurrentIndex(FPercent ? 0 : 1);
    if (FPercent) {
        WEdt->SetSepDigits(2);
        WEdt->SetTailString("%");
        WEdt->Min = 100;
        WEdt->Max = 10000;
        WEdt->Increment = 100;
        // The property has tenths of a percent and the box hundredths: 500 becomes 5000, shown as
        // 50.00%.
        if (!WEdt->hasFocus()) WEdt->SetValue(Line.GetProp(spPctHR) * 10);
    } else {
        WEdt->SetSepDigits(2);
        WEdt->SetTailString(MeasureUnitSuffix());
        WEdt->Min = TwipsToHundredthsUnit(316);
        WEdt->Max = TwipsToHundredthsUnit(TextWidth);
        WEdt->Increment = 10;
        // A length beyond the text width is shown as the text width, while the property keeps the
        // longer value until the box is edited.
        if (!WEdt->hasFocus()) WEdt->SetValue(std::clamp(TwipsToHundredthsUnit(std::min(TextWidth, Line.GetProp(spDxWidthHR))),
                                                         WEdt->Min, WEdt->Max));
    }
    if (!HEdt->hasFocus()) HEdt->SetValue(std::clamp(TwipsToHundredthsPt(HrShownHeight(Line)), HEdt->Min, HEdt->Max));
    const int32_t Fill = Line.GetProp(spFillColor);
    // A line without a fill colour shows 0xFFFFFF here and does not gain the property from being
    // shown.
    ColorBox->SetValue(uint32_t(Fill == ShapePropUnset ? 0xFFFFFF : Fill) & 0xFFFFFF);
    const int32_t Align = Line.GetProp(spAlignHR);
    // Left stands for any value other than 1 and 2, an unset one included.
    LBtn->setChecked(Align != 1 && Align != 2);
    CBtn->setChecked(Align == 1);
    RBtn->setChecked(Align == 2);
    OmitBox->setChecked((Options.Internal.Flags & HrWithoutDialogBit) != 0);
    FRefreshing = false;
}

// Input that is not valid leaves the property at its last good value; ValidateBoxes reports it
// later. There is no Refresh, which would have nothing to add to the box being typed in.
void THRForm::EditChange(QObject* Sender) {
    if (FRefreshing) return;
    if (Sender == WEdt) {
        if (!WEdt->IsValid()) return;
        // Whole division drops the last digit: 33.33% is 3333 in the box and is stored as 333, or
        // 33.3%.
        if (FPercent) Line.SetProp(spPctHR, WEdt->Value / 10);
        else Line.SetProp(spDxWidthHR, WEdt->GetTwips());
    } else if (Sender == HEdt) {
        if (!HEdt->IsValid()) return;
        Line.SetProp(spDxHeightHR, HundredthsPtToTwips(HEdt->Value));
    }
}

void THRForm::MeasureChange(int Index) {
    // Choosing the measure already in force must not convert, as rounding could shift the width.
    if (FRefreshing || (Index == 0) == FPercent) return;
    if (Index == 0) HrWidthToPercent(Line, TextWidth);
    else HrWidthToLength(Line, TextWidth);
    Refresh();
}

void THRForm::ColorChange() {
    if (FRefreshing) return;
    Line.SetProp(spFillColor, int32_t(ColorBox->Value() & 0xFFFFFF));
}

// Writes straight to the program's options and not to the line, so Cancel does not take it back.
void THRForm::OmitClick() {
    if (OmitBox->isChecked()) {
        Options.Internal.Flags |= HrWithoutDialogBit;
        ShowInfoBox("From now on Quenvale will not display dialogs when creating horizontal lines. The current default "
                    "formatting will automatically be used to create horizontal lines.\r\rTo re-enable the dialog "
                    "displayed to create horizontal lines, double-click any horizontal line in a document, then uncheck "
                    "the relevant option in the \"Horizontal Line\" dialog.");
    } else {
        Options.Internal.Flags &= ~HrWithoutDialogBit;
    }
}

// Stops at the first bad box, so the user gets one message at a time, the width's before the
// height's.
bool THRForm::ValidateBoxes() {
    for (TUpDownEdit* Edit : {WEdt, HEdt}) {
        if (Edit->IsValid()) continue;
        Edit->ReportInvalid();
        return false;
    }
    return true;
}

void THRForm::DefClick() {
    if (!ValidateBoxes()) return;
    if (ShowMessageBox("Do you want the current horizontal line formatting to become default?", mkConfirmation, mbsYesNo) !=
        mrYes)
        return;
    // Takes effect at once, and stays even if the dialog is then cancelled.
    Options.Internal.HRProps = HrDefaultText(Line);
}

void THRForm::ButtonClick(QObject* Sender) {
    // Button 0 needs valid boxes; mrNone keeps the dialog open for a correction. Other buttons go
    // to the base class unchecked, so bad input does not hold the user in the dialog.
    if (IsDlgButton(Sender, 0) && !ValidateBoxes()) {
        SetModalResult(mrNone);
        return;
    }
    TStdDlgForm::ButtonClick(Sender);
}

bool RunHorizontalLineDialog(TShapeProps& Line, int32_t TextWidth) {
    // The copy is needed because opening the form can already alter the line, through
    // HrNormalizeWidth. It is declared before the form, which refers to it, and so is destroyed
    // after it.
    TShapeProps Copy(Line);
    THRForm Form(Copy, TextWidth);
    if (Form.ShowModal() != mrOk) return false;
    Line.Assign(Copy);
    return true;
}

} // namespace qv
