/*
 * Turns a help id into a page name through a packed index and opens that page of the help site in
 * the browser. Topic and home requests both end in OpenPage, which alone holds the repeat guard
 * and plays the sound. The single manager is made on demand and keeps the time of the last
 * opening.
 */
#include "shell/Help.h"

#include "foundation/DialogSupport.h"
#include "foundation/Links.h"
#include "foundation/Options.h"
#include "foundation/Pictures.h"
#include "platform/WinApi.h"
#include "shell/Sounds.h"

#include <memory>

namespace qv {

namespace {

constexpr int32_t HelpSoundEvent = 8300;
constexpr uint32_t HelpRepeatGuardMs = 3000;

std::unique_ptr<THelpManager>& HelpManagerInstance() {
    static std::unique_ptr<THelpManager> Manager;
    return Manager;
}

bool HelpStartsWith(const std::string& Text, const char* Prefix) { return Text.rfind(Prefix, 0) == 0; }

} // namespace

std::string HelpSiteAddress() {
    const std::string& Site = Options.Internal.HelpSite;
    // Only a web address of the help site itself: never a file, a program or
    // another scheme that a hand-edited setting might name.
    if (HelpStartsWith(Site, "https://") && Site.size() > 8 && Site.back() == '/' &&
        Site.find_first_of(" \t\r\n\"<>\\") == std::string::npos)
        return Site;
    return DefaultHelpSite;
}

THelpManager::THelpManager() {
    const TPackedBlock Index = HelpIndexResource();
    FIndex.assign(reinterpret_cast<const char*>(Index.Data), Index.Size);
}

std::string THelpManager::PageOf(int32_t HelpId) const {
    return FindPackedString(reinterpret_cast<const uint8_t*>(FIndex.data()), FIndex.size(), HelpId);
}

void THelpManager::ShowHelpTopic(int32_t HelpId) {
    const std::string Page = PageOf(HelpId);
    if (!Page.empty()) OpenPage(Page);
}

void THelpManager::ShowHome() { OpenPage(std::string()); }

void THelpManager::OpenPage(const std::string& PageName) {
    const uint32_t Now = GetTickCount31();
    // A second request within three seconds (F1 pressed twice) is dropped.
    if (FOpenedOnce && TickDiff(Now, FLastOpening) < HelpRepeatGuardMs) return;
    OpenHyperlink(HelpSiteAddress() + PageName);
    PlayEventSound(HelpSoundEvent);
    FLastOpening = Now;
    FOpenedOnce = true;
}

THelpManager& HelpManager() {
    if (!HelpManagerInstance()) HelpManagerInstance() = std::make_unique<THelpManager>();
    return *HelpManagerInstance();
}

// References from HelpManager() end here; a later call builds a new manager with a fresh guard.
void FreeHelpManager() { HelpManagerInstance().reset(); }

} // namespace qv
