#include "foundation/Resources.h"

#include <cstring>

namespace qv {

// Written by the build (tools/EmbedResources.cmake); the list ends with a null name.
extern const TEmbeddedResource EmbeddedResources[];

const TEmbeddedResource* FindEmbeddedResource(const std::string& Path) {
    for (const TEmbeddedResource* R = EmbeddedResources; R->Name; ++R)
        if (Path == R->Name) return R;
    return nullptr;
}

std::vector<std::string> LoadTxtResource(const std::string& Name) {
    std::vector<std::string> Lines;
    const TEmbeddedResource* R = FindEmbeddedResource("txt/" + Name + ".txt");
    if (!R) return Lines;
    const char* P = reinterpret_cast<const char*>(R->Data);
    const char* End = P + R->Size;
    while (P < End) {
        const char* Break = static_cast<const char*>(std::memchr(P, '\n', size_t(End - P)));
        const char* LineEnd = Break ? Break : End;
        size_t Length = size_t(LineEnd - P);
        if (Length > 0 && P[Length - 1] == '\r') --Length;
        Lines.emplace_back(P, Length);
        P = Break ? Break + 1 : End;
    }
    return Lines;
}

} // namespace qv
