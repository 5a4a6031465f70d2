#pragma once
// Help pages: the help is a set of web pages on the project's help site, opened
// in the user's browser. Every dialog, panel and help command has a numeric help
// id; the built-in index "HELPINDEX" maps ids to page names under the site's base
// address, the setting "HelpSite" of section "Internal".
#include <cstdint>
#include <string>

namespace qv {

// The base address in use: the setting when it is an https address ending in
// "/", else the default.
std::string HelpSiteAddress();

class THelpManager {
public:
    THelpManager();
    // Opens the page of a help id; an id the index lacks does nothing.
    void ShowHelpTopic(int32_t HelpId);
    // Opens the help site's base address.
    void ShowHome();
    // Opens a page (empty: the base address) unless one opened less than three
    // seconds ago; plays the help event.
    void OpenPage(const std::string& PageName);
    // The page name of a help id; empty when the index has none.
    std::string PageOf(int32_t HelpId) const;

private:
    std::string FIndex;            // a copy of "HELPINDEX"
    uint32_t FLastOpening = 0;     // tick count of the last page opened
    bool FOpenedOnce = false;
};

// The help manager, made on first call.
THelpManager& HelpManager();
void FreeHelpManager();

} // namespace qv
