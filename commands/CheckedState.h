#pragma once
// Whether a command is on now (a toggle, or the chosen member of a radio
// group), and the Format Brush whose formatting the brush commands show while
// the Format Brush mode is on.
#include "document/Formats.h"
#include "document/FormattingEdits.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TDoc;
class TShape;

// 0 off, 1 on, 2 mixed (the selection holds both states).
uint8_t IsCommandChecked(int32_t Id);
// Makes IsCommandChecked the command manager's checked-state answer.
void InstallCheckedState();

// The Format Brush: its character and paragraph parts are the document's
// TFormatBrush (document/FormattingEdits.h); the rest of its state is here.
struct TFormatBrushState {
    bool CharLoaded = false;
    uint8_t ParLoaded = 0;
    std::string Name;                  // the Format Palette item it carries, empty for none
    bool RowsCreated = false;
};
TFormatBrushState& FormatBrushState();
// Empties the brush: nothing loaded, no name, no rows.
void ClearFormatBrush();

// Loads a paragraph format into the brush without the attributes that belong
// to the place it came from (style, outline level, list, list level, table
// level and attribute 21); empties the captured table rows (TFormatBrush).
void LoadBrushParagraphFormat(const TParFormat& Format, const std::string& Name);
// Forgets the brush's name once it holds formatting of its own.
void DropBrushName();
void RepaintFormatBars();

// What the checked state reads outside the document. Every answer is 0 (off)
// until the owner of the setting installs the hook.
struct TCheckedStateHooks {
    // Options and view settings by name: "Flags" (the view flag word),
    // "Ruler", "VerRuler", "Toolbars", "ToolbarStyle", "ToolbarAlign",
    // "ScrollBars", "DocBar", "DocBarAlign", "StatusBar", "ControlBoard",
    // "CBAlign", "DisCBTabs", "CBTabs2", "DocMap_Lvls", "DocMap_FntSize", and
    // the option switches "SpellAsYouType", "UnderlineMisspellings",
    // "VizoCollectsClipboard", "VizoCollectsPlainText", "FindWholeWords",
    // "FindExactMatch", "FindWildcards", "UseFindPanel", "BookmarksByName",
    // "IndexAlphabetical", "NoInstanceHighlight", "InstanceExactMatch",
    // "EnterSelectsInstances", "NoInstanceHoverPreview", "SideBySideSync",
    // "SideBySideHorizontal", "BrowseTarget".
    std::function<int32_t(const std::string& Name)> Setting;
    std::function<bool()> VizoWindowShown;
    std::function<bool()> FullScreen;
    std::function<bool()> SideBySide;
    // The document's state held by its window.
    std::function<bool(TDoc&)> HideTextWhileHeaderFooter;
    std::function<bool(TDoc&)> HeaderFooterFromPreviousSection;
    std::function<bool(TDoc&)> SplitView;
    std::function<uint8_t(TDoc&)> SplitDirection;
    // The header-row bytes of the table rows the selection touches.
    std::function<std::vector<uint8_t>(TDoc&)> SelectedRowHeaderFlags;
    std::function<void()> RepaintBand;
    std::function<void()> RepaintFormatPalette;   // only while its window exists
};
TCheckedStateHooks& CheckedStateHooks();

// The answer that a set of selected objects gives for a picture command
// (15081-15087, 15095, 15096, 15097-15105): 0 none or off, 1 all on, 2 mixed.
uint8_t ObjectsChecked(int32_t Id, const std::vector<TShape*>& Objects);

} // namespace qv
