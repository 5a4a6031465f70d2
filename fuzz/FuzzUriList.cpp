// A file list dropped on a document window by another program.
#include "layout/DocDrop.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qv::ParseUriList(std::string(reinterpret_cast<const char*>(Data), Size));
    return 0;
}
