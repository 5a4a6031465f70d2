/*
 * Finds libhunspell in the system folders at run time and forwards the dictionary calls to it
 * through function pointers. A successful load fills one shared table under the lock, and the
 * wrappers call through that table. The load therefore has to come first: until then opening gives
 * nullptr, a check gives false and suggestions are empty. A name override, also kept under the
 * lock, changes which files the next load tries.
 */
#include "platform/Hunspell.h"

#include <dlfcn.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace qv {

namespace {

using TCreate = void* (*)(const char* Aff, const char* Dic);
using TDestroy = void (*)(void* Handle);
using TSpell = int (*)(void* Handle, const char* Word);
using TSuggest = int (*)(void* Handle, char*** List, const char* Word);
using TFreeList = void (*)(void* Handle, char*** List, int Count);

// Module doubles as the "usable" mark: loading stores a table here only when all five pointers
// were found, so the wrappers test Module alone.
struct THunspellLibrary {
    void* Module = nullptr;
    TCreate Create = nullptr;
    TDestroy Destroy = nullptr;
    TSpell Spell = nullptr;
    TSuggest Suggest = nullptr;
    TFreeList FreeList = nullptr;
};

THunspellLibrary HunspellLib;
std::mutex LibraryLock;
// Unset means the default names. A set but empty list is different: it gives the loader nothing to
// try, so loading fails.
std::optional<std::vector<std::string>> NamesOverride;

const std::vector<std::string>& DefaultNames() {
    static const std::vector<std::string> Names{"libhunspell-1.7.so.0", "libhunspell-1.6.so.0"};
    return Names;
}

// The system's library folders: only root may write to them.
const std::vector<std::string>& SystemFolders() {
    static const std::vector<std::string> Folders{
#if defined(__x86_64__)
        "/usr/lib/x86_64-linux-gnu/", "/lib/x86_64-linux-gnu/",
#elif defined(__aarch64__)
        "/usr/lib/aarch64-linux-gnu/", "/lib/aarch64-linux-gnu/",
#endif
        "/usr/lib64/", "/usr/lib/", "/lib64/", "/lib/"};
    return Folders;
}

// A file owned by root that nobody else may change, in a folder of the same kind.
bool OwnedBySystem(const std::string& Path) {
    // stat follows links, so for a library name that is a link the owner and mode judged are those
    // of the file it leads to.
    struct stat S {};
    if (stat(Path.c_str(), &S) != 0 || !S_ISREG(S.st_mode)) return false;
    if (S.st_uid != 0 || (S.st_mode & (S_IWGRP | S_IWOTH))) return false;
    // Keeps the final slash: "/usr/lib64/libhunspell-1.7.so.0" gives "/usr/lib64/".
    const std::string Folder = Path.substr(0, Path.rfind('/') + 1);
    struct stat F {};
    return stat(Folder.c_str(), &F) == 0 && F.st_uid == 0 && !(F.st_mode & (S_IWGRP | S_IWOTH));
}

template <class T> T Symbol(void* Module, const char* Name) { return reinterpret_cast<T>(dlsym(Module, Name)); }

} // namespace

bool LoadHunspellLibrary() {
    std::lock_guard Guard(LibraryLock);
    if (HunspellLib.Module) return true;
    const std::vector<std::string>& Names = NamesOverride ? *NamesOverride : DefaultNames();
    // Names are the outer loop, so a 1.7 library in the last folder still wins over a 1.6 one in
    // the first.
    for (const std::string& Name : Names) {
        for (const std::string& Folder : SystemFolders()) {
            const std::string Path = Folder + Name;
            if (!OwnedBySystem(Path)) continue;
            // RTLD_NOW makes a library with unresolved functions fail here, where the next
            // candidate can be tried, instead of at a later call.
            void* Module = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!Module) continue;
            THunspellLibrary L;
            L.Module = Module;
            L.Create = Symbol<TCreate>(Module, "Hunspell_create");
            L.Destroy = Symbol<TDestroy>(Module, "Hunspell_destroy");
            L.Spell = Symbol<TSpell>(Module, "Hunspell_spell");
            L.Suggest = Symbol<TSuggest>(Module, "Hunspell_suggest");
            L.FreeList = Symbol<TFreeList>(Module, "Hunspell_free_list");
            if (L.Create && L.Destroy && L.Spell && L.Suggest && L.FreeList) {
                HunspellLib = L;
                return true;
            }
            dlclose(Module);
        }
    }
    return false;
}

bool HunspellLibraryLoaded() {
    std::lock_guard Guard(LibraryLock);
    return HunspellLib.Module != nullptr;
}

THunspellHandle HunspellInitialize(const std::string& AffPath, const std::string& DicPath) {
    if (!HunspellLib.Module) return nullptr;
    return HunspellLib.Create(AffPath.c_str(), DicPath.c_str());
}

void HunspellUninitialize(THunspellHandle Handle) {
    if (HunspellLib.Module && Handle) HunspellLib.Destroy(Handle);
}

bool HunspellSpell(THunspellHandle Handle, const std::string& Word) {
    // False means "misspelled" as well as "no engine or no dictionary"; a caller that must tell
    // them apart checks the handle first.
    if (!HunspellLib.Module || !Handle) return false;
    return HunspellLib.Spell(Handle, Word.c_str()) != 0;
}

std::vector<std::string> HunspellSuggest(THunspellHandle Handle, const std::string& Word) {
    std::vector<std::string> Out;
    if (!HunspellLib.Module || !Handle) return Out;
    char** List = nullptr;
    const int Count = HunspellLib.Suggest(Handle, &List, Word.c_str());
    for (int I = 0; I < Count && List; ++I)
        if (List[I]) Out.emplace_back(List[I]);
    // Freed with the count it gave, also when that is 0 or less.
    HunspellLib.FreeList(Handle, &List, Count);
    return Out;
}

void SetHunspellLibraryNames(const std::vector<std::string>* Names) {
    std::lock_guard Guard(LibraryLock);
    if (Names) NamesOverride = *Names;
    else NamesOverride.reset();
}

// Close dictionary handles before this. Afterwards HunspellUninitialize does nothing, as the
// engine's destroy function is gone with the table.
void UnloadHunspellLibrary() {
    std::lock_guard Guard(LibraryLock);
    if (HunspellLib.Module) dlclose(HunspellLib.Module);
    HunspellLib = THunspellLibrary{};
}

} // namespace qv
