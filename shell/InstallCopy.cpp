/*
 * Plans and carries out a copy of the program, either portable on a removable volume or installed
 * in the home folder. NormalizeInstallDestination settles the folder, BuildInstallList turns it
 * into pairs of source and target, and TInstallThread works through the pairs on a worker thread.
 * Worker and window meet in one status record: 1 running, 2 paused, 3 finished, 4 stopped, 5
 * question asked, 6 answered. The worker does not set the record up, so it must be prepared before
 * Start. Folders and files it makes are logged under a separate lock.
 */
#include "shell/InstallCopy.h"

#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "platform/Folders.h"
#include "shell/Associate.h"

#include <QStorageInfo>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace qv {

const char* const HyphenationFileName = "Hyphenation.dat";
const char* const LicenseFileName = "License.txt";
const char* const SpellcheckFolderName = "Spellcheck";
const char* const ProgramDataFileName = "qdx.dat";
const char* const PortableSettingsName = "Quenvale.ini";

namespace {

namespace fs = std::filesystem;

// A plain comparison of text, so Root must end in "/": without it, "/media/ab" would count as
// lying under "/media/a".
bool IcUnder(const std::string& Path, const std::string& Root) {
    return !Root.empty() && Path.size() >= Root.size() && Path.compare(0, Root.size(), Root) == 0;
}

bool IcSystemFolder(const std::string& Root) {
    // Removable media are commonly mounted below /run/media/, so that branch is let through
    // although /run/ is refused.
    for (const char* Prefix : {"/proc/", "/sys/", "/dev/", "/run/", "/boot/", "/snap/", "/var/lib/"})
        if (IcUnder(Root, Prefix)) return !IcUnder(Root, "/run/media/");
    return false;
}

// A lone "/" stays, so the root folder does not turn into an empty path.
std::string IcWithoutSlash(std::string Path) {
    while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
    return Path;
}

// The string escapes of a desktop entry's value.
std::string IcDesktopString(const std::string& Text) {
    std::string Out;
    for (char C : Text) {
        // One pass over the characters, so the backslashes added here are not escaped a second
        // time.
        switch (C) {
        case '\\': Out += "\\\\"; break;
        case '\n': Out += "\\n"; break;
        case '\r': Out += "\\r"; break;
        case '\t': Out += "\\t"; break;
        default: Out += C;
        }
    }
    return Out;
}

} // namespace

TInstallHooks& InstallHooks() {
    static TInstallHooks Hooks;
    return Hooks;
}

// Answers whatever the Volumes hook gives, which need not be the system's list.
std::vector<TInstallVolume> ListInstallVolumes() { return InstallHooks().Volumes(); }

std::vector<TInstallVolume> SystemInstallVolumes() {
    std::vector<TInstallVolume> Out;
    for (const QStorageInfo& Info : QStorageInfo::mountedVolumes()) {
        if (!Info.isValid() || !Info.isReady() || Info.isReadOnly()) continue;
        // The closing slash is what IcUnder relies on, here and later in VolumeOfPath.
        const std::string Root = AddTrailingBackslash(Info.rootPath().toStdString());
        if (IcSystemFolder(Root) || !FolderExists(Root)) continue;   // files bound into place are no volumes
        TInstallVolume V;
        V.Root = Root;
        V.Label = Info.name().toStdString();
        V.Removable = IsOnRemovableMedia(Root) || IsRemovableDrive(Root);
        const int Kind = VolumeKindOf(Root);
        // Kinds 4, 5 and 6 are left out, but a removable volume is listed whatever its kind.
        if (!V.Removable && (Kind == 4 || Kind == 5 || Kind == 6)) continue;
        Out.push_back(V);
    }
    std::sort(Out.begin(), Out.end(), [](const TInstallVolume& A, const TInstallVolume& B) { return A.Root < B.Root; });
    return Out;
}

