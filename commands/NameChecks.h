#pragma once
// Checks of names the user types (a new bookmark, a clip of the Clip Library),
// each showing its own message when it refuses, and the list of the system's
// font files by family (the e-book export embeds fonts from it).
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class TDoc;
class TField;

// The check of a new bookmark's name: blanks become "_" in Name; a name that is
// empty, reserved, holds a delimiter or a quote, starts with a digit or exists
// already in Doc is refused with its message (an existing one is also shown in
// the bookmark pane through ShowExistingBookmark when it is installed).
bool CheckBookmarkName(std::string& Name, TDoc* Doc);
extern std::function<void(TDoc&, TField&)> ShowExistingBookmark;

// The check of a clip's name (one file name of the clip folder): not empty, at
// most 128 characters, none of the refused characters (the slash among them),
// and no other clip file of that name (case-insensitive) in Folder. Extension
// is the clip files' extension with its dot; CurrentFile the clip being renamed
// (empty for a new one).
bool CheckClipName(const std::string& Name, const std::string& Folder, const std::string& Extension,
                   const std::string& CurrentFile);

// A font file with its style: 0 regular, 1 bold, 2 italic, 3 bold italic.
struct TFontFileEntry {
    std::string File;
    int32_t Style = 0;
};
// Families sorted by name, each pointing (by index) into Files. A family that
// lacks one of the four styles gets an entry for it that points at a copy of
// the entry of its file with the lowest style.
struct TSystemFontFiles {
    std::vector<std::pair<std::string, int32_t>> Families;
    std::vector<TFontFileEntry> Files;
};
// The installed font files as fontconfig lists them.
TSystemFontFiles ListSystemFontFiles();
// The same from a given list of (family, file, style) records.
TSystemFontFiles BuildFontFileList(const std::vector<std::pair<std::string, TFontFileEntry>>& Fonts);

// Moves the caret of the active document to the start of the bookmark with that
// index of its bookmark list (document order), without selecting it; false for
// an index out of range.
bool GoToBookmarkByIndex(TDoc& Doc, int32_t Index);

// The outside thesaurus windows: none on this system.
std::vector<std::string> CollectThesaurusWindows();

} // namespace qv
