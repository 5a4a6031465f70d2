#pragma once
// The Table Of Contents dialog with its live preview, the Index dialog with its
// preview, and the bodies of the table-of-contents and index commands that the
// command group runs through its services.
#include "document/Forward.h"
#include "foundation/BaseForm.h"
#include "foundation/Options.h"
#include "platform/Types.h"

#include <QImage>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace qv {

class TTOCForm : public TStdDlgForm {
    Q_OBJECT
public:
    // Options: where the dialog starts from and, on OK, what it gives back.
    TTOCForm(TDoc& Active, const TGenerateTOC_Options& Options, QWidget* Owner = nullptr);
    ~TTOCForm() override;

    QCheckBox* TitleChkBx;
    QLineEdit* TitleEdt;
    QCheckBox* PageNumChkBx;
    QCheckBox* RightAlignChkBx;
    QComboBox* LeaderCmbBx;
    QSpinBox* LevelsEdt;
    QComboBox* FormatsCmbBx;
    QLabel* PreviewImg;

    TGenerateTOC_Options Options;
    // The template files offered under "Use formats from:" (names without folder).
    std::vector<std::string> TemplateNames;
    // The last preview drawn (for tests), and how many were drawn.
    QImage Preview;
    int32_t PreviewCount = 0;

    void ControlsChange();
    void FormatsCmbBxChange();
    void DrawTocPreview();
    void ButtonClick(QObject* Sender) override;

private:
    TDoc& FActive;
    bool FLoading = false;
    void UpdateEnabled();
};

// Runs the dialog on the stored options; true on OK (the options are stored then).
bool ShowTocDialog(TDoc& Doc);

// The index options of an INDEX code and the code they give.
struct TIndexOptions {
    int32_t Columns = 0;
    bool RunIn = false;
    bool RightAlign = false;
    int32_t Leader = 1;        // 0 none, 1 dots, 2 hyphens, 3 underline
    bool Headings = false;
    int32_t Language = 0;
};

class TIndexForm : public TStdDlgForm {
    Q_OBJECT
public:
    TIndexForm(TDoc& Active, const WideString& Code, bool ColumnsAllowed, QWidget* Owner = nullptr);

    QRadioButton* IndentedRBtn;
    QRadioButton* RunInRBtn;
    QCheckBox* RightAlignChkBx;
    QComboBox* LeaderCmbBx;
    QComboBox* ColumnsCmbBx;
    QComboBox* LanguageCmbBx;
    QCheckBox* HeadingsChkBx;
    QLabel* PreviewImg;

    QImage Preview;
    int32_t PreviewCount = 0;

    TIndexOptions ReadOptions() const;
    WideString BuildFieldCode() const;
    static WideString BuildFieldCode(const TIndexOptions& O);
    void ControlsChange();
    void DrawIndexPreview();
    void ButtonClick(QObject* Sender) override;

private:
    TDoc& FActive;
    bool FColumnsAllowed;
    bool FLoading = false;
    std::vector<int32_t> FLanguages;
    bool ColumnsValid(int32_t& Count) const;
};

// Runs the Index dialog on Code; true on OK with Code replaced by the new one.
bool ShowIndexDialog(TDoc& Doc, WideString& Code, bool ColumnsAllowed);

// The table-of-contents commands: 4600 create, 4601 modify, 4620 update entire,
// 4630 update page numbers only, 4640 select, 4645 copy, 4650 deactivate,
// 4655 delete.
void RunTocCommand(TDoc& Doc, int32_t Id);
// The index command: Modify works on the selected index; SkipDialog runs the
// generation with the code as it is.
void RunIndexCommand(TDoc& Doc, bool Modify, bool SkipDialog);

} // namespace qv
