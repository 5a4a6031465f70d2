/*
 * Builds the thesaurus window and installs it as the dialog of the Thesaurus command. A lookup
 * fills the meanings, selecting a meaning fills its synonyms, and selecting a synonym fills the
 * replacement field, each step started by the list's row-changed signal. The text left in that
 * field is what the caller receives after Replace. InstallThesaurusDialog must run before the
 * command can be used.
 */
#include "proofing/ThesaurusForm.h"

#include "commands/Command.h"
#include "commands/ToolsCommands.h"
#include "foundation/CommonDlg.h"
#include "foundation/Units.h"
#include "proofing/Thesaurus.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace qv {

namespace {

void TfPlace(QWidget* W, int X, int Y, int Width, int Height) {
    W->setGeometry(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(Width), ScaleToUIFont(Height));
}

// Empty unless someone assigns a runner. When set, it is handed the finished form in place of
// ShowModal and its result counts as the modal result.
std::function<int(TFormEx&)>& TfRunner() {
    static std::function<int(TFormEx&)> Runner;
    return Runner;
}

} // namespace

std::function<int(TFormEx&)>& ThesaurusFormRunner() { return TfRunner(); }

// The controls are children of the form, which deletes them. The signals are connected before the
// first LookUp at the end; in the other order the first meaning would be selected without filling
// the synonyms and the replacement.
TThesaurusForm::TThesaurusForm(const std::string& Word, uint32_t Language, bool AllowReplace, QWidget* Owner)
    : TFormEx(Owner), FLanguage(Language), FAllowReplace(AllowReplace) {
    setWindowTitle(QStringLiteral("Thesaurus"));
    setFixedSize(ScaleToUIFont(470), ScaleToUIFont(300));
    auto* L1 = new QLabel(QStringLiteral("&Word:"), this);
    TfPlace(L1, 10, 10, 120, 16);
    WordEdt = new QLineEdit(this);
    TfPlace(WordEdt, 10, 28, 220, 22);
    L1->setBuddy(WordEdt);
    FoundLbl = new QLabel(this);
    TfPlace(FoundLbl, 240, 31, 220, 16);
    auto* L2 = new QLabel(QStringLiteral("&Meanings:"), this);
    TfPlace(L2, 10, 58, 120, 16);
    MeaningLstBx = new QListWidget(this);
    TfPlace(MeaningLstBx, 10, 76, 220, 176);
    L2->setBuddy(MeaningLstBx);
    auto* L3 = new QLabel(QStringLiteral("&Synonyms:"), this);
    TfPlace(L3, 240, 58, 120, 16);
    SynonymLstBx = new QListWidget(this);
    TfPlace(SynonymLstBx, 240, 104, 220, 148);
    L3->setBuddy(SynonymLstBx);
    ReplaceEdt = new QLineEdit(this);
    TfPlace(ReplaceEdt, 240, 76, 220, 22);
    ReplaceBtn = new QPushButton(QStringLiteral("&Replace"), this);
    TfPlace(ReplaceBtn, 226, 264, 74, 24);
    LookUpBtn = new QPushButton(QStringLiteral("&Look Up"), this);
    TfPlace(LookUpBtn, 306, 264, 74, 24);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    TfPlace(CancelBtn, 386, 264, 74, 24);
    ReplaceBtn->setVisible(AllowReplace);
    ReplaceBtn->setDefault(AllowReplace);
    // Where nothing may be replaced, Enter looks the typed word up.
    LookUpBtn->setDefault(!AllowReplace);
    CancelBtn->setProperty("CancelRole", true);   // Escape
    connect(MeaningLstBx, &QListWidget::currentRowChanged, this, [this] { MeaningChanged(); });
    connect(SynonymLstBx, &QListWidget::currentRowChanged, this, [this] { SynonymChanged(); });
    connect(SynonymLstBx, &QListWidget::itemDoubleClicked, this, [this] {
        // The term is copied into a string before LookUp clears the list that holds the item. The
        // trailing note is removed, since the thesaurus is asked for the bare term.
        LookUp(SynonymLstBx->currentItem() ? ThesaurusTermOf(SynonymLstBx->currentItem()->text().toStdString())
                                           : std::string());
    });
    connect(LookUpBtn, &QPushButton::clicked, this, [this] {
        // The replacement field goes first, so Look Up follows the chosen synonym; the word field
        // counts only when the other is empty.
        const QString Chosen = ReplaceEdt->text().isEmpty() ? WordEdt->text() : ReplaceEdt->text();
        LookUp(Chosen.toStdString());
    });
    connect(ReplaceBtn, &QPushButton::clicked, this, [this] {
        // Replacement() trims the text, so a field of blanks alone would come back as an empty
        // replacement.
        if (ReplaceEdt->text().trimmed().isEmpty()) return;
        SetModalResult(mrOk);
        CheckModalResult();
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        SetModalResult(mrCancel);
        CheckModalResult();
    });
    LookUp(Word);
    CenterWindowOnWorkArea(this);
}

