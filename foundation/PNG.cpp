/*
 * Converts between PNG byte streams and bitmaps. Loading splits the stream into chunk objects held
 * by one chunk list, then applies them in file order: a gamma chunk publishes its lookup table on
 * the list, and the image-data chunk finds the header, palette and transparency chunks by name and
 * fills the target bitmap. Saving runs the other way: rows are filtered and deflated into a single
 * image-data chunk, and the chunks write themselves out in the order header, palette, data, end.
 */
#include "foundation/PNG.h"

#include "foundation/Zip.h"
#include "platform/Exception.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace qv {

const uint8_t PNGSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

namespace {

uint32_t PngBigEndian(const uint8_t* P) { return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3]; }

void PngPutBigEndian(TMemory& Out, uint32_t Value) {
    uint8_t B[4] = {uint8_t(Value >> 24), uint8_t(Value >> 16), uint8_t(Value >> 8), uint8_t(Value)};
    Out.Append(B, 4);
}

// Picks whichever of left, above and upper left is nearest to A + B - C. The tie order A, B, C is
// part of the format, so changing it would decode pixels wrongly. With 10, 20 and 12 the estimate
// is 18, the distances are 8, 2 and 6, and the result is 20.
uint8_t PaethPredictor(int A, int B, int C) {
    int P = A + B - C;
    int PA = std::abs(P - A), PB = std::abs(P - B), PC = std::abs(P - C);
    if (PA <= PB && PA <= PC) return uint8_t(A);
    return uint8_t(PB <= PC ? B : C);
}

// Alpha 255 returns the channel unchanged and alpha 0 gives 255. Black at alpha 128 gives 255 *
// 127 / 255 = 127.
uint8_t BlendWithWhite(uint8_t Channel, uint8_t Alpha) { return uint8_t((Alpha * Channel + 255 * (255 - Alpha)) / 255); }

// Deflate can shrink data at most about 1032 to 1; image data that would need a
// larger ratio cannot be in the file, so no memory is spent on it.
constexpr uint64_t PngMaxInflateRatio = 1032;

} // namespace

// ---------------------------------------------------------------------------
// Chunks

class TChunkList;

// Data holds the payload alone, without length, type or CRC. Apply does nothing by default, so a
// type without an override just stores bytes.
class TChunk {
public:
    char Type[4] = {};
    std::vector<uint8_t> Data;
    TChunkList* Owner;

    explicit TChunk(TChunkList* List) : Owner(List) {}
    virtual ~TChunk() = default;
    virtual void Apply() {}
    virtual void SaveToStream(TMemory& Stream) const;
    bool Is(const char* Name) const { return std::memcmp(Type, Name, 4) == 0; }
};

// The accessors index Data without a check. They rely on LoadFromStream requiring the first stored
// chunk to be an IHDR of at least 13 bytes, and on Find returning that one.
class TChunkIHDR : public TChunk {
public:
    using TChunk::TChunk;
    uint32_t Width() const { return PngBigEndian(&Data[0]); }
    uint32_t Height() const { return PngBigEndian(&Data[4]); }
    uint8_t BitDepth() const { return Data[8]; }
    uint8_t ColorType() const { return Data[9]; }
    uint8_t Interlace() const { return Data[12]; }
};

class TChunkPLTE : public TChunk {
public:
    using TChunk::TChunk;
    std::vector<uint32_t> Palette;   // the palette it built for the bitmap
};

class TChunkGAMA : public TChunk {
public:
    using TChunk::TChunk;
    uint8_t Table[256] = {};
    uint8_t Inverse[256] = {};
    bool Built = false;
    void Apply() override;
};

class TChunkIDAT : public TChunk {
public:
    using TChunk::TChunk;
    void Apply() override;
};

class TChunkTRNS : public TChunk {
public:
    using TChunk::TChunk;
};

class TChunkIEND : public TChunk {
public:
    using TChunk::TChunk;
};

class TChunkList {
public:
    TDib& Image;
    std::vector<std::unique_ptr<TChunk>> Chunks;
    // Points into Chunks. The chunk sits on the heap behind a unique_ptr, so the pointer survives
    // growth of the vector.
    const TChunkGAMA* Gamma = nullptr;   // set when a gAMA before the image data built its table

