/*
 * Holds one descriptor open on a file together with an advisory lock over the whole of it. Open
 * drops any earlier descriptor, then opens, checks and locks the new one, and stores it in FFd
 * only at the end, so a failed Open leaves the object closed. Size, Seek and Read work on FFd and
 * fail while it is -1.
 */
#include "platform/KeptFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {
TKeptFileError KeptFileErrorOfErrno(int Code) {
    switch (Code) {
    case EACCES:
    case EPERM:
    case EROFS: return TKeptFileError::AccessDenied;
    case ENOENT:
    case ENOTDIR: return TKeptFileError::NotFound;
    default: return TKeptFileError::Other;
    }
}
} // namespace

bool TKeptFile::Open(const std::string& Path, bool ReadWrite) {
    Close();
    FPath = Path;
    FReadWrite = ReadWrite;
    FError = TKeptFileError::None;
    // O_CLOEXEC keeps a program started from this one from inheriting the descriptor, which would
    // hold the lock after Close.
    const int Fd = ::open(Path.c_str(), (ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY);
    if (Fd < 0) {
        FError = KeptFileErrorOfErrno(errno);
        return false;
    }
    struct stat Info {};
    // A directory can be opened for reading, so it is refused here.
    if (::fstat(Fd, &Info) != 0 || S_ISDIR(Info.st_mode)) {
        ::close(Fd);
        FError = TKeptFileError::AccessDenied;
        return false;
    }
    // Open-file-description locks require l_pid to be 0, which the empty braces ensure.
    struct flock Lock {};
    Lock.l_type = ReadWrite ? F_WRLCK : F_RDLCK;
    Lock.l_whence = SEEK_SET;
    Lock.l_start = 0;
    Lock.l_len = 0;   // the whole file, however it grows
    if (::fcntl(Fd, F_OFD_SETLK, &Lock) != 0) {
        const int Code = errno;
        // A lock held elsewhere is the sharing violation; a file system that has no
        // locks (EINVAL, ENOLCK) leaves the file unlocked rather than unreadable.
        if (Code == EAGAIN || Code == EACCES) {
            ::close(Fd);
            FError = TKeptFileError::SharingViolation;
            return false;
        }
    }
    FFd = Fd;
    return true;
}

void TKeptFile::Close() {
    if (FFd >= 0) ::close(FFd);   // closing the description releases its lock
    FFd = -1;
}

int64_t TKeptFile::Size() const {
    struct stat Info {};
    if (FFd < 0 || ::fstat(FFd, &Info) != 0) return -1;
    return int64_t(Info.st_size);
}

bool TKeptFile::Seek(int64_t Position) { return FFd >= 0 && ::lseek(FFd, off_t(Position), SEEK_SET) == off_t(Position); }

// After an error the position may have moved, as bytes read before it are not reported.
int64_t TKeptFile::Read(void* Buffer, int64_t Count) {
    if (FFd < 0) return -1;
    int64_t Done = 0;
    auto* Target = static_cast<uint8_t*>(Buffer);
    while (Done < Count) {
        const ssize_t Got = ::read(FFd, Target + Done, size_t(Count - Done));
        if (Got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (Got == 0) break;
        Done += Got;
    }
    return Done;
}

} // namespace qv
