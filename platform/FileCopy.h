#pragma once
// File operations of saving and backups that the standard library does not give
// in the form needed: copying a file whole without leaving a half-written target,
// setting a file's last-write time, and asking whether another open description
// holds a lock on a file.
#include <string>

namespace qv {

// Whether another open description holds a lock on the file (our own does not count).
bool IsFileLockedByOther(const std::string& Path);
// Copies a file whole (overwriting Target through a new file and a rename),
// keeping its last-write time; false and the reason in Error when it cannot.
bool CopyFileSafely(const std::string& Source, const std::string& Target, std::string* Error);
// Sets a file's last-write time (local date-time, days since 30 December 1899).
bool SetFileModifiedTime(const std::string& Path, double LocalDateTime);
// A short text kept with a file outside its contents (an extended attribute in
// the user's namespace), under a name of ours; false where the file system keeps
// none. FileNote answers "" for a file without it.
bool SetFileNote(const std::string& Path, const std::string& Name, const std::string& Value);
std::string FileNote(const std::string& Path, const std::string& Name);

} // namespace qv
