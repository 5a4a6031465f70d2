#pragma once
// The two-sided options of one printer, asked as a short wizard: whether it is a
// duplex printer and, for duplex printers, book or tablet binding; for other
// printers, on which side of a sheet from the input tray it prints and how it
// stacks the printed sheets.
#include "foundation/BaseForm.h"
#include "printing/Imposition.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace qv {

class TTwoSidePrnOptFrm : public TFormEx {
    Q_OBJECT
public:
    TTwoSidePrnOptFrm(const TTwoSidedCode& Code, const std::string& Printer, QWidget* Owner = nullptr);
    QLabel* MainLbl;
    QStackedWidget* PageCtrl;
    QWidget* MainTabSheet;
    QWidget* NonDuplexTabSheet1;
    QWidget* NonDuplexTabSheet2;
    QWidget* DuplexTabSheet;
    QRadioButton* NonDuplexRadBtn;
    QRadioButton* DuplexRadBtn;
    QRadioButton* PrintsToTopRadBtn;
    QRadioButton* PrintsToBtmRadBtn;
    QRadioButton* OutputTopPrintedRadBtn;
    QRadioButton* OutputTopBlankRadBtn;
    QRadioButton* BookRadBtn;
    QRadioButton* TabletRadBtn;
    // The pictures beside the choices.
    QLabel* NonDuplexImg;
    QLabel* DuplexImg;
    QLabel* PrintsToTopImg;
    QLabel* PrintsToBtmImg;
    QLabel* OutputTopPrintedImg;
    QLabel* OutputTopBlankImg;
    QLabel* BookImg;
    QLabel* TabletImg;
    QPushButton* HelpBtn;
    QPushButton* BackBtn;
    QPushButton* NextBtn;
    QPushButton* CancelBtn;
    TTwoSidedCode Code;

    void NextBtnClick();
    void BackBtnClick();
    void UpdateControls();
};

} // namespace qv
