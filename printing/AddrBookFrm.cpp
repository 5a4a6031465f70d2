/*
 * Dialogs for address books kept as files in one folder: a manager of the books, an editor for one
 * address, and a form that either edits a book or lets the user choose addresses from it. Books
 * are listed afresh from the folder, while the entries being edited are held in memory and reach
 * the file only after OK. List rows double as indexes into the matching vectors, so vector and
 * list must change together. In the book form FUpdating silences the list and box signals while
 * code, not the user, changes them.
 */
#include "printing/AddrBookFrm.h"

#include "foundation/SharedControlsW.h"
#include "foundation/ControlsW.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "platform/Locale.h"
#include "platform/Shell.h"
#include "printing/CsvImport.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

namespace qv {

namespace {

// True while ShowManageAddrBooks runs. The book editor opened from there then hides its own button
// for managing books, so the two dialogs cannot open each other without end.
bool AbfManaging = false;

QRect AbfRect(int X, int Y, int W, int H) { return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H)); }

QString AbfQ(const std::string& Text) { return QString::fromStdString(Text); }

QString AbfMemoText(const WideString& Address) {
    // The memo separates lines with a bare LF where stored addresses use CRLF;
    // TEditAddrForm::AddressText turns them back.
    QString Text = WideToQString(Address);
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return Text;
}

// The books sorted by their names, as the sorted lists show them.
std::vector<std::string> AbfBooksByName(std::vector<std::string> Books) {
    const uint32_t Lang = GetUserDefaultLangID();
    // Equal names keep the order they came in. Callers store the sorted vector and show its names
    // in the same order, since a row number is later used to look up the path.
    std::stable_sort(Books.begin(), Books.end(), [Lang](const std::string& A, const std::string& B) {
        return CompareStringInLanguage(Lang, Utf8ToWide(AddressBookName(A)), Utf8ToWide(AddressBookName(B)), true) < 0;
    });
    return Books;
}

// Shows the books' names in a list or box: in place when their number is
// unchanged, the name shown before kept when it is still there, else the first.
template <class TBox>
void AbfFillNames(TBox* Box, const std::vector<std::string>& Books, const QString& Keep) {
    QStringList Names;
    for (const std::string& Book : Books) Names << AbfQ(AddressBookName(Book));
    if (Box->count() == Names.size()) {
        for (int I = 0; I < Names.size(); ++I) Box->setItemText(I, Names[I]);
    } else {
        Box->clear();
        Box->addItems(Names);
    }
    const int At = Names.indexOf(Keep);
    Box->setCurrentIndex(At >= 0 ? At : 0);
}

// QListWidget speaks of rows where QComboBox speaks of indexes.
struct AbfListAdapter {
    QListWidget* List;
    int count() const { return List->count(); }
    void setItemText(int I, const QString& Text) { List->item(I)->setText(Text); }
    void clear() { List->clear(); }
    void addItems(const QStringList& Items) { List->addItems(Items); }
    void setCurrentIndex(int I) { List->setCurrentRow(I); }
};

void AbfPlaceholder(QListWidget* List, const char* Text) {
    List->clear();
    auto* Item = new QListWidgetItem(QString::fromUtf8(Text), List);
    // Without flags the item can be neither selected nor clicked. Code that refills a list tells a
    // placeholder from a real row by the missing ItemIsEnabled.
    Item->setFlags(Qt::NoItemFlags);
}

QFont AbfArial(const QWidget* Widget) {
    QFont Font = Widget->font();
    Font.setFamily(QStringLiteral("Arial"));
    return Font;
}

// A memo that takes at most Max characters.
void AbfLimitMemo(QPlainTextEdit* Memo, int Max) {
    QObject::connect(Memo, &QPlainTextEdit::textChanged, Memo, [Memo, Max] {
        // Checked after each change, so a long paste is cut as well as typing. Length is in UTF-16
        // units, with a line break as one.
        const QString Text = Memo->toPlainText();
        if (Text.size() <= Max) return;
        // setPlainText would raise textChanged again from inside its own handler. It also puts the
        // cursor at the start, hence the move to the end.
        QSignalBlocker Block(Memo);
        Memo->setPlainText(Text.left(Max));
        Memo->moveCursor(QTextCursor::End);
    });
}

} // namespace

TAddressBookFileDialogs& AddressBookFileDialogs() {
    // Built once, on the first call, and returned by reference, so each dialog function can be
    // replaced or emptied; callers here test a function before calling it.
    static TAddressBookFileDialogs Dialogs = [] {
        TAddressBookFileDialogs D;
        // Path carries the suggestion in and the choice out; on cancel it is left alone.
        D.ChooseNewBook = [](std::string& Path) {
            const QString Chosen = QFileDialog::getSaveFileName(
                QApplication::activeWindow(), QStringLiteral("Create New Address Book"), AbfQ(Path),
                QStringLiteral("Text Files (*.txt)"), nullptr, QFileDialog::DontUseNativeDialog);
            if (Chosen.isEmpty()) return false;
            Path = Chosen.toStdString();
            return true;
        };
        D.ChooseCsvFile = [](std::string& Path) {
            const QString Chosen = QFileDialog::getOpenFileName(
                QApplication::activeWindow(), QStringLiteral("Open CSV File"), AbfQ(Path),
                QStringLiteral("Comma Separated Values Files (*.csv)"), nullptr, QFileDialog::DontUseNativeDialog);
            if (Chosen.isEmpty()) return false;
            Path = Chosen.toStdString();
            return true;
        };
        D.OpenFolder = [](const std::string& Folder) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(AbfQ(Folder)));
        };
        return D;
    }();
    return Dialogs;
}

