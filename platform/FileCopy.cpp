/*
 * Copies files, sets their times and keeps short notes on them through direct Linux calls; the
 * functions share no state. The copy reads 64 KB pieces into a TSafeFileWriter, commits only once
 * the whole source has been read, and then carries the times over. The two note functions meet
 * only in the attribute key, so both must build it with the same prefix.
 */
#include "platform/FileCopy.h"

#include "platform/Exception.h"
#include "platform/SafeFile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace qv {

bool IsFileLockedByOther(const std::string& Path) {
    int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) return false;
    struct flock Lock {};
    Lock.l_type = F_RDLCK;
    Lock.l_whence = SEEK_SET;
    // With start and length zero the probe covers the whole file. It asks about a read lock, so
    // only a write lock conflicts; without a conflict the kernel sets l_type to F_UNLCK.
    const bool Locked = ::fcntl(Fd, F_OFD_GETLK, &Lock) == 0 && Lock.l_type != F_UNLCK;
    ::close(Fd);
    return Locked;
}

bool CopyFileSafely(const std::string& Source, const std::string& Target, std::string* Error) {
    int In = ::open(Source.c_str(), O_RDONLY | O_CLOEXEC);
    if (In < 0) {
        if (Error) *Error = std::strerror(errno);
        return false;
    }
    TSafeFileWriter Out;
    bool Ok = Out.Open(Target);
    if (!Ok && Error) *Error = Out.LastError();
    try {
        char Buffer[65536];
        while (Ok) {
            ssize_t N = ::read(In, Buffer, sizeof Buffer);
            if (N < 0 && errno == EINTR) continue;
            if (N < 0) {
                if (Error) *Error = std::strerror(errno);
                Ok = false;
                break;
            }
            if (N == 0) break;
            Out.Write(Buffer, size_t(N));
        }
        if (Ok) {
            Out.Commit();
            // The copy keeps the original's last-write time, as a copied file does.
            struct stat Source {};
            if (::fstat(In, &Source) == 0) {
                struct timespec Times[2] = {Source.st_atim, Source.st_mtim};
                ::utimensat(AT_FDCWD, Target.c_str(), Times, 0);
            }
        }
    } catch (const std::exception& E) {
        if (Error) *Error = E.what();
        Ok = false;
    }
    ::close(In);
    return Ok;
}

bool SetFileModifiedTime(const std::string& Path, double LocalDateTime) {
    // Days since 30 December 1899 in local time to a calendar time.
    const double Days = std::floor(LocalDateTime);
    const int64_t Seconds = int64_t(std::llround((LocalDateTime - Days) * 86400.0));
    std::tm Tm {};
    Tm.tm_year = 1899 - 1900;
    Tm.tm_mon = 11;
    // mktime carries the oversized day into months and years: 25569.5 gives day 25599 of December
    // 1899 and 43200 seconds, which is 1 January 1970, 12:00.
    Tm.tm_mday = 30 + int(Days);
    Tm.tm_sec = int(Seconds);
    // A negative value lets mktime work out whether summer time applied on that date.
    Tm.tm_isdst = -1;
    const time_t When = std::mktime(&Tm);
    if (When == time_t(-1)) return false;
    struct timespec Times[2];
    Times[0].tv_sec = When;
    Times[0].tv_nsec = 0;
    Times[1] = Times[0];
    return ::utimensat(AT_FDCWD, Path.c_str(), Times, 0) == 0;
}

bool SetFileNote(const std::string& Path, const std::string& Name, const std::string& Value) {
    return ::setxattr(Path.c_str(), ("user.quenvale." + Name).c_str(), Value.data(), Value.size(), 0) == 0;
}

std::string FileNote(const std::string& Path, const std::string& Name) {
    const std::string Key = "user.quenvale." + Name;
    char Buffer[4096];
    const ssize_t Size = ::getxattr(Path.c_str(), Key.c_str(), Buffer, sizeof Buffer);
    // getxattr gives -1 for a missing attribute and for a value larger than the buffer, so both
    // read as an empty note.
    return Size > 0 ? std::string(Buffer, size_t(Size)) : std::string();
}

} // namespace qv
