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
class QImage;

namespace qv {

class TUpDownEdit;
class TPagePreviewBox;
class TEnvelopeForm;
class TCommandBarButton;

// One feed-method picture; the chosen method is framed.
class TEnvFeedBox : public QWidget {
    Q_OBJECT
public:
    TEnvFeedBox(TEnvelopeForm* Form, int32_t Tag, QWidget* Parent);
    int32_t Tag;
    // The picture of the strip "ENVFEED" the box shows: its method, face up or down.
    int32_t PictureIndex() const;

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
    // The small picture buttons, each in a window of its own (Owner).
    TCommandBarButton* DelivBookBtn;
    TCommandBarButton* DelivListBtn;
    TCommandBarButton* RetBookBtn;
    TCommandBarButton* PreviewBtn;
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
    QLabel* PreviewLbl;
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
    // The full preview: the first envelope in a document of its own, shown as
    // print preview shows it.
    QImage FullPreviewPicture();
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
    QPushButton* PropertiesBtn;
    QLabel* StatusLbl;
    QLabel* TypeLbl;
    QLabel* WhereLbl;
    QLabel* CommentLbl;
    QCheckBox* PrintToFileChk;
    QSpinBox* CopiesEdt;
    QCheckBox* CollateChk;
    TEnvelopePrintChoices Choices;
    void ButtonClick(QObject* Sender) override;

private:
    TPrinterSettings FSettings;
    void PrinterChange();
};

// Runs it (ShowEnvelopePrintDialog, printing/EnvelopePrint.h).
// The printer and its properties of the last accepted envelope print dialog
// while the program runs, apart from those of the print dialog.
TPrinterSettings& KeptEnvelopePrinterSettings();

} // namespace qv
