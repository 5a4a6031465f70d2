#pragma once
// The format-object group of the command manager (ids 15000-17999): pictures,
// drop caps, sections and page numbers, applying the Format Brush, the Format
// Palette, tables and the comparison of formatting.
#include <cstdint>

namespace qv {

// Installs the group's check and body in the command manager.
void InstallFormatObjectCommands();

// Command 15550: the Format Brush's formatting goes onto the selection as one
// edit; the caret is placed again unless a Format Palette entry is being applied.
void ApplyFormatBrush();

// Set while a Format Palette entry is applied through the brush (the caret stays).
extern bool PaletteApplyRunning;

} // namespace qv