    explicit TChunkList(TDib& Target) : Image(Target) {}
    // Returns the first chunk of that name, or null. The cast is unchecked: T must be the class
    // that TChunkClasses pairs with the name.
    template <class T> T* Find(const char* Name) const {
        for (const auto& C : Chunks)
            if (C->Is(Name)) return static_cast<T*>(C.get());
        return nullptr;
    }
    uint8_t Gammaed(uint8_t Value) const { return Gamma ? Gamma->Table[Value] : Value; }
};

// The chunk types the reader knows, in the order they were registered.
struct TChunkClass {
    const char* Type;
    std::unique_ptr<TChunk> (*Make)(TChunkList*);
};

template <class T> std::unique_ptr<TChunk> MakeChunk(TChunkList* List) { return std::make_unique<T>(List); }

const TChunkClass TChunkClasses[] = {
    {"IEND", MakeChunk<TChunkIEND>}, {"IHDR", MakeChunk<TChunkIHDR>}, {"gAMA", MakeChunk<TChunkGAMA>},
    {"IDAT", MakeChunk<TChunkIDAT>}, {"PLTE", MakeChunk<TChunkPLTE>}, {"tRNS", MakeChunk<TChunkTRNS>},
};

// The length counts the payload only, while the CRC runs over type and payload but not the length.
// Data must therefore be complete before the call.
void TChunk::SaveToStream(TMemory& Stream) const {
    PngPutBigEndian(Stream, uint32_t(Data.size()));
    Stream.Append(Type, 4);
    if (!Data.empty()) Stream.Append(Data.data(), int32_t(Data.size()));
    uint32_t Crc = Crc32Update(0, Type, 4);
    Crc = Crc32Update(Crc, Data.data(), Data.size());
    PngPutBigEndian(Stream, Crc);
}

// The chunk stores gamma times 100000. A value of 45455 makes the exponent almost exactly 1, so
// the table changes nothing; 100000 gives 1 / 2.2, which lifts sample 64 to 136. Of two gAMA
// chunks ahead of the image data, the later valid one wins.
void TChunkGAMA::Apply() {
    if (Data.size() < 4) return;
    double G = PngBigEndian(Data.data()) / 100000.0;
    if (G <= 0) return;   // a zero gamma would divide by zero; the chunk is ignored
    for (int I = 0; I < 256; ++I) {
        double V = 255.0 * std::pow(I / 255.0, 1.0 / (G * 2.2));
        Table[I] = uint8_t(std::clamp(std::lround(V), 0L, 255L));
        Inverse[Table[I]] = uint8_t(I);
    }
    Built = true;
    Owner->Gamma = this;
}

// ---------------------------------------------------------------------------
// Decoding the image data

namespace {

struct TPngFormat {
    int ColorType = 0;
    int Depth = 0;
    int Channels = 1;
    int BitsPerPixel = 8;   // of the bitmap made

    int SampleBits() const { return Channels * Depth; }
    // Distance in bytes to the matching byte of the pixel on the left, which the row filters need.
    // RGBA at 16 bits gives 8; pixels smaller than a byte use 1.
    int FilterBytes() const { return std::max(1, SampleBits() / 8); }
    uint64_t RowBytes(uint64_t Width) const { return (Width * uint64_t(SampleBits()) + 7) / 8; }
};

TPngFormat PngFormatOf(int ColorType, int Depth) {
    TPngFormat F;
    F.ColorType = ColorType;
    F.Depth = Depth;
    bool Valid = false;
    switch (ColorType) {
    case 0: Valid = Depth == 1 || Depth == 2 || Depth == 4 || Depth == 8 || Depth == 16; break;
    case 3: Valid = Depth == 1 || Depth == 2 || Depth == 4 || Depth == 8; break;
    case 2: case 4: case 6: Valid = Depth == 8 || Depth == 16; break;
    default: break;
    }
    if (!Valid) Abort();
    F.Channels = ColorType == 2 ? 3 : ColorType == 4 ? 2 : ColorType == 6 ? 4 : 1;
    // Color becomes 24 bits, with alpha blended away during decoding. Depth 2 is widened to 4, and
    // 16-bit gray and gray with alpha are reduced to 8.
    if (ColorType == 2 || ColorType == 6) F.BitsPerPixel = 24;
    else F.BitsPerPixel = Depth == 1 ? 1 : Depth <= 4 ? 4 : 8;
    return F;
}

// Reads filtered rows from the zlib stream of the image data.
class TPngRowReader {
public:
    // The stream keeps pointers into Data, so the vector must outlive the reader and stay
    // unchanged. inflate only reads through next_in.
    explicit TPngRowReader(const std::vector<uint8_t>& Data) {
        if (inflateInit(&FStream) != Z_OK) throw Exception("Cannot start decompressing the PNG image data");
        FStream.next_in = const_cast<Bytef*>(Data.data());
        FStream.avail_in = uInt(Data.size());
    }
    ~TPngRowReader() { inflateEnd(&FStream); }
    TPngRowReader(const TPngRowReader&) = delete;
    TPngRowReader& operator=(const TPngRowReader&) = delete;