void TThesaurusForm::LookUp(const std::string& Word) {
    WordEdt->setText(QString::fromStdString(Word));
    std::string FoundAs;
    // Meanings is renewed before the lists are cleared, because clearing can raise the row-changed
    // signals and their handlers read the new data.
    Meanings = LookUpThesaurus(Word, FLanguage, &FoundAs);
    MeaningLstBx->clear();
    SynonymLstBx->clear();
    ReplaceEdt->clear();
    if (Meanings.empty()) {
        FoundLbl->setText(Word.empty() ? QString() : QStringLiteral("Not found."));
    } else {
        FoundLbl->setText(FoundAs == Word ? QString() : QStringLiteral("Found as \"%1\".").arg(QString::fromStdString(FoundAs)));
        for (const TThesaurusMeaning& M : Meanings) {
            QString Text = QString::fromStdString(M.Definition);
            if (!M.Synonyms.empty()) Text += QStringLiteral(" ") + QString::fromStdString(M.Synonyms.front());
            MeaningLstBx->addItem(Text);
        }
        // Selecting the first row sets off the whole chain down to the replacement field.
        MeaningLstBx->setCurrentRow(0);
    }
    // Needed for a word that is not found: no row is selected then, and the button must still be
    // disabled.
    ReplaceBtn->setEnabled(FAllowReplace && !ReplaceEdt->text().isEmpty());
}

void TThesaurusForm::MeaningChanged() {
    SynonymLstBx->clear();
    const int Row = MeaningLstBx->currentRow();
    // The row is used as an index into Meanings, so the list must keep the order in which it was
    // filled. A cleared list has row -1.
    if (Row < 0 || size_t(Row) >= Meanings.size()) return;
    for (const std::string& S : Meanings[size_t(Row)].Synonyms) SynonymLstBx->addItem(QString::fromStdString(S));
    SynonymLstBx->setCurrentRow(0);
}

void TThesaurusForm::SynonymChanged() {
    // There may be no current item while the list is being cleared. The field then keeps its text,
    // and only the button is updated.
    if (QListWidgetItem* Item = SynonymLstBx->currentItem())
        ReplaceEdt->setText(QString::fromStdString(ThesaurusTermOf(Item->text().toStdString())));
    ReplaceBtn->setEnabled(FAllowReplace && !ReplaceEdt->text().isEmpty());
}

std::string TThesaurusForm::Replacement() const { return ReplaceEdt->text().trimmed().toStdString(); }

void InstallThesaurusDialog() {
    ThesaurusDialog() = [](const std::string& Word, uint32_t Language, bool AllowReplace, std::string& Replacement) {
        TThesaurusForm Form(Word, Language, AllowReplace);
        const int Result = TfRunner() ? TfRunner()(Form) : Form.ShowModal();
        // Without permission to replace, the result is false however the form was closed, and
        // Replacement is left untouched.
        if (Result != mrOk || !AllowReplace) return false;
        Replacement = Form.Replacement();
        return !Replacement.empty();
    };
    // Connects the menu command with its action and its enabled state. The document is asked for
    // at each check, so the state follows the current one.
    ToolsCommandServices().RunThesaurus = RunThesaurusCommand;
    ToolsCommandServices().ThesaurusReady = [] { return ThesaurusCommandEnabled(CurrentDoc()); };
}

} // namespace qv
