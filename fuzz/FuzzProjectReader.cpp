// Document project files: the bytes decoded, checked for control bytes, and
// split into the lines a project opens.
#include "shell/DocProject.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Text = qv::DecodeProjectBytes(std::string(reinterpret_cast<const char*>(Data), Size));
    if (qv::ProjectTextHasControlBytes(Text)) return 0;
    const auto Lines = qv::ParseProjectText(Text, "/home/user/Projects/p.qdpr");
    if (Lines.size() > size_t(qv::ProjectLineLimit)) std::abort();
    for (const auto& Line : Lines)
        if (Line.Path.empty()) std::abort();
    return 0;
}
