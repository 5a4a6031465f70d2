/*
 * Checks an address or file first and only then passes it on as a URL, either to an installed
 * opener or to xdg-open. Failures come back in two ways: those known at once as the result, and a
 * bad end of xdg-open later through OnFailure. ShellOpenFileOrReport joins the two for callers
 * that treat them alike.
 */
#include "platform/Shell.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <sys/stat.h>

namespace qv {

namespace {

// A local static is built at first use, so an opener can be installed however early the call
// comes.
TDesktopOpener& ShellCustomOpener() {
    static TDesktopOpener Opener;
    return Opener;
}

// The desktop's opener says whether it found a program only by its exit
// status: a start alone proves nothing (with no browser installed it starts,
// prints its complaint and ends with an error). It may also run as long as the
// browser it started, so it is not waited for: its end reports a failure.
bool ShellOpenWithXdgOpen(const QUrl& Url, TShellFailure OnFailure) {
    const QString Program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (Program.isEmpty()) return false;
    // Lives on the heap because it outlasts this call. The finished handler deletes it, or the
    // branch below when the start fails, since finished is not emitted then.
    auto* Process = new QProcess;
    Process->setProgram(Program);
    Process->setArguments({Url.toString(QUrl::FullyEncoded)});
    Process->setStandardInputFile(QProcess::nullDevice());
    Process->setStandardOutputFile(QProcess::nullDevice());
    Process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(Process, &QProcess::finished, Process, [Process, OnFailure](int Code, QProcess::ExitStatus Status) {
        Process->deleteLater();
        if ((Status != QProcess::NormalExit || Code != 0) && OnFailure) OnFailure();
    });
    Process->start();
    if (!Process->waitForStarted()) {
        delete Process;
        return false;
    }
    return true;
}

bool ShellOpenWithDesktop(const QUrl& Url, TShellFailure OnFailure) {
    // An installed opener gets only the encoded address; its return value is the whole answer and
    // OnFailure is not used.
    if (ShellCustomOpener()) return ShellCustomOpener()(Url.toString(QUrl::FullyEncoded).toStdString());
    if (!QGuiApplication::instance()) return false;
    return ShellOpenWithXdgOpen(Url, std::move(OnFailure));
}

bool ShellStartsWithIgnoringCase(const std::string& Text, const char* Prefix) {
    size_t I = 0;
    for (; Prefix[I]; ++I) {
        if (I >= Text.size()) return false;
        char A = Text[I], B = Prefix[I];
        if (A >= 'A' && A <= 'Z') A = char(A - 'A' + 'a');
        if (A != B) return false;
    }
    return true;
}

} // namespace

TShellResult ShellOpenUrl(const std::string& Url, TShellFailure OnFailure) {
    bool Allowed = ShellStartsWithIgnoringCase(Url, "http://") || ShellStartsWithIgnoringCase(Url, "https://") ||
                   ShellStartsWithIgnoringCase(Url, "ftp://") || ShellStartsWithIgnoringCase(Url, "mailto:");
    if (!Allowed) return TShellResult::Refused;
    QUrl Address(QString::fromStdString(Url), QUrl::TolerantMode);
    if (!Address.isValid()) return TShellResult::Failed;
    return ShellOpenWithDesktop(Address, std::move(OnFailure)) ? TShellResult::Ok : TShellResult::Failed;
}

// Existence is tested first because IsProgramFile answers false for a path it cannot stat. Folders
// pass both tests and go to the desktop. The path is made absolute since a file URL has no current
// folder to start from.
TShellResult ShellOpenFile(const std::string& Path, TShellFailure OnFailure) {
    QFileInfo Info(QString::fromStdString(Path));
    if (Path.empty() || !Info.exists()) return TShellResult::NotFound;
    if (IsProgramFile(Path)) return TShellResult::Refused;
    return ShellOpenWithDesktop(QUrl::fromLocalFile(Info.absoluteFilePath()), std::move(OnFailure)) ? TShellResult::Ok
                                                                                                    : TShellResult::Failed;
}

void ShellOpenFileOrReport(const std::string& Path, const TShellFailure& OnFailure) {
    // OnFailure is passed on for a late failure and called here for one known at once.
    if (ShellOpenFile(Path, OnFailure) != TShellResult::Ok && OnFailure) OnFailure();
}

// stat follows symbolic links, so a link is judged by what it points to. Folders must be ruled out
// before the permission test, as their execute bits only mean that they may be entered.
bool IsProgramFile(const std::string& Path) {
    struct stat St {};
    if (::stat(Path.c_str(), &St) != 0) return false;
    if (S_ISDIR(St.st_mode)) return false;
    if (!S_ISREG(St.st_mode)) return true;   // devices, sockets and pipes are no documents either
    // One execute bit is enough, whoever it is for: 0755 and 0744 are programs, while 0644 goes on
    // to the type check.
    if (St.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
    QMimeDatabase Db;
    QMimeType Type = Db.mimeTypeForFile(QString::fromStdString(Path));
    static const char* const ProgramTypes[] = {
        "application/x-executable", "application/x-sharedlib", "application/x-shellscript",
        "application/x-desktop", "application/x-ms-dos-executable", "application/x-msdownload",
        "application/vnd.microsoft.portable-executable", "application/x-msi", "application/x-java-archive",
        "application/vnd.appimage", "application/x-ms-shortcut",
    };
    // inherits also matches types derived from a listed one, so a script type declared as a kind
    // of "application/x-executable" is caught.
    for (const char* Name : ProgramTypes)
        if (Type.inherits(QString::fromLatin1(Name))) return true;
    return false;
}

void SetDesktopOpener(TDesktopOpener Opener) { ShellCustomOpener() = std::move(Opener); }

bool SetClipboardText(const std::string& Text) {
    // A plain QCoreApplication has no clipboard, so the kind of application is checked before
    // asking for it.
    if (!qobject_cast<QGuiApplication*>(QGuiApplication::instance())) return false;
    QClipboard* Clipboard = QGuiApplication::clipboard();
    if (!Clipboard) return false;
    Clipboard->setText(QString::fromStdString(Text));
    return true;
}

} // namespace qv
