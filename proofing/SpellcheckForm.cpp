/*
 * Shows one finding of the spellcheck at a time and turns the user's choice into an answer for the
 * caller. ShowSpellingDialog creates the form on first use, has Prepare fill it for the finding,
 * shows it modally and returns Result: 1 to replace, 0 to leave the text, 3 to cancel. BtnClick
 * decides that answer and, before closing, records change-all, ignore-all and dictionary choices
 * in the spellchecker. The form holds a pointer to the spellchecker given to Prepare, so Prepare
 * has to run before any button can act. Text passes through ToWide on its way into the controls
 * and through FromWide on its way out.
 */
#include "proofing/SpellcheckForm.h"

#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "platform/Locale.h"
#include "proofing/Autocorrect.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Spellchecker.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProxyStyle>
#include <QPushButton>

#include <algorithm>
#include <memory>

namespace qv {

namespace {

// Kept from one finding to the next until FreeSpellcheckForm is called.
std::unique_ptr<TSpellcheckForm> SfInstance;

QString SfQ(const std::u16string& Text) { return QString::fromUtf16(Text.data(), qsizetype(Text.size())); }

QString SfFormat(const char* Pattern, const QString& A, const QString& B = QString()) {
    QString Text = QString::fromUtf8(Pattern);
    const qsizetype First = Text.indexOf(QStringLiteral("%s"));
    if (First >= 0) Text.replace(First, 2, A);
    // The search resumes behind the inserted text, so a "%s" inside the user's word is not
    // mistaken for the second placeholder.
    const qsizetype Second = Text.indexOf(QStringLiteral("%s"), First >= 0 ? First + A.size() : 0);
    if (Second >= 0) Text.replace(Second, 2, B);
    return Text;
}

// While the dialog shows, its hints wait three times as long before they appear
// (and before the next one follows at once): the user reads the buttons' long
// hints while deciding, and quick hints would cover the suggestions.
class TSfSlowHintStyle : public QProxyStyle {
public:
    int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                  QStyleHintReturn* Return) const override {
        const int Value = QProxyStyle::styleHint(Hint, Option, Widget, Return);
        if (Hint == SH_ToolTip_WakeUpDelay || Hint == SH_ToolTip_FallAsleepDelay) return 3 * Value;
        return Value;
    }
};

QPushButton* SfButton(QWidget* Parent, const char* Caption, int Top) {
    auto* B = new QPushButton(QString::fromUtf8(Caption), Parent);
    B->setGeometry(ScaleToUIFont(336), ScaleToUIFont(Top), ScaleToUIFont(210), ScaleToUIFont(23));
    // Hints stay up longer than elsewhere: they spell out what each button does.
    B->setToolTipDuration(40000);
    return B;
}

} // namespace

