#pragma once
// The units of the editing group (ids 3000-5999) beyond characters, deleting and
// the clipboard: inserting (dates, page numbers, fields), finding, selecting,
// undo and text changes, browsing, bookmarks and hyperlinks, the Go To window,
// fields, notes, indexes and locked selections. Each unit adds itself to the
// group's body (EditCommands.h). What they need of windows that live in the
// shell comes through TEditUnitServices; a command whose window is not installed
// stays disabled as not available.
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TDoc;
class TField;

struct TEditUnitServices {
    // The find and replace window on page 0 (Find) or 1 (Replace), with the find
    // text taken from the document when there is one.
    std::function<void(int32_t Page, const WideString* FindText)> ShowFindReplace;
    // The main window's overwrite mode.
    std::function<uint8_t()> OverwriteMode;
    std::function<void(uint8_t Mode)> SetOverwriteMode;
    // The Go To window (command 4500).
    std::function<void()> ShowGoTo;
    // The string-list popup at the caret; Picked gets the chosen index.
    std::function<void(const std::vector<std::string>& Items, std::function<void(int32_t)> Picked)> ShowBrowseList;
    // The one-line name dialog; false on Cancel.
    // Check, when given, may refuse the name on OK (saying why); the dialog then stays.
    std::function<bool(std::string& Text, const std::string& Caption, int32_t MaxLength,
                       const std::function<bool(std::string& Name)>& Check)>
        EditName;
    // The document window takes the focus.
    std::function<void(TDoc&)> FocusDocWindow;
    // The find commands 3645-3649 (action = id - 3645), the find options of
    // 3670-3672 (bits of the option byte) and browsing by the find text.
    std::function<void(TDoc* Doc, int32_t Action)> RunFindCommand;
    std::function<void(uint8_t Bit)> ToggleFindOption;
    std::function<void(TDoc& Doc, bool Forward)> BrowseFind;
    // The floating toolbar that picks the browse object, beside the document
    // window's browse buttons (4227).
    std::function<void(TDoc&)> ShowBrowseObjectChooser;
    // The chooser goes away once a browse object is picked.
    std::function<void()> HideBrowseObjectChooser;
    // The Overused Words window (made when needed) on its repetitions page
    // (Sentences false) or its overlong-sentences page, its previous or next
    // button pressed.
    std::function<void(bool Sentences, bool Forward)> BrowseOverusedWords;
    // Every open document (instance highlights, sorted lists).
    std::function<std::vector<TDoc*>()> OpenDocuments;
    // The Bookmarks pane's commands (4530, 4532, 4533, 4536): whether one can run
    // (Run false), or run it (Run true).
    std::function<bool(int32_t Id, bool Run)> BookmarkPaneCommand;
};
TEditUnitServices& EditUnitServices();

// The browse object of Previous and Next (0 find ... 12 table), program-wide.
uint8_t& BrowseObject();

// Installs each unit in the editing group (InstallEditCommandUnits calls them).
void InstallEditSelectCommands();
void InstallEditInsertCommands();
void InstallEditNavCommands();
void InstallEditFieldCommands();

// Whether a range of the selection ends on the last paragraph mark of a note.
bool SelectionEndsOnNoteMark(TDoc& Doc);
// What deleting it says.
inline constexpr const char* NoteMarkMessage =
    "The last paragraph mark of a footnote/endnote cannot be deleted.\rTo remove a whole footnote/endnote, you must "
    "delete the corresponding footnote/endnote reference mark in the document main text. The note itself will be "
    "removed automatically.";

// Shared steps of the field commands: the selection becomes the fields' ranges;
// the fields are copied with the selection kept; the fields are removed with
// their text as one undo step.
void SelectFields(TDoc& Doc, const std::vector<TField*>& Fields);
void CopyFields(TDoc& Doc, const std::vector<TField*>& Fields);
void DeleteFields(TDoc& Doc, const std::vector<TField*>& Fields);

// The find text a find command takes from the document: a single selection in
// one paragraph of at most 64 UTF-16 units, else the word at the caret without a
// selection; false when there is none.
bool FindTextFromDocument(TDoc& Doc, WideString& Text);

// Leaves header/footer editing (command 7200 of the view group when it is there).
void LeaveHeaderFooterEditing(TDoc& Doc);

// Browsing one step backwards or forwards by the browse object (4225, 4226).
void BrowseStep(TDoc& Doc, bool Forward);

// Moves the caret to a bookmark by name or by its index in the document's
// bookmark list (the popup's callback); false when there is none.
bool GoToBookmarkNamed(TDoc& Doc, const AnsiString& Name);
void GoToBookmarkByIndex(int32_t Index);

} // namespace qv