bool ManagingAddressBooks() { return AbfManaging; }

// ---------------------------------------------------------------------------
// Address Books

TManageAddrBookFrm::TManageAddrBookFrm(QWidget* Owner) : TFormEx(Owner) {
    setWindowTitle(QStringLiteral("Address Books"));
    setFixedSize(ScaleToUIFont(398), ScaleToUIFont(213));
    SetHelpTopic(36500);
    auto* FldrLbl = new QLabel(QStringLiteral("Address Book &folder:"), this);
    FldrLbl->setGeometry(AbfRect(8, 8, 300, 16));
    FldrEdt = new QLineEdit(this);
    FldrEdt->setReadOnly(true);
    FldrEdt->setBackgroundRole(QPalette::Button);
    FldrEdt->setGeometry(AbfRect(8, 26, 300, 22));
    FldrLbl->setBuddy(FldrEdt);
    ViewBtn = new QPushButton(QStringLiteral("&View..."), this);
    ViewBtn->setGeometry(AbfRect(316, 25, 74, 24));
    auto* AvailLbl = new QLabel(QStringLiteral("Available Address &Books:"), this);
    AvailLbl->setGeometry(AbfRect(8, 56, 300, 16));
    AvailLstBx = new QListWidget(this);
    AvailLstBx->setGeometry(AbfRect(8, 74, 300, 131));
    AvailLbl->setBuddy(AvailLstBx);
    NewBtn = new QPushButton(QStringLiteral("&New..."), this);
    NewBtn->setGeometry(AbfRect(316, 74, 74, 24));
    EditBtn = new QPushButton(QStringLiteral("&Edit..."), this);
    EditBtn->setGeometry(AbfRect(316, 104, 74, 24));
    DelBtn = new QPushButton(QStringLiteral("&Delete"), this);
    DelBtn->setGeometry(AbfRect(316, 134, 74, 24));
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setGeometry(AbfRect(316, 181, 74, 24));
    CloseBtn->setProperty("CancelRole", true);
    connect(ViewBtn, &QPushButton::clicked, this, [this] { ViewFldrBtnClick(); });
    connect(NewBtn, &QPushButton::clicked, this, [this] { NewBtnClick(); });
    connect(EditBtn, &QPushButton::clicked, this, [this] { EditBtnClick(); });
    connect(DelBtn, &QPushButton::clicked, this, [this] { DelBtnClick(); });
    connect(AvailLstBx, &QListWidget::itemDoubleClicked, this, [this] { EditBtnClick(); });
    // There is nothing to cancel: creating, editing and deleting have already changed the files,
    // so closing counts as mrOk.
    connect(CloseBtn, &QPushButton::clicked, this, [this] {
        SetModalResult(mrOk);
        CheckModalResult();
    });
    // Books may have been added or removed in a file manager while another program was in front.
    // The form is the connection's context, so the connection ends with it.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState State) {
        if (State == Qt::ApplicationActive && isVisible()) Refresh();
    });
    Refresh();
    AvailLstBx->setFocus();
}

// Rebuilds Books and the list from the folder's contents, so that row N keeps standing for
// Books[N]. The buttons that need a book are off while there is none.
void TManageAddrBookFrm::Refresh() {
    const std::string Folder = AddressBookFolder();
    QString Shown = AbfQ(Folder);
    if (Shown.endsWith(QLatin1Char('/'))) Shown.chop(1);
    FldrEdt->setText(Shown);
    SetHintIfTruncated(FldrEdt);
    if (!FolderExists(Folder)) QDir().mkdir(Shown);
    const QString Keep = AvailLstBx->currentItem() ? AvailLstBx->currentItem()->text() : QString();
    Books = AbfBooksByName(ListAddressBooks());
    if (Books.empty()) {
        AbfPlaceholder(AvailLstBx, "(No Address Books available)");
    } else {
        // A placeholder must go before the refill: with one book the counts match, and renaming in
        // place would leave the row disabled.
        if (AvailLstBx->count() > 0 && !(AvailLstBx->item(0)->flags() & Qt::ItemIsEnabled)) AvailLstBx->clear();
        AbfListAdapter Adapter{AvailLstBx};
        AbfFillNames(&Adapter, Books, Keep);
    }
    AvailLstBx->setEnabled(!Books.empty());
    EditBtn->setEnabled(!Books.empty());
    DelBtn->setEnabled(!Books.empty());
}

void TManageAddrBookFrm::ViewFldrBtnClick() {
    const std::string Folder = AddressBookFolder();
    CreateFolderTree(Folder);
    if (AddressBookFileDialogs().OpenFolder) AddressBookFileDialogs().OpenFolder(Folder);
}

