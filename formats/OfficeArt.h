#pragma once
// The OfficeArt drawing records that DOC files carry their pictures and shapes in:
// record types, the BLIP instances that hold one identifier (the others hold two)
// and the header walk. The reader and the writer of DOC files share them.
#include <cstdint>
#include <string>

namespace qv {
namespace art {

enum : uint16_t {
    rtDggContainer = 0xF000,
    rtBStoreContainer = 0xF001,
    rtDgContainer = 0xF002,
    rtSpgrContainer = 0xF003,
    rtSpContainer = 0xF004,
    rtFbse = 0xF007,
    rtFsp = 0xF00A,
    rtFopt = 0xF00B,
    rtBlipEmf = 0xF01A,
    rtBlipWmf = 0xF01B,
    rtBlipPict = 0xF01C,
    rtBlipJpeg = 0xF01D,
    rtBlipPng = 0xF01E,
    rtBlipDib = 0xF01F,
    rtSecondaryFopt = 0xF121,
    rtTertiaryFopt = 0xF122,
    rtFirst = 0xF000,
    rtLast = 0xF122,
};

// BLIP instances with a single identifier.
enum : uint16_t {
    biEmfOneUid = 0x3D4,
    biWmfOneUid = 0x216,
    biJpegOneUid = 0x46A,
    biJpegCmykOneUid = 0x6E2,
    biPngOneUid = 0x6E0,
    biDibOneUid = 0x7A8,
};

// Property id bits: the id in the low 14 bits, then "the value is a BLIP index"
// and "the value is the length of complex data".
constexpr uint16_t PropIdMask = 0x3FFF;
constexpr uint16_t PropBlipId = 0x4000;
constexpr uint16_t PropComplex = 0x8000;
// The shape type of a picture frame and of a text box.
constexpr uint16_t ShapePictureFrame = 75;
constexpr uint16_t ShapeTextBox = 202;
// The protection booleans and the text id.
constexpr uint16_t PropProtection = 127;
constexpr uint16_t PropTextId = 128;

constexpr uint32_t HeaderSize = 8;
constexpr uint32_t FbseSize = 36;
constexpr uint32_t MetafileHeaderSize = 34;
constexpr uint8_t MetafileDeflated = 0;

struct TRecord {
    uint16_t Version = 0;
    uint16_t Instance = 0;
    uint16_t Type = 0;
    uint64_t Data = 0;     // where the record's data starts in its buffer
    uint64_t Length = 0;   // bytes of data, within the buffer and the range given
    bool IsContainer() const { return Version == 0xF; }
};

// The record whose header starts at At, inside [At, End) of Buffer: false when no
// record header fits there or the type is not an OfficeArt one. A length that runs
// past End is cut to End only when Cut is true; otherwise it is no record.
inline bool ReadRecord(const std::string& Buffer, uint64_t At, uint64_t End, TRecord& Out, bool Cut = false) {
    End = End < Buffer.size() ? End : Buffer.size();
    if (At > End || End - At < HeaderSize) return false;
    const auto* P = reinterpret_cast<const uint8_t*>(Buffer.data()) + At;
    const uint16_t VerInst = uint16_t(P[0] | (P[1] << 8));
    Out.Type = uint16_t(P[2] | (P[3] << 8));
    if (Out.Type < rtFirst || Out.Type > rtLast) return false;
    Out.Version = VerInst & 0xF;
    Out.Instance = VerInst >> 4;
    Out.Data = At + HeaderSize;
    Out.Length = uint64_t(P[4]) | (uint64_t(P[5]) << 8) | (uint64_t(P[6]) << 16) | (uint64_t(P[7]) << 24);
    if (Out.Length > End - Out.Data) {
        if (!Cut) return false;
        Out.Length = End - Out.Data;
    }
    return true;
}

} // namespace art
} // namespace qv
