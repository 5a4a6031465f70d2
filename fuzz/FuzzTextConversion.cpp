// Document bytes decoded as UTF-8 and in a code page chosen by the first byte, and back.
#include "foundation/Locale.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Widens the input twice, as UTF-8 and in the chosen page, then narrows both results through the
// different converters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const int32_t Pages[] = {1252, 1250, 1251, 1253, 1255, 1256, 874, 932, 936, 949, 950, 437, 10000, 42, 65001};
    std::string Text(reinterpret_cast<const char*>(Data), Size);
    qv::WideString Wide = qv::Utf8ToWide(Text);
    qv::WideToUtf8(Wide);
    // The remainder keeps the index within the 15 pages: byte 16 gives index 1, page 1250. Empty
    // input has no byte to read and takes 1252.
    int32_t Page = Size ? Pages[Data[0] % (sizeof(Pages) / sizeof(Pages[0]))] : 1252;
    qv::WideString Decoded = qv::CodePageToWide(Text, Page);
    qv::WideToCodePage(Decoded, Page);
    qv::WideToCodePage(Wide, Page);
    std::string Target(Wide.size(), '\0');
    std::vector<int32_t> Runs, Ends;
    qv::WideToCodePageRuns(Wide.data(), Target.data(), int(Wide.size()), Runs, Ends);
    qv::WideToAnsiAuto(Wide.data(), Target.data(), int(Wide.size()));
    return 0;
}