TSpellcheckForm::TSpellcheckForm(QWidget* Owner) : TFormEx(Owner) {
    SetHelpTopic(20000);
    setFixedSize(ScaleToUIFont(556), ScaleToUIFont(262));
    MisspeltWordLbl = new QLabel(QStringLiteral("&Missing from the dictionary:"), this);
    MisspeltWordLbl->setGeometry(ScaleToUIFont(8), ScaleToUIFont(8), ScaleToUIFont(320), ScaleToUIFont(16));
    MisspeltWordEdt = new QLineEdit(this);
    MisspeltWordEdt->setReadOnly(true);
    // A longer finding is cut to 63 characters in this box; Word keeps it whole for the
    // spellchecker's lists.
    MisspeltWordEdt->setMaxLength(63);
    MisspeltWordEdt->setGeometry(ScaleToUIFont(8), ScaleToUIFont(26), ScaleToUIFont(320), ScaleToUIFont(22));
    MisspeltWordLbl->setBuddy(MisspeltWordEdt);
    auto* RplcLbl = new QLabel(QStringLiteral("Replace &with:"), this);
    RplcLbl->setGeometry(ScaleToUIFont(8), ScaleToUIFont(54), ScaleToUIFont(320), ScaleToUIFont(16));
    RplcWithEdt = new QLineEdit(this);
    RplcWithEdt->setMaxLength(63);
    RplcWithEdt->setGeometry(ScaleToUIFont(8), ScaleToUIFont(72), ScaleToUIFont(320), ScaleToUIFont(22));
    RplcLbl->setBuddy(RplcWithEdt);
    auto* SuggLbl = new QLabel(QStringLiteral("&Suggestions:"), this);
    SuggLbl->setGeometry(ScaleToUIFont(8), ScaleToUIFont(100), ScaleToUIFont(320), ScaleToUIFont(16));
    SuggestLstBx = new QListWidget(this);
    SuggestLstBx->setGeometry(ScaleToUIFont(8), ScaleToUIFont(118), ScaleToUIFont(320), ScaleToUIFont(136));
    SuggLbl->setBuddy(SuggestLstBx);

    ChangeBtn = SfButton(this, "&Change", 8);
    ChangeAllBtn = SfButton(this, "Change A&ll", 34);
    IgnoreBtn = SfButton(this, "&Ignore", 60);
    IgnoreAllBtn = SfButton(this, "I&gnore All", 86);
    AddToLexBtn = SfButton(this, "&Add Document Word to Dictionary", 112);
    AddReplacementToLexBtn = SfButton(this, "Add Sugg. &Replacement to Dictionary", 138);
    LexCmbBx = new QComboBox(this);
    LexCmbBx->setGeometry(ScaleToUIFont(336), ScaleToUIFont(166), ScaleToUIFont(140), ScaleToUIFont(22));
    EditLexBtn = new QPushButton(QStringLiteral("&Edit..."), this);
    EditLexBtn->setGeometry(ScaleToUIFont(482), ScaleToUIFont(165), ScaleToUIFont(64), ScaleToUIFont(23));
    CancelBtn = SfButton(this, "Cancel", 231);
    // CancelBtn sits apart from the 26-unit steps of the buttons above, at the bottom of the
    // column.
    CancelBtn->setProperty("CancelRole", true);
    ChangeBtn->setDefault(true);

    // The position in this array is the tag that BtnClick switches on: ChangeBtn is 0, EditLexBtn
    // 6, and CancelBtn, at 7, falls to the default branch. Reordering the array changes what the
    // buttons do.
    const std::array<QPushButton*, 8> Tagged = {ChangeBtn,   ChangeAllBtn,           IgnoreBtn,  IgnoreAllBtn,
                                                 AddToLexBtn, AddReplacementToLexBtn, EditLexBtn, CancelBtn};
    for (size_t Tag = 0; Tag < Tagged.size(); ++Tag)
        connect(Tagged[Tag], &QPushButton::clicked, this, [this, Tag] { BtnClick(int(Tag)); });
    connect(SuggestLstBx, &QListWidget::itemClicked, this, [this](QListWidgetItem* Item) {
        // The list is disabled while it holds only the "(no suggestions)" line, which must not
        // become the replacement.
        if (Item && SuggestLstBx->isEnabled()) RplcWithEdt->setText(Item->text());
    });
    // The list's tag is 0: a double-click on a suggestion is Change.
    connect(SuggestLstBx, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* Item) {
        if (!Item || !SuggestLstBx->isEnabled()) return;
        RplcWithEdt->setText(Item->text());
        BtnClick(0);
    });
    connect(RplcWithEdt, &QLineEdit::textChanged, this, [this] { RefreshHints(); });
    connect(LexCmbBx, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int Index) {
        // Clearing the box reports -1, and before the first Prepare there is no spellchecker to
        // tell.
        if (Spellchecker && Index >= 0) Spellchecker->UserDictionaryIndex = Index;
        RefreshHints();
    });
    // A widget's style does not pass to its children: every control gets it.
    auto* Slow = new TSfSlowHintStyle;
    // setStyle does not take ownership, so the form is made the owner and deletes the style with
    // itself.
    Slow->setParent(this);
    setStyle(Slow);
    // Has to follow the creation of all controls, since only children that exist by now are found.
    for (QWidget* Child : findChildren<QWidget*>()) Child->setStyle(Slow);
}

// Callers block the box's signals around this call. Otherwise the first item added would become
// current, and its signal would set UserDictionaryIndex to 0 before it is read below.
void TSpellcheckForm::FillDictionaries() {
    LexCmbBx->clear();
    const auto& Lexicons = Spellchecker->EditableLexicons;
    for (const TLexiconEntry& E : Lexicons)
        LexCmbBx->addItem(QString::fromStdString(RemoveFileExt(ExtractFileName(E.FileName))));
    const bool Any = !Lexicons.empty();
    LexCmbBx->setEnabled(Any);
    EditLexBtn->setEnabled(Any);
    // Brings a stale index into range: with three dictionaries 5 becomes 2, and -1 becomes 0.
    if (Any)
        LexCmbBx->setCurrentIndex(std::min<int>(int(Lexicons.size()) - 1, std::max(0, Spellchecker->UserDictionaryIndex)));
}

