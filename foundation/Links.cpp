/*
 * Sorts link targets into web addresses, mail addresses and files and opens them, resolves
 * relative addresses, and reads and writes link files. OpenHyperlink hands web and mail addresses
 * to the desktop and passes the rest to OpenLocalFile, which tries the program's own documents,
 * refuses programs and asks before it opens anything else. Messages, clipboard, confirmation and
 * documents come through the function slots of LinkServices, which are tested before they are
 * called. Targets arrive as UTF-8 or in the user's code page, so they become UTF-8 before they
 * serve as paths or go to the desktop.
 */
#include "foundation/Links.h"

#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/Options.h"
#include "foundation/Utils.h"
#include "platform/Locale.h"
#include "platform/Shell.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace qv {

namespace {

char LinkLower(char C) { return (C >= 'A' && C <= 'Z') ? char(C - 'A' + 'a') : C; }

bool LinkSameText(const std::string& A, const std::string& B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               return LinkLower(X) == LinkLower(Y);
           });
}

bool LinkStartsWith(const std::string& Text, const std::string& Prefix) {
    return Text.size() >= Prefix.size() && LinkSameText(Text.substr(0, Prefix.size()), Prefix);
}

// Letters as the system sees them, for bytes in the user's code page.
bool LinkIsLetter(char C) {
    uint8_t B = uint8_t(C);
    if (B < 0x80) return (B >= 'a' && B <= 'z') || (B >= 'A' && B <= 'Z');
    WideString W = CodePageToWide(std::string(1, C), DefaultCodePage);
    return W.size() == 1 && IsCharAlphaW(W[0]);
}

bool LinkIsUpper(char C) {
    WideString W = CodePageToWide(std::string(1, C), DefaultCodePage);
    return W.size() == 1 && IsCharUpperW(W[0]);
}

bool LinkIsLower(char C) {
    WideString W = CodePageToWide(std::string(1, C), DefaultCodePage);
    return W.size() == 1 && IsCharLowerW(W[0]);
}

// A word that is one capital followed by small letters ("Com").
bool LinkHasCapitalisedWord(const std::string& Text) {
    size_t I = 0;
    while (I < Text.size()) {
        size_t J = Text.find_first_of(" '-", I);
        if (J == std::string::npos) J = Text.size();
        // Two characters are the least that count, one capital and one small letter: "Com" gives
        // true, but "COM", "com" and "C" give false.
        if (J - I >= 2 && LinkIsUpper(Text[I]) &&
            std::all_of(Text.begin() + long(I) + 1, Text.begin() + long(J), LinkIsLower))
            return true;
        I = J + 1;
    }
    return false;
}

std::string LinkTrim(const std::string& Text) {
    size_t Start = 0, End = Text.size();
    while (Start < End && uint8_t(Text[Start]) <= ' ') ++Start;
    while (End > Start && uint8_t(Text[End - 1]) <= ' ') --End;
    return Text.substr(Start, End - Start);
}

// Searches on behind the inserted text, so a match formed with it waits for another pass. SplitUrl
// repeats the call for this reason: "////" becomes "///" in the first pass and "//" in the second.
void LinkReplaceAll(std::string& Text, const std::string& What, const std::string& With) {
    for (size_t P = Text.find(What); P != std::string::npos; P = Text.find(What, P + With.size()))
        Text.replace(P, What.size(), With);
}

// Cuts what follows the first Mark off Text into Part.
void LinkCutAfter(std::string& Text, char Mark, std::string& Part) {
    size_t P = Text.find(Mark);
    if (P == std::string::npos) return;
    Part = Text.substr(P + 1);
    Text.resize(P);
}

