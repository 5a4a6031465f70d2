/*
 * Runs a modal wizard that edits a private copy of a printer's two-sided settings and hands it
 * back on OK. The constructor builds four stacked pages of radio choices and ties each button to a
 * small change of Code. A click on a choice changes Code and then calls UpdateControls, which sets
 * the buttons, the heading and the navigation from Code and the current page, so Code is the state
 * and the buttons merely show it. Next and Back move between the pages, and Code.D0 picks the
 * branch after the first one.
 */
#include "printing/TwoSidePrnOptFrm.h"

#include "foundation/MsgBox.h"
#include "foundation/Units.h"
#include "printing/PrintDlg.h"
#include "printing/PrintPictures.h"

#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QPixmap>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qv {

namespace {

// A click on a choice's label selects the choice.
class TTspLabelClick : public QObject {
public:
    // The button is the parent, so the filter is deleted along with it, and Qt drops a deleted
    // filter from the label it watched.
    TTspLabelClick(QRadioButton* Button) : QObject(Button), FButton(Button) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // click() and not setChecked(), because the form listens to clicked and Code would miss a
        // silent change. The event still goes on to the label.
        if (Event->type() == QEvent::MouseButtonRelease) FButton->click();
        return QObject::eventFilter(Watched, Event);
    }

private:
    QRadioButton* FButton;
};

// A choice: its radio button, its text and its picture, each of which selects it.
QRadioButton* TspChoice(QWidget* Page, QVBoxLayout* Layout, const char* Text, const QImage& Picture,
                        QLabel*& PictureLbl) {
    // A QRadioButton does not wrap its own text, so the button stays bare and the caption goes
    // into a wrapping label beside it.
    auto* Row = new QHBoxLayout;
    // Radio buttons with the same parent exclude one another: with the page as parent, the choices
    // of one page form a group and those of other pages are left alone.
    auto* Button = new QRadioButton(Page);
    auto* Label = new QLabel(QString::fromUtf8(Text).replace(QLatin1Char('\r'), QLatin1Char('\n')), Page);
    Label->setWordWrap(true);
    PictureLbl = new QLabel(Page);
    PictureLbl->setPixmap(QPixmap::fromImage(Picture));
    Row->addWidget(Button, 0, Qt::AlignTop);
    Row->addWidget(Label, 1, Qt::AlignTop);
    Row->addWidget(PictureLbl, 0, Qt::AlignTop);
    Layout->addLayout(Row);
    Layout->addSpacing(8);
    Label->setBuddy(Button);
    Label->installEventFilter(new TTspLabelClick(Button));
    PictureLbl->installEventFilter(new TTspLabelClick(Button));
    return Button;
}

// Makes an empty page and points Layout at its new column, which the TspChoice calls after it
// fill. The caller reuses one variable for all pages, so a page has to be finished before the next
// is made.
QWidget* TspPage(QStackedWidget* Stack, QVBoxLayout*& Layout) {
    auto* Page = new QWidget(Stack);
    Layout = new QVBoxLayout(Page);
    Stack->addWidget(Page);
    return Page;
}

} // namespace

