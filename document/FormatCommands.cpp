/*
 * Works out new character, paragraph and page values from a current value and a request, and keeps
 * no state of its own; the font size list alone depends on the global options. A character step
 * goes through SteppedCharValue and then ClampCharSlotValue, because the limits of a slot are
 * known to the second one only. SteppedParFormat returns a partly set format, and
 * CollectParFormatChanges compares such a format with a paragraph and lists what differs. For page
 * settings, the fields that are set select a mode, and the mode then selects the field to read,
 * limit and write.
 */
#include "document/FormatCommands.h"

#include "document/Sections.h"
#include "foundation/Options.h"
#include "platform/Types.h"
#include "platform/WinApi.h"

#include <algorithm>

namespace qv {

namespace {
// Arithmetic needs a number, so an unset field counts as 0 here. Comparisons that must tell unset
// from 0 read the field directly instead.
int32_t FormatFieldOrZero(const TParFormat& F, int N) {
    const int32_t V = GetParFormatField(F, N);
    return V == UnsetInt32 ? 0 : V;
}
} // namespace

std::vector<int32_t> StandardFontSizes() {
    std::vector<int32_t> Sizes = Options.General.FontSizes;
    if (Sizes.empty()) Sizes.assign(BuiltinFontSizes.begin(), BuiltinFontSizes.end());
    // std::unique drops only neighbouring duplicates, so the sort has to come first. Both
    // neighbour searches below also rely on the increasing order.
    std::sort(Sizes.begin(), Sizes.end());
    Sizes.erase(std::unique(Sizes.begin(), Sizes.end()), Sizes.end());
    return Sizes;
}

int32_t NextSmallerStandardSize(int32_t Size) {
    const auto Sizes = StandardFontSizes();
    int32_t Best = Size;
    // The last match wins, which in an increasing list is the nearest one: with 16, 18, 20 and
    // Size 19, Best becomes 16 and then 18.
    for (int32_t S : Sizes)
        if (S < Size) Best = S;
    return Best;
}

int32_t NextLargerStandardSize(int32_t Size) {
    for (int32_t S : StandardFontSizes())
        if (S > Size) return S;
    return Size;
}

int32_t SteppedCharValue(int32_t Current, int32_t Step, int Slot) {
    // The two neighbour steps are tested before the ranges, since 2000 would otherwise be read as
    // a scale of 0 per cent.
    if (Slot == csSize) {
        if (Step == -2000) return NextSmallerStandardSize(Current);
        if (Step == 2000) return NextLargerStandardSize(Current);
        if (Step > -2000 && Step < 2000) return int32_t(std::clamp<int64_t>(int64_t(Current) + Step, INT32_MIN, INT32_MAX));
        // A step of 2150 means 150 per cent: a size of 24 becomes 36. MulDiv keeps the product in
        // 64 bits and rounds to the nearest integer.
        return MulDiv(Current, Step - 2000, 100);
    }
    // Spacing is brought to an even number before the step is added: 5 halves to 3 (rounded),
    // doubles to 6, and a step of 20 gives 26.
    if (Slot == csSpacing) return int32_t(std::clamp<int64_t>(int64_t(MulDiv(Current, 1, 2)) * 2 + Step, INT32_MIN, INT32_MAX));
    return int32_t(std::clamp<int64_t>(int64_t(Current) + Step, INT32_MIN, INT32_MAX));
}

// Applied after a step, this holds a value at its limit: size 3 stepped by -5 arrives as -2 and
// leaves as 2. Slots without a case pass through unchanged.
int32_t ClampCharSlotValue(int Slot, int32_t Value) {
    switch (Slot) {
    case csSize: return std::clamp(Value, 2, 2000);
    case csSpacing: return std::clamp(Value, -20000, 20000);
    case csOffset: return std::clamp(Value, -1000, 1000);
    default: return Value;
    }
}

void ResolveExclusiveEffects(TCharFormat& R) {
    // An effect that is explicitly off (0) excludes nothing, so switching strike off leaves double
    // strike alone.
    auto On = [&R](int Slot) { return R[Slot] != UnsetInt32 && R[Slot] > 0; };
    // A cleared slot is no longer on when its turn comes, so of two conflicting effects the one
    // with the higher slot number wins. The 0 is also written over an unset slot, which makes a
    // request for one effect switch off its opposite in the text.
    for (int Slot = CharFormatSlotCount - 1; Slot >= 0; --Slot) {
        if (!On(Slot)) continue;
        switch (Slot) {
        case csStrike: R[csDoubleStrike] = 0; break;
        case csDoubleStrike: R[csStrike] = 0; break;
        case csSmallCaps: R[csAllCaps] = 0; break;
        case csAllCaps: R[csSmallCaps] = 0; break;
        // Shadow and outline share a case because they may stand together; neither clears the
        // other.
        case csShadow:
        case csOutline:
            R[csEmboss] = 0;
            R[csEngrave] = 0;
            break;
        case csEmboss:
            R[csEngrave] = 0;
            R[csShadow] = 0;
            R[csOutline] = 0;
            break;
        case csEngrave:
            R[csEmboss] = 0;
            R[csShadow] = 0;
            R[csOutline] = 0;
            break;
        default: break;
        }
    }
}

// Changes is emptied first, so a caller can reuse one vector for many paragraphs. An empty result
// means that the paragraph already has what was requested.
void CollectParFormatChanges(const TParFormat& Current, const TParFormat& Requested, TParChanges& Changes) {
    Changes.clear();
    const int32_t ReqFirst = GetParFormatField(Requested, paFirstIndent);
    const int32_t ReqLeft = GetParFormatField(Requested, paLeftIndent);
    const int32_t CurFirst = FormatFieldOrZero(Current, paFirstIndent);
    const int32_t CurLeft = FormatFieldOrZero(Current, paLeftIndent);
    int32_t NewFirst = CurFirst, NewLeft = CurLeft;
    // With both indents given, the left one is taken as the stored attribute and not as the
    // leftmost line.
    if (ReqFirst != UnsetInt32 && ReqLeft != UnsetInt32) {
        NewFirst = ReqFirst;
        NewLeft = ReqLeft;
    } else if (ReqFirst != UnsetInt32) {
        // The leftmost line stays where it was.
        NewFirst = ReqFirst;
        // With first -360 and left 720 the leftmost line is at 360. A requested first of 200 gives
        // left 720 - 360 - 0 = 360, so that edge is kept.
        NewLeft = CurLeft + std::min(CurFirst, 0) - std::min(ReqFirst, 0);
    } else if (ReqLeft != UnsetInt32) {
        // A left of 500 with a first of -360 is stored as 860, which puts the outdented first line
        // at 500.
        NewLeft = ReqLeft - std::min(CurFirst, 0);
    }
    // The attribute holds 16 bits; a value it cannot hold is kept at its limit.
    NewFirst = std::clamp(NewFirst, -32767, 32767);
    NewLeft = std::clamp(NewLeft, -32767, 32767);
    if (ReqFirst != UnsetInt32 && NewFirst != GetParFormatField(Current, paFirstIndent))
        Changes.emplace_back(uint8_t(paFirstIndent), NewFirst);
    // A request for the first line alone can move the left indent, so either request lets it be
    // written. The comparison uses the raw field, so an unset indent is written even when the new
    // value is 0.
    if ((ReqFirst != UnsetInt32 || ReqLeft != UnsetInt32) && NewLeft != GetParFormatField(Current, paLeftIndent))
        Changes.emplace_back(uint8_t(paLeftIndent), NewLeft);
    for (int N = paLineSpacing; N < ParAttrCount; ++N) {
        if (N == paCollapsed) continue;
        const int32_t V = GetParFormatField(Requested, N);
        if (V != UnsetInt32 && V != GetParFormatField(Current, N)) Changes.emplace_back(uint8_t(N), V);
    }
}

// Outside ppmAll a single field is honoured, the first one set in the order tested here: left and
// top without the other two margins gives ppmLeft.
uint8_t PageParamsModeOf(const TPageParams& R) {
    const bool Left = R.LeftMargin != UnsetInt32;
    if (Left && R.RightMargin != UnsetInt32 && R.TopMargin != UnsetInt32 && R.BottomMargin != UnsetInt32) return ppmAll;
    if (Left) return ppmLeft;
    if (R.RightMargin != UnsetInt32) return ppmRight;
    if (R.TopMargin != UnsetInt32) return ppmTop;
    if (R.BottomMargin != UnsetInt32) return ppmBottom;
    if (R.HeaderDistance != UnsetInt32) return ppmHeader;
    if (R.FooterDistance != UnsetInt32) return ppmFooter;
    return ppmOrientation;
}

int32_t PageParamValue(const TPageParams& P, uint8_t Mode) {
    switch (Mode) {
    case ppmLeft: return P.LeftMargin;
    case ppmRight: return P.RightMargin;
    case ppmTop: return P.TopMargin;
    case ppmBottom: return P.BottomMargin;
    case ppmHeader: return P.HeaderDistance;
    case ppmFooter: return P.FooterDistance;
    default: return UnsetInt32;
    }
}

void SetPageParamValue(TPageParams& P, uint8_t Mode, int32_t Value) {
    switch (Mode) {
    case ppmLeft: P.LeftMargin = Value; break;
    case ppmRight: P.RightMargin = Value; break;
    case ppmTop: P.TopMargin = Value; break;
    case ppmBottom: P.BottomMargin = Value; break;
    case ppmHeader: P.HeaderDistance = Value; break;
    case ppmFooter: P.FooterDistance = Value; break;
    default: break;
    }
}

// Margins leave at least 180 between them: on a width of 12240 with a right margin of 1440, the
// left one stops at 10620. Header and footer distances stop at 40 per cent of the page height.
// There is no lower limit here.
int32_t LimitPageParamValue(uint8_t Mode, int32_t Value, const TPageParams& G) {
    int64_t Max;
    switch (Mode) {
    case ppmLeft: Max = int64_t(G.PageWidth) - G.RightMargin - 180; break;
    case ppmRight: Max = int64_t(G.PageWidth) - G.LeftMargin - 180; break;
    case ppmTop: Max = int64_t(G.PageHeight) - G.BottomMargin - 180; break;
    case ppmBottom: Max = int64_t(G.PageHeight) - G.TopMargin - 180; break;
    case ppmHeader:
    case ppmFooter: Max = int64_t(G.PageHeight) * 40 / 100; break;
    default: return Value;
    }
    return int32_t(std::min<int64_t>(Value, Max));
}

TParFormat SteppedParFormat(const TParFormat& Current, uint8_t Kind, int32_t Amount, int32_t TextWidth,
                            int32_t PageHeight) {
    TParFormat Out = ClearParFormat;
    const int32_t First = FormatFieldOrZero(Current, paFirstIndent);
    const int32_t Left = FormatFieldOrZero(Current, paLeftIndent);
    // A spacing of -20 is the one described as "Auto". Reducing it gives 0 and increasing it gives
    // 340; other values move by 60, so 40 reduced also ends at 0.
    auto SpaceLess = [](int32_t V) { return V == -20 ? 0 : std::max(0, V - 60); };
    auto SpaceMore = [PageHeight](int32_t V) {
        return V == -20 ? 340 : int32_t(std::min<int64_t>(int64_t(PageHeight) * 4 / 10, int64_t(V) + 60));
    };
    switch (Kind) {
    case pskLeftIndent: {
        // An outdented first line must not pass the left edge: with first -360, left 500 and
        // Amount -360, the sum 140 is raised to 360.
        int64_t NewLeft = int64_t(Left) + Amount;
        if (First < 0 && NewLeft < -int64_t(First)) NewLeft = -int64_t(First);
        else if (NewLeft < 0) NewLeft = 0;
        else if (NewLeft > TextWidth) NewLeft = TextWidth;
        // Both indents are written: a left indent alone would mean the leftmost line.
        SetParFormatField(Out, paFirstIndent, First);
        SetParFormatField(Out, paLeftIndent, int32_t(NewLeft));
        break;
    }
    case pskFirstLineOutdent: {
        // The first line stays in place while the other lines move: left 720, first 0 and Amount
        // 360 give left 1080 and first -360, which is still 720. The inner max keeps the bounds of
        // the clamp in order for a negative TextWidth.
        const int32_t NewLeft = int32_t(std::clamp<int64_t>(int64_t(Left) + Amount, 0, std::max(TextWidth, 0)));
        SetParFormatField(Out, paLeftIndent, NewLeft);
        SetParFormatField(Out, paFirstIndent, Left + First - NewLeft);
        break;
    }
    case pskSpaceBeforeLess: SetParFormatField(Out, paSpaceBefore, SpaceLess(FormatFieldOrZero(Current, paSpaceBefore))); break;
    case pskSpaceBeforeMore: SetParFormatField(Out, paSpaceBefore, SpaceMore(FormatFieldOrZero(Current, paSpaceBefore))); break;
    case pskSpaceAfterLess: SetParFormatField(Out, paSpaceAfter, SpaceLess(FormatFieldOrZero(Current, paSpaceAfter))); break;
    case pskSpaceAfterMore: SetParFormatField(Out, paSpaceAfter, SpaceMore(FormatFieldOrZero(Current, paSpaceAfter))); break;
    // At level 0 nothing is set, and the caller sees a clear format as no change. Demoting stops
    // in the same way at level 8.
    case pskPromote: {
        const int32_t Level = FormatFieldOrZero(Current, paListLevel);
        if (Level > 0) SetParFormatField(Out, paListLevel, Level - 1);
        break;
    }
    case pskDemote: {
        const int32_t Level = FormatFieldOrZero(Current, paListLevel);
        if (Level < 8) SetParFormatField(Out, paListLevel, Level + 1);
        break;
    }
    default: break;
    }
    return Out;
}

int32_t SteppedListNumberSize(int32_t Size, bool Grow) {
    // Sizes are in half-points, so the smallest step of 4 is 2 points: 24 grows to 28 because 15
    // per cent is only 3, while 60 grows by 9 to 69.
    const int32_t Step = std::max(4, Size * 15 / 100);
    return Grow ? std::min(144, Size + Step) : std::max(8, Size - Step);
}

} // namespace qv
