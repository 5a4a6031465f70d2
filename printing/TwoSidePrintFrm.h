#pragma once
// The prompt between the passes of two-sided printing on a printer that prints
// one side: put blank sheets in first, then the printed stack back, the blank
// side facing the way the printer needs.
#include "foundation/BaseForm.h"
#include "printing/Imposition.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace qv {

class TTwoSidePrintFrm : public TStdDlgForm {
    Q_OBJECT
public:
    TTwoSidePrintFrm(const std::string& Printer, int32_t Count, int32_t Pass, const TTwoSidedCode& Code,
                     QWidget* Owner = nullptr);
    QStackedWidget* PageCtrl;
    QLabel* Step1Img;
    QLabel* Step1Lbl;
    QLabel* Step2Img;
    QLabel* Step2Lbl;
    QPushButton* TipBtn;
};

// True for OK.
bool ShowTwoSidedPrintPrompt(const std::string& Printer, int32_t Count, int32_t Pass, const TTwoSidedCode& Code);

} // namespace qv
