#pragma once
// TKeptFile: the descriptor a document keeps open on its file for as long as the
// file is the document's. Linux has no sharing modes, so the "share read only"
// promise is kept with an open-file-description lock over the whole file: a
// descriptor opened for reading and writing holds a write lock (no other copy of
// the program may read-lock or write-lock it), one opened for reading holds a read
// lock (other readers may join, no writer). Another copy of the program that
// tries to take a conflicting lock is told the file is in use. The locks are
// advisory: programs that do not ask are not kept out.
#include <cstdint>
#include <string>

namespace qv {

enum class TKeptFileError : uint8_t {
    None,
    SharingViolation,   // another descriptor holds a conflicting lock
    AccessDenied,       // the permissions (or a read-only file system) refuse the access
    NotFound,
    Other,
};

class TKeptFile {
public:
    TKeptFile() = default;
    ~TKeptFile() { Close(); }
    TKeptFile(const TKeptFile&) = delete;
    TKeptFile& operator=(const TKeptFile&) = delete;

    // Opens an existing file (never creates one) for reading, or for reading and
    // writing, and takes the matching lock without waiting. False with LastError
    // set when either step fails; the object is then closed.
    bool Open(const std::string& Path, bool ReadWrite);
    void Close();
    bool IsOpen() const { return FFd >= 0; }
    bool ReadWrite() const { return FReadWrite; }
    const std::string& Path() const { return FPath; }
    TKeptFileError LastError() const { return FError; }
    int Descriptor() const { return FFd; }

    // Size in bytes; -1 when it cannot be read.
    int64_t Size() const;
    bool Seek(int64_t Position);
    // Reads up to Count bytes at the current position, retrying short reads until
    // the end of the file; -1 on a read error.
    int64_t Read(void* Buffer, int64_t Count);

private:
    int FFd = -1;
    bool FReadWrite = false;
    std::string FPath;
    TKeptFileError FError = TKeptFileError::None;
};

} // namespace qv
