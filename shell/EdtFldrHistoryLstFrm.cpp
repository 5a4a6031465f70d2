/*
 * Lets the user edit a copy of a folder history in a modal dialog and writes it back only on OK.
 * The list widget and the check box hold the working state between loading and storing, so the
 * caller's list stays as it was while the dialog is open. Buttons, and code driving the form
 * directly, go through the same methods, which keep the remove button enabled only while there are
 * rows.
 */
#include "shell/EdtFldrHistoryLstFrm.h"

#include "foundation/CommonDlg.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Settings.h"
#include "foundation/Units.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

namespace qv {

std::function<bool(const std::string&, std::string&)> TEdtFldrHistoryLstFrm::BrowseFolder = BrowseForFolder;
std::function<int(TEdtFldrHistoryLstFrm&)> EditFolderHistoryScript;

namespace {

QRect EfhRect(int X, int Y, int W, int H) {
    return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H));
}

} // namespace

TEdtFldrHistoryLstFrm::TEdtFldrHistoryLstFrm(QWidget* Owner) : TStdDlgForm(Owner, 420, 260) {
    setWindowTitle(QStringLiteral("Edit Folder History List"));
    SetHelpTopic(37400);
    LstBx = new QListWidget(this);
    LstBx->setGeometry(EfhRect(12, 12, 300, 206));
    AddBtn = new QPushButton(QStringLiteral("&Add..."), this);
    AddBtn->setGeometry(EfhRect(322, 12, 86, 24));
    DelBtn = new QPushButton(QStringLiteral("&Remove"), this);
    DelBtn->setGeometry(EfhRect(322, 42, 86, 24));
    LockChkBx = new QCheckBox(QStringLiteral("&Locked"), this);
    LockChkBx->setGeometry(EfhRect(322, 78, 86, 20));
    QObject::connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    QObject::connect(DelBtn, &QPushButton::clicked, this, [this] { DelBtnClick(); });
    CenterWindowOnWorkArea(this);
}

void TEdtFldrHistoryLstFrm::LoadFrom(const TFileList& List) {
    LstBx->clear();
    for (const std::string& Folder : List.Items) LstBx->addItem(QString::fromStdString(Folder));
    if (LstBx->count() > 0) LstBx->setCurrentRow(0);
    LockChkBx->setChecked(List.Locked);
    DelBtn->setEnabled(LstBx->count() > 0);
}

// Rebuilds the list from the rows, top to bottom, so the order shown is the order kept.
void TEdtFldrHistoryLstFrm::StoreTo(TFileList& List) const {
    List.Items.clear();
    for (int I = 0; I < LstBx->count(); ++I) List.Items.push_back(LstBx->item(I)->text().toStdString());
    List.Locked = LockChkBx->isChecked();
}

void TEdtFldrHistoryLstFrm::AddFolder(std::string Folder) {
    if (Folder.empty()) return;
    // The closing separator makes both spellings of a folder compare equal: "/a/b" becomes "/a/b/"
    // and selects an existing "/a/b/" instead of adding a second row.
    if (Folder.back() != '/' && Folder.back() != '\\') Folder += '/';
    const QString Text = QString::fromStdString(Folder);
    QList<QListWidgetItem*> Found = LstBx->findItems(Text, Qt::MatchExactly);
    if (Found.isEmpty()) {
        LstBx->addItem(Text);
        LstBx->setCurrentRow(LstBx->count() - 1);
    } else {
        LstBx->setCurrentItem(Found.first());
    }
    DelBtn->setEnabled(true);
}

void TEdtFldrHistoryLstFrm::AddBtnClick() {
    std::string Folder = GetCurrentFolder();
    if (BrowseFolder && BrowseFolder("Choose a folder to add to the history list:", Folder)) AddFolder(Folder);
}

void TEdtFldrHistoryLstFrm::DelBtnClick() {
    const int Row = LstBx->currentRow();
    if (Row < 0) return;
    // takeItem hands ownership of the row to the caller, so it must be deleted here.
    delete LstBx->takeItem(Row);
    // The selection stays at the same position, or moves to the new last row: removing row 2 of
    // three leaves two, and min(2, 1) selects row 1.
    if (LstBx->count() > 0) LstBx->setCurrentRow(std::min(Row, LstBx->count() - 1));
    DelBtn->setEnabled(LstBx->count() > 0);
}

bool RunEditFolderHistoryList(TFileList& List) {
    TEdtFldrHistoryLstFrm Form;
    Form.LoadFrom(List);
    const int Result = EditFolderHistoryScript ? EditFolderHistoryScript(Form) : Form.ShowModal();
    // Any result but mrOk leaves List untouched, including its locked state.
    if (Result != mrOk) return false;
    Form.StoreTo(List);
    return true;
}

} // namespace qv
