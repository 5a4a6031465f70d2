#pragma once
// What every window needs to know before it shows itself: the current screen
// (where the main window stands), interface lengths scaled to the interface font,
// and where dialogs go on that screen. Also what the common dialogs remember from
// one run to the next (the file dialog's size, the custom colours) and the plain
// text work on their filters and folders. No widgets here, so all of it runs and is
// tested headless.
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qv {

// ---------------------------------------------------------------------------
// The current screen: the monitor-sized area that holds the centre of the main
// window. The main window writes these whenever it moves; at start-up they are
// the primary screen's size at origin 0, 0.
extern int32_t ScreenLeft;
extern int32_t ScreenTop;
extern int32_t ScreenWidth;
extern int32_t ScreenHeight;

// Start-up: the primary screen's work area (the screen less the desktop's panels).
void InitScreenGlobals();

// The pixel height of text in the interface font, by which ScaleToUIFont (Units.h)
// scales lengths designed for 13 pixels: measured when the first form is made
// (13 until then); SetInterfaceFontHeight pins it.
int32_t InterfaceFontHeight();
void SetInterfaceFontHeight(int32_t Height);
bool InterfaceFontHeightKnown();

// Left and top that centre a window of this size on the current screen, halves
// truncated toward zero.
TPoint CenterOnScreen(int32_t Width, int32_t Height);
// The message dialog's own rounding: ScreenLeft + ScreenWidth / 2 - Width / 2.
TPoint CenterOnScreenByHalves(int32_t Width, int32_t Height);
// A remembered coordinate kept on the screen: at most Origin + Extent - Size,
// at least Origin; the upper bound wins when the window is the larger.
int32_t ClampToScreen(int32_t Saved, int32_t Origin, int32_t Extent, int32_t Size);

// The sound of a program event (1000-1003 message kinds, 410 an opened drop-down
// list). The sound manager installs its player; until then events are silent.
std::function<void(int32_t EventId)>& EventSoundPlayer();
void PlayEventSound(int32_t EventId);
// The desktop's own sound for a message box of that icon type (0x10 hand, 0x20
// question, 0x30 exclamation, 0x40 asterisk). A Linux desktop has no sound scheme
// per message-box type that a program can read, so this is silent: the message
// events sound only from a sound scheme or the user's own files.
void PlaySystemMessageSound(uint32_t IconType);

// ---------------------------------------------------------------------------
// The file dialog's remembered size: width percentage of the screen in the high
// 16 bits, height percentage in the low 16 bits; 75 % x 75 % at first, and never
// read back above 95 % x 95 %.
constexpr int32_t DefaultOpenDlgSize = 0x004B004B;
constexpr int32_t MaxOpenDlgSize = 0x005F005F;

// The option "OpenDlgSize" (a damaged value reads as the default or the limit).
int32_t GetOpenDlgSize();
void SetOpenDlgSize(int32_t Value);
// Pixel size for a stored value on the current screen (each half limited to 95).
TSize OpenDlgSizeToPixels(int32_t Stored);
// Stored value for a dialog of this pixel size on the current screen (rounded
// percentages, each limited to 95 and at least 1).
int32_t PixelsToOpenDlgSize(int32_t Width, int32_t Height);

// The colour dialog's 16 custom colours, kept in the options ("ColDlg_CustCols").
std::array<uint32_t, 16>& CustomColors();

// ---------------------------------------------------------------------------
// File dialog text work.

// "Text files (*.txt)|*.txt|All files (*.*)|*.*" as (description, masks) pairs;
// masks keep their ";" separators. A trailing description without a mask gets an
// empty mask.
std::vector<std::pair<std::string, std::string>> ParseDialogFilter(const std::string& Filter);
// An initial folder is kept without its trailing separator, except the root,
// which is nothing without it.
std::string NormalizeInitialDir(const std::string& Folder);

} // namespace qv
