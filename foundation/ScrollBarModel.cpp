/*
 * Turns a range and a bar length into part rectangles, and mouse input back into positions.
 * CalcLayout fills VisibleParts, PartRects and ThumbTravel; hit-testing, stepping and dragging
 * read them, so a layout must have run before any input is handled. Position changes from the
 * mouse and wheel go through SetPosition, which lays out again before telling the owner. A press
 * records the part and the grab offset that later moves, repeat ticks and the release work from.
 */
#include "foundation/ScrollBarModel.h"

#include "foundation/DialogSupport.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cstdlib>

namespace qv {

namespace {
// MulDiv that treats an empty range as no movement.
int32_t ScrollMulDiv(int32_t A, int32_t B, int32_t C) { return C == 0 ? 0 : MulDiv(A, B, C); }
} // namespace

TRect TScrollBarModel::PartRect(int32_t From, int32_t To) const {
    return Vertical ? TRect{0, From, Thickness, To} : TRect{From, 0, To, Thickness};
}

void TScrollBarModel::CalcLayout(int32_t Length) {
    FLength = Length;
    // The order matters: Max is raised to Min first, so that the page size cannot come out above
    // the range and the clamp gets valid bounds.
    Max = std::max(Max, Min);
    PageSize = std::min(PageSize, Max - Min);
    Position = std::clamp(Position, Min, Max);
    // Arrows, track and thumb come as one group: asking for any of them asks for all four.
    if (WantedParts & 15) WantedParts |= 15;
    const int32_t G = Thickness;
    int32_t Room = Length;
    VisibleParts = 0;
    PartRects.fill(TRect{});
    ThumbTravel = 0;
    bool Arrows = (WantedParts & 15) != 0;
    if (Arrows) {
        VisibleParts |= PartBit(spFirstArrow) | PartBit(spSecondArrow);
        Room -= 2 * G;
    }
    const uint8_t Extras = PartBit(spPrevious) | PartBit(spBrowse) | PartBit(spNext);
    // When all three extra buttons are wanted they share the room: all three, or previous and next
    // without browse, or none. With length 100 and thickness 17 the arrows leave 66, the three
    // take 51, and the remaining 15 are too few for an end square.
    if ((WantedParts & Extras) == Extras) {
        if (Room >= 3 * G) {
            VisibleParts |= Extras;
            Room -= 3 * G;
        } else if (Room >= 2 * G) {
            VisibleParts |= PartBit(spPrevious) | PartBit(spNext);
            Room -= 2 * G;
        }
        if ((WantedParts & PartBit(spEndSquare)) && Room >= G) {
            VisibleParts |= PartBit(spEndSquare);
            Room -= G;
        }
    } else {
        // With only some of the three wanted, each part is fitted on its own, those nearest the
        // far end first.
        for (uint8_t Part : {spEndSquare, spNext, spBrowse, spPrevious})
            if ((WantedParts & PartBit(Part)) && Room >= G) {
                VisibleParts |= PartBit(Part);
                Room -= G;
            }
    }
    // From the far end: each visible part takes the last G of what is left.
    int32_t End = Length;
    for (uint8_t Part : {spEndSquare, spNext, spBrowse, spPrevious, spSecondArrow})
        if (IsVisible(Part)) {
            PartRects[Part] = PartRect(End - G, End);
            End -= G;
        }
    if (!Arrows) return;
    PartRects[spFirstArrow] = PartRect(0, G);
    int32_t SecondStart = End;
    if (SecondStart <= G) return;
    VisibleParts |= PartBit(spTrack) | PartBit(spThumb);
    int32_t TrackStart = G;
    int32_t TrackLength = SecondStart - G;
    PartRects[spTrack] = PartRect(TrackStart, SecondStart);
    int32_t Range = Max - Min;
    // Multiplied in 64 bits because track length times page size can exceed 32. A track of 200
    // with range 100 and page 10 gives a thumb of 20 and a travel of 180; position 45 then lies
    // 180 x 45 / 90 = 90 pixels in.
    int32_t Proportional = Range == 0 ? TrackLength : int32_t(int64_t(TrackLength) * PageSize / Range);
    int32_t ThumbLength = std::min(TrackLength, std::max(G, Proportional));
    ThumbTravel = TrackLength - ThumbLength;
    int32_t Offset = ScrollMulDiv(ThumbTravel, Position - Min, Max - Min - PageSize);
    // The highest position is one more than the divisor above allows for (91 of 90 gives 182 of
    // 180 pixels), so the end is held at the second arrow.
    int32_t ThumbEnd = std::min(SecondStart, TrackStart + Offset + ThumbLength);
    int32_t ThumbStart = std::max(TrackStart, ThumbEnd - ThumbLength);
    PartRects[spThumb] = PartRect(ThumbStart, ThumbEnd);
}

void TScrollBarModel::SetPosition(int32_t NewPosition) {
    NewPosition = std::max(Min, std::min(NewPosition, HighestPosition()));
    if (NewPosition == Position) return;
    Position = NewPosition;
    // Laid out before OnChange runs, so the handler finds the rectangles already at the new
    // position.
    CalcLayout(FLength);
    Invalidate();
    if (OnChange) OnChange();
}

uint8_t TScrollBarModel::PartAt(TPoint Point) const {
    // Searching downwards finds the thumb before the track, whose rectangle also contains it.
    for (int Part = spEndSquare; Part >= 0; --Part)
        if (IsVisible(uint8_t(Part)) && PartRects[size_t(Part)].Contains(Point)) return uint8_t(Part);
    return spNone;
}

void TScrollBarModel::SaveRange() {
    FSavedMin = Min;
    FSavedMax = Max;
    FSavedPageSize = PageSize;
}

bool TScrollBarModel::UpdateIfRangeChanged() {
    if (Min == FSavedMin && Max == FSavedMax && PageSize == FSavedPageSize) return false;
    CalcLayout(FLength);
    Invalidate();
    return true;
}

// Hit-tests afresh on each call, so a held press on the track stops paging once the thumb has
// arrived under the pointer: the thumb has no step of its own.
void TScrollBarModel::StepAt(TPoint Point) {
    switch (PartAt(Point)) {
    case spFirstArrow: SetPosition(Position - SmallChange); break;
    case spSecondArrow: SetPosition(Position + SmallChange); break;
    case spTrack:
        SetPosition(Along(Point) < (Vertical ? PartRects[spThumb].Top : PartRects[spThumb].Left) ? Position - LargeChange
                                                                                                   : Position + LargeChange);
        break;
    default: break;
    }
}

bool TScrollBarModel::MouseDown(TPoint Point) {
    uint8_t Part = PartAt(Point);
    if (Part == spNone || Part == spEndSquare) return false;
    PressedPart = Part;
    HotPart = spNone;
    FGrabPoint = Along(Point);
    // Distance from the thumb's start to the pointer; dragging subtracts it so that the thumb does
    // not jump to the pointer.
    FGrabOffset = FGrabPoint - (Vertical ? PartRects[spThumb].Top : PartRects[spThumb].Left);
    CaptureMouse(true);
    Invalidate();
    if (Part == spThumb) {
        if (OnTrack) OnTrack();
        return false;
    }
    if (Part == spFirstArrow || Part == spSecondArrow || Part == spTrack) {
        StepAt(Point);
        FRepeatCounter = 1;
        StartRepeat();
        return true;
    }
    return false;
}

// Only counts; the caller makes the step with StepAt. The press itself set the counter to 1, so
// nine ticks bring it to 10 and the tenth is the first to return true.
bool TScrollBarModel::RepeatTick() {
    if (PressedPart == spNone) return false;
    ++FRepeatCounter;
    return FRepeatCounter > 10;
}

void TScrollBarModel::MouseMove(TPoint Point) {
    uint8_t Under = PartAt(Point);
    // While a part is held, no other part lights up.
    if (PressedPart == spNone || PressedPart == Under) {
        if (Under != HotPart) {
            HotPart = Under;
            Invalidate();
        }
    }
    if (PressedPart == spThumb && Along(Point) != FGrabPoint) {
        int32_t TrackStart = Vertical ? PartRects[spTrack].Top : PartRects[spTrack].Left;
        int32_t NewPosition =
            Min + ScrollMulDiv(Along(Point) - TrackStart - FGrabOffset, Max - Min - PageSize, ThumbTravel);
        if (NewPosition != Position) {
            SetPosition(NewPosition);
            if (OnTrack) OnTrack();
        }
    }
}

void TScrollBarModel::MouseUp(TPoint Point) {
    CaptureMouse(false);
    StopRepeat();
    uint8_t Pressed = PressedPart;
    // Cleared before the click handler runs, so the handler sees no part as pressed. The extra
    // buttons act only when released over the part that was pressed.
    PressedPart = spNone;
    if (Pressed >= spPrevious && Pressed <= spNext && PartAt(Point) == Pressed && OnButtonClick) OnButtonClick(Pressed);
    Invalidate();
    if (OnEndScroll) OnEndScroll();
}

void TScrollBarModel::MouseLeave() {
    if (HotPart == spNone) return;
    HotPart = spNone;
    Invalidate();
}

void TScrollBarModel::CancelMode() {
    StopRepeat();
    if (PressedPart != spNone) {
        CaptureMouse(false);
        PressedPart = spNone;
        Invalidate();
    }
    if (OnEndScroll) OnEndScroll();
}

void TScrollBarModel::Wheel(int32_t Delta, bool Shift, bool Control, bool ButtonHeld, int32_t LinesPerNotch,
                            bool PageMode) {
    if (Control || ButtonHeld || Delta == 0) return;
    // Rounds up to whole notches, so a small delta such as 30 from a fine wheel still counts as
    // one, and 121 as two.
    int32_t Notches = (std::abs(Delta) + 119) / 120;
    int32_t Direction = Delta > 0 ? -1 : 1;   // away from the user: towards Min
    // Also goes by page when the lines of one notch would move at least as far as a page.
    bool ByPage = Shift || PageMode || int64_t(LinesPerNotch) * SmallChange >= LargeChange;
    for (int32_t N = 0; N < Notches; ++N) {
        if (ByPage) {
            SetPosition(Position + Direction * LargeChange);
        } else {
            for (int32_t Line = 0; Line < LinesPerNotch; ++Line) SetPosition(Position + Direction * SmallChange);
        }
    }
}

int32_t ComboHintLeft(int32_t BoxScreenLeft, int32_t BoxWidth, int32_t DropDownWidth, int32_t HintWidth) {
    int32_t Left = BoxScreenLeft + DropDownWidth;
    // On a screen from 0 to 1000, a box at 700, 100 wide, with a list of 150 and a hint of 200
    // would reach 1050; its middle, 750, is past 500, so the hint goes to 500.
    if (Left + HintWidth > ScreenLeft + ScreenWidth && BoxScreenLeft + BoxWidth / 2 > ScreenLeft + ScreenWidth / 2)
        Left = BoxScreenLeft - HintWidth;
    return Left;
}

} // namespace qv
