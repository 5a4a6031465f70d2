/*
 * Turns a change of one control into changes of the character format record, reads the record back
 * as control states, and builds the preview text. Nothing is kept here between calls: the caller's
 * record is the only state, and UnsetInt32 in a slot means undefined. The setters write the
 * changed slot first and then adjust the slots coupled to it, so the caller has to show the whole
 * record again afterwards.
 */
#include "panels/FontFormatLogic.h"

#include <cstdlib>

namespace qv {

// Two boxes can read one slot through Value: a csScript of 2 shows the box with Value 1 as off and
// the one with Value 2 as on. Kerning counts as on for every nonzero value.
TCheckState FontCheckStateOf(const TCharFormat& F, int Slot, int32_t Value) {
    if (F[Slot] == UnsetInt32) return ckGrayed;
    if (Slot == csKerning) return F[Slot] != 0 ? ckOn : ckOff;
    return F[Slot] == Value ? ckOn : ckOff;
}

void FontSetCheck(TCharFormat& F, int Slot, TCheckState State, uint32_t Options, int32_t Value) {
    const bool AllowUndefined = (Options & fdoAllowUndefined) != 0;
    switch (Slot) {
    // Unchecking resets the slot only if it holds this box's own value or is unset. With 2 in the
    // slot, unchecking the box of Value 1 changes nothing.
    case csScript:
        // Superscript and subscript show one slot: checking one unchecks the other.
        if (State == ckGrayed) F[csScript] = UnsetInt32;
        else if (State == ckOn) F[csScript] = Value;
        else if (F[csScript] == Value || F[csScript] == UnsetInt32) F[csScript] = 0;
        return;
    case csSmallCaps:
    case csAllCaps: {
        const int Other = Slot == csSmallCaps ? csAllCaps : csSmallCaps;
        if (State == ckOn) {
            F[Slot] = 1;
            F[Other] = 0;
        } else if (State == ckOff) {
            F[Slot] = 0;
            // Without the option the other slot keeps its value here, so unchecking small capitals
            // does not disturb all capitals.
            if (AllowUndefined) F[Other] = 0;
        } else {
            F[Slot] = UnsetInt32;
            if (AllowUndefined) F[Other] = UnsetInt32;
        }
        return;
    }
    case csKerning:
        if (State == ckGrayed) F[csKerning] = UnsetInt32;
        else if (State == ckOff) F[csKerning] = 0;
        else F[csKerning] = F[csSize] != UnsetInt32 ? F[csSize] : 20;
        return;
    default: break;
    }
    F[Slot] = State == ckGrayed ? UnsetInt32 : State == ckOn ? 1 : 0;
    switch (Slot) {
    case csStrike:
    case csDoubleStrike: {
        const int Other = Slot == csStrike ? csDoubleStrike : csStrike;
        if (State == ckOn && F[Other] == 1) F[Other] = 0;
        return;
    }
    case csShadow:
    case csOutline:
        // This also runs when the box is unchecked; only an unset slot leaves emboss and engrave
        // alone.
        if (F[Slot] != UnsetInt32) {
            F[csEmboss] = 0;
            F[csEngrave] = 0;
        }
        // White text on a shadow or outline would vanish: it becomes automatic.
        if (F[Slot] == 1 && F[csTextColor] == FontWhite) F[csTextColor] = FontAutoColor;
        return;
    case csEmboss:
    case csEngrave: {
        const int Other = Slot == csEmboss ? csEngrave : csEmboss;
        if (F[Slot] != UnsetInt32) {
            F[csShadow] = 0;
            F[csOutline] = 0;
            F[Other] = 0;
        }
        // Raised and sunk text is drawn white; taking it off gives the colour back.
        if (F[Slot] == 1 && F[csTextColor] == FontAutoColor) F[csTextColor] = FontWhite;
        else if (F[Slot] != 1 && F[csTextColor] == FontWhite) F[csTextColor] = FontAutoColor;
        return;
    }
    default: return;
    }
}

namespace {

int SignKind(int32_t Value) {
    if (Value == UnsetInt32) return -1;
    return Value == 0 ? 0 : Value > 0 ? 1 : 2;
}

// Changes the sign but keeps the amount: -40 with Kind 1 becomes 40. A slot that is 0 or unset has
// no amount to keep and takes Fresh. Any other Kind, such as -1, leaves the slot as it is.
void SetSignKind(TCharFormat& F, int Slot, int Kind, int32_t Fresh) {
    const int32_t V = F[Slot];
    const bool NonZero = V != UnsetInt32 && V != 0;
    if (Kind == 0) F[Slot] = 0;
    else if (Kind == 1) F[Slot] = NonZero ? std::abs(V) : Fresh;
    else if (Kind == 2) F[Slot] = NonZero ? -std::abs(V) : -Fresh;
}

} // namespace

int FontSpacingKind(const TCharFormat& F) { return SignKind(F[csSpacing]); }
void FontSetSpacingKind(TCharFormat& F, int Kind) { SetSignKind(F, csSpacing, Kind, 20); }
int FontOffsetKind(const TCharFormat& F) { return SignKind(F[csOffset]); }
void FontSetOffsetKind(TCharFormat& F, int Kind) { SetSignKind(F, csOffset, Kind, 3); }

bool FontUnderlineColorEnabled(const TCharFormat& F, uint32_t Options) {
    return F[csUnderline] != 0 || (Options & fdoAllowUndefined) != 0;
}

std::u16string FontPreviewLine(const std::u16string& Sample) {
    // Seven underscores and three blanks put the sample at index 10, which is
    // FontPreviewFormatFrom, so the two must change together.
    std::u16string Line = u"_______   " + Sample + u"   _______";
    for (char16_t& C : Line)
        if (C == u' ') C = u'\u00A0';
    return Line;
}

} // namespace qv
