/*
 * Changes the borders of a set by bit mask and works out what a click, a long press or a mouse
 * position means for them. ClickBorder chooses between picking up, removing and setting, and
 * leaves the writing to ApplyBorders, which also pastes from a store. ClickBorder ignores 255, the
 * no-hit answer of BorderHitTest. BorderStore hands out one store that lives until the program
 * ends.
 */
#include "panels/BorderLogic.h"

#include "foundation/Colors.h"

#include <cstdio>

namespace qv {

const std::array<int32_t, BorderWidthCount> BorderWidths = {5, 10, 15, 20, 30, 45, 60, 90, 120};
// Matched to BorderWidths by index, so both lists must change together: 45 twips at index 5 goes
// with 2 ¼ pt.
const std::array<const char*, BorderWidthCount> BorderWidthNames = {
    "\u00BC pt", "\u00BD pt", "\u00BE pt", "1 pt", "1 \u00BD pt", "2 \u00BC pt", "3 pt", "4 \u00BD pt", "6 pt"};

int BorderWidthIndex(int32_t Twips) {
    for (int I = 0; I < BorderWidthCount; ++I)
        if (BorderWidths[size_t(I)] == Twips) return I;
    return -1;
}

std::string FormatTwipsAsPoints(int32_t Twips) {
    char Buffer[48];
    // Only multiples of 5 twips are whole quarters of a point. Others are printed as decimals: 7 *
    // 0.05 gives 0.35.
    if (Twips % 5 != 0) {
        std::snprintf(Buffer, sizeof Buffer, "%g", Twips * 0.05);
        return Buffer;
    }
    std::string Text;
    if (Twips / 20 >= 1) Text = std::to_string(Twips / 20);
    // What is left after whole points: 45 twips give 2 and a rest of 5, so "2 1/4". With 10 there
    // is no whole part and no space: "1/2".
    const int32_t Rest = Twips % 20;
    if (Rest == 5 || Rest == 10 || Rest == 15) {
        if (!Text.empty()) Text += ' ';
        if (Rest == 10) {
            Text += "1/2";
        } else {
            std::snprintf(Buffer, sizeof Buffer, "%d/4", int(Rest / 5));
            Text += Buffer;
        }
    }
    return Text.empty() ? "0" : Text;
}

TBorderStore::TBorderStore() {
    for (TBorderRecord& B : Borders) B.Type = -1;
}

TBorderStore& BorderStore() {
    static TBorderStore Store;
    return Store;
}

void ApplyBorders(TBorderSet& Set, uint8_t SetMask, uint8_t ClearMask, bool Paste, int32_t Width, int32_t Color,
                  const TBorderStore& Store) {
    for (int N = BorderSideCount - 1; N >= 0; --N) {
        const uint8_t Bit = uint8_t(1u << N);
        if (!((SetMask | ClearMask) & Bit)) continue;
        TBorderRecord& B = Set.Borders[N];
        const TBorderRecord& Stored = Store.Borders[size_t(N)];
        // Clearing wins when a border is in both masks, and pasting a stored "none" clears as
        // well.
        if ((ClearMask & Bit) || (Paste && Stored.Type == btNone)) {
            B.Type = btNone;
            B.Width = 0;
            B.Color = int32_t(0xFF000000);
        } else if (Paste) {
            // A negative type means nothing was stored for this side, so the border keeps what it
            // has.
            if (Stored.Type < 0) continue;
            B.Width = Stored.Width;
            B.Type = Stored.Type;
            B.Color = Stored.Color;
        } else {
            B.Width = Width;
            B.Type = btSingle;
            B.Color = Color;
        }
    }
}

bool ClickBorder(TBorderSet& Set, int Hot, uint32_t HeldMs, int32_t& Width, int32_t& Color) {
    if (Hot < 0 || Hot >= BorderSideCount) return false;
    TBorderRecord& B = Set.Borders[Hot];
    if (HeldMs > 1000 && B.Type >= 1 && B.Type <= 254) {
        // The width is handed back only if it is one of the nine; otherwise the caller's width
        // stays and only the colour changes.
        if (BorderWidthIndex(B.Width) >= 0) Width = B.Width;
        Color = B.Color;
        return true;
    }
    const TBorderStore None;
    if (B.Type == btSingle && B.Width == Width && B.Color == Color)
        ApplyBorders(Set, 0, uint8_t(1u << Hot), false, Width, Color, None);
    else if (B.Type == UnsetInt32)
        ApplyBorders(Set, bmAll, 0, false, Width, Color, None);
    else
        ApplyBorders(Set, uint8_t(1u << Hot), 0, false, Width, Color, None);
    return false;
}

int BorderHitTest(const std::array<TRect, BorderSideCount>& Rects, int Hot, TPoint P) {
    auto Inside = [&P](const TRect& R, int Grow) {
        return P.X >= R.Left - Grow && P.X < R.Right + Grow && P.Y >= R.Top - Grow && P.Y < R.Bottom + Grow;
    };
    // The hot rectangle is tried first and grown, so the choice does not flicker at an edge: with
    // Left 10 and Right 20 it holds x from 9 to 20, the others 10 to 19.
    if (Hot >= 0 && Hot < BorderSideCount && Inside(Rects[size_t(Hot)], 1)) return Hot;
    for (int N = 0; N < BorderSideCount; ++N)
        if (Inside(Rects[size_t(N)], 0)) return N;
    return 255;
}

std::string BorderHint(const TBorderRecord& Border, bool AllowUndefined) {
    if (Border.Type == UnsetInt32) return AllowUndefined ? "No border specified" : "Mix of different border types";
    if (Border.Type == btNone) return "No border";
    return "Width: " + FormatTwipsAsPoints(Border.Width) + " pt\rColor: " + TColorManager::GetColorName(TColor(Border.Color));
}

TBorderSet UnsetBorderSet() {
    TBorderSet Set;
    InitBorderSet(Set);
    // Only the types are overwritten; the other fields keep what InitBorderSet gave them.
    for (TBorderRecord& B : Set.Borders) B.Type = UnsetInt32;
    return Set;
}

} // namespace qv
