#pragma once
// The "Document Properties" dialog: the eight text properties of a document
// (title, subject, author, manager, company, category, keywords, comments),
// used by the Document Properties command and, when the option asks for it,
// before a document is saved.
#include "foundation/BaseForm.h"

#include <array>
#include <functional>
#include <string>

class QLineEdit;
class QPlainTextEdit;

namespace qv {

struct TDocProps;

// The longest text each field takes.
constexpr int DocPropertyMaxLength = 2048;

class TDocPropertiesForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TDocPropertiesForm(QWidget* Owner = nullptr);
    QLineEdit* TitleEdt;
    QLineEdit* SubjEdt;
    QLineEdit* AuthorEdt;
    QLineEdit* ManagerEdt;
    QLineEdit* CompanyEdt;
    QLineEdit* CategoryEdt;
    QLineEdit* KeywordsEdt;
    QPlainTextEdit* CommentMemo;

    void FillFromProps(const TDocProps& Props);
    void StoreProps(TDocProps& Props) const;

private:
    void CommentMemoChange();
};

// Runs the dialog on the record: true on OK, the record then holding the edited
// texts; on Cancel the record is left as it was.
bool RunDocPropertiesDialog(TDocProps& Props);
// Tests answer the dialog: called with the filled form instead of showing it;
// the answer is the modal result.
extern std::function<int(TDocPropertiesForm&)> DocPropertiesDialogScript;

// Installs the dialog for the Document Properties command and for saving.
void InstallDocPropertiesDialog();

} // namespace qv
