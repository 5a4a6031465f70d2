/*
 * Edits the default language of the active document, where 0 means that none is set. The
 * constructor fills the controls from the document, Value() turns them back into a language id or
 * 0, and ButtonClick applies that value as edit 24. DefBtnClick sends the same edit to the default
 * template through the ChangeTemplate hook, which is why the button is enabled only when that hook
 * is installed.
 */
#include "proofing/DefLangForm.h"

#include "document/Doc.h"
#include "document/Formats.h"
#include "document/Services.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/Units.h"
#include "platform/Locale.h"
#include "proofing/ChooseLangForm.h"
#include "proofing/SpellcheckManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace qv {

TDefLangForm::TDefLangForm(QWidget* Owner) : TStdDlgForm(Owner, 320, 120) {
    setWindowTitle(QStringLiteral("Default Language"));
    DefLangChkBx = new QCheckBox(QStringLiteral("Associate all new text with the following &language:"), this);
    DefLangChkBx->setGeometry(ScaleToUIFont(8), ScaleToUIFont(8), ScaleToUIFont(304), ScaleToUIFont(20));
    LangCmbBx = new QComboBox(this);
    LangCmbBx->setGeometry(ScaleToUIFont(26), ScaleToUIFont(32), ScaleToUIFont(286), ScaleToUIFont(22));
    LangCmbBx->setItemDelegate(new TLangItemDelegate(LangCmbBx));
    DefBtn = new QPushButton(QStringLiteral("&Default..."), this);
    DefBtn->setGeometry(ScaleToUIFont(8), ScaleToUIFont(90), ScaleToUIFont(80), ScaleToUIFont(22));
    DefBtn->setEnabled(bool(DefaultSpellcheckHooks().ChangeTemplate));
    connect(DefBtn, &QPushButton::clicked, this, [this] { DefBtnClick(); });
    connect(DefLangChkBx, &QCheckBox::toggled, LangCmbBx, &QComboBox::setEnabled);

    TDoc* Doc = ActiveDoc();
    const int32_t DocLanguage = Doc ? Doc->DefaultLanguage : 0;
    // The recent languages, the neutral entry, then every language.
    int32_t LastRecent = -1;
    const std::vector<int32_t> Entries =
        LanguageListEntries(true, DocLanguage ? DocLanguage : int32_t(UnsetInt32), LastRecent);
    // Without a document language the user's system language is preselected, ready for when the
    // box is checked.
    const int32_t Selected = DocLanguage ? DocLanguage : int32_t(GetUserDefaultLangID());
    for (size_t I = 0; I < Entries.size(); ++I) {
        const AnsiString Name = LangManager().GetLanguageName(Entries[I]);
        LangCmbBx->addItem(QString::fromLatin1(Name.data(), qsizetype(Name.size())), Entries[I]);
        LangCmbBx->setItemData(int(I), int32_t(I) == LastRecent, Qt::UserRole + 1);
    }
    // findData returns the first match, so a recent entry is taken before its repeat in the full
    // list. No match gives index -1, which Value() reports as 0.
    LangCmbBx->setCurrentIndex(LangCmbBx->findData(Selected));
    DefLangChkBx->setChecked(DocLanguage != 0);
    LangCmbBx->setEnabled(DocLanguage != 0);
}

int32_t TDefLangForm::Value() const {
    if (!DefLangChkBx->isChecked() || LangCmbBx->currentIndex() < 0) return 0;
    return LangCmbBx->currentData().toInt();
}

void TDefLangForm::DefBtnClick() {
    const auto& Change = DefaultSpellcheckHooks().ChangeTemplate;
    if (!Change) return;
    const int32_t Language = Value();
    Change("Do you want the current default language to become that of your default document template?",
           [Language](TDoc& Template) { Template.PerformEdit(24, {const_cast<int32_t*>(&Language)}); });
}

void TDefLangForm::ButtonClick(QObject* Sender) {
    if (Sender && !IsDlgButton(Sender, 0)) return;
    TDoc* Doc = ActiveDoc();
    if (!Doc) return;
    int32_t Language = Value();
    Doc->PerformEdit(24, {&Language});
    // 0 stands for no language and is kept out of the history.
    if (Language != 0) LangManager().AddToHistory(Language);
}

void RunDefaultLanguageDialog() {
    TDefLangForm F;
    F.ShowModal();
}

} // namespace qv