// "." and ".." segments of a merged relative path.
std::string LinkNormalisePath(std::string Path, bool HasHost) {
    bool Changed = true;
    // One round removes at most one "./" at the front and one "/./", so "a/././b" needs two rounds
    // before the last one finds nothing.
    while (Changed) {
        Changed = false;
        if (Path.compare(0, 2, "./") == 0) {
            Path.erase(0, 2);
            Changed = true;
        }
        if (size_t P = Path.find("/./"); P != std::string::npos) {
            Path.erase(P + 1, 2);
            Changed = true;
        }
    }
    if (Path == ".") Path.clear();
    else if (Path.size() >= 2 && Path.compare(Path.size() - 2, 2, "/.") == 0) Path.resize(Path.size() - 1);

    // Removes the segment before At together with the Length characters at At. In "a/b/../c" At is
    // 3 and Length 4: the segment starts at 2, five characters go and "a/c" is left.
    auto RemoveSegmentBefore = [&](size_t At, size_t Length) {
        // The segment before At runs from after the previous "/" (or the start).
        size_t Start = At == 0 ? 0 : Path.rfind('/', At - 1);
        Start = (Start == std::string::npos || At == 0) ? 0 : Start + 1;
        if (Path.compare(Start, At - Start, "..") == 0) return false;   // nothing to climb out of
        Path.erase(Start, At + Length - Start);
        if (Path.empty() && HasHost) Path = "/";
        return true;
    };
    // After a removal the search starts over, since the text has shifted; after a refusal, or a
    // match at position 0, it goes on one place further. Each step shortens the text or moves on,
    // so the loop ends.
    for (size_t P = Path.find("/../"); P != std::string::npos;) {
        if (P == 0 || !RemoveSegmentBefore(P, 4)) P = Path.find("/../", P + 1);
        else P = Path.find("/../");
    }
    if (Path.size() >= 3 && Path.compare(Path.size() - 3, 3, "/..") == 0 && Path.size() > 3)
        RemoveSegmentBefore(Path.size() - 3, 3);
    while (Path.compare(0, 3, "../") == 0) Path.erase(0, 3);
    if (Path == "..") Path = HasHost ? "/" : "";   // nothing above the top to climb to
    return Path;
}

std::string LinkComposeUrl(const TURLComponents& P) {
    std::string Out;
    if (!P.Scheme.empty()) Out += P.Scheme + ":";
    if (!P.Host.empty()) Out += "//" + P.Host;
    // SplitUrl takes the leading slash off a path, so it is put back here; a path that is just "/"
    // is written once.
    if (P.Path == "/") Out += "/";
    else if (!P.Path.empty()) Out += "/" + P.Path;
    if (!P.Params.empty()) Out += ";" + P.Params;
    if (!P.Query.empty()) Out += "?" + P.Query;
    if (!P.Fragment.empty()) Out += "#" + P.Fragment;
    return Out;
}

bool LinkHasExtension(const std::string& Name, std::initializer_list<const char*> Extensions) {
    size_t Dot = Name.rfind('.');
    if (Dot == std::string::npos || Name.find('/', Dot) != std::string::npos) return false;
    std::string Ext = Name.substr(Dot + 1);
    for (const char* E : Extensions)
        if (LinkSameText(Ext, E)) return true;
    return false;
}

bool LinkIsValidUtf8(const std::string& Text) {
    return WideToUtf8(Utf8ToWide(Text)) == Text && Text.find('\0') == std::string::npos;
}

// Link targets come from documents in the user's code page or as UTF-8; file
// names on this system are UTF-8.
std::string LinkTargetAsPath(const std::string& Target) {
    if (LinkIsValidUtf8(Target)) return Target;
    return WideToUtf8(CodePageToWide(Target, DefaultCodePage));
}

std::string LinkPercentDecode(const std::string& Text) {
    std::string Out;
    for (size_t I = 0; I < Text.size(); ++I) {
        // A percent sign without two hex digits after it is copied unchanged: "a%20b" becomes "a
        // b", while "50%" stays.
        if (Text[I] == '%' && I + 2 < Text.size() && std::isxdigit(uint8_t(Text[I + 1])) && std::isxdigit(uint8_t(Text[I + 2]))) {
            Out.push_back(char(std::stoi(Text.substr(I + 1, 2), nullptr, 16)));
            I += 2;
        } else {
            Out.push_back(Text[I]);
        }
    }
    return Out;
}