void TManageAddrBookFrm::NewBtnClick() {
    const std::string Folder = AddressBookFolder();
    std::string Path = Folder + NextFreeBookName(Folder);
    while (true) {
        if (!AddressBookFileDialogs().ChooseNewBook || !AddressBookFileDialogs().ChooseNewBook(Path)) return;
        // The name ends in .txt whatever was typed, and the test below lets only books in the
        // assigned folder through. Otherwise the dialog opens again with the last choice.
        Path = RemoveFileExt(Path) + ".txt";
        if (SameTextIgnoreCase(ExtractFilePath(Path), Folder)) break;
        std::string Shown = Folder;
        if (Shown.size() > 1) Shown.pop_back();
        ShowInfoBoxFmt("All Address Books should be saved to their assigned folder:\r\"%s\"", Shown);
    }
    // An empty list of entries creates the file. Only after Refresh is the new path in Books, so
    // the row to select is looked up there.
    if (!WriteAddressBook(Path, {})) return;
    Refresh();
    for (size_t I = 0; I < Books.size(); ++I)
        if (Books[I] == Path) AvailLstBx->setCurrentRow(int(I));
}

void TManageAddrBookFrm::EditBtnClick() {
    const int Row = AvailLstBx->currentRow();
    if (Books.empty() || Row < 0 || size_t(Row) >= Books.size()) return;
    EditAddressBook(Books[size_t(Row)]);
    Refresh();
}

void TManageAddrBookFrm::DelBtnClick() {
    const int Row = AvailLstBx->currentRow();
    if (Books.empty() || Row < 0 || size_t(Row) >= Books.size()) return;
    if (ShowMessageBox("Are you sure that you want to delete the selected Address Book?", mkConfirmation, mbsYesNo) !=
        mrYes)
        return;
    const std::string Book = Books[size_t(Row)];
    // The book stays where it is when the trash does not take it.
    if (!DeleteToRecycleBin(Book)) ShowErrorBoxFmt("Cannot move \"%s\" to the trash.", Book);
    AvailLstBx->clear();
    Refresh();
    // After a deletion the same row holds the next book, or the new last one when the last went:
    // deleting row 2 of three books gives min(2, 1) = 1.
    if (!Books.empty()) AvailLstBx->setCurrentRow(std::min(Row, int(Books.size()) - 1));
}

void ShowManageAddrBooks() {
    // The earlier value is put back rather than false, so a nested call does not end the outer
    // one's state. The inner block destroys the form first.
    const bool Was = AbfManaging;
    AbfManaging = true;
    {
        TManageAddrBookFrm Form(QApplication::activeWindow());
        Form.ShowModal();
    }
    AbfManaging = Was;
}

// ---------------------------------------------------------------------------
// New Address / Modify Address

TEditAddrForm::TEditAddrForm(bool WithBookChoice, QWidget* Owner)
    : TStdDlgForm(Owner, 401, 224), FWithBookChoice(WithBookChoice) {
    // All controls are built as if the book box were shown; without a choice of book the panel is
    // hidden and the rest moves up by its height.
    BookPanel = new QWidget(this);
    BookPanel->setGeometry(AbfRect(0, 0, 401, 44));
    auto* BookLbl = new QLabel(QStringLiteral("Address &Book:"), BookPanel);
    BookLbl->setGeometry(AbfRect(8, 11, 90, 16));
    BookCmbBx = new QComboBox(BookPanel);
    BookCmbBx->setGeometry(AbfRect(100, 8, 293, 22));
    BookLbl->setBuddy(BookCmbBx);
    auto* Bevel = new QFrame(BookPanel);
    Bevel->setFrameShape(QFrame::HLine);
    Bevel->setFrameShadow(QFrame::Sunken);
    Bevel->setGeometry(AbfRect(8, 38, 385, 2));
    AddrPanel = new QWidget(this);
    AddrPanel->setGeometry(AbfRect(0, 44, 401, 148));
    QFont Bold = font();
    Bold.setBold(true);
    auto* TitleLbl = new QLabel(QStringLiteral("Address &Title"), AddrPanel);
    TitleLbl->setFont(Bold);
    TitleLbl->setGeometry(AbfRect(8, 4, 200, 16));
    AddrNameEdt = new QLineEdit(AddrPanel);
    AddrNameEdt->setMaxLength(int(MaxAddressTitle));
    AddrNameEdt->setGeometry(AbfRect(8, 22, 200, 22));
    TitleLbl->setBuddy(AddrNameEdt);
    auto* TitleHint = new QLabel(QStringLiteral("(e.g. \"John Smith\" or \"Office\")"), AddrPanel);
    TitleHint->setGeometry(AbfRect(8, 46, 200, 16));
    auto* AddrLbl = new QLabel(QStringLiteral("&Address:"), AddrPanel);
    AddrLbl->setFont(Bold);
    AddrLbl->setGeometry(AbfRect(8, 66, 200, 16));
    AddrMemo = new QPlainTextEdit(AddrPanel);
    AddrMemo->setFont(AbfArial(this));
    AddrMemo->setGeometry(AbfRect(8, 84, 200, 62));
    AbfLimitMemo(AddrMemo, int(MaxAddressText));
    AddrLbl->setBuddy(AddrMemo);
    auto* ExampleLbl = new QLabel(QStringLiteral("Example:"), AddrPanel);
    ExampleLbl->setGeometry(AbfRect(224, 66, 160, 16));
    auto* Example = new QLabel(QStringLiteral("John Smith\n12 Harbour Road\nPortsmouth, NH 03801\nUnited States"),
                               AddrPanel);
    Example->setFont(AbfArial(this));
    Example->setGeometry(AbfRect(224, 84, 170, 62));
    Example->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (FWithBookChoice) {
        FillBookCombo();
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState State) {
            if (State == Qt::ApplicationActive && isVisible()) FillBookCombo();
        });
    } else {
        BookPanel->hide();
        AddrPanel->move(0, 0);
        setFixedSize(width(), height() - BookPanel->height());
        Buttons->CreateButtons();
    }
}

