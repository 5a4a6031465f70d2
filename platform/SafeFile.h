#pragma once
// TSafeFileWriter: writes a file that is built up piece by piece (and patched by
// seeking back) without ever leaving the target half written. The bytes go to a
// new file beside the target; Commit flushes it to disk and renames it over the
// target, and an object destroyed without Commit removes its file, so a failed
// write leaves any old file as it was.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

class TSafeFileWriter {
public:
    TSafeFileWriter() = default;
    ~TSafeFileWriter();
    TSafeFileWriter(const TSafeFileWriter&) = delete;   // owns a descriptor
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    // Creates the new file beside Target; false (with LastError set) when it cannot.
    bool Open(const std::string& Target);
    bool IsOpen() const { return FFd >= 0; }
    const std::string& Target() const { return FTarget; }
    // Raise Exception naming the target on a short or failed write.
    void Write(const void* Data, size_t Count);
    void Seek(int64_t Position);
    int64_t Position() const { return FPosition; }
    // Raises Exception when the file cannot be flushed or put in place; the old
    // target then stays.
    void Commit();
    // Closes and removes the new file; the target is untouched.
    void Discard();
    const std::string& LastError() const { return FLastError; }

private:
    int FFd = -1;
    std::string FTarget;
    std::string FTempPath;
    std::string FLastError;
    int64_t FPosition = 0;
};

// The system's error number of the last file write of this thread that failed
// (creating, writing, flushing or putting a file in place); 0 when none failed
// since the reset. Messages add its words as the reason of a failed save.
int LastFileWriteError();
void ResetLastFileWriteError();
// The system's words for an error number ("No space left on device").
std::string SystemErrorText(int Errno);

} // namespace qv
