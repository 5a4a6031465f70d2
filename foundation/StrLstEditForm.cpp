/*
 * Lets the user edit a list of strings whose only working copy is the list widget: changes go
 * straight into it, and Items reads it back for saving, searching and the final result. The value
 * to add comes from an edit or, with predefined values, from a combo box. Handlers that change the
 * list or the value finish with UpdateButtons, which works out afresh what may be pressed.
 * ButtonClick relies on that, as it takes an enabled Add button to mean a value not yet added.
 */
#include "foundation/StrLstEditForm.h"
#include "foundation/Units.h"

#include "foundation/CommonDlg.h"
#include "foundation/ControlsW.h"
#include "foundation/ScrollControlsW.h"
#include "platform/Exception.h"
#include "platform/WinApi.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <fstream>

namespace qv {

namespace {

// Lengths of the design, scaled to the interface font.
QRect ListEditorRect(int X, int Y, int W, int H) { return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H)); }

} // namespace

// The predefined values are copied into the combo box here; afterwards the methods only test the
// pointer for null to tell the two modes apart.
TStrLstEditForm::TStrLstEditForm(QWidget* Owner, const std::vector<std::string>& Strings,
                                 const std::vector<std::string>* PredefinedValues, const std::string& Caption,
                                 const std::string& LabelText, int32_t Topic, bool ShowLoadSave, TStringCheck Check,
                                 std::function<bool()> Closing, const std::function<void(TStrLstEditForm*)>& SetupHook)
    : TStdDlgForm(Owner, 294, 222), Predefined(PredefinedValues), ItemCheck(std::move(Check)),
      CloseCheck(std::move(Closing)) {
    QFont Arial(QStringLiteral("Arial"));
    MainLbl = new QLabel(this);
    MainLbl->setGeometry(ListEditorRect(10, 8, 170, 15));
    StrEdt = new TEditW(this);
    StrEdt->setGeometry(ListEditorRect(10, 25, 170, 21));
    StrEdt->setFont(Arial);
    PredefCmbBx = new TAdvComboBox(this);
    // Takes the same place as the edit; the mode decides below which of the two is shown.
    PredefCmbBx->setGeometry(ListEditorRect(10, 25, 170, 21));
    PredefCmbBx->setFont(Arial);
    StrLstBx = new QListWidget(this);
    StrLstBx->setGeometry(ListEditorRect(10, 47, 170, 144));
    StrLstBx->setFont(Arial);
    StrLstBx->setUniformItemSizes(true);
    auto MakeButton = [this](const char* Text, int Y) {
        auto* Button = new QPushButton(QString::fromLatin1(Text), this);
        Button->setGeometry(ListEditorRect(190, Y, 95, 23));
        // An auto-default button in a Qt dialog can be pressed by Enter; with this off, Enter does
        // not add or delete by surprise.
        Button->setAutoDefault(false);
        return Button;
    };
    AddBtn = MakeButton("&Add", 25);
    DelBtn = MakeButton("&Delete", 52);
    DelAllBtn = MakeButton("D&elete All", 79);
    LoadBtn = MakeButton("Load From File...", 120);
    SaveBtn = MakeButton("Save To File...", 147);

    OpenDlg = new TOpenDialog(this);
    OpenDlg->DefaultExt = "txt";
    OpenDlg->Filter = "Text files (*.txt)|*.txt|All files (*.*)|*.*";
    OpenDlg->Options = ofPathMustExist | ofFileMustExist;
    OpenDlg->Title = "Load From File";
    SaveDlg = new TSaveDialog(this);
    SaveDlg->DefaultExt = "txt";
    SaveDlg->Filter = "Text files (*.txt)|*.txt";
    SaveDlg->Options = ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofNoReadOnlyReturn;
    SaveDlg->Title = "Save To File";

    SetHelpTopic(Topic);
    if (!Predefined) {
        StrEdt->show();
        PredefCmbBx->hide();
        MainLbl->setBuddy(StrEdt);
        // The navigation keys in the edit move the list's selection.
        StrEdt->installEventFilter(this);
    } else {
        for (const std::string& Value : *Predefined) PredefCmbBx->addItem(QString::fromStdString(Value));
        // Qt selects the first item added to an empty combo box. Resetting to -1 makes Value
        // return an empty string until the user chooses.
        PredefCmbBx->setCurrentIndex(-1);
        PredefCmbBx->show();
        StrEdt->hide();
        MainLbl->setBuddy(PredefCmbBx);
    }
    SetItems(Strings);
    UpdateButtons();
    if (StrLstBx->count() > 0) {
        StrLstBx->setCurrentRow(-1);
        StrLstBxClick();
    }
    // Must follow StrLstBxClick, which blanks the edit when no row is selected.
    StrEdt->setText(QString::fromStdString(StringListInitialText));
    // The hook finds the controls filled, but the caption, label and visibility of Load and Save
    // are set after it and override what it did to them.
    if (SetupHook) SetupHook(this);
    setWindowTitle(QString::fromStdString(Caption));
    MainLbl->setText(QString::fromStdString(LabelText));
    LoadBtn->setVisible(ShowLoadSave);
    SaveBtn->setVisible(ShowLoadSave);

    // Connected only now, so filling the controls above raised no handlers; the UpdateButtons call
    // at the end makes up for it.
    QObject::connect(StrEdt, &QLineEdit::textChanged, this, [this] {
        if (EventsEnabled) UpdateButtons();
    });
    QObject::connect(PredefCmbBx, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        if (EventsEnabled) UpdateButtons();
    });
    // Only real clicks arrive here. Code that moves the selection with setCurrentRow must call
    // StrLstBxClick itself if the edit is to follow.
    QObject::connect(StrLstBx, &QListWidget::itemClicked, this, [this] { StrLstBxClick(); });
    QObject::connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    QObject::connect(DelBtn, &QPushButton::clicked, this, [this] { DelBtnClick(); });
    QObject::connect(DelAllBtn, &QPushButton::clicked, this, [this] { DelAllBtnClick(); });
    QObject::connect(LoadBtn, &QPushButton::clicked, this, [this] { LoadBtnClick(); });
    QObject::connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    UpdateButtons();
    CenterWindowOnWorkArea(this);
}