// Resets everything that the previous finding left in the reused form. Finding and Replacement are
// in the spellchecker's own encoding; a doubled word ignores Suggestions and offers Replacement
// alone.
void TSpellcheckForm::Prepare(TSpellchecker& S, const std::string& Finding, const std::string& Replacement,
                              const std::vector<std::string>& Suggestions, bool Doubled) {
    Spellchecker = &S;
    Word = Finding;
    // Closing the window without a button leaves this value, so it counts as Cancel.
    Result = 3;
    // The hook is optional; without it the session is not quiet.
    Quiet = S.Manager.Hooks.SessionQuiet && S.Manager.Hooks.SessionQuiet();
    setWindowTitle(SfFormat("Spellcheck - %s", QString::fromStdString(GetLanguageDisplayName(S.Language))));
    MisspeltWordLbl->setText(Doubled ? QStringLiteral("&Doubled words:") : QStringLiteral("&Missing from the dictionary:"));
    MisspeltWordEdt->setText(SfQ(S.ToWide(Finding)));
    RplcWithEdt->setText(SfQ(S.ToWide(Replacement)));
    RplcWithEdt->selectAll();
    SuggestLstBx->clear();
    const std::vector<std::string> Shown = Doubled ? std::vector<std::string>{Replacement} : Suggestions;
    for (const std::string& Suggestion : Shown) {
        SuggestLstBx->addItem(SfQ(S.ToWide(Suggestion)));
        // Marks the proposed replacement in the list; when it is not among the suggestions, no row
        // is chosen here.
        if (Suggestion == Replacement) SuggestLstBx->setCurrentRow(SuggestLstBx->count() - 1);
    }
    const bool Any = !Shown.empty();
    // Any is taken from Shown and not from the list, so this line does not enable it.
    if (!Any) SuggestLstBx->addItem(QStringLiteral("(no suggestions)"));
    SuggestLstBx->setEnabled(Any);
    IgnoreBtn->setEnabled(!Quiet);
    {
        const QSignalBlocker Hold(LexCmbBx);
        FillDictionaries();
    }
    // Needed although the edit box refreshes the hints on change: its signal stays away when the
    // replacement is the same as last time, while the finding may be new.
    RefreshHints();
    RplcWithEdt->setFocus();
}

// The reverse of the ToWide used in Prepare. Without a spellchecker the text comes back as UTF-8.
std::string TSpellcheckForm::ReplacementText() const {
    const QString Text = RplcWithEdt->text();
    return Spellchecker ? Spellchecker->FromWide(std::u16string(reinterpret_cast<const char16_t*>(Text.utf16()),
                                                                size_t(Text.size())))
                        : Text.toStdString();
}

void TSpellcheckForm::RefreshHints() {
    const QString W = MisspeltWordEdt->text();
    const QString R = RplcWithEdt->text();
    // Without a usable dictionary the two hints about adding words are left empty.
    const bool Dictionary = LexCmbBx->currentIndex() >= 0 && LexCmbBx->isEnabled();
    ChangeBtn->setToolTip(SfFormat("Replace current document occurrence of \"%s\" with \"%s\"", W, R));
    ChangeAllBtn->setToolTip(SfFormat("Replace all document occurrences of \"%s\" with \"%s\"", W, R));
    IgnoreBtn->setToolTip(SfFormat("Ignore current document occurrence of \"%s\"", W));
    IgnoreAllBtn->setToolTip(SfFormat("Ignore all document occurrences of \"%s\"", W));
    AddToLexBtn->setToolTip(Dictionary ? SfFormat("Add document word \"%s\" to current user dictionary", W) : QString());
    // The pattern separates its lines with carriage returns, which are turned into line feeds for
    // the tooltip.
    AddReplacementToLexBtn->setToolTip(
        Dictionary && !R.isEmpty()
            ? SfFormat("Suggested replacement \"%s\"\ris added to the current user dictionary\rand substitutes for the "
                       "document word",
                       R)
                  .replace(QLatin1Char('\r'), QLatin1Char('\n'))
            : QString());
}

