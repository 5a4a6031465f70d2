#pragma once
// The Symbols & Characters window: inserts characters of any installed font into
// the active document, keeps favourite symbols with their hot keys, exports a
// symbol as a clip or to the clipboard, and lists the special typographic
// characters. It floats over the main window and is not modal. Other dialogs
// (bullets, notes, AutoCorrect) borrow it as a modal symbol chooser through
// PickSymbol.
// The window's class is in panels/InsertSymbolWindow.h.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TDoc;

// Modes of the choosing window: 1 lets the user change the font, 2 hides the
// font choice.
constexpr int PickSymbolChangeFont = 1;
constexpr int PickSymbolFixedFont = 2;

// Runs the window modally in choosing mode. Returns the chosen character, or 0
// on Cancel; FontName comes back as the chosen character's font. RestrictTo,
// when given and not empty, replaces the font's characters in the grid.
uint32_t PickSymbol(std::string& FontName, uint32_t Char, const std::vector<uint32_t>* RestrictTo, int Mode);

// One row of the Special Characters tab: the Windows-1252 code shown, its name
// and the command that inserts it.
struct TSpecSymbol {
    uint8_t Shown;
    const char* Name;
    int32_t Command;
};
extern const TSpecSymbol SpecSymbols[22];

// The file name a symbol exported from the character map gets: "%s (#%.5d).rtf"
// with every character that may not stand in a file name replaced by "_".
std::string SymbolClipFileName(const std::string& FontName, uint32_t Code);

// What the window asks of the rest of the program.
struct TInsertSymbolServices {
    // The hot-key chooser for a symbol, titled Title, starting at Key; false on
    // Cancel, else Key is the chosen key (0: none).
    std::function<bool(const std::string& Title, uint32_t& Key)> ChooseHotKey;
    // The clip library changed (a symbol was added to its "Symbols" folder).
    std::function<void()> ClipLibraryChanged;
};
TInsertSymbolServices& InsertSymbolServices();

class TInsertSymbolForm;

// The window, when it has been made.
TInsertSymbolForm* InsertSymbolForm();
// Makes the window on first use and shows it, or brings it to the front.
void ShowInsertSymbolForm();
// The same for a SYMBOL field: its font and character selected, the grid focused.
void ShowInsertSymbolFormFor(const std::string& Font, uint32_t Code);
// Frees the window (exit), storing its settings first.
void FreeInsertSymbolForm();
// Start-up: command 3580, the symbol hot keys, the font-change hook and the
// storing of the window's settings.
void InstallSymbolsWindow();

} // namespace qv
