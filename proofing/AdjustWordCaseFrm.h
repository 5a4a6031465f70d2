#pragma once
// "Add Word To Dictionary": before a word with capitals goes into a user
// dictionary, the user says which capitalisation patterns it has (all lower
// case, first letter capital, all capitals).
#include "foundation/BaseForm.h"

#include <array>
#include <cstdint>
#include <string>

class QLabel;
class QRadioButton;

namespace qv {

class TAdjustWordCaseFrm : public TStdDlgForm {
    Q_OBJECT
public:
    // The three forms in the spellchecker's code page and the language.
    TAdjustWordCaseFrm(const std::string& Lower, const std::string& Capitalized, const std::string& Upper,
                       uint32_t Language, QWidget* Owner = nullptr);
    std::array<QRadioButton*, 3> RadBtns{};   // RadBtn1, RadBtn2, RadBtn3
    std::array<QLabel*, 3> Labels{};          // L1, L2, L3
    // The checked button: 0 lower case, 1 capitalised, 2 upper case.
    int Choice() const;
    void Choose(int Index);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// Runs the dialog with a button preselected; the chosen index, -1 on Cancel.
int RunAdjustWordCaseDialog(const std::string& Lower, const std::string& Capitalized, const std::string& Upper,
                            int Preselected, uint32_t Language);

} // namespace qv
