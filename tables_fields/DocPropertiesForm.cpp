/*
 * Edits the text properties of a document in a dialog. RunDocPropertiesDialog copies them from a
 * TDocProps into the edits and back again only when the result is mrOk, so the record is never
 * half changed. InstallDocPropertiesDialog has to run first for the properties command and the
 * save code to reach the dialog through their service records.
 */
#include "tables_fields/DocPropertiesForm.h"

#include "commands/FileCommands.h"
#include "document/Doc.h"
#include "files/SaveCommands.h"
#include "foundation/CommonDlg.h"
#include "foundation/Units.h"
#include "platform/Locale.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>

namespace qv {

std::function<int(TDocPropertiesForm&)> DocPropertiesDialogScript;

namespace {

QRect DpRect(int X, int Y, int W, int H) { return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H)); }

// Both conversions pass the length explicitly, so a null character inside the text doesn't end it.
QString DpText(const WideString& S) { return QString::fromUtf16(S.data(), qsizetype(S.size())); }
WideString DpWide(const QString& S) { return WideString(reinterpret_cast<const char16_t*>(S.utf16()), size_t(S.size())); }

} // namespace

TDocPropertiesForm::TDocPropertiesForm(QWidget* Owner) : TStdDlgForm(Owner, 380, 330) {
    setWindowTitle(QStringLiteral("Document Properties"));
    static const char* const Captions[7] = {"&Title:", "&Subject:", "&Author:", "&Manager:", "C&ompany:", "Cat&egory:", "&Keywords:"};
    // Addresses of the member pointers, so one loop can create the edits and store them. The order
    // must match Captions.
    QLineEdit** Edits[7] = {&TitleEdt, &SubjEdt, &AuthorEdt, &ManagerEdt, &CompanyEdt, &CategoryEdt, &KeywordsEdt};
    for (int I = 0; I < 7; ++I) {
        auto* Label = new QLabel(QString::fromUtf8(Captions[I]), this);
        // Rows are 28 units apart: the fourth (I = 3) has its label at 96 and its edit at 94. The
        // comments follow as row 7.
        Label->setGeometry(DpRect(8, 12 + I * 28, 80, 18));
        auto* Edit = new QLineEdit(this);
        Edit->setGeometry(DpRect(90, 10 + I * 28, 282, 22));
        Edit->setMaxLength(DocPropertyMaxLength);
        Label->setBuddy(Edit);
        *Edits[I] = Edit;
    }
    auto* Label = new QLabel(QStringLiteral("&Comments:"), this);
    Label->setGeometry(DpRect(8, 12 + 7 * 28, 80, 18));
    CommentMemo = new QPlainTextEdit(this);
    CommentMemo->setGeometry(DpRect(90, 10 + 7 * 28, 282, 78));
    CommentMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CommentMemo->setTabChangesFocus(true);
    Label->setBuddy(CommentMemo);
    QObject::connect(CommentMemo, &QPlainTextEdit::textChanged, this, [this] { CommentMemoChange(); });
    CenterWindowOnWorkArea(this);
}

// A memo has no length limit of its own: what goes past it is cut off as it
// comes in, typed or pasted.
void TDocPropertiesForm::CommentMemoChange() {
    // The limit counts UTF-16 units: with 2047 present, pasting 5 at the end keeps the first 2048.
    const QString Text = CommentMemo->toPlainText();
    if (Text.size() <= DocPropertyMaxLength) return;
    // Setting the text would emit textChanged and enter this method again. It also puts the cursor
    // at the start, hence the move to the end below.
    QSignalBlocker Block(CommentMemo);
    CommentMemo->setPlainText(Text.left(DocPropertyMaxLength));
    CommentMemo->moveCursor(QTextCursor::End);
}

// Overlong values are shortened to the limit here, by the line edits themselves and by
// CommentMemoChange for the memo, so a later OK stores the shortened texts.
void TDocPropertiesForm::FillFromProps(const TDocProps& Props) {
    TitleEdt->setText(DpText(Props.Title));
    SubjEdt->setText(DpText(Props.Subject));
    AuthorEdt->setText(DpText(Props.Author));
    ManagerEdt->setText(DpText(Props.Manager));
    CompanyEdt->setText(DpText(Props.Company));
    CategoryEdt->setText(DpText(Props.Category));
    KeywordsEdt->setText(DpText(Props.Keywords));
    CommentMemo->setPlainText(DpText(Props.Comments));
}

void TDocPropertiesForm::StoreProps(TDocProps& Props) const {
    Props.Title = DpWide(TitleEdt->text());
    Props.Subject = DpWide(SubjEdt->text());
    Props.Author = DpWide(AuthorEdt->text());
    Props.Manager = DpWide(ManagerEdt->text());
    Props.Company = DpWide(CompanyEdt->text());
    Props.Category = DpWide(CategoryEdt->text());
    Props.Keywords = DpWide(KeywordsEdt->text());
    Props.Comments = DpWide(CommentMemo->toPlainText());
}

bool RunDocPropertiesDialog(TDocProps& Props) {
    TDocPropertiesForm Form;
    Form.FillFromProps(Props);
    const int Result = DocPropertiesDialogScript ? DocPropertiesDialogScript(Form) : Form.ShowModal();
    if (Result != mrOk) return false;
    Form.StoreProps(Props);
    return true;
}

void InstallDocPropertiesDialog() {
    FileCommandServices().RunDocPropertiesDialog = [](TDocProps& Props) { return RunDocPropertiesDialog(Props); };
    // Works directly on the record inside the document, which thus holds the new texts as soon as
    // the call returns true.
    SaveServices().RunPropertiesDialog = [](TDoc& Doc) { return RunDocPropertiesDialog(Doc.DocProps); };
}

} // namespace qv
