#pragma once
// The three lists of the main menu that follow the user's work: the recently
// opened documents, the open document windows and the favorites (link files in
// the favorites folder tree). Each list stands between a hidden placeholder
// item of the menu resource and a hidden end marker, so a rebuild replaces
// exactly the items it put there before. A list is rebuilt only while its
// stale bit in the command manager's state flags is set (bit 5 favorites,
// bit 6 recent documents, bit 7 windows); whoever changes a source sets it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TCommandManager;
class TMenuItem;

constexpr uint32_t sfFavoritesStale = 0x20;
constexpr uint32_t sfRecentStale = 0x40;
constexpr uint32_t sfWindowsStale = 0x80;

// Over every submenu of Root, children first and each from its last item to its
// first: at each placeholder the items up to the end marker inserted last time
// are deleted and the new block from Build is inserted after the placeholder.
using TMenuBlockBuilder = std::function<std::vector<std::unique_ptr<TMenuItem>>()>;
void ReplaceMenuBlocks(TMenuItem& Root, int32_t Placeholder, int32_t EndMarker, const TMenuBlockBuilder& Build);

// What the lists are made of; the program's start-up connects them to the
// dispatcher, the options and the main window.
struct TDocumentMenuSources {
    std::function<std::vector<std::string>()> RecentPaths;          // expanded, list order
    struct TWindowEntry {
        std::string Caption;
        bool Active = false;
    };
    std::function<std::vector<TWindowEntry>()> OpenWindows;        // dispatcher order
    std::function<std::string()> FavoritesFolder;                  // empty: none
    // Shortens a path to the menu's width; without it the path stays whole.
    std::function<std::string(const std::string&)> ShortenToMenu;
    // Opening: true when the document was opened.
    std::function<bool(const std::string&)> OpenRecent;            // format detected, no flags
    std::function<bool(const std::string&)> OpenFile;              // favorites
    std::function<void(int32_t EventId)> PlaySound;
};
TDocumentMenuSources& DocumentMenuSources();

// The rebuilds (each does nothing while its bit is clear, and clears it).
void RebuildFavoritesMenu(TCommandManager& Manager, TMenuItem& MainMenu);
void RebuildRecentMenu(TCommandManager& Manager, TMenuItem& MainMenu);
void RebuildWindowMenu(TCommandManager& Manager, TMenuItem& MainMenu);
// The click handlers of the inserted items (the item's tag is minus the index).
void OpenRecentDocument(TCommandManager& Manager, const TMenuItem& Sender);
void OpenFavorite(TCommandManager& Manager, const TMenuItem& Sender);

} // namespace qv
