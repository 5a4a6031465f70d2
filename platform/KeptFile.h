#pragma once
// The descriptor a document keeps on its file while it is open, so that another
// copy of the program sees the file as in use: read and write, with an
// open-file-description write lock (reads by others stay possible).
#include <cstdint>
#include <string>

namespace qv {

// -1 when the file cannot be opened; a lock that cannot be had leaves the file
// open without it (the file system may not support locks).
int OpenKeptFile(const std::string& Path, bool Writable);
// Closes the descriptor and sets it to -1; nothing for -1.
void CloseKeptFile(int& Handle);
// Whether another open description holds a lock on the file (our own does not count).
bool IsFileLockedByOther(const std::string& Path);
// Copies a file whole (overwriting Target through a new file and a rename),
// keeping its last-write time; false and the reason in Error when it cannot.
bool CopyFileSafely(const std::string& Source, const std::string& Target, std::string* Error);
// Sets a file's last-write time (local date-time, days since 30 December 1899).
bool SetFileModifiedTime(const std::string& Path, double LocalDateTime);

} // namespace qv
