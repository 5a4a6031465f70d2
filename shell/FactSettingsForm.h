#pragma once
// The Factory Settings window: starts a test copy of the program that neither
// loads nor saves settings, or ends with Yes when the user chose to switch this
// program back to its built-in settings (command 647 then restarts it so).
#include "foundation/BaseForm.h"
#include "platform/OsServices.h"

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace qv {

// How a test copy is started; tests record the start instead.
struct TFactorySettingsHooks {
    std::function<bool(const std::string& Program, const std::vector<std::string>& Arguments,
                       const std::string& WorkingFolder)>
        StartCopy = StartProgramDetached;
};
TFactorySettingsHooks& FactorySettingsHooks();

// "Launch a test copy...": a running test copy comes to the front; otherwise a
// new one is started with "-dls" and "-dss". True when a copy was started.
bool LaunchFactoryTestCopy();

class TFactSettingsForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TFactSettingsForm(QWidget* Owner = nullptr);
    QLabel* Lbl1;
    QPushButton* Btn1;
    QLabel* Lbl2;
    QPushButton* Btn2;
    void Btn1Click();
    void Btn2Click();
};

// Runs the window modally: true when it ended with Yes.
bool RunFactorySettingsDialog();

} // namespace qv