// The longest matching root wins, since mounts nest: with "/" and "/home/" listed, "/home/user/x"
// belongs to "/home/". The result points into Volumes and lasts only as long as that vector stays
// unchanged; it is null when no root matches.
const TInstallVolume* VolumeOfPath(const std::vector<TInstallVolume>& Volumes, const std::string& Path) {
    const TInstallVolume* Best = nullptr;
    const std::string Folder = AddTrailingBackslash(Path);
    for (const TInstallVolume& V : Volumes)
        if (IcUnder(Folder, V.Root) && (!Best || V.Root.size() > Best->Root.size())) Best = &V;
    return Best;
}

// This folder and the two below end in "/", which AddInstallEntry takes to mean "into this folder,
// under the source's own name".
std::string ProgramFilesFolder() { return GetHomeFolder() + ".local/opt/"; }
std::string NonPortableDocumentsFolder() { return GetShellFolderPath(5) + "Quenvale/"; }
std::string NonPortableDataFolder() { return GetShellFolderPath(26) + "Quenvale/"; }

// Turns typed text into an absolute folder without a closing slash, on a volume of the right sort.
// A path already on such a volume stays there, even if another one is selected. Without a selected
// volume the answer is empty.
std::string NormalizeInstallDestination(const std::string& Text, const TInstallVolume* Selected,
                                        const std::vector<TInstallVolume>& Volumes, bool MakingPortable) {
    if (!Selected) return {};
    std::string Path = Text;
    while (!Path.empty() && std::isspace(uint8_t(Path.front()))) Path.erase(0, 1);
    while (!Path.empty() && std::isspace(uint8_t(Path.back()))) Path.pop_back();
    if (Path.empty() || Path[0] != '/') Path = Selected->Root + Path;
    // Resolves "." and ".." by text alone, before the volume is looked up; otherwise a ".." could
    // lead out of the volume found. The folder need not exist.
    Path = fs::path(Path).lexically_normal().string();
    const TInstallVolume* On = VolumeOfPath(Volumes, Path);
    if (!On || On->Removable != MakingPortable) {
        // The folder keeps its place below its own volume's root, on the selected volume.
        const std::string From = On ? On->Root : std::string("/");
        // For a portable copy on "/run/media/usb/", the text "/home/user/Apps" on volume "/home/"
        // loses that root and becomes "/run/media/usb/user/Apps".
        Path = Selected->Root + AddTrailingBackslash(Path).substr(From.size());
    }
    Path = IcWithoutSlash(Path);
    const std::string Folder = AddTrailingBackslash(Path);
    const TInstallVolume* Now = VolumeOfPath(Volumes, Path);
    // A volume's root, the shared program folder and "/" hold other things too, so the copy gets a
    // folder of its own below them. Empty text ends here as well, as the selected volume's root.
    if ((Now && Folder == Now->Root) || Folder == Selected->Root || Folder == ProgramFilesFolder() || Folder == "/")
        Path = IcWithoutSlash(Folder) + "/Quenvale";
    // Appending to the bare root "/" gives two slashes at the front; one is dropped.
    if (Path.rfind("//", 0) == 0) Path.erase(0, 1);
    return Path;
}

// Sources and Targets grow together, and the worker pairs them by index. "/a/b.txt" with the
// target "/c/" becomes "/c/b.txt"; a target without the closing slash is taken as the full file
// name, which allows renaming.
void TInstallList::AddInstallEntry(const std::string& Source, const std::string& Target) {
    Sources.push_back(Source);
    Targets.push_back(!Target.empty() && Target.back() == '/' ? Target + ExtractFileName(Source) : Target);
}