    // Fills Out completely or throws. One inflate call may deliver part of a row, hence the loop,
    // and the stream position carries over, so successive calls yield successive rows. Reaching
    // the stream end is accepted only with a full buffer.
    void Read(uint8_t* Out, size_t Count) {
        FStream.next_out = Out;
        FStream.avail_out = uInt(Count);
        while (FStream.avail_out > 0) {
            int Result = inflate(&FStream, Z_NO_FLUSH);
            if (Result == Z_STREAM_END && FStream.avail_out > 0) throw Exception("The PNG image data ends too soon");
            if (Result == Z_BUF_ERROR && FStream.avail_in == 0) throw Exception("The PNG image data ends too soon");
            if (Result != Z_OK && Result != Z_STREAM_END && Result != Z_BUF_ERROR)
                throw Exception("The PNG image data is damaged");
        }
    }

private:
    z_stream FStream {};
};

// Rebuilds the row in place from left to right, so Row[I - Bpp] is already a finished byte when it
// is used. Previous must be the rebuilt row above in the same pass, or zeros for the first row. A
// filter number above 4 aborts.
void PngUnfilter(uint8_t Filter, uint8_t* Row, const uint8_t* Previous, size_t Count, size_t Bpp) {
    switch (Filter) {
    case 0: break;
    case 1:
        for (size_t I = Bpp; I < Count; ++I) Row[I] = uint8_t(Row[I] + Row[I - Bpp]);
        break;
    case 2:
        for (size_t I = 0; I < Count; ++I) Row[I] = uint8_t(Row[I] + Previous[I]);
        break;
    case 3:
        // The neighbours are added as int before halving, so 200 and 100 average to 150 instead of
        // wrapping.
        for (size_t I = 0; I < Count; ++I) Row[I] = uint8_t(Row[I] + ((I >= Bpp ? Row[I - Bpp] : 0) + Previous[I]) / 2);
        break;
    case 4:
        for (size_t I = 0; I < Count; ++I)
            Row[I] = uint8_t(Row[I] + PaethPredictor(I >= Bpp ? Row[I - Bpp] : 0, Previous[I], I >= Bpp ? Previous[I - Bpp] : 0));
        break;
    default: Abort();
    }
}

} // namespace

