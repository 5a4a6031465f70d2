#pragma once
// The "Batch Conversion" dialog, kept for the program's run so that its boxes
// and folders keep their values, and RunBatchConversion, the body of command 233.
#include "foundation/BaseForm.h"
#include "formats/BatConv.h"

#include <array>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace qv {

class TBatConvForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TBatConvForm(QWidget* Owner = nullptr);
    std::array<QCheckBox*, BatchSourceTypeCount> TypeChkBxs{};   // RTFChkBx ... TXTChkBx
    QCheckBox* RTFChkBx;
    QCheckBox* DOCChkBx;
    QCheckBox* DOCXChkBx;
    QCheckBox* ODTChkBx;
    QCheckBox* CODChkBx;
    QCheckBox* TXTChkBx;
    QLineEdit* SrcPathEdt;
    QPushButton* SrcBtn;
    QCheckBox* SubFoldChkBx;
    QComboBox* DestFmtCmbBx;
    QLineEdit* DestPathEdt;
    QPushButton* DestBtn;
    TBatchJob Job;   // filled by ValidateAndCollect

    // The values of a first use, and a vanished folder replaced by its default.
    void SetDefaults();
    void CheckFolders();
    void SrcBtnClick();
    void DestBtnClick();
    // The OK handler: collects the source files, or says why not and keeps the
    // dialog open.
    bool ValidateAndCollect();
    void ButtonClick(QObject* Sender) override;
};

// The dialog of this run (made at first use).
TBatConvForm& BatConvForm();
// Shows the dialog and, on OK, converts the files.
void RunBatchConversion();
// Tests answer the dialog: called with the form instead of showing it; the
// answer is the modal result.
extern std::function<int(TBatConvForm&)> BatConvDialogScript;

// Installs command 233's body.
void InstallBatchConversion();

} // namespace qv