std::string LinkPercentEncodePath(const std::string& Path) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string Out;
    for (char C : Path) {
        uint8_t B = uint8_t(C);
        // The slash stays plain so that the path keeps its separators. Bytes outside the list are
        // written as "%" and two hex digits, so a blank (0x20) becomes "%20" and a two-byte UTF-8
        // character takes six characters.
        bool Plain = (B >= 'a' && B <= 'z') || (B >= 'A' && B <= 'Z') || (B >= '0' && B <= '9') ||
                     std::string("-._~/!$&'()*+,;=:@").find(C) != std::string::npos;
        if (Plain) {
            Out.push_back(C);
        } else {
            Out.push_back('%');
            Out.push_back(Hex[B >> 4]);
            Out.push_back(Hex[B & 15]);
        }
    }
    return Out;
}

// The value escapes of desktop entry files: "\s", "\n", "\t", "\r", "\\".
std::string LinkDesktopEscape(const std::string& Text) {
    std::string Out;
    for (char C : Text) {
        switch (C) {
        case '\\': Out += "\\\\"; break;
        case '\n': Out += "\\n"; break;
        case '\t': Out += "\\t"; break;
        case '\r': Out += "\\r"; break;
        default: Out.push_back(C);
        }
    }
    return Out;
}

std::string LinkDesktopUnescape(const std::string& Text) {
    std::string Out;
    for (size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] != '\\' || I + 1 >= Text.size()) {
            Out.push_back(Text[I]);
            continue;
        }
        // Stepping over the escaped character keeps it from being read twice: two backslashes and
        // an "n" give one backslash and an "n", not a line end. An unknown escape keeps its
        // character and loses the backslash.
        switch (Text[++I]) {
        case 's': Out.push_back(' '); break;
        case 'n': Out.push_back('\n'); break;
        case 't': Out.push_back('\t'); break;
        case 'r': Out.push_back('\r'); break;
        default: Out.push_back(Text[I]);
        }
    }
    return Out;
}

std::vector<std::string> LinkLines(const std::string& Text) {
    std::vector<std::string> Lines;
    std::string Line;
    std::istringstream In(Text);
    while (std::getline(In, Line)) {
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        Lines.push_back(Line);
    }
    return Lines;
}

bool LinkReadSmallFile(const std::string& Name, std::string& Text) {
    // Link files are a few hundred bytes; anything far larger is no link file.
    constexpr std::streamsize Limit = 1 << 20;
    std::ifstream In(Name, std::ios::binary);
    if (!In) return false;
    // One byte more than the limit is asked for: getting it proves the file too large without a
    // separate size query. Otherwise Text is cut to what was read, and an empty file succeeds with
    // an empty Text.
    Text.assign(size_t(Limit) + 1, '\0');
    In.read(Text.data(), Limit + 1);
    std::streamsize N = In.gcount();
    if (N > Limit) return false;
    Text.resize(size_t(N));
    return true;
}

std::string LinkFormatMessage(std::string Message, const std::string& Value) {
    size_t P = Message.find("%s");
    if (P != std::string::npos) Message.replace(P, 2, Value);
    return Message;
}

void LinkShowError(const std::string& Message) {
    if (LinkServices().ShowError) LinkServices().ShowError(Message);
    else OptionsHolder().ReportError(Message);
}

void OpenLocalFile(const std::string& Target) {
    std::string Path = Target;
    // A file address names a local file; no other address scheme is opened.
    if (LinkStartsWith(Path, "file://")) {
        Path = LinkPercentDecode(Path.substr(7));
        // Nine characters go and the slash stays: "localhost/tmp/a.txt" ends up as "/tmp/a.txt".
        if (Path.compare(0, 10, "localhost/") == 0) Path.erase(0, 9);
    } else if (LinkStartsWith(Path, "file:")) {
        Path = LinkPercentDecode(Path.substr(5));
    }
    // Follows the percent decoding, because the decoded bytes may themselves be code-page text.
    Path = LinkTargetAsPath(Path);
    const TLinkServices& S = LinkServices();
    if (S.ActivateOpenDocument && S.ActivateOpenDocument(Path)) return;
    bool OpenHere = S.LoadSaveFlags && (S.LoadSaveFlags() & 0x100) != 0;
    if (OpenHere && S.OpenAsDocument &&
        LinkHasExtension(Path, {"rtf", "doc", "docx", "odt", "cod", "wri", "txt", "bmp", "emf", "wmf", "jpg", "jpeg",
                                "gif", "png"}) &&
        S.OpenAsDocument(Path))
        return;
    const std::string Shown = WideToCodePage(Utf8ToWide(Path), DefaultCodePage);
    // This test stands before the question, so the user is not asked about a file that will be
    // refused anyway.
    if (FileExists(Path) && IsProgramFile(Path)) {
        LinkShowError(LinkFormatMessage(
            "Unable to open \"%s\".\rIt is a program or script, and hyperlinks never start programs.", Shown));
        return;
    }
    const std::string Obsolete =
        LinkFormatMessage("Unable to open \"%s\".\rHyperlink might be associated with an obsolete file.", Shown);
    if (!FileExists(Path) && !FolderExists(Path)) {
        LinkShowError(Obsolete);
        return;
    }
    std::string Question = LinkFormatMessage(
        "Opening %s\r\rSome files can contain viruses or otherwise be harmful to your computer.\rIt is important "
        "to be certain that this file is from a trustworthy source.\r\rWould you like to open this file?",
        Shown);
    // With no ConfirmOpenFile installed nothing is opened, and neither that nor a refusal shows a
    // message here.
    if (!S.ConfirmOpenFile || !S.ConfirmOpenFile(Question)) return;
    ShellOpenFileOrReport(Path, [Obsolete] { LinkShowError(Obsolete); });
}

} // namespace

