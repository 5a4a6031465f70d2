/*
 * Reads and rewrites one paragraph format record for the dialog without touching a widget. The
 * record holds twips, or 240ths of a line, while the spacing boxes work in hundredths, so the view
 * functions convert one way and the setters the other. The left indent is stored without the
 * outdent but shown with it, so a change to the first line brings the left indent into its shown
 * form first and adds the new outdent back last.
 */
#include "panels/ParFormatLogic.h"

#include "foundation/Units.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace qv {

// The order matters: ParLineSpacingView looks for a match in entries 0 to 2 and answers 3, 4 and 5
// by number. Rule 1 counts 240 to a line, so 720 is three lines; under rule 0 the sign separates
// "At least" from "Exactly".
const TLineSpacingPreset LineSpacingPresets[LineSpacingPresetCount] = {
    {240, 1}, {360, 1}, {480, 1}, {240, 0}, {-240, 0}, {720, 1},
};

namespace {

int32_t FieldOf(const TParFormat& F, int N) { return GetParFormatField(F, N); }
bool FieldUnset(const TParFormat& F, int N) { return IsParFormatFieldUnset(F, N); }

// A set left indent takes the place where the first line starts.
void LeftToShownForm(TParFormat& F) {
    // Must run before paFirstIndent changes, because the shown value depends on the old outdent:
    // left 1440 with first -720 becomes 720.
    if (!FieldUnset(F, paLeftIndent)) SetParFormatField(F, paLeftIndent, ParShownLeft(F));
}

} // namespace

int32_t ParShownLeft(const TParFormat& F) {
    if (FieldUnset(F, paLeftIndent)) return UnsetInt32;
    const int32_t Left = FieldOf(F, paLeftIndent);
    const int32_t First = FieldUnset(F, paFirstIndent) ? 0 : FieldOf(F, paFirstIndent);
    return First < 0 ? Left + First : Left;
}

void ParSetShownLeft(TParFormat& F, int32_t Shown) {
    const int32_t First = FieldUnset(F, paFirstIndent) ? 0 : FieldOf(F, paFirstIndent);
    // Shown 720 with first -720 stores 1440.
    SetParFormatField(F, paLeftIndent, First < 0 ? Shown - First : Shown);
}

int ParFirstKind(const TParFormat& F) {
    if (FieldUnset(F, paFirstIndent)) return -1;
    const int32_t First = FieldOf(F, paFirstIndent);
    return First == 0 ? 0 : First > 0 ? 1 : 2;
}

void ParSetFirstKind(TParFormat& F, int Kind, bool BoxValid, int32_t BoxValue) {
    LeftToShownForm(F);
    const int32_t Size = std::abs(BoxValue);
    if (Kind == 0) {
        SetParFormatField(F, paFirstIndent, 0);
    } else if (Kind == 1) {
        SetParFormatField(F, paFirstIndent, BoxValid ? Size : 720);
    } else if (Kind == 2) {
        const int32_t First = BoxValid ? -Size : -720;
        SetParFormatField(F, paFirstIndent, First);
        // The left indent is in its shown form here, so the new outdent is added to it: 720 with a
        // box value of 360 stores 1080.
        if (!FieldUnset(F, paLeftIndent)) SetParFormatField(F, paLeftIndent, FieldOf(F, paLeftIndent) - First);
    }
}

int ParSetFirstValue(TParFormat& F, int ShownKind, int32_t Value) {
    LeftToShownForm(F);
    if (ShownKind == 2) {
        SetParFormatField(F, paFirstIndent, -Value);
        if (!FieldUnset(F, paLeftIndent)) SetParFormatField(F, paLeftIndent, FieldOf(F, paLeftIndent) + Value);
    } else {
        SetParFormatField(F, paFirstIndent, Value);
    }
    if (FieldOf(F, paFirstIndent) == 0) return 0;
    // A nonzero value typed while the list shows nothing or "(none)" turns it to "Indent".
    if (ShownKind <= 0) return 1;
    return ShownKind;
}

int32_t ParSpacingFromHundredths(int32_t Hundredths) {
    const int32_t Twips = HundredthsPtToTwips(Hundredths);
    return Twips >= -19 && Twips <= -1 ? ParAutoSpacing : Twips;
}

bool ParseAutoSpacingText(const char* Text, int32_t& Hundredths) {
    std::string Word;
    // White space is dropped wherever it stands. Null text leaves Word empty, so the answer is
    // false and Hundredths is not touched.
    for (const char* C = Text; C && *C; ++C)
        if (!std::isspace(static_cast<unsigned char>(*C))) Word += char(std::tolower(static_cast<unsigned char>(*C)));
    if (Word != "auto") return false;
    Hundredths = TwipsToHundredthsPt(ParAutoSpacing);
    return true;
}

void ParSetLineSpacingPreset(TParFormat& F, int Index) {
    if (Index < 0 || Index >= LineSpacingPresetCount) return;
    SetParFormatField(F, paLineSpacing, LineSpacingPresets[Index].Value);
    SetParFormatField(F, paLineRule, LineSpacingPresets[Index].Rule);
}

TLineSpacingView ParLineSpacingView(const TParFormat& F, int ShownListIndex) {
    TLineSpacingView V;
    if (FieldUnset(F, paLineSpacing) || FieldUnset(F, paLineRule)) return V;
    const int32_t Value = FieldOf(F, paLineSpacing);
    if (FieldOf(F, paLineRule) != 0) {
        V.PointsMode = false;
        // "Multiple" stays selected even when the number equals a preset, so typing 1.5 there
        // (stored as 360) does not move the list to "1.5 lines".
        if (ShownListIndex != 5) {
            for (int I = 0; I < 3; ++I)
                if (Value == LineSpacingPresets[I].Value) {
                    V.ListIndex = I;
                    return V;
                }
        }
        V.ListIndex = 5;
        V.BoxUndefined = false;
        V.BoxValue = int32_t(std::lround(Value * 100.0 / 240.0));
        return V;
    }
    V.PointsMode = true;
    // The value 0 counts as "Exactly". A stored -240 shows as 1200, which is 12 points.
    V.ListIndex = Value <= 0 ? 4 : 3;
    V.BoxUndefined = false;
    V.BoxValue = TwipsToHundredthsPt(std::abs(Value));
    return V;
}

void ParSetLineSpacingBox(TParFormat& F, bool PointsMode, bool AtLeast, int32_t BoxValue) {
    if (!PointsMode) {
        // 1.5 lines arrive as 150 and are stored as 360.
        SetParFormatField(F, paLineSpacing, int32_t(std::lround(BoxValue * 240.0 / 100.0)));
        SetParFormatField(F, paLineRule, 1);
        return;
    }
    const int32_t Twips = HundredthsPtToTwips(std::abs(BoxValue));
    SetParFormatField(F, paLineSpacing, AtLeast ? Twips : -Twips);
    SetParFormatField(F, paLineRule, 0);
}

void ParPasteFormat(TParFormat& F, const TParFormat& Copied) {
    // Copies by number, so an attribute whose number is put inside this run is pasted too.
    for (int N = paFirstIndent; N <= paNoLineNumbers; ++N) CopyParFormatField(F, N, Copied);
    for (int N : {int(paTabs), int(paBorders), int(paShading)}) CopyParFormatField(F, N, Copied);
}

TParFormat ParTemplateFormat(const TParFormat& F) {
    TParFormat T = F;
    for (int N : {int(paStyle), int(paTableLevel), int(paCollapsed)}) UnsetParFormatField(T, N);
    return T;
}

} // namespace qv
