#pragma once
// Handing addresses and files to the desktop: web and mail addresses go to the
// user's browser or mail program, a local file to the program the desktop
// associates with it. Nothing is ever started as a program from here: other
// schemes, program files, scripts and desktop launchers are refused.
#include <functional>
#include <string>

namespace qv {

enum class TShellResult {
    Ok,
    NotFound,   // the file does not exist
    Refused,    // not an address or file we hand over (a program, a script, another scheme)
    Failed,     // the desktop could not open it
};

// What a caller does when the desktop reports afterwards that it could not open
// what it was given (no browser, no program for the file type): the opener
// returns as soon as the desktop's opener has started, and learns its answer
// only when that ends. A failure known at once is the returned result instead.
using TShellFailure = std::function<void()>;

// Opens an http, https, ftp or mailto address (the scheme compared ignoring case).
TShellResult ShellOpenUrl(const std::string& Url, TShellFailure OnFailure = nullptr);
// Opens an existing local file that is not a program; the path is taken as UTF-8.
TShellResult ShellOpenFile(const std::string& Path, TShellFailure OnFailure = nullptr);
// ShellOpenFile for a caller with one answer to every failure: OnFailure runs
// when the file cannot be handed over at once, or when the desktop reports later
// that it could not open it.
void ShellOpenFileOrReport(const std::string& Path, const TShellFailure& OnFailure);
// True for files the desktop would run rather than show: files with an execute
// permission, scripts, executables and desktop launchers.
bool IsProgramFile(const std::string& Path);

// What finally hands a checked address ("https://...", "mailto:...",
// "file:///...") to the desktop; true on success. Tests install their own so
// that no desktop is needed; an empty function restores the desktop's, which
// runs "xdg-open" and judges it by its exit status.
using TDesktopOpener = std::function<bool(const std::string& Url)>;
void SetDesktopOpener(TDesktopOpener Opener);

// Puts UTF-8 text on the clipboard; false when there is no clipboard.
bool SetClipboardText(const std::string& Text);

} // namespace qv
