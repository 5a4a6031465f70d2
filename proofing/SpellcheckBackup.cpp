/*
 * Copies the files used by the spellcheckers into a temporary folder, puts them back on request,
 * and deletes a spellchecker's files when it is uninstalled. The state of a backup is one
 * TSpellcheckBackup, whose Exists flag decides whether restoring or discarding does anything.
 * Making one first writes out what is held in memory and then copies; restoring frees the
 * spellcheckers, copies back and scans the descriptors again. Restoring leaves the backup in
 * place, so it still has to be discarded.
 */
#include "proofing/SpellcheckBackup.h"

#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Spellchecker.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qv {

namespace {

namespace fs = std::filesystem;

// Copies a file or a symbolic link (as a link) over Target; false on failure.
bool SbCopy(const std::string& From, const std::string& Target) {
    std::error_code Ec;
    const fs::file_status Status = fs::symlink_status(From, Ec);
    if (Ec) return false;
    if (fs::is_symlink(Status)) {
        const fs::path Link = fs::read_symlink(From, Ec);
        if (Ec) return false;
        // A link is put back as a link: never write through it into its target.
        const std::string Temporary = Target + ".qvl-restore";
        // create_symlink fails when the name is taken, so a leftover from an interrupted run goes
        // first.
        fs::remove(Temporary, Ec);
        fs::create_symlink(Link, Temporary, Ec);
        if (Ec) return false;
        fs::rename(Temporary, Target, Ec);
        if (Ec) fs::remove(Temporary, Ec);
        return !Ec;
    }
    // Directories, devices and missing files are refused here.
    if (!fs::is_regular_file(Status)) return false;
    // Through a new file renamed into place, so that a link at the target is replaced, not followed.
    const std::string Temporary = Target + ".qvl-restore";
    fs::remove(Temporary, Ec);
    if (!fs::copy_file(From, Temporary, fs::copy_options::overwrite_existing, Ec) || Ec) {
        fs::remove(Temporary, Ec);
        return false;
    }
    fs::rename(Temporary, Target, Ec);
    if (Ec) {
        // A separate error code keeps the rename's failure in Ec, so the result is still false
        // after the cleanup.
        std::error_code Ignored;
        fs::remove(Temporary, Ignored);
    }
    return !Ec;
}

bool SbExists(const std::string& Path) {
    std::error_code Ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing and is backed up.
    return fs::exists(fs::symlink_status(Path, Ec));
}

void SbBackUp(TSpellcheckBackup& B, const std::string& File) {
    if (File.empty() || !SbExists(File)) return;
    for (const auto& Pair : B.Files)
        if (Pair.first == File) return;
    // The copy is named by its position in the list: the first is "0", the second "1". Files with
    // the same name from different folders therefore cannot collide.
    const std::string Copy = B.Folder + "/" + std::to_string(B.Files.size());
    if (SbCopy(File, Copy)) B.Files.emplace_back(File, Copy);
}

// Deletes a file of the data folder itself (a link, not what it points to).
void SbDeleteInFolder(const TSpellcheckManager& M, const std::string& Path) {
    if (!IsInSpellcheckFolder(M, Path)) return;
    std::error_code Ec;
    fs::remove(Path, Ec);
}

bool SbListedElsewhere(const TSpellcheckManager& M, const TSpellchecker* Self, const std::string& File, bool Editable) {
    for (const auto& S : M.Spellcheckers) {
        if (S.get() == Self) continue;
        for (const TLexiconEntry& E : Editable ? S->EditableLexicons : S->FixedLexicons)
            if (SameTextIgnoreCase(E.FileName, File)) return true;
    }
    return false;
}

} // namespace

TSpellcheckBackup& SpellcheckBackup() {
    static TSpellcheckBackup Backup;
    return Backup;
}

// Compares path text only, without touching the disk. With the folder "/data/spell/",
// "/data/spell/en.dic" passes, while "/data/spell/sub/en.dic" and "/data/spell/../en.dic" do not,
// as their normalized parents differ.
bool IsInSpellcheckFolder(const TSpellcheckManager& M, const std::string& Path) {
    const fs::path P(Path);
    const std::string Name = P.filename().string();
    if (Name.empty() || Name == "." || Name == "..") return false;
    const fs::path Folder = fs::path(M.DataFolder).lexically_normal();
    const fs::path Parent = P.parent_path().lexically_normal();
    auto Strip = [](std::string S) {
        while (S.size() > 1 && S.back() == '/') S.pop_back();
        return S;
    };
    return SameTextIgnoreCase(Strip(Parent.string()), Strip(Folder.string()));
}

