#pragma once
// The Envelopes dialog: an envelope for one addressee or envelopes for several
// addresses from the address books, printed at once or added to the document as
// envelope sections; or the envelopes already in the document printed. Size,
// address positions, address fonts, a preview and the printer's feed method.
#include "foundation/BaseForm.h"
#include "printing/AddressBook.h"
#include "printing/EnvelopePrint.h"

#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace qv {

class TUpDownEdit;
class TPagePreviewBox;
class TEnvelopeForm;

// One feed-method picture; the chosen method is framed.
class TEnvFeedBox : public QWidget {
    Q_OBJECT
public:
    TEnvFeedBox(TEnvelopeForm* Form, int32_t Tag, QWidget* Parent);
    int32_t Tag;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    TEnvelopeForm* FForm;
};

class TEnvelopeForm : public TFormEx {
    Q_OBJECT
public:
    explicit TEnvelopeForm(QWidget* Owner = nullptr);
    QWidget* ModePanel;
    QRadioButton* AddresseeRadBtn1;
    QRadioButton* AddresseeRadBtn2;
    QRadioButton* AddresseeRadBtn3;
    QLabel* DelivAddrLbl;
    QPlainTextEdit* DelivAddrMemo;
    QLabel* DelivAddr2Lbl;
    QLineEdit* MailListEdt;
    QLabel* DelivAddr3Lbl;
    QLabel* RetAddrLbl;
    QPlainTextEdit* RetAddrMemo;
    QCheckBox* OmitChkBx;
    QToolButton* DelivBookBtn;
    QToolButton* DelivListBtn;
    QToolButton* RetBookBtn;
    QToolButton* PreviewBtn;
    QGroupBox* OptGrpBx;
    QWidget* OptPanel;
    QComboBox* SizeCmbBx;
    TUpDownEdit* WidthUpDnEdt;
    TUpDownEdit* HeightUpDnEdt;
    TUpDownEdit* DelivAddrLeftUpDnEdt;
    TUpDownEdit* DelivAddrTopUpDnEdt;
    TUpDownEdit* RetAddrLeftUpDnEdt;
    TUpDownEdit* RetAddrTopUpDnEdt;
    QLabel* DelivLeftLbl;
    QLabel* DelivTopLbl;
    QLabel* RetLeftLbl;
    QLabel* RetTopLbl;
    QPushButton* DelivAddrFntBtn;
    QPushButton* RetAddrFntBtn;
    TPagePreviewBox* PreviewPaintBx;
    QWidget* FeedPanel;
    std::vector<TEnvFeedBox*> FeedBoxes;
    QRadioButton* FaceUpRadBtn;
    QRadioButton* FaceDnRadBtn;
    QPushButton* PrintBtn;
    QPushButton* AddToDocBtn;
    QPushButton* CloseBtn;

    TAddressList Chosen;   // the addresses of several addressees

    int32_t Mode() const;   // 0 single, 1 several, 2 the document's envelopes
    void UpdateControls();
    void ControlChange(QObject* Sender);
    void ChooseAddressClick(QObject* Sender);
    void FontClick(int32_t StyleId);
    void PreviewClick();
    bool ValidateInput();
    void OKBtnClick(QPushButton* Sender);
    // The delivery addresses of the envelopes to make.
    std::vector<WideString> Deliveries() const;
    WideString ReturnAddress() const;
    void PrintEnvelopes();
    // The pages the third mode prints: the selection's pages, else the caret's.
    std::vector<int32_t> DocumentEnvelopePages() const;

private:
    bool FUpdating = false;
    int32_t FLastMode = -1;
    QSize FFullSize;
    QRect FModeRect, FGroupRect, FFeedRect, FPrintRect, FCloseRect;
    void FillSizeList();
    void LookForEnvelopes();
};

// Shows the dialog (command 1200).
void ShowEnvelopesDialog();
// Installs command 1200, 5100 and 5105's bodies and the envelope print dialog.
void InstallEnvelopes();

} // namespace qv

class QSpinBox;

namespace qv {

// The small print dialog of envelopes: the printer, printing to a file, copies
// and collation.
class TEnvelopePrintDlg : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TEnvelopePrintDlg(QWidget* Owner = nullptr);
    QComboBox* PrinterCmb;
    QCheckBox* PrintToFileChk;
    QSpinBox* CopiesEdt;
    QCheckBox* CollateChk;
    TEnvelopePrintChoices Choices;
    void ButtonClick(QObject* Sender) override;
};

// Runs it; false on Cancel.
bool ShowEnvelopePrintDialog(TEnvelopePrintChoices& Choices);

} // namespace qv
