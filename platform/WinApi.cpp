/*
 * Rectangle arithmetic, rounded scaling, a millisecond clock, heap blocks with a known size and
 * whole-file saving, built on POSIX and the C++ library. The functions keep no state between
 * calls, though WriteFileAtomic briefly changes the process-wide umask. Failure shows in the
 * return value (false, -1, null or an empty string) except in WriteFileAtomic, which throws.
 */
#include "platform/WinApi.h"
#include "platform/Exception.h"
#include "platform/Types.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

bool IntersectRect(TRect& Out, const TRect& A, const TRect& B) {
    // Built in a local first, so Out may be the same object as A or B. Rectangles that only touch,
    // such as right edge 10 against left edge 10, give zero width and count as not overlapping.
    TRect R{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
            std::min(A.Bottom, B.Bottom)};
    if (R.IsEmpty()) {
        Out = TRect{};
        return false;
    }
    Out = R;
    return true;
}

TRect UnionRect(const TRect& A, const TRect& B) {
    if (A.IsEmpty()) return B;
    if (B.IsEmpty()) return A;
    return TRect{std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
                 std::max(A.Bottom, B.Bottom)};
}

int32_t MulDiv(int32_t A, int32_t B, int32_t C) {
    if (C == 0) return -1;
    int64_t Product = int64_t(A) * int64_t(B);
    int64_t Divisor = C;
    if (Divisor < 0) {
        Product = -Product;
        Divisor = -Divisor;
    }
    // Half the divisor is added away from zero before the truncating division: -7 * 1 / 2 becomes
    // (-7 - 1) / 2 = -4. The sign was moved to Product above, so Half is never negative.
    int64_t Half = Divisor / 2;
    int64_t Result = Product >= 0 ? (Product + Half) / Divisor : (Product - Half) / Divisor;
    if (Result > INT32_MAX || Result < -INT32_MAX) return -1;
    return int32_t(Result);
}

uint32_t GetTickCount31() {
    auto Now = std::chrono::steady_clock::now().time_since_epoch();
    auto Ms = std::chrono::duration_cast<std::chrono::milliseconds>(Now).count();
    return uint32_t(Ms) & 0x7FFFFFFFu;
}

struct TGlobalBlock {
    size_t Size;
    unsigned char Bytes[1];
};

HGLOBAL GlobalAlloc(size_t Size) {
    // At least one byte is allocated past the header, while GlobalSize still reports the size
    // asked for, 0 included.
    void* P = std::calloc(1, offsetof(TGlobalBlock, Bytes) + std::max<size_t>(Size, 1));
    if (!P) return nullptr;
    auto* Block = static_cast<TGlobalBlock*>(P);
    Block->Size = Size;
    return Block;
}

size_t GlobalSize(HGLOBAL Block) { return Block ? Block->Size : 0; }
void* GlobalLock(HGLOBAL Block) { return Block ? Block->Bytes : nullptr; }
void GlobalFree(HGLOBAL Block) { std::free(Block); }

namespace {

std::string ErrnoText(const std::string& What, const std::string& FileName) {
    return What + " \"" + FileName + "\": " + std::strerror(errno);
}

} // namespace

void WriteFileAtomic(const std::string& FileName, const void* Data, size_t Size) {
    std::string Folder = ".";
    if (auto Slash = FileName.rfind('/'); Slash != std::string::npos)
        Folder = Slash == 0 ? "/" : FileName.substr(0, Slash);
    std::string Base = FileName.substr(FileName.rfind('/') == std::string::npos ? 0 : FileName.rfind('/') + 1);
    std::string Template = Folder + "/." + Base + ".XXXXXX";
    int Fd = mkstemp(Template.data());
    if (Fd < 0) throw Exception(ErrnoText("Cannot create a file beside", FileName));

    struct stat Old {};
    mode_t Mode = 0644;
    if (stat(FileName.c_str(), &Old) == 0) Mode = Old.st_mode & 07777;
    else {
        // umask can only be read by setting it, so it is set to 0 and put back at once. The mode
        // matters because mkstemp creates the file with 0600.
        mode_t Mask = umask(0);
        umask(Mask);
        Mode = 0666 & ~Mask;
    }
    fchmod(Fd, Mode);

    const auto* P = static_cast<const unsigned char*>(Data);
    size_t Left = Size;
    while (Left > 0) {
        ssize_t N = ::write(Fd, P, Left);
        // write may take fewer bytes than offered, so P and Left advance by what it took; an
        // interrupted call is repeated.
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) {
            // The message is built before close and unlink, which may change errno.
            std::string Message = ErrnoText("Cannot write", FileName);
            ::close(Fd);
            ::unlink(Template.c_str());
            throw Exception(Message);
        }
        P += N;
        Left -= size_t(N);
    }
    bool Synced = ::fsync(Fd) == 0;
    std::string Message = Synced ? std::string() : ErrnoText("Cannot write", FileName);
    if (::close(Fd) != 0 && Synced) {
        Synced = false;
        Message = ErrnoText("Cannot write", FileName);
    }
    if (!Synced) {
        ::unlink(Template.c_str());
        throw Exception(Message);
    }
    if (::rename(Template.c_str(), FileName.c_str()) != 0) {
        std::string Message = ErrnoText("Cannot replace", FileName);
        ::unlink(Template.c_str());
        throw Exception(Message);
    }
    // The rename is durable only once the folder itself is flushed.
    int Dir = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (Dir >= 0) {
        ::fsync(Dir);
        ::close(Dir);
    }
}

std::string GetExecutablePath() {
    char Buffer[PATH_MAX];
    ssize_t N = ::readlink("/proc/self/exe", Buffer, sizeof(Buffer) - 1);
    if (N <= 0) return {};
    // readlink adds no terminator, so N gives the length.
    return std::string(Buffer, size_t(N));
}

} // namespace qv