TLinkServices& LinkServices() {
    // Built on the first call and returned by reference, so slots filled in later are seen by the
    // calls that follow. The flags slot reads the options when it is called, not when it is set,
    // so later changes count.
    static TLinkServices Services = [] {
        TLinkServices S;
        S.LoadSaveFlags = [] { return uint32_t(Options.LoadSave.Flags); };
        S.SetClipboardText = [](const std::string& Text) {
            return qv::SetClipboardText(WideToUtf8(CodePageToWide(Text, DefaultCodePage)));
        };
        return S;
    }();
    return Services;
}

bool HasSchemeOrWww(const AnsiString& Text) {
    for (const char* Scheme : LinkSchemes)
        if (LinkStartsWith(Text, std::string(Scheme) + ":")) return true;
    return LinkStartsWith(Text, "www");
}

bool HasDomainDot(const AnsiString& Text) {
    for (size_t P = Text.find('.'); P != std::string::npos; P = Text.find('.', P + 1)) {
        // One digit after a dot is enough, but letters must come in pairs: "a.1" and "a.org" pass,
        // "e.g." does not.
        if (P + 1 < Text.size() && Text[P + 1] >= '0' && Text[P + 1] <= '9') return true;
        if (P + 2 < Text.size() && LinkIsLetter(Text[P + 1]) && LinkIsLetter(Text[P + 2])) return true;
    }
    return false;
}

bool HasKnownDomainEnding(const AnsiString& Text) {
    size_t Dot = Text.rfind('.');
    if (Dot == std::string::npos) return false;
    std::string Ending = Text.substr(Dot + 1);
    if (Ending.empty() || Ending.find_first_of("\\:") != std::string::npos) return false;
    // "name.Com" is turned down here, while "name.com" and "name.COM" go on to the list, which is
    // compared without regard to case.
    if (LinkHasCapitalisedWord(Ending)) return false;
    const std::vector<std::string>& Endings = Options.AddressEndings;
    return std::any_of(Endings.begin(), Endings.end(),
                       [&](const std::string& E) { return LinkSameText(E, Ending); });
}

bool IsUrlLike(const AnsiString& Text) {
    // A dot is needed in each case; beyond it one sign is enough: a scheme or "www", an "@", or a
    // listed ending.
    if (Text.empty() || !HasDomainDot(Text)) return false;
    return HasSchemeOrWww(Text) || Text.find('@') != std::string::npos || HasKnownDomainEnding(Text);
}

AnsiString EnsureUrlScheme(const AnsiString& Text) { return HasSchemeOrWww(Text) ? Text : "http://" + Text; }

