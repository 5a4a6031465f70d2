/*
 * Finds out whether the server's release file names a version newer than the running one, and
 * brings the files of an installed update into the user's folders. Server text goes through
 * ParseUpdateInfo into a TUpdateInfo, from which NewerReleases builds the text to show; the
 * addresses to open are put together from checked settings and paths. FinishUpdate compares two
 * install stamps to see whether there is work, then takes the files to copy from ParseUpdateLog.
 * InstallUpdateCheck connects both halves to the program's start, its close and the help commands.
 */
#include "shell/CheckForUpdate.h"

#include "commands/HelpCommands.h"
#include "foundation/DateFormats.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "platform/FileCopy.h"
#include "platform/HttpFetch.h"
#include "shell/Help.h"
#include "shell/Main.h"
#include "shell/MainForm.h"
#include "shell/ProgramSounds.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

namespace qv {

namespace {

// The steps between neighbouring parts are 100, 100 and 1000, so versions sort properly while the
// second and third parts stay below 100 and the fourth below 1000. 1.100 gives 10000000 + 100 *
// 100000, the same number as 2.0.
constexpr int64_t UpdatePartWeights[3] = {10000000, 100000, 1000};

// Allocates the full Cap, reads once and trims to what arrived, so a longer file is cut at Cap
// without an error. Ok tells only whether the file opened; an empty file gives an empty text with
// Ok true.
std::string UpdReadCapped(const std::string& FileName, int64_t Cap, bool& Ok) {
    std::ifstream In(FileName, std::ios::binary);
    Ok = bool(In);
    if (!In) return {};
    std::string Text(size_t(Cap), '\0');
    In.read(Text.data(), std::streamsize(Cap));
    Text.resize(size_t(In.gcount()));
    return Text;
}

bool UpdStartsWith(const std::string& Text, const std::string& Prefix) { return Text.rfind(Prefix, 0) == 0; }

// Text safe to put into an address: no blanks, quotes, controls or backslashes.
bool UpdPlainAddressText(const std::string& Text) {
    // The bytes are taken as unsigned: with a signed char the bytes of non-ASCII UTF-8 letters
    // would be negative, pass for <= 0x20 and be refused.
    for (unsigned char C : Text)
        if (C <= 0x20 || C == 0x7F || C == '"' || C == '<' || C == '>' || C == '\\') return false;
    return true;
}

// Besides letters, digits, dots and hyphens, the colon and brackets let a port or an IPv6 address
// through. A slash, "@" or blank is refused, so a setting cannot bring a path or a user part into
// the address.
bool UpdHostIsPlain(const std::string& Host) {
    if (Host.empty() || Host.size() > 255) return false;
    for (char C : Host)
        if (!((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '.' || C == '-' ||
              C == ':' || C == '[' || C == ']'))
            return false;
    return true;
}

int UpdHexDigit(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

// "*" and 16 hexadecimal digits: the 8 bytes of a date-time in file order.
bool UpdParseHeader(const std::string& Line, double& Stamp) {
    if (Line.size() != 17 || Line[0] != '*') return false;
    uint8_t Bytes[8];
    for (int I = 0; I < 8; ++I) {
        const int Hi = UpdHexDigit(Line[size_t(1 + 2 * I)]), Lo = UpdHexDigit(Line[size_t(2 + 2 * I)]);
        if (Hi < 0 || Lo < 0) return false;
        Bytes[I] = uint8_t(Hi * 16 + Lo);
    }
    std::memcpy(&Stamp, Bytes, 8);   // little-endian, as the files are written
    if (Stamp != Stamp) Stamp = 0;   // not a number: older than anything
    return true;
}

// Whether Path, with its links followed, lies inside Root (also resolved).
bool UpdResolvedInside(const std::string& Root, const std::string& Path) {
    std::error_code Error;
    // weakly_canonical resolves the part of a path that exists and keeps the rest, so a target
    // that has not been created yet can be tested too.
    const std::filesystem::path R = std::filesystem::weakly_canonical(Root, Error);
    if (Error) return false;
    const std::filesystem::path P = std::filesystem::weakly_canonical(Path, Error);
    if (Error) return false;
    // The root is compared with its closing separator, so that a root "/a/doc" does not match
    // "/a/doc2/x". The size test leaves out the root itself.
    const std::string RootText = AddTrailingBackslash(R.string());
    return UpdStartsWith(P.string(), RootText) && P.string().size() > RootText.size();
}

// A relative path without "." or ".." parts and not absolute.
bool UpdPlainRelative(const std::string& Relative) {
    if (Relative.empty() || Relative[0] == '/') return false;
    size_t Start = 0;
    // The test works on whole parts: "a/../b" is refused at its second part, while a name such as
    // "a..b" passes. Empty parts, as in "a//b", are accepted.
    while (Start <= Relative.size()) {
        size_t End = Relative.find('/', Start);
        if (End == std::string::npos) End = Relative.size();
        const std::string Part = Relative.substr(Start, End - Start);
        if (Part == "." || Part == "..") return false;
        Start = End + 1;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Versions and the update file

int64_t VersionToNumber(const std::string& Version) {
    int64_t Number = 0;
    size_t At = 0;
    for (int Part = 0; At <= Version.size(); ++Part) {
        size_t End = Version.find('.', At);
        if (End == std::string::npos) End = Version.size();
        int64_t Value = 0;
        // Holding the part at 1000000000 keeps both the next Value * 10 and the product with the
        // largest weight well inside 64 bits, however many digits the text has.
        for (size_t I = At; I < End && Version[I] >= '0' && Version[I] <= '9'; ++I)
            Value = std::min<int64_t>(Value * 10 + (Version[I] - '0'), 1000000000);
        Number += Value * (Part < 3 ? UpdatePartWeights[Part] : 1);
        if (Number > std::numeric_limits<int64_t>::max() / 4) return std::numeric_limits<int64_t>::max() / 4;
        At = End + 1;
    }
    return Number;
}

TUpdateInfo ParseUpdateInfo(const std::string& Text) {
    TIniFile Ini(std::string(), false);
    // The text is cut here as well as in ReadUpdateFile, since a caller may pass text from
    // elsewhere.
    Ini.LoadText(Text.size() > size_t(MaxUpdateFileBytes) ? Text.substr(0, size_t(MaxUpdateFileBytes)) : Text);
    TUpdateInfo Info;
    Ini.OpenSection("General");
    Info.Count = Ini.ReadInteger("Update_Count", 0, MaxUpdateSections, 0);
    Info.UpdateUrl = Ini.ReadString("Update_URL", "");
    Info.BetaVersion = Ini.ReadString("Beta_Version", "");
    Info.BetaUrl = Ini.ReadString("Beta_URL", "");
    for (int32_t I = 1; I <= Info.Count; ++I) {
        Ini.OpenSection("Update_" + std::to_string(I));
        TUpdateRelease R;
        // A section without a version stands for the running one instead of having an empty
        // version.
        R.Version = Ini.ReadString("Version", UpdateProgramVersion);
        R.ReleaseDate = Ini.ReadInteger("Release_Date", 0, 99991231, 0);
        R.Details = Ini.ReadString("Details", "");
        Info.Releases.push_back(std::move(R));
    }
    return Info;
}

// Info is replaced only after a successful read; on false it keeps what the caller had in it.
bool ReadUpdateFile(const std::string& FileName, TUpdateInfo& Info) {
    bool Ok = false;
    const std::string Text = UpdReadCapped(FileName, MaxUpdateFileBytes, Ok);
    if (!Ok) return false;
    Info = ParseUpdateInfo(Text);
    return true;
}

std::string ReleaseDateText(int32_t Date) {
    TDateTime Value = 0;
    // 20240315 splits into 2024, 3 and 15. A number that is no calendar date, such as 0 or
    // 20241345, is shown as its plain digits.
    if (Date > 0 && TryEncodeDateTime(Date / 10000, Date / 100 % 100, Date % 100, 0, 0, 0, 0, Value))
        return DateToLocaleText(Value);
    return std::to_string(Date);
}

// Relies on the oldest-first order of the file: the version is compared only until the first newer
// release is found. Each entry taken goes in front of the text, so the newest ends up on top, and
// the last one taken leaves its version in Latest.
TUpdateOffer NewerReleases(const TUpdateInfo& Info) {
    TUpdateOffer Offer;
    bool Taking = false;
    for (const TUpdateRelease& R : Info.Releases) {
        // From the first newer release on, every later one is taken.
        if (!Taking && VersionToNumber(R.Version) > UpdateProgramVersionNumber) Taking = true;
        if (!Taking) continue;
        std::string Details = R.Details;
        for (size_t At = Details.find("||"); At != std::string::npos; At = Details.find("||", At + 2))
            Details.replace(At, 2, "\r\n");
        // "Version %s (released on %s)", put together by hand: the version comes
        // from the network and may hold "%s" itself.
        std::string Entry = "Version " + R.Version + " (released on " + ReleaseDateText(R.ReleaseDate) + ")" +
                            "\r\n-------\r\n" + Details;
        Offer.Text = Offer.Text.empty() ? Entry : Entry + "\r\n\r\n" + Offer.Text;
        Offer.Latest = R.Version;
    }
    return Offer;
}

// ---------------------------------------------------------------------------
// Settings

std::string UpdateServerHost() {
    const std::string& Host = Options.Internal.UpdateHost;
    return UpdHostIsPlain(Host) ? Host : std::string(DefaultUpdateHost);
}

std::string WebSiteAddress() {
    const std::string& Site = Options.Internal.WebSite;
    if (UpdStartsWith(Site, "https://") && Site.size() > 8 && Site.back() == '/' && UpdPlainAddressText(Site))
        return Site;
    return DefaultWebSite;
}

std::string UpdatePageAddress(const std::string& UpdateUrl) {
    // With its leading slashes gone, "//other/x" is just the path "other/x" on the update server.
    // A refused path is emptied, and the address then leads to the server's root.
    std::string Path = UpdateUrl;
    while (!Path.empty() && Path[0] == '/') Path.erase(0, 1);
    // Only a path on the update server: never another host or scheme.
    if (!UpdPlainAddressText(Path) || Path.find("://") != std::string::npos || UpdStartsWith(Path, "/")) Path.clear();
    return "https://" + UpdateServerHost() + "/" + Path;
}

std::string ReleaseNotesAddress() {
    return WebSiteAddress() + "en/news/release_notes.php?v=" + UpdateProgramVersion;
}

bool AutoUpdateCheckDue() {
    return (Options.Internal.Flags & UpdateReminderFlag) && TodayDayCount() - Options.Internal.LastChkForUpd >= 30 &&
           HttpsSupported();
}

// ---------------------------------------------------------------------------
// After an update

std::vector<TUpdateLogSection> ParseUpdateLog(const std::string& Text) {
    std::vector<TUpdateLogSection> Sections;
    bool Skipping = true;   // lines before the first header belong to no section
    size_t Start = 0;
    const size_t Size = std::min(Text.size(), size_t(MaxUpdateLogBytes));
    while (Start < Size) {
        size_t End = Text.find('\n', Start);
        if (End == std::string::npos || End > Size) End = Size;
        // Only the stored text is cut; Start moves on past the whole line, so the tail of an
        // overlong line is not taken for another path.
        std::string Line = Text.substr(Start, std::min(End - Start, MaxUpdateLogLine));
        Start = End + 1;
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        if (Line.empty()) continue;
        if (Line[0] == '*') {
            double Stamp = 0;
            // A damaged header turns skipping on again. Its paths are dropped instead of being
            // added to the section before it, which has a different stamp. Skipping is off only
            // after a section was added, so Sections.back() below has something to return.
            Skipping = !UpdParseHeader(Line, Stamp);
            if (!Skipping) {
                TUpdateLogSection S;
                S.Stamp = Stamp;
                Sections.push_back(std::move(S));
            }
            continue;
        }
        if (!Skipping) Sections.back().Paths.push_back(Line);
    }
    return Sections;
}

// The file's first 8 bytes are the double itself. The 0 returned for a missing or short file, or
// for one that holds no number, makes any positive stamp count as newer.
double ReadInstallStamp(const std::string& FileName) {
    std::FILE* File = std::fopen(FileName.c_str(), "rb");
    if (!File) return 0;
    uint8_t Bytes[8];
    const size_t N = std::fread(Bytes, 1, 8, File);
    std::fclose(File);
    if (N != 8) return 0;
    double Stamp = 0;
    std::memcpy(&Stamp, Bytes, 8);
    return Stamp == Stamp ? Stamp : 0;
}

void FinishUpdate() {
    TProgramParts& Parts = ProgramParts();
    if (Parts.SuspendSounds) Parts.SuspendSounds(true);
    const double UserStamp = ReadInstallStamp(GetDataFolder(3) + "install_stamp");
    const double SharedStamp = ReadInstallStamp(GetDataFolder(1) + "install_stamp");
    std::vector<std::string> Skipped;
    // Equal stamps mean the user's folders are up to date, so an ordinary start copies nothing.
    // When a user has skipped several updates, the stamp test on each section picks out those
    // still to be applied.
    if (SharedStamp > UserStamp) {
        bool Ok = false;
        const std::string Log = UpdReadCapped(GetDataFolder(0) + "Update.log", MaxUpdateLogBytes, Ok);
        const std::string Public = GetDataFolder(2), Documents = GetDataFolder(4);
        for (const TUpdateLogSection& Section : ParseUpdateLog(Log)) {
            if (!(Section.Stamp > UserStamp)) continue;
            for (std::string Path : Section.Paths) {
                // " !" marks a file that must not replace the user's own copy.
                const bool KeepUsers = Path.size() > 2 && Path.compare(Path.size() - 2, 2, " !") == 0;
                if (KeepUsers) Path.resize(Path.size() - 2);
                if (!UpdStartsWith(Path, Public)) continue;
                const std::string Relative = Path.substr(Public.size());
                const std::string Target = Documents + Relative;
                // The text test and the link test complement each other: the first refuses ".."
                // parts, the second a link that leads out of either folder. Both run before a
                // folder is created or a file copied.
                if (!UpdPlainRelative(Relative) || !UpdResolvedInside(Public, Path) ||
                    !UpdResolvedInside(Documents, Target)) {
                    Skipped.push_back(Path);
                    continue;
                }
                if (KeepUsers && FileExists(Target)) continue;
                if (!FileExists(Path)) continue;   // a missing file is passed over
                CreateFolderTree(ExtractFilePath(Target));
                CopyFileSafely(Path, Target, nullptr);
            }
        }
        // The shared stamp lies in the folder copied here. Because this comes after the listed
        // files, a run broken off earlier leaves the user's stamp old, and the next start goes
        // through the log again.
        CopyFolderContents(GetDataFolder(1), GetDataFolder(3));
    }
    if (Parts.SuspendSounds) Parts.SuspendSounds(false);
    if (!Skipped.empty()) {
        std::string List;
        for (const std::string& Path : Skipped) List += (List.empty() ? "" : "\r") + Path;
        ShowWarningBox("These files of the update were not copied, because they lead out of the program's "
                       "folders:\r\r" + List);
    }
}

// ---------------------------------------------------------------------------
// Start-up

void InstallUpdateCheck(TProgramParts& Parts) {
    // A FinishUpdate set beforehand is kept, whereas the hook and the help services below are
    // overwritten. The services are filled in before InstallHelpCommands is called.
    if (!Parts.FinishUpdate) Parts.FinishUpdate = FinishUpdate;
    MainFormHooks().RunDueUpdateCheck = [] {
        if (AutoUpdateCheckDue()) RunAutoUpdateCheck();
    };
    THelpCommandServices& H = HelpCommandServices();
    H.ShowHelpHome = [] { HelpManager().ShowHome(); };
    H.ShowHelpTopic = [](int32_t Id) { HelpManager().ShowHelpTopic(Id); };
    H.UpdateCheckAvailable = HttpsSupported;
    H.RunUpdateCheck = RunAutoUpdateCheck;
    H.ShowAbout = RunAboutBox;
    H.WebSite = WebSiteAddress;
    InstallHelpCommands();
}

} // namespace qv