void MakeSpellcheckBackup(TSpellcheckManager& M, TSpellcheckBackup& B) {
    // Clears the record without deleting an earlier backup's folder; a caller that still needs
    // that one must save B first, as RunSpellcheckEditDialog does.
    B = TSpellcheckBackup{};
    B.Folder = CreateTempFolder();
    // Exists stays false here, which turns a later restore or discard into a no-op.
    if (B.Folder.empty()) return;
    while (!B.Folder.empty() && B.Folder.back() == '/') B.Folder.pop_back();
    for (auto& S : M.Spellcheckers) {
        if (!S->Loaded) S->LoadDescriptor();
        if (!S->Loaded) continue;
        // Changed user dictionaries and descriptors are written first, so that
        // the copies hold what the user had at this moment.
        const bool WasInitialized = S->Initialized;
        S->Finalize();
        if (S->DescriptorChanged) S->SaveDescriptor();
        if (WasInitialized) S->Initialize();
    }
    // A second loop, so that every spellchecker has written its files before the first copy is
    // taken; they may share lexicons.
    for (auto& S : M.Spellcheckers) {
        if (!S->Loaded) continue;
        SbBackUp(B, S->DescriptorFileName);
        for (const TLexiconEntry& E : S->FixedLexicons) {
            SbBackUp(B, E.FileName);
            // A Hunspell dictionary is a pair: "en.dic" needs the "en.aff" beside it.
            if (S->Hunspell) SbBackUp(B, RemoveFileExt(E.FileName) + ".aff");
        }
        for (const TLexiconEntry& E : S->EditableLexicons) SbBackUp(B, E.FileName);
        SbBackUp(B, S->ZuzedIrudCacheFile);
    }
    B.Exists = true;
}

std::vector<std::string> RestoreSpellcheckFiles(TSpellcheckManager& M, TSpellcheckBackup& B) {
    std::vector<std::string> Failed;
    if (!B.Exists) return Failed;
    M.FreeSpellcheckers();
    // A failure does not stop the loop; the remaining files are still put back.
    for (const auto& [File, Copy] : B.Files)
        if (!SbCopy(Copy, File)) Failed.push_back(File);
    M.ScanDescriptors();
    M.InvalidateResults();
    if (!Failed.empty()) {
        std::string Names;
        for (const std::string& F : Failed) Names += "\r" + F;
        ShowErrorBox("These spellchecker files could not be restored:" + Names);
    }
    return Failed;
}

void DiscardSpellcheckBackup(TSpellcheckManager& M, TSpellcheckBackup& B) {
    if (!B.Exists) return;
    if (!B.Folder.empty()) DeleteFolderTree(B.Folder);
    B = TSpellcheckBackup{};
    M.InvalidateResults();
}

void RestoreSpellcheckFiles() {
    // Testing Exists first avoids asking for the manager when there is nothing to restore.
    if (SpellcheckBackup().Exists) RestoreSpellcheckFiles(SpellcheckManager(), SpellcheckBackup());
}

void DiscardSpellcheckBackup() {
    if (SpellcheckBackup().Exists) DiscardSpellcheckBackup(SpellcheckManager(), SpellcheckBackup());
}

void UninstallSpellchecker(TSpellcheckManager& M, size_t Index) {
    if (Index >= M.Spellcheckers.size()) return;
    TSpellchecker* S = M.Spellcheckers[Index].get();
    S->WaitForZuzedIrudLoad();
    SbDeleteInFolder(M, S->DescriptorFileName);
    for (const TLexiconEntry& E : S->FixedLexicons) {
        // A shared lexicon stays, and its .aff file with it.
        if (SbListedElsewhere(M, S, E.FileName, false)) continue;
        SbDeleteInFolder(M, E.FileName);
        if (S->Hunspell) SbDeleteInFolder(M, RemoveFileExt(E.FileName) + ".aff");
    }
    for (const TLexiconEntry& E : S->EditableLexicons)
        if (!SbListedElsewhere(M, S, E.FileName, true)) SbDeleteInFolder(M, E.FileName);
    SbDeleteInFolder(M, S->ZuzedIrudCacheFile);
    // Must come last: S and the lexicon lists read above belong to the entry dropped here.
    M.DropSpellchecker(Index);
}

} // namespace qv
