#pragma once
// The Document Formats & Templates dialog: the template file of new documents
// of each format and the default format of new documents (TDefDocTemplates).
// Template names are relative to the templates folder and are only ever chosen
// from it.
#include "foundation/BaseForm.h"
#include "foundation/Options.h"

#include <array>
#include <functional>
#include <string>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qv {

// The formats offered, in list order, by format id (ODT and Write are never the
// format of a new document).
struct TDocFmtEntry {
    int32_t FormatId;
    const char* Name;
};
extern const std::array<TDocFmtEntry, 5> DocFmtEntries;
// The template name field of the record for a list row.
std::string& DocFmtTemplateOf(TDefDocTemplates& Record, int Row);

class TDocFmtAssocForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TDocFmtAssocForm(const TDefDocTemplates& Record, QWidget* Owner = nullptr);

    TDefDocTemplates Record;
    QListWidget* LstBx;
    QComboBox* CmbBx;
    QLineEdit* TemplEdt;
    QPushButton* ChangeBtn;
    // The template chooser (relative path in and out); the templates folder's
    // file dialog unless a test puts its own.
    std::function<bool(std::string& RelativePath)> ChooseTemplate;

    // The row's template shown; a missing file is reported with its full path.
    void FormatSelected(int Row, bool Report = true);
    void ChangeClick();
    void DefaultChosen(int Index);

protected:
    void showEvent(QShowEvent* Event) override;

private:
    bool FShown = false;
};

// True on OK with the record copied back.
bool RunDocFmtAssocDialog(TDefDocTemplates& Record);

} // namespace qv
