#pragma once
// The dialogs around a document's style sheet: the Import Styles dialog and the
// import into a change record, the style list manager ("Style"), the Apply
// Document Template dialog and the style-name picker.
#include "foundation/BaseForm.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace qv {

class TDoc;
class TFormatStyleListInfo;
class TStyleList;
struct TImportStylesInfo;

// The documents and templates styles can come from: open documents other than
// Exclude as "Document \"name\"", template files as "Template \"relative path\"",
// sorted by their captions.
struct TStyleSource {
    std::string Caption;
    std::string Path;      // a template's path relative to the templates folder, or a document's file
    TDoc* OpenDoc = nullptr;
};
std::vector<TStyleSource> ListStyleSources(const TDoc* Exclude);
// The source's document: an open one as it is, a template loaded (Owned set).
// Nullptr when it cannot be loaded.
TDoc* LoadStyleSource(const TStyleSource& Source, bool& Owned);

// What the import asks (tests script it): choose a source and styles. True on OK
// with Info's source and requested styles set; Source receives the document the
// styles come from and whether the caller frees it.
// The program's own dialogs: Import Styles (Info made with new) and the style list.
bool RunImportStylesDialog(const TStyleList& Target, TImportStylesInfo*& Info, TDoc*& Source, bool& Owned);
bool ShowStyleListForm(TFormatStyleListInfo& Info, const TStyleList& Styles, int32_t ShowStyle);
struct TStyleDialogHooks {
    std::function<bool(const TStyleList& Target, TImportStylesInfo*& Info, TDoc*& Source, bool& Owned)> ImportStyles =
        RunImportStylesDialog;
    std::function<bool(TFormatStyleListInfo& Info, const TStyleList& Styles, int32_t ShowStyle)> StyleList =
        ShowStyleListForm;
};
TStyleDialogHooks& StyleDialogHooks();

// Runs the Import Styles dialog on the record's list and merges the chosen
// styles; Index receives the style to select. True when styles were imported.
bool ImportStylesIntoList(TFormatStyleListInfo& Info, int32_t& Index);

class TImportStylesForm : public TStdDlgForm {
    Q_OBJECT
public:
    TImportStylesForm(const TDoc* Target, QWidget* Owner = nullptr);
    ~TImportStylesForm() override;
    QListWidget* DocLstBx;
    QListWidget* StyleLstBx;
    std::vector<TStyleSource> Sources;
    TDoc* Source = nullptr;
    bool SourceOwned = false;
    void SourceChange();
    std::vector<int32_t> ChosenStyles() const;
    void ButtonClick(QObject* Sender) override;

private:
    std::vector<int32_t> FStyleIndexes;
    void FreeSource();
};

// The style-name picker ("Style"): true and the chosen name (possibly empty) on OK.
bool PickStyleName(std::string& Name);
// 9301/9302: the picker on the style of the find (Replace false) or replace
// format; a new find style clears the Find pane's marks; the window follows.
void PickFindFormatStyleName(bool Replace);

class TStyleNameForm : public TStdDlgForm {
    Q_OBJECT
public:
    TStyleNameForm(TDoc& Doc, const std::string& Name, QWidget* Owner = nullptr);
    QLineEdit* Edt;
    QListWidget* LstBx;
    QPlainTextEdit* DescMemo;
    void TextChange();
    void ButtonClick(QObject* Sender) override;

private:
    TDoc& FDoc;
};

} // namespace qv

class QRadioButton;
class QTreeWidget;

namespace qv {

// The style list manager ("Style"): true on OK or Apply with something to apply
// (Info then holds the new list, or only the style to apply).
bool RunStyleListDialog(TFormatStyleListInfo& Info, int32_t ShowStyle);

class TEditStyleListForm : public TStdDlgForm {
    Q_OBJECT
public:
    TEditStyleListForm(TFormatStyleListInfo& Info, int32_t ShowStyle, QWidget* Owner = nullptr);
    QTreeWidget* StyleTree;
    QRadioButton* TreeRb;
    QRadioButton* ListRb;
    QLabel* DescStrLbl;
    QPushButton* NewBtn;
    QPushButton* ModifyBtn;
    QPushButton* DeleteBtn;
    QPushButton* ImportBtn;
    int32_t Selected = -1;
    bool Applying = false;

    void BuildTree();
    void NewClick();
    void ModifyClick();
    void DeleteClick();
    void ImportClick();
    // The OK and Apply checks: duplicate names (the style dialog opens on the
    // second) and duplicate hot keys (Ignore goes on). True when the list may close.
    bool CheckList();
    void ButtonClick(QObject* Sender) override;

private:
    TFormatStyleListInfo& FInfo;
    std::vector<std::string> FExpanded;
    bool FBuilding = false;
    bool FDeleted = false;
    TStyleList& List() const;
};

} // namespace qv

namespace qv {

class TOperation;

// "Apply Document Template": the styles and page settings of another document
// or template, optionally previewed in the document while choosing.
class TApplyTemplateForm : public TStdDlgForm {
    Q_OBJECT
public:
    TApplyTemplateForm(TDoc& Doc, QWidget* Owner = nullptr);
    ~TApplyTemplateForm() override;
    QListWidget* DocLstBx;
    QCheckBox* PreviewChk;
    std::vector<TStyleSource> Sources;
    int AppliedRow = -1;
    void ApplyRow(int Row);
    void UndoPreview();
    void SelectionChange();
    void PreviewClick();
    void ButtonClick(QObject* Sender) override;

private:
    TDoc& FDoc;
    TOperation* FApplied = nullptr;
};

// Command 15500.
void RunApplyTemplateDialog();

} // namespace qv
