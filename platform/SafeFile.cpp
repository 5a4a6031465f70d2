/*
 * Builds the new content in a hidden file in the target's folder and puts it in place with a
 * rename. Open comes first, then Write and Seek in any mix, then Commit; those three raise when no
 * file is open. FFd and FTempPath carry the state, and Commit and Discard both reset them, so the
 * destructor's Discard finds nothing to do after a Commit. Failed system calls leave their errno
 * in a per-thread variable for the save messages.
 */
#include "platform/SafeFile.h"

#include "platform/Exception.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

thread_local int LastWriteErrno = 0;

// Must run right after the failed call, before a clean-up call such as unlink can change errno.
std::string SafeFileErrorText(const char* What, const std::string& Path) {
    LastWriteErrno = errno;
    return std::string(What) + " \"" + Path + "\": " + std::strerror(errno);
}

std::string SafeFileFolder(const std::string& Path) {
    auto Slash = Path.rfind('/');
    if (Slash == std::string::npos) return ".";
    return Slash == 0 ? "/" : Path.substr(0, Slash);
}

} // namespace

TSafeFileWriter::~TSafeFileWriter() { Discard(); }

bool TSafeFileWriter::Open(const std::string& Target) {
    Discard();
    FTarget = Target;
    std::string Base = Target.substr(Target.rfind('/') == std::string::npos ? 0 : Target.rfind('/') + 1);
    // "/a/b.txt" gives "/a/.b.txt.XXXXXX"; mkstemp fills in the X's in place. The folder must be
    // the target's own because rename cannot cross file systems.
    FTempPath = SafeFileFolder(Target) + "/." + Base + ".XXXXXX";
    FFd = ::mkstemp(FTempPath.data());
    if (FFd < 0) {
        FLastError = SafeFileErrorText("Cannot create a file beside", Target);
        FTempPath.clear();
        return false;
    }
    // The new file gets the permissions the old one had, or the usual ones.
    struct stat Old {};
    // mkstemp creates the file as 0600, so the mode has to be set. umask can only be read by
    // setting it, hence the second call; a mask of 022 gives 0644.
    mode_t Mode;
    if (::stat(Target.c_str(), &Old) == 0) Mode = Old.st_mode & 07777;
    else {
        mode_t Mask = ::umask(0);
        ::umask(Mask);
        Mode = 0666 & ~Mask;
    }
    ::fchmod(FFd, Mode);
    FPosition = 0;
    return true;
}

void TSafeFileWriter::Write(const void* Data, size_t Count) {
    if (FFd < 0) throw Exception("Cannot write \"" + FTarget + "\": the file is not open");
    const auto* P = static_cast<const unsigned char*>(Data);
    while (Count > 0) {
        ssize_t N = ::write(FFd, P, Count);
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) {
            // A write of zero bytes sets no errno, so a full disk is given as the reason.
            if (N == 0) errno = ENOSPC;
            throw Exception(SafeFileErrorText("Cannot write", FTarget));
        }
        P += N;
        Count -= size_t(N);
        FPosition += N;
    }
}

void TSafeFileWriter::Seek(int64_t Position) {
    if (FFd < 0 || ::lseek(FFd, off_t(Position), SEEK_SET) < 0)
        throw Exception(SafeFileErrorText("Cannot write", FTarget));
    FPosition = Position;
}

void TSafeFileWriter::Commit() {
    if (FFd < 0) throw Exception("Cannot write \"" + FTarget + "\": the file is not open");
    int Fd = FFd;
    // Cleared before anything can raise, so that a later Discard does not close the descriptor
    // again.
    FFd = -1;
    if (::fsync(Fd) != 0 || ::close(Fd) != 0) {
        std::string Message = SafeFileErrorText("Cannot write", FTarget);
        ::unlink(FTempPath.c_str());
        FTempPath.clear();
        throw Exception(Message);
    }
    if (::rename(FTempPath.c_str(), FTarget.c_str()) != 0) {
        std::string Message = SafeFileErrorText("Cannot replace", FTarget);
        ::unlink(FTempPath.c_str());
        FTempPath.clear();
        throw Exception(Message);
    }
    FTempPath.clear();
    // The rename is durable only once the folder itself is flushed.
    int Dir = ::open(SafeFileFolder(FTarget).c_str(), O_RDONLY | O_DIRECTORY);
    if (Dir >= 0) {
        ::fsync(Dir);
        ::close(Dir);
    }
}

void TSafeFileWriter::Discard() {
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    if (!FTempPath.empty()) {
        ::unlink(FTempPath.c_str());
        FTempPath.clear();
    }
}

int LastFileWriteError() { return LastWriteErrno; }
void ResetLastFileWriteError() { LastWriteErrno = 0; }

std::string SystemErrorText(int Errno) {
    char Buffer[256];
    // The GNU form answers the text, which need not be the buffer.
    return strerror_r(Errno, Buffer, sizeof Buffer);
}

} // namespace qv
