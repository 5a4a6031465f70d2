#pragma once
// The record logic of the Font Format dialog, kept apart from its widgets: what
// a change of one control does to the character format being edited, with the
// couplings between slots (superscript and subscript share a slot, emboss and
// engrave go with a white or automatic colour, shadow and outline clear them,
// expanded and compressed spacing, raised and lowered text, kerning).
#include "document/Formats.h"

#include <cstdint>

namespace qv {

// Option bits of the dialog.
constexpr uint32_t fdoAllowUndefined = 1;   // every slot may stay unset
constexpr uint32_t fdoNoHighlight = 4;      // the highlight list is disabled
constexpr uint32_t fdoAnyHighlight = 8;     // the highlight list offers "(Any)"

constexpr int32_t FontAutoColor = int32_t(0xFF000000);
constexpr int32_t FontAnyColor = int32_t(0xFE000000);
constexpr int32_t FontWhite = 0xFFFFFF;

// A check box's state: unchecked, checked, grayed (unset).
enum TCheckState : int { ckOff = 0, ckOn = 1, ckGrayed = 2 };

// The state a check box shows for its slot; Value is the slot value that checks
// it (1, or 2 for subscript).
TCheckState FontCheckStateOf(const TCharFormat& F, int Slot, int32_t Value = 1);

// A check box of slot Slot changed to State: bold, italic, strikeout, double
// strikeout, superscript (Slot csScript, Value 1), subscript (csScript, 2), small
// capitals, all capitals, shadow, outline, emboss, engrave, kerning.
void FontSetCheck(TCharFormat& F, int Slot, TCheckState State, uint32_t Options, int32_t Value = 1);

// The spacing kind list: 0 "Normal", 1 "Expanded", 2 "Compressed"; -1 when unset.
int FontSpacingKind(const TCharFormat& F);
void FontSetSpacingKind(TCharFormat& F, int Kind);
// The vertical position list: 0 "Normal", 1 "Upper", 2 "Lower"; -1 when unset.
int FontOffsetKind(const TCharFormat& F);
void FontSetOffsetKind(TCharFormat& F, int Kind);

// Whether the underline colour list takes input: an underline is set (unset
// counts as set) or every slot may stay undefined.
bool FontUnderlineColorEnabled(const TCharFormat& F, uint32_t Options);

// The text of the preview's one line: the sample between two runs of
// underscores, every blank a no-break space so that the line never breaks. The
// sample's format covers [SampleFormatFrom, length - SampleFormatFromEnd).
std::u16string FontPreviewLine(const std::u16string& Sample);
constexpr int32_t FontPreviewFormatFrom = 10;
constexpr int32_t FontPreviewFormatFromEnd = 11;

} // namespace qv