// Runs once, on the merged image data. Header values are checked before SetSize is called with
// them. The header lookup cannot fail, because LoadFromStream has already required an IHDR.
void TChunkIDAT::Apply() {
    TChunkIHDR* Header = Owner->Find<TChunkIHDR>("IHDR");
    TDib& Image = Owner->Image;
    uint32_t Width = Header->Width(), Height = Header->Height();
    TPngFormat F = PngFormatOf(Header->ColorType(), Header->BitDepth());
    int Interlace = Header->Interlace();
    if (Interlace > 1) Abort();
    if (Width == 0 || Height == 0 || Width > 0x7FFFFFFF || Height > 0x7FFFFFFF) Abort();
    if (uint64_t(Width) * Height > uint64_t(TDib::MaxPixels)) Abort();
    // The filtered rows (interlaced ones take a little more) must fit in what the
    // compressed data can expand to.
    uint64_t RawSize = (F.RowBytes(Width) + 1) * uint64_t(Height);
    // RawSize includes one filter byte per row. A 1000 by 1000 picture in 8-bit RGB needs 1000 *
    // 3001 = 3001000 bytes, so fewer than 2908 bytes of compressed data are refused.
    if (RawSize > uint64_t(Data.size()) * PngMaxInflateRatio + 64) Abort();

    Image.SetSize(int32_t(Width), int32_t(Height), F.BitsPerPixel);
    Image.Palette.clear();

    // Palette.
    std::vector<uint32_t> Palette;
    if (F.ColorType == 0 || F.ColorType == 4) {
        int N = F.Depth == 16 ? 256 : 1 << F.Depth;
        for (int I = 0; I < N; ++I) {
            // Spreads the levels over 0 to 255: N = 4 gives 0, 85, 170, 255. Gamma goes into the
            // palette, so gray pixel indices are stored uncorrected.
            uint8_t V = Owner->Gammaed(uint8_t((I * 255 * 2 + (N - 1)) / (2 * (N - 1))));
            Palette.push_back(uint32_t(V) << 16 | uint32_t(V) << 8 | V);
        }
    } else if (F.ColorType == 3) {
        TChunkPLTE* Plte = Owner->Find<TChunkPLTE>("PLTE");
        if (!Plte || Plte->Data.empty() || Plte->Data.size() % 3 != 0 || Plte->Data.size() > 768) Abort();
        TChunkTRNS* Trns = Owner->Find<TChunkTRNS>("tRNS");
        for (size_t I = 0; I < Plte->Data.size() / 3; ++I) {
            uint8_t R = Owner->Gammaed(Plte->Data[3 * I]), G = Owner->Gammaed(Plte->Data[3 * I + 1]),
                    B = Owner->Gammaed(Plte->Data[3 * I + 2]);
            // tRNS may be shorter than the palette; the remaining entries are opaque.
            if (Trns && I < Trns->Data.size()) {
                uint8_t A = Trns->Data[I];
                R = BlendWithWhite(R, A);
                G = BlendWithWhite(G, A);
                B = BlendWithWhite(B, A);
            }
            Palette.push_back(uint32_t(R) << 16 | uint32_t(G) << 8 | B);
        }
        Plte->Palette = Palette;
    }
    if (F.BitsPerPixel <= 8) {
        size_t Entries = size_t(1) << F.BitsPerPixel;
        if (F.Depth == 2) {
            // 2-bit samples are kept as 4-bit values 5v, which a palette of the four
            // entries repeated four times maps back to entry v.
            Palette.resize(4, 0);
            std::vector<uint32_t> Repeated;
            for (int K = 0; K < 4; ++K) Repeated.insert(Repeated.end(), Palette.begin(), Palette.end());
            Palette = Repeated;
        }
        // Every index a pixel can hold names an entry: missing ones are black.
        Palette.resize(Entries, 0);
        Image.Palette = Palette;
    }

    // Rows.
    TPngRowReader Reader(Data);
    const size_t Bpp = size_t(F.FilterBytes());
    struct TPass {
        int X0, Y0, Dx, Dy;
    };
    static constexpr TPass Whole[1] = {{0, 0, 1, 1}};
    // The passes must stay in this order, because their rows follow one another in a single zlib
    // stream read by one reader.
    static constexpr TPass Adam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const TPass* Passes = Interlace ? Adam7 : Whole;
    int PassCount = Interlace ? 7 : 1;
    std::vector<uint8_t> Row, Previous;
    for (int Pass = 0; Pass < PassCount; ++Pass) {
        const TPass& P = Passes[Pass];
        // Counts the columns X0, X0 + Dx and so on that lie below Width. For Width = 10 in the
        // second pass this is (10 + 4 - 1) / 8 = 1, namely column 4.
        uint64_t PassWidth = (uint64_t(Width) + uint64_t(P.Dx - P.X0) - 1) / uint64_t(P.Dx);
        uint64_t PassHeight = (uint64_t(Height) + uint64_t(P.Dy - P.Y0) - 1) / uint64_t(P.Dy);
        if (Width <= uint32_t(P.X0)) PassWidth = 0;
        if (Height <= uint32_t(P.Y0)) PassHeight = 0;
        // An empty pass has no bytes in the stream, not even filter bytes, so reading for it would
        // shift all later rows.
        if (PassWidth == 0 || PassHeight == 0) continue;
        size_t RowBytes = size_t(F.RowBytes(PassWidth));
        Row.assign(RowBytes + 1, 0);
        // The row above the first one of a pass counts as zeros, so this is reset for each pass.
        Previous.assign(RowBytes, 0);
        for (uint64_t J = 0; J < PassHeight; ++J) {
            Reader.Read(Row.data(), Row.size());
            uint8_t* Line = Row.data() + 1;
            PngUnfilter(Row[0], Line, Previous.data(), RowBytes, Bpp);
            int32_t Y = int32_t(uint64_t(P.Y0) + J * uint64_t(P.Dy));
            uint8_t* Out = Image.Row(Y);
            for (uint64_t I = 0; I < PassWidth; ++I) {
                int32_t X = int32_t(uint64_t(P.X0) + I * uint64_t(P.Dx));
                if (F.BitsPerPixel <= 8) {
                    uint32_t Sample;
                    if (F.Depth < 8) {
                        uint64_t Bit = I * uint64_t(F.Depth);
                        // The leftmost pixel sits in the highest bits. At depth 2, pixel 5 starts
                        // at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4, masked with 3.
                        Sample = (Line[Bit / 8] >> (8 - F.Depth - int(Bit % 8))) & ((1u << F.Depth) - 1);
                        if (F.Depth == 2) Sample *= 5;
                    } else {
                        // Gray, high byte of 16 bits; gray with alpha is flattened
                        // onto white like every other transparency.
                        size_t Step = size_t(F.Depth / 8);
                        const uint8_t* S = Line + I * uint64_t(F.Channels) * Step;
                        Sample = F.ColorType == 4 ? BlendWithWhite(S[0], S[Step]) : S[0];
                    }
                    Image.SetPixelIndex(X, Y, Sample);
                } else {
                    // Step is the distance between channels. With 16 bits, green is at byte 2 and
                    // blue at byte 4, and the low bytes are dropped.
                    size_t Step = size_t(F.Depth / 8);
                    const uint8_t* S = Line + I * uint64_t(F.Channels) * Step;
                    uint8_t R = Owner->Gammaed(S[0]), G = Owner->Gammaed(S[Step]), B = Owner->Gammaed(S[2 * Step]);
                    if (F.ColorType == 6) {
                        uint8_t A = S[3 * Step];
                        R = BlendWithWhite(R, A);
                        G = BlendWithWhite(G, A);
                        B = BlendWithWhite(B, A);
                    }
                    // The bitmap stores blue first, the PNG red first.
                    uint8_t* D = Out + size_t(X) * 3;
                    D[0] = B;
                    D[1] = G;
                    D[2] = R;
                }
            }
            std::copy(Line, Line + RowBytes, Previous.begin());
        }
    }
}