// Lists the books and lets the OK button be used only when there is a book to receive the address.
// A disabled box means that it shows the placeholder.
void TEditAddrForm::FillBookCombo() {
    const QString Keep = BookCmbBx->currentText();
    Books = AbfBooksByName(ListAddressBooks());
    TDlgButton* Ok = Buttons->Buttons[0];
    if (Books.empty()) {
        BookCmbBx->clear();
        BookCmbBx->addItem(QStringLiteral("(No Address Books available)"));
        BookCmbBx->setEnabled(false);
        if (Ok) Ok->setEnabled(false);
        return;
    }
    if (!BookCmbBx->isEnabled()) BookCmbBx->clear();
    AbfFillNames(BookCmbBx, Books, Keep);
    BookCmbBx->setEnabled(true);
    if (Ok) Ok->setEnabled(true);
}

// Joins the memo's lines with CRLF and gives each blank line but the last a single space: the
// lines "A", "", "B" become A, CRLF, space, CRLF, B. An empty last line stays empty.
WideString TEditAddrForm::AddressText() const {
    QStringList Lines = AddrMemo->toPlainText().split(QLatin1Char('\n'));
    for (int I = 0; I + 1 < Lines.size(); ++I)
        if (Lines[I].isEmpty()) Lines[I] = QStringLiteral(" ");
    return QStringToWide(Lines.join(QStringLiteral("\r\n")));
}

void TEditAddrForm::ButtonClick(QObject* Sender) {
    // Button 1 leaves without checks. For the other, a failed check sets mrNone, so ShowModal does
    // not return mrOk and the user can correct the field.
    if (IsDlgButton(Sender, 1)) return;
    if (AddrNameEdt->text().isEmpty()) {
        ShowInfoBox("Please specify address title.");
        AddrNameEdt->setFocus();
        SetModalResult(mrNone);
        return;
    }
    if (AddrMemo->toPlainText().remove(QLatin1Char('\n')).isEmpty()) {
        ShowInfoBox("Please specify address.");
        AddrMemo->setFocus();
        SetModalResult(mrNone);
        return;
    }
    SetModalResult(mrOk);
}

// Title and Address carry the starting values in and the edited ones out, and stay as they were
// when the user cancels. A null BookPath hides the choice of a book.
bool ShowEditAddressDialog(WideString& Title, WideString& Address, std::string* BookPath) {
    TEditAddrForm Form(BookPath != nullptr, QApplication::activeWindow());
    Form.setWindowTitle(Title.empty() ? QStringLiteral("New Address") : QStringLiteral("Modify Address"));
    Form.AddrNameEdt->setText(WideToQString(Title));
    Form.AddrMemo->setPlainText(AbfMemoText(Address));
    Form.AddrNameEdt->setFocus();
    if (Form.ShowModal() != mrOk) return false;
    Title = QStringToWide(Form.AddrNameEdt->text());
    Address = Form.AddressText();
    if (BookPath) {
        // The placeholder has index 0 but no path in Books, so the index is checked before use.
        const int At = Form.BookCmbBx->currentIndex();
        if (At < 0 || size_t(At) >= Form.Books.size()) return false;
        *BookPath = Form.Books[size_t(At)];
    }
    return true;
}

// ---------------------------------------------------------------------------
// Edit Address Book and the chooser