void SplitUrl(const AnsiString& Address, TURLComponents& Parts) {
    Parts = TURLComponents();
    std::string Rest = Address;
    while (Rest.find("///") != std::string::npos) LinkReplaceAll(Rest, "///", "//");
    Rest = LinkTrim(Rest);
    // A colon in second place is read as a drive: "C:/a.txt" gives scheme "C" and, its slash cut
    // off, path "a.txt".
    if (Rest.size() >= 2 && Rest[1] == ':') {
        Parts.Scheme = Rest.substr(0, 1);
        Rest.erase(0, 2);
    } else {
        if (Rest.size() > 2 && Rest.compare(0, 2, "//") == 0) Rest = "http:" + Rest;
        for (const char* Scheme : LinkSchemes) {
            std::string Prefix = std::string(Scheme) + ":";
            if (!LinkStartsWith(Rest, Prefix)) continue;
            Parts.Scheme = Scheme;
            Rest.erase(0, Prefix.size());
            if (Parts.Scheme == "file") {
                Parts.IsFileScheme = true;
                std::replace(Rest.begin(), Rest.end(), '\\', '/');
            }
            break;
        }
    }
    // The order matters: a fragment may hold "?" and ";", and a query may hold ";", so the later
    // parts are cut off first. "p;x?q#f" gives path "p", parameters "x", query "q" and fragment
    // "f".
    LinkCutAfter(Rest, '#', Parts.Fragment);
    LinkCutAfter(Rest, '?', Parts.Query);
    LinkCutAfter(Rest, ';', Parts.Params);
    if (size_t P = Rest.find("//"); P != std::string::npos) {
        size_t End = Rest.find('/', P + 2);
        if (End == std::string::npos) End = Rest.size();
        Parts.Host = Rest.substr(P + 2, End - P - 2);
        Rest.erase(P, End - P);
    }
    if (!Rest.empty() && Rest[0] == '/') {
        Rest.erase(0, 1);
        Parts.AbsolutePath = true;
    }
    Parts.Path = Rest;
}

AnsiString ResolveUrl(const AnsiString& Base, const AnsiString& Relative, TURLComponents& Parts) {
    SplitUrl(Relative, Parts);
    // Parts is already filled from Relative here, so the address is returned as it came, not put
    // together again.
    if (Base.empty() || !Parts.Scheme.empty()) return Relative;
    if (Relative.empty()) {
        SplitUrl(Base, Parts);
        return Base;
    }
    TURLComponents B;
    SplitUrl(Base, B);
    Parts.Scheme = B.Scheme;
    Parts.IsFileScheme = B.IsFileScheme;
    if (Parts.Host.empty()) {
        Parts.Host = B.Host;
        if (!Parts.AbsolutePath) {
            if (!Parts.Path.empty()) {
                // The last segment of the base gives way to the relative path: base path "a/b.htm"
                // with "../c.htm" merges to "a/../c.htm", which shortens to "c.htm".
                size_t Slash = B.Path.rfind('/');
                std::string Merged = (Slash == std::string::npos ? std::string() : B.Path.substr(0, Slash + 1)) + Parts.Path;
                Parts.Path = LinkNormalisePath(Merged, !Parts.Host.empty());
            } else {
                // An empty path means the base document itself, so "#top" keeps the base's path,
                // parameters and query. Parameters of its own stop it from taking over the base's
                // query too.
                Parts.Path = B.Path;
                if (Parts.Params.empty()) {
                    Parts.Params = B.Params;
                    if (Parts.Query.empty()) Parts.Query = B.Query;
                }
            }
            Parts.AbsolutePath = B.AbsolutePath;
        }
    }
    return LinkComposeUrl(Parts);
}

void OpenHyperlink(const AnsiString& Target) {
    std::string Link = LinkTrim(Target);
    if (Link.empty()) return;
    // An "@" alone points to mail, but "//" overrides it, since a web address can carry a user
    // name before its host.
    if (IsUrlLike(Link) && (Link.find('@') == std::string::npos || Link.find("//") != std::string::npos)) {
        std::string Address = EnsureUrlScheme(Link);
        // The desktop needs the scheme that "www.example.org" leaves out.
        if (LinkStartsWith(Address, "www")) Address = "http://" + Address;
        bool Web = LinkStartsWith(Address, "http:") || LinkStartsWith(Address, "https:") || LinkStartsWith(Address, "ftp:");
        if (Web) {
            // Address is captured by value, and LinkServices is asked anew inside, so the callback
            // can still run after this function has returned.
            const auto NoBrowser = [Address] {
                const TLinkServices& Now = LinkServices();
                if (Now.SetClipboardText) Now.SetClipboardText(Address);
                LinkShowError(LinkFormatMessage("Error launching Web browser.\rYou might wish to visit this URL "
                                                "manually:\r\r%s\r\rQuenvale has placed this URL onto the clipboard.",
                                                Address));
            };
            TShellResult R = ShellOpenUrl(LinkTargetAsPath(Address), NoBrowser);
            if (R != TShellResult::Ok && R != TShellResult::NotFound) NoBrowser();
            return;
        }
        // Other schemes are not handed to the desktop; as file names they are looked for below.
    } else if (IsUrlLike(Link)) {
        std::string Address = LinkStartsWith(Link, "mailto:") ? Link : "MAILTO:" + Link;
        const auto NoMailer = [] { LinkShowError("Error launching mail client."); };
        if (ShellOpenUrl(LinkTargetAsPath(Address), NoMailer) != TShellResult::Ok) NoMailer();
        return;
    }
    OpenLocalFile(Link);
}