// ---------------------------------------------------------------------------

void TPNGImage::LoadFromStream(const void* Data, size_t Size) {
    // Decodes into a local bitmap and touches this object only in the last statement, which is why
    // a throw on the way leaves it as it was.
    const auto* P = static_cast<const uint8_t*>(Data);
    const uint8_t* End = P + Size;
    if (Size < 8 || std::memcmp(P, PNGSignature, 8) != 0) Abort();
    P += 8;
    TDib Result;
    TChunkList List(Result);
    // Borrowed from List. The zlib stream may be cut between IDAT chunks at an arbitrary byte, so
    // their payloads are joined here and decoded as one.
    TChunk* FirstIDAT = nullptr;
    while (End - P >= 8) {
        uint32_t Length = PngBigEndian(P);
        const uint8_t* Type = P + 4;
        P += 8;
        if (Length > 0x7FFFFFFF || Length > size_t(End - P)) Abort();
        const TChunkClass* Class = nullptr;
        for (const auto& C : TChunkClasses)
            if (std::memcmp(C.Type, Type, 4) == 0) Class = &C;
        if (Class) {
            // Chunk CRCs are not verified: a damaged CRC alone does not spoil a picture.
            if (FirstIDAT && std::memcmp(Type, "IDAT", 4) == 0) {
                FirstIDAT->Data.insert(FirstIDAT->Data.end(), P, P + Length);
            } else {
                auto Chunk = Class->Make(&List);
                std::memcpy(Chunk->Type, Type, 4);
                Chunk->Data.assign(P, P + Length);
                if (Chunk->Is("IDAT")) FirstIDAT = Chunk.get();
                List.Chunks.push_back(std::move(Chunk));
            }
        }
        P += Length;
        // Skips the CRC, or what is left of it in a stream cut short there.
        P += std::min<size_t>(4, size_t(End - P));
        // Bytes after IEND are ignored. Without an IEND the loop ends by running out of bytes,
        // which is not an error.
        if (Class && std::memcmp(Type, "IEND", 4) == 0) break;
    }
    if (List.Chunks.empty() || !List.Chunks.front()->Is("IHDR") || List.Chunks.front()->Data.size() < 13 || !FirstIDAT)
        Abort();
    for (auto& Chunk : List.Chunks) Chunk->Apply();
    TDib::operator=(std::move(Result));
}

