/*
 * Asks which case patterns a word allows, by three radio buttons with samples, and returns the
 * index of the checked one. The constructor makes the controls and installs the form as their
 * event filter, so clicks on a sample and double-clicks reach eventFilter, which selects through
 * Choose. RunAdjustWordCaseDialog wraps the whole cycle: build, preselect, show modally, read
 * Choice.
 */
#include "proofing/AdjustWordCaseFrm.h"

#include "foundation/Units.h"
#include "foundation/Locale.h"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QRadioButton>

namespace qv {

namespace {

// Reads the bytes in the language's code page; a language for which that is 0 is read as 1252.
QString AwText(const std::string& Bytes, uint32_t Language) {
    const int32_t CodePage = GetLocaleCodePage(Language);
    const std::u16string Wide = CodePageToWide(Bytes, CodePage ? CodePage : 1252);
    return QString::fromUtf16(Wide.data(), qsizetype(Wide.size()));
}

} // namespace

TAdjustWordCaseFrm::TAdjustWordCaseFrm(const std::string& Lower, const std::string& Capitalized,
                                       const std::string& Upper, uint32_t Language, QWidget* Owner)
    : TStdDlgForm(Owner, 460, 330) {
    setWindowTitle(QStringLiteral("Add Word To Dictionary"));
    auto* Intro = new QLabel(
        QStringLiteral("You are about to add a word containing capital letters to the current user dictionary. It is "
                       "important to add this word with proper capitalization. Otherwise, Quenvale might not be able "
                       "to detect wrongly capitalized forms of this word nor suggest proper replacements in the "
                       "future. Please select one of the following options, then click OK:"),
        this);
    Intro->setWordWrap(true);
    Intro->setGeometry(ScaleToUIFont(8), ScaleToUIFont(8), ScaleToUIFont(444), ScaleToUIFont(70));
    const char* const Captions[3] = {
        "This word can be written entirely in &lower case, and three capitalization patterns are possible for this "
        "word:",
        "The &first letter of this word is always in upper case, and only two capitalization patterns are possible for "
        "this word:",
        "This word is always written entirely in &upper case:"};
    const QString Up = AwText(Upper, Language), Cap = AwText(Capitalized, Language), Low = AwText(Lower, Language);
    const QString Samples[3] = {Low + QLatin1Char('\n') + Cap + QLatin1Char('\n') + Up, Cap + QLatin1Char('\n') + Up, Up};
    QFont Bold(QStringLiteral("Arial"));
    Bold.setBold(true);
    int Top = 84;
    for (int I = 0; I < 3; ++I) {
        auto* R = new QRadioButton(QString::fromUtf8(Captions[I]), this);
        R->setGeometry(ScaleToUIFont(8), ScaleToUIFont(Top), ScaleToUIFont(444), ScaleToUIFont(36));
        R->setStyleSheet(QStringLiteral("QRadioButton { text-align: left; }"));
        auto* L = new QLabel(Samples[I], this);
        L->setFont(Bold);
        L->setGeometry(ScaleToUIFont(28), ScaleToUIFont(Top + 36), ScaleToUIFont(420), ScaleToUIFont(16 * (3 - I)));
        L->installEventFilter(this);
        R->installEventFilter(this);
        RadBtns[size_t(I)] = R;
        Labels[size_t(I)] = L;
        // A block is 36 for the button, 16 for each sample line and a gap of 4. The tops come out
        // at 84, 172 and 244, and the last block ends by 300, inside the form height of 330.
        Top += 40 + 16 * (3 - I);
    }
}

int TAdjustWordCaseFrm::Choice() const {
    for (int I = 0; I < 3; ++I)
        if (RadBtns[size_t(I)]->isChecked()) return I;
    // Nothing checked, as when Choose was given an index outside 0 to 2, counts as capitalised.
    return 1;
}

void TAdjustWordCaseFrm::Choose(int Index) {
    // An index without a button changes nothing.
    if (Index < 0 || Index > 2) return;
    RadBtns[size_t(Index)]->setChecked(true);
    RadBtns[size_t(Index)]->setFocus();
}

bool TAdjustWordCaseFrm::eventFilter(QObject* Watched, QEvent* Event) {
    for (int I = 0; I < 3; ++I) {
        if (Watched != Labels[size_t(I)] && Watched != RadBtns[size_t(I)]) continue;
        // A click on a sample chooses its button; a double-click chooses and closes.
        if (Event->type() == QEvent::MouseButtonPress && Watched == Labels[size_t(I)]) Choose(I);
        // The button is chosen before the form closes, so that Choice gives the right index
        // afterwards. Returning true keeps the widget itself from handling the double-click.
        if (Event->type() == QEvent::MouseButtonDblClick) {
            Choose(I);
            ButtonClick(nullptr);
            SetModalResult(mrOk);
            return true;
        }
    }
    return TStdDlgForm::eventFilter(Watched, Event);
}

int RunAdjustWordCaseDialog(const std::string& Lower, const std::string& Capitalized, const std::string& Upper,
                            int Preselected, uint32_t Language) {
    TAdjustWordCaseFrm F(Lower, Capitalized, Upper, Language);
    F.Choose(Preselected);
    if (F.ShowModal() != mrOk) return -1;
    return F.Choice();
}

} // namespace qv
