#include "platform/Shell.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QUrl>
#include <sys/stat.h>

namespace qv {

namespace {

TDesktopOpener& ShellCustomOpener() {
    static TDesktopOpener Opener;
    return Opener;
}

bool ShellOpenWithDesktop(const QUrl& Url) {
    if (ShellCustomOpener()) return ShellCustomOpener()(Url.toString(QUrl::FullyEncoded).toStdString());
    if (!QGuiApplication::instance()) return false;
    return QDesktopServices::openUrl(Url);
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

TShellResult ShellOpenUrl(const std::string& Url) {
    bool Allowed = ShellStartsWithIgnoringCase(Url, "http://") || ShellStartsWithIgnoringCase(Url, "https://") ||
                   ShellStartsWithIgnoringCase(Url, "ftp://") || ShellStartsWithIgnoringCase(Url, "mailto:");
    if (!Allowed) return TShellResult::Refused;
    QUrl Address(QString::fromStdString(Url), QUrl::TolerantMode);
    if (!Address.isValid()) return TShellResult::Failed;
    return ShellOpenWithDesktop(Address) ? TShellResult::Ok : TShellResult::Failed;
}

TShellResult ShellOpenFile(const std::string& Path) {
    QFileInfo Info(QString::fromStdString(Path));
    if (Path.empty() || !Info.exists()) return TShellResult::NotFound;
    if (IsProgramFile(Path)) return TShellResult::Refused;
    return ShellOpenWithDesktop(QUrl::fromLocalFile(Info.absoluteFilePath())) ? TShellResult::Ok : TShellResult::Failed;
}

bool IsProgramFile(const std::string& Path) {
    struct stat St {};
    if (::stat(Path.c_str(), &St) != 0) return false;
    if (S_ISDIR(St.st_mode)) return false;
    if (!S_ISREG(St.st_mode)) return true;   // devices, sockets and pipes are no documents either
    if (St.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
    QMimeDatabase Db;
    QMimeType Type = Db.mimeTypeForFile(QString::fromStdString(Path));
    static const char* const ProgramTypes[] = {
        "application/x-executable", "application/x-sharedlib", "application/x-shellscript",
        "application/x-desktop", "application/x-ms-dos-executable", "application/x-msdownload",
        "application/vnd.microsoft.portable-executable", "application/x-msi", "application/x-java-archive",
        "application/vnd.appimage", "application/x-ms-shortcut",
    };
    for (const char* Name : ProgramTypes)
        if (Type.inherits(QString::fromLatin1(Name))) return true;
    return false;
}

void SetDesktopOpener(TDesktopOpener Opener) { ShellCustomOpener() = std::move(Opener); }

bool SetClipboardText(const std::string& Text) {
    if (!qobject_cast<QGuiApplication*>(QGuiApplication::instance())) return false;
    QClipboard* Clipboard = QGuiApplication::clipboard();
    if (!Clipboard) return false;
    Clipboard->setText(QString::fromStdString(Text));
    return true;
}

} // namespace qv
