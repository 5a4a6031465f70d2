#pragma once
// The "File Conversion" dialog: the encoding a plain-text file is read in or
// saved in (and, for saving, the line ends), with a preview of a sample of the
// text as it reads, or will be written, in the chosen encoding.
#include "foundation/BaseForm.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;

namespace qv {

struct TTextConvRequest {
    uint8_t Direction = 0;      // 0 reading a text file, 1 saving as text
    uint8_t LineEnds = 0;       // 0 CR/LF, 1 CR only, 2 LF only, 3 LF/CR (saving)
    std::string Sample;         // reading: the file's first bytes; saving: UTF-16 (little-endian) text
    int32_t Encoding = 0;       // 0-11
    int32_t PreviewFont = 0;    // font-table index of the preview's font
};

// The preview text of the sample in the request's encoding, every line end
// shown as CR LF. Odd bytes and cut sequences cost replacement characters.
WideString TextConversionPreview(const TTextConvRequest& Request);

class TTextConvForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TTextConvForm(const TTextConvRequest& Request, QWidget* Owner = nullptr);
    TTextConvRequest Request;   // the copy the dialog works on
    QLabel* MainLbl;
    QListWidget* LstBx;
    QLabel* CRLFLbl;
    QComboBox* CRLFCmbBx;
    QPlainTextEdit* PreviewMemo;
    void ControlChange();
    WideString PreviewText() const;
};

// Runs the dialog on a copy; on OK the encoding and line ends go back. False on Cancel.
bool RunTextConversionDialog(TTextConvRequest& Request);
// Tests answer the dialog: called with the form made instead of running it.
extern std::function<int(TTextConvForm&)> TextConvDialogScript;

// Fills the conversion hooks of reading and saving plain text. Called by start-up.
void InstallTextConversionDialog();

} // namespace qv
