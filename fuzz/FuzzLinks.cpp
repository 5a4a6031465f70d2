// Link files, Internet shortcuts and addresses as documents and link files carry them.
#include "foundation/Links.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::string Text(reinterpret_cast<const char*>(Data), Size);
    qv::ShellLinkTargetOfText(Text);
    qv::ReadUrlShortcut("", &Text);
    qv::IsUrlLike(Text);
    qv::TURLComponents Parts;
    qv::SplitUrl(Text, Parts);
    size_t Half = Size / 2;
    qv::ResolveUrl(Text.substr(0, Half), Text.substr(Half), Parts);
    return 0;
}
