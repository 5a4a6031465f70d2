/*
 * Shows the dialog that helps to find out whether the user's settings cause trouble. One button
 * starts a test copy of the program and leaves the dialog open; the other asks for confirmation
 * and ends the dialog with mrYes. No setting is changed here: RunFactorySettingsDialog only
 * reports the decision, and its caller has to carry it out.
 */
#include "shell/FactSettingsForm.h"

#include "foundation/CommonDlg.h"
#include "foundation/Constants.h"
#include "foundation/MsgBox.h"
#include "foundation/Units.h"
#include "platform/InstanceChannel.h"
#include "platform/OsServices.h"
#include "shell/HandOver.h"

#include <QLabel>
#include <QPushButton>

namespace qv {

namespace {

QRect FsRect(int X, int Y, int W, int H) {
    return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H));
}

// The texts mark line breaks with a carriage return, which is turned into the line feed that Qt
// breaks lines at.
QString FsText(const char* Text) { return QString::fromUtf8(Text).replace(QLatin1Char('\r'), QLatin1Char('\n')); }

} // namespace

// Each caller gets the same object, so a hook set through this reference holds for later launches.
TFactorySettingsHooks& FactorySettingsHooks() {
    static TFactorySettingsHooks Hooks;
    return Hooks;
}

bool LaunchFactoryTestCopy() {
    // A test copy that is already running is brought to the front instead of starting a second
    // one. False then means that nothing new was started, not that something failed.
    const std::string Running = FindRunningInstance(3);
    if (!Running.empty()) {
        SendInstanceRequest(Running, irComeToFront);
        return false;
    }
    const std::vector<std::string> Arguments{"-dls", "-dss"};
    return FactorySettingsHooks().StartCopy(ProgramFileName, Arguments, std::string());
}

TFactSettingsForm::TFactSettingsForm(QWidget* Owner) : TStdDlgForm(Owner, 473, 279, "0") {
    setWindowTitle(QStringLiteral("Factory Settings"));
    SetHelpTopic(233000);
    Lbl1 = new QLabel(FsText("If Quenvale is malfunctioning on your system,\rit might be linked to your current Quenvale "
                             "settings.\r\rTo check up on this, you can launch a test copy of Quenvale with its default "
                             "factory settings."),
                      this);
    Lbl1->setWordWrap(true);
    Lbl1->setGeometry(FsRect(12, 10, 449, 78));
    Btn1 = new QPushButton(FsText("Launch a test copy of Quenvale\rwith factory settings"), this);
    Btn1->setGeometry(FsRect(120, 92, 233, 44));
    QFont Bold = Btn1->font();
    Bold.setBold(true);
    Btn1->setFont(Bold);
    Lbl2 = new QLabel(FsText("If Quenvale works correctly under its default factory settings, you might want to restore "
                             "them."),
                      this);
    Lbl2->setWordWrap(true);
    Lbl2->setGeometry(FsRect(12, 148, 449, 36));
    Btn2 = new QPushButton(FsText("Switch to factory settings"), this);
    Btn2->setGeometry(FsRect(120, 190, 233, 34));
    Btn2->setFont(Bold);
    // The standard button becomes Close and the default, so Enter leaves the dialog without a
    // switch unless another button has the focus.
    if (TDlgButton* Close = Buttons->Buttons[0]) {
        Close->setText(QStringLiteral("Close"));
        Close->setDefault(true);
        Close->setProperty("CancelRole", true);
    }
    QObject::connect(Btn1, &QPushButton::clicked, this, [this] { Btn1Click(); });
    QObject::connect(Btn2, &QPushButton::clicked, this, [this] { Btn2Click(); });
    CenterWindowOnWorkArea(this);
}

// The result is dropped because the dialog stays open either way.
void TFactSettingsForm::Btn1Click() { LaunchFactoryTestCopy(); }

// The check for other copies comes before the question. Any answer but Yes sets no modal result,
// so the dialog stays open.
void TFactSettingsForm::Btn2Click() {
    // Another running copy would save its own settings over the factory ones at its exit.
    if (!OtherInstanceSockets().empty()) {
        ShowInfoBox("Please close other running instances of Quenvale.");
        return;
    }
    if (ShowMessageBox("Are you sure that you want to switch to factory settings of Quenvale?", mkConfirmation,
                       mbsYesNo) == mrYes)
        SetModalResult(mrYes);
}

// Closing the dialog in any other way than by a confirmed switch gives false.
bool RunFactorySettingsDialog() {
    TFactSettingsForm Form(nullptr);
    return Form.ShowModal() == mrYes;
}

} // namespace qv
