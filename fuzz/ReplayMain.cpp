// Replays fuzz targets' corpora as ordinary tests. Every target is linked into
// this one program (each under its own entry name, see the build file), and
// `replay_fuzz TARGET FOLDER...` feeds every file of the folders to that target
// once. `replay_fuzz --corpora ROOT TARGET...` replays ROOT/TARGET for each target
// in turn, in one process: a sanitized start costs more than most corpora, so the
// cheap ones share a start (each target's name is printed before its replay, so
// a crash's log names it). A crash or a sanitizer report fails the test, and so
// does a corpus with nothing in it: a replay of no input proves nothing.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// fontconfig loses a block while it parses its configuration; not ours to fix.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

using TFuzzEntry = int (*)(const uint8_t* Data, size_t Size);
struct TFuzzTarget {
    const char* Name;
    TFuzzEntry Entry;
};
// Made by the build from the list of targets.
extern const TFuzzTarget FuzzTargets[];
extern const size_t FuzzTargetCount;

namespace {

TFuzzEntry FindTarget(const char* Name) {
    for (size_t I = 0; I < FuzzTargetCount; ++I)
        if (std::strcmp(FuzzTargets[I].Name, Name) == 0) return FuzzTargets[I].Entry;
    std::fprintf(stderr, "no fuzz target named %s\n", Name);
    return nullptr;
}

// Feeds every file under the folders to the target; 0 when at least one was fed.
int Replay(const char* Name, const std::vector<std::string>& Folders) {
    TFuzzEntry Entry = FindTarget(Name);
    if (!Entry) return 2;
    std::fprintf(stderr, "replaying %s\n", Name);
    int Count = 0;
    for (const std::string& Folder : Folders) {
        std::filesystem::path Root(Folder);
        if (!std::filesystem::is_directory(Root)) {
            std::fprintf(stderr, "no corpus at %s\n", Folder.c_str());
            return 1;
        }
        for (const auto& Item : std::filesystem::recursive_directory_iterator(Root)) {
            if (!Item.is_regular_file()) continue;
            std::ifstream In(Item.path(), std::ios::binary);
            std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
            Entry(Bytes.data(), Bytes.size());
            ++Count;
        }
    }
    if (Count == 0) {
        std::fprintf(stderr, "the corpus of %s holds no input\n", Name);
        return 1;
    }
    std::printf("%s: replayed %d inputs\n", Name, Count);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--corpora") == 0) {
        const std::string Root = argv[2];
        for (int I = 3; I < argc; ++I)
            if (int Status = Replay(argv[I], {Root + "/" + argv[I]}); Status != 0) return Status;
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TARGET CORPUS_FOLDER... | --corpora ROOT TARGET...\n", argv[0]);
        return 2;
    }
    return Replay(argv[1], std::vector<std::string>(argv + 2, argv + argc));
}
