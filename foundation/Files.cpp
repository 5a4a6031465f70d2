#include "foundation/Files.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv {

namespace {

// Lexical clean-up of an absolute path: repeated slashes, "." and ".." go.
std::string CleanAbsolute(const std::string& Path) {
    std::vector<std::string> Parts;
    size_t I = 0;
    while (I <= Path.size()) {
        size_t J = Path.find('/', I);
        if (J == std::string::npos) J = Path.size();
        std::string Part = Path.substr(I, J - I);
        if (Part == "..") {
            if (!Parts.empty()) Parts.pop_back();
        } else if (!Part.empty() && Part != ".") {
            Parts.push_back(Part);
        }
        I = J + 1;
    }
    std::string Out;
    for (const auto& P : Parts) Out += "/" + P;
    if (Out.empty()) Out = "/";
    if (Path.size() > 1 && Path.back() == '/' && Out != "/") Out += "/";
    return Out;
}

} // namespace

std::string ShellNormalizePath(const std::string& Path) {
    if (Path.empty()) return Path;
    std::string Absolute = Path;
    if (Path[0] != '/') {
        char Cwd[PATH_MAX];
        if (!::getcwd(Cwd, sizeof(Cwd))) return Path;
        Absolute = std::string(Cwd) + "/" + Path;
    }
    if (char* Real = ::realpath(Absolute.c_str(), nullptr)) {
        std::string Out(Real);
        std::free(Real);
        if (Path.back() == '/' && Out != "/") Out += "/";
        return Out;
    }
    return CleanAbsolute(Absolute);
}

std::string AddTrailingBackslash(const std::string& Path) {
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

bool FileExists(const std::string& Path) {
    struct stat St {};
    return ::stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

bool FolderExists(const std::string& Path) {
    struct stat St {};
    return !Path.empty() && ::stat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

std::string DriveOf(const std::string& Path) {
    std::string Current = ShellNormalizePath(Path);
    struct stat St {};
    // Walk up to the nearest existing folder first.
    while (Current.size() > 1 && ::stat(Current.c_str(), &St) != 0) {
        if (Current.back() == '/') Current.pop_back();
        Current = ExtractFilePath(Current);
    }
    if (::stat(Current.c_str(), &St) != 0) return "/";
    dev_t Device = St.st_dev;
    if (Current.size() > 1 && Current.back() == '/') Current.pop_back();
    while (Current.size() > 1) {
        std::string Parent = ExtractFilePath(Current);
        if (Parent.size() > 1) Parent.pop_back();
        if (Parent.empty()) Parent = "/";
        struct stat Up {};
        if (::stat(Parent.c_str(), &Up) != 0 || Up.st_dev != Device) break;
        Current = Parent;
    }
    return AddTrailingBackslash(Current);
}

bool DetectPortableMode(const std::string& ProgramFolder) {
    return !ProgramFolder.empty() && FileExists(AddTrailingBackslash(ProgramFolder) + "Quenvale.ini");
}

} // namespace qv

#include "foundation/Constants.h"

#include <array>
#include <fstream>
#include <optional>

namespace qv {

namespace {

std::array<std::optional<std::string>, 6> DataFolderCache;

std::string EnvOr(const char* Name, const std::string& Fallback) {
    const char* V = std::getenv(Name);
    return (V && *V && V[0] == '/') ? std::string(V) : Fallback;
}

std::string HomeFolder() {
    std::string Home = EnvOr("HOME", "/tmp");
    while (Home.size() > 1 && Home.back() == '/') Home.pop_back();
    return Home;
}

// The user's documents folder, as the desktop's user-dirs file names it.
std::string DocumentsFolder() {
    std::string Config = EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config");
    std::ifstream In(Config + "/user-dirs.dirs");
    std::string Line;
    while (std::getline(In, Line)) {
        const std::string Key = "XDG_DOCUMENTS_DIR=\"";
        if (Line.rfind(Key, 0) != 0) continue;
        std::string Value = Line.substr(Key.size());
        if (auto Quote = Value.find('"'); Quote != std::string::npos) Value.resize(Quote);
        if (Value.rfind("$HOME", 0) == 0) Value = HomeFolder() + Value.substr(5);
        if (!Value.empty() && Value[0] == '/') return Value;
    }
    return HomeFolder() + "/Documents";
}

void MakeFolderTree(const std::string& Path) {
    std::string Current;
    for (size_t I = 1; I <= Path.size(); ++I) {
        if (I == Path.size() || Path[I] == '/') {
            Current = Path.substr(0, I);
            if (!Current.empty()) ::mkdir(Current.c_str(), 0700);
        }
    }
}

std::string WorkOutDataFolder(int Kind) {
    if (PortableMode && (Kind == 0 || Kind == 3 || Kind == 4)) return AddTrailingBackslash(ProgramFolder);
    switch (Kind) {
    case 0: return EnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share") + "/Quenvale/Shared/";
    case 1: return GetDataFolder(0) + "Hidden/";
    case 2: return GetDataFolder(0) + "Public/";
    case 3: return EnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share") + "/Quenvale/";
    case 4: return AddTrailingBackslash(DocumentsFolder()) + "Quenvale/";
    case 5: return GetDataFolder(4) + "Spellcheck/";
    default: return {};
    }
}

} // namespace

std::string GetDataFolder(int Kind) {
    if (Kind < 0 || Kind >= int(DataFolderCache.size())) return {};
    auto& Cached = DataFolderCache[size_t(Kind)];
    if (!Cached) {
        std::string Folder = WorkOutDataFolder(Kind);
        MakeFolderTree(Folder);
        Cached = Folder;
    }
    return *Cached;
}

void ResetDataFolders() {
    for (auto& C : DataFolderCache) C.reset();
}

} // namespace qv
