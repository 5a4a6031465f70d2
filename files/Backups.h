#pragma once
// Backups and safe copies. A backup is a copy of the previous version of a
// document file, taken just before the file is overwritten, kept in the backup
// folder under a name stamped with the file's last-write time. A safe copy is a
// periodic snapshot of an unsaved document, kept until the document is saved or
// closed, and offered for restoring after a crash.
#include "document/Forward.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// Versions kept per document by "Backup_MaxFiles" (index 9: no limit).
extern const std::array<int32_t, 10> BackupVersionCounts;
// Minutes between backups by "Backup_MinDiff".
extern const std::array<int32_t, 17> BackupIntervalMinutes;

// "Letter 24-05-17 0931.rtf" for Letter.rtf last written at that minute (local time).
std::string BackupFileName(const std::string& DocFileName, double LastWriteTime);
// The document file name a backup belongs to ("Letter.rtf"); empty when the name
// carries no valid stamp.
std::string BackupBaseName(const std::string& BackupName);

// " 99-12-31 2359": the stamp of the file's last-write time.
std::string BackupStamp(const std::string& FilePath);
// The document's path without extension, the stamp of Source, the extension.
std::string MakeBackupName(const std::string& DocPath, const std::string& Source);

// The backups of one document in one folder, as the save routine groups them:
// by the document's full path that each backup records, or, for a backup that
// records none, by its base name. Files oldest first.
struct TBackupGroup {
    std::string Key;      // tells the groups apart (folder and document)
    std::string Base;     // "Letter.docx"
    std::string Origin;   // the document's full path; "" when not recorded
    std::string Folder;
    std::vector<std::string> Files;
};
// Only files named like backups are listed; the user's other files are never touched.
std::vector<TBackupGroup> ListBackupGroups(const std::string& Folder);
// Deletes the oldest backups of each document beyond the limit of the index of
// "Backup_MaxFiles" (9: no limit), then the empty sub-folders.
void TrimBackups(const std::string& Folder, int32_t VersionsIndex);
// Deletes the backups of the groups with those keys, then the empty sub-folders.
// Step runs after each key with the number of keys done.
void DeleteBackupGroups(const std::string& Folder, const std::vector<std::string>& Keys,
                        const std::function<void(int32_t Done)>& Step = nullptr);
// Deletes every backup of the folder tree and the sub-folders left empty; other
// files stay (the backup folder may be one the user keeps other files in).
void DeleteAllBackups(const std::string& Folder);

// Backs the source up before a save of the document named DocName overwrites it.
// True when the save may go on (backup made or not needed).
bool MakeBackup(TDoc& Doc, const std::string& DocName, const std::string& Source, bool Forced);
// The Backup command and the periodic backup of one document: the document as it
// is now, written to a temporary file and filed as a backup. Forced ignores the
// backup option. True when a backup was filed.
bool BackupDocumentNow(TDoc& Doc, bool Forced);

// A document closing: the backups made while it had no file go with it when it
// still has none (it was never saved).
void DeleteUntitledBackups(TDoc& Doc);
// Writes or refreshes the document's safe copy when one is due.
void MakeSafeCopy(TDoc& Doc);
// After a successful save, or when the document closes: the safe copy goes
// (only its descriptor while safe copies are kept on disk).
void DeleteSafeCopy(TDoc& Doc);
// After a failure that ends the program, no safe copy is deleted any more:
// the documents that close on the way out leave theirs for the next start.
void KeepSafeCopiesOnDisk(bool On);
bool SafeCopiesKeptOnDisk();
// The folder of the emergency copies: inside the safe copies' folder, apart
// from them, so that writing one never touches a safe copy.
std::string EmergencyCopyFolder();
// The last copy of a document before the program ends by a failure or a
// signal: its main text as the safe copy has it (RTF with its name and format,
// enciphered for an encrypted document), written to memory and then into a new
// file of the emergency folder. Nothing is asked and nothing of the document
// changes. Only a changed document whose safe copy (if any) lacks some of its
// changes gets one; true when one was written.
bool WriteEmergencyCopy(TDoc& Doc);
// The folder safe copies are kept in (private to the user; survives a reboot).
std::string SafeCopyFolder();
// Safe copies left behind (by a crash): every ".qsc" file of the folder that no
// running copy of the program holds, the safe copies first and the emergency
// copies after them (so the newest work is restored last, and is active).
std::vector<std::string> FindLeftSafeCopies();
// Asks "Quenvale has found Safe Copies (%d). Restore documents?" about the safe
// copies found; true for Yes. On No the files are deleted (last first) and the
// list is emptied.
bool AskRestoreSafeCopies(std::vector<std::string>& Found);
// The safe copies left behind and the question; the files to restore, or none
// when the user declines.
std::vector<std::string> OfferSafeCopies();

} // namespace qv
