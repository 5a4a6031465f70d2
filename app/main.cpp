// qdx: the Quenvale Word Processor. Until the main window is built, the program
// reads its command line as the full program will, says what it understood, and
// stops.
#include "foundation/Constants.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace qv;
    std::vector<std::string> Args(argv + 1, argv + argc);
    InitProgramLocation(argc > 0 ? argv[0] : "qdx");
    InitConstants(Args);

    std::printf("Quenvale Word Processor (%s)\n", ProgramFileName.c_str());
    std::printf("Portable copy: %s\n", PortableMode ? "yes" : "no");
    for (uint8_t S = 0; S < clsCount; ++S) {
        if (!HasCommandLineSwitch(S)) continue;
        std::printf("Switch %u: %s (%s)", unsigned(S), CommandLineSwitches[S].Long, CommandLineSwitches[S].Short);
        if (SwitchTakesValue(S)) std::printf(" = \"%s\"", CommandLineSwitchValue(S, "").c_str());
        std::printf("\n");
    }
    for (const auto& F : CommandLineFiles) std::printf("Document: %s\n", F.c_str());
    std::printf("Command-line mode: %d\n", CommandLineMode);
    std::printf("The main window is not built yet.\n");
    return 0;
}
