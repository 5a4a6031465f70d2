/*
 * Holds the screen's work area in four globals and uses it to centre, clamp and size dialogs, next
 * to small shared settings such as the interface font height and the event sound player.
 * InitScreenGlobals must run before windows are placed; until then the globals describe a 1920 x
 * 1080 screen at 0, 0. The open dialog's size is kept as two percentages in one integer, width in
 * the high 16 bits and height in the low, so it adapts to the current work area.
 */
#include "foundation/DialogSupport.h"

#include "foundation/Options.h"
#include "platform/Screen.h"
#include "platform/WinApi.h"

#include <algorithm>

namespace qv {

int32_t ScreenLeft = 0;
int32_t ScreenTop = 0;
int32_t ScreenWidth = 1920;
int32_t ScreenHeight = 1080;

void InitScreenGlobals() {
    // The work area: windows placed by these values stay clear of the desktop's panels.
    const TScreenInfo Info = GetScreenInfo();
    const TRect& A = Info.WorkArea;
    // An empty or inverted work area counts as unknown, and the full screen size at origin 0, 0 is
    // used.
    const bool AreaKnown = A.Right > A.Left && A.Bottom > A.Top;
    ScreenLeft = AreaKnown ? A.Left : 0;
    ScreenTop = AreaKnown ? A.Top : 0;
    ScreenWidth = std::max<int32_t>(1, AreaKnown ? A.Right - A.Left : Info.Width);
    ScreenHeight = std::max<int32_t>(1, AreaKnown ? A.Bottom - A.Top : Info.Height);
}

namespace {
int32_t UIFontHeightNow = 13;
bool UIFontHeightSet = false;

int32_t DialogLimitPercent(int32_t Percent) { return std::clamp<int32_t>(Percent, 1, 95); }
} // namespace

std::function<void(int32_t EventId)>& EventSoundPlayer() {
    // A function-local static is constructed on first call, so a player can be installed even
    // during static initialisation.
    static std::function<void(int32_t EventId)> Player;
    return Player;
}

void PlayEventSound(int32_t EventId) {
    // Calling an empty std::function throws, so without a player the event stays silent.
    if (EventSoundPlayer()) EventSoundPlayer()(EventId);
}

void PlaySystemMessageSound(uint32_t IconType) {}

int32_t InterfaceFontHeight() { return UIFontHeightNow; }
void SetInterfaceFontHeight(int32_t Height) {
    UIFontHeightNow = Height > 0 ? Height : 13;
    // Set even when Height is replaced by 13, so a chosen 13 can be told from the initial one.
    UIFontHeightSet = true;
}
bool InterfaceFontHeightKnown() { return UIFontHeightSet; }

TPoint CenterOnScreen(int32_t Width, int32_t Height) {
    return TPoint{ScreenLeft + (ScreenWidth - Width) / 2, ScreenTop + (ScreenHeight - Height) / 2};
}

// Halving each size separately rounds differently from CenterOnScreen: width 801 on 1920 gives 960
// - 400 = 560 here, 559 there.
TPoint CenterOnScreenByHalves(int32_t Width, int32_t Height) {
    return TPoint{ScreenLeft + ScreenWidth / 2 - Width / 2, ScreenTop + ScreenHeight / 2 - Height / 2};
}

int32_t ClampToScreen(int32_t Saved, int32_t Origin, int32_t Extent, int32_t Size) {
    // The far edge is applied last and wins: with origin 0, extent 1920 and size 400, a saved 1900
    // becomes 1520.
    int32_t Value = std::max(Saved, Origin);
    return std::min(Value, Origin + Extent - Size);
}

int32_t GetOpenDlgSize() {
    int32_t Value = Options.Internal.OpenDlgSize;
    // A hand-edited store may hold anything; each half stays a usable percentage.
    int32_t High = (Value >> 16) & 0xFFFF;
    int32_t Low = Value & 0xFFFF;
    // A zero half means no usable size, so the default replaces both; other values are limited,
    // 200 becoming 95.
    if (High == 0 || Low == 0) return DefaultOpenDlgSize;
    return (DialogLimitPercent(High) << 16) | DialogLimitPercent(Low);
}

void SetOpenDlgSize(int32_t Value) { Options.Internal.OpenDlgSize = Value; }

TSize OpenDlgSizeToPixels(int32_t Stored) {
    int32_t High = DialogLimitPercent((Stored >> 16) & 0xFFFF);
    int32_t Low = DialogLimitPercent(Stored & 0xFFFF);
    // 80 and 60 percent of 1920 x 1080 give 1536 x 648.
    return TSize{MulDiv(ScreenWidth, High, 100), MulDiv(ScreenHeight, Low, 100)};
}

int32_t PixelsToOpenDlgSize(int32_t Width, int32_t Height) {
    // Whole percentages are stored, so converting back may differ by some pixels. The lower bound
    // of 1 avoids division by zero.
    int32_t High = DialogLimitPercent(MulDiv(Width, 100, std::max<int32_t>(1, ScreenWidth)));
    int32_t Low = DialogLimitPercent(MulDiv(Height, 100, std::max<int32_t>(1, ScreenHeight)));
    return (High << 16) | Low;
}

// Returns the options' own array, so edits by the caller change the options directly.
std::array<uint32_t, 16>& CustomColors() { return Options.ColorScheme.CustomColors; }

std::vector<std::pair<std::string, std::string>> ParseDialogFilter(const std::string& Filter) {
    std::vector<std::string> Parts;
    size_t Start = 0;
    // Start may equal the size, which turns a trailing bar into an empty last part; an empty
    // filter gives no parts.
    while (Start <= Filter.size() && !Filter.empty()) {
        size_t Bar = Filter.find('|', Start);
        if (Bar == std::string::npos) {
            Parts.push_back(Filter.substr(Start));
            break;
        }
        Parts.push_back(Filter.substr(Start, Bar - Start));
        Start = Bar + 1;
    }
    std::vector<std::pair<std::string, std::string>> Pairs;
    for (size_t I = 0; I < Parts.size(); I += 2) {
        // A description without a mask still makes a pair, with an empty mask.
        std::string Mask = I + 1 < Parts.size() ? Parts[I + 1] : std::string();
        if (Parts[I].empty() && Mask.empty()) continue;
        Pairs.emplace_back(Parts[I], Mask);
    }
    return Pairs;
}

// Strips trailing slashes but keeps the root: "/home/" becomes "/home", and "/" stays.
std::string NormalizeInitialDir(const std::string& Folder) {
    std::string Result = Folder;
    while (Result.size() > 1 && Result.back() == '/') Result.pop_back();
    return Result;
}

} // namespace qv
