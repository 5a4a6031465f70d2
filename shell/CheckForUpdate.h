#pragma once
// The update check: the update server's file of releases, the monthly reminder
// when the program closes, and the step that brings the shared files of an
// installed update into the user's own folders at the first start afterwards.
// A newer release is announced and its page opened in the browser; the program
// never downloads or starts a setup program itself.
#include "foundation/ProgramVersion.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct TProgramParts;

// The version the update check compares with, and its number.
inline constexpr const char* UpdateProgramVersion = ProgramVersion;
constexpr int64_t UpdateProgramVersionNumber = ProgramVersionOrdinal;
// The name of the update file at the root of the update server.
inline constexpr const char* UpdateFileName = "update_quenvale_en.txt";
// At most this much of the update file is read.
constexpr int64_t MaxUpdateFileBytes = 256 * 1024;
// At most this many release sections are looked at.
constexpr int32_t MaxUpdateSections = 1000;
// The reminder bit of the "Internal" flags.
constexpr int32_t UpdateReminderFlag = 16;

// A dotted version as a number: the parts from the left weigh 10000000, 100000,
// 1000 and 1 (the fourth and any further part); a part is its leading digits.
int64_t VersionToNumber(const std::string& Version);

struct TUpdateRelease {
    std::string Version;
    int32_t ReleaseDate = 0;   // yyyymmdd
    std::string Details;       // items separated by "||"
};
struct TUpdateInfo {
    int32_t Count = 0;
    std::string UpdateUrl;
    std::string BetaVersion;
    std::string BetaUrl;
    std::vector<TUpdateRelease> Releases;   // oldest first, as the file lists them
};
// Reads the update file's text (at most MaxUpdateFileBytes of it).
TUpdateInfo ParseUpdateInfo(const std::string& Text);
// Reads the update file; false when it cannot be read.
bool ReadUpdateFile(const std::string& FileName, TUpdateInfo& Info);

// What the window shows of the releases newer than the program: the newest
// first; Latest is empty when none is newer.
struct TUpdateOffer {
    std::string Latest;
    std::string Text;
};
TUpdateOffer NewerReleases(const TUpdateInfo& Info);
// "Version %s (released on %s)": the release date in the user's short format.
std::string ReleaseDateText(int32_t Date);

// The settings in use: the update server's host, and the web site's base
// address (an https address ending in "/"); the defaults when a setting is not
// of that form.
std::string UpdateServerHost();
std::string WebSiteAddress();
// The page that "Update >" opens: the setup program's path on the update server.
std::string UpdatePageAddress(const std::string& UpdateUrl);
// The release notes of the running version.
std::string ReleaseNotesAddress();

// True when the reminder is on, the last check was 30 or more days ago and
// secure connections are possible.
bool AutoUpdateCheckDue();
// Shows the update window modally and stores today as the last check.
void RunAutoUpdateCheck();

// "Update.log": sections of a date-time header and paths.
struct TUpdateLogSection {
    double Stamp = 0;
    std::vector<std::string> Paths;
};
// At most this much of "Update.log" is read, and lines are cut at this length.
constexpr int64_t MaxUpdateLogBytes = 4 * 1024 * 1024;
constexpr size_t MaxUpdateLogLine = 4096;
std::vector<TUpdateLogSection> ParseUpdateLog(const std::string& Text);
// The date-time of an "install_stamp" file; 0 when missing or short.
double ReadInstallStamp(const std::string& FileName);
// The post-update step of an installed copy. The paths skipped because they
// lead out of their folders are reported in one warning.
void FinishUpdate();

// Start-up: the post-update step, the reminder at close, and the help commands'
// update check and About box.
void InstallUpdateCheck(TProgramParts& Parts);

} // namespace qv
