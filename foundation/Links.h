#pragma once
// Link addresses: recognising text that looks like an address, splitting an
// address into its parts, resolving a relative address against a base, following
// a link (web page, e-mail, document or other file), and link files of the
// desktop (".desktop" links) and Internet shortcuts (".url").
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

struct TURLComponents {
    AnsiString Scheme;
    AnsiString Host;
    AnsiString Path;
    AnsiString Params;
    AnsiString Query;
    AnsiString Fragment;
    bool AbsolutePath = false;
    bool IsFileScheme = false;
};

bool IsUrlLike(const AnsiString& Text);
// Begins (ignoring case) with a link scheme and ":", or with "www".
bool HasSchemeOrWww(const AnsiString& Text);
// Holds a "." followed by two letters or by a digit.
bool HasDomainDot(const AnsiString& Text);
// The part after the last "." is one of the options' address endings ("com",
// "org" ..., ignoring case) and no capitalised word.
bool HasKnownDomainEnding(const AnsiString& Text);
// "http://" in front of a text without a scheme or "www".
AnsiString EnsureUrlScheme(const AnsiString& Text);

void SplitUrl(const AnsiString& Address, TURLComponents& Parts);
// Relative against Base; Parts receives the parts of the result.
AnsiString ResolveUrl(const AnsiString& Base, const AnsiString& Relative, TURLComponents& Parts);

// What following a link needs from the rest of the program. The document
// dispatcher, the message boxes and the clipboard manager install theirs; until
// then documents are not looked for and files are not confirmed (and so not
// opened). The LoadSave flags come from the options and errors go to the options
// holder's error report unless replaced.
struct TLinkServices {
    // Activates the open document of that file; false when it is not open.
    std::function<bool(const std::string& FileName)> ActivateOpenDocument;
    // Opens the file as a document of the program; false when that is not possible.
    std::function<bool(const std::string& FileName)> OpenAsDocument;
    // The "LoadSave" flags of the options (bit 8: hyperlinks to documents open here).
    std::function<uint32_t()> LoadSaveFlags;
    // Asks the optional confirmation (message 15, default No); true for Yes.
    std::function<bool(const std::string& Message)> ConfirmOpenFile;
    std::function<void(const std::string& Message)> ShowError;
    std::function<bool(const std::string& Text)> SetClipboardText;
};
TLinkServices& LinkServices();

// Follows a link: web addresses (http, https, ftp) go to the browser, e-mail
// addresses to the mail program, documents to the program itself, and any other
// target is a local file that is handed to the desktop only after the user
// confirmed it. Programs and scripts are never started. Failures are reported
// through the error message; nothing is raised.
void OpenHyperlink(const AnsiString& Target);

// Link files: the desktop's ".desktop" link files stand for shortcuts here.
bool IsShortcutFile(const AnsiString& Name);
// The target of a link file (a stored portable path is expanded), at most 2048
// characters; Name itself when the file is no link file or cannot be read.
AnsiString ResolveShellLink(const AnsiString& Name);
// The target of link-file text; empty when the text names none.
AnsiString ShellLinkTargetOfText(const AnsiString& Text);
// Writes a link file to Target (arguments, description and working folder where
// not empty); false when it cannot be written.
bool CreateShellLink(const AnsiString& LinkFile, const AnsiString& Target, const AnsiString& Arguments,
                     const AnsiString& Description, const AnsiString& WorkingFolder);
// The address of an Internet shortcut: the rest of the first line that begins
// with "URL=". With Text given, that text is searched and returned unchanged when
// it holds no such line; otherwise the file is read and the result is empty
// when it holds none.
AnsiString ReadUrlShortcut(const AnsiString& FileName, const AnsiString* Text = nullptr);

} // namespace qv
