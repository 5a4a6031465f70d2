// qdx: the Quenvale Word Processor.
#include "foundation/Constants.h"
#include "platform/Application.h"
#include "platform/HeapUsage.h"
#include "shell/Main.h"

#include <string>
#include <vector>

// Prepares the heap, program location and application before RunProgram gets the arguments after
// the program name, and holds its result as the exit code through shutdown.
int main(int argc, char** argv) {
    using namespace qv;
    KeepHeapForReuse();
    InitProgramLocation(argc > 0 ? argv[0] : "qdx");
    EnsureApplication(argc, argv);
    std::vector<std::string> Args(argv + 1, argv + argc);
    const int Code = RunProgram(Args);
    if (LeaveMemoryToProcessAtExit()) LeaveApplicationToProcess();
    return Code;
}
