#pragma once
// The editor of a list of strings (word lists, exceptions, predefined choices):
// values are typed into an edit (or chosen from a list of predefined values),
// added to the sorted list, deleted one by one or all at once, and loaded from
// or saved to text files.
#include "foundation/BaseForm.h"
#include "foundation/SharedDialogs.h"

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace qv {

class TAdvComboBox;
class TEditW;
class TOpenDialog;
class TSaveDialog;

class TStrLstEditForm : public TStdDlgForm {
    Q_OBJECT
public:
    // Predefined: the values to choose from, or nullptr to type them.
    TStrLstEditForm(QWidget* Owner, const std::vector<std::string>& Strings, const std::vector<std::string>* Predefined,
                    const std::string& Caption, const std::string& LabelText, int32_t HelpTopic, bool ShowLoadSave,
                    TStringCheck ItemCheck, std::function<bool()> CloseCheck,
                    const std::function<void(TStrLstEditForm*)>& SetupHook);

    QLabel* MainLbl;
    TEditW* StrEdt;
    TAdvComboBox* PredefCmbBx;
    QListWidget* StrLstBx;
    QPushButton* AddBtn;
    QPushButton* DelBtn;
    QPushButton* DelAllBtn;
    QPushButton* LoadBtn;
    QPushButton* SaveBtn;
    TOpenDialog* OpenDlg;
    TSaveDialog* SaveDlg;
    const std::vector<std::string>* Predefined;
    bool EventsEnabled = true;
    bool Selecting = false;
    TStringCheck ItemCheck;
    std::function<bool()> CloseCheck;

    std::vector<std::string> Items() const;
    // The value typed or chosen.
    std::string Value() const;
    void UpdateButtons();
    void ScrollToTyped();
    void StrLstBxClick();
    void AddBtnClick();
    void DelBtnClick();
    void DelAllBtnClick();
    void LoadBtnClick();
    void SaveBtnClick();
    void ButtonClick(QObject* Sender) override;
    // The row at the top of the list's view.
    int TopRow() const;

private:
    void SetItems(const std::vector<std::string>& Items);
    int AddSorted(const std::string& Item);
    int IndexOfExact(const std::string& Item) const;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// True on OK; the edited list then replaces Strings.
bool EditStringList(std::vector<std::string>& Strings, const std::vector<std::string>* Predefined,
                    const std::string& Caption, const std::string& LabelText, uint16_t Language, int32_t HelpTopic,
                    bool ShowLoadSave, TStringCheck ItemCheck = nullptr, std::function<bool()> CloseCheck = nullptr,
                    const std::function<void(TStrLstEditForm*)>& SetupHook = nullptr);

} // namespace qv
