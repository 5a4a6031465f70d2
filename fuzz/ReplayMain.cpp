// Replays fuzz targets' corpora as ordinary tests. Every target is linked into
// this one program (each under its own entry name, see the build file), and
// `replay_fuzz TARGET FOLDER...` feeds every file of the folders to that target
// once. A crash or a sanitizer report fails the test, and so does a corpus with
// nothing in it: a replay of no input proves nothing.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TARGET CORPUS_FOLDER...\n", argv[0]);
        return 2;
    }
    TFuzzEntry Entry = nullptr;
    for (size_t I = 0; I < FuzzTargetCount; ++I)
        if (std::strcmp(FuzzTargets[I].Name, argv[1]) == 0) Entry = FuzzTargets[I].Entry;
    if (!Entry) {
        std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
        return 2;
    }
    int Count = 0;
    for (int I = 2; I < argc; ++I) {
        std::filesystem::path Root(argv[I]);
        if (!std::filesystem::is_directory(Root)) {
            std::fprintf(stderr, "no corpus at %s\n", argv[I]);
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
        std::fprintf(stderr, "the corpus of %s holds no input\n", argv[1]);
        return 1;
    }
    std::printf("replayed %d inputs\n", Count);
    return 0;
}
