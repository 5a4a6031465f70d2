#pragma once
// The program's own scroll bar, without its window: the range and position, the
// layout of its parts along the bar, hit-testing, and what a press, a drag, a
// held button and the mouse wheel do to the position. TScrollBarEx (the painted
// control) is this model on a widget. Part order along the bar: first arrow,
// track with the thumb, second arrow, then the extra buttons previous, browse and
// next, and an end square.
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <functional>

namespace qv {

enum TScrollPart : uint8_t {
    spFirstArrow = 0,
    spTrack = 1,
    spThumb = 2,
    spSecondArrow = 3,
    spPrevious = 4,
    spBrowse = 5,
    spNext = 6,
    spEndSquare = 7,
    ScrollPartCount = 8,
    spNone = 255
};
constexpr uint8_t PartBit(uint8_t Part) { return uint8_t(1u << Part); }

class TScrollBarModel {
public:
    virtual ~TScrollBarModel() = default;

    bool Vertical = true;
    uint8_t WantedParts = 15;       // parts 0-3
    uint8_t VisibleParts = 0;       // computed
    std::array<TRect, ScrollPartCount> PartRects{};
    uint8_t HotPart = spNone;
    uint8_t PressedPart = spNone;
    int32_t Min = 0;
    int32_t Max = 100;
    int32_t Position = 0;
    int32_t SmallChange = 1;
    int32_t LargeChange = 1;
    int32_t PageSize = 0;
    // The square size of a part: the system's scroll-bar thickness.
    int32_t Thickness = 17;
    int32_t ThumbTravel = 0;

    std::function<void()> OnChange;
    std::function<void()> OnTrack;
    std::function<void(uint8_t Part)> OnButtonClick;
    std::function<void()> OnEndScroll;

    // Lays the parts out along a bar of Length pixels (normalising the range first).
    void CalcLayout(int32_t Length);
    bool IsVisible(uint8_t Part) const { return (VisibleParts & PartBit(Part)) != 0; }
    // Clamped to Min .. Max - PageSize + 1; a change lays out again (with the last
    // length) and fires OnChange.
    void SetPosition(int32_t NewPosition);
    int32_t HighestPosition() const { return Max - PageSize + 1; }
    // The visible part under a point, searched from the end square down; spNone.
    uint8_t PartAt(TPoint Point) const;
    // Range changes between SaveRange and UpdateIfRangeChanged lay out once, when
    // something did change.
    void SaveRange();
    bool UpdateIfRangeChanged();

    // Mouse: a press on a part (true when it starts the auto-repeat), the mouse
    // moving, and the release.
    bool MouseDown(TPoint Point);
    void MouseMove(TPoint Point);
    void MouseUp(TPoint Point);
    void MouseLeave();
    void CancelMode();
    // One tick of the held button's repeat (every 50 ms): from the tenth on, each
    // performs a step. True when it stepped.
    bool RepeatTick();
    // The wheel: Delta in 120ths of a notch, positive away from the user.
    void Wheel(int32_t Delta, bool Shift, bool Control, bool ButtonHeld, int32_t LinesPerNotch, bool PageMode);

    // The step of the part now under the point (arrows, track before or after the thumb).
    void StepAt(TPoint Point);

protected:
    virtual void Invalidate() {}
    virtual void CaptureMouse(bool) {}
    virtual void StartRepeat() {}
    virtual void StopRepeat() {}

private:
    int32_t Along(TPoint Point) const { return Vertical ? Point.Y : Point.X; }
    TRect PartRect(int32_t From, int32_t To) const;
    int32_t FLength = 0;
    int32_t FGrabPoint = 0;
    int32_t FGrabOffset = 0;
    int32_t FRepeatCounter = 0;
    int32_t FSavedMin = 0, FSavedMax = 0, FSavedPageSize = 0;
};

// Where a hint window goes beside a dropped-down list: right of the list, or left
// of the box when it would leave the current screen on the right and the box
// stands in the screen's right half.
int32_t ComboHintLeft(int32_t BoxScreenLeft, int32_t BoxWidth, int32_t DropDownWidth, int32_t HintWidth);

} // namespace qv