TEditAddrBookFrm::TEditAddrBookFrm(bool ChooseMode, bool Several, const std::string& Book, const std::string& Excluded,
                                   QWidget* Owner)
    : TStdDlgForm(Owner, 519, 280), FChooseMode(ChooseMode), FSeveral(Several), FExcluded(Excluded) {
    // CurrentBook is set first because ReloadBooks, called below, uses its name to pick the box's
    // first choice.
    CurrentBook = Book;
    BookPanel = new QWidget(this);
    BookPanel->setGeometry(AbfRect(0, 0, 519, 44));
    auto* BookLbl = new QLabel(QStringLiteral("Address &Book:"), BookPanel);
    BookLbl->setGeometry(AbfRect(8, 11, 90, 16));
    BookCmbBx = new QComboBox(BookPanel);
    BookCmbBx->setGeometry(AbfRect(100, 8, 260, 22));
    BookLbl->setBuddy(BookCmbBx);
    auto* Bevel = new QFrame(BookPanel);
    Bevel->setFrameShape(QFrame::HLine);
    Bevel->setFrameShadow(QFrame::Sunken);
    Bevel->setGeometry(AbfRect(8, 38, 503, 2));
    auto* AddrPanel = new QWidget(this);
    AddrPanel->setGeometry(AbfRect(0, 44, 519, 196));
    auto* AddrLbl = new QLabel(QStringLiteral("&Addresses:"), AddrPanel);
    AddrLbl->setGeometry(AbfRect(8, 4, 200, 16));
    AddrLstBx = new QListWidget(AddrPanel);
    AddrLstBx->setGeometry(AbfRect(8, 22, 200, 134));
    AddrLbl->setBuddy(AddrLstBx);
    HintLbl = new QLabel(QStringLiteral("Hold Ctrl then click addresses to make multiple selections. Press Ctrl+A to "
                                        "select all addresses."),
                         AddrPanel);
    HintLbl->setWordWrap(true);
    HintLbl->setGeometry(AbfRect(8, 158, 200, 34));
    auto* MemoLbl = new QLabel(QStringLiteral("&Selected Address:"), AddrPanel);
    MemoLbl->setGeometry(AbfRect(216, 4, 200, 16));
    AddrMemo = new QPlainTextEdit(AddrPanel);
    AddrMemo->setReadOnly(true);
    AddrMemo->setFont(AbfArial(this));
    AddrMemo->setBackgroundRole(QPalette::Button);
    AddrMemo->setGeometry(AbfRect(216, 22, 200, 100));
    MemoLbl->setBuddy(AddrMemo);
    NewBtn = new QPushButton(QStringLiteral("&New..."), AddrPanel);
    NewBtn->setGeometry(AbfRect(424, 22, 87, 24));
    EditBtn = new QPushButton(QStringLiteral("&Modify..."), AddrPanel);
    EditBtn->setGeometry(AbfRect(424, 52, 87, 24));
    DelBtn = new QPushButton(QStringLiteral("&Delete"), AddrPanel);
    DelBtn->setGeometry(AbfRect(424, 82, 87, 24));
    AddBtn = new QPushButton(QStringLiteral("Import Addresses"), AddrPanel);
    AddBtn->setGeometry(AbfRect(216, 132, 120, 24));
    AddPopupMenu = new QMenu(this);
    QAction* FromBook = AddPopupMenu->addAction(QStringLiteral("From another &Quenvale Address Book..."));
    QAction* FromCsv = AddPopupMenu->addAction(QStringLiteral("From a CSV file..."));
    auto* Bevel2 = new QFrame(this);
    Bevel2->setFrameShape(QFrame::HLine);
    Bevel2->setFrameShadow(QFrame::Sunken);
    Bevel2->setGeometry(AbfRect(8, 242, 503, 2));
    EditMailListBtn = new QPushButton(QStringLiteral("&Manage Address Books..."), this);
    EditMailListBtn->setGeometry(AbfRect(8, 250, 160, 24));

    connect(BookCmbBx, &QComboBox::currentIndexChanged, this, [this] { BookCmbBxChange(); });
    connect(AddrLstBx, &QListWidget::itemSelectionChanged, this, [this] { UpdateAddressList(); });
    connect(AddrLstBx, &QListWidget::currentRowChanged, this, [this] { UpdateAddressList(); });
    connect(AddrLstBx, &QListWidget::itemDoubleClicked, this, [this] {
        if (FChooseMode) {
            if (TDlgButton* Ok = Buttons->Buttons[0]; Ok && Ok->isEnabled()) Ok->click();
        } else {
            EditBtnClick();
        }
    });
    connect(NewBtn, &QPushButton::clicked, this, [this] { NewBtnClick(); });
    connect(EditBtn, &QPushButton::clicked, this, [this] { EditBtnClick(); });
    connect(DelBtn, &QPushButton::clicked, this, [this] { DelBtnClick(); });
    connect(AddBtn, &QPushButton::clicked, this,
            [this] { AddPopupMenu->popup(AddBtn->mapToGlobal(QPoint(0, AddBtn->height()))); });
    connect(FromBook, &QAction::triggered, this, [this] { ImportFromBook(); });
    connect(FromCsv, &QAction::triggered, this, [this] { ImportFromCsv(); });
    connect(EditMailListBtn, &QPushButton::clicked, this, [this] { EditMailListBtnClick(); });

    if (FChooseMode) {
        setWindowTitle(FSeveral ? QStringLiteral("Choose Addresses") : QStringLiteral("Choose Address From Address Book"));
    } else {
        setWindowTitle(AbfQ(FormatMessage("Edit Address Book - %s", AddressBookName(Book))));
        // The editor works on one book, so the book panel is hidden and everything beneath moves
        // up by its height, which a hidden widget keeps.
        BookPanel->hide();
        AddrPanel->move(0, 0);
        Bevel2->move(Bevel2->x(), Bevel2->y() - BookPanel->height());
        EditMailListBtn->move(EditMailListBtn->x(), EditMailListBtn->y() - BookPanel->height());
        setFixedSize(width(), height() - BookPanel->height());
        Buttons->CreateButtons();
    }
    if (FSeveral) {
        AddrLstBx->setSelectionMode(QAbstractItemView::ExtendedSelection);
    } else {
        HintLbl->hide();
        const int Item = AddrLstBx->fontMetrics().height() + 2;
        AddrLstBx->resize(AddrLstBx->width(), AddrLstBx->height() + 2 * Item);
    }
    for (QWidget* W : {static_cast<QWidget*>(NewBtn), static_cast<QWidget*>(EditBtn), static_cast<QWidget*>(DelBtn),
                       static_cast<QWidget*>(AddBtn)})
        W->setVisible(!FChooseMode);
    EditMailListBtn->setVisible(!AbfManaging);
    // The list is filled only now, when the signals are connected and the mode is set: ReloadBooks
    // reads the entries, UpdateAddressList shows them, and SelectAlone needs the filled rows.
    ReloadBooks();
    // The import button under the memo is hidden in the chooser, so the memo can match the list,
    // whose height was settled above.
    if (FChooseMode) AddrMemo->resize(AddrMemo->width(), AddrLstBx->height());
    UpdateAddressList();
    if (FChooseMode && !Entries.empty()) SelectAlone(Utf8ToWide(Options.Internal.Envelopes.LastAddr));
    AddrLstBx->setFocus();
}

