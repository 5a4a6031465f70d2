/*
 * Keeps two kinds of copies: stamped backups in the backup folder and ".qsc" snapshots in a
 * private state folder. The backup half rests on ListBackups, which knows backups by the stamp in
 * their name and sorts them so that each document's files lie together, oldest first; trimming,
 * group deletion and MakeBackup rely on that order. BackupDocumentNow writes the document to a
 * temporary file and files it through MakeBackup. The snapshot half keeps its state in the
 * document: MakeSafeCopy creates or refreshes the file, DeleteSafeCopy drops it,
 * WriteEmergencyCopy adds a separate one, and FindLeftSafeCopies gathers what remains.
 */
#include "files/Backups.h"

#include "document/Doc.h"
#include "files/DocWriter.h"
#include "files/SaveCommands.h"
#include "foundation/DateFormats.h"
#include "foundation/Encrypt.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "platform/Folders.h"
#include "platform/FileCopy.h"
#include "platform/KeptFile.h"
#include "platform/Exception.h"
#include "platform/SafeFile.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>

namespace qv {

// The closing 0 is no count to keep: TrimBackups and MakeBackup test for index 9 before they use
// the table, as keeping 0 versions would delete every backup.
const std::array<int32_t, 10> BackupVersionCounts = {1, 2, 3, 4, 6, 10, 20, 30, 50, 0};
const std::array<int32_t, 17> BackupIntervalMinutes = {1,   2,   5,   10,  15,  20,  30,  45,  60,
                                                       120, 180, 240, 300, 360, 540, 720, 1440};

namespace {

// Must match the text StampOfTime builds and the pattern in StampPosition: 1 space, 8 for the
// date, 1 space, 4 for the time.
constexpr size_t BackupStampLength = 14;   // " YY-MM-DD HHMM"

std::string StampOfTime(double LastWriteTime) {
    const TSystemTime T = DecodeDateTime(LastWriteTime);
    char Buffer[32];
    // Zero-padded fields from year down to minute make text order the same as time order within
    // one century, which the sorting of backups relies on. Seconds are dropped, so two versions
    // written in one minute get the same stamp.
    std::snprintf(Buffer, sizeof Buffer, " %02d-%02d-%02d %02d%02d", T.Year % 100, T.Month, T.Day, T.Hour, T.Minute);
    return Buffer;
}

bool IsDigitAt(const std::string& S, size_t I) { return I < S.size() && S[I] >= '0' && S[I] <= '9'; }

// The stamp of a backup name: its position (before the extension), or npos.
size_t StampPosition(const std::string& Name) {
    const std::string Ext = ExtractFileExt(Name);
    // Without this test the unsigned subtraction below would wrap around for a short name.
    if (Name.size() < Ext.size() + BackupStampLength) return std::string::npos;
    const size_t At = Name.size() - Ext.size() - BackupStampLength;
    const std::string Stamp = Name.substr(At, BackupStampLength);
    static const char Pattern[] = " 99-99-99 9999";
    for (size_t I = 0; I < BackupStampLength; ++I) {
        // Only the shape is checked, digits against the 9s and the rest literally, so a stamp with
        // month 13 also passes.
        if (Pattern[I] == '9' ? !IsDigitAt(Stamp, I) : Stamp[I] != Pattern[I]) return std::string::npos;
    }
    return At;
}

// Each backup carries the full path of the document it was made for, so that two
// documents of one name in different folders keep apart schedules and versions.
const char* const BackupOriginNote = "origin";

// A backup file as the trimming sees it.
struct TBackupFile {
    std::string Path;
    std::string Folder;
    std::string Name;
    std::string Base;
    std::string Stamp;    // "YY-MM-DD HHMM", ordered as text
    std::string Origin;   // the document's full path; "" for a backup that does not say
    std::string Group;    // the folder and the document (its path, else its file name)
};

// Walks the whole tree under Folder, sub-folders included, and returns the backups sorted by
// group, then stamp, then name. Callers find a group's end by comparing neighbours and take its
// last element as the newest, so the sort order must not change.
std::vector<TBackupFile> ListBackups(const std::string& Folder) {
    std::vector<std::string> Paths;
    ListFilesInTree(Folder, "*", Paths, false);
    std::vector<TBackupFile> List;
    for (const std::string& Path : Paths) {
        TBackupFile F;
        F.Path = Path;
        F.Folder = ExtractFilePath(Path);
        F.Name = ExtractFileName(Path);
        F.Base = BackupBaseName(F.Name);
        // Only files named like backups are ever deleted.
        if (F.Base.empty()) continue;
        // Skips the leading space of the stamp. StampPosition cannot return npos here, because a
        // non-empty Base means it has already found the stamp.
        F.Stamp = F.Name.substr(StampPosition(F.Name) + 1, BackupStampLength - 1);
        F.Origin = FileNote(Path, BackupOriginNote);
        // The tag after the folder keeps a base name from being taken for a path. Backups of one
        // document with and without a recorded path therefore form two groups, each with its own
        // version count.
        F.Group = F.Folder + (F.Origin.empty() ? "\nname:" + F.Base : "\npath:" + F.Origin);
        List.push_back(std::move(F));
    }
    std::sort(List.begin(), List.end(), [](const TBackupFile& A, const TBackupFile& B) {
        return std::tie(A.Group, A.Stamp, A.Name) < std::tie(B.Group, B.Stamp, B.Name);
    });
    return List;
}

// Sizes are read from disk at each call, and a negative result counts as 0 so that it cannot lower
// the sum.
int64_t TotalSize(const std::vector<TBackupFile>& List) {
    int64_t Sum = 0;
    for (const TBackupFile& F : List) Sum += std::max<int64_t>(0, GetFileSizeByName(F.Path));
    return Sum;
}

bool BackupsOn() { return (Options.LoadSave.Flags & 0x10) != 0; }
bool SeparateFolders() { return (Options.LoadSave.Flags & 0x20) != 0; }

// The option is an index into the table, clamped so that a stored value out of range still picks
// an entry: index 3 gives 10 minutes, so 600; index 40 is taken as 16, so 86400.
int32_t MinDiffSeconds() {
    const int32_t Index = std::clamp(Options.LoadSave.Backup_MinDiff, 0, int32_t(BackupIntervalMinutes.size()) - 1);
    return BackupIntervalMinutes[size_t(Index)] * 60;
}

int64_t SecondsOfFile(const std::string& Path) { return DateTimeToSeconds(GetFileModifiedTime(Path)); }

} // namespace

std::string BackupFileName(const std::string& DocFileName, double LastWriteTime) {
    const std::string Name = ExtractFileName(DocFileName);
    return RemoveFileExt(Name) + StampOfTime(LastWriteTime) + ExtractFileExt(Name);
}

// Cuts the stamp out and joins the two ends. "Letter 24-05-17 0931.rtf" has 24 characters, so the
// stamp starts at 24 - 4 - 14 = 6 and "Letter" + ".rtf" remains. A stamp at position 0 leaves no
// document name and counts as no backup.
std::string BackupBaseName(const std::string& BackupName) {
    const size_t At = StampPosition(BackupName);
    if (At == std::string::npos || At == 0) return std::string();
    return BackupName.substr(0, At) + BackupName.substr(At + BackupStampLength);
}

std::string BackupStamp(const std::string& FilePath) { return StampOfTime(GetFileModifiedTime(FilePath)); }

// Unlike BackupFileName, keeps the folder of DocPath, and takes the time from Source, which may be
// another file.
std::string MakeBackupName(const std::string& DocPath, const std::string& Source) {
    return RemoveFileExt(DocPath) + BackupStamp(Source) + ExtractFileExt(DocPath);
}

std::vector<TBackupGroup> ListBackupGroups(const std::string& Folder) {
    std::vector<TBackupGroup> Groups;
    for (const TBackupFile& F : ListBackups(AddTrailingBackslash(Folder))) {
        // Comparing with the last group is enough, since ListBackups returns equal keys next to
        // each other.
        if (Groups.empty() || Groups.back().Key != F.Group) {
            TBackupGroup G;
            G.Key = F.Group;
            G.Base = F.Base;
            G.Origin = F.Origin;
            G.Folder = F.Folder;
            Groups.push_back(std::move(G));
        }
        Groups.back().Files.push_back(F.Path);
    }
    return Groups;
}

// An index outside 0 to 8 means nothing is trimmed, not even empty sub-folders.
void TrimBackups(const std::string& Folder, int32_t VersionsIndex) {
    if (VersionsIndex < 0 || VersionsIndex >= 9) return;
    // The files are oldest first, so the loop deletes from the front: with index 2 (3 versions)
    // and 5 files, I = 0 and 1 go. Adding Keep to I, instead of subtracting it from the size,
    // avoids wrapping when there are fewer files than Keep.
    const size_t Keep = size_t(BackupVersionCounts[size_t(VersionsIndex)]);
    for (const TBackupGroup& G : ListBackupGroups(Folder))
        for (size_t I = 0; I + Keep < G.Files.size(); ++I) std::remove(G.Files[I].c_str());
    RemoveEmptySubfolders(Folder);
}

void DeleteBackupGroups(const std::string& Folder, const std::vector<std::string>& Keys,
                        const std::function<void(int32_t Done)>& Step) {
    // Listed once before anything is deleted. A key that matches no group deletes nothing, but
    // still counts as a step.
    const std::vector<TBackupGroup> Groups = ListBackupGroups(Folder);
    for (size_t K = 0; K < Keys.size(); ++K) {
        for (const TBackupGroup& G : Groups)
            if (G.Key == Keys[K])
                for (const std::string& Path : G.Files) std::remove(Path.c_str());
        if (Step) Step(int32_t(K + 1));
    }
    RemoveEmptySubfolders(Folder);
}

void DeleteAllBackups(const std::string& Folder) {
    for (const TBackupGroup& G : ListBackupGroups(Folder))
        for (const std::string& Path : G.Files) std::remove(Path.c_str());
    RemoveEmptySubfolders(Folder);
    // Makes sure the backup folder itself exists again after the clean-up.
    CreateFolderTree(Folder);
}

bool MakeBackup(TDoc& Doc, const std::string& DocName, const std::string& Source, bool Forced) {
    // True here means "no backup wanted", so the save goes on. Either the argument or the
    // document's own ForcedBackup overrides the option.
    if (!BackupsOn() && !Forced && !Doc.FileState.ForcedBackup) return true;
    const std::string Folder = AddTrailingBackslash(GetBackupFolder());
    CreateFolderTree(Folder);
    const std::string DocBare = ExtractFileName(DocName);
    const int32_t VersionsIndex = std::clamp(Options.LoadSave.Backup_MaxFiles, 0, 9);
    // With index 0 a single version is kept per document, and the backups go straight into the
    // main folder even if separate folders are on.
    const std::string TargetFolder =
        SeparateFolders() && VersionsIndex > 0 ? Folder + DocBare + "/" : Folder;

    // Lists the backups of all documents, not just this one: every group met is trimmed, and the
    // size limit covers the whole folder.
    std::vector<TBackupFile> List = ListBackups(Folder);
    // Groups: backups of one document in one folder, oldest first.
    for (size_t First = 0; First < List.size();) {
        size_t End = First;
        while (End < List.size() && List[End].Group == List[First].Group) ++End;
        // This document's: made for its path, or (a backup that does not say) of its name.
        const TBackupFile& G = List[First];
        // Worked out before the erasing below, which shifts the elements so that G would then
        // refer to another backup. Both the group with this path and the one without a recorded
        // path can be this document's.
        const bool Own = G.Folder == TargetFolder && (G.Origin.empty() ? G.Base == DocBare : G.Origin == DocName);
        // Compares file times, not stamps. With a 10 minute interval, a source written 4 minutes
        // after the newest backup gives 600 > 240 and no new backup is made; a source older than
        // that backup gives a negative difference and also stops here. Groups earlier in the list
        // have already been trimmed by then.
        if (Own && !Forced && MinDiffSeconds() > SecondsOfFile(Source) - SecondsOfFile(List[End - 1].Path)) return true;
        if (VersionsIndex < 9) {
            // This document's group gives up one place for the backup about to be made: with a
            // limit of 3 it is cut to 2, others to 3.
            const size_t Keep = size_t(std::max(0, BackupVersionCounts[size_t(VersionsIndex)] - (Own ? 1 : 0)));
            while (End - First > Keep) {
                std::remove(List[First].Path.c_str());
                // Removed from the list too, so that the size check below counts only what is
                // left. End moves back with it and still marks the start of the next group.
                List.erase(List.begin() + std::ptrdiff_t(First));
                --End;
            }
        }
        First = End;
    }

    const int64_t SourceSize = std::max<int64_t>(0, GetFileSizeByName(Source));
    // The option is in units of 1048576 bytes; widening before the multiplication keeps large
    // limits from overflowing. A lambda, so it reads the option afresh each time.
    auto Limit = [] { return int64_t(Options.LoadSave.Backup_MaxAmount) * 1048576; };
    if (TotalSize(List) + SourceSize > Limit()) {
        const int Answer = ShowOptionalMessageBox(
            "Your backup folder has reached its size limit. You can either delete some of the older backups, or "
            "increase the size of the current backup folder.\r\rClick \"Yes\" if you want Quenvale to automatically "
            "remove part of the older backups.\r\rClick \"No\" if you want to extend the backup folder size limit."
            "\r\rClick \"Cancel\" if you want to review the Backup options, or remove backup files manually.",
            mkConfirmation, 5);
        if (Answer == mrYes) {
            std::vector<TBackupFile> ByAge = List;
            // Oldest first across all documents, whereas List is ordered by group. The order of
            // equal stamps is kept.
            std::stable_sort(ByAge.begin(), ByAge.end(), [](const TBackupFile& A, const TBackupFile& B) { return A.Stamp < B.Stamp; });
            int64_t Total = TotalSize(ByAge);
            for (const TBackupFile& F : ByAge) {
                // Stops as soon as the new backup fits. If the source alone exceeds the limit, the
                // loop runs to the end and every listed backup goes.
                if (Total + SourceSize <= Limit()) break;
                Total -= std::max<int64_t>(0, GetFileSizeByName(F.Path));
                std::remove(F.Path.c_str());
            }
        } else if (Answer == mrNo) {
            const int64_t Needed = TotalSize(List) + SourceSize;
            int64_t NewLimit = Options.LoadSave.Backup_MaxAmount;
            // Grows the limit by a fifth at a time until the backup fits: for 130 MB needed, 100
            // becomes 120, then 144. The + 1 keeps small limits moving, as 3 * 120 / 100 is still
            // 3, and the cap keeps the result within int32_t.
            while (NewLimit * 1048576 < Needed && NewLimit < 2147483647)
                NewLimit = std::min<int64_t>(2147483647, std::max(NewLimit + 1, NewLimit * 120 / 100));
            Options.LoadSave.Backup_MaxAmount = int32_t(NewLimit);
        } else {
            return false;   // the backup options are the shell's (command 123)
        }
    }

    // Clean-up comes before the target folder is created; the other way round, a new, still empty
    // sub-folder would be removed again.
    RemoveEmptySubfolders(Folder);
    CreateFolderTree(TargetFolder);
    std::string Target = TargetFolder + BackupFileName(DocName, GetFileModifiedTime(Source));
    // A backup of another document of the same name, made in the same minute, is
    // never overwritten: this one takes a numbered name.
    for (int N = 2; N < 100 && FileExists(Target); ++N) {
        const std::string Origin = FileNote(Target, BackupOriginNote);
        // A file of this same document, or one that records no document, is taken over and
        // replaced by the copy.
        if (Origin.empty() || Origin == DocName) break;
        const std::string Bare = ExtractFileName(DocName);
        // Gives "Letter (2) 24-05-17 0931.rtf". Its base name is then "Letter (2).rtf", but the
        // recorded path still puts it in the document's own group.
        Target = TargetFolder + BackupFileName(RemoveFileExt(Bare) + " (" + std::to_string(N) + ")" + ExtractFileExt(Bare),
                                               GetFileModifiedTime(Source));
    }
    // Recorded before the copy is tried, so an attempt that fails below counts as well.
    Doc.BackupIndex = Doc.UndoIndex;
    Doc.FileState.LastBackupTime = CurrentDateTime();
    // Measures the whole path in bytes, folder included, not the file name alone.
    if (Target.size() >= 256) {
        ShowInfoBox(FormatMessage(
            "Quenvale cannot back up\r\"%s\"\rbecause this filename is too long.\r\rPlease either disable the \"Create "
            "backup files\" option of Quenvale (launch \"Tools | Options...\", \"Load/Save\", \"Backup Files...\"), or "
            "save this document with a shorter filename (use \"File | Save As...\").",
            DocName));
        return false;
    }
    for (;;) {
        if (CopyFileSafely(Source, Target, nullptr)) {
            // Later calls of ListBackups group by this note; without it the backup would be
            // matched by its base name only.
            SetFileNote(Target, BackupOriginNote, DocName);
            // Remembered for DeleteUntitledBackups, which removes these files if the document
            // closes without ever getting a file.
            if (Doc.Switch(dsUntitled)) Doc.FileState.UntitledBackups.push_back(Target);
            return true;
        }
        std::string Text = "Error creating backup file (%s) for document \"%s\". Please, check whether file \"%s\" is not "
                           "locked by another application and there is enough free space on the destination drive.";
        // Each call fills in one placeholder, so the order of the arguments must follow that of
        // the text.
        for (const std::string& Argument : {ExtractFileName(Target), DocName, ExtractFileName(Target)})
            Text = FormatMessage(Text, Argument);
        if (ShowMessageBox(Text, mkError, mbsCancelRetry) != mrRetry) return false;
    }
}

bool BackupDocumentNow(TDoc& Doc, bool Forced) {
    TDocFileState& S = Doc.FileState;
    if (!Forced && !BackupsOn()) return false;
    // First files the version on disk as an ordinary backup, subject to the option and the
    // interval; its result does not matter for the current state, which is filed next.
    if (!Doc.DocFileName.empty() && FileExists(Doc.DocFileName) && !Doc.Switch(dsUntitled))
        MakeBackup(Doc, Doc.DocFileName, Doc.DocFileName, false);
    const std::string Temp = MakeTempFileNameExt(0);
    S.MakingBackup = 1;
    const int32_t Written = DocSaveToPath(Doc, Temp, false);
    S.MakingBackup = 0;
    if (Written != srSaved) {
        // A failed write also sets the time of the last backup, as MakeBackup does for its own
        // attempts.
        S.LastBackupTime = CurrentDateTime();
        std::remove(Temp.c_str());
        return false;
    }
    std::string Name = Doc.DocFileName;
    // The backup gets the ".rtf" extension, and the changed name is also the path recorded in it:
    // backups of "Report.odt" made here are grouped under "Report.rtf", apart from those of the
    // file itself.
    if (Doc.FormatId == dfOdt || Doc.FormatId == dfWrite) Name = RemoveFileExt(Name) + ".rtf";
    const uint8_t SavedForced = S.ForcedBackup;
    S.ForcedBackup = 1;
    // Forced skips the interval test, which the backup filed just above would otherwise often
    // trigger. The stamp comes from the temporary file, so it shows the time of this command.
    const bool Made = MakeBackup(Doc, Name, Temp, true);
    S.ForcedBackup = SavedForced;
    std::remove(Temp.c_str());
    return Made;
}

// ---------------------------------------------------------------------------
// Safe copies

std::string SafeCopyFolder() {
    const std::string Folder = GetXdgStateFolder() + "Quenvale/";
    CreateFolderPrivate(Folder);
    return Folder;
}

namespace {

// Shared by all documents. It affects only whether DeleteSafeCopy removes the file.
bool SafeCopiesKept = false;

// "~Qvl<n>.qsc": the first free name, created empty at once so nobody else takes it.
std::string NewSafeCopyName(const std::string& Folder = SafeCopyFolder()) {
    for (int N = 0; N < 1000000; ++N) {
        const std::string Path = Folder + "~Qvl" + std::to_string(N) + ".qsc";
        const TExclusiveCreate R = CreateFileExclusive(Path);
        if (R == TExclusiveCreate::Created) return Path;
        // A name already in use moves on to the next number, but a real failure ends the search.
        // The empty result tells the caller that no file was made.
        if (R == TExclusiveCreate::Failed) break;
    }
    return std::string();
}

} // namespace

void DeleteUntitledBackups(TDoc& Doc) {
    std::vector<std::string>& Made = Doc.FileState.UntitledBackups;
    // A document that has been saved since keeps its early backups; only the list is forgotten.
    if (Doc.Switch(dsUntitled))
        for (const std::string& Path : Made) std::remove(Path.c_str());
    Made.clear();
    RemoveEmptySubfolders(AddTrailingBackslash(GetBackupFolder()));
}

void MakeSafeCopy(TDoc& Doc) {
    TDocFileState& S = Doc.FileState;
    // An unmodified document is still written if it already has a safe copy, because undoing back
    // to the saved state leaves that copy out of date.
    if (Doc.Switch(dsBeingWritten) || !Doc.Switch(dsNeedsSafeCopy) || !(Doc.Modified || S.HasSafeCopy) || S.VizoBank)
        return;
    bool Created = false;
    if (!S.HasSafeCopy) {
        for (;;) {
            S.SafeCopyPath = NewSafeCopyName();
            if (!S.SafeCopyPath.empty()) break;
            if (ShowMessageBox(FormatMessage("Cannot create file \"%s\".", SafeCopyFolder() + "~Qvl.qsc"), mkError,
                               mbsCancelRetry) != mrRetry)
                return;
        }
        // Marks a file reserved by this call, which a failed write must remove. A copy from an
        // earlier call is not removed.
        Created = true;
    }
    TDocSavingOptions R;
    R.Range = Doc.GetMainTextRange();
    R.Format = Doc.FormatId == dfEncrypted && !S.Password.empty() ? dfEncrypted : dfRtf;
    R.Flags = dsfCopy;
    R.FileName = Doc.DocFileName;
    R.Encoding = Doc.TextEncoding;
    R.LineBreaks = Doc.LineBreakStyle;

    const std::string SavedWritePath = S.WritePath;
    // Redirects the writing to the safe copy while R.FileName still names the document; the former
    // path is put back at the end.
    S.WritePath = S.SafeCopyPath;
    S.MakingSafeCopy = 1;
    // The safe copy's own descriptor is closed while the new file replaces it.
    Doc.SafeCopyFile.reset();
    const int32_t Result = WriteDocument(Doc, R);
    if (Result == WriteSucceeded) {
        S.HasSafeCopy = 1;
        // Cleared only on success, so after a failure the copy stays due and the next call tries
        // again.
        Doc.SetSwitch(dsNeedsSafeCopy, false);
        Doc.SafeCopyIndex = Doc.UndoIndex;
    } else if (Created) {
        std::remove(S.SafeCopyPath.c_str());
        S.SafeCopyPath.clear();
    }
    // Also reopened when a refresh failed, since the document still has its earlier copy.
    if (S.HasSafeCopy) {
        Doc.SafeCopyFile = std::make_unique<TKeptFile>();
        if (!Doc.SafeCopyFile->Open(S.SafeCopyPath, true)) Doc.SafeCopyFile.reset();
    }
    S.WritePath = SavedWritePath;
    S.MakingSafeCopy = 0;
    RequestUIUpdate();
}

// The descriptor is closed before the file is removed. When copies are kept on disk the file
// stays, but the document forgets its path, so a later safe copy starts a new file.
void DeleteSafeCopy(TDoc& Doc) {
    TDocFileState& S = Doc.FileState;
    Doc.SafeCopyFile.reset();
    if (!S.SafeCopyPath.empty() && !SafeCopiesKept) std::remove(S.SafeCopyPath.c_str());
    S.SafeCopyPath.clear();
    S.HasSafeCopy = 0;
    Doc.SafeCopyIndex = UnsetInt32;
}

void KeepSafeCopiesOnDisk(bool On) { SafeCopiesKept = On; }
bool SafeCopiesKeptOnDisk() { return SafeCopiesKept; }

std::string EmergencyCopyFolder() {
    const std::string Folder = SafeCopyFolder() + "Emergency/";
    CreateFolderPrivate(Folder);
    return Folder;
}

bool WriteEmergencyCopy(TDoc& Doc) {
    TDocFileState& S = Doc.FileState;
    if (S.VizoBank || !Doc.Modified) return false;
    if (S.HasSafeCopy && !Doc.Switch(dsNeedsSafeCopy)) return false;   // the safe copy holds every change
    TMemory Out;
    TDocSavingOptions R;
    R.Range = Doc.GetMainTextRange();
    R.Format = dfRtf;
    R.Flags = dsfCopy;
    R.FileName = Doc.DocFileName;
    R.Encoding = Doc.TextEncoding;
    R.LineBreaks = Doc.LineBreakStyle;
    R.ToMemory = 1;
    R.Output = &Out;
    // In memory first: a file is made only for a copy that was written whole.
    const uint8_t WasMakingSafeCopy = S.MakingSafeCopy;
    S.MakingSafeCopy = 1;
    int32_t Result = WriteFailed;
    try {
        Result = WriteDocument(Doc, R);
    } catch (...) {
        Result = WriteFailed;
    }
    S.MakingSafeCopy = WasMakingSafeCopy;
    if (Result != WriteSucceeded || Out.Size <= 0) return false;
    std::string Bytes(reinterpret_cast<const char*>(Out.Data), size_t(Out.Size));
    if (Doc.FormatId == dfEncrypted && !S.Password.empty()) {
        // The safe copy of an encrypted document is enciphered too.
        std::string Password = EncryptionManager().DecryptText(S.Password);
        Bytes = EncryptDocument(Bytes, Password, false);
        // Overwrites the plain password before the string's memory is released.
        std::fill(Password.begin(), Password.end(), '\0');
    }
    const std::string Path = NewSafeCopyName(EmergencyCopyFolder());
    if (Path.empty()) return false;
    TSafeFileWriter File;
    try {
        if (!File.Open(Path)) throw Exception(File.LastError());
        File.Write(Bytes.data(), Bytes.size());
        File.Commit();
    } catch (const std::exception&) {
        // Removes the file NewSafeCopyName reserved, so that no empty or partial copy is offered
        // at the next start.
        std::remove(Path.c_str());
        return false;
    }
    return true;
}

std::vector<std::string> FindLeftSafeCopies() {
    std::vector<std::string> Paths, Found;
    ListFilesInTree(SafeCopyFolder(), "*.qsc", Paths, false);
    // The safe copies, then the emergency copies: what is restored last is newest.
    const std::string Emergency = SafeCopyFolder() + "Emergency/";
    auto IsEmergency = [&](const std::string& Path) { return Path.compare(0, Emergency.size(), Emergency) == 0; };
    // False sorts before true, so "~Qvl7.qsc" comes before "Emergency/~Qvl0.qsc". Within each kind
    // the order is that of the text, so "~Qvl10.qsc" precedes "~Qvl2.qsc".
    std::sort(Paths.begin(), Paths.end(), [&](const std::string& A, const std::string& B) {
        return std::make_pair(IsEmergency(A), A) < std::make_pair(IsEmergency(B), B);
    });
    for (const std::string& Path : Paths) {
        // Tested before the size, so that an empty file another process has locked is not deleted.
        if (IsFileLockedByOther(Path)) continue;
        // An empty file is a name that was reserved but never filled; there is nothing in it to
        // restore.
        if (GetFileSizeByName(Path) == 0) std::remove(Path.c_str());
        else Found.push_back(Path);
    }
    return Found;
}

bool AskRestoreSafeCopies(std::vector<std::string>& Found) {
    if (Found.empty()) return false;
    const std::string Text = FormatMessage("Quenvale has found Safe Copies (%d). Restore documents?", std::to_string(Found.size()));
    if (ShowOptionalMessageBox(Text, mkConfirmation, 4) == mrYes) return true;
    // Reached for any answer other than Yes, not just for No.
    for (auto It = Found.rbegin(); It != Found.rend(); ++It) std::remove(It->c_str());
    Found.clear();
    return false;
}

std::vector<std::string> OfferSafeCopies() {
    std::vector<std::string> Found = FindLeftSafeCopies();
    // The result can be ignored, because a refusal empties Found.
    AskRestoreSafeCopies(Found);
    return Found;
}

} // namespace qv
