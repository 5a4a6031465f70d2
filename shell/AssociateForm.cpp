/*
 * Lets the user make the program the default for a file extension, or take that back, in one modal
 * dialog. The constructor builds the controls, wires the two buttons and calls FillLists, which
 * splits the extensions between a list of those held now and a drop-down of those still on offer.
 * Each button handler asks for confirmation, changes the association and calls FillLists again, so
 * both boxes show a fresh answer and not a copy kept here. The event filter moves the default
 * button along with the focus.
 */
#include "shell/AssociateForm.h"

#include "foundation/CommonDlg.h"
#include "foundation/MsgBox.h"
#include "foundation/Units.h"
#include "shell/Associate.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

namespace qv {

namespace {

QRect AfRect(int X, int Y, int W, int H) {
    return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H));
}

// The captions below mark a line break with \r, while QLabel breaks a line at \n.
QString AfText(const char* Text) { return QString::fromUtf8(Text).replace(QLatin1Char('\r'), QLatin1Char('\n')); }

// Changes only the ASCII letters, 'A' (65) to 'a' (97); the bytes of other UTF-8 characters pass
// through untouched.
std::string AfLower(std::string Text) {
    for (char& C : Text)
        if (C >= 'A' && C <= 'Z') C = char(C + 32);
    return Text;
}

} // namespace

TAssociateForm::TAssociateForm(QWidget* Owner) : TStdDlgForm(Owner, 422, 237, "0") {
    setWindowTitle(QStringLiteral("File Associations"));
    QFont Bold = font();
    Bold.setBold(true);
    Lbl1 = new QLabel(AfText("Quenvale can be associated with any text file type.\rPlease make a selection in the drop-down "
                             "list below or type your choice of file extension, then press \"Associate\"."),
                      this);
    Lbl1->setFont(Bold);
    Lbl1->setWordWrap(true);
    Lbl1->setGeometry(AfRect(10, 8, 402, 44));
    CmbLbl = new QLabel(QStringLiteral("File &extension:"), this);
    CmbLbl->setGeometry(AfRect(10, 60, 100, 22));
    CmbBx = new QComboBox(this);
    CmbBx->setEditable(true);
    CmbBx->setInsertPolicy(QComboBox::NoInsert);
    CmbBx->setGeometry(AfRect(112, 60, 180, 22));
    CmbLbl->setBuddy(CmbBx);
    AssocBtn = new QPushButton(QStringLiteral("Associate..."), this);
    AssocBtn->setGeometry(AfRect(300, 59, 112, 24));
    Lbl2 = new QLabel(AfText("Quenvale is currently associated with the following document types.\rTo dissociate Quenvale "
                             "from any of these file extensions, please make your choice, then press \"Dissociate\"."),
                      this);
    Lbl2->setFont(Bold);
    Lbl2->setWordWrap(true);
    Lbl2->setGeometry(AfRect(10, 94, 402, 44));
    LstLbl = new QLabel(QStringLiteral("File e&xtensions:"), this);
    LstLbl->setGeometry(AfRect(10, 144, 100, 22));
    LstBx = new QListWidget(this);
    LstBx->setGeometry(AfRect(112, 144, 180, 54));
    LstLbl->setBuddy(LstBx);
    UnAssocBtn = new QPushButton(QStringLiteral("Dissociate..."), this);
    UnAssocBtn->setGeometry(AfRect(300, 143, 112, 24));
    if (TDlgButton* Close = Buttons->Buttons[0]) Close->setText(QStringLiteral("Close"));
    QObject::connect(AssocBtn, &QPushButton::clicked, this, [this] { AssocBtnClick(); });
    QObject::connect(UnAssocBtn, &QPushButton::clicked, this, [this] { UnAssocBtnClick(); });
    CmbBx->installEventFilter(this);
    // The line edit of an editable combo box is a widget of its own, so it needs the filter as
    // well as the box around it.
    if (CmbBx->lineEdit()) CmbBx->lineEdit()->installEventFilter(this);
    LstBx->installEventFilter(this);
    // Runs only now because it fills or enables LstBx, UnAssocBtn and CmbBx, which must all exist.
    FillLists();
    AssocBtn->setDefault(true);
    CenterWindowOnWorkArea(this);
}

