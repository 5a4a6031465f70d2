#pragma once
// "Save As Web Page": the file dialog, the page's options (title, keywords,
// author, picture folder, background colour or picture with a preview), the
// browser preview and the save. SaveAsWebPage is the body of command 230.
#include "foundation/BaseForm.h"
#include "formats/SaveAsWeb.h"

#include <QImage>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

class TDoc;

class TSaveAsWebForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TSaveAsWebForm(TDoc& Document, QWidget* Owner = nullptr);
    TDoc& Doc;
    QLineEdit* HTMLFileNameEdt;
    QPushButton* ChangeFileNameBtn;
    QLineEdit* TitleEdt;
    QLineEdit* KeywordsEdt;
    QLineEdit* AuthorEdt;
    QCheckBox* SepFldrChkBx;
    QLabel* BkPreviewImage;
    QComboBox* BkColorCmbBx;
    QLineEdit* PictEdit;
    QPushButton* BrowsePictBtn;
    QPushButton* ClearPictBtn;
    QPushButton* PagePreviewBtn;
    TWebPageFields Fields;     // what Validate took from the edits

    void Setup(const std::string& FileName);
    void Refresh();
    bool Validate();
    int32_t SaveTo(const std::string& Path);
    std::string FileName() const;

    void ChangeFileNameBtnClick();
    void SepFldrChkBxClick();
    void BkColorCmbBxChange();
    void BrowsePictBtnClick();
    void ClearPictBtnClick();
    void PagePreviewBtnClick();
    void ButtonClick(QObject* Sender) override;
};

// The preview of the page's background: the colour (the window colour without
// one), the picture tiled at the page's scale, "Preview" six times and a frame.
QImage DrawWebBackgroundPreview(int Width, int Height, double Zoom);

// The web page file dialog: true with the chosen name.
bool RunWebPageFileDialog(std::string& FileName);

// Tests answer the dialogs: the options dialog (called with the set-up form
// instead of showing it; the answer is the modal result) and the file dialog
// (the chosen name, empty for Cancel).
extern std::function<int(TSaveAsWebForm&)> SaveAsWebDialogScript;
extern std::function<std::string(const std::string& Offered)> WebPageFileDialogScript;

// The folder of the last browser preview (empty: none yet).
const std::string& WebPreviewFolder();

void SaveAsWebPage(TDoc& Doc);
// Installs command 230's body.
void InstallSaveAsWebPage();

} // namespace qv
