#pragma once
// Command ids: every user action is a numeric command. The id alone selects the
// group whose body runs it and whose check says whether it may run; the hints
// of every id are kept in resources/commands/CommandHints.txt.
#include <cstdint>

namespace qv {

// Plain command groups (inclusive ranges).
constexpr int32_t cmgFileTools = 100;          // 100-2999 file, projects, tools, spelling
constexpr int32_t cmgEditInsert = 3000;        // 3000-5999 editing, clipboard, insert, find, fields
constexpr int32_t cmgView = 6000;              // 6000-8999
constexpr int32_t cmgParagraph = 9000;         // 9000-11999 paragraph, lists, styles
constexpr int32_t cmgFont = 12000;             // 12000-14999
constexpr int32_t cmgFormatObject = 15000;     // 15000-17999 pictures, sections, tables, palette
constexpr int32_t cmgWindow = 90000;           // 90000-92999
constexpr int32_t cmgHelp = 100000;            // 100000-102999
// Valued commands: 200000-217999 in six groups of 3000 ids.
constexpr int32_t cmgFirstValued = 200000;
constexpr int32_t cmgLastValued = 217999;

// Toolbar separator and row break: never enabled.
constexpr int32_t cmToolbarSeparator = 150100;
constexpr int32_t cmToolbarRowBreak = 150101;

// Ids the command layer itself names.
constexpr int32_t cmNothing = 0;               // the chord prefixes' command
constexpr int32_t cmNewDocument = 100;
constexpr int32_t cmCloseDocument = 140;
constexpr int32_t cmSaveDocument = 180;
constexpr int32_t cmSaveAllDocuments = 220;
constexpr int32_t cmPrintPreview = 290;
constexpr int32_t cmClosePrintPreview = 291;
constexpr int32_t cmInstallCopy = 660;
constexpr int32_t cmFormatBrush = 702;
constexpr int32_t cmHighlight = 704;
constexpr int32_t cmFontColor = 705;
constexpr int32_t cmShowNextMisspelling = 845;
constexpr int32_t cmDelete = 3200;
constexpr int32_t cmCopy = 3340;
constexpr int32_t cmPaste = 3360;
constexpr int32_t cmPasteAsNewRows = 3381;
constexpr int32_t cmPasteAsNewColumns = 3382;
constexpr int32_t cmPasteCells = 3383;
constexpr int32_t cmCut = 3420;
constexpr int32_t cmUndo = 3840;
constexpr int32_t cmRedo = 3860;
constexpr int32_t cmBrowsePrevious = 4225;
constexpr int32_t cmBrowseNext = 4226;
constexpr int32_t cmNewBookmark = 4531;
constexpr int32_t cmNewBookmarkTwin = 4537;
constexpr int32_t cmNewIndexEntry = 5300;
constexpr int32_t cmNewIndexEntryTwin = 5301;
constexpr int32_t cmZoomList = 6160;
constexpr int32_t cmFullScreen = 7000;
constexpr int32_t cmHeaderFooter = 7200;
constexpr int32_t cmCloseHeaderFooter = 7410;
constexpr int32_t cmStyleList = 9060;
constexpr int32_t cmSingleLineSpacing = 9180;
constexpr int32_t cmFontList = 12060;
constexpr int32_t cmFontSizeList = 12080;
constexpr int32_t cmHighlightLastColor = 12500;
constexpr int32_t cmFontColorLastColor = 12520;
constexpr int32_t cmRepeatHeaderRow = 16190;
constexpr int32_t cmHelp = 100000;
constexpr int32_t cmZoom = 206100;
constexpr int32_t cmStyle = 209050;
constexpr int32_t cmOutlineLevel = 209150;
constexpr int32_t cmFont = 212100;
constexpr int32_t cmFontSize = 212200;

} // namespace qv
