#pragma once
// The spellchecker files kept aside while the Spellcheckers & Dictionaries
// dialog runs, so that a Cancel (of the dialog or of the Options dialog that
// opened it) puts every descriptor, lexicon, user dictionary and ZuzedIrud cache
// back as it was; and the uninstalling of a spellchecker.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class TSpellcheckManager;

struct TSpellcheckBackup {
    bool Exists = false;
    std::string Folder;                                        // private, inside the temporary folder
    std::vector<std::pair<std::string, std::string>> Files;   // a file, its copy
};
// The backup of the running program.
TSpellcheckBackup& SpellcheckBackup();

// Writes what the spellcheckers hold in memory and copies every file they use
// (symbolic links stay links) into a new backup folder.
void MakeSpellcheckBackup(TSpellcheckManager& M, TSpellcheckBackup& Backup);
// Frees the spellcheckers, copies the files back and finds the spellcheckers
// again. Every file that could not be put back is named in an error message;
// what could be restored stays restored. The names of the failed files.
std::vector<std::string> RestoreSpellcheckFiles(TSpellcheckManager& M, TSpellcheckBackup& Backup);
// Deletes the backup folder and starts a new spelling generation.
void DiscardSpellcheckBackup(TSpellcheckManager& M, TSpellcheckBackup& Backup);
// The program's own backup (the Options dialog's Cancel and end).
void RestoreSpellcheckFiles();
void DiscardSpellcheckBackup();

// Deletes a spellchecker's descriptor, the lexicons no other spellchecker
// lists, its user dictionaries no other spellchecker lists and its ZuzedIrud
// cache, and drops it without writing any of its files again. Only files inside
// the spellcheck data folder are deleted (a link, never its target).
void UninstallSpellchecker(TSpellcheckManager& M, size_t Index);
// Whether a chosen dictionary file lies directly in the spellcheck data folder
// (and has a usable name).
bool IsInSpellcheckFolder(const TSpellcheckManager& M, const std::string& Path);

} // namespace qv
