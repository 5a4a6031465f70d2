// AutoCorrect pair files as the options dialog loads them: the lines read, the
// pairs put in a language's list, sorted, indexed and written back.
#include "proofing/Autocorrect.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
    qv::TPairFileResult Result;
    qv::TAutocorrectLangOptions Options(9, nullptr);
    Options.Pairs = qv::ReadPairFileText(Bytes, Result);
    Options.RebuildPairIndex();
    for (int32_t I = 0; I < int32_t(Options.Pairs.size()); ++I) Options.GetPair(I);
    if (!Options.Pairs.empty()) Options.IndexOfReplace(Options.GetPair(0).Replace);
    qv::PairFileText(Options);
    return 0;
}
