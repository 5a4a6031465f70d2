#pragma once
// What the small shared dialogs (a one-line string entry, the string-list
// editor, Insert Page Numbers, the choice of two keyboard layouts) keep and work
// out without their windows, and what they ask of the rest of the program.
// Texts are UTF-8.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// Maximum length of the string entry's text (0: unlimited). Callers set it just
// before the call and back to 0 afterwards.
extern int32_t StringDialogMaxLength;
// The text the string-list editor's edit shows first, and the language of the
// list (kept for the callers; the controls show every script as it is).
extern std::string StringListInitialText;
extern uint16_t StringListLanguage;

using TStringCheck = std::function<bool(const std::string& Text)>;

// The list order of the string-list editor: ignoring case first, then exactly.
bool StringListLess(const std::string& A, const std::string& B);
// The lines of a loaded text file as the editor takes them: sorted, without empty
// lines, lines the check refuses, and repeated lines.
std::vector<std::string> CleanLoadedStringList(std::vector<std::string> Lines, const TStringCheck& ItemCheck);
// The first item beginning with Prefix (ignoring case); -1 when none or Prefix is empty.
int FirstItemStartingWith(const std::vector<std::string>& Items, const std::string& Prefix);
// The file name offered for saving a list: the caption without the characters
// file names may not hold, and ".txt".
std::string StringListFileName(const std::string& Caption);

// Where page numbers go: position 0 top, 1 bottom; alignment 0 left, 1 centre,
// 2 right, 3 inside, 4 outside; shown on the first page or not.
struct TPageNumberPlacement {
    uint8_t Position = 1;
    uint8_t Alignment = 2;
    uint8_t ShowOnFirstPage = 1;
};

// An installed keyboard layout: its name and the layout manager's object.
struct TKeyboardLayoutChoice {
    std::string Name;
    intptr_t Layout = 0;
};
// The first installed layout that differs from Layout; 0 when there is none.
intptr_t OtherLayout(const std::vector<TKeyboardLayoutChoice>& Layouts, intptr_t Layout);

// The layout manager's keyboard layouts (none before start-up makes it).
std::vector<TKeyboardLayoutChoice> LayoutManagerLayouts();

// What the dialogs ask of other parts of the program, each installed by the part
// that answers it. Until then no command runs.
struct TSharedDialogServices {
    std::function<std::vector<TKeyboardLayoutChoice>()> InstalledKeyboardLayouts = LayoutManagerLayouts;
    // Runs a command for the active document; true when the document changed.
    std::function<bool(int32_t CommandId)> RunDocumentCommand;
};
TSharedDialogServices& SharedDialogServices();
std::vector<TKeyboardLayoutChoice> InstalledKeyboardLayouts();
// The folder the string-list editor loads from and saves to: the default files
// folder of the file dialogs.
std::string StringListFolder();

} // namespace qv
