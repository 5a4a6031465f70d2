#pragma once
// The commands that take a value (ids 200000-217999): favorites, following a
// link, the Go To window, keyboard-layout conversion, inserting pictures, zoom,
// styles by name, outline levels, the font, size, colours and underline, and
// the shading of table cells. The value boxes, colour windows, hot keys and
// dialogs of the program run them through ExecuteValuedCommand.
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class TDoc;
class TFormatStyleListInfo;

// 200600's parameter.
struct TAddToFavorites_Options {
    std::string FileName;
    std::string SubFolder;
};

// What the bodies ask of other parts; each empty member is neutral.
struct TValuedCommandHooks {
    // The main window's refresh at once (206100, 206200).
    std::function<void()> RefreshUI;
    // The style manager shows the document's style list again.
    std::function<void()> StylesShown;
    std::function<void()> StyleBoxStale;         // the main window refills its style box
    // The picture-open dialog: chosen files; empty: cancelled.
    std::function<std::vector<std::string>(const std::string& Folder)> ChoosePictureFiles;
    // The Go To window on a target kind, and the Tabs dialog on a tab position
    // (0x80000000: none); the parts that build them install these, and until
    // then 203600 and 209100 are disabled.
    std::function<void(uint8_t Kind)> OpenGoToWindow;
    std::function<void(TDoc&, int32_t TabPosition)> OpenTabsDialog;
};
TValuedCommandHooks& ValuedCommandHooks();

// Installs the bodies of the six valued groups.
void InstallValuedCommands();

// Finds or (asking first) creates the style named Name for 209050.
bool ResolveStyleName(TDoc& Doc, TFormatStyleListInfo& Info, const std::string& Name);
// A paragraph of the main text outside the selection (and not list-owning by its
// style) uses the list.
bool StyleListUsedOutsideSelection(TDoc& Doc, int32_t List);

// The text of the message of an empty style name.
extern const char* const BlankStyleNameMessage;

} // namespace qv
