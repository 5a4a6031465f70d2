#pragma once
// The AutoCorrect Options dialog (the program-wide switches with one language's
// replacement pairs, quote style and lists) and the Smart Space Management
// dialog (the language's spacing around punctuation). Both edit the objects in
// place; the options dialog's caller keeps copies so that Cancel puts them back.
#include "foundation/BaseForm.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace qv {

class TAutocorrectLangOptions;
class TEditW;

class TAutocorrectOptionsForm : public TStdDlgForm {
    Q_OBJECT
public:
    TAutocorrectOptionsForm(TAutocorrectLangOptions& Options, QWidget* Owner = nullptr);

    QCheckBox* AsYouTypeChkBx;
    QCheckBox* InitCapsChkBx;
    QCheckBox* CapSentChkBx;
    QPushButton* CapSentExceptBtn;
    QCheckBox* CapsLockChkBx;
    QCheckBox* RmvSpacesChkBx;
    QPushButton* RulesBtn;
    QCheckBox* RplcQuotesChkBx;
    QRadioButton* SmartQuotesRadBtn;
    QRadioButton* FrQuotesRadBtn;
    QRadioButton* GerQuotesRadBtn;
    QRadioButton* GerGuillQuotesRadBtn;
    QCheckBox* FmtUrlChkBx;
    QCheckBox* OrdinalChkBx;
    QPushButton* OrdinalBtn;
    QPushButton* FileExtsBtn;
    QCheckBox* FractChkBx;
    QPushButton* OtherExBtn;
    QCheckBox* NumberingChkBx;
    QCheckBox* HRChkBx;
    QCheckBox* RplcChkBx;
    QGroupBox* RplcGrpBx;
    TEditW* RplcEdt;
    TEditW* WithEdt;
    QToolButton* CharMapBtn;
    QListWidget* RplcLstBx;
    QPushButton* AddBtn;
    QPushButton* RplcBtn;
    QPushButton* DelBtn;
    QPushButton* LoadBtn;
    QPushButton* SaveBtn;
    QPushButton* RestoreBtn;
    QCheckBox* SplchkChkBx;
    QPushButton* MoreOptBtn;

    TAutocorrectLangOptions* Options;
    bool Updating = false;
    bool ListClicking = false;
    bool SearchByWith = false;

    // Controls from the data, and the list selection from the edit fields.
    void SetControls();
    // A check box, radio button or edit changed.
    void ControlChange(QObject* Sender);
    void FillList(int32_t Select);
    void RplcLstBxClick();
    void AddBtnClick();
    void RplcBtnClick();
    void DelBtnClick();
    void LoadBtnClick();
    void SaveBtnClick();
    void RestoreBtnClick();
    void CapSentExceptBtnClick();
    void OtherExBtnClick();
    void OrdinalBtnClick();
    void FileExtsBtnClick();
    void MoreOptBtnClick();
    void RulesBtnClick();
    void CharMapBtnClick();
    void ButtonClick(QObject* Sender) override;

private:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    int32_t SelectedPair() const;
};

class TAutocorrectRulesForm : public TStdDlgForm {
    Q_OBJECT
public:
    TAutocorrectRulesForm(TAutocorrectLangOptions& Options, QWidget* Owner = nullptr);
    TEditW* RightAdjEdt;
    TEditW* LeftAdjEdt;
    QCheckBox* TwoSpacesChkBx;
    QCheckBox* NonbrSpcsChkBx;
    QToolButton* RightCharMapBtn;
    QToolButton* LeftCharMapBtn;
    TAutocorrectLangOptions* Options;
    void CharMapClick(TEditW* Edit);
    void ButtonClick(QObject* Sender) override;
};

// The options dialog for a language; a replace text goes into the Replace field
// and the focus to the With field. OK keeps the changes (and refreshes the
// spelling, which the exception lists affect); Cancel restores the language's
// options, the switches and the file extensions.
void RunAutocorrectOptions(int32_t LangId, const std::string& ReplaceText);
// True on OK.
bool RunSmartSpaceDialog(TAutocorrectLangOptions& Options);

// The text of a spacing set as the Smart Space dialog shows it: every visible
// separator with 0 in the set, separated by single spaces (em and en dash stand
// for the codes 13 and 14).
WideString SpacingSetDisplayText(const std::array<uint8_t, 256>& Set);
// The set from such a text: separators 33-255 (and 13, 14) get 0 when they occur
// in it, 1 otherwise; other characters 0; codes below 33 keep their values.
void SpacingSetFromDisplayText(const WideString& Text, std::array<uint8_t, 256>& Set);
// A "Don't capitalize after" entry: two characters or more, ending with . ! or ?,
// no separator but - and . before its last character.
bool IsValidCapSentException(const std::string& Entry);
// A file extension entry: not empty, not beginning with a full stop.
bool IsValidFileExtension(const std::string& Entry);

// Installs the dialog as command 860's and 819's (start-up), and removes it.
void InstallAutocorrectOptions();
void RemoveAutocorrectOptions();

} // namespace qv