// Returns true when there is a user dictionary to write to, creating one under the proposed name
// if the user agrees. No file dialog appears, and false makes the caller leave the spelling dialog
// open.
bool TSpellcheckForm::EnsureDictionary() {
    TSpellchecker& S = *Spellchecker;
    if (!S.EditableLexicons.empty()) return true;
    const std::string Question = FormatMessage(
        "No custom dictionary is currently available for this language (%s). Would you like to create one?",
        GetLanguageDisplayName(S.Language));
    if (ShowMessageBox(Question, mkConfirmation, mbsYesNo) != mrYes) return false;
    S.AddLexiconFile(S.NewUserDictionaryName(), 2);
    // Makes the new dictionary the current one. Should none have been added, this gives -1 and the
    // return below is false.
    S.UserDictionaryIndex = int32_t(S.EditableLexicons.size()) - 1;
    const QSignalBlocker Hold(LexCmbBx);
    FillDictionaries();
    return !S.EditableLexicons.empty();
}

void TSpellcheckForm::BtnClick(int Tag) {
    if (!Spellchecker) return;
    TSpellchecker& S = *Spellchecker;
    // Sets both results together: 3 closes the form as cancelled, 0 and 1 as accepted.
    auto Close = [this](int Answer) {
        Result = Answer;
        SetModalResult(Answer == 3 ? mrCancel : mrOk);
    };
    switch (Tag) {
    case 0: Close(1); return;
    case 1: {
        // In a quiet session Change All records nothing. After a Yes it sets a flag on the manager
        // and ends with 3; after a No the dialog stays open.
        if (Quiet) {
            const int Answer = ShowMessageBox("This function requires spellchecking of the entire document.\r\rDo you "
                                              "want Quenvale to start spellchecking the whole document?",
                                              mkConfirmation, mbsYesNo);
            if (Answer != mrYes) return;
            S.Manager.Flags |= 1;
            Close(3);
            return;
        }
        std::string From = Word;
        // Keeps the low ten bits of the language number, so regional variants are treated alike:
        // 0x40C and 0x80C both give 12.
        const uint16_t Primary = uint16_t(S.Language & 0x3FF);
        // Works on the copy From; Word itself is not altered.
        if (Primary == 9 || Primary == 12) TAutocorrectLangOptions::RemoveLigatures(From);
        const std::string To = ReplacementText();
        S.AddToChangeList(From, To);
        // The pair is also stored for autocorrection, but only with this option on and a manager
        // present.
        if (Options.AutocorrectFlags & 0x400)
            if (TAutocorrectManager* A = AutocorrectManager()) A->GetLangOptions(S.Language).SetPair(From, S.ToWide(To));
        Close(1);
        return;
    }
    case 2: Close(0); return;
    case 3:
        // Recorded first; the answer is still 0, as this occurrence too stays as it is.
        S.IgnoreAll(Word);
        Close(0);
        return;
    case 4:
        if (!EnsureDictionary()) return;
        // The dialog closes only when the word was added; after a failure the user can choose
        // something else.
        if (S.AddToUserDictionary(Word, std::max(0, LexCmbBx->currentIndex()))) Close(0);
        return;
    case 5:
        // Tested before EnsureDictionary, so that no dictionary is created for an empty word.
        if (RplcWithEdt->text().isEmpty()) {
            RplcWithEdt->setFocus();
            ShowInfoBox("Please specify the word you want added to the dictionary.");
            return;
        }
        if (!EnsureDictionary()) return;
        // Answers 1, unlike the case above: the added replacement also takes the place of the word
        // in the document.
        if (S.AddToUserDictionary(ReplacementText(), std::max(0, LexCmbBx->currentIndex()))) Close(1);
        return;
    case 6:
        // Editing leaves the dialog open with the finding still undecided.
        if (LexCmbBx->currentIndex() >= 0) S.EditUserDictionary(LexCmbBx->currentIndex());
        return;
    default: Close(3); return;
    }
}

int ShowSpellingDialog(TSpellchecker& S, const std::string& Finding, std::string& Replacement,
                       const std::vector<std::string>& Suggestions, bool Doubled) {
    const bool Created = !SfInstance;
    if (Created) SfInstance = std::make_unique<TSpellcheckForm>();
    TSpellcheckForm& F = *SfInstance;
    F.Prepare(S, Finding, Replacement, Suggestions, Doubled);
    // Only a newly created form is placed; for later findings it is not moved again from here.
    if (Created && FormServices().PlaceFormAtBottom) FormServices().PlaceFormAtBottom(&F, 1);
    F.ShowModal();
    // Replacement is overwritten only on answer 1 and keeps the caller's text otherwise.
    if (F.Result == 1) Replacement = F.ReplacementText();
    return F.Result;
}

// Null before the first finding is shown and after FreeSpellcheckForm.
TSpellcheckForm* SpellcheckFormInstance() { return SfInstance.get(); }

void FreeSpellcheckForm() { SfInstance.reset(); }

} // namespace qv
