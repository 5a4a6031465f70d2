#pragma once
// Where a user's files live on this desktop, and the few questions about folders,
// volumes and file times that need the operating system: the XDG folders, the
// private temporary folder, volumes (mount points, removable devices, network
// shares), exclusive file creation and the lock that tells running copies apart.
// Every folder returned ends with "/".
#include <cstdint>
#include <string>

namespace qv {

std::string GetHomeFolder();
// $XDG_CONFIG_HOME, $XDG_DATA_HOME, $XDG_STATE_HOME, or their standard places
// under the home folder when unset or not absolute.
std::string GetXdgConfigFolder();
std::string GetXdgDataFolder();
std::string GetXdgStateFolder();
// A folder the desktop's user-dirs file names (its key, such as "DOCUMENTS" or
// "DESKTOP"), or Fallback under the home folder.
std::string GetXdgUserFolder(const std::string& Key, const std::string& Fallback);

// Creates the folder and its missing parents, new ones readable only by the user
// (0700). True when the folder exists afterwards.
bool CreateFolderPrivate(const std::string& Path);
// The system's temporary folder ($TMPDIR or /tmp).
std::string GetSystemTempPath();
// A folder inside Base that belongs to this user alone: Base + "Quenvale-<uid>/",
// made 0700 with an exclusive mkdir. When that name is taken by anything that is
// not our own private folder (another user, a link, wider rights), a fresh one is
// made with mkdtemp instead. Empty when neither can be made.
std::string MakePrivateFolderIn(const std::string& Base);
// Creates a new file that did not exist (O_EXCL), mode 0600.
enum class TExclusiveCreate { Created, NameTaken, Failed };
TExclusiveCreate CreateFileExclusive(const std::string& Path);
// The same for a folder, mode 0700.
TExclusiveCreate CreateFolderExclusive(const std::string& Path);

// The mount point of the volume holding the path (the nearest existing folder
// above it counts), with a trailing "/".
std::string MountPointOf(const std::string& Path);
// The kind of volume, in the Windows numbering the callers use: 0 unknown, 2
// removable, 3 fixed, 4 network, 5 optical disc, 6 memory.
int VolumeKindOf(const std::string& Path);
// Asks the device behind the volume: true when it reports removable media or sits
// on a USB or IEEE 1394 bus; false for network and memory file systems and when
// the device cannot be asked.
bool QueryRemovableVolume(const std::string& Path);
// The allocation unit of the volume holding the path; 4096 when it cannot be asked.
int64_t VolumeClusterSize(const std::string& Path);

struct TLocalTime {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};
// The file's last-write time (Modified) or creation time, in local time; false
// when the file cannot be asked. A file system that keeps no creation time gives
// the last-write time.
bool GetFileTimeLocalParts(const std::string& Path, bool Modified, TLocalTime& Out);
TLocalTime GetLocalNow();

// Advisory locks on a file of our own (created 0600 when missing). A shared lock
// is held by every running copy; a copy that can turn its lock exclusive knows it
// is alone. The descriptor is -1 when the file cannot be opened.
int AcquireSharedFileLock(const std::string& Path);
bool TryExclusiveFileLock(int Fd);
void DowngradeFileLock(int Fd);

} // namespace qv
