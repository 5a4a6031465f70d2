/*
 * Passes file, key, user and process requests on to the platform layer and keeps a little global
 * state beside them. That state is the scroll bar sizes, one animation flag with its remembered
 * value, and the pending program, which RunPendingProgram turns into a path and argument list and
 * starts detached.
 */
#include "foundation/SystemServices.h"

#include "platform/OsServices.h"

#include <cstring>
#include <vector>

namespace qv {

int HorzScrollBarHeight = 17;
int VertScrollBarWidth = 17;
std::string PendingProgram;
std::string PendingProgramParams;
std::vector<std::string> PendingProgramArgs;

namespace {
bool WindowAnimationOn = true;
bool RememberedAnimation = true;
} // namespace

void InitOsServices() {
    int Extent = ScrollBarExtent();
    // Without a positive extent the defaults of 17 stay.
    if (Extent > 0) HorzScrollBarHeight = VertScrollBarWidth = Extent;
}

void ZeroFill(void* Block, size_t N) {
    if (N) std::memset(Block, 0, N);
}

int OpenExistingFile(const std::string& Name, TFileAccess Access) { return OpenFileHandle(Name, Access == faWrite); }

int CreateFileAlways(const std::string& Name) { return CreateFileHandleAlways(Name); }

void CloseFile(int Handle) { CloseFileHandle(Handle); }

bool GetWindowAnimation() { return WindowAnimationOn; }
void SetWindowAnimation(bool On) { WindowAnimationOn = On; }

void DisableWindowAnimation() {
    // One value is remembered, not a stack: a second call before RestoreWindowAnimation would
    // remember false and lose the original setting.
    RememberedAnimation = WindowAnimationOn;
    WindowAnimationOn = false;
}

void RestoreWindowAnimation() { WindowAnimationOn = RememberedAnimation; }

void ShowWindowWithoutAnimation(const std::function<void()>& Show) {
    DisableWindowAnimation();
    try {
        if (Show) Show();
    } catch (...) {
        // The setting is put back on an exception too, which then travels on to the caller.
        RestoreWindowAnimation();
        throw;
    }
    RestoreWindowAnimation();
}

bool GetSnapToDefButton() { return false; }

std::string GetUserNameText() { return GetLoginName(); }

bool IsProcessElevated() { return ProcessRunsAsAdministrator(); }

bool RestartElevated() { return false; }

void PendingProgramCommand(std::string& Program, std::vector<std::string>& Arguments) {
    Program = PendingProgram;
    if (Program.size() >= 2 && Program.front() == '"') {
        auto Close = Program.find('"', 1);
        // Close counts from the opening quote, so the length is Close - 1: for "ab" in quotes
        // Close is 3 and two characters are taken. Without a closing quote the rest of the text is
        // used.
        Program = Program.substr(1, Close == std::string::npos ? std::string::npos : Close - 1);
    }
    if (!PendingProgramArgs.empty()) Arguments = PendingProgramArgs;
    else Arguments = PendingProgramParams.empty() ? std::vector<std::string>() : SplitParameterText(PendingProgramParams);
}

bool RunPendingProgram() {
    if (PendingProgram.empty()) return false;
    std::string Program;
    std::vector<std::string> Arguments;
    PendingProgramCommand(Program, Arguments);
    return StartProgramDetached(Program, Arguments, {});
}

bool IsKeyDown(int VirtualKey) { return IsVirtualKeyDown(VirtualKey); }

// The bits add up: Shift with the left button held gives 1 + 8 = 9.
int GetAsyncShiftState() {
    int State = 0;
    if (IsVirtualKeyDown(OsKey::Shift)) State |= 1;
    if (IsVirtualKeyDown(OsKey::Control)) State |= 4;
    if (IsVirtualKeyDown(OsKey::LButton)) State |= 8;
    if (IsVirtualKeyDown(OsKey::RButton)) State |= 16;
    return State;
}

} // namespace qv