bool IsShortcutFile(const AnsiString& Name) { return LinkHasExtension(Name, {"desktop"}); }

AnsiString ShellLinkTargetOfText(const AnsiString& Text) {
    bool InEntry = false;
    std::string Url, Arguments;
    for (const std::string& Raw : LinkLines(Text)) {
        std::string Line = LinkTrim(Raw);
        if (!Line.empty() && Line[0] == '[') {
            // Keys count only inside this group; a later header of another name ends it. Of
            // repeated keys the last one wins.
            InEntry = Line == "[Desktop Entry]";
            continue;
        }
        if (!InEntry) continue;
        size_t Eq = Line.find('=');
        if (Eq == std::string::npos) continue;
        std::string Key = LinkTrim(Line.substr(0, Eq)), Value = LinkDesktopUnescape(LinkTrim(Line.substr(Eq + 1)));
        if (Key == "URL") Url = Value;
        else if (Key == "X-Quenvale-Arguments") Arguments = Value;
    }
    std::string Target;
    if (!Arguments.empty() && Arguments[0] == '%') Target = ExpandPortablePath(Arguments);
    else if (LinkStartsWith(Url, "file://")) Target = LinkPercentDecode(Url.substr(7));
    else Target = Url;
    if (Target.size() > 2048) Target.resize(2048);
    return Target;
}

AnsiString ResolveShellLink(const AnsiString& Name) {
    std::string Text;
    // The name itself comes back unless it is a link file that can be read and gives a target, so
    // callers can pass any file name.
    if (!IsShortcutFile(Name) || !LinkReadSmallFile(Name, Text)) return Name;
    std::string Target = ShellLinkTargetOfText(Text);
    return Target.empty() ? Name : Target;
}

bool CreateShellLink(const AnsiString& LinkFile, const AnsiString& Target, const AnsiString& Arguments,
                     const AnsiString& Description, const AnsiString& WorkingFolder) {
    std::string Name = Description.empty() ? ExtractFileName(Target) : Description;
    std::string Text = "[Desktop Entry]\nType=Link\nName=" + LinkDesktopEscape(Name) + "\nURL=file://" +
                       LinkDesktopEscape(LinkPercentEncodePath(Target)) + "\n";
    if (!Description.empty()) Text += "Comment=" + LinkDesktopEscape(Description) + "\n";
    if (!WorkingFolder.empty()) Text += "Path=" + LinkDesktopEscape(WorkingFolder) + "\n";
    if (!Arguments.empty()) Text += "X-Quenvale-Arguments=" + LinkDesktopEscape(Arguments) + "\n";
    try {
        WriteFileAtomic(LinkFile, Text.data(), Text.size());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

AnsiString ReadUrlShortcut(const AnsiString& FileName, const AnsiString* Text) {
    std::string Content;
    if (Text) Content = *Text;
    else if (!LinkReadSmallFile(FileName, Content)) return {};
    // The first line starting with "URL=" wins, in whatever section it stands, and the case must
    // match. Its value is not trimmed or decoded.
    for (const std::string& Line : LinkLines(Content))
        if (Line.compare(0, 4, "URL=") == 0) return Line.substr(4);
    // A text without such a line is taken as the address itself; a file without one gives an empty
    // string.
    return Text ? *Text : std::string();
}

} // namespace qv
