#pragma once
// The spelling dialog of a spelling session: the finding (a misspelt word or a
// doubled pair), its replacement and suggestions, and the buttons that change,
// ignore, record a Change All, or add a word to a user dictionary. One instance
// is made by the first finding and kept for the rest of the run.
#include "foundation/BaseForm.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qv {

class TSpellchecker;

class TSpellcheckForm : public TFormEx {
    Q_OBJECT
public:
    explicit TSpellcheckForm(QWidget* Owner = nullptr);
    QLabel* MisspeltWordLbl;
    QLineEdit* MisspeltWordEdt;
    QLineEdit* RplcWithEdt;
    QListWidget* SuggestLstBx;
    QPushButton* ChangeBtn;
    QPushButton* ChangeAllBtn;
    QPushButton* IgnoreBtn;
    QPushButton* IgnoreAllBtn;
    QPushButton* AddToLexBtn;
    QPushButton* AddReplacementToLexBtn;
    QComboBox* LexCmbBx;
    QPushButton* EditLexBtn;
    QPushButton* CancelBtn;
    // The spellchecker of the finding and the answer: 0 ignore, 1 change, 3 cancel.
    TSpellchecker* Spellchecker = nullptr;
    int Result = 3;
    bool Quiet = false;
    std::string Word;   // the finding in the spellchecker's code page

    // Fills the controls for a finding.
    void Prepare(TSpellchecker& S, const std::string& Finding, const std::string& Replacement,
                 const std::vector<std::string>& Suggestions, bool Doubled);
    // The button of a tag: 0 Change, 1 Change All, 2 Ignore, 3 Ignore All, 4 Add
    // Document Word, 5 Add Sugg. Replacement, 6 Edit..., 7 Cancel.
    void BtnClick(int Tag);
    void RefreshHints();
    // The replacement as the spellchecker writes it.
    std::string ReplacementText() const;

private:
    // A user dictionary exists, made after the question when there was none.
    bool EnsureDictionary();
    void FillDictionaries();
};

// Shows the dialog for a finding: 0 ignore, 1 change (Replacement then holds the
// text in the spellchecker's code page), 3 cancel.
int ShowSpellingDialog(TSpellchecker& S, const std::string& Finding, std::string& Replacement,
                       const std::vector<std::string>& Suggestions, bool Doubled);
// The kept instance (nullptr before the first finding) and its release at exit.
TSpellcheckForm* SpellcheckFormInstance();
void FreeSpellcheckForm();

} // namespace qv