// Lists the books again without the excluded one and reads the current book's entries from its
// file in place of those in memory. The address list is left empty, so UpdateAddressList must
// follow.
void TEditAddrBookFrm::ReloadBooks() {
    FUpdating = true;
    BookPaths = ListAddressBooks();
    BookPaths.erase(std::remove(BookPaths.begin(), BookPaths.end(), FExcluded), BookPaths.end());
    if (!BookPaths.empty()) {
        // On the first run, or after a placeholder, the box shows no real book, so CurrentBook
        // says which to keep. If that book is gone the first one is taken, and CurrentBook follows
        // the box.
        const QString Keep = BookCmbBx->count() == 0 || !BookCmbBx->isEnabled() ? AbfQ(AddressBookName(CurrentBook))
                                                                                 : BookCmbBx->currentText();
        if (!BookCmbBx->isEnabled()) BookCmbBx->clear();
        AbfFillNames(BookCmbBx, BookPaths, Keep);
        BookCmbBx->setEnabled(true);
        CurrentBook = BookPaths[size_t(std::max(0, BookCmbBx->currentIndex()))];
    } else {
        BookCmbBx->clear();
        BookCmbBx->addItem(QStringLiteral("(No Address Books available)"));
        BookCmbBx->setEnabled(false);
        CurrentBook.clear();
    }
    Entries.clear();
    if (!CurrentBook.empty()) ReadAddressBook(CurrentBook, Entries);
    AddrLstBx->clear();
    FUpdating = false;
}

void TEditAddrBookFrm::BookCmbBxChange() {
    if (FUpdating) return;
    const int At = BookCmbBx->currentIndex();
    if (At < 0 || size_t(At) >= BookPaths.size()) return;
    CurrentBook = BookPaths[size_t(At)];
    Entries.clear();
    ReadAddressBook(CurrentBook, Entries);
    FUpdating = true;
    // Emptied so that UpdateAddressList builds new rows; for a book with as many entries it would
    // otherwise rename the rows in place and keep the old selection. The flag holds back the
    // signals of clear.
    AddrLstBx->clear();
    FUpdating = false;
    UpdateAddressList();
}

std::vector<int> TEditAddrBookFrm::SelectedRows() const {
    std::vector<int> Rows;
    if (Entries.empty()) return Rows;
    for (int I = 0; I < AddrLstBx->count(); ++I)
        if (AddrLstBx->item(I)->isSelected()) Rows.push_back(I);
    // A row can be current without being selected, because UpdateAddressList sets it with
    // NoUpdate; a single-choice list then counts it as chosen. Rows come out in ascending order,
    // which DelBtnClick relies on.
    if (!FSeveral && Rows.empty() && AddrLstBx->currentRow() >= 0) Rows.push_back(AddrLstBx->currentRow());
    return Rows;
}