std::vector<std::string> TStrLstEditForm::Items() const {
    std::vector<std::string> Result;
    for (int I = 0; I < StrLstBx->count(); ++I) Result.push_back(StrLstBx->item(I)->text().toStdString());
    return Result;
}

std::string TStrLstEditForm::Value() const {
    if (Predefined) return PredefCmbBx->currentIndex() >= 0 ? PredefCmbBx->currentText().toStdString() : std::string();
    return StrEdt->text().toStdString();
}

// Replaces the whole list. Duplicates are kept, and strings that compare equal stay in their
// incoming order.
void TStrLstEditForm::SetItems(const std::vector<std::string>& NewItems) {
    std::vector<std::string> Sorted = NewItems;
    std::stable_sort(Sorted.begin(), Sorted.end(), StringListLess);
    StrLstBx->clear();
    for (const std::string& Item : Sorted) StrLstBx->addItem(QString::fromStdString(Item));
}

// The binary search needs the list in StringListLess order, which SetItems establishes and this
// insertion preserves. An item goes after those equal to it: if b sorts between a and c, adding it
// to {a, c} returns row 1.
int TStrLstEditForm::AddSorted(const std::string& Item) {
    std::vector<std::string> Current = Items();
    int At = int(std::upper_bound(Current.begin(), Current.end(), Item, StringListLess) - Current.begin());
    StrLstBx->insertItem(At, QString::fromStdString(Item));
    return At;
}

// Compares the exact text, so strings differing only in case count as different items whatever the
// sort order makes of them.
int TStrLstEditForm::IndexOfExact(const std::string& Item) const {
    for (int I = 0; I < StrLstBx->count(); ++I)
        if (StrLstBx->item(I)->text().toStdString() == Item) return I;
    return -1;
}

// Probes a point just inside the view's corner; with no item there the index is invalid and the
// row is -1.
int TStrLstEditForm::TopRow() const { return StrLstBx->indexAt(QPoint(2, 2)).row(); }

