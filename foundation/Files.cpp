/*
 * Works out and creates the program's folders, handles paths as text, and lists, copies, measures
 * and deletes files. Folder paths carry a trailing "/" almost throughout, and the helpers here
 * join names to them without adding one. Data folders, the temporary folder and the answers about
 * removable drives are worked out on first request and then kept until they are reset. The
 * temporary folder also comes with a shared lock, which tells other running copies that it is in
 * use and which DeleteTempFiles tries to turn into an exclusive one. Most calls report failure by
 * their result, not by an exception.
 */
#include "foundation/Files.h"

#include "foundation/Constants.h"
#include "foundation/Memory.h"
#include "foundation/Options.h"
#include "platform/Exception.h"
#include "platform/Folders.h"
#include "platform/Locale.h"
#include "platform/OsServices.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>

namespace fs = std::filesystem;

namespace qv {

namespace {

// One slot for each folder kind from 0 to 5; a slot without a value has not been worked out yet.
std::array<std::optional<std::string>, 6> FilesDataFolderCache;
std::optional<std::string> FilesTempFolderCache;
// Below zero means that no lock is held.
int FilesTempFolderLockFd = -1;
std::map<std::string, bool> FilesRemovableDriveCache;
// While this is null, the system's own query answers.
TRemovableQuery FilesRemovableQuery = nullptr;
std::vector<std::string> FilesSavedCurrentFolders;
// Shared by both name prefixes and every suffix, and it only counts up, so a number is not tried
// twice in one run.
int FilesTempNameCounter = 0;

std::string FilesWorkOutDataFolder(int Kind) {
    // Kinds 1, 2 and 5 are not named here because they are built on kinds 0 and 4, and so end up
    // below the program folder as well.
    if (PortableMode && (Kind == 0 || Kind == 3 || Kind == 4)) return AddTrailingBackslash(ProgramFolder);
    auto Under = [](int ShellId, const std::string& Rest) {
        std::string Base = GetShellFolderPath(ShellId);
        // An empty base means that the folder could not be had; the documents folder then takes
        // its place.
        if (Base.empty()) Base = GetShellFolderPath(5);
        return Base + Rest;
    };
    switch (Kind) {
    // Nothing on this system is shared by all users without administrator rights,
    // so the shared data lives in the user's own data folder, apart from kind 3.
    case 0: return Under(35, "Quenvale/Shared/");
    // Going through GetDataFolder also creates and caches the parent. The recursion ends there,
    // since kinds 0 and 4 do not build on another kind.
    case 1: return GetDataFolder(0) + "Hidden/";
    case 2: return GetDataFolder(0) + "Public/";
    case 3: return Under(26, "Quenvale/");
    case 4: return Under(5, "Quenvale/");
    case 5: return GetDataFolder(4) + "Spellcheck/";
    default: return {};
    }
}

// Compares byte by byte and minds case. On a mismatch it returns to the last "*" and lets it take
// one byte more. With "*.txt" and "a.b.txt" the star first tries to take nothing, then "a", then
// "a.", and fits with "a.b".
bool FilesMaskMatches(const char* Mask, const char* Name) {
    // "*" and "?" as the file dialogs use them; iterative with one back-track point.
    const char* Star = nullptr;
    const char* Resume = nullptr;
    while (*Name) {
        if (*Mask == '?' || (*Mask && *Mask == *Name)) {
            ++Mask;
            ++Name;
        } else if (*Mask == '*') {
            Star = Mask++;
            Resume = Name;
        } else if (Star) {
            Mask = Star + 1;
            Name = ++Resume;
        } else {
            return false;
        }
    }
    while (*Mask == '*') ++Mask;
    // The name is used up, so the mask fits only if nothing but stars was left of it.
    return *Mask == 0;
}

bool FilesMaskMatches(const std::string& Mask, const std::string& Name) {
    // "*.*" takes names without a dot too, which the matcher below would turn down.
    if (Mask.empty() || Mask == "*.*" || Mask == "*") return true;
    return FilesMaskMatches(Mask.c_str(), Name.c_str());
}

// Directory entries of one folder, sorted by name so that walks repeat; links to
// folders count as files so that walks never follow them.
void FilesReadFolder(const std::string& Folder, std::vector<std::string>& Folders, std::vector<std::string>& Files) {
    std::error_code Ec;
    fs::directory_iterator It(Folder, Ec), End;
    // A folder that cannot be read gives empty lists, and an error on the way keeps the entries
    // read so far.
    for (; !Ec && It != End; It.increment(Ec)) {
        std::string Name = It->path().filename().string();
        std::error_code E2;
        // is_directory follows links, so links have to be ruled out separately.
        bool IsFolder = It->is_directory(E2) && !It->is_symlink(E2);
        (IsFolder ? Folders : Files).push_back(Name);
    }
    std::sort(Folders.begin(), Folders.end());
    std::sort(Files.begin(), Files.end());
}

// Returns true when anything was listed for this folder (a sub-folder or a file).
bool FilesListFilesIn(const std::string& Folder, const std::string& Mask, std::vector<std::string>& List,
                 bool WithEmptyFolders, bool IsTop) {
    std::vector<std::string> Folders, Files;
    FilesReadFolder(Folder, Folders, Files);
    // Any sub-folder keeps this folder from counting as empty, even when nothing below it fits the
    // mask.
    bool Any = !Folders.empty();
    for (const auto& F : Folders) FilesListFilesIn(Folder + F + "/", Mask, List, WithEmptyFolders, false);
    for (const auto& F : Files) {
        if (!FilesMaskMatches(Mask, F)) continue;
        List.push_back(Folder + F);
        Any = true;
    }
    // Listed with its trailing "/", by which a reader of the list can tell it from a file.
    if (!Any && WithEmptyFolders && !IsTop) List.push_back(Folder);
    return Any;
}

bool FilesCopyOneFile(const std::string& Source, const std::string& Target, bool Overwrite) {
    std::error_code Ec;
    // Looks at the link itself, so a link that points nowhere still counts as an existing target
    // and is not replaced unasked.
    if (fs::exists(fs::symlink_status(Target, Ec)) && !Overwrite) return false;
    // Copied beside the target and renamed over it, so that a failed copy never
    // leaves a half-written target.
    std::string Temporary = ExtractFilePath(Target) + ".~copy." + ExtractFileName(Target);
    // Clears what an interrupted copy may have left under this name, so that the copy does not
    // write through an old link.
    fs::remove(Temporary, Ec);
    if (!fs::copy_file(Source, Temporary, fs::copy_options::overwrite_existing, Ec)) {
        fs::remove(Temporary, Ec);
        return false;
    }
    // Source and target of the rename lie in the same folder, so the target is replaced in one
    // step.
    fs::rename(Temporary, Target, Ec);
    if (Ec) {
        std::error_code Ignored;
        fs::remove(Temporary, Ignored);
        return false;
    }
    return true;
}

bool FilesCopyOrMoveFolder(const std::string& Source, const std::string& Target, bool Overwrite, bool Move) {
    std::vector<std::string> Folders, Files;
    FilesReadFolder(Source, Folders, Files);   // listed first: what the copy creates is not copied again
    // Collects success without stopping: "&=" still makes each call, so one failure does not keep
    // the remaining entries from being handled.
    bool AllDone = CreateFolderTree(Target);
    for (const auto& F : Folders) {
        AllDone &= FilesCopyOrMoveFolder(Source + F + "/", Target + F + "/", Overwrite, Move);
        if (Move) {
            std::error_code Ec;
            fs::remove(Source + F, Ec);   // fails, as wanted, while anything stayed in it
        }
    }
    for (const auto& F : Files) {
        bool Copied = FilesCopyOneFile(Source + F, Target + F, Overwrite);
        AllDone &= Copied;
        // The source goes only once its copy is in place. When moving, the sub-folders are removed
        // by the loop above, while the Source folder itself stays.
        if (Move && Copied) {
            std::error_code Ec;
            fs::remove(Source + F, Ec);
        }
    }
    return AllDone;
}

// Days from 30 December 1899 to a civil date (proleptic Gregorian calendar).
int64_t FilesDaysSince1899(int Year, int Month, int Day) {
    // Days from 1 March of year 0, the standard civil-date algorithm.
    int64_t Y = Year - (Month <= 2 ? 1 : 0);
    // Shifted by 399 for negative years, because integer division truncates toward zero and the
    // era must round down.
    int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
    int64_t YearOfEra = Y - Era * 400;
    // Counting months from March puts the leap day at the end of the year. April is month 1 and
    // gives (153 + 2) / 5 = 31, the days of March before it.
    int64_t DayOfYear = (153 * (Month + (Month > 2 ? -3 : 9)) + 2) / 5 + Day - 1;
    int64_t DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
    // 719468 days lead from 1 March of year 0 to 1 January 1970, and 25569 from 30 December 1899
    // to that same day. For 1 January 1970 the sum is 719468, so the result is 25569.
    int64_t FromEpoch1970 = Era * 146097 + DayOfEra - 719468;
    return FromEpoch1970 + 25569;
}

TDateTime FilesToDateTime(const TLocalTime& T) {
    // The time of day is the fraction of a day: 18:00 adds 0.75.
    return double(FilesDaysSince1899(T.Year, T.Month, T.Day)) +
           (T.Hour * 3600000.0 + T.Minute * 60000.0 + T.Second * 1000.0 + T.Millisecond) / 86400000.0;
}

// A number with its digits grouped by three with a blank and Decimals places after
// the locale's separator.
std::string FilesGroupedNumber(double Value, int Decimals) {
    char Buffer[64];
    std::snprintf(Buffer, sizeof(Buffer), "%.*f", Decimals, Value);
    std::string Text(Buffer);
    std::string Fraction;
    if (auto Dot = Text.find('.'); Dot != std::string::npos) {
        Fraction = std::string(1, LocaleDecimalSeparator()) + Text.substr(Dot + 1);
        Text.resize(Dot);
    }
    // Taken off first so that the sign does not count as a digit when grouping.
    std::string Sign;
    if (!Text.empty() && Text[0] == '-') {
        Sign = "-";
        Text.erase(0, 1);
    }
    std::string Out;
    int Lead = int(Text.size()) % 3;
    for (size_t I = 0; I < Text.size(); ++I) {
        if (I > 0 && (int(I) - Lead) % 3 == 0) Out += ' ';
        Out += Text[I];
    }
    return Sign + Out + Fraction;
}

} // namespace

// ---------------------------------------------------------------------------

std::string ShellNormalizePath(const std::string& Path) {
    if (Path.empty()) return Path;
    std::error_code Ec;
    fs::path Absolute = fs::absolute(fs::path(Path), Ec);
    if (Ec) return Path;
    // Resolves links as far as the path exists and treats the rest as text, so a file that is yet
    // to be created can be normalised too.
    fs::path Normal = fs::weakly_canonical(Absolute, Ec);
    if (Ec) Normal = Absolute.lexically_normal();
    std::string Out = Normal.string();
    // A folder named with its trailing "/" keeps it, and only then.
    while (Out.size() > 1 && Out.back() == '/') Out.pop_back();
    if (Path.back() == '/' && Out != "/") Out += "/";
    return Out;
}

std::string AddTrailingBackslash(const std::string& Path) {
    // An empty path stays empty; a "/" added to it would name the root.
    if (Path.empty() || Path.back() == '/') return Path;
    return Path + "/";
}

std::string ExtractFilePath(const std::string& Path) {
    auto Slash = Path.rfind('/');
    return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

std::string ExtractFileName(const std::string& Path) {
    auto Slash = Path.rfind('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

std::string ExtractFileExt(const std::string& Path) {
    // The name is split off first, so that a dot in a folder does not count: "/a.b/c" has no
    // extension, and "x.tar.gz" has ".gz".
    std::string Name = ExtractFileName(Path);
    auto Dot = Name.rfind('.');
    return Dot == std::string::npos ? std::string() : Name.substr(Dot);
}

std::string RemoveFileExt(const std::string& Name) {
    std::string Ext = ExtractFileExt(Name);
    return Name.substr(0, Name.size() - Ext.size());
}

bool FileExists(const std::string& Path) {
    std::error_code Ec;
    return !Path.empty() && fs::is_regular_file(Path, Ec);
}

bool FolderExists(const std::string& Path) {
    std::error_code Ec;
    return !Path.empty() && fs::is_directory(Path, Ec);
}

// Several ids share a folder. The folder is created if need be, and an empty result means an
// unknown id or a folder that could not be had.
std::string GetShellFolderPath(int Id) {
    std::string Folder;
    switch (Id) {
    case 0: case 16: case 25: Folder = GetXdgUserFolder("DESKTOP", "Desktop"); break;
    case 2: case 23: Folder = GetXdgDataFolder() + "applications/"; break;
    case 5: Folder = GetXdgUserFolder("DOCUMENTS", "Documents"); break;
    case 39: Folder = GetXdgUserFolder("PICTURES", "Pictures"); break;
    case 26: case 35: Folder = GetXdgDataFolder(); break;
    default: return {};
    }
    return CreateFolderTree(Folder) ? Folder : std::string();
}

std::string GetDataFolder(int Kind) {
    if (Kind < 0 || Kind >= int(FilesDataFolderCache.size())) return {};
    // The reference stays good while the nested calls fill other slots, because the array does not
    // move.
    auto& Cached = FilesDataFolderCache[size_t(Kind)];
    if (!Cached) {
        std::string Folder = FilesWorkOutDataFolder(Kind);
        CreateFolderPrivate(Folder);
        // Kept from now on, so a later change of PortableMode or ProgramFolder has no effect until
        // ResetDataFolders.
        Cached = Folder;
    }
    return *Cached;
}

void ResetDataFolders() {
    for (auto& C : FilesDataFolderCache) C.reset();
    FilesTempFolderCache.reset();
    // Closing the file gives up the shared lock; the next GetTempFolder takes a new one.
    if (FilesTempFolderLockFd >= 0) CloseFileHandle(FilesTempFolderLockFd);
    FilesTempFolderLockFd = -1;
    FilesRemovableDriveCache.clear();
}

std::string GetCurrentFolder() {
    std::error_code Ec;
    std::string Current = fs::current_path(Ec).string();
    return Ec ? std::string() : AddTrailingBackslash(Current);
}

void PushCurrentFolder() { FilesSavedCurrentFolders.push_back(GetCurrentFolder()); }

void PopCurrentFolder() {
    // Calls pair up like a stack, and a surplus one does nothing. If the folder has gone
    // meanwhile, the current folder stays as it is and the entry is dropped all the same.
    if (FilesSavedCurrentFolders.empty()) return;
    std::error_code Ec;
    fs::current_path(FilesSavedCurrentFolders.back(), Ec);
    FilesSavedCurrentFolders.pop_back();
}

bool CreateFolderTree(const std::string& Path) {
    if (Path.empty()) return false;
    std::error_code Ec;
    fs::create_directories(Path, Ec);
    // Judged by what exists afterwards, because create_directories also returns false when the
    // folder was already there.
    return FolderExists(Path);
}

bool IsFolderEmpty(const std::string& Path) {
    std::error_code Ec;
    fs::directory_iterator It(Path, Ec);
    // A folder that cannot be opened counts as empty. RemoveEmptySubfolders can bear that, since
    // remove refuses a folder with contents.
    return Ec || It == fs::directory_iterator();
}

void SplitPathIntoFolders(const std::string& Path, std::vector<std::string>& List) {
    List.clear();
    // Only relative folder paths are split; others leave the list empty. The trailing "/"
    // guarantees that each search below finds one. "a/b//c/" gives a, b and c.
    if (Path.empty() || Path[0] == '/' || Path.back() != '/') return;
    size_t Start = 0;
    while (Start < Path.size()) {
        size_t Slash = Path.find('/', Start);
        if (Slash > Start) List.push_back(Path.substr(Start, Slash - Start));
        Start = Slash + 1;
    }
}

bool SameTextIgnoreCase(const std::string& A, const std::string& B) {
    // Equal bytes settle it without the conversion to upper case in the user's language.
    if (A.size() == B.size() && A == B) return true;
    uint16_t Lang = GetUserDefaultLangID();
    return UpperCaseInLanguage(Cp1252ToWide(A), Lang) == UpperCaseInLanguage(Cp1252ToWide(B), Lang);
}

std::string RemoveFileNameChars(const std::string& Text) {
    std::string Out;
    // strchr also finds the terminating zero of its list, so a zero byte needs the extra test to
    // be kept.
    for (char C : Text)
        if (!std::strchr("\"*/:<>?\\|", C) || C == 0) Out += C;
    return Out;
}

std::string MenuCaptionText(const std::string& Text) {
    // The blank keeps the caption from being the single "-" that stands for a separator line.
    if (Text == "-") return "- ";
    std::string Out;
    for (char C : Text) {
        Out += C;
        // Doubled so that the menu shows the sign instead of taking it as a shortcut mark: "R&D"
        // becomes "R&&D".
        if (C == '&') Out += '&';
    }
    return Out;
}

std::string ShortenPathToWidth(const std::string& Path, const TTextWidthFunc& TextWidth, int Width) {
    // True for a path that ends in "/". Such a path has no file name to fall back on and is shown
    // in full.
    bool IsFolderPath = ExtractFilePath(Path) == Path;
    bool FullPaths = (Options.General.Flags & 0x08) != 0;
    std::string Text = (FullPaths || IsFolderPath) ? Path : ExtractFileName(Path);
    if (TextWidth(Text) <= Width) return Text;

    // The head: everything up to and including the first run of separators.
    std::string Head;
    if (auto Slash = Text.find('/'); Slash != std::string::npos) {
        size_t End = Slash;
        while (End < Text.size() && Text[End] == '/') ++End;
        Head = Text.substr(0, End);
    }
    std::vector<std::string> Parts;
    std::string Rest = Text.substr(Head.size());
    bool TrailingSlash = !Rest.empty() && Rest.back() == '/';
    if (TrailingSlash) Rest.pop_back();
    // "<=" lets even an empty rest yield one empty part, so Parts.back() below is valid.
    for (size_t Start = 0; Start <= Rest.size();) {
        size_t Slash = Rest.find('/', Start);
        if (Slash == std::string::npos) Slash = Rest.size();
        Parts.push_back(Rest.substr(Start, Slash - Start));
        Start = Slash + 1;
    }

    int DotsAt = -1;   // where "..." stands among the folders once any was dropped
    int CutAt = -1;    // where "..." stands inside the last component once it was cut
    auto Compose = [&]() {
        std::string Out = Head;
        for (size_t I = 0; I < Parts.size(); ++I) {
            if (int(I) == DotsAt) Out += ".../";
            if (int(I) == int(Parts.size()) - 1 && CutAt >= 0)
                Out += Parts[I].substr(0, size_t(CutAt)) + "..." + Parts[I].substr(size_t(CutAt));
            else
                Out += Parts[I];
            if (I + 1 < Parts.size()) Out += "/";
        }
        if (TrailingSlash) Out += "/";
        return Out;
    };
    // Folders go from the second one on, and the first goes last. "/a/b/c/d.txt" becomes
    // "/a/.../c/d.txt", then "/a/.../d.txt" and at last "/.../d.txt", stopping as soon as it fits.
    while (Parts.size() > 1 && TextWidth(Compose()) > Width) {
        if (Parts.size() == 2) {
            Parts.erase(Parts.begin());
            DotsAt = 0;
        } else {
            Parts.erase(Parts.begin() + 1);
            DotsAt = 1;
        }
    }
    std::string& Name = Parts.back();
    std::string Original = Name;
    // Takes single bytes from the middle until the text fits or ten are left: "abcdefghijkl" ends
    // at the latest as "abcde...hijkl". The result can therefore still be wider than Width.
    while (Original.size() >= 11 && TextWidth(Compose()) > Width) {
        Original.erase(Original.size() / 2, 1);
        Name = Original;
        CutAt = int(Original.size() / 2);
    }
    return Compose();
}

// ---------------------------------------------------------------------------

std::string DriveOf(const std::string& Path) { return MountPointOf(ShellNormalizePath(Path)); }

int GetDriveTypeOf(const std::string& Path) { return VolumeKindOf(ShellNormalizePath(Path)); }

bool IsRemovableDrive(const std::string& Path) {
    // Cached by mount point, so paths on the same volume share one query. The answer holds until
    // the cache is cleared.
    std::string Drive = DriveOf(Path);
    auto It = FilesRemovableDriveCache.find(Drive);
    if (It != FilesRemovableDriveCache.end()) return It->second;
    bool Removable = FilesRemovableQuery ? FilesRemovableQuery(Drive) : QueryRemovableVolume(Drive);
    FilesRemovableDriveCache[Drive] = Removable;
    return Removable;
}

std::vector<std::string>& RemovableMediaRoots() {
    static std::vector<std::string> Roots = {"/media/", "/run/media/"};
    // Handed out by reference, so a caller can change the list for the whole program.
    return Roots;
}

bool IsOnRemovableMedia(const std::string& Path) {
    // The path must go on after the root, so a root itself does not match. The "/" at the end of
    // the built-in roots keeps names that merely start alike from matching.
    for (const std::string& Root : RemovableMediaRoots())
        if (!Root.empty() && Path.size() > Root.size() && Path.compare(0, Root.size(), Root) == 0) return true;
    return IsRemovableDrive(Path);
}

void SetRemovableDriveQuery(TRemovableQuery Query) {
    FilesRemovableQuery = Query;
    // Answers from the previous query must not outlive it.
    FilesRemovableDriveCache.clear();
}

bool DetectPortableMode(const std::string& ProgramFolder) {
    if (ProgramFolder.empty()) return false;
    return FileExists(AddTrailingBackslash(ProgramFolder) + "Quenvale.ini") || IsRemovableDrive(ProgramFolder);
}

int64_t ClusterSize(const std::string& Folder) { return VolumeClusterSize(Folder.empty() ? "." : Folder); }

// ---------------------------------------------------------------------------

int64_t GetFileSizeByName(const std::string& Name) {
    std::error_code Ec;
    auto Size = fs::file_size(Name, Ec);
    return Ec ? -1 : int64_t(Size);
}

int64_t FileSizeOnDisk(const std::string& Name) {
    int64_t Size = GetFileSizeByName(Name);
    if (Size < 0) return Size;
    int64_t Cluster = ClusterSize(ExtractFilePath(ShellNormalizePath(Name)));
    // Rounds up to whole clusters: 5000 bytes in clusters of 4096 take 8192, and an empty file
    // takes none. The cluster size must be above zero.
    return (Size + Cluster - 1) / Cluster * Cluster;
}

bool SameFileBytes(const std::string& A, const std::string& B) {
    TMemory First, Second;
    try {
        First.LoadFromFile(A);
        Second.LoadFromFile(B);
    } catch (const Exception&) {
        return false;
    }
    // The second file may be shorter: never read past its end.
    if (Second.Size < First.Size) return false;
    // Compares as many bytes as the first file has, so a longer second file that begins the same
    // way passes. SameFileContents requires equal sizes beforehand.
    return First.Size == 0 || std::memcmp(First.Data, Second.Data, size_t(First.Size)) == 0;
}

bool SameFileContents(const std::string& A, const std::string& B) {
    int64_t SizeA = GetFileSizeByName(A);
    // The sizes settle most differences without reading either file, and a missing first file
    // gives -1 and so false.
    return SizeA >= 0 && SizeA == GetFileSizeByName(B) && SameFileBytes(A, B);
}

void SaveTextToFile(const std::string& Name, const std::string& Text) {
    TMemory M;
    M.AssignText(Text);
    M.SaveToFile(Name);
}

bool RewindFile(int Handle) { return RewindFileHandle(Handle); }

TDateTime GetFileTimeLocal(const std::string& Name, bool Modified) {
    TLocalTime T;
    // A file whose time cannot be read gets the present moment.
    if (!GetFileTimeLocalParts(Name, Modified, T)) return NowLocal();
    // File dates keep two-second steps, as the file lists show them.
    T.Second &= ~1;
    T.Millisecond = 0;
    return FilesToDateTime(T);
}

TDateTime NowLocal() { return FilesToDateTime(GetLocalNow()); }

int64_t DateTimeToSeconds(TDateTime Value) {
    // 693594 days lie between day 1 of the calendar (1 January of year 1) and
    // 30 December 1899.
    double Days = std::floor(Value);
    // Rounded to milliseconds before the seconds are cut, so that a fraction stored slightly too
    // low does not lose a second. A fraction of 0.75 gives 64800000 milliseconds, or 64800
    // seconds.
    int64_t Milliseconds = int64_t(std::llround((Value - Days) * 86400000.0));
    return (int64_t(Days) + 693594) * 86400 + Milliseconds / 1000;
}

std::string FormatFileSize(int64_t Bytes) {
    // The limits in turn: 65534 is still shown in bytes, 65535 gives "64 KB", 2097152 is a whole
    // "2 MB", 3000000 gives "2 930 KB", and from 16777215 on there are megabytes with two
    // decimals.
    if (Bytes < 65535) return FilesGroupedNumber(double(Bytes), 0) + " bytes";
    if (Bytes >= 16777215) return FilesGroupedNumber(double(Bytes) / 1048576.0, 2) + " MB";
    if (Bytes % 1048576 == 0) return FilesGroupedNumber(double(Bytes / 1048576), 0) + " MB";
    return FilesGroupedNumber(std::round(double(Bytes) / 1024.0), 0) + " KB";
}

std::string FormatFileSizeByName(const std::string& Name) { return FormatFileSize(GetFileSizeByName(Name)); }

std::string FormatFolderSize(const std::string& Folder) { return FormatFileSize(FolderSizeOnDisk(Folder)); }

// ---------------------------------------------------------------------------

void ListFilesInTree(const std::string& Folder, const std::string& Mask, std::vector<std::string>& List,
                     bool WithEmptyFolders) {
    FilesListFilesIn(AddTrailingBackslash(Folder), Mask, List, WithEmptyFolders, true);
}

void ListTreeEntries(const std::string& Folder, std::vector<std::string>& List) {
    std::string Top = AddTrailingBackslash(Folder);
    std::vector<std::string> Folders, Files;
    FilesReadFolder(Top, Folders, Files);
    for (const auto& F : Folders) {
        // A folder comes before its contents, so a reader of the list can create folders in the
        // order given.
        List.push_back(Top + F + "/");
        ListTreeEntries(Top + F + "/", List);
    }
    for (const auto& F : Files) List.push_back(Top + F);
}

int64_t FolderSizeOnDisk(const std::string& Folder) {
    std::vector<std::string> Files;
    ListFilesInTree(Folder, "*.*", Files, false);
    int64_t Cluster = ClusterSize(Folder);
    int64_t Total = 0;
    for (const auto& F : Files) {
        int64_t Size = GetFileSizeByName(F);
        // Each file is rounded up by itself. Empty files and those that cannot be measured add
        // nothing.
        if (Size > 0) Total += (Size + Cluster - 1) / Cluster * Cluster;
    }
    return Total;
}

void RemoveEmptySubfolders(const std::string& Folder) {
    std::vector<std::string> Folders, Files;
    std::string Top = AddTrailingBackslash(Folder);
    FilesReadFolder(Top, Folders, Files);
    for (const auto& F : Folders) {
        std::error_code Ec;
        // Looks one level deep: a sub-folder that holds just an empty folder stays.
        if (IsFolderEmpty(Top + F)) fs::remove(Top + F, Ec);
    }
}

void DeleteFolderTree(const std::string& Folder) {
    if (Folder.empty()) return;
    std::error_code Ec;
    // remove_all removes links themselves, never what they point to.
    fs::remove_all(Folder, Ec);
}

bool DeleteToRecycleBin(const std::string& Path) { return MoveToTrash(Path); }

bool BrowseForFolder(const std::string& Title, std::string& Folder) {
    std::string Chosen;
    // Folder changes only when the user has chosen; otherwise it keeps its old value.
    if (!ChooseFolderDialog(Title, ExtractFilePath(AddTrailingBackslash(Folder)), Chosen)) return false;
    Folder = AddTrailingBackslash(Chosen);
    return true;
}

bool CopyOrMoveTree(const std::string& Source, const std::string& Target, bool Overwrite, bool Move) {
    if (!FolderExists(Source) || Target.empty()) return false;
    // Both sides are normalised so that links and ".." cannot hide that one lies in the other. The
    // trailing "/" keeps "/a/bc" from counting as part of "/a/b".
    std::string From = AddTrailingBackslash(ShellNormalizePath(Source));
    std::string To = AddTrailingBackslash(ShellNormalizePath(Target));
    // Copying a folder into itself would walk into its own copy.
    if (To.rfind(From, 0) == 0) return false;
    return FilesCopyOrMoveFolder(From, To, Overwrite, Move);
}

// ---------------------------------------------------------------------------

std::string GetTempFolder() {
    if (FilesTempFolderCache) return *FilesTempFolderCache;
    std::string Folder;
    // Portable mode keeps temporary files below data folder 3, otherwise a private folder is made
    // in the system's temporary folder. If that fails, the place below data folder 3 is used after
    // all.
    if (PortableMode) {
        Folder = GetDataFolder(3) + "Temp/";
        if (!CreateFolderPrivate(Folder)) Folder.clear();
    } else {
        std::string Base = ShellNormalizePath(GetSystemTempPath());
        if (!Base.empty()) Folder = MakePrivateFolderIn(Base);
    }
    if (Folder.empty() || !FolderExists(Folder)) {
        Folder = GetDataFolder(3) + "Temp/";
        CreateFolderPrivate(Folder);
    }
    Folder = AddTrailingBackslash(Folder);
    // Every running copy holds this lock shared; DeleteTempFiles clears the folder
    // only when it can hold it alone.
    FilesTempFolderLockFd = AcquireSharedFileLock(Folder + ".running");
    // While this is set, neither the folder nor the lock is asked for again; ResetDataFolders
    // clears both together.
    FilesTempFolderCache = Folder;
    return Folder;
}

namespace {

std::string FilesMakeTempName(const char* Prefix, const std::string& Suffix) {
    std::string Folder = GetTempFolder();
    while (true) {
        std::string Name = Folder + Prefix + std::to_string(FilesTempNameCounter++) + Suffix;
        // Creating the file reserves the name against other programs. On success the caller gets
        // an empty file that already exists.
        TExclusiveCreate R = CreateFileExclusive(Name);
        // A folder we cannot write to makes every name fail; the caller then fails on
        // the name it gets and says so.
        if (R != TExclusiveCreate::NameTaken) return Name;
    }
}

} // namespace

std::string MakeTempFileName(const std::string& Suffix) { return FilesMakeTempName("~Qvl", Suffix); }

std::string MakeTempFileNamePlain(const std::string& Suffix) { return FilesMakeTempName("Qvl", Suffix); }

std::string MakeTempFileNameExt(int Kind) {
    // A kind outside the table falls back to the first extension.
    if (Kind < 0 || Kind >= int(TempFileExtensions.size())) Kind = 0;
    return MakeTempFileName(std::string(".") + TempFileExtensions[size_t(Kind)]);
}

std::string CreateTempFolder() {
    std::string Folder = GetTempFolder();
    // Starts from 0 on each call and takes the first free number. Only a taken name leads to
    // another try; any other failure ends the search with an empty result.
    for (int N = 0;; ++N) {
        std::string Name = Folder + "~Qvl" + std::to_string(N);
        TExclusiveCreate R = CreateFolderExclusive(Name);
        if (R == TExclusiveCreate::Created) return Name + "/";
        if (R == TExclusiveCreate::Failed) return {};
    }
}

bool CanUseTempFile(const std::string& Name) {
    std::string Path = GetTempFolder() + Name;
    int Handle = OpenFileHandle(Path, false);
    // A file that exists and opens is left untouched. Otherwise a trial file is made and removed;
    // if the name is taken by something that would not open, the answer is false.
    if (Handle != InvalidFileHandle) {
        CloseFileHandle(Handle);
        return true;
    }
    if (CreateFileExclusive(Path) != TExclusiveCreate::Created) return false;
    std::error_code Ec;
    fs::remove(Path, Ec);
    return true;
}

std::string MakeGuidName() {
    try {
        std::random_device Random;
        uint8_t B[16];
        for (int I = 0; I < 16; I += 4) {
            uint32_t R = Random();
            std::memcpy(B + I, &R, 4);
        }
        // The upper four bits are replaced and the lower four stay random: 0x9C becomes 0x4C.
        B[6] = uint8_t((B[6] & 0x0F) | 0x40);   // version 4: random
        B[8] = uint8_t((B[8] & 0x3F) | 0x80);   // the standard variant
        char Out[40];
        std::snprintf(Out, sizeof(Out), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", B[0],
                      B[1], B[2], B[3], B[4], B[5], B[6], B[7], B[8], B[9], B[10], B[11], B[12], B[13], B[14], B[15]);
        return Out;
    } catch (const std::exception&) {
        // Without a random source the name is the local time in whole seconds, so it has another
        // form and repeats within the same second.
        TLocalTime T = GetLocalNow();
        char Out[40];
        std::snprintf(Out, sizeof(Out), "%d-%.2d-%.2dT%.2d:%.2d:%.2d", T.Year, T.Month, T.Day, T.Hour, T.Minute,
                      T.Second);
        return Out;
    }
}

void DeleteTempFiles() {
    // Asked for first because this call also takes the shared lock that the next line tries to
    // make exclusive.
    std::string Folder = GetTempFolder();
    if (!TryExclusiveFileLock(FilesTempFolderLockFd)) return;   // another copy still runs
    std::vector<std::string> Folders, Files;
    FilesReadFolder(Folder, Folders, Files);
    std::error_code Ec;
    // The prefix limits the clean-up to names from MakeTempFileName and CreateTempFolder; those
    // from MakeTempFileNamePlain lack the "~" and stay.
    for (const auto& F : Folders)
        if (F.rfind("~Qvl", 0) == 0) DeleteFolderTree(Folder + F);
    for (const auto& F : Files)
        if (F.rfind("~Qvl", 0) == 0) fs::remove(Folder + F, Ec);
    fs::remove(Folder + "Quenvale Word Processor Setup.exe", Ec);
    // Back to a shared lock, so that other copies can join while this one still marks the folder
    // as in use.
    DowngradeFileLock(FilesTempFolderLockFd);
}

} // namespace qv