// Brings the list, memo and buttons into line with Entries and the selection. Its own changes to
// the list raise the signals that call it, so the flag stops it from entering itself.
void TEditAddrBookFrm::UpdateAddressList() {
    if (FUpdating) return;
    FUpdating = true;
    TDlgButton* Ok = Buttons->Buttons[0];
    if (!Entries.empty()) {
        const bool Placeholder = AddrLstBx->count() > 0 && !(AddrLstBx->item(0)->flags() & Qt::ItemIsEnabled);
        // Equal counts mean the rows can be renamed and the selection kept. A placeholder is no
        // such row, even when there is one entry.
        if (!Placeholder && AddrLstBx->count() == int(Entries.size())) {
            for (size_t I = 0; I < Entries.size(); ++I) AddrLstBx->item(int(I))->setText(WideToQString(Entries[I].Title));
            // An update never leaves a multiple-choice list without a selection: it takes the only
            // entry, or the first when nothing is selected.
            if (FSeveral && (Entries.size() == 1 || AddrLstBx->selectedItems().isEmpty())) {
                AddrLstBx->clearSelection();
                AddrLstBx->item(0)->setSelected(true);
            }
        } else {
            AddrLstBx->clear();
            for (const TEnvAddress& Entry : Entries) AddrLstBx->addItem(WideToQString(Entry.Title));
            if (FSeveral) AddrLstBx->item(0)->setSelected(true);
        }
        if (AddrLstBx->currentRow() < 0) AddrLstBx->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        const bool One = !FSeveral || AddrLstBx->selectedItems().size() == 1;
        // Ctrl+click can leave the current row on an item it has just deselected. With rows 1 and
        // 3 selected, Ctrl+click on 3 leaves 3 current but only 1 selected, and the memo must show
        // row 1.
        const int Current = FSeveral && One ? AddrLstBx->row(AddrLstBx->selectedItems().front()) : AddrLstBx->currentRow();
        AddrMemo->setPlainText(One && Current >= 0 ? AbfMemoText(Entries[size_t(Current)].Address) : QString());
        AddrMemo->setEnabled(One);
        EditBtn->setEnabled(One);
        DelBtn->setEnabled(true);
        if (Ok) Ok->setEnabled(true);
    } else {
        AbfPlaceholder(AddrLstBx, CurrentBook.empty() && BookPaths.empty() ? "(No Address Books available)"
                                                                           : "(No Addresses in this Address Book)");
        AddrMemo->clear();
        AddrMemo->setEnabled(false);
        EditBtn->setEnabled(false);
        DelBtn->setEnabled(false);
        // A book may be saved with no entries, but the chooser would have nothing to return.
        if (Ok) Ok->setEnabled(!FChooseMode);
    }
    FUpdating = false;
}

// Selects the first entry with exactly this title and nothing else. Without a match the chooser
// takes the first row and the editor the last. The rows must already match Entries, so callers run
// UpdateAddressList first.
void TEditAddrBookFrm::SelectAlone(const WideString& Title) {
    if (Entries.empty()) return;
    int Row = int(Entries.size()) - 1;
    bool Found = false;
    for (size_t I = 0; I < Entries.size() && !Found; ++I)
        if (Entries[I].Title == Title) {
            Row = int(I);
            Found = true;
        }
    if (!Found && FChooseMode) Row = 0;
    FUpdating = true;
    AddrLstBx->clearSelection();
    AddrLstBx->setCurrentRow(Row);
    AddrLstBx->item(Row)->setSelected(true);
    FUpdating = false;
    UpdateAddressList();
}

namespace {

// The title an entry bears after normalising: its own when it repeated an
// entry, else the numbered one given to it (same address, same base title).
WideString AbfTitleAfterNormalising(const TAddressList& Entries, const WideString& Title, const WideString& Address) {
    const uint32_t Lang = GetUserDefaultLangID();
    // The address is compared as well, so an entry with the same title but another address is not
    // picked.
    for (const TEnvAddress& E : Entries)
        if (SameAddressText(E.Address, Address) && CompareStringInLanguage(Lang, E.Title, Title, true) == 0)
            return E.Title;
    // An entry given a numbered title no longer matches by its full title, so base titles are
    // compared.
    const WideString Base = AddressBaseTitle(Title);
    for (const TEnvAddress& E : Entries)
        if (SameAddressText(E.Address, Address) && CompareStringInLanguage(Lang, AddressBaseTitle(E.Title), Base, true) == 0)
            return E.Title;
    return Title;
}

} // namespace

void TEditAddrBookFrm::NewBtnClick() {
    WideString Title, Address;
    if (!ShowEditAddressDialog(Title, Address, nullptr)) return;
    // Only Entries changes here; EditAddressBook writes the file after OK. Normalising may rename
    // or merge the entry, so it is found again by title and address rather than by row.
    Entries.push_back({Title, Address});
    NormaliseAddressList(Entries);
    UpdateAddressList();
    SelectAlone(AbfTitleAfterNormalising(Entries, Title, Address));
}

void TEditAddrBookFrm::EditBtnClick() {
    // Ctrl- and Shift-clicks only change the selection.
    if (QApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) return;
    const std::vector<int> Rows = SelectedRows();
    // With several or no rows selected in a multiple-choice list there is no single entry to edit,
    // which -1 stands for.
    const int Row = Rows.size() == 1 ? Rows.front() : (FSeveral ? -1 : AddrLstBx->currentRow());
    if (Row < 0 || size_t(Row) >= Entries.size()) return;
    WideString Title = Entries[size_t(Row)].Title, Address = Entries[size_t(Row)].Address;
    if (!ShowEditAddressDialog(Title, Address, nullptr)) return;
    Entries[size_t(Row)] = {Title, Address};
    NormaliseAddressList(Entries);
    UpdateAddressList();
    SelectAlone(AbfTitleAfterNormalising(Entries, Title, Address));
}

void TEditAddrBookFrm::DelBtnClick() {
    const std::vector<int> Rows = SelectedRows();
    if (Rows.empty()) return;
    if (ShowOptionalMessageBox(OptionalMessages[21].Text, mkConfirmation, 21) != mrYes) return;
    // Erased from the highest row down, so the rows still to go keep their numbers. Removing rows
    // 1 and 3 of five takes 3, then 1; row 1 then holds what was row 2 and is selected.
    for (auto It = Rows.rbegin(); It != Rows.rend(); ++It) Entries.erase(Entries.begin() + *It);
    UpdateAddressList();
    if (Entries.empty()) return;
    const size_t At = std::min(size_t(Rows.front()), Entries.size() - 1);
    SelectAlone(Entries[At].Title);
}