void TInstallList::AddInstallTree(const std::string& Source, const std::string& Target) {
    const std::string From = AddTrailingBackslash(Source);
    const std::string To = AddTrailingBackslash(Target);
    std::vector<std::string> Entries;
    ListFilesInTree(From, "*", Entries, true);
    for (const std::string& Entry : Entries) {
        // An entry outside the tree has no path relative to it, and the substr below would cut it
        // at the wrong place.
        if (!IcUnder(Entry, From)) continue;
        // An empty folder keeps its "/": the worker makes it and copies nothing.
        Sources.push_back(Entry);
        Targets.push_back(To + Entry.substr(From.size()));
    }
}

// Both directions append pairs in the order they will be copied. As copying overwrites, a later
// pair wins when two share a target. SettingsFile is used for the portable copy alone.
void BuildInstallList(TInstallList& List, bool MakingPortable, const std::string& Destination,
                      const std::string& SettingsFile) {
    const std::string Dest = AddTrailingBackslash(Destination);
    const std::string ProgramName = ExtractFileName(ProgramFileName);
    if (!MakingPortable) {
        const std::string Docs = NonPortableDocumentsFolder();
        std::error_code Error;
        std::vector<std::string> Files, Folders;
        // A program folder that cannot be opened yields no entries instead of an exception; the
        // fixed entries further down are still added.
        for (const fs::directory_entry& E : fs::directory_iterator(ProgramFolder, Error)) {
            std::error_code Ignored;
            const std::string Name = E.path().filename().string();
            // Tested first because is_directory and is_regular_file look through a link at what it
            // points to.
            if (E.is_symlink(Ignored)) continue;   // a link is not the copy's own file
            if (E.is_directory(Ignored)) Folders.push_back(Name);
            else if (E.is_regular_file(Ignored)) Files.push_back(Name);
        }
        // Directory iteration has no fixed order; sorting makes the list the same from run to run.
        std::sort(Folders.begin(), Folders.end());
        std::sort(Files.begin(), Files.end());
        // The portable copy keeps its temporary files in a folder of its own beside it:
        // they are no more part of the copy than its ".tmp" files.
        const std::string Temp = GetTempFolder();
        for (const std::string& Name : Folders)
            if (AddTrailingBackslash(ProgramFolder + Name) != Temp) List.AddInstallTree(ProgramFolder + Name, Docs + Name);
        static const char* const Kept[] = {LicenseFileName, HyphenationFileName, ProgramDataFileName,
                                          PortableSettingsName};
        for (const std::string& Name : Files) {
            // These names do not go to the documents folder. The program, the hyphenation file and
            // the data file get their own targets below; the license and settings files get none
            // in this direction.
            if (Name == ProgramName || std::find(std::begin(Kept), std::end(Kept), Name) != std::end(Kept)) continue;
            if (ExtractFileExt(Name) == ".tmp") continue;
            List.AddInstallEntry(ProgramFolder + Name, Docs);
        }
        List.AddInstallEntry(ProgramFileName, Dest);
        List.AddInstallEntry(ProgramFolder + HyphenationFileName, Dest);
        // The built-in spellcheckers live beside the program, here as in the portable copy.
        List.AddInstallTree(ProgramFolder + SpellcheckFolderName, Dest + SpellcheckFolderName);
        List.AddInstallEntry(ProgramFolder + ProgramDataFileName, NonPortableDataFolder());
    } else {
        List.AddInstallEntry(ProgramFileName, Dest);
        List.AddInstallEntry(ProgramFolder + HyphenationFileName, Dest);
        List.AddInstallEntry(ProgramFolder + LicenseFileName, Dest);
        List.AddInstallTree(ProgramFolder + SpellcheckFolderName, Dest + SpellcheckFolderName);
        List.AddInstallTree(GetDataFolder(4), Dest);
        List.AddInstallEntry(GetDataFolder(3) + ProgramDataFileName, Dest);
        // Added last, so it overwrites a settings file of the same name that came with the data
        // tree. The name is fixed, whatever the source was called.
        if (!SettingsFile.empty()) List.AddInstallEntry(SettingsFile, Dest + PortableSettingsName);
    }
}

