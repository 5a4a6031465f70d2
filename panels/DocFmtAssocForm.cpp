/*
 * Edits a copy of the document template record in a modal dialog and writes it back to the caller
 * when the dialog ends with OK. The list and the combo box are filled from one table, so a list
 * row picks the template field to show or change, while the combo box stores the format id
 * attached to its entry. FormatSelected is the common path for showing a row: the constructor
 * calls it silently, the first show and later row or template changes call it with reporting on.
 */
#include "panels/DocFmtAssocForm.h"

#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Units.h"
#include "shell/TemplateDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

namespace qv {

// Row numbers and format ids part ways after the third entry: row 3 has id 4 and row 4 has id 6.
// Keep the two apart when indexing.
const std::array<TDocFmtEntry, 5> DocFmtEntries = {{
    {0, "Rich Text Format"}, {1, "MS Word DOC"}, {2, "MS Word DOCX"}, {4, "Encrypted Document"}, {6, "Plain Text"},
}};

// The cases follow the row order of DocFmtEntries, not the format ids, so a change to that table
// needs the same change here. A row outside 1 to 4, even -1, yields the RTF field, which is why
// callers check the row first.
std::string& DocFmtTemplateOf(TDefDocTemplates& Record, int Row) {
    switch (Row) {
        case 1: return Record.Template_DOC;
        case 2: return Record.Template_DOCX;
        case 3: return Record.Template_COD;
        case 4: return Record.Template_TXT;
        default: return Record.Template_RTF;
    }
}

namespace {

int Dfa(int Pixels) { return ScaleToUIFont(Pixels); }

} // namespace

TDocFmtAssocForm::TDocFmtAssocForm(const TDefDocTemplates& ARecord, QWidget* Owner)
    : TStdDlgForm(Owner, 360, 230), Record(ARecord) {
    setWindowTitle(QStringLiteral("Document Formats & Templates"));
    SetHelpTopic(2500);
    ChooseTemplate = [](std::string& Relative) { return ChooseTemplateFile(Relative, "Choose Document Template"); };
    auto* ListLbl = new QLabel(QStringLiteral("Document &formats:"), this);
    ListLbl->setGeometry(Dfa(8), Dfa(8), Dfa(160), Dfa(16));
    LstBx = new QListWidget(this);
    LstBx->setGeometry(Dfa(8), Dfa(26), Dfa(160), Dfa(100));
    ListLbl->setBuddy(LstBx);
    auto* TemplLbl = new QLabel(QStringLiteral("&Template:"), this);
    TemplLbl->setGeometry(Dfa(180), Dfa(8), Dfa(170), Dfa(16));
    TemplEdt = new QLineEdit(this);
    TemplEdt->setReadOnly(true);
    TemplEdt->setGeometry(Dfa(180), Dfa(26), Dfa(172), Dfa(21));
    TemplLbl->setBuddy(TemplEdt);
    ChangeBtn = new QPushButton(QStringLiteral("&Change Template..."), this);
    ChangeBtn->setGeometry(Dfa(180), Dfa(54), Dfa(130), Dfa(22));
    auto* DefLbl = new QLabel(QStringLiteral("&Default format for new documents:"), this);
    DefLbl->setGeometry(Dfa(8), Dfa(140), Dfa(240), Dfa(16));
    CmbBx = new QComboBox(this);
    CmbBx->setGeometry(Dfa(8), Dfa(158), Dfa(200), Dfa(22));
    DefLbl->setBuddy(CmbBx);
    for (const TDocFmtEntry& E : DocFmtEntries) {
        LstBx->addItem(QString::fromLatin1(E.Name));
        CmbBx->addItem(QString::fromLatin1(E.Name), E.FormatId);
    }
    // findData gives -1 for an id that is not offered; the first entry is then displayed, but the
    // record keeps its id until the user picks an entry.
    CmbBx->setCurrentIndex(std::max(0, CmbBx->findData(Record.DefDocFmt)));
    LstBx->setCurrentRow(0);
    // Reporting is off and the signals are not yet connected, so no message box can appear while
    // the dialog is still being built.
    FormatSelected(0, false);
    connect(LstBx, &QListWidget::currentRowChanged, this, [this](int Row) { FormatSelected(Row); });
    connect(CmbBx, QOverload<int>::of(&QComboBox::activated), this, [this](int Index) { DefaultChosen(Index); });
    connect(ChangeBtn, &QPushButton::clicked, this, [this] { ChangeClick(); });
}

void TDocFmtAssocForm::showEvent(QShowEvent* Event) {
    TStdDlgForm::showEvent(Event);
    if (FShown) return;
    FShown = true;
    // Repeats the silent selection of the constructor with reporting on, once, at the first show.
    FormatSelected(LstBx->currentRow());
}

void TDocFmtAssocForm::FormatSelected(int Row, bool Report) {
    if (Row < 0 || Row >= int(DocFmtEntries.size())) return;
    const std::string& Name = DocFmtTemplateOf(Record, Row);
    TemplEdt->setText(QString::fromStdString(Name));
    if (!Report) return;
    const std::string Full = GetTemplatesFolder() + Name;
    // With an empty name the full path is just the folder, so the name is tested separately.
    if (Name.empty() || !FileExists(Full)) ShowErrorBoxFmt("Cannot open file \"%s\".", Full);
}

void TDocFmtAssocForm::ChangeClick() {
    const int Row = LstBx->currentRow();
    if (Row < 0 || !ChooseTemplate) return;
    // The chooser works on a local string, so a cancelled choice leaves the record as it was.
    std::string Relative = DocFmtTemplateOf(Record, Row);
    if (!ChooseTemplate(Relative)) return;
    DocFmtTemplateOf(Record, Row) = Relative;
    FormatSelected(Row);
}

void TDocFmtAssocForm::DefaultChosen(int Index) {
    if (Index >= 0) Record.DefDocFmt = CmbBx->itemData(Index).toInt();
}

bool RunDocFmtAssocDialog(TDefDocTemplates& Record) {
    TDocFmtAssocForm Form(Record);
    if (Form.ShowModal() != mrOk) return false;
    Record = Form.Record;
    return true;
}

} // namespace qv
