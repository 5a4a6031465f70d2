/*
 * Answers questions about folders, volumes, file times and locks from environment variables, the
 * mount table, sysfs and system calls. The folder getters build on each other: the home folder is
 * the base of the XDG folders, and the configuration folder holds the file that names the
 * desktop's user folders. Volume questions run from a path to its mount point, then to the
 * file-system type and the block device's sysfs folder. Nothing is cached, so each call sees the
 * current state. The lock functions share a descriptor that the caller keeps.
 */
#include "platform/Folders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

namespace qv {

namespace {

// A relative value counts as unset, so callers take their fallback in both cases.
std::string FoldersEnvPath(const char* Name) {
    const char* V = std::getenv(Name);
    return (V && V[0] == '/') ? std::string(V) : std::string();
}

std::string FoldersWithSlash(std::string Path) {
    if (!Path.empty() && Path.back() != '/') Path += '/';
    return Path;
}

// Works on the text alone: "/a/b/" gives "/a", "/a" gives "/", and a name without a slash gives
// "". The root is its own parent, so code that climbs with this needs its own stop there.
std::string FoldersParentOf(const std::string& Path) {
    std::string P = Path;
    while (P.size() > 1 && P.back() == '/') P.pop_back();
    auto Slash = P.rfind('/');
    if (Slash == std::string::npos) return {};
    return Slash == 0 ? std::string("/") : P.substr(0, Slash);
}

// The mount table's file-system type of a mount point ("" when not found).
std::string FoldersFileSystemTypeOf(const std::string& MountPoint) {
    std::ifstream In("/proc/self/mountinfo");
    std::string Line, Found;
    // MountPointOf ends its result with a slash, while the mount table lists "/mnt/data" without
    // one; only the root keeps it.
    std::string Want = MountPoint;
    if (Want.size() > 1 && Want.back() == '/') Want.pop_back();
    while (std::getline(In, Line)) {
        // id parent major:minor root mount-point options ... - fstype source ...
        size_t P = 0;
        std::string Fields[5];
        // For "36 35 98:0 / /mnt/data rw - ext4 /dev/sda1 rw" the loop leaves "/mnt/data" in
        // Fields[4].
        for (int I = 0; I < 5 && P != std::string::npos; ++I) {
            size_t E = Line.find(' ', P);
            Fields[I] = Line.substr(P, E == std::string::npos ? std::string::npos : E - P);
            P = E == std::string::npos ? E : E + 1;
        }
        if (Fields[4] != Want) continue;
        // The number of optional fields before the separator varies, so the type is found by
        // searching for " - " and not by counting.
        size_t Dash = Line.find(" - ");
        if (Dash == std::string::npos) continue;
        size_t S = Dash + 3, E = Line.find(' ', S);
        Found = Line.substr(S, E == std::string::npos ? std::string::npos : E - S);   // the last mount wins
    }
    return Found;
}

bool FoldersIsNetworkFileSystem(const std::string& Type) {
    static const char* const Names[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p",
                                        "ceph", "glusterfs", "fuse.sshfs", "davfs", "fuse.davfs"};
    for (const char* N : Names)
        if (Type == N) return true;
    return false;
}

bool FoldersIsMemoryFileSystem(const std::string& Type) { return Type == "tmpfs" || Type == "ramfs"; }

// The sysfs folder of the block device behind a path; empty when there is none
// (network, memory and device-mapper volumes have no plain block device).
std::string FoldersBlockDeviceFolderOf(const std::string& Path) {
    struct stat St {};
    if (::stat(Path.c_str(), &St) != 0) return {};
    // The device number names a link in sysfs; resolving it gives the full device path, whose
    // parent folders show the disk and the bus it hangs on. Both callers below depend on that
    // resolved form.
    std::string Link = "/sys/dev/block/" + std::to_string(major(St.st_dev)) + ":" + std::to_string(minor(St.st_dev));
    char* Real = ::realpath(Link.c_str(), nullptr);
    if (!Real) return {};
    std::string Out(Real);
    std::free(Real);
    return Out;
}

// A missing or unreadable file counts as a flag that is not set.
bool FoldersReadFlagFile(const std::string& File) {
    std::ifstream In(File);
    int V = 0;
    return (In >> V) && V != 0;
}

bool FoldersDeviceReportsRemovable(const std::string& DeviceFolder) {
    // A partition has no "removable" of its own; its disk is the parent folder.
    if (FoldersReadFlagFile(DeviceFolder + "/removable")) return true;
    std::string Parent = FoldersParentOf(DeviceFolder);
    return !Parent.empty() && FoldersReadFlagFile(Parent + "/removable");
}

bool FoldersDeviceOnHotPlugBus(const std::string& DeviceFolder) {
    if (DeviceFolder.find("/usb") != std::string::npos || DeviceFolder.find("/firewire") != std::string::npos)
        return true;
    // IEEE 1394 nodes appear as "fw0", "fw1" ...
    for (size_t P = DeviceFolder.find("/fw"); P != std::string::npos; P = DeviceFolder.find("/fw", P + 1))
        if (P + 3 < DeviceFolder.size() && DeviceFolder[P + 3] >= '0' && DeviceFolder[P + 3] <= '9') return true;
    return false;
}

// struct tm counts years from 1900 and months from 0, hence the two corrections. Nanoseconds are
// cut, not rounded: 123999999 becomes 123 ms.
void FoldersFillLocal(time_t Seconds, long Nanoseconds, TLocalTime& Out) {
    struct tm Tm {};
    localtime_r(&Seconds, &Tm);
    Out.Year = Tm.tm_year + 1900;
    Out.Month = Tm.tm_mon + 1;
    Out.Day = Tm.tm_mday;
    Out.Hour = Tm.tm_hour;
    Out.Minute = Tm.tm_min;
    Out.Second = Tm.tm_sec;
    Out.Millisecond = int(Nanoseconds / 1000000);
}

} // namespace

std::string GetHomeFolder() {
    std::string Home = FoldersEnvPath("HOME");
    if (Home.empty()) Home = "/tmp";
    return FoldersWithSlash(Home);
}

std::string GetXdgConfigFolder() {
    std::string V = FoldersEnvPath("XDG_CONFIG_HOME");
    return FoldersWithSlash(V.empty() ? GetHomeFolder() + ".config" : V);
}

std::string GetXdgDataFolder() {
    std::string V = FoldersEnvPath("XDG_DATA_HOME");
    return FoldersWithSlash(V.empty() ? GetHomeFolder() + ".local/share" : V);
}

std::string GetXdgStateFolder() {
    std::string V = FoldersEnvPath("XDG_STATE_HOME");
    return FoldersWithSlash(V.empty() ? GetHomeFolder() + ".local/state" : V);
}

// Takes the first line for the key that gives a usable absolute path; an unusable one is skipped
// and the search goes on. A missing file simply ends in the fallback.
std::string GetXdgUserFolder(const std::string& Key, const std::string& Fallback) {
    std::ifstream In(GetXdgConfigFolder() + "user-dirs.dirs");
    std::string Line;
    const std::string Prefix = "XDG_" + Key + "_DIR=\"";
    std::string Home = GetHomeFolder();
    while (std::getline(In, Line)) {
        if (Line.rfind(Prefix, 0) != 0) continue;
        std::string Value = Line.substr(Prefix.size());
        if (auto Quote = Value.find('"'); Quote != std::string::npos) Value.resize(Quote);
        // Home loses its trailing slash because the rest of the value brings its own: "$HOME/Docs"
        // with "/home/u/" becomes "/home/u" + "/Docs".
        if (Value.rfind("$HOME", 0) == 0) Value = Home.substr(0, Home.size() - 1) + Value.substr(5);
        // "$HOME/" alone means the desktop has no such folder; use the fallback.
        if (!Value.empty() && Value[0] == '/' && FoldersWithSlash(Value) != Home) return FoldersWithSlash(Value);
    }
    return FoldersWithSlash(Home + Fallback);
}

bool CreateFolderPrivate(const std::string& Path) {
    if (Path.empty()) return false;
    struct stat St {};
    if (::stat(Path.c_str(), &St) == 0) return S_ISDIR(St.st_mode);
    std::string Parent = FoldersParentOf(Path);
    // Parents are made first. The length test ends the recursion at the root, whose parent is
    // itself.
    if (!Parent.empty() && Parent.size() < Path.size() && !CreateFolderPrivate(Parent)) return false;
    // EEXIST can mean that another process made the folder since the first stat, so it counts as
    // success only if the name is now a folder.
    if (::mkdir(Path.c_str(), 0700) == 0 || errno == EEXIST) return ::stat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
    return false;
}

std::string GetSystemTempPath() {
    std::string T = FoldersEnvPath("TMPDIR");
    return FoldersWithSlash(T.empty() ? std::string("/tmp") : T);
}

std::string MakePrivateFolderIn(const std::string& Base) {
    std::string Folder = FoldersWithSlash(Base) + "Quenvale-" + std::to_string(::getuid());
    // A name that exists already is only a candidate here; the checks below decide whether it is
    // used. Any other failure goes straight to mkdtemp.
    if (::mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST) Folder.clear();
    if (!Folder.empty()) {
        struct stat St {};
        // lstat: a link planted under our name must not lead us elsewhere.
        bool Ours = ::lstat(Folder.c_str(), &St) == 0 && S_ISDIR(St.st_mode) && St.st_uid == ::getuid() &&
                    (St.st_mode & 077) == 0;
        if (Ours) return Folder + "/";
    }
    std::string Template = FoldersWithSlash(Base) + "Quenvale-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer, and it creates the folder with mode 0700.
    if (::mkdtemp(Template.data())) return Template + "/";
    return {};
}

// O_EXCL makes the existence check and the creation one step, so of two processes trying the same
// name only one gets Created. The file is left empty and closed.
TExclusiveCreate CreateFileExclusive(const std::string& Path) {
    int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (Fd < 0) return errno == EEXIST ? TExclusiveCreate::NameTaken : TExclusiveCreate::Failed;
    ::close(Fd);
    return TExclusiveCreate::Created;
}

TExclusiveCreate CreateFolderExclusive(const std::string& Path) {
    if (::mkdir(Path.c_str(), 0700) == 0) return TExclusiveCreate::Created;
    return errno == EEXIST ? TExclusiveCreate::NameTaken : TExclusiveCreate::Failed;
}

std::string MountPointOf(const std::string& Path) {
    std::string Current = Path.empty() ? std::string("/") : Path;
    struct stat St {};
    while (Current.size() > 1 && ::stat(Current.c_str(), &St) != 0) Current = FoldersParentOf(Current);
    if (Current.empty() || ::stat(Current.c_str(), &St) != 0) return "/";
    dev_t Device = St.st_dev;
    while (Current.size() > 1 && Current.back() == '/') Current.pop_back();
    // Climbs while the parent is on the same device. With a volume mounted at "/mnt/usb", the path
    // "/mnt/usb/a/b" stops at "/mnt/usb", because "/mnt" has another device number.
    while (Current.size() > 1) {
        std::string Parent = FoldersParentOf(Current);
        struct stat Up {};
        if (Parent.empty() || ::stat(Parent.c_str(), &Up) != 0 || Up.st_dev != Device) break;
        Current = Parent;
    }
    return FoldersWithSlash(Current);
}

// The file-system type is asked before the device, so a disc in a drive that reports removable
// media is still 5 and not 2. Kind 0 needs both answers missing; a known type without a block
// device gives 3.
int VolumeKindOf(const std::string& Path) {
    std::string Mount = MountPointOf(Path);
    std::string Type = FoldersFileSystemTypeOf(Mount);
    if (FoldersIsNetworkFileSystem(Type)) return 4;
    if (FoldersIsMemoryFileSystem(Type)) return 6;
    if (Type == "iso9660" || Type == "udf") return 5;
    std::string Device = FoldersBlockDeviceFolderOf(Mount);
    if (!Device.empty() && FoldersDeviceReportsRemovable(Device)) return 2;
    return Type.empty() && Device.empty() ? 0 : 3;
}

bool QueryRemovableVolume(const std::string& Path) {
    int Kind = VolumeKindOf(Path);
    if (Kind == 2) return true;
    if (Kind != 3) return false;
    // USB hard disks commonly report themselves as not removable, so a volume of kind 3 gets a
    // second look at its bus.
    std::string Device = FoldersBlockDeviceFolderOf(MountPointOf(Path));
    return !Device.empty() && FoldersDeviceOnHotPlugBus(Device);
}

int64_t VolumeClusterSize(const std::string& Path) {
    struct statvfs Vfs {};
    if (::statvfs(Path.c_str(), &Vfs) != 0 || Vfs.f_frsize == 0) return 4096;
    return int64_t(Vfs.f_frsize);
}

bool GetFileTimeLocalParts(const std::string& Path, bool Modified, TLocalTime& Out) {
    struct statx Sx {};
    if (::statx(AT_FDCWD, Path.c_str(), 0, STATX_MTIME | STATX_BTIME, &Sx) != 0) return false;
    // The file system sets STATX_BTIME in the returned mask only when it supplied a creation time;
    // without that bit the field must not be used.
    if (!Modified && (Sx.stx_mask & STATX_BTIME))
        FoldersFillLocal(time_t(Sx.stx_btime.tv_sec), long(Sx.stx_btime.tv_nsec), Out);
    else
        FoldersFillLocal(time_t(Sx.stx_mtime.tv_sec), long(Sx.stx_mtime.tv_nsec), Out);
    return true;
}

TLocalTime GetLocalNow() {
    struct timespec Ts {};
    ::clock_gettime(CLOCK_REALTIME, &Ts);
    TLocalTime Out;
    FoldersFillLocal(Ts.tv_sec, Ts.tv_nsec, Out);
    return Out;
}

// Waits while another process holds the lock exclusively, and starts again when a signal
// interrupts the wait. The caller owns the descriptor; the lock lasts until it and its duplicates
// are closed.
int AcquireSharedFileLock(const std::string& Path) {
    int Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (Fd < 0) return -1;
    while (::flock(Fd, LOCK_SH) != 0) {
        if (errno != EINTR) {
            ::close(Fd);
            return -1;
        }
    }
    return Fd;
}

// LOCK_NB makes this return false at once when another open description holds a lock, instead of
// waiting for it.
bool TryExclusiveFileLock(int Fd) { return Fd >= 0 && ::flock(Fd, LOCK_EX | LOCK_NB) == 0; }

// flock does not convert a lock in one step: the old one is dropped before the new one is taken,
// so the call can wait if another process gets in between.
void DowngradeFileLock(int Fd) {
    if (Fd >= 0) ::flock(Fd, LOCK_SH);
}

} // namespace qv
