#pragma once
// A thin layer over the operating system for what needs care: file handles opened
// the two ways the program needs, the window animation setting, the user's name,
// administrator rights, a program to start at exit, the state of modifier keys
// and mouse buttons, and small value functions for colours and packed pairs.
#include "platform/Types.h"
#include "platform/WinApi.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// Set by InitOsServices: the height of a horizontal scroll bar and the width of a
// vertical one, for the program's own scroll bars.
extern int HorzScrollBarHeight;
extern int VertScrollBarWidth;
void InitOsServices();

inline int32_t MakeLong(uint16_t Low, uint16_t High) { return int32_t(uint32_t(Low) | (uint32_t(High) << 16)); }
// The low and high halves, each sign-extended, into X and Y.
inline void SplitLong(int32_t Value, TPoint& Pair) {
    Pair.X = int16_t(uint32_t(Value) & 0xFFFF);
    Pair.Y = int16_t(uint32_t(Value) >> 16);
}
inline int32_t PairToLong(const TPoint& Pair) { return MakeLong(uint16_t(Pair.X), uint16_t(Pair.Y)); }
inline TColor MakeRgb(uint8_t Red, uint8_t Green, uint8_t Blue) { return RGB(Red, Green, Blue); }
// The colour shifted right by 8 or 16 bits; higher bits are not masked off.
inline int32_t GetGreenValue(TColor Color) { return int32_t(uint32_t(Color) >> 8); }
inline int32_t GetBlueValue(TColor Color) { return int32_t(uint32_t(Color) >> 16); }
void ZeroFill(void* Block, size_t N);

// File handles; InvalidFileHandle (-1) on failure. There are no sharing modes on
// this system: other programs may always open the file too.
enum TFileAccess : uint8_t { faRead, faWrite };
int OpenExistingFile(const std::string& Name, TFileAccess Access);
// Creates or truncates the file, for reading and writing.
int CreateFileAlways(const std::string& Name);
void CloseFile(int Handle);

// The desktop gives programs no say over its minimise and restore animation, so
// the setting is kept here for the windows that ask; the pair below remembers and
// puts back the setting around one show.
bool GetWindowAnimation();
void SetWindowAnimation(bool On);
void DisableWindowAnimation();
void RestoreWindowAnimation();
void ShowWindowWithoutAnimation(const std::function<void()>& Show);
// The desktop has no setting that moves the pointer onto default buttons: false.
bool GetSnapToDefButton();

std::string GetUserNameText();
bool IsProcessElevated();
// Everything runs per user on this system and nothing asks for administrator
// rights, so the program is never started again with them: false.
bool RestartElevated();

// A program to start at exit, set by updating and installing.
extern std::string PendingProgram;
extern std::string PendingProgramParams;
// Arguments given as a list (never split again); when set they stand in for
// PendingProgramParams.
extern std::vector<std::string> PendingProgramArgs;
// The program (without the quotes a caller may have put around it) and its
// parameters as an argument list.
void PendingProgramCommand(std::string& Program, std::vector<std::string>& Arguments);
// Starts the pending program, if any; false when it could not be started.
bool RunPendingProgram();
inline bool RunQueuedProgram() { return RunPendingProgram(); }

// Windows virtual-key codes of modifier keys and mouse buttons.
bool IsKeyDown(int VirtualKey);
// Bit 0 Shift, bit 2 Ctrl, bit 3 left button, bit 4 right button (Alt never).
int GetAsyncShiftState();

} // namespace qv
