// The command line split at NUL bytes into arguments, parsed as at start-up.
#include "foundation/Constants.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::vector<std::string> Args(1);
    for (size_t I = 0; I < Size; ++I) {
        if (Data[I] == 0) Args.emplace_back();
        else Args.back() += char(Data[I]);
    }
    qv::InitConstants(Args);
    for (uint8_t S = 0; S < qv::clsCount; ++S) qv::CommandLineSwitchValue(S, "");
    return 0;
}