void TPNGImage::LoadFromFile(const std::string& FileName) {
    TMemory Bytes;
    Bytes.LoadFromFile(FileName);
    LoadFromStream(Bytes.Data, size_t(Bytes.Size));
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// How alike a filtered row is: positions whose byte equals all four bytes before it.
int PngRowScore(const uint8_t* Row, size_t Count) {
    // Six equal bytes in a row score 2. Long runs are what deflate packs best.
    int Score = 0;
    for (size_t I = 4; I < Count; ++I)
        if (Row[I] == Row[I - 1] && Row[I] == Row[I - 2] && Row[I] == Row[I - 3] && Row[I] == Row[I - 4]) ++Score;
    return Score;
}

} // namespace

// Source points at this bitmap or at the 24-bit copy, which lives until the method returns. An
// empty bitmap is refused before the first append.
void TPNGImage::SaveToStream(TMemory& Stream) const {
    const TDib* Source = this;
    TDib Converted;
    bool Palette = BitsPerPixel <= 8;
    if (!Palette && BitsPerPixel != 24) {
        Converted = *this;
        Converted.FlattenAlphaOnWhite();
        Converted = Converted.Converted(24);
        Source = &Converted;
    }
    if (Source->Width <= 0 || Source->Height <= 0) throw Exception("An empty bitmap cannot be saved as PNG");

    Stream.Append(PNGSignature, 8);
    // The chunks saved here are plain locals that need a list just as their owner. Saving does not
    // touch the list's image, so the bitmap stays unmodified despite the cast.
    TChunkList List(const_cast<TDib&>(*Source));
    TChunkIHDR Header(&List);
    std::memcpy(Header.Type, "IHDR", 4);
    Header.Data.resize(13, 0);
    for (int I = 0; I < 4; ++I) {
        Header.Data[size_t(I)] = uint8_t(uint32_t(Source->Width) >> (24 - 8 * I));
        Header.Data[size_t(4 + I)] = uint8_t(uint32_t(Source->Height) >> (24 - 8 * I));
    }
    Header.Data[8] = uint8_t(Palette ? Source->BitsPerPixel : 8);
    // Color type 3 is palette, 2 is RGB. The last three bytes stay zero, which includes no
    // interlacing.
    Header.Data[9] = uint8_t(Palette ? 3 : 2);
    Header.SaveToStream(Stream);

    if (Palette) {
        // A palette image without a palette is written with a gray ramp, since a
        // palette PNG without PLTE is not valid.
        size_t Entries = size_t(1) << Source->BitsPerPixel;
        std::vector<uint32_t> Colors = Source->Palette;
        if (Colors.empty())
            for (size_t I = 0; I < Entries; ++I) {
                uint32_t V = uint32_t(I * 255 / (Entries - 1));
                Colors.push_back(V << 16 | V << 8 | V);
            }
        // PLTE may not hold more colors than the bit depth can index; fewer are allowed.
        if (Colors.size() > Entries) Colors.resize(Entries);
        TChunkPLTE Plte(&List);
        std::memcpy(Plte.Type, "PLTE", 4);
        for (uint32_t C : Colors) {
            Plte.Data.push_back(uint8_t(C >> 16));
            Plte.Data.push_back(uint8_t(C >> 8));
            Plte.Data.push_back(uint8_t(C));
        }
        Plte.SaveToStream(Stream);
    }

    const size_t RowBytes = Palette ? size_t((int64_t(Source->Width) * Source->BitsPerPixel + 7) / 8) : size_t(Source->Width) * 3;
    const size_t Bpp = Palette ? 1 : 3;
    z_stream Z {};
    if (deflateInit(&Z, ZlibCompressionLevel) != Z_OK) throw Exception("Cannot start compressing");
    // Frees the deflate state on every way out, including the throws below.
    std::unique_ptr<z_stream, int (*)(z_stream*)> Guard(&Z, deflateEnd);
    TChunkIDAT Idat(&List);
    std::memcpy(Idat.Type, "IDAT", 4);
    std::vector<uint8_t> Raw(RowBytes), Previous(RowBytes, 0), Best(RowBytes + 1), Candidate(RowBytes + 1);
    std::vector<uint8_t> Out(65536);
    // Feeds In to deflate and collects the output in Idat. A completely filled buffer may mean
    // more output is waiting, so the call repeats; with Z_FINISH it repeats until the stream end
    // is reported.
    auto Deflate = [&](const uint8_t* In, size_t Count, int Flush) {
        Z.next_in = const_cast<Bytef*>(In);
        Z.avail_in = uInt(Count);
        int Result;
        do {
            Z.next_out = Out.data();
            Z.avail_out = uInt(Out.size());
            Result = deflate(&Z, Flush);
            if (Result == Z_STREAM_ERROR) throw Exception("Compression failed");
            Idat.Data.insert(Idat.Data.end(), Out.data(), Out.data() + (Out.size() - Z.avail_out));
        } while (Z.avail_out == 0 || (Flush == Z_FINISH && Result != Z_STREAM_END));
    };
    for (int32_t Y = 0; Y < Source->Height; ++Y) {
        const uint8_t* Line = Source->Row(Y);
        if (Palette) std::copy(Line, Line + RowBytes, Raw.begin());
        else
            for (size_t X = 0; X < size_t(Source->Width); ++X) {
                Raw[3 * X] = Line[3 * X + 2];
                Raw[3 * X + 1] = Line[3 * X + 1];
                Raw[3 * X + 2] = Line[3 * X];
            }
        // Filters in the order None, Sub, Average, Paeth; the first best one wins.
        int BestScore = -1;
        for (uint8_t Filter : {0, 1, 3, 4}) {
            Candidate[0] = Filter;
            for (size_t I = 0; I < RowBytes; ++I) {
                int Left = I >= Bpp ? Raw[I - Bpp] : 0;
                int Up = Previous[I];
                int UpLeft = I >= Bpp ? Previous[I - Bpp] : 0;
                int Predicted = Filter == 0 ? 0 : Filter == 1 ? Left : Filter == 3 ? (Left + Up) / 2 : PaethPredictor(Left, Up, UpLeft);
                // The difference wraps modulo 256 and the reader's addition undoes it: 5 - 10 is
                // stored as 251, and 251 + 10 wraps back to 5.
                Candidate[I + 1] = uint8_t(Raw[I] - Predicted);
            }
            int Score = RowBytes > 4 ? PngRowScore(Candidate.data() + 1, RowBytes) : 0;
            // Starting from -1 lets None be taken at score 0, so Best is refilled for each row.
            if (Score > BestScore) {
                BestScore = Score;
                Best = Candidate;
            }
        }
        Deflate(Best.data(), Best.size(), Z_NO_FLUSH);
        // Must be the unfiltered row, since that is what the reader will have when it reverses the
        // filter.
        Previous = Raw;
    }
    // zlib may hold back output between rows, so the data is complete only after this flush. The
    // chunk is written afterwards because its length precedes the data.
    Deflate(nullptr, 0, Z_FINISH);
    Idat.SaveToStream(Stream);

    TChunkIEND End(&List);
    std::memcpy(End.Type, "IEND", 4);
    End.SaveToStream(Stream);
}

void TPNGImage::SaveToFile(const std::string& FileName) const {
    TMemory Bytes;
    SaveToStream(Bytes);
    Bytes.SaveToFile(FileName);
}

} // namespace qv
