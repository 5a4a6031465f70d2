/*
 * Turns a help command's id into an action: a call to one of the shell's services, or a web
 * address that is opened as a link. The command manager reaches it through a small group object
 * that passes ids on to the two free functions. Services are looked up at each call and may be
 * unset, in which case the command does nothing or, for the base address, a default is used.
 */
#include "commands/HelpCommands.h"

#include "commands/Command.h"
#include "foundation/Links.h"
#include "foundation/Options.h"

#include <array>
#include <memory>

namespace qv {

namespace {

// Index = id - 101120. The pages live on the project's web site.
const std::array<const char*, WebPageCommandCount> WebPageTable = [] {
    std::array<const char*, WebPageCommandCount> T{};
    // No entry may stay null, because HelpCommandAddress reads through the pointer.
    for (const char*& Path : T) Path = "";
    T[0] = "";                    // 101120 the home site
    T[1] = "en/news/";            // 101121 latest news
    T[2] = "en/social/facebook/"; // 101122
    T[3] = "en/social/twitter/";  // 101123
    T[4] = "en/social/youtube/";  // 101124
    T[5] = "en/tips/";            // 101125 productivity tips
    return T;
}();

class THelpGroup : public TCommandGroup {
public:
    bool IsEnabled(int32_t Id) override { return IsHelpCommandEnabled(Id); }
    void Execute(int32_t Id) override { ExecuteHelpCommand(Id); }
};

std::string HelpWebSite() {
    const THelpCommandServices& S = HelpCommandServices();
    return S.WebSite ? S.WebSite() : std::string(DefaultWebSite);
}

} // namespace

THelpCommandServices& HelpCommandServices() {
    static THelpCommandServices Services;
    return Services;
}

const char* WebPagePath(int32_t Index) {
    return Index >= 0 && Index < WebPageCommandCount ? WebPageTable[size_t(Index)] : "";
}

std::string HelpCommandAddress(int32_t Id) {
    if (Id == 100090) return HelpWebSite() + HelpDeskPath;
    const int32_t Index = Id - FirstWebPageCommand;
    if (Index < 0 || Index >= WebPageCommandCount) return {};
    // The home site is the base address itself; other ids without a page open nothing.
    if (Index != 0 && *WebPagePath(Index) == 0) return {};
    return HelpWebSite() + WebPagePath(Index);
}

bool IsHelpCommandEnabled(int32_t Id) {
    // Without the service that answers for it, the update check counts as unavailable; the other
    // ids stay enabled.
    if (Id == 101210) {
        const THelpCommandServices& S = HelpCommandServices();
        return S.UpdateCheckAvailable && S.UpdateCheckAvailable();
    }
    return true;
}

void ExecuteHelpCommand(int32_t Id) {
    const THelpCommandServices& S = HelpCommandServices();
    switch (Id) {
    case 100000:
        if (S.ShowHelpHome) S.ShowHelpHome();
        return;
    case 101210:
        if (S.RunUpdateCheck) S.RunUpdateCheck();
        return;
    case 101220:
        if (S.ShowAbout) S.ShowAbout();
        return;
    default: break;
    }
    // The address is tried before the help topic, so 100090 opens its web page although it lies in
    // the topic range below.
    const std::string Address = HelpCommandAddress(Id);
    if (!Address.empty()) {
        OpenHyperlink(Address);
        return;
    }
    if (Id >= 100060 && Id <= 101000 && S.ShowHelpTopic) S.ShowHelpTopic(Id);
}

void InstallHelpCommands() { CommandManager().SetGroup(cmgHelp, std::make_unique<THelpGroup>()); }

void RemoveHelpCommands() {
    CommandManager().SetGroup(cmgHelp, nullptr);
    // Resetting the services also releases whatever their functions had captured.
    HelpCommandServices() = THelpCommandServices{};
}

} // namespace qv
