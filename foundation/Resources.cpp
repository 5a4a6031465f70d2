#include "foundation/Resources.h"

#include <cctype>
#include <cstring>

namespace qv {

// Written by the build (tools/EmbedResources.cmake); the list ends with a null name.
extern const TEmbeddedResource EmbeddedResources[];

const TEmbeddedResource* FindEmbeddedResource(const std::string& Path) {
    for (const TEmbeddedResource* R = EmbeddedResources; R->Name; ++R)
        if (Path == R->Name) return R;
    return nullptr;
}

namespace {

bool SameAsciiText(const char* A, const std::string& B) {
    size_t I = 0;
    for (; A[I] && I < B.size(); ++I)
        if (std::tolower(uint8_t(A[I])) != std::tolower(uint8_t(B[I]))) return false;
    return !A[I] && I == B.size();
}

} // namespace

std::vector<std::string> LoadTxtResource(const std::string& Name) {
    std::vector<std::string> Lines;
    // Resource names are found in any letter case ("RplcTxt_9" is RPLCTXT_9).
    const TEmbeddedResource* R = FindEmbeddedResource("txt/" + Name + ".txt");
    for (const TEmbeddedResource* E = EmbeddedResources; !R && E->Name; ++E)
        if (SameAsciiText(E->Name, "txt/" + Name + ".txt")) R = E;
    if (!R) return Lines;
    const char* P = reinterpret_cast<const char*>(R->Data);
    // The text ends at its first NUL byte; CR, LF and CR LF all end a line.
    const char* Nul = static_cast<const char*>(std::memchr(P, 0, R->Size));
    const char* End = Nul ? Nul : P + R->Size;
    while (P < End) {
        const char* Break = P;
        while (Break < End && *Break != '\n' && *Break != '\r') ++Break;
        Lines.emplace_back(P, size_t(Break - P));
        if (Break < End && *Break == '\r' && Break + 1 < End && Break[1] == '\n') ++Break;
        P = Break < End ? Break + 1 : End;
    }
    return Lines;
}

} // namespace qv
