// Arbitrary bytes as a font file whose family names and style are read.
#include "foundation/SharedFont.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 12) return 0;
    std::istringstream File(std::string(reinterpret_cast<const char*>(Data), Size));
    File.seekg(12);
    qv::TNameList Names, Files;
    qv::ReadFontFileFamilyNames(File, Data[4] << 8 | Data[5], "fuzz.ttf", Names, Files);
    return 0;
}