bool TAssociateForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::FocusIn) {
        // The button next to the focused box answers Enter.
        const bool List = Watched == LstBx;
        AssocBtn->setDefault(!List);
        UnAssocBtn->setDefault(List);
    }
    return TStdDlgForm::eventFilter(Watched, Event);
}

void TAssociateForm::FillLists() {
    LstBx->clear();
    std::vector<std::string> Listed;
    for (const std::string& Extension : AssociatedExtensions()) {
        // Only a type whose default is still this program counts as associated.
        if (!ExtensionAssociatedNow(Extension)) continue;
        // Drops the leading character, so ".TXT" is shown as "TXT" and remembered as "txt"; an
        // empty extension would make substr throw.
        const std::string Name = Extension.substr(1);
        Listed.push_back(AfLower(Name));
        LstBx->addItem(QString::fromStdString(Name));
    }
    // A current row gives the Dissociate button something to act on from the start; with an empty
    // list, both the list and its button are disabled.
    if (LstBx->count() > 0) LstBx->setCurrentRow(0);
    LstBx->setEnabled(LstBx->count() > 0);
    UnAssocBtn->setEnabled(LstBx->count() > 0);
    // Clearing the box also wipes its edit text, and the first item added becomes the current one,
    // so the user's text is saved here and put back last.
    const QString Typed = CmbBx->currentText();
    CmbBx->clear();
    // The search compares exact bytes, so a candidate is held back only if it is spelled in lower
    // case without the dot, as in Listed.
    for (const std::string& Extension : AssociableExtensions())
        if (std::find(Listed.begin(), Listed.end(), Extension) == Listed.end())
            CmbBx->addItem(QString::fromStdString(Extension));
    CmbBx->setEditText(Typed);
}

void TAssociateForm::AssocBtnClick() {
    // No administrator rights are needed: the associations are the user's own.
    const std::string Text = CmbBx->currentText().trimmed().toStdString();
    if (Text.empty() || NormalizeExtension(Text).empty()) {
        ShowInfoBox("Please specify file extension.");
    } else if (ShowMessageBox(FormatMessage("Are you sure that you want Quenvale to be the default application for files "
                                            "with the \"%s\" extension?",
                                            Text),
                              mkConfirmation, mbsYesNo) == mrYes) {
        // Runs again at every confirmed press, so it has to bear repetition within one session.
        RegisterProgIDs();
        const bool Done = AssociateExtension(Text);
        FillLists();
        if (Done)
            ShowInfoBox(FormatMessage("File association complete. Quenvale is now the default application for files with "
                                      "\"%s\" extension.",
                                      Text));
        // Has to follow FillLists, which would otherwise put the old text back.
        CmbBx->setEditText(QString());
    }
    CmbBx->setFocus();
}

void TAssociateForm::UnAssocBtnClick() {
    const QListWidgetItem* Item = LstBx->currentItem();
    if (!Item) return;
    // The text is copied because FillLists clears the list, which deletes the item behind the
    // pointer.
    const std::string Extension = Item->text().toStdString();
    if (ShowMessageBox(FormatMessage("Are you sure that you want Quenvale to dissociate itself from files with \"%s\" "
                                     "extension?",
                                     Extension),
                       mkConfirmation, mbsYesNo) == mrYes) {
        DissociateExtension(Extension);
        ShowInfoBox(FormatMessage("Operation complete. Quenvale is no longer associated with \"%s\" files.", Extension));
        FillLists();
    }
    LstBx->setFocus();
}

void RunAssociateDialog() {
    TAssociateForm Form(nullptr);
    Form.ShowModal();
}

} // namespace qv
