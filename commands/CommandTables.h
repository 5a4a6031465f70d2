#pragma once
// The packed command tables made at build time from resources/commands/ (see
// tools/GenCommandTables.cpp), and the reader of a packed id-text block.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

struct TResourceBlock {
    const unsigned char* Data = nullptr;
    size_t Size = 0;
};

// "COMMANDHINTS", "COMMANDEXTHINTS" and "HOTKEYTABLE".
TResourceBlock CommandHintsResource();
TResourceBlock CommandExtHintsResource();
TResourceBlock HotKeyTableResource();

// A packed id-text block: a count N, N strictly ascending 32-bit ids, one
// descriptor per id (bits 0-9 the text length, bits 10-31 its offset from the
// block start) and the texts. The block is copied on Load; a block whose
// header, ids or descriptors do not fit leaves the table empty, so every lookup
// then fails softly.
class TPackedIdTexts {
public:
    bool Load(const unsigned char* Data, size_t Size);
    bool Loaded() const { return FLoaded; }
    void Clear();
    int32_t Count() const { return FCount; }
    // The text of the id; false (and Text empty) when the id is not there.
    bool Find(uint32_t Id, std::string& Text) const;
    std::string Find(uint32_t Id) const;

private:
    std::string FBlock;
    int32_t FCount = 0;
    bool FLoaded = false;
    uint32_t IdAt(int32_t Index) const;
};

} // namespace qv
