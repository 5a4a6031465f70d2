/*
 * Shows the prompts for two-sided printing by hand: one for loading blank sheets, one for putting
 * the printed stack back. The constructor builds both pages in a stacked widget and lets the pass
 * number pick the visible one, so one form object serves a single prompt. The two-sided code
 * decides which way the blank side must face, in the picture and in the wording alike. The caller
 * blocks in the modal form and learns only whether it was confirmed.
 */
#include "printing/TwoSidePrintFrm.h"

#include "foundation/MsgBox.h"
#include "foundation/Units.h"
#include "printing/PrintPictures.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPixmap>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qv {

TTwoSidePrintFrm::TTwoSidePrintFrm(const std::string& Printer, int32_t Count, int32_t Pass, const TTwoSidedCode& Code,
                                   QWidget* Owner)
    : TStdDlgForm(Owner, 372, 195) {
    setWindowTitle(QString::fromStdString(FormatMessage("Two-Sided Printing (%s)", Printer)));
    PageCtrl = new QStackedWidget(this);
    // The margins of 8 on either side and the width of 356 add up to the form's 372, so a change
    // to one needs the others changed too.
    PageCtrl->setGeometry(ScaleToUIFont(8), ScaleToUIFont(8), ScaleToUIFont(356), ScaleToUIFont(145));
    QFont Bold = font();
    Bold.setBold(true);
    using namespace DuplexPicture;
    auto* A = new QWidget(PageCtrl);
    auto* RowA = new QHBoxLayout(A);
    Step1Img = new QLabel(A);
    Step1Img->setPixmap(QPixmap::fromImage(BuildDuplexPicture(PaperIn)));
    RowA->addWidget(Step1Img, 0, Qt::AlignTop);
    auto* LayoutA = new QVBoxLayout;
    RowA->addLayout(LayoutA, 1);
    Step1Lbl = new QLabel(QString::fromStdString(FormatMessage(
                              "Please place %d blank paper sheet(s) in the input tray of your printer, then click OK.",
                              std::to_string(Count))),
                          A);
    Step1Lbl->setFont(Bold);
    Step1Lbl->setWordWrap(true);
    LayoutA->addWidget(Step1Lbl);
    LayoutA->addStretch();
    PageCtrl->addWidget(A);
    auto* B = new QWidget(PageCtrl);
    auto* RowB = new QHBoxLayout(B);
    Step2Img = new QLabel(B);
    // Bit 0 of D2 picks the side here and again for the word below, and the two tests must stay in
    // step. With D2 = 1 the picture bits are 4 + 16 = 20 and the text says UP; with D2 = 2 they
    // are 8 + 16 = 24 and it says DOWN.
    Step2Img->setPixmap(
        QPixmap::fromImage(BuildDuplexPicture(((Code.D2 & 1) ? BlankSideUp : BlankSideDown) | PaperIn)));
    RowB->addWidget(Step2Img, 0, Qt::AlignTop);
    auto* LayoutB = new QVBoxLayout;
    RowB->addLayout(LayoutB, 1);
    const std::string Facing = (Code.D2 & 1) ? "UP" : "DOWN";
    // A single sheet gets its own sentence without a number. Otherwise the text is filled in two
    // steps, the count first and the facing word second, so the inner call has to leave %s
    // standing for the outer one.
    const std::string Text =
        Count == 1 ? FormatMessage("When printing of the first side is complete, please move the sheet of paper back "
                                   "into the input tray with the blank side facing %s, then click OK.",
                                   Facing)
                   : FormatMessage(FormatMessage("When printing of the %d page(s) is complete, please move the stack of "
                                                 "printed pages back into the input tray with the blank side facing "
                                                 "%s, then click OK.",
                                                 std::to_string(Count)),
                                   Facing);
    Step2Lbl = new QLabel(QString::fromStdString(Text), B);
    Step2Lbl->setFont(Bold);
    Step2Lbl->setWordWrap(true);
    LayoutB->addWidget(Step2Lbl);
    TipBtn = new QPushButton(QStringLiteral("Important &Tip..."), B);
    LayoutB->addWidget(TipBtn, 0, Qt::AlignLeft);
    LayoutB->addStretch();
    PageCtrl->addWidget(B);
    // Pass 0 asks for blank paper; any other value shows the reinsertion page.
    PageCtrl->setCurrentIndex(Pass == 0 ? 0 : 1);
    connect(TipBtn, &QPushButton::clicked, this, [] {
        ShowInfoBox("Depending on your printer's make and model and on the current printing mode (portrait or "
                    "landscape), you might also need to rotate the stack of pages through 180 degrees before "
                    "reinserting it into the input tray. To find out about your printer's specific behavior, we "
                    "suggest that you first print short test documents both in portrait and landscape mode.");
    });
}

// The form lives on the stack without an owner and is gone when this returns. Any result other
// than mrOk counts as a refusal.
bool ShowTwoSidedPrintPrompt(const std::string& Printer, int32_t Count, int32_t Pass, const TTwoSidedCode& Code) {
    TTwoSidePrintFrm Form(Printer, Count, Pass, Code);
    return Form.ShowModal() == mrOk;
}

} // namespace qv
