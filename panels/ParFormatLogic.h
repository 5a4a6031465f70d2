#pragma once
// The record logic of the Paragraph Format dialog, apart from its widgets: the
// left and first-line indents as the dialog shows them (an outdent shows where
// the first line starts), the spacing boxes' "Auto", the line-spacing presets
// and the two modes of the line-spacing box, and what Paste takes over.
#include "document/Formats.h"

#include <cstdint>

namespace qv {

// Option bits of the dialog.
constexpr uint32_t pdoAllowUndefined = 1;   // every attribute may stay undefined
constexpr uint32_t pdoFixedOutline = 2;     // a built-in heading: the outline level stays

constexpr int32_t ParAutoSpacing = -20;     // "Auto" space before or after, twips
constexpr int32_t ParMaxIndent = 31680;

// The "Left" box: left indent plus a negative first-line indent; unset when the
// left indent is.
int32_t ParShownLeft(const TParFormat& F);
// Stores a shown left value (the inverse of ParShownLeft).
void ParSetShownLeft(TParFormat& F, int32_t Shown);

// The first-line list: -1 no selection (unset), 0 "(none)", 1 "Indent", 2 "Outdent".
int ParFirstKind(const TParFormat& F);
// The list changed to Kind; BoxValid and BoxValue are the first-line box's
// (absolute) value when it holds a valid one.
void ParSetFirstKind(TParFormat& F, int Kind, bool BoxValid, int32_t BoxValue);
// A valid value typed into the first-line box while the list shows ShownKind;
// answers the kind the list shows afterwards.
int ParSetFirstValue(TParFormat& F, int ShownKind, int32_t Value);

// A space before or after from the box's hundredths of a point: -19..-1 twips
// become "Auto".
int32_t ParSpacingFromHundredths(int32_t Hundredths);
// "Auto" in any case, for the spacing boxes' parser (hundredths of a point).
bool ParseAutoSpacingText(const char* Text, int32_t& Hundredths);

// The line-spacing list: "Single", "1.5 lines", "Double", "At least", "Exactly",
// "Multiple", with their value and rule.
struct TLineSpacingPreset {
    int32_t Value;
    int32_t Rule;
};
constexpr int LineSpacingPresetCount = 6;
extern const TLineSpacingPreset LineSpacingPresets[LineSpacingPresetCount];
void ParSetLineSpacingPreset(TParFormat& F, int Index);

// What the line-spacing list and box show. The box is in lines (hundredths of a
// line) or in points (hundredths of a point, absolute).
struct TLineSpacingView {
    int ListIndex = -1;
    bool PointsMode = false;
    bool BoxUndefined = true;
    int32_t BoxValue = 0;
};
TLineSpacingView ParLineSpacingView(const TParFormat& F, int ShownListIndex);
// A valid box value stored: lines give rule 1, points rule 0, negative (exactly)
// unless the list shows "At least".
void ParSetLineSpacingBox(TParFormat& F, bool PointsMode, bool AtLeast, int32_t BoxValue);

// Paste from the copied paragraph format: indents, spacing, alignment,
// pagination switches, tabs, borders and shading; style, outline level, list,
// list level and table level stay.
void ParPasteFormat(TParFormat& F, const TParFormat& Copied);
// What the Default button gives the template: style, table level and the
// collapsed state unset.
TParFormat ParTemplateFormat(const TParFormat& F);

} // namespace qv
