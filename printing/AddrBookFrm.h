#pragma once
// The address book dialogs: the Address Books dialog (the book files: new, edit,
// delete, view the folder), the New Address / Modify Address dialog for one
// entry, and the Edit Address Book dialog, which edits one book's entries and
// imports entries, and in its choose mode is the address chooser. Also the offer
// to keep an envelope's delivery address in a book.
#include "foundation/BaseForm.h"
#include "printing/AddressBook.h"

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace qv {

// The file choices of these dialogs; tests replace them. Each returns false on
// Cancel.
struct TAddressBookFileDialogs {
    // "Create New Address Book": Path holds the proposed path and gets the chosen one.
    std::function<bool(std::string& Path)> ChooseNewBook;
    // "Open CSV File".
    std::function<bool(std::string& Path)> ChooseCsvFile;
    // Shows the folder in the desktop's file manager.
    std::function<void(const std::string& Folder)> OpenFolder;
};
TAddressBookFileDialogs& AddressBookFileDialogs();

class TManageAddrBookFrm : public TFormEx {
    Q_OBJECT
public:
    explicit TManageAddrBookFrm(QWidget* Owner = nullptr);
    QLineEdit* FldrEdt;
    QPushButton* ViewBtn;
    QListWidget* AvailLstBx;
    QPushButton* NewBtn;
    QPushButton* EditBtn;
    QPushButton* DelBtn;
    QPushButton* CloseBtn;
    std::vector<std::string> Books;   // in the list's order

    void Refresh();
    void ViewFldrBtnClick();
    void NewBtnClick();
    void EditBtnClick();
    void DelBtnClick();
};

class TEditAddrForm : public TStdDlgForm {
    Q_OBJECT
public:
    TEditAddrForm(bool WithBookChoice, QWidget* Owner = nullptr);
    QWidget* BookPanel;
    QComboBox* BookCmbBx;
    QWidget* AddrPanel;
    QLineEdit* AddrNameEdt;
    QPlainTextEdit* AddrMemo;
    std::vector<std::string> Books;   // sorted by name, as the box shows them

    void FillBookCombo();
    void ButtonClick(QObject* Sender) override;
    // The memo's text as it is stored: every empty line but the last one space.
    WideString AddressText() const;

private:
    bool FWithBookChoice;
};

class TEditAddrBookFrm : public TStdDlgForm {
    Q_OBJECT
public:
    // Edit mode on one book, or choose mode (one or several addresses).
    TEditAddrBookFrm(bool ChooseMode, bool Several, const std::string& Book, const std::string& Excluded,
                     QWidget* Owner = nullptr);
    QWidget* BookPanel;
    QComboBox* BookCmbBx;
    QListWidget* AddrLstBx;
    QLabel* HintLbl;
    QPlainTextEdit* AddrMemo;
    QPushButton* NewBtn;
    QPushButton* EditBtn;
    QPushButton* DelBtn;
    QPushButton* AddBtn;
    QMenu* AddPopupMenu;
    QPushButton* EditMailListBtn;

    std::vector<std::string> BookPaths;
    std::string CurrentBook;
    TAddressList Entries;

    void ReloadBooks();
    void BookCmbBxChange();
    void UpdateAddressList();
    void NewBtnClick();
    void EditBtnClick();
    void DelBtnClick();
    void ImportFromBook();
    void ImportFromCsv();
    void EditMailListBtnClick();
    // Selects the entry with this title alone (the last entry when it is gone).
    void SelectAlone(const WideString& Title);
    std::vector<int> SelectedRows() const;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    bool FChooseMode, FSeveral, FUpdating = false;
    std::string FExcluded;
};

void ShowManageAddrBooks();
bool ShowEditAddressDialog(WideString& Title, WideString& Address, std::string* BookPath);
void EditAddressBook(const std::string& BookPath);
// On OK Result holds the chosen entries in list order.
bool ChooseAddresses(const std::string& ExcludedBook, TAddressList& Result, bool Several);
void OfferToAddAddressToBook(const WideString& Address);
// True while the Address Books dialog is open.
bool ManagingAddressBooks();

} // namespace qv
