#pragma once
// "Save As eBook": the book's metadata, the cover choice and the export options,
// remembered per document; with the page margins and font-embedding exception
// dialogs. SaveAsEbookCommand is the body of command 231.
#include "foundation/BaseForm.h"
#include "formats/Ebook.h"

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qv {

class TDoc;
class TShape;

class TEbookForm : public TStdDlgForm {
    Q_OBJECT
public:
    TEbookForm(TDoc& Document, QWidget* Owner = nullptr);
    TDoc& Doc;
    std::vector<QLineEdit*> Edits;   // in the order of TSaveDocAsEbook_Options
    QLineEdit* TitleEdt;
    QLineEdit* DateEdt;
    QComboBox* CoverCmbBx;
    QCheckBox* MargChkBx;
    QPushButton* MargSetupBtn;
    QComboBox* FntCmbBx;
    QPushButton* EmbedExBtn;
    QCheckBox* NoteContNumChkBx;
    QCheckBox* EncloseNoteRefChkBx;
    QPushButton* PreviewBtn;
    std::vector<TAvailableCover> Covers;
    int ChosenItem = 0;
    int PreviousItem = 0;
    // The picture chosen with "Load from file..." (at most one file item, in
    // front of the last item); empty when there is none.
    std::string CoverFile;
    int FileItem() const;
    void CoverCmbBxChange(int Item);

    void SetOptions(const TSaveDocAsEbook_Options& O);
    TSaveDocAsEbook_Options GetOptions() const;
    bool ValidateInput();
    // True when the document was changed (one undoable operation).
    bool ApplyCoverChoice();
    // Takes back the choice ApplyCoverChoice made; Chosen was the item chosen before.
    void UndoCoverChoice(int Chosen);
    void MargChkBxClick();
    void FntCmbBxClick();
    void PreviewBtnClick();
    void ButtonClick(QObject* Sender) override;
};

class TEbookPgMargForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TEbookPgMargForm(QWidget* Owner = nullptr);
    QLineEdit* TopEdt;
    QLineEdit* LeftEdt;
    QLineEdit* RightEdt;
    QLineEdit* BottomEdt;
    QComboBox* UnitCmbBx;
    void ButtonClick(QObject* Sender) override;
    // Stores the unit and the four margins (with "." as the decimal point).
    void Store();
};

class TEbookEmbedForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TEbookEmbedForm(QWidget* Owner = nullptr);
    QListWidget* LstBx;
    void Store();
};

// Tests answer the dialogs here: each runs the form and returns its result
// instead of showing it.
extern std::function<int(TStdDlgForm& Form)> EbookDialogRunner;
// The save dialog's answer in tests: the chosen file, empty for Cancel.
extern std::function<std::string(const std::string& Suggested)> EbookSaveDialogRunner;
// The picture dialog's answer in tests: the chosen file, empty for Cancel.
extern std::function<std::string()> EbookPictureDialogRunner;

bool EditEbookPageMargins();
bool EditEbookEmbedExceptions();

// The metadata key of a document and its remembered block.
std::string EbookMetaKey(const TDoc& Doc);
// The fields the dialog starts with: the remembered ones, else the document's
// properties, the file name, the user name and today, with publisher and rights
// of the book exported last.
TSaveDocAsEbook_Options PrefillEbookOptions(const TDoc& Doc, const std::string& Key, const std::string& ChosenFile);
void RememberEbookOptions(const std::string& Key, const TSaveDocAsEbook_Options& O);

void SaveAsEbookCommand(TDoc& Doc);
// Installs command 231's body.
void InstallEbookExport();

} // namespace qv
