#pragma once
// The help commands (100000-102999): the help pages, the program's web pages,
// the update check and the About box. The help manager, the update window and
// the About box are the shell's, reached through HelpCommandServices().
#include <cstdint>
#include <functional>
#include <string>

namespace qv {

struct THelpCommandServices {
    std::function<void()> ShowHelpHome;
    std::function<void(int32_t HelpId)> ShowHelpTopic;
    // Whether secure connections can be made, so that the update check can run.
    std::function<bool()> UpdateCheckAvailable;
    std::function<void()> RunUpdateCheck;
    // Plays the About event and shows the About box modally.
    std::function<void()> ShowAbout;
    // The web site's base address (https, ending in "/").
    std::function<std::string()> WebSite;
};
THelpCommandServices& HelpCommandServices();

// The web pages of the ids 101120 and the 80 above it, indexed by id - 101120:
// a path under the web site's base address; empty where an id has no page.
constexpr int32_t FirstWebPageCommand = 101120;
constexpr int32_t WebPageCommandCount = 81;
const char* WebPagePath(int32_t Index);
// The help desk's page under the web site.
inline constexpr const char* HelpDeskPath = "en/support/";
// The address a web-page command (or the help desk, 100090) opens; empty for
// ids without one.
std::string HelpCommandAddress(int32_t Id);

bool IsHelpCommandEnabled(int32_t Id);
void ExecuteHelpCommand(int32_t Id);
void InstallHelpCommands();
// Takes the group and the services away again.
void RemoveHelpCommands();

} // namespace qv
