#pragma once
// Installing a copy of the program: a portable copy (settings in "Quenvale.ini"
// beside the program) onto a removable volume, made by an installed copy, or an
// installed copy in the user's own programs folder, made by a portable copy. The
// install list pairs source files with targets; a worker thread copies it while
// the Install To window shows progress and the worker's questions.
//
// A "drive" is a mounted volume here: its root folder stands for the drive
// letter. The volumes come from the system or, in tests, from a list of their own.
#include "platform/OsServices.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv {

struct TInstallVolume {
    std::string Root;       // with a trailing "/"
    bool Removable = false;
    std::string Label;      // the volume's name, when it has one
    friend bool operator==(const TInstallVolume&, const TInstallVolume&) = default;
};

// The system's mounted volumes that can hold a copy, removable ones marked.
std::vector<TInstallVolume> SystemInstallVolumes();

// What installing asks of the system; tests stand in.
struct TInstallHooks {
    std::function<std::vector<TInstallVolume>()> Volumes = SystemInstallVolumes;
    // Starts a program with an argument list in a working folder (detached).
    std::function<bool(const std::string& Program, const std::vector<std::string>& Arguments,
                       const std::string& WorkingFolder)>
        StartProgram = StartProgramDetached;
    // Shows a folder in the desktop's file manager; empty: the desktop's handler.
    std::function<void(const std::string& Folder)> OpenFolder;
};
TInstallHooks& InstallHooks();

// The mounted volumes that can hold a copy, removable ones marked.
std::vector<TInstallVolume> ListInstallVolumes();
// The volume of the list that holds the path (the longest root above it); null
// when none does.
const TInstallVolume* VolumeOfPath(const std::vector<TInstallVolume>& Volumes, const std::string& Path);

// The per-user folder where installed copies go ("Program Files"): $HOME/.local/opt/.
std::string ProgramFilesFolder();
// The folders of an installed copy, whatever this copy is: the documents data
// folder and the user's program data folder.
std::string NonPortableDocumentsFolder();
std::string NonPortableDataFolder();
// Files the program keeps beside itself.
extern const char* const HyphenationFileName;   // "Hyphenation.dat"
extern const char* const LicenseFileName;       // "License.txt"
extern const char* const SpellcheckFolderName;  // "Spellcheck"
extern const char* const ProgramDataFileName;   // "qdx.dat"
extern const char* const PortableSettingsName;  // "Quenvale.ini"

// The destination text made into the folder to install to: trimmed; a relative
// text lies on the selected volume; a folder on a volume of the wrong kind (or on
// none of the list) moves to the selected volume; no trailing "/"; a volume's
// root or the programs folder itself gets "/Quenvale". "" without a volume.
std::string NormalizeInstallDestination(const std::string& Text, const TInstallVolume* Selected,
                                        const std::vector<TInstallVolume>& Volumes, bool MakingPortable);

// The install list: sources and targets of equal length; a target ending in "/"
// names a folder to make.
struct TInstallList {
    std::vector<std::string> Sources, Targets;
    // A target that is a folder (ends in "/") gets the source's file name.
    void AddInstallEntry(const std::string& Source, const std::string& Target);
    // Every file and empty folder under Source, kept at its place below Target.
    void AddInstallTree(const std::string& Source, const std::string& Target);
    size_t Count() const { return Sources.size(); }
};
// The list for the direction: from a portable copy to the destination of an
// installed copy, or from an installed copy to a removable destination, with
// SettingsFile (written beforehand) as the new copy's "Quenvale.ini".
void BuildInstallList(TInstallList& List, bool MakingPortable, const std::string& Destination,
                      const std::string& SettingsFile);

// The record the worker and the window share: state 0 idle, 1 copying, 2 paused,
// 3 finished, 4 failed or aborted, 5 question waiting, 6 question answered.
struct TInstallThreadStatus {
    std::mutex Lock;
    std::condition_variable Changed;
    uint8_t State = 0;
    uint8_t MessageKind = 0;
    uint16_t Buttons = 0;
    std::string Message;
    uint16_t Answer = 0;

    uint8_t GetState();
    void SetState(uint8_t Value);
    // Moves From to To in one step; false (and no change) when the state is not From.
    bool Transition(uint8_t From, uint8_t To);
    // Reset for a new installation.
    void Reset();
};
TInstallThreadStatus& InstallThreadStatus();
std::atomic<int32_t>& InstallCopiedCount();

// Copies the install list pair by pair; a file that cannot be written asks
// Abort, Retry or Ignore through the status record.
class TInstallThread {
public:
    explicit TInstallThread(const TInstallList& List);
    ~TInstallThread();   // waits for the worker
    TInstallThread(const TInstallThread&) = delete;
    TInstallThread& operator=(const TInstallThread&) = delete;
    void Start();
    // The targets the worker made: files and the folders it created, in order.
    std::vector<std::string> MadeFiles() const;
    std::vector<std::string> MadeFolders() const;

private:
    void Execute();
    bool CopyInstallEntry(const std::string& Source, const std::string& Target);
    int AskFromInstallThread(const std::string& Message, uint8_t Kind, uint16_t Buttons);
    void CreateFolders(const std::string& Folder);
    TInstallList FList;
    std::thread FThread;
    mutable std::mutex FMadeLock;
    std::vector<std::string> FMadeFiles, FMadeFolders;
};

// The text of a launcher ".desktop" file for the program at Program: opens it,
// runs in Folder, and has the action "Uninstall" (the program with "-ui").
std::string InstalledLauncherText(const std::string& Program, const std::string& Folder);

} // namespace qv
