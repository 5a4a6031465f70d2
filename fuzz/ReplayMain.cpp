// Replays a fuzz target's corpus as an ordinary test: every file in the folders
// named on the command line is fed to LLVMFuzzerTestOneInput once. A crash or a
// sanitizer report fails the test.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

int main(int argc, char** argv) {
    int Count = 0;
    for (int I = 1; I < argc; ++I) {
        std::filesystem::path Root(argv[I]);
        if (!std::filesystem::exists(Root)) {
            std::fprintf(stderr, "no corpus at %s\n", argv[I]);
            return 1;
        }
        for (const auto& Entry : std::filesystem::recursive_directory_iterator(Root)) {
            if (!Entry.is_regular_file()) continue;
            std::ifstream In(Entry.path(), std::ios::binary);
            std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(Bytes.data(), Bytes.size());
            ++Count;
        }
    }
    std::printf("replayed %d inputs\n", Count);
    return 0;
}