uint8_t TInstallThreadStatus::GetState() {
    std::lock_guard<std::mutex> Guard(Lock);
    return State;
}

void TInstallThreadStatus::SetState(uint8_t Value) {
    {
        std::lock_guard<std::mutex> Guard(Lock);
        State = Value;
    }
    // Notified after the lock is released, so that a woken thread does not run straight into a
    // held mutex.
    Changed.notify_all();
}

// Test and change happen under one lock, so a state set meanwhile by the other thread is not
// overwritten. A move from 1 to 2, for example, fails if the worker has just reached 3.
bool TInstallThreadStatus::Transition(uint8_t From, uint8_t To) {
    {
        std::lock_guard<std::mutex> Guard(Lock);
        if (State != From) return false;
        State = To;
    }
    Changed.notify_all();
    return true;
}

// Wakes no waiting thread and leaves InstallCopiedCount as it is, so a new run has to set that
// counter separately.
void TInstallThreadStatus::Reset() {
    std::lock_guard<std::mutex> Guard(Lock);
    State = 0;
    MessageKind = 0;
    Buttons = 0;
    Message.clear();
    Answer = 0;
}

TInstallThreadStatus& InstallThreadStatus() {
    static TInstallThreadStatus Status;
    return Status;
}

// Atomic, so progress can be read without taking the status lock.
std::atomic<int32_t>& InstallCopiedCount() {
    static std::atomic<int32_t> Count{0};
    return Count;
}

TInstallThread::TInstallThread(const TInstallList& List) : FList(List) {}

TInstallThread::~TInstallThread() {
    if (FThread.joinable()) {
        // A worker still running ends at its next pair.
        TInstallThreadStatus& S = InstallThreadStatus();
        {
            // A finished state of 3 is kept. The notification wakes a worker that is paused or
            // waits for an answer, and the lock is released before join because the worker needs
            // it to notice the stop.
            std::lock_guard<std::mutex> Guard(S.Lock);
            if (S.State != 3) S.State = 4;
        }
        S.Changed.notify_all();
        FThread.join();
    }
}

// The worker uses this object until it ends, which is why the destructor joins it. Start must not
// be called again while a thread is still joinable: assigning over one ends the program.
void TInstallThread::Start() { FThread = std::thread([this] { Execute(); }); }

// Hands out a copy taken under the lock, so it can be called while the worker is still adding
// names. Files that were overwritten are in the list too.
std::vector<std::string> TInstallThread::MadeFiles() const {
    std::lock_guard<std::mutex> Guard(FMadeLock);
    return FMadeFiles;
}

std::vector<std::string> TInstallThread::MadeFolders() const {
    std::lock_guard<std::mutex> Guard(FMadeLock);
    return FMadeFolders;
}

void TInstallThread::CreateFolders(const std::string& Folder) {
    // Made one level at a time, so that each new folder is known (and logged).
    std::vector<std::string> Missing;
    // With a closing slash, parent_path would first give the same folder again and list it twice.
    fs::path P = fs::path(IcWithoutSlash(Folder));
    std::error_code Error;
    while (!P.empty() && !fs::exists(P, Error) && P != P.root_path()) {
        Missing.push_back(P.string());
        P = P.parent_path();
    }
    // Missing runs from the deepest folder up, so it is walked backwards. For "/a/b/c" with just
    // "/a" present, "/a/b" is made first, then "/a/b/c".
    for (auto It = Missing.rbegin(); It != Missing.rend(); ++It) {
        // A failure ends the loop without a message. When a file was to follow, its copy fails
        // next and puts the question to the user.
        if (!fs::create_directory(*It, Error) || Error) break;
        std::lock_guard<std::mutex> Guard(FMadeLock);
        FMadeFolders.push_back(*It);
    }
}

