#pragma once
// The operating-system questions of the system services that need a system call
// or the toolkit: the user's login name, the measurement system of the user's
// locale, starting another program, and the state of modifier keys and mouse
// buttons.
#include <string>
#include <vector>

namespace qv {

// The user's login name (at most 255 characters); empty when the system gives none.
std::string GetLoginName();
// The account's full name (its GECOS field up to the first comma), else the login name.
std::string GetUserFullName();
// True when the user's locale (LC_MEASUREMENT, LC_ALL or LANG) measures in metric
// units; the "C" locale counts as metric.
bool LocaleUsesMetricSystem();
// True when the process runs with the rights of the system administrator (root).
bool ProcessRunsAsAdministrator();

// Starts a program without waiting for it, with an argument list (never through a
// shell), in WorkingFolder when not empty. False when it cannot be started.
bool StartProgramDetached(const std::string& Program, const std::vector<std::string>& Arguments,
                          const std::string& WorkingFolder);
// Splits a parameter text into arguments the way a command line is read: blanks
// separate, double quotes group, no shell expansion of any kind.
std::vector<std::string> SplitParameterText(const std::string& Text);

// File handles (descriptors); -1 is the invalid handle. Linux has no sharing
// modes, so other programs may always open the file too.
constexpr int InvalidFileHandle = -1;
int OpenFileHandle(const std::string& FileName, bool ForWriting);
// Creates the file or truncates it, for reading and writing.
int CreateFileHandleAlways(const std::string& FileName);
bool RewindFileHandle(int Handle);
void CloseFileHandle(int Handle);

// The toolkit's folder chooser (folders only), owned by the active window and
// opened at Start; true and the chosen folder when the user chose one.
bool ChooseFolderDialog(const std::string& Title, const std::string& Start, std::string& Chosen);

// The style's scroll-bar thickness in pixels; 0 without a running application.
int ScrollBarExtent();

// Moves a file or folder to the desktop's trash; false when it cannot.
bool MoveToTrash(const std::string& Path);

// Windows virtual-key codes of the keys and buttons the program asks about here.
namespace OsKey {
enum : int {
    LButton = 0x01, RButton = 0x02, MButton = 0x04, Shift = 0x10, Control = 0x11, Menu = 0x12,
    LShift = 0xA0, RShift = 0xA1, LControl = 0xA2, RControl = 0xA3, LMenu = 0xA4, RMenu = 0xA5
};
}
// Whether a modifier key or a mouse button is down now. The toolkit does not tell
// the left and right modifier keys apart, so both ask for the modifier; keys other
// than these are never reported down.
bool IsVirtualKeyDown(int VirtualKey);
// Whether the key that chooses the keyboard's second character level (AltGr,
// the right Alt key of many layouts) is down.
bool AltGrDown();

} // namespace qv
