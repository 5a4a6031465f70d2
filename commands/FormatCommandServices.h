#pragma once
// What the formatting commands (paragraphs, lists, styles, fonts, pictures,
// sections, tables, the Format Palette) and the tools commands ask of the
// dialogs, panes and bars that live elsewhere. A command whose service is not
// installed is disabled ("not available in this version yet") and does nothing;
// the program's start-up installs what exists.
#include "document/Formats.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TDoc;
class TFormatStyleListInfo;
class TSection;

struct TFormatCommandServices {
    // ---- Bars and panes ----
    // Drops down the command-bar control of a command; false when no bar shows it.
    std::function<bool(int32_t Id)> DropDownCommand;
    // The Format Palette pane's list is repainted (only while the pane exists).
    std::function<void()> RepaintFormatPaletteList;
    // The Format Palette pane's commands 15800-15835 (with 15811-15814) and the
    // Styles pane's 9600-9625: enabled (recording the reason) and run.
    std::function<bool(int32_t Id)> FormatPaletteCommandEnabled;
    std::function<void(int32_t Id)> RunFormatPaletteCommand;
    std::function<bool(int32_t Id)> StylePaneCommandEnabled;
    std::function<void(int32_t Id)> RunStylePaneCommand;
    // The Lists pane's commands 9330-9335: enabled (recording the reason) and run.
    std::function<bool(int32_t Id)> ListPaneCommandEnabled;
    std::function<void(int32_t Id)> RunListPaneCommand;
    // 9301/9302: the style-name picker on the style of the Find/Replace window's
    // find (Replace false) or replace format.
    std::function<void(bool Replace)> PickFindStyleName;
    // 12001/12002, 9001/9002 and 12441/12442: the font dialog, the paragraph
    // dialog or the language chooser on the Find/Replace window's find (the odd
    // id) or replace format.
    std::function<void(int32_t Id)> EditFindFormat;
    // 9530/9531: the bullet symbol or picture chooser on the selection's list
    // level, applied as one edit.
    std::function<void(TDoc& Doc, bool Picture)> ChooseBulletForSelection;
    // "Compare formatting" (17005): the Reveal Formatting pane starts recording.
    std::function<void(TDoc& Doc)> StartCompareFormatting;
    // "Apply Document Template" (15500).
    std::function<void()> RunApplyTemplateDialog;
    // ---- Paragraph dialogs ----
    // Mode 0 normal, 1 find/replace, 2 a heading is selected, 3 Format Brush. False on Cancel.
    std::function<bool(TParFormat& Format, int32_t Mode, int32_t HelpTopic)> RunParFormatDialog;
    // Border set index and shading colour of the paragraphs; false on Cancel.
    std::function<bool(int32_t& Borders, int32_t& Shading, bool FormatBrush)> RunBordersDialog;
    // The Style dialog on a style-list request, the selection's style highlighted
    // (-1 none); false on Cancel.
    std::function<bool(TFormatStyleListInfo& Info, int32_t HighlightedStyle)> RunStyleListDialog;
    // The List command (9315): the Bullets and Numbering dialog on the selection's
    // list, its result applied as one edit.
    std::function<void()> ListFormatCommand;
    // ---- Font dialogs ----
    std::function<bool(TCharFormat& Format, bool FormatBrush, int32_t HelpTopic)> RunFontFormatDialog;
    // "Proportional Font Scaling": the percentage; false on Cancel.
    std::function<bool(int32_t& Percent)> RunScaleFontDialog;
    // The language chooser ("Language"): the language id, unset for mixed; false on Cancel.
    std::function<bool(int32_t& Language, int32_t HelpTopic)> RunChooseLangDialog;
    std::function<void()> ShowDefaultLanguageDialog;
    // ---- Table dialogs ----
    // "Insert Table" (Convert false) or "Convert Text to Table": the columns and
    // rows; DefaultProperties is set when the dialog closed through its "Default
    // Properties" button. False on Cancel.
    struct TInsertTableRequest {
        bool Convert = false;
        int32_t Columns = 5;
        int32_t Rows = 5;
        bool DefaultProperties = false;
        uint8_t Separator = 2;   // converting: 2 paragraph marks, 9 tabs, 44 commas, or a character
        TDoc* Doc = nullptr;     // the document whose selected text is converted
    };
    std::function<bool(TInsertTableRequest& Request)> RunInsertTableDialog;
    // "Split Cells": the columns and rows (1..63); false on Cancel.
    std::function<bool(int32_t& Columns, int32_t& Rows)> RunSplitCellsDialog;
    // "Delete Cells": shift left (else up); "Insert Cells": shift down (else
    // right); both start with the remembered choice. False on Cancel.
    std::function<bool(bool& ShiftLeft)> RunDelCellsDialog;
    std::function<bool(bool& ShiftDown)> RunInsCellsDialog;
    // "Convert Table to Text": the separator (2, 9, 44 or a character); false on Cancel.
    std::function<bool(uint8_t& Separator)> RunTableToTextDialog;
    // Opens the default table document for editing ("Default Properties", "Edit").
    std::function<void()> EditDefaultTable;
    // "Table Properties" (16000): the dialog on the table at the selection, its
    // result applied as one edit; false when nothing was applied.
    std::function<bool(TDoc& Doc)> RunTablePropertiesDialog;
    // ---- Section dialogs ----
    // "Columns" (15600) and the page numbering format (15700): each runs its
    // dialog and applies it; false on Cancel.
    std::function<bool(TDoc& Doc)> RunColumnsDialog;
    std::function<bool(TDoc& Doc)> RunPageNumberFormatDialog;
    // ---- The Sections pane ----
    // The section the Sections pane highlights in a document; null when none (or
    // when that section is gone).
    std::function<TSection*(TDoc& Doc)> HighlightedSection;
    // The section whose properties were asked for last: the pane highlights it
    // from now on; with Show the Control Board comes up on the pane.
    std::function<void(TDoc& Doc, TSection* Section, bool Show)> HighlightSection;
};
TFormatCommandServices& FormatCommandServices();

// Whether the main window's mouse mode is the Format Brush (2).
bool FormatBrushModeOn();

} // namespace qv

namespace qv {

// The checks every formatting command shares. Each records its reason when it
// answers false: no current document (0), objects selected (108), only row ends
// selected (8).
bool FormatCommandDocReady(TDoc*& Doc, bool CheckObjects, bool CheckRowContext);
// Records "not available in this version yet" and answers false.
bool FormatServiceMissing();
// The time since the last edit counts as editing time before a command runs.
void FormatCommandStart(TDoc& Doc);
// Asks for the interface refresh that follows every formatting command.
void FormatCommandRefresh();

} // namespace qv
