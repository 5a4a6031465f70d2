#pragma once
// The font group of the command manager (ids 12000-14999): the Font Format
// dialog, copying and pasting font formats, bold, italic, the underline styles,
// strikeouts, scripts, capitals, shadow, size steps, scaling, spacing, offset,
// language, the highlight and font colours and "Shrink page count". In Format
// Brush mode the brush commands change the brush's character format instead of
// the document.
#include <cstdint>

namespace qv {

// Installs the group's check and body in the command manager.
void InstallFontCommands();

} // namespace qv