int TInstallThread::AskFromInstallThread(const std::string& Message, uint8_t Kind, uint16_t Buttons) {
    TInstallThreadStatus& S = InstallThreadStatus();
    std::unique_lock<std::mutex> Guard(S.Lock);
    // A stop that came before the question must not be overwritten by state 5.
    if (S.State == 4) return mrAbort;
    S.Message = Message;
    S.MessageKind = Kind;
    S.Buttons = Buttons;
    S.Answer = 0;
    S.State = 5;
    S.Changed.notify_all();
    // The window pauses the worker (2), asks, and answers (6); an abort ends the wait too.
    S.Changed.wait(Guard, [&] { return S.State == 6 || S.State == 4; });
    const int Answer = S.State == 4 ? int(mrAbort) : int(S.Answer);
    // An answer sends the worker back to running, while a stop stays in place for Execute to find.
    if (S.State == 6) S.State = 1;
    S.Changed.notify_all();
    return Answer;
}

// False means the user gave up, and Execute then stops the whole run. A folder target, a missing
// source and an ignored error count as success.
bool TInstallThread::CopyInstallEntry(const std::string& Source, const std::string& Target) {
    if (!Target.empty() && Target.back() == '/') {
        CreateFolders(Target);
        return true;
    }
    CreateFolders(ExtractFilePath(Target));
    // Looked at again on each retry, so a source that has vanished meanwhile ends the loop as a
    // skipped one.
    while (FileExists(Source)) {
        std::error_code Error;
        fs::copy_file(Source, Target, fs::copy_options::overwrite_existing, Error);
        if (!Error) {
            std::lock_guard<std::mutex> Guard(FMadeLock);
            FMadeFiles.push_back(Target);
            return true;
        }
        switch (AskFromInstallThread(FormatMessage("Error writing file \"%s\".", Target), mkError,
                                     ButtonBit(mbAbort) | ButtonBit(mbRetry) | ButtonBit(mbIgnore))) {
        // Belongs to the while loop, not the switch, so the copy is tried again.
        case mrRetry: continue;
        case mrIgnore: return true;
        default: return false;
        }
    }
    return true;   // a missing source is skipped
}

void TInstallThread::Execute() {
    TInstallThreadStatus& S = InstallThreadStatus();
    for (size_t I = 0; I < FList.Count(); ++I) {
        {
            std::unique_lock<std::mutex> Guard(S.Lock);
            // Pause and stop take effect between pairs; a file already being copied is completed
            // first.
            S.Changed.wait(Guard, [&] { return S.State != 2; });
            if (S.State == 4) return;
        }
        if (!CopyInstallEntry(FList.Sources[I], FList.Targets[I])) {
            S.SetState(4);
            return;
        }
        // Skipped and ignored pairs count too, so a run that is not stopped adds exactly the
        // length of the list.
        ++InstallCopiedCount();
    }
    {
        std::lock_guard<std::mutex> Guard(S.Lock);
        // A stop that arrived during the last pair is not turned into a finish.
        if (S.State != 4) S.State = 3;
    }
    S.Changed.notify_all();
}

// Text of a desktop entry that starts the installed program. The name in "Actions" must match the
// "Desktop Action" group, whose command runs the same program with "-ui". The folder goes into
// "Path" with its escapes and without the closing slash.
std::string InstalledLauncherText(const std::string& Program, const std::string& Folder) {
    const std::string Exec = DesktopExecArgument(Program);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quenvale Word Processor\n"
           "GenericName=Word Processor\n"
           "Comment=Compact, fast-loading, but still powerful and efficient word processor\n"
           "Exec=" + Exec + "\n"
           "Path=" + IcDesktopString(IcWithoutSlash(Folder)) + "\n"
           "Terminal=false\n"
           "Categories=Office;WordProcessor;\n"
           "Actions=Uninstall;\n\n"
           "[Desktop Action Uninstall]\n"
           "Name=Uninstall\n"
           "Exec=" + Exec + " -ui\n";
}

} // namespace qv
