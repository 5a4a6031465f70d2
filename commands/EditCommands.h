#pragma once
// The editing group of the command manager (ids 3000-5999): its general check and
// body, and the commands that put characters and breaks into the text, delete,
// cut, copy and paste. The insert, find, navigation and field commands of the
// same group are added to this body by their own units.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <memory>

namespace qv {

class TDoc;
class TField;

// What the editing commands ask of dialogs that live elsewhere. Without them the
// command that needs one ends as if the dialog had been cancelled.
struct TEditCommandServices {
    // The Paste Special dialog; false on Cancel, else Format is the chosen format.
    std::function<bool(int32_t& Format)> RunPasteSpecialDialog;
    // The Field dialog (Insert Field, Modify Properties): Type 255 and one empty
    // code to insert, else the fields' type and codes; on OK the chosen type and
    // the new codes (without the type's keyword).
    std::function<bool(TDoc& Doc, uint8_t& Type, std::vector<std::u16string>& Codes)> ChooseFieldCode;
    // The Drop Cap dialog on the first four bytes of a drop-cap record and a font
    // name ("" the current font); false on Cancel.
    std::function<bool(uint8_t* Settings, std::string& FontName)> RunDropCapDialog;
    // The locked ranges highlighted in the Selection pane (none without the pane).
    std::function<std::vector<TField*>(TDoc& Doc)> SelectedLockedRanges;
    // The table-of-contents commands (4600 to 4655) and the index command, with
    // their dialogs.
    std::function<void(TDoc& Doc, int32_t Id)> RunTocCommand;
    std::function<void(TDoc& Doc, bool Modify, bool SkipDialog)> RunIndexCommand;
    // "Footnote & endnote" (5050) and "Note options" (5074) with their dialog.
    std::function<void(TDoc& Doc, bool OptionsMode)> RunNoteCommand;
    // "Insert addresses" (5100, with a document) and "Address books" (5105).
    std::function<void(TDoc* Doc, int32_t Id)> RunAddressBookCommand;
    // The Symbols & Characters window (3580).
    std::function<void()> ShowInsertSymbolForm;
    // The Date & Time dialog (3520): on OK the chosen formats are the program's
    // and Lang the chosen language.
    std::function<bool(TDoc& Doc, uint16_t& Lang)> ChooseDateTimeFormat;
    // Whether AutoCorrect's options for the language ask for no-break spaces, which
    // the blanks of a date or time inserted as text then become (none: blanks stay).
    std::function<bool(uint16_t Lang)> DateBlanksNoBreak;
    // The Hyperlink dialog for Insert Hyperlink (4540) or Edit Hyperlink (4541).
    std::function<void(TDoc& Doc, int32_t Id)> ShowHyperlinkDialog;
    // The index-entry commands (5300, 5301, 5303, 5305, 5310, 5320) with their
    // dialog and the Index pane: whether one can run (Run false), or run it.
    std::function<bool(TDoc* Doc, int32_t Id, bool Run)> IndexEntryCommand;
    // The Varodu Vizo commands (3440, 3445, 3460, 3480) and the clip commands
    // (5200-5215, 5250): whether one can run (Run false), or run it.
    std::function<bool(TDoc* Doc, int32_t Id, bool Run)> VizoBankCommand;
    std::function<bool(TDoc* Doc, int32_t Id, bool Run)> ClipCommand;
};
TEditCommandServices& EditCommandServices();

// A unit of the group that owns some of its ids: the group asks it first for
// those ids. Doc is the current document (may be null).
class TEditCommandUnit {
public:
    virtual ~TEditCommandUnit() = default;
    virtual bool Handles(int32_t Id) const = 0;
    virtual bool IsEnabled(TDoc* Doc, int32_t Id) = 0;
    virtual void Execute(TDoc* Doc, int32_t Id) = 0;
};
void AddEditCommandUnit(std::unique_ptr<TEditCommandUnit> Unit);
// Adds the group's own units (insert, find and selection, navigation, fields and
// notes); called by InstallEditCommands.
void InstallEditCommandUnits();

// The group's default rule: a current document (reason 0) without selected
// objects (108).
bool EditDefaultCheck(TDoc* Doc);

// Installs the group's check and body in the command manager and has clipboard
// changes reach the paste check.
void InstallEditCommands();

// The delete routine of Delete, Backspace and Cut with a selection (Forward true
// for Delete and Cut).
void DeleteSelection(bool Forward);

// The word-characters test of the delete routine: the last range that does not
// span paragraphs decides, ranges with other characters end the test.
bool SelectionIsWordCharsOnly(TDoc& Doc);

// True while Copy or Cut puts a selection on the clipboard.
bool ClipboardOperationRunning();

// The character a command 3000-3027 types (its 16-bit code; 25-27 are Unicode).
char16_t CommandCharacter(int32_t Id);

} // namespace qv
