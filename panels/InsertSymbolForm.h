#pragma once
// The Symbols & Characters window. Other dialogs (bullets, notes, AutoCorrect)
// borrow it as a symbol chooser through PickSymbol.
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Modes of the choosing window: 1 lets the user change the font, 2 hides the
// font choice.
constexpr int PickSymbolChangeFont = 1;
constexpr int PickSymbolFixedFont = 2;

// Runs the window modally in choosing mode. Returns the chosen character, or 0
// on Cancel; FontName comes back as the chosen character's font. RestrictTo,
// when given and not empty, replaces the font's characters in the grid.
uint32_t PickSymbol(std::string& FontName, uint32_t Char, const std::vector<uint32_t>* RestrictTo, int Mode);

} // namespace qv
