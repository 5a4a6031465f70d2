#pragma once
// The thesaurus dialog: the word, its meanings and the synonyms of the chosen
// meaning; "Replace" puts the chosen word in the document, "Look Up" looks up
// the word in the edit.
#include "foundation/BaseForm.h"
#include "platform/Thesaurus.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qv {

class TThesaurusForm : public TFormEx {
    Q_OBJECT
public:
    TThesaurusForm(const std::string& Word, uint32_t Language, bool AllowReplace, QWidget* Owner = nullptr);
    QLineEdit* WordEdt;
    QLabel* FoundLbl;
    QListWidget* MeaningLstBx;
    QListWidget* SynonymLstBx;
    QLineEdit* ReplaceEdt;
    QPushButton* ReplaceBtn;
    QPushButton* LookUpBtn;
    QPushButton* CancelBtn;
    std::vector<TThesaurusMeaning> Meanings;

    void LookUp(const std::string& Word);
    void MeaningChanged();
    void SynonymChanged();
    std::string Replacement() const;

private:
    uint32_t FLanguage;
    bool FAllowReplace;
};

// Runs modally in place of ShowModal while set (tests).
std::function<int(TFormEx&)>& ThesaurusFormRunner();
// The dialog joined to the Thesaurus command (start-up).
void InstallThesaurusDialog();

} // namespace qv