// Moves the view only, not the selection; without a match the view stays where it is.
void TStrLstEditForm::ScrollToTyped() {
    int Row = FirstItemStartingWith(Items(), StrEdt->text().toStdString());
    if (Row >= 0) StrLstBx->scrollToItem(StrLstBx->item(Row), QAbstractItemView::PositionAtTop);
}

// Events are off meanwhile so that nothing done here calls it again, and the former state is put
// back rather than plain true. When values are typed, Add and Delete exclude each other: with {a,
// b} in the list, "a" enables Delete, "c" enables Add if ItemCheck accepts it, and an empty edit
// enables neither.
void TStrLstEditForm::UpdateButtons() {
    bool Saved = EventsEnabled;
    EventsEnabled = false;
    if (!Selecting && !Predefined) ScrollToTyped();
    std::string Text = Value();
    if (!Predefined) {
        AddBtn->setEnabled(!Text.empty() && IndexOfExact(Text) < 0 && (!ItemCheck || ItemCheck(Text)));
        DelBtn->setEnabled(IndexOfExact(Text) >= 0);
    } else {
        // Here the value to add and the item to delete are separate choices: Add follows the combo
        // box, Delete the selected row.
        AddBtn->setEnabled(PredefCmbBx->currentIndex() >= 0 && IndexOfExact(Text) < 0);
        DelBtn->setEnabled(StrLstBx->currentRow() >= 0 && StrLstBx->currentItem() && StrLstBx->currentItem()->isSelected());
    }
    DelAllBtn->setEnabled(StrLstBx->count() > 0);
    EventsEnabled = Saved;
}

void TStrLstEditForm::StrLstBxClick() {
    if (Predefined) {
        UpdateButtons();
        return;
    }
    QListWidgetItem* Current = StrLstBx->currentItem();
    // setText triggers UpdateButtons through textChanged, which would scroll the clicked row to
    // the top under the mouse; Selecting holds that back.
    Selecting = true;
    StrEdt->setText(Current && Current->isSelected() ? Current->text() : QString());
    // Called explicitly because setText emits no signal when the text is unchanged, nor is one
    // connected yet during construction.
    UpdateButtons();
    Selecting = false;
    StrEdt->setFocus();
    // With the text selected, the next key typed replaces it.
    StrEdt->selectAll();
}

void TStrLstEditForm::AddBtnClick() {
    std::string Text = Value();
    if (Text.empty() || IndexOfExact(Text) >= 0) return;
    int Row = AddSorted(Text);
    StrLstBx->setCurrentRow(Row);
    // The added value stays in the edit or combo box, but now has a match in the list, so Add goes
    // off.
    UpdateButtons();
}

void TStrLstEditForm::DelBtnClick() {
    int Row = Predefined ? StrLstBx->currentRow() : IndexOfExact(Value());
    if (Row < 0) return;
    // takeItem hands ownership to the caller, so the item must be deleted here.
    delete StrLstBx->takeItem(Row);
    // Selects the item that moved into the gap, or the new last one: deleting row 2 of 3 leaves
    // two items and selects min(2, 1) = 1.
    if (StrLstBx->count() > 0) StrLstBx->setCurrentRow(std::min(Row, StrLstBx->count() - 1));
    UpdateButtons();
}

void TStrLstEditForm::DelAllBtnClick() {
    if (ShowMessageBox("Are you sure that you want to delete all items in this list?", mkConfirmation, mbsYesNo) != mrYes)
        return;
    StrLstBx->clear();
    UpdateButtons();
}

// The file's strings replace the list rather than join it; cancelling or failing to open the file
// leaves the list as it was.
void TStrLstEditForm::LoadBtnClick() {
    OpenDlg->SetInitialDir(StringListFolder());
    OpenDlg->FileName.clear();
    if (!OpenDlg->Execute()) return;
    std::ifstream File(OpenDlg->FileName, std::ios::binary);
    if (!File) {
        ShowErrorBoxFmt("Cannot open file \"%s\".", OpenDlg->FileName);
        return;
    }
    std::vector<std::string> Lines;
    // getline splits at line feeds only, so a line from a Windows file reaches
    // CleanLoadedStringList with its carriage return still on.
    for (std::string Line; std::getline(File, Line);) Lines.push_back(Line);
    SetItems(CleanLoadedStringList(std::move(Lines), ItemCheck));
    UpdateButtons();
}