void TEditAddrBookFrm::ImportFromBook() {
    // A single book is taken to be the one being edited, which leaves nothing to import from.
    if (ListAddressBooks().size() == 1) {
        ShowInfoBox("No other Quenvale Address Book is available. Note that you can only import addresses from "
                    "proprietary Quenvale Address Books.");
        return;
    }
    TAddressList Chosen;
    if (!ChooseAddresses(CurrentBook, Chosen, true)) return;
    for (TEnvAddress& E : Chosen) Entries.push_back(std::move(E));
    NormaliseAddressList(Entries);
    UpdateAddressList();
    if (!Entries.empty()) SelectAlone(Entries.back().Title);
}

void TEditAddrBookFrm::ImportFromCsv() {
    std::string Path;
    if (!AddressBookFileDialogs().ChooseCsvFile || !AddressBookFileDialogs().ChooseCsvFile(Path)) return;
    TAddressList Imported;
    if (!ImportAddressesFromCSV(Path, Imported) || Imported.empty()) return;
    // Counted before normalising, so the message gives the addresses read from the file, even if
    // some repeat entries already in the book.
    const size_t Count = Imported.size();
    for (TEnvAddress& E : Imported) Entries.push_back(std::move(E));
    NormaliseAddressList(Entries);
    UpdateAddressList();
    SelectAlone(Entries.back().Title);
    ShowInfoBox(FormatMessage("Imported %d address(es).", std::to_string(Count)));
}

void TEditAddrBookFrm::EditMailListBtnClick() {
    ShowManageAddrBooks();
    ReloadBooks();
    UpdateAddressList();
}

void TEditAddrBookFrm::keyPressEvent(QKeyEvent* Event) {
    // Only Ctrl+A with no other modifier is handled, and it is swallowed even when nothing can be
    // selected. The flag turns the selection signals into one update.
    if (Event->key() == Qt::Key_A && Event->modifiers() == Qt::ControlModifier) {
        if (FSeveral && !Entries.empty()) {
            FUpdating = true;
            AddrLstBx->selectAll();
            FUpdating = false;
            UpdateAddressList();
        }
        return;
    }
    TStdDlgForm::keyPressEvent(Event);
}

void EditAddressBook(const std::string& BookPath) {
    // Cancelling drops the edits, since the form changed only its own Entries. The form's
    // CurrentBook is empty when it found no book to list, and the path given is used then.
    TEditAddrBookFrm Form(false, true, BookPath, std::string(), QApplication::activeWindow());
    if (Form.ShowModal() != mrOk) return;
    WriteAddressBook(Form.CurrentBook.empty() ? BookPath : Form.CurrentBook, Form.Entries);
}

bool ChooseAddresses(const std::string& ExcludedBook, TAddressList& Result, bool Several) {
    TEditAddrBookFrm Form(true, Several, Options.Internal.Envelopes.LastAddrBook, ExcludedBook,
                          QApplication::activeWindow());
    // Result and the remembered choices change only on OK. Entries are copied out in list order
    // while the form still exists.
    if (Form.ShowModal() != mrOk) return false;
    Result.clear();
    for (int Row : Form.SelectedRows()) Result.push_back(Form.Entries[size_t(Row)]);
    Options.Internal.Envelopes.LastAddrBook = Form.CurrentBook;
    // With several addresses chosen the earlier LastAddr stays. The form's constructor selects
    // this title when the chooser opens next.
    if (Result.size() == 1) Options.Internal.Envelopes.LastAddr = WideToUtf8(Result.front().Title);
    return true;
}

void OfferToAddAddressToBook(const WideString& Address) {
    if (AddressInAnyBook(Address)) return;
    if (ShowOptionalMessageBox(FormatMessage(OptionalMessages[13].Text, WideToUtf8(Address)), mkConfirmation, 13) !=
        mrYes)
        return;
    CheckAddressBooksExist();
    // Without a book there is nowhere to put the address, so the offer ends here.
    if (ListAddressBooks().empty()) return;
    // The first line serves as the title: "John Smith", CRLF, "12 Harbour Road" gives "John
    // Smith". Without a CRLF, find returns npos and the whole address is taken.
    WideString Title = Address.substr(0, Address.find(u"\r\n"));
    WideString Text = Address;
    std::string Book;
    if (!ShowEditAddressDialog(Title, Text, &Book)) return;
    TAddressList Entries;
    // The whole book is read and written back, as WriteAddressBook takes the full list of entries.
    ReadAddressBook(Book, Entries);
    // The memo's limit counts a line break as one character, but AddressText makes it two, so text
    // within the limit there can still be too long here.
    Entries.push_back({CutAddressText(Title, MaxAddressTitle), CutAddressText(Text, MaxAddressText)});
    NormaliseAddressList(Entries);
    WriteAddressBook(Book, Entries);
}

} // namespace qv