// Builds all pages whatever the printer is, because UpdateControls sets the hidden pages' buttons
// too. Its first call therefore comes last, when all buttons exist.
TTwoSidePrnOptFrm::TTwoSidePrnOptFrm(const TTwoSidedCode& ACode, const std::string& Printer, QWidget* Owner)
    : TFormEx(Owner), Code(ACode) {
    setWindowTitle(QString::fromStdString(FormatMessage("Two-sided Printing Options for \"%s\"", Printer)));
    setFixedSize(ScaleToUIFont(361), ScaleToUIFont(398));
    auto* Layout = new QVBoxLayout(this);
    MainLbl = new QLabel(this);
    MainLbl->setWordWrap(true);
    QFont Bold = MainLbl->font();
    Bold.setBold(true);
    MainLbl->setFont(Bold);
    Layout->addWidget(MainLbl);
    PageCtrl = new QStackedWidget(this);
    Layout->addWidget(PageCtrl, 1);
    QVBoxLayout* L = nullptr;
    MainTabSheet = TspPage(PageCtrl, L);
    using namespace DuplexPicture;
    NonDuplexRadBtn = TspChoice(MainTabSheet, L,
                                "This is not a duplex printer, ie it cannot print on both sides of a paper sheet "
                                "automatically.\rOr this is a duplex printer but you want to print in single-sided mode.",
                                BuildDuplexPicture(FrontPrinted), NonDuplexImg);
    DuplexRadBtn = TspChoice(MainTabSheet, L,
                             "This is a duplex printer, ie it has full support for automatic double-sided printing "
                             "(please check in your printer's manual).",
                             BuildDuplexPicture(FrontPrinted | BackPrinted), DuplexImg);
    L->addStretch();
    NonDuplexTabSheet1 = TspPage(PageCtrl, L);
    PrintsToTopRadBtn = TspChoice(NonDuplexTabSheet1, L,
                                  "This printer prints on the front side of sheets from the input tray",
                                  BuildDuplexPicture(FrontPrinted), PrintsToTopImg);
    PrintsToBtmRadBtn = TspChoice(NonDuplexTabSheet1, L,
                                  "This printer prints on the reverse side of sheets from the input tray",
                                  BuildDuplexPicture(BackPrinted), PrintsToBtmImg);
    HelpBtn = new QPushButton(QStringLiteral("&Help..."), NonDuplexTabSheet1);
    L->addWidget(HelpBtn, 0, Qt::AlignLeft);
    L->addStretch();
    NonDuplexTabSheet2 = TspPage(PageCtrl, L);
    OutputTopPrintedRadBtn = TspChoice(NonDuplexTabSheet2, L,
                                       "This printer sends sheets to the output tray with the printed side facing UP",
                                       BuildDuplexPicture(OutputText | OutputStack), OutputTopPrintedImg);
    OutputTopBlankRadBtn = TspChoice(NonDuplexTabSheet2, L,
                                     "This printer sends sheets to the output tray with the printed side facing DOWN",
                                     BuildDuplexPicture(OutputStack), OutputTopBlankImg);
    L->addStretch();
    DuplexTabSheet = TspPage(PageCtrl, L);
    BookRadBtn = TspChoice(DuplexTabSheet, L,
                           "Binding or stapling can be done either along the short or long edge of pages. With "
                           "Quenvale, the choice of short or long-edge book binding is actually determined by the page "
                           "orientation.",
                           LoadScaledBitmap("BINDING1"), BookImg);
    TabletRadBtn = TspChoice(DuplexTabSheet, L,
                             "You want to print tablets with the binding along the short edge of the pages. This option "
                             "reverses the back side of the page so that the pages can be read calendar-style.",
                             LoadScaledBitmap("BINDING2"), TabletImg);
    L->addStretch();

    auto* Row = new QHBoxLayout;
    Row->addStretch();
    BackBtn = new QPushButton(QStringLiteral("< &Back"), this);
    NextBtn = new QPushButton(QStringLiteral("&Next >"), this);
    NextBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setProperty("CancelRole", true);   // Escape
    Row->addWidget(BackBtn);
    Row->addWidget(NextBtn);
    Row->addWidget(CancelBtn);
    Layout->addLayout(Row);

    // Ties a button to the change it makes in Code. Qt sends clicked for the user's clicks and for
    // click(), not for setChecked(), so UpdateControls does not set these handlers off again.
    // Apply is captured by copy, as Set is gone once the constructor returns.
    auto Set = [this](QRadioButton* Button, auto Apply) {
        connect(Button, &QRadioButton::clicked, this, [this, Apply] {
            Apply(Code);
            UpdateControls();
        });
    };
    Set(NonDuplexRadBtn, [](TTwoSidedCode& C) { C.D0 = 0; });
    Set(DuplexRadBtn, [](TTwoSidedCode& C) { C.D0 = 1; });
    // D2 packs two answers: bit 0 is set for printing on the front side, bit 1 for sheets that
    // come out printed side up. A handler touches only its own bit: from D2 = 3, choosing the
    // reverse side gives 2, and then printed side down gives 0.
    Set(PrintsToTopRadBtn, [](TTwoSidedCode& C) { C.D2 |= 1; });
    Set(PrintsToBtmRadBtn, [](TTwoSidedCode& C) { C.D2 &= uint8_t(~1); });
    Set(OutputTopPrintedRadBtn, [](TTwoSidedCode& C) { C.D2 |= 2; });
    Set(OutputTopBlankRadBtn, [](TTwoSidedCode& C) { C.D2 &= uint8_t(~2); });
    Set(BookRadBtn, [](TTwoSidedCode& C) { C.D1 = 0; });
    Set(TabletRadBtn, [](TTwoSidedCode& C) { C.D1 = 1; });
    connect(NextBtn, &QPushButton::clicked, this, [this] { NextBtnClick(); });
    connect(BackBtn, &QPushButton::clicked, this, [this] { BackBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(HelpBtn, &QPushButton::clicked, this, [] {
        ShowInfoBox("To determine which way your printer works, you might want to conduct this little printing "
                    "test:\r\r1) place a sheet of paper in the input tray of your printer. Pencil a cross or any mark "
                    "on the upper surface of that sheet.\r2) create a new document in Quenvale, and type a few "
                    "words.\r3) call the Quenvale Print dialog up (File | Print...)\r4) print the document.\r\rNow "
                    "take a look at the resulting page.\r\ra) Did the document text get printed on the same side as "
                    "the pencilled cross or mark? Then this printer prints on the front side of sheets from the input "
                    "tray.\r\rb) Did the document text get printed on the blank side of the sheet (no pencilled cross "
                    "or mark)? This printer prints on the reverse side of sheets from the input tray.");
    });
    PageCtrl->setCurrentWidget(MainTabSheet);
    UpdateControls();
}

// The first page leads to the binding page for D0 = 1, otherwise to the two tray pages. The last
// page of either branch lands in the else and closes with mrOk.
void TTwoSidePrnOptFrm::NextBtnClick() {
    QWidget* Page = PageCtrl->currentWidget();
    if (Page == MainTabSheet) PageCtrl->setCurrentWidget(Code.D0 == 1 ? DuplexTabSheet : NonDuplexTabSheet1);
    else if (Page == NonDuplexTabSheet1) PageCtrl->setCurrentWidget(NonDuplexTabSheet2);
    else {
        SetModalResult(mrOk);
        return;
    }
    UpdateControls();
}

// Only the second tray page goes back within its branch; the first tray page and the binding page
// both return to the start. Code keeps the answers, so going back loses none.
void TTwoSidePrnOptFrm::BackBtnClick() {
    PageCtrl->setCurrentWidget(PageCtrl->currentWidget() == NonDuplexTabSheet2 ? NonDuplexTabSheet1 : MainTabSheet);
    UpdateControls();
}

// Has to run after each change of page or Code. Values that are not tested for fall to the other
// choice: a D0 other than 1 shows as not duplex, which agrees with the branch in NextBtnClick.
void TTwoSidePrnOptFrm::UpdateControls() {
    QWidget* Page = PageCtrl->currentWidget();
    MainLbl->setText(Page == DuplexTabSheet
                         ? QStringLiteral("Duplex printers allow to print double-sided documents in two ways. Please "
                                          "select the appropriate radio button below.")
                         : QStringLiteral("In order to print the document pages in the correct order, Quenvale "
                                          "requires the following information about your printer (please click on "
                                          "the appropriate radio button below)."));
    (Code.D0 == 1 ? DuplexRadBtn : NonDuplexRadBtn)->setChecked(true);
    ((Code.D2 & 1) ? PrintsToTopRadBtn : PrintsToBtmRadBtn)->setChecked(true);
    ((Code.D2 & 2) ? OutputTopPrintedRadBtn : OutputTopBlankRadBtn)->setChecked(true);
    (Code.D1 == 1 ? TabletRadBtn : BookRadBtn)->setChecked(true);
    // These are the pages on which NextBtnClick closes the form, so the two tests have to stay in
    // step.
    const bool Last = Page == NonDuplexTabSheet2 || Page == DuplexTabSheet;
    NextBtn->setText(Last ? QStringLiteral("OK") : QStringLiteral("&Next >"));
    BackBtn->setEnabled(Page != MainTabSheet);
}

// Code is written only on OK; after Cancel it keeps its old value. Answers of the branch not taken
// are returned too, as they came in or as last clicked.
bool ShowTwoSidedOptionsWizard(TTwoSidedCode& Code, const std::string& Printer) {
    TTwoSidePrnOptFrm Form(Code, Printer);
    if (Form.ShowModal() != mrOk) return false;
    Code = Form.Code;
    return true;
}

} // namespace qv