void TStrLstEditForm::SaveBtnClick() {
    SaveDlg->SetInitialDir(StringListFolder());
    SaveDlg->FileName = StringListFileName(windowTitle().toStdString());
    if (!SaveDlg->Execute()) return;
    std::string Text;
    // Each item ends with a line feed, the last included: {a, b} gives four bytes, and an empty
    // list an empty file.
    for (const std::string& Item : Items()) Text += Item + "\n";
    // This runs from a Qt signal, and exceptions must not pass through Qt's event handling, so a
    // failed write is reported here and the dialog goes on.
    try {
        WriteFileAtomic(SaveDlg->FileName, Text.data(), Text.size());
    } catch (const Exception& Failure) {
        ShowErrorBox(Failure.Message());
    }
}

void TStrLstEditForm::ButtonClick(QObject* Sender) {
    if (!IsDlgButton(Sender, 0)) return;
    // A value typed or chosen but not added would be lost without a word.
    if (AddBtn->isEnabled()) {
        std::string Question = FormatMessage(OptionalMessages[42].Text, Value());
        if (ShowOptionalMessageBox(Question, mkConfirmation, 42) != mrYes) {
            SetModalResult(mrNone);
            return;
        }
    }
    // Asked last, once the question about an unadded value is settled; a false answer keeps the
    // dialog open.
    if (CloseCheck && !CloseCheck()) SetModalResult(mrNone);
}

bool TStrLstEditForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == StrEdt && Event->type() == QEvent::KeyPress) {
        int Key = static_cast<QKeyEvent*>(Event)->key();
        int Count = StrLstBx->count();
        // With nothing selected Row is -1, so Down leads to row 0, and Up is clamped there too.
        int Row = StrLstBx->currentItem() && StrLstBx->currentItem()->isSelected() ? StrLstBx->currentRow() : -1;
        // A page is one row less than fits, keeping a row of context: a view 144 high with rows of
        // 16 moves by 8. The inner max guards the division, as sizeHintForRow gives -1 for an
        // empty list.
        int Page = std::max(1, StrLstBx->viewport()->height() / std::max(1, StrLstBx->sizeHintForRow(0)) - 1);
        int Next = Row;
        switch (Key) {
        case Qt::Key_Down: Next = Row + 1; break;
        case Qt::Key_Up: Next = Row - 1; break;
        case Qt::Key_PageDown: Next = Row + Page; break;
        case Qt::Key_PageUp: Next = Row - Page; break;
        default: return TStdDlgForm::eventFilter(Watched, Event);
        }
        if (Count > 0) {
            StrLstBx->setCurrentRow(std::clamp(Next, 0, Count - 1));
            StrLstBxClick();
        }
        // The four keys are consumed even when the list is empty, so the edit does not see them.
        return true;
    }
    return TStdDlgForm::eventFilter(Watched, Event);
}

bool EditStringList(std::vector<std::string>& Strings, const std::vector<std::string>* Predefined,
                    const std::string& Caption, const std::string& LabelText, uint16_t Language, int32_t HelpTopic,
                    bool ShowLoadSave, TStringCheck ItemCheck, std::function<bool()> CloseCheck,
                    const std::function<void(TStrLstEditForm*)>& SetupHook) {
    // Set before the form is built, because the constructor already sorts the strings and
    // evaluates the buttons.
    StringListLanguage = Language;
    TStrLstEditForm Form(nullptr, Strings, Predefined, Caption, LabelText, HelpTopic, ShowLoadSave,
                         std::move(ItemCheck), std::move(CloseCheck), SetupHook);
    if (Form.ShowModal() != mrOk) return false;
    // The result comes back in sorted order, so Strings may be reordered even if nothing was
    // edited.
    Strings = Form.Items();
    return true;
}

} // namespace qv
