#pragma once
// Small builders for content streams in tests: items and runs written the way the
// readers write them.
#include "document/ContentStream.h"
#include "foundation/Memory.h"

#include <cstring>
#include <string>

namespace qv::test {

class TStreamBuilder {
public:
    TStreamBuilder& Item(uint8_t Code, int32_t Value) {
        AppendContentItem(M, Code, Value);
        return *this;
    }
    TStreamBuilder& Run(const std::string& Text) {
        M.AppendText(Text);
        return *this;
    }
    TStreamBuilder& Mark() { return Item(icSpecialChar, tcParMark); }
    // All 23 slots of the default format, as writers begin a paragraph.
    TStreamBuilder& AppendFormats() {
        AppendCharFormatItems(M, DefaultCharFormat);
        return *this;
    }
    TStreamBuilder& Byte(uint8_t B) {
        M.AppendByte(B);
        return *this;
    }
    const uint8_t* Data() const { return M.Data; }
    int32_t Size() const { return M.Size; }
    std::string Bytes() const { return M.AsText(); }
    TMemory M;
};

inline std::string BytesOf(const TMemory& M) { return M.AsText(); }

// The text stream as a string, codes below 32 written as "<n>".
inline std::string ShowText(const TMemory& Text) {
    std::string Out;
    for (int32_t I = 0; I < Text.Size; ++I) {
        const uint8_t C = Text.Data[I];
        if (C < 32) Out += "<" + std::to_string(C) + ">";
        else Out += char(C);
    }
    return Out;
}

} // namespace qv::test
