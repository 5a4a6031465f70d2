/*
 * Answers questions about the user, the locale, the keyboard and the mouse, and starts programs,
 * opens files and shows the folder chooser, with POSIX calls where they suffice and Qt for the
 * rest. No function keeps state between calls. Those that need a running Qt application first cast
 * the current instance to the class they need and give false or 0 when it is missing. File handles
 * are plain descriptors that the caller owns until it passes them to CloseFileHandle.
 */
#include "platform/OsServices.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QStyle>
#include <clocale>
#include <fcntl.h>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <unistd.h>

namespace qv {

std::string GetLoginName() {
    std::string Name;
    struct passwd Pw {};
    struct passwd* Found = nullptr;
    char Buffer[4096];
    // A user without an entry gives 0 with Found null, so both are tested. The strings of Pw lie
    // in Buffer, so the name is copied out before the function returns.
    if (::getpwuid_r(::getuid(), &Pw, Buffer, sizeof(Buffer), &Found) == 0 && Found && Found->pw_name)
        Name = Found->pw_name;
    if (Name.empty()) {
        const char* User = std::getenv("USER");
        if (User) Name = User;
    }
    if (Name.size() > 255) Name.resize(255);
    return Name;
}

std::string GetUserFullName() {
    std::string Name;
    struct passwd Pw {};
    struct passwd* Found = nullptr;
    char Buffer[4096];
    if (::getpwuid_r(::getuid(), &Pw, Buffer, sizeof(Buffer), &Found) == 0 && Found && Found->pw_gecos) {
        Name = Found->pw_gecos;
        // Without a comma find gives npos and substr keeps the whole text; "Full Name,Room 4"
        // becomes "Full Name".
        Name = Name.substr(0, Name.find(','));
    }
    if (Name.empty()) return GetLoginName();
    if (Name.size() > 255) Name.resize(255);
    return Name;
}

bool LocaleUsesMetricSystem() {
    // The empty name reads the environment into a separate locale object, so the process's own
    // locale stays as it is.
    locale_t Locale = ::newlocale(LC_MEASUREMENT_MASK, "", locale_t(0));
    if (Locale == locale_t(0)) return true;
    // The answer is a byte with the number itself, not a digit character. It belongs to Locale and
    // must be read before freelocale.
    const char* Value = ::nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, Locale);
    bool Metric = !(Value && Value[0] == 2);   // 1 metric, 2 United States customary
    ::freelocale(Locale);
    return Metric;
}

bool ProcessRunsAsAdministrator() { return ::geteuid() == 0; }

bool StartProgramDetached(const std::string& Program, const std::vector<std::string>& Arguments,
                          const std::string& WorkingFolder) {
    if (Program.empty()) return false;
    QStringList Args;
    for (const auto& A : Arguments) Args << QString::fromStdString(A);
    // True says only that the program started; its exit code is not seen.
    return QProcess::startDetached(QString::fromStdString(Program), Args, QString::fromStdString(WorkingFolder));
}

std::vector<std::string> SplitParameterText(const std::string& Text) {
    std::vector<std::string> Out;
    for (const QString& A : QProcess::splitCommand(QString::fromStdString(Text))) Out.push_back(A.toStdString());
    return Out;
}

int OpenFileHandle(const std::string& FileName, bool ForWriting) {
    // Without O_CREAT a missing file gives -1, and writing starts at the beginning without
    // emptying the file. O_CLOEXEC keeps the descriptor out of programs started later.
    return ::open(FileName.c_str(), (ForWriting ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
}

int CreateFileHandleAlways(const std::string& FileName) {
    return ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

bool RewindFileHandle(int Handle) { return Handle >= 0 && ::lseek(Handle, 0, SEEK_SET) == 0; }

void CloseFileHandle(int Handle) {
    if (Handle >= 0) ::close(Handle);
}

bool ChooseFolderDialog(const std::string& Title, const std::string& Start, std::string& Chosen) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    QString Folder = QFileDialog::getExistingDirectory(QApplication::activeWindow(), QString::fromStdString(Title),
                                                       QString::fromStdString(Start),
                                                       QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // A cancelled dialog gives an empty name; Chosen then keeps its old value.
    if (Folder.isEmpty()) return false;
    Chosen = Folder.toStdString();
    return true;
}

int ScrollBarExtent() {
    auto* App = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!App || !QApplication::style()) return 0;
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

bool MoveToTrash(const std::string& Path) { return QFile::moveToTrash(QString::fromStdString(Path)); }

bool AltGrDown() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return QGuiApplication::queryKeyboardModifiers() & Qt::GroupSwitchModifier;
}

bool IsVirtualKeyDown(int VirtualKey) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    // The modifiers are asked from the window system now, whereas mouseButtons follows the events
    // Qt has already handled.
    Qt::KeyboardModifiers Mods = QGuiApplication::queryKeyboardModifiers();
    Qt::MouseButtons Buttons = QGuiApplication::mouseButtons();
    switch (VirtualKey) {
    case OsKey::LButton: return Buttons & Qt::LeftButton;
    case OsKey::RButton: return Buttons & Qt::RightButton;
    case OsKey::MButton: return Buttons & Qt::MiddleButton;
    case OsKey::Shift: case OsKey::LShift: case OsKey::RShift: return Mods & Qt::ShiftModifier;
    case OsKey::Control: case OsKey::LControl: case OsKey::RControl: return Mods & Qt::ControlModifier;
    case OsKey::Menu: case OsKey::LMenu: case OsKey::RMenu: return Mods & Qt::AltModifier;
    default: return false;
    }
}

} // namespace qv
