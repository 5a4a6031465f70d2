// Metafile player: reads WMF and EMF records with bounds checks everywhere and
// turns them into calls on our device context. Records it does not know are
// skipped by their length; a record whose length or contents do not fit ends the
// playback.
#include "platform/Metafile.h"
#include "platform/GdiQt.h"
#include "platform/Locale.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

// ---------------------------------------------------------------------------
// Reading little-endian values at checked offsets

class TBytes {
public:
    // Borrows the bytes without copying, so the buffer must outlive the reader. Failure is sticky:
    // a read outside the range returns 0 and clears FOk, which nothing sets again. A parser can
    // therefore read a whole group of fields in a row and test Ok() once afterwards.
    TBytes(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
    // Compares by subtraction because At + Length could wrap around for huge values from a file.
    // With FSize 10, At 8 and Length 4, the first test passes and the second compares 4 with 2, so
    // the answer is false.
    bool Has(size_t At, size_t Length) const { return At <= FSize && Length <= FSize - At; }
    size_t Size() const { return FSize; }
    // The one accessor without a check: the caller must have compared the range with Has or with
    // the record length before reading through the pointer.
    const uint8_t* At(size_t Offset) const { return FData + Offset; }
    bool Ok() const { return FOk; }
    void Fail() { FOk = false; }

    uint8_t U8(size_t At) { return Has(At, 1) ? FData[At] : (Fail(), 0); }
    // Assembles the value byte by byte, low byte first, so neither the alignment of the record nor
    // the byte order of the host matters. Bytes 34 12 (hex) give 0x1234.
    uint16_t U16(size_t At) { return Has(At, 2) ? uint16_t(FData[At] | (FData[At + 1] << 8)) : (Fail(), 0); }
    int16_t I16(size_t At) { return int16_t(U16(At)); }
    uint32_t U32(size_t At) {
        if (!Has(At, 4)) return Fail(), 0;
        return uint32_t(FData[At]) | uint32_t(FData[At + 1]) << 8 | uint32_t(FData[At + 2]) << 16 | uint32_t(FData[At + 3]) << 24;
    }
    int32_t I32(size_t At) { return int32_t(U32(At)); }
    // Copies the bit pattern instead of casting the pointer. NaN and infinity become 0 without
    // counting as a failure, so playback goes on and they do not reach the world transform.
    float F32(size_t At) {
        uint32_t V = U32(At);
        float F;
        std::memcpy(&F, &V, 4);
        return std::isfinite(F) ? F : 0.0f;
    }

private:
    const uint8_t* FData;
    size_t FSize;
    bool FOk = true;
};

// Keeps the three colour bytes and drops the top byte, which in a COLORREF can carry palette
// flags.
TColor ColorRef(uint32_t V) { return TColor(V & 0xFFFFFF); }

// A device coordinate from arithmetic on file values, kept in a sane range.
int32_t Coord(double V) { return std::isfinite(V) ? int32_t(std::clamp(std::round(V), -double(1 << 28), double(1 << 28))) : 0; }
// Takes 64 bits so that callers can add or subtract two 32-bit file values before the clamp
// without overflow. The result lies within 268435456 either side of zero, so the sum of two
// results still fits an int32_t.
int32_t Clamp28(int64_t V) { return int32_t(std::clamp<int64_t>(V, -(int64_t(1) << 28), int64_t(1) << 28)); }

// ---------------------------------------------------------------------------
// Device-independent bitmaps

struct TMask {
    uint32_t Mask = 0;
    int Shift = 0;
    int Bits = 0;
    // Splits a channel mask into its position and width: 0x7C00 gives Shift 10 and Bits 5. The
    // early return for 0 is needed because the first loop waits for a set bit and would not end
    // without one.
    explicit TMask(uint32_t M = 0) : Mask(M) {
        if (!M) return;
        while (!(M & 1)) {
            M >>= 1;
            ++Shift;
        }
        while (M & 1) {
            M >>= 1;
            ++Bits;
        }
    }
    // Stretches a channel of any width to 0..255 with rounding: 16 in a 5-bit channel gives (16 *
    // 255 + 15) / 31 = 132, and 31 gives 255. The product is taken in 64 bits because a wide mask
    // would overflow 32. A zero mask yields 0, so that channel stays dark.
    uint8_t Of(uint32_t V) const {
        if (!Mask || Bits == 0) return 0;
        uint32_t X = (V & Mask) >> Shift;
        uint32_t Max = Bits >= 32 ? 0xFFFFFFFFu : ((1u << Bits) - 1);
        return uint8_t(Max ? (uint64_t(X) * 255 + Max / 2) / Max : 0);
    }
};

// Turns header, colour table and pixels into a 32-bit image whose first line is the top one,
// whatever the stored row order. Info and Bits are separate ranges because some records keep them
// apart. A null result means the data was refused. BottomUp reports the stored order, which
// callers need when a record counts source rows from the bottom; it is written on success only, so
// they preset it.
HBITMAP DecodeDib(const uint8_t* Info, size_t InfoSize, const uint8_t* Bits, size_t BitsSize, bool* BottomUp,
                  bool KeepAlpha = false) {
    if (!Info) return nullptr;
    TBytes H(Info, InfoSize);
    uint32_t HeaderSize = H.U32(0);
    int64_t Width = 0, Height = 0;
    uint32_t BitCount = 0, Compression = 0, ColorsUsed = 0;
    // The colour table follows the header directly unless separate channel masks push it back
    // further down.
    size_t TableAt = HeaderSize, EntrySize = 4;
    uint32_t Masks[3] = {0, 0, 0};
    if (HeaderSize == 12) {
        Width = H.U16(4);
        Height = H.U16(6);
        BitCount = H.U16(10);
        // The 12-byte header form has 16-bit sizes and three-byte colour entries; the longer forms
        // use four bytes per entry.
        EntrySize = 3;
    } else if (HeaderSize >= 40 && HeaderSize <= 124) {
        Width = H.I32(4);
        Height = H.I32(8);
        BitCount = H.U16(14);
        Compression = H.U32(16);
        ColorsUsed = H.U32(32);
        if (Compression == 3 || Compression == 6) {
            // Headers of 52 bytes or more contain the masks; after a shorter one they follow as 12
            // extra bytes. Behind a 40-byte header both cases put them at offset 40, so the reads
            // are alike and what differs is where the colour table begins, here 40 + 12 = 52.
            if (HeaderSize >= 52) {
                Masks[0] = H.U32(40), Masks[1] = H.U32(44), Masks[2] = H.U32(48);
            } else {
                Masks[0] = H.U32(40), Masks[1] = H.U32(44), Masks[2] = H.U32(48);
                TableAt += 12;
            }
        }
    } else {
        return nullptr;
    }
    // One test covers the header reads above. A truncated header has produced zeros by now, and
    // they must not be taken for real sizes.
    if (!H.Ok()) return nullptr;
    bool Up = Height > 0;
    // A negative height means the top row is stored first. Height is 64 bits wide, so even the
    // smallest 32-bit value can be negated.
    if (Height < 0) Height = -Height;
    if (Width <= 0 || Height <= 0 || Width > 65535 || Height > 65535) return nullptr;
    bool Rle = (Compression == 1 && BitCount == 8) || (Compression == 2 && BitCount == 4);
    if (Rle) Up = true;   // run-length bitmaps are always bottom-up
    // Pictures larger than this are not what documents hold; run-length data can
    // claim a huge size in a few bytes.
    if (Width * Height > (Rle ? (int64_t(1) << 24) : (int64_t(1) << 26))) return nullptr;
    // Accepts plain pixels, run-length data whose depth matches its method, and channel masks at
    // 16 or 32 bits. Other combinations, such as an embedded compressed image, are refused before
    // memory is taken for pixels.
    if (!(Compression == 0 || Rle || ((Compression == 3 || Compression == 6) && (BitCount == 16 || BitCount == 32))))
        return nullptr;
    if (BitCount != 1 && BitCount != 4 && BitCount != 8 && BitCount != 16 && BitCount != 24 && BitCount != 32) return nullptr;

    std::vector<uint32_t> Palette;
    if (BitCount <= 8) {
        // Zero colours used means a full table, for instance 16 entries at 4 bits. The cap of 256
        // keeps a damaged count from growing the loop.
        size_t Count = ColorsUsed ? std::min<size_t>(ColorsUsed, 256) : size_t(1) << BitCount;
        // Stops at the first entry that does not fit the header range. A cut-off table gives a
        // shorter palette rather than a refusal.
        for (size_t I = 0; I < Count && H.Has(TableAt + I * EntrySize, EntrySize); ++I) {
            const uint8_t* E = Info + TableAt + I * EntrySize;
            Palette.push_back(0xFF000000u | uint32_t(E[2]) << 16 | uint32_t(E[1]) << 8 | E[0]);
        }
        // With no entry at all an even grey ramp takes the palette's place. At 4 bits index 5
        // becomes 5 * 255 / 15 = 85, and at 1 bit the two entries are 0 and 255.
        if (Palette.empty()) {
            for (size_t I = 0; I < (size_t(1) << BitCount); ++I) {
                uint32_t G = uint32_t(I * 255 / ((size_t(1) << BitCount) - 1));
                Palette.push_back(0xFF000000u | G << 16 | G << 8 | G);
            }
        }
    }
    // Pixel data may name an index beyond a short palette; it comes out as opaque black instead of
    // reading past the vector.
    auto Colour = [&](uint32_t Index) { return Index < Palette.size() ? Palette[Index] : 0xFF000000u; };

    auto Result = std::make_shared<TGdiBitmap>(int32_t(Width), int32_t(Height), 32);
    QImage& Image = Result->Impl().Image;
    // QImage reports a failed allocation by being null, so this must come before the fill and the
    // first scan line.
    if (Image.isNull()) return nullptr;
    // Pixels a run-length picture skips show the first colour.
    Image.fill(Rle ? Colour(0) : 0xFF000000u);
    auto Row = [&](int64_t Y) { return reinterpret_cast<uint32_t*>(Image.scanLine(int(Up ? Height - 1 - Y : Y))); };

    if (Rle) {
        if (!Bits) return nullptr;
        int64_t X = 0, Y = 0;
        size_t P = 0;
        // X advances even where the pixel falls outside the picture, so an overlong run is cut at
        // the right edge and does not spill into the next row. Y changes through the codes below,
        // not here.
        auto Put = [&](uint32_t Index) {
            if (X < Width && Y < Height) Row(Y)[X] = Colour(Index);
            ++X;
        };
        // Codes come in byte pairs. Decoding also ends once the rows are used up or the data runs
        // out, so a missing end code still gives a picture.
        while (P + 1 < BitsSize && Y < Height) {
            uint8_t N = Bits[P], V = Bits[P + 1];
            P += 2;
            if (N > 0) {
                // A repeated run. At 4 bits the value byte holds two colours that alternate, high
                // half first: N = 5 with V = 0x12 paints 1, 2, 1, 2, 1.
                for (int I = 0; I < N; ++I) Put(BitCount == 8 ? V : ((I & 1) ? V & 15 : V >> 4));
            } else if (V == 0) {
                // End of line: the rest of the row keeps the fill colour.
                X = 0;
                ++Y;
            } else if (V == 1) {
                break;
            } else if (V == 2) {
                if (P + 1 >= BitsSize) break;
                // A jump to the right and down. The pixels passed over keep the fill colour set
                // before decoding.
                X += Bits[P];
                Y += Bits[P + 1];
                P += 2;
            } else {
                // A literal run of V pixels, three or more because 0 to 2 are codes. At 4 bits two
                // pixels share a byte, so V = 5 takes 3 bytes. If they are not all there, decoding
                // stops and the part already drawn is kept.
                size_t Bytes = BitCount == 8 ? V : (size_t(V) + 1) / 2;
                if (P + Bytes > BitsSize) break;
                for (int I = 0; I < V; ++I) Put(BitCount == 8 ? Bits[P + I] : ((I & 1) ? Bits[P + I / 2] & 15 : Bits[P + I / 2] >> 4));
                // Literal runs are padded to an even length, so after 3 bytes the position moves
                // by 4. Without this the next pair would be read one byte off.
                P += (Bytes + 1) & ~size_t(1);
            }
        }
    } else {
        // Rows are padded to whole 32-bit units. A width of 5 at 24 bits is 120 bits, and (120 +
        // 31) / 32 * 4 gives 16 bytes, one of them padding.
        int64_t Stride = ((Width * BitCount + 31) / 32) * 4;
        // This single comparison covers the pixel reads in the loops below, which index In without
        // further tests. Change the stride or the reads only together with it.
        if (!Bits || Stride * Height > int64_t(BitsSize)) return nullptr;
        // Without masks in the header, 16-bit pixels hold five bits per channel and 32-bit pixels
        // eight. Masks from the file replace both defaults.
        TMask R(0x7C00), G(0x03E0), B(0x001F);
        if (BitCount == 32) R = TMask(0xFF0000), G = TMask(0xFF00), B = TMask(0xFF);
        if (Compression == 3 || Compression == 6) R = TMask(Masks[0]), G = TMask(Masks[1]), B = TMask(Masks[2]);
        for (int64_t Y = 0; Y < Height; ++Y) {
            const uint8_t* In = Bits + Y * Stride;
            uint32_t* Out = Row(Y);
            for (int64_t X = 0; X < Width; ++X) {
                switch (BitCount) {
                // The leftmost pixel sits in the highest bit, hence 7 - (X & 7): pixel 0 needs a
                // shift by 7 and pixel 7 none.
                case 1: Out[X] = Colour((In[X >> 3] >> (7 - (X & 7))) & 1); break;
                case 4: Out[X] = Colour((X & 1) ? In[X >> 1] & 15 : In[X >> 1] >> 4); break;
                case 8: Out[X] = Colour(In[X]); break;
                case 16: {
                    uint32_t V = uint32_t(In[2 * X] | (In[2 * X + 1] << 8));
                    Out[X] = 0xFF000000u | uint32_t(R.Of(V)) << 16 | uint32_t(G.Of(V)) << 8 | B.Of(V);
                    break;
                }
                case 24: Out[X] = 0xFF000000u | uint32_t(In[3 * X + 2]) << 16 | uint32_t(In[3 * X + 1]) << 8 | In[3 * X]; break;
                default: {
                    uint32_t V = uint32_t(In[4 * X]) | uint32_t(In[4 * X + 1]) << 8 | uint32_t(In[4 * X + 2]) << 16 |
                                 uint32_t(In[4 * X + 3]) << 24;
                    // The fourth byte counts as alpha only when the caller asks for it and the
                    // pixels are uncompressed. In other pictures it is often zero, which would
                    // make them vanish, so they are made opaque.
                    uint32_t A = KeepAlpha && Compression == 0 ? uint32_t(In[4 * X + 3]) << 24 : 0xFF000000u;
                    Out[X] = A | uint32_t(R.Of(V)) << 16 | uint32_t(G.Of(V)) << 8 | B.Of(V);
                    break;
                }
                }
            }
        }
    }
    if (KeepAlpha && BitCount == 32 && Compression == 0) {
        // Blending pictures carry premultiplied alpha in their fourth byte; keep
        // each channel within its alpha so damaged data cannot overflow the blend.
        for (int Y = 0; Y < Image.height(); ++Y) {
            auto* P = reinterpret_cast<uint32_t*>(Image.scanLine(Y));
            for (int X = 0; X < Image.width(); ++X) {
                uint32_t A = P[X] >> 24;
                // With alpha 128 a red value of 200 becomes 128; with alpha 0 the whole pixel
                // becomes zero.
                uint32_t Rc = std::min((P[X] >> 16) & 0xFF, A), Gc = std::min((P[X] >> 8) & 0xFF, A), Bc = std::min(P[X] & 0xFF, A);
                P[X] = A << 24 | Rc << 16 | Gc << 8 | Bc;
            }
        }
        // Changes the format label and leaves the bytes alone. A converting call would multiply
        // the colours by alpha a second time.
        Image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    }
    if (BottomUp) *BottomUp = Up;
    return Result;
}

// Bytes of the header and colour table of a packed DIB.
size_t DibInfoSize(const uint8_t* Data, size_t Size) {
    // Lets a caller find where the pixels start when header, table and bits lie in one block. It
    // has to agree with the layout DecodeDib reads. Zero means an unknown or truncated header. The
    // result is computed from header fields, so callers must still compare it with the bytes they
    // have.
    TBytes H(Data, Size);
    uint32_t HeaderSize = H.U32(0);
    if (!H.Ok()) return 0;
    if (HeaderSize == 12) {
        uint32_t Bits = H.U16(10);
        // Two colours give 12 + 3 * 2 = 18 bytes, 256 colours 12 + 768 = 780.
        return 12 + (Bits <= 8 ? 3 * (size_t(1) << Bits) : 0);
    }
    if (HeaderSize < 40 || HeaderSize > 124) return 0;
    uint32_t Bits = H.U16(14), Compression = H.U32(16), Used = H.U32(32);
    // Deeper pictures need no palette but may still list colours, and those entries lie before the
    // pixels and must be stepped over. A 4-bit picture with Used at 0 has 16 entries, so behind a
    // 40-byte header the pixels start at 40 + 64 = 104.
    size_t Table = Bits <= 8 ? (Used ? std::min<size_t>(Used, 256) : size_t(1) << Bits) : std::min<size_t>(Used, 256);
    size_t Extra = (HeaderSize == 40 && (Compression == 3 || Compression == 6)) ? 12 : 0;
    return HeaderSize + Extra + 4 * Table;
}

// ---------------------------------------------------------------------------
// The player

struct TObject {
    // Kind tells which of the members below counts; the others keep their defaults or stale
    // values. okNone marks a free slot, which the WMF player looks for when it stores a new
    // object.
    enum TKind { okNone, okPen, okBrush, okFont, okPalette, okRegion } Kind = okNone;
    TPen Pen;
    TBrush Brush;
    HFONT Font;
    TRegion Region;
};

// An EMF object index with this bit set names a built-in object instead of a slot in the table;
// the remaining bits are its number.
constexpr uint32_t StockBit = 0x80000000u;

class TPlayer {
public:
    TDeviceContext& Dc;
    // The objects the records create, indexed by the number later records use. The EMF and WMF
    // players each size it from the file's header and do not grow it afterwards.
    std::vector<TObject> Objects;
    // The level SaveDC returned just before playback. Restore refuses to go to it or below, so
    // records cannot undo the caller's own saved states.
    int32_t OuterLevel = 0;
    // Set by the begin-path record and cleared when the path is drawn, used as a clip or dropped.
    // The end-path record leaves it set.
    bool InPath = false;
    // Collected in logical units; the mapping is applied when the path is used.
    QPainterPath Path;
    bool Ended = false;

    explicit TPlayer(TDeviceContext& Context) : Dc(Context) {}

    void SelectStock(uint32_t Id) {
        // Numbers without a case leave the current selection alone.
        switch (Id) {
        case 0: Dc.SelectBrush(SolidBrush(RGB(255, 255, 255))); break;
        case 1: Dc.SelectBrush(SolidBrush(RGB(192, 192, 192))); break;
        case 2: Dc.SelectBrush(SolidBrush(RGB(128, 128, 128))); break;
        case 3: Dc.SelectBrush(SolidBrush(RGB(64, 64, 64))); break;
        case 4: Dc.SelectBrush(SolidBrush(0)); break;
        case 5: Dc.SelectBrush(NullBrush()); break;
        case 6: Dc.SelectPen(TPen{PS_SOLID, 0, RGB(255, 255, 255)}); break;
        case 7: Dc.SelectPen(TPen{PS_SOLID, 0, 0}); break;
        case 8: Dc.SelectPen(TPen{PS_NULL, 0, 0}); break;
        case 10: case 11: case 12: case 13: case 14: case 16: case 17: {
            TLogFont Lf;
            // In GDI a negative height asks for the size of the characters and a positive one for
            // the height of the line cell.
            Lf.Height = Id == 17 ? -11 : 16;
            Lf.SetFaceName(Id == 10 || Id == 11 || Id == 16 ? "Courier New" : "Arial");
            Dc.SelectFont(CreateFontIndirect(Lf));
            break;
        }
        default: break;
        }
    }

    void Select(uint32_t Index) {
        // The stock test must come first: with the top bit set the index lies far beyond the table
        // and the range test would discard it.
        if (Index & StockBit) return SelectStock(Index & ~StockBit);
        if (Index >= Objects.size()) return;
        const TObject& O = Objects[Index];
        switch (O.Kind) {
        case TObject::okPen: Dc.SelectPen(O.Pen); break;
        case TObject::okBrush: Dc.SelectBrush(O.Brush); break;
        case TObject::okFont: Dc.SelectFont(O.Font); break;
        // Selecting a region makes it the clip. The clip is kept in device units, so the stored
        // logical region is converted with the mapping in force now, not the one from when it was
        // created.
        case TObject::okRegion: {
            TRegion Device = ToDevice(O.Region);
            Dc.SelectClipRgn(&Device);
            break;
        }
        default: break;
        }
    }

    // A region in logical units as the context's device region.
    TRegion ToDevice(const TRegion& Logical) const {
        TRegion R;
        // Uses the full transform, with window, viewport and world parts. Regions that are already
        // in the metafile's device units go through the base transform alone instead; see the clip
        // region record in PlayEmf.
        RegionOf(R) = DeviceTransform(Dc).map(RegionOf(Logical));
        return R;
    }

    // Gives the records a known starting state instead of whatever the caller had selected. Play
    // calls it after SaveDC, so the caller's settings come back with the final RestoreDC.
    void ResetDefaults() {
        Dc.SetMapMode(MM_TEXT);
        Dc.SetWindowOrg(0, 0);
        Dc.SetViewportOrg(0, 0);
        Dc.ModifyWorldTransform(TXForm{}, MWT_IDENTITY);
        Dc.SelectPen(TPen{PS_SOLID, 0, 0});
        Dc.SelectBrush(SolidBrush(RGB(255, 255, 255)));
        TLogFont Lf;
        Lf.Height = 16;
        Lf.SetFaceName("Arial");
        Dc.SelectFont(CreateFontIndirect(Lf));
        Dc.SetTextColor(0);
        Dc.SetBkColor(RGB(255, 255, 255));
        Dc.SetBkMode(OPAQUE);
        Dc.SetTextAlign(TA_LEFT | TA_TOP);
        Dc.SetROP2(R2_COPYPEN);
        Dc.SetPolyFillMode(ALTERNATE);
        Dc.SetStretchBltMode(BLACKONWHITE);
        Dc.SetTextCharacterExtra(0);
        Dc.SetBrushOrg(0, 0);
        Dc.MoveTo(0, 0);
    }

    void Restore(int32_t Relative) {
        // Never below the state the playback began with.
        int32_t Depth = Dc.SaveDC() - 1;
        // The SaveDC above serves to learn the current depth from its return value; this takes the
        // extra level off again.
        Dc.RestoreDC(-1);
        // Negative values count back from the newest state, positive ones name a level. With Depth
        // 5, -1 gives 5 and -2 gives 4. If OuterLevel is 3, then -3 gives 3 and is ignored. Levels
        // above Depth do not exist and are ignored too.
        int32_t Target = Relative < 0 ? Depth + Relative + 1 : Relative;
        if (Target > OuterLevel && Target <= Depth) Dc.RestoreDC(Target);
    }

    // Shapes go into the path while one is being recorded.
    void Shape(const QPainterPath& Shape, bool Closed, bool Fill) {
        if (InPath) {
            // Fill and Closed do not matter while recording; the record that finally uses the path
            // decides about filling and stroking.
            Path.addPath(Shape);
            return;
        }
        DrawPathOn(Dc, Shape, Fill && Closed, true);
    }

    // Closed makes a polygon. ContinueFromCurrent starts at the current position, so the first
    // point is then already the end of a line and not a starting point.
    void Lines(const std::vector<TPoint>& Points, bool Closed, bool ContinueFromCurrent) {
        if (Points.empty()) return;
        if (InPath) {
            if (!ContinueFromCurrent) Path.moveTo(Points[0].X, Points[0].Y);
            for (size_t I = ContinueFromCurrent ? 0 : 1; I < Points.size(); ++I) Path.lineTo(Points[I].X, Points[I].Y);
            if (Closed) Path.closeSubpath();
            // Keeps the context's current position in step with the path, because later records
            // continue from it and LineTo reads it back.
            if (ContinueFromCurrent) Dc.MoveTo(Points.back().X, Points.back().Y);
            return;
        }
        if (ContinueFromCurrent) Dc.PolylineTo(Points.data(), int32_t(Points.size()));
        else if (Closed) Dc.Polygon(Points.data(), int32_t(Points.size()));
        else Dc.Polyline(Points.data(), int32_t(Points.size()));
    }

    void Beziers(const std::vector<TPoint>& Points, bool ContinueFromCurrent) {
        if (InPath) {
            size_t I = 0;
            if (!ContinueFromCurrent) {
                if (Points.empty()) return;
                Path.moveTo(Points[0].X, Points[0].Y);
                I = 1;
            }
            // A curve takes two control points and an end point. Four points with an explicit
            // start make one curve; points left over after the last full group of three are
            // dropped.
            for (; I + 2 < Points.size(); I += 3)
                Path.cubicTo(Points[I].X, Points[I].Y, Points[I + 1].X, Points[I + 1].Y, Points[I + 2].X, Points[I + 2].Y);
            if (ContinueFromCurrent && !Points.empty()) Dc.MoveTo(Points.back().X, Points.back().Y);
            return;
        }
        if (ContinueFromCurrent) Dc.PolyBezierTo(Points.data(), int32_t(Points.size()));
        else Dc.PolyBezier(Points.data(), int32_t(Points.size()));
    }

    void MoveTo(int32_t X, int32_t Y) {
        // Both are told: the context because drawing outside a path continues from here, the path
        // because its next line must begin a new figure.
        Dc.MoveTo(X, Y);
        if (InPath) Path.moveTo(X, Y);
    }

    void LineTo(int32_t X, int32_t Y) {
        if (InPath) {
            // A path without elements has no starting point, and QPainterPath would begin the line
            // at the origin. The context's current position is used instead.
            if (Path.elementCount() == 0) {
                TPoint C = Dc.GetCurrentPosition();
                Path.moveTo(C.X, C.Y);
            }
            Path.lineTo(X, Y);
            Dc.MoveTo(X, Y);
            return;
        }
        Dc.LineTo(X, Y);
    }

    // Ends recording as well as drawing. The path is discarded even when it is empty, and later
    // shapes go straight to the context again.
    void UsePath(bool Fill, bool Stroke) {
        if (!Path.isEmpty()) DrawPathOn(Dc, Path, Fill, Stroke);
        Path = QPainterPath();
        InPath = false;
    }

    void ClipToPath(int32_t Mode) {
        QPainterPath P = Path;
        // The clip follows the polygon fill mode at this moment, so a self-crossing outline may or
        // may not keep its inner parts depending on the last fill mode record.
        P.setFillRule(CurrentPolyFillMode(Dc) == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        // Clips are device regions, so the curves are mapped first and flattened to a polygon
        // afterwards; flattening then works at the device's resolution. Like UsePath, this
        // consumes the path.
        QPolygonF Polygon = DeviceTransform(Dc).map(P).toFillPolygon();
        TRegion R;
        RegionOf(R) = QRegion(Polygon.toPolygon(), P.fillRule());
        Dc.ExtSelectClipRgn(&R, Mode);
        Path = QPainterPath();
        InPath = false;
    }
};

QPainterPath RectPath(const TRect& R, int Kind, int32_t CornerW = 0, int32_t CornerH = 0) {
    QPainterPath P;
    // Kind 0 is a rectangle, 1 an ellipse, anything else a rounded rectangle. Corners may come in
    // either order, so the smaller ones are taken as origin. The differences are formed in double
    // because two far-apart 32-bit values would overflow. Corner sizes are full widths and
    // heights, hence halved: 20 gives a radius of 10.
    QRectF F(std::min(R.Left, R.Right), std::min(R.Top, R.Bottom), std::abs(double(R.Right) - R.Left),
             std::abs(double(R.Bottom) - R.Top));
    if (Kind == 0) P.addRect(F);
    else if (Kind == 1) P.addEllipse(F);
    else P.addRoundedRect(F, std::abs(CornerW) / 2.0, std::abs(CornerH) / 2.0);
    return P;
}

// A region from RGNDATA: a 32-byte header with the rectangle count, then rectangles.
bool ReadRegionData(TBytes& B, size_t At, size_t Size, TRegion& Region) {
    // The test for 32 bytes also keeps Size - 32 below from wrapping around.
    if (Size < 32 || !B.Has(At, Size)) return false;
    uint32_t Count = B.U32(At + 8);
    // The count must fit the data before the loop trusts it: 96 bytes leave room for (96 - 32) /
    // 16 = 4 rectangles.
    if (Count > (Size - 32) / 16) return false;
    QRegion Q;
    for (uint32_t I = 0; I < Count; ++I) {
        size_t R = At + 32 + 16 * size_t(I);
        int32_t L = B.I32(R), T = B.I32(R + 4), Rt = B.I32(R + 8), Bt = B.I32(R + 12);
        // File rectangles exclude their right and bottom edges while QRect built from two points
        // includes them, hence the - 1: 10 to 20 becomes 10..19. It is done in 64 bits so the
        // smallest value cannot wrap. Empty and reversed rectangles add nothing.
        if (Rt > L && Bt > T) Q += QRect(QPoint(Clamp28(L), Clamp28(T)), QPoint(Clamp28(int64_t(Rt) - 1), Clamp28(int64_t(Bt) - 1)));
    }
    RegionOf(Region) = Q;
    return B.Ok();
}

// Reads a fixed block of 92 bytes, 28 of fields and 32 two-byte characters of face name. The
// caller checks that length.
TLogFont ReadLogFontW(TBytes& B, size_t At) {
    TLogFont Lf;
    Lf.Height = B.I32(At);
    Lf.Width = B.I32(At + 4);
    Lf.Escapement = B.I32(At + 8);
    Lf.Orientation = B.I32(At + 12);
    Lf.Weight = B.I32(At + 16);
    Lf.Italic = B.U8(At + 20);
    Lf.Underline = B.U8(At + 21);
    Lf.StrikeOut = B.U8(At + 22);
    Lf.CharSet = B.U8(At + 23);
    Lf.OutPrecision = B.U8(At + 24);
    Lf.ClipPrecision = B.U8(At + 25);
    Lf.Quality = B.U8(At + 26);
    Lf.PitchAndFamily = B.U8(At + 27);
    std::u16string Face;
    // A name that fills all 32 places has no terminating zero, so the length limit ends the loop
    // as well.
    for (size_t I = 0; I < 32; ++I) {
        char16_t C = char16_t(B.U16(At + 28 + 2 * I));
        if (C == 0) break;
        Face += C;
    }
    Lf.SetFaceName(WideToCp1252(Face));
    return Lf;
}

// ---------------------------------------------------------------------------
// EMF

bool PlayEmf(TPlayer& P, TBytes& B) {
    // Returns true at the end record or when the data ends exactly on a record boundary, and false
    // at the first damaged record. Whatever was drawn before that stays on the context.
    TDeviceContext& Dc = P.Dc;
    // The header is itself a record of type 1, so the walk starts at offset 0 and steps over it
    // like any other.
    size_t Pos = 0;
    uint32_t Handles = B.U16(56);
    P.Objects.assign(std::max<uint32_t>(Handles, 1), TObject());
    // A null result makes the object records do nothing, and playback goes on. A bad index spoils
    // one object, not the picture.
    auto ObjectSlot = [&](uint32_t Index) -> TObject* {
        if (Index == 0 || Index >= P.Objects.size()) return nullptr;   // 0 is the metafile itself
        return &P.Objects[Index];
    };
    auto Points32 = [&](size_t At, uint32_t Count, size_t Limit, std::vector<TPoint>& Out) {
        Out.clear();
        // Dividing the space left instead of multiplying the count avoids overflow, and min keeps
        // the subtraction from wrapping when At lies beyond Limit. With At 28 and Limit 60 at most
        // (60 - 28) / 8 = 4 points are accepted. This runs before reserve, so a false count cannot
        // claim memory.
        if (Count > (Limit - std::min(Limit, At)) / 8) return false;
        Out.reserve(Count);
        for (uint32_t I = 0; I < Count; ++I) Out.push_back(TPoint{B.I32(At + 8 * I), B.I32(At + 8 * I + 4)});
        return true;
    };
    // The same for pairs of signed 16-bit values, four bytes per point.
    auto Points16 = [&](size_t At, uint32_t Count, size_t Limit, std::vector<TPoint>& Out) {
        Out.clear();
        if (Count > (Limit - std::min(Limit, At)) / 4) return false;
        Out.reserve(Count);
        for (uint32_t I = 0; I < Count; ++I) Out.push_back(TPoint{B.I16(At + 4 * I), B.I16(At + 4 * I + 2)});
        return true;
    };
    auto Rect = [&](size_t At) { return TRect{B.I32(At), B.I32(At + 4), B.I32(At + 8), B.I32(At + 12)}; };
    // Kept outside the loop so its memory is reused from record to record.
    std::vector<TPoint> Pts;
    while (Pos < B.Size()) {
        if (!B.Has(Pos, 8)) return false;
        uint32_t Type = B.U32(Pos), Size = B.U32(Pos + 4);
        // The minimum of 8 also guarantees progress: with a size of 0 the loop would stay on the
        // same record for ever.
        if (Size < 8 || Size % 4 != 0 || !B.Has(Pos, Size)) return false;
        size_t R = Pos, End = Pos + Size;
        // Measures this record alone. TBytes knows just the end of the data, so it would let a
        // short record's fields be read from its neighbour.
        auto Need = [&](size_t Bytes) { return Size >= Bytes; };
        bool Ok = true;
        switch (Type) {
        case 1: break;   // header, read before playing
        case 14: P.Ended = true; return true;
        case 2: case 3: case 4: case 5: case 6: {   // poly lines and curves, 32-bit points
            if (!Need(28)) { Ok = false; break; }
            if (!Points32(R + 28, B.U32(R + 24), End, Pts)) { Ok = false; break; }
            // Types 2 to 6 are curves, polygon, polyline, and then curves and lines that continue
            // from the current position. Types 85 to 89 below repeat that order.
            if (Type == 2) P.Beziers(Pts, false);
            else if (Type == 3) P.Lines(Pts, true, false);
            else if (Type == 4) P.Lines(Pts, false, false);
            else if (Type == 5) P.Beziers(Pts, true);
            else P.Lines(Pts, false, true);
            break;
        }
        case 85: case 86: case 87: case 88: case 89: {   // the same with 16-bit points
            if (!Need(28)) { Ok = false; break; }
            if (!Points16(R + 28, B.U32(R + 24), End, Pts)) { Ok = false; break; }
            if (Type == 85) P.Beziers(Pts, false);
            else if (Type == 86) P.Lines(Pts, true, false);
            else if (Type == 87) P.Lines(Pts, false, false);
            else if (Type == 88) P.Beziers(Pts, true);
            else P.Lines(Pts, false, true);
            break;
        }
        case 7: case 8: case 90: case 91: {   // poly-polylines and poly-polygons
            if (!Need(32)) { Ok = false; break; }
            uint32_t Polys = B.U32(R + 24), Total = B.U32(R + 28);
            bool Wide = Type == 7 || Type == 8;
            // Limits the number of counts by the record length before it is used for an offset or
            // a loop.
            if (Polys > (Size - 32) / 4) { Ok = false; break; }
            size_t PointsAt = R + 32 + 4 * size_t(Polys);
            std::vector<int32_t> Counts;
            uint64_t Sum = 0;
            for (uint32_t I = 0; I < Polys; ++I) {
                // A count above the int32_t range is cut to its maximum so that the conversion
                // stays positive. The sum is 64 bits wide, so it cannot wrap round to a believable
                // total.
                Counts.push_back(int32_t(std::min<uint32_t>(B.U32(R + 32 + 4 * I), 0x7FFFFFFF)));
                Sum += uint32_t(Counts.back());
            }
            // The counts must add up to the stated total exactly. The slicing below and the calls
            // on the context rely on it, since both step through Pts by these counts.
            if (Sum != Total || !(Wide ? Points32(PointsAt, Total, End, Pts) : Points16(PointsAt, Total, End, Pts))) {
                Ok = false;
                break;
            }
            bool Closed = Type == 8 || Type == 91;
            if (P.InPath) {
                size_t At = 0;
                for (int32_t C : Counts) {
                    // While a path is recorded the figures are added one at a time, so each gets
                    // its own start and, for polygons, its own closing line.
                    std::vector<TPoint> One(Pts.begin() + std::ptrdiff_t(At), Pts.begin() + std::ptrdiff_t(At + size_t(C)));
                    P.Lines(One, Closed, false);
                    At += size_t(C);
                }
            } else if (Closed) {
                Dc.PolyPolygon(Pts.data(), Counts.data(), int32_t(Counts.size()));
            } else {
                Dc.PolyPolyline(Pts.data(), Counts.data(), int32_t(Counts.size()));
            }
            break;
        }
        // From here on many records pass their parameters directly from offset 8, behind type and
        // size. A read beyond the data yields 0 and is caught by the test after the switch.
        case 9: Dc.SetWindowExt(B.I32(R + 8), B.I32(R + 12)); break;
        case 10: Dc.SetWindowOrg(B.I32(R + 8), B.I32(R + 12)); break;
        case 11: Dc.SetViewportExt(B.I32(R + 8), B.I32(R + 12)); break;
        case 12: Dc.SetViewportOrg(B.I32(R + 8), B.I32(R + 12)); break;
        case 13: Dc.SetBrushOrg(B.I32(R + 8), B.I32(R + 12)); break;
        case 15: Dc.SetPixelV(B.I32(R + 8), B.I32(R + 12), ColorRef(B.U32(R + 16))); break;
        case 17: Dc.SetMapMode(B.I32(R + 8)); break;
        case 18: Dc.SetBkMode(B.I32(R + 8)); break;
        case 19: Dc.SetPolyFillMode(B.I32(R + 8)); break;
        case 20: Dc.SetROP2(B.I32(R + 8)); break;
        case 21: Dc.SetStretchBltMode(B.I32(R + 8)); break;
        case 22: Dc.SetTextAlign(B.U32(R + 8)); break;
        case 24: Dc.SetTextColor(ColorRef(B.U32(R + 8))); break;
        case 25: Dc.SetBkColor(ColorRef(B.U32(R + 8))); break;
        case 26: {   // offset of the clip, in logical units
            QTransform T = DeviceTransform(Dc);
            // An offset is a distance, not a point. Subtracting the mapped origin removes the
            // shift and leaves scale and rotation: at scale 2, an offset of (5, 3) becomes (10, 6)
            // wherever the window origin is.
            QPointF D = T.map(QPointF(B.I32(R + 8), B.I32(R + 12))) - T.map(QPointF(0, 0));
            Dc.OffsetClipRgn(Coord(D.x()), Coord(D.y()));
            break;
        }
        case 27: P.MoveTo(B.I32(R + 8), B.I32(R + 12)); break;
        case 29: Dc.ExcludeClipRect(B.I32(R + 8), B.I32(R + 12), B.I32(R + 16), B.I32(R + 20)); break;
        case 30: Dc.IntersectClipRect(B.I32(R + 8), B.I32(R + 12), B.I32(R + 16), B.I32(R + 20)); break;
        case 31: Dc.ScaleViewportExt(B.I32(R + 8), B.I32(R + 12), B.I32(R + 16), B.I32(R + 20)); break;
        case 32: Dc.ScaleWindowExt(B.I32(R + 8), B.I32(R + 12), B.I32(R + 16), B.I32(R + 20)); break;
        case 33: Dc.SaveDC(); break;
        // Goes through the player and not straight to the context, so the level limit applies.
        case 34: P.Restore(B.I32(R + 8)); break;
        case 35:
        case 36: {
            if (!Need(Type == 35 ? 32 : 36)) { Ok = false; break; }
            TXForm X{B.F32(R + 8), B.F32(R + 12), B.F32(R + 16), B.F32(R + 20), B.F32(R + 24), B.F32(R + 28)};
            if (Type == 35) Dc.SetWorldTransform(X);
            else Dc.ModifyWorldTransform(X, B.I32(R + 32));
            break;
        }
        case 37: P.Select(B.U32(R + 8)); break;
        case 38: {   // pen
            TObject* O = ObjectSlot(B.U32(R + 8));
            // A bad slot or a short record skips the object without ending playback; the slot
            // keeps what it had. The other object records do the same.
            if (!O || !Need(28)) break;
            O->Kind = TObject::okPen;
            // The width is stored as a point; its x part at 16 is used and its y part at 20 passed
            // over, so the colour is read at 24.
            O->Pen = TPen{B.I32(R + 12), B.I32(R + 16), ColorRef(B.U32(R + 24))};
            break;
        }
        case 95: {   // extended pen
            TObject* O = ObjectSlot(B.U32(R + 8));
            if (!O || !Need(52)) break;
            O->Kind = TObject::okPen;
            uint32_t Style = B.U32(R + 28), BrushStyle = B.U32(R + 36);
            O->Pen = TPen{int32_t(Style), B.I32(R + 32), ColorRef(B.U32(R + 40))};
            // An extended pen takes its colour from a brush. If that brush is the null one the pen
            // must draw nothing, whatever its own style says.
            if (BrushStyle == BS_NULL) O->Pen.Style = PS_NULL;
            break;
        }
        case 39: {   // brush
            TObject* O = ObjectSlot(B.U32(R + 8));
            if (!O || !Need(24)) break;
            O->Kind = TObject::okBrush;
            O->Brush = TBrush{B.I32(R + 12), ColorRef(B.U32(R + 16)), B.I32(R + 20), nullptr};
            // Pattern styles need a bitmap this record does not carry, so unknown styles fall back
            // to a solid brush of the given colour.
            if (O->Brush.Style != BS_SOLID && O->Brush.Style != BS_NULL && O->Brush.Style != BS_HATCHED)
                O->Brush.Style = BS_SOLID;
            break;
        }
        case 93: case 94: {   // mono and DIB pattern brushes
            TObject* O = ObjectSlot(B.U32(R + 8));
            if (!O || !Need(32)) break;
            uint32_t OffBmi = B.U32(R + 16), CbBmi = B.U32(R + 20), OffBits = B.U32(R + 24), CbBits = B.U32(R + 28);
            // Offsets count from the start of the record. The sums are 64 bits wide because
            // 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 and pass.
            if (!B.Has(R + OffBmi, CbBmi) || !B.Has(R + OffBits, CbBits) || OffBmi + uint64_t(CbBmi) > Size ||
                OffBits + uint64_t(CbBits) > Size)
                break;
            HBITMAP Pattern = DecodeDib(B.At(R + OffBmi), CbBmi, B.At(R + OffBits), CbBits, nullptr);
            O->Kind = TObject::okBrush;
            // An unreadable pattern becomes solid black, so the slot still holds a brush that
            // later records can select.
            O->Brush = Pattern ? TBrush{BS_DIBPATTERN, 0, 0, Pattern} : SolidBrush(0);
            break;
        }
        case 82: {   // font
            TObject* O = ObjectSlot(B.U32(R + 8));
            // 12 bytes lead up to the font description and 92 belong to it; longer records are
            // accepted and the rest ignored.
            if (!O || !Need(12 + 92)) break;
            O->Kind = TObject::okFont;
            O->Font = CreateFontIndirect(ReadLogFontW(B, R + 12));
            break;
        }
        case 49: {   // palette: kept only so that selecting it does nothing
            if (TObject* O = ObjectSlot(B.U32(R + 8))) O->Kind = TObject::okPalette;
            break;
        }
        case 40:
            // An emptied slot has kind okNone, so selecting it afterwards changes nothing.
            if (TObject* O = ObjectSlot(B.U32(R + 8))) *O = TObject();
            break;
        case 42: P.Shape(RectPath(Rect(R + 8), 1), true, true); break;
        case 43: P.Shape(RectPath(Rect(R + 8), 0), true, true); break;
        case 44: P.Shape(RectPath(Rect(R + 8), 2, B.I32(R + 24), B.I32(R + 28)), true, true); break;
        case 45: case 46: case 47: case 55: {   // arc, chord, pie, arc-to
            if (!Need(40)) { Ok = false; break; }
            TRect Box = Rect(R + 8);
            TPoint S{B.I32(R + 24), B.I32(R + 28)}, E{B.I32(R + 32), B.I32(R + 36)};
            if (Type == 45) Dc.Arc(Box, S, E);
            else if (Type == 46) Dc.Chord(Box, S, E);
            else if (Type == 47) Dc.Pie(Box, S, E);
            else {
                Dc.Arc(Box, S, E);
                Dc.MoveTo(E.X, E.Y);
            }
            break;
        }
        case 54: P.LineTo(B.I32(R + 8), B.I32(R + 12)); break;
        // Starts from an empty path; anything recorded but not used is lost.
        case 59: P.InPath = true; P.Path = QPainterPath(); break;
        case 60: break;   // end of the path bracket: the path stays until used
        case 61: if (P.InPath || !P.Path.isEmpty()) P.Path.closeSubpath(); break;
        case 62: P.UsePath(true, false); break;
        case 63: P.UsePath(true, true); break;
        case 64: P.UsePath(false, true); break;
        case 67: P.ClipToPath(B.I32(R + 8)); break;
        case 68: P.Path = QPainterPath(); P.InPath = false; break;
        case 71: case 72: case 73: case 74: {   // region fills
            // The region follows the fixed fields, whose length differs: 28 bytes for inverting
            // and painting, 32 for filling because of the brush index, 40 for framing because of
            // the index and the two frame sizes.
            size_t DataAt = Type == 71 ? R + 32 : Type == 72 ? R + 40 : R + 28;
            if (!Need(DataAt - R)) { Ok = false; break; }
            uint32_t Cb = B.U32(R + 24);
            TRegion Region;
            if (Cb > Size - (DataAt - R) || !ReadRegionData(B, DataAt, Cb, Region)) { Ok = false; break; }
            TRegion Device = P.ToDevice(Region);
            if (Type == 73) {
                Dc.InvertRgn(Device);
            } else if (Type == 74) {
                Dc.PaintRgn(Device);
            } else {
                uint32_t Index = B.U32(R + 28);
                // Used when the index names neither a stock object nor a brush slot.
                TBrush Brush = Dc.CurrentBrush();
                if (Index & StockBit) {
                    TBrush Saved = Dc.CurrentBrush();
                    P.SelectStock(Index & ~StockBit);
                    // Stock brushes are available only by selecting them. The current one is
                    // saved, the stock one selected, and putting the saved one back hands over the
                    // stock brush as the one replaced.
                    Brush = Dc.SelectBrush(Saved);
                } else if (Index < P.Objects.size() && P.Objects[Index].Kind == TObject::okBrush) {
                    Brush = P.Objects[Index].Brush;
                }
                if (Type == 71) Dc.FillRgn(Device, Brush);
                else Dc.FrameRgn(Device, Brush, B.I32(R + 32), B.I32(R + 36));
            }
            break;
        }
        case 75: {   // clip region, in the metafile's device units
            if (!Need(16)) { Ok = false; break; }
            uint32_t Cb = B.U32(R + 8);
            int32_t Mode = B.I32(R + 12);
            // No region data in copy mode means the records want no clip. The limit Play set with
            // SetMetaClip is separate from this.
            if (Cb == 0) {
                if (Mode == RGN_COPY) Dc.SelectClipRgn(nullptr);
                break;
            }
            TRegion Region;
            if (Cb > Size - 16 || !ReadRegionData(B, R + 16, Cb, Region)) { Ok = false; break; }
            // This region is already in the units of the metafile's device, so only the base
            // transform applies. ToDevice would apply window and world mapping on top and misplace
            // it.
            RegionOf(Region) = BaseTransform(Dc).map(RegionOf(Region));
            Dc.ExtSelectClipRgn(&Region, Mode);
            break;
        }
        case 76: case 77: {   // bit block transfers
            if (!Need(100)) { Ok = false; break; }
            int32_t X = B.I32(R + 24), Y = B.I32(R + 28), W = B.I32(R + 32), H = B.I32(R + 36);
            uint32_t Rop = B.U32(R + 40);
            int32_t Sx = B.I32(R + 44), Sy = B.I32(R + 48);
            uint32_t OffBmi = B.U32(R + 84), CbBmi = B.U32(R + 88), OffBits = B.U32(R + 92), CbBits = B.U32(R + 96);
            int32_t Sw = W, Sh = H;
            if (Type == 77) {
                if (!Need(108)) { Ok = false; break; }
                Sw = B.I32(R + 100);
                Sh = B.I32(R + 104);
            }
            // Without a bitmap the operation fills the rectangle using the brush and the raster
            // operation alone.
            if (CbBmi == 0) {
                Dc.PatBlt(X, Y, W, H, Rop);
                break;
            }
            if (OffBmi + uint64_t(CbBmi) > Size || OffBits + uint64_t(CbBits) > Size) { Ok = false; break; }
            bool Up = true;
            HBITMAP Bmp = DecodeDib(B.At(R + OffBmi), CbBmi, B.At(R + OffBits), CbBits, &Up);
            if (!Bmp) break;
            // If the source rectangle does not lie inside the picture, the whole picture is used.
            // Sizes may be negative for mirrored copies, hence the absolute values, taken in 64
            // bits so that sums cannot overflow.
            if (Sx < 0 || Sy < 0 || int64_t(Sx) + std::abs(int64_t(Sw)) > Bmp->Width() ||
                int64_t(Sy) + std::abs(int64_t(Sh)) > Bmp->Height()) {
                Sx = Sy = 0;
                Sw = Bmp->Width();
                Sh = Bmp->Height();
            }
            Dc.StretchBitmap(X, Y, W, H, *Bmp, Sx, Sy, Sw, Sh, Rop);
            break;
        }
        case 80: case 81: {   // DIB bits to the device, stretched or not
            if (!Need(Type == 81 ? 80 : 76)) { Ok = false; break; }
            int32_t X = B.I32(R + 24), Y = B.I32(R + 28), Sx = B.I32(R + 32), Sy = B.I32(R + 36);
            int32_t Sw = B.I32(R + 40), Sh = B.I32(R + 44);
            uint32_t OffBmi = B.U32(R + 48), CbBmi = B.U32(R + 52), OffBits = B.U32(R + 56), CbBits = B.U32(R + 60);
            uint32_t Rop = SRCCOPY;
            // Type 80 has no destination size, so the picture is drawn one to one; type 81 brings
            // its own size and raster operation.
            int32_t W = Sw, H = Sh;
            if (Type == 81) {
                Rop = B.U32(R + 68);
                W = B.I32(R + 72);
                H = B.I32(R + 76);
            }
            if (CbBmi == 0 || OffBmi + uint64_t(CbBmi) > Size || OffBits + uint64_t(CbBits) > Size) { Ok = false; break; }
            bool Up = true;
            HBITMAP Bmp = DecodeDib(B.At(R + OffBmi), CbBmi, B.At(R + OffBits), CbBits, &Up);
            if (!Bmp) break;
            // Source rows of a bottom-up picture count from its bottom.
            int32_t Top = Up ? Clamp28(int64_t(Bmp->Height()) - Sy - Sh) : Sy;
            // For a bottom-up picture 100 rows high, Sy 10 and Sh 20 give Top = 100 - 10 - 20 =
            // 70, the matching row counted from the top of the decoded image.
            Dc.StretchBitmap(X, Y, W, H, *Bmp, Sx, Top, Sw, Sh, Rop);
            break;
        }
        case 83: case 84: {   // text
            if (!Need(76)) { Ok = false; break; }
            int32_t X = B.I32(R + 36), Y = B.I32(R + 40);
            uint32_t Chars = B.U32(R + 44), OffString = B.U32(R + 48), Options = B.U32(R + 52);
            TRect Box = Rect(R + 56);
            uint32_t OffDx = B.U32(R + 72);
            // Type 84 stores two-byte characters and type 83 single bytes; offsets and limits
            // scale with this.
            size_t Unit = Type == 84 ? 2 : 1;
            if (Chars > Size || OffString + uint64_t(Chars) * Unit > Size) { Ok = false; break; }
            std::vector<int32_t> Dx;
            // With ETO_PDY the spacing array holds a horizontal and a vertical step for each
            // character, twice as many values.
            size_t DxCount = size_t(Chars) * ((Options & ETO_PDY) ? 2 : 1);
            // The spacing is optional. If it is absent or does not fit the record, Dx stays empty
            // and the text is drawn with a null array instead of being dropped.
            if (OffDx && OffDx + uint64_t(DxCount) * 4 <= Size)
                for (size_t I = 0; I < DxCount; ++I) Dx.push_back(B.I32(R + OffDx + 4 * I));
            // The rectangle has a meaning just for filling the background and for clipping;
            // without those options no rectangle is passed.
            const TRect* Clip = (Options & (ETO_OPAQUE | ETO_CLIPPED)) ? &Box : nullptr;
            if (Type == 84) {
                std::u16string Text;
                for (uint32_t I = 0; I < Chars; ++I) Text += char16_t(B.U16(R + OffString + 2 * I));
                Dc.ExtTextOutW(X, Y, Options, Clip, Text.data(), int32_t(Text.size()), Dx.empty() ? nullptr : Dx.data());
            } else {
                std::string Text(reinterpret_cast<const char*>(B.At(R + OffString)), Chars);
                Dc.ExtTextOut(X, Y, Options, Clip, Text.data(), int32_t(Text.size()), Dx.empty() ? nullptr : Dx.data());
            }
            break;
        }
        case 114: {   // alpha blend
            if (!Need(108)) { Ok = false; break; }
            int32_t X = B.I32(R + 24), Y = B.I32(R + 28), W = B.I32(R + 32), H = B.I32(R + 36);
            // Two bytes of the blend description: the overall opacity, and the format whose lowest
            // bit says that the pixels carry their own alpha. That bit also makes DecodeDib keep
            // the fourth byte.
            uint8_t Constant = B.U8(R + 42), Format = B.U8(R + 43);
            int32_t Sx = B.I32(R + 44), Sy = B.I32(R + 48);
            uint32_t OffBmi = B.U32(R + 84), CbBmi = B.U32(R + 88), OffBits = B.U32(R + 92), CbBits = B.U32(R + 96);
            int32_t Sw = B.I32(R + 100), Sh = B.I32(R + 104);
            if (CbBmi == 0 || OffBmi + uint64_t(CbBmi) > Size || OffBits + uint64_t(CbBits) > Size) { Ok = false; break; }
            bool Up = true;
            HBITMAP Bmp = DecodeDib(B.At(R + OffBmi), CbBmi, B.At(R + OffBits), CbBits, &Up, (Format & 1) != 0);
            if (!Bmp) break;
            // Stricter than the block transfers above: negative source sizes are not accepted as
            // mirroring and also lead to the whole picture.
            if (Sx < 0 || Sy < 0 || Sw <= 0 || Sh <= 0 || int64_t(Sx) + Sw > Bmp->Width() || int64_t(Sy) + Sh > Bmp->Height()) {
                Sx = Sy = 0;
                Sw = Bmp->Width();
                Sh = Bmp->Height();
            }
            Dc.AlphaBlend(X, Y, W, H, *Bmp, Sx, Sy, Sw, Sh, Constant, (Format & 1) != 0);
            break;
        }
        case 108: {   // small text
            if (!Need(36)) { Ok = false; break; }
            int32_t X = B.I32(R + 8), Y = B.I32(R + 12);
            uint32_t Chars = B.U32(R + 16), Options = B.U32(R + 20);
            size_t At = R + 36;
            TRect Box;
            // Bit 0x100 means the record has no rectangle. Otherwise 16 more bytes stand before
            // the text, which then starts at 52 instead of 36.
            bool HasRect = !(Options & 0x100);
            if (HasRect) {
                if (!Need(52)) { Ok = false; break; }
                Box = Rect(At);
                At += 16;
            }
            // Bit 0x200 marks text stored with one byte per character; such bytes are widened
            // unchanged.
            bool Small = (Options & 0x200) != 0;
            if (Chars > Size || (At - R) + uint64_t(Chars) * (Small ? 1 : 2) > Size) { Ok = false; break; }
            std::u16string Text;
            for (uint32_t I = 0; I < Chars; ++I) Text += Small ? char16_t(B.U8(At + I)) : char16_t(B.U16(At + 2 * I));
            // The two bits above describe the record's own layout, so just the real drawing
            // options are passed on.
            uint32_t Pass = Options & (ETO_OPAQUE | ETO_CLIPPED | ETO_GLYPH_INDEX);
            Dc.ExtTextOutW(X, Y, Pass, HasRect ? &Box : nullptr, Text.data(), int32_t(Text.size()), nullptr);
            break;
        }
        default: break;   // comments, palettes, colour management and the rest
        }
        // Ok reports a contradiction inside the record and B.Ok() a read beyond the data; either
        // one ends playback.
        if (!Ok || !B.Ok()) return false;
        // Advances by the stated length and not by what was read, which is what lets unknown
        // records and extra fields be skipped.
        Pos = End;
    }
    return true;
}

// ---------------------------------------------------------------------------
// WMF

bool PlayWmf(TPlayer& P, TBytes& B, size_t Start) {
    TDeviceContext& Dc = P.Dc;
    // Counted in 16-bit words, so the usual 9 puts the first record 18 bytes after the start.
    uint32_t HeaderWords = B.U16(Start + 2);
    uint32_t Objects = B.U16(Start + 10);
    P.Objects.assign(Objects, TObject());
    // WMF records do not say where an object goes: it takes the lowest free slot, and later
    // records rely on that numbering. An object that cannot be decoded must therefore still occupy
    // a slot, or the ones after it would shift. When the table is full the object is dropped.
    auto AddObject = [&](TObject O) {
        for (TObject& Slot : P.Objects)
            if (Slot.Kind == TObject::okNone) {
                Slot = std::move(O);
                return;
            }
    };
    size_t Pos = Start + size_t(HeaderWords) * 2;
    std::vector<TPoint> Pts;
    while (Pos < B.Size()) {
        if (!B.Has(Pos, 6)) return false;
        // Lengths are in words. Doubling in 64 bits keeps 0x80000000 from wrapping to 0, which
        // would pass for a tiny record.
        uint64_t Size = uint64_t(B.U32(Pos)) * 2;
        uint16_t Function = B.U16(Pos + 4);
        if (Size < 6 || !B.Has(Pos, size_t(Size))) return false;
        size_t R = Pos + 6, End = Pos + size_t(Size);
        size_t Params = size_t(Size) - 6;
        // Parameter words, counted from the start of the parameters.
        auto W = [&](size_t I) { return B.I16(R + 2 * I); };
        auto UW = [&](size_t I) { return B.U16(R + 2 * I); };
        // Counts 16-bit words, unlike the function of the same name in PlayEmf, which counts
        // bytes.
        auto Need = [&](size_t Words) { return Params >= 2 * Words; };
        auto Box = [&](size_t First) {   // bottom, right, top, left
            return TRect{W(First + 3), W(First + 2), W(First + 1), W(First)};
        };
        bool Ok = true;
        switch (Function) {
        case 0x0000: P.Ended = true; return true;
        case 0x0201: Dc.SetBkColor(ColorRef(B.U32(R))); break;
        case 0x0102: Dc.SetBkMode(UW(0)); break;
        case 0x0103: break;   // the target's mapping stays in charge
        case 0x0104: Dc.SetROP2(UW(0)); break;
        case 0x0106: Dc.SetPolyFillMode(UW(0)); break;
        case 0x0107: Dc.SetStretchBltMode(UW(0)); break;
        case 0x0108: Dc.SetTextCharacterExtra(W(0)); break;
        case 0x0209: Dc.SetTextColor(ColorRef(B.U32(R))); break;
        // WMF stores most parameters in reverse, so y comes before x. That is why the indexes run
        // backwards in the calls here and below.
        case 0x020B: Dc.SetWindowOrg(W(1), W(0)); break;
        case 0x020C: Dc.SetWindowExt(W(1), W(0)); break;
        case 0x020D: case 0x020E: case 0x0211: case 0x0412: break;   // viewport: the target's
        case 0x020F: Dc.OffsetWindowOrg(W(1), W(0)); break;
        case 0x0410: Dc.ScaleWindowExt(W(3), W(2), W(1), W(0)); break;
        case 0x0213: P.LineTo(W(1), W(0)); break;
        case 0x0214: P.MoveTo(W(1), W(0)); break;
        case 0x0415: Dc.ExcludeClipRect(W(3), W(2), W(1), W(0)); break;
        case 0x0416: Dc.IntersectClipRect(W(3), W(2), W(1), W(0)); break;
        case 0x0220: {
            QTransform T = DeviceTransform(Dc);
            QPointF D = T.map(QPointF(W(1), W(0))) - T.map(QPointF(0, 0));
            Dc.OffsetClipRgn(Coord(D.x()), Coord(D.y()));
            break;
        }
        case 0x0418: P.Shape(RectPath(Box(0), 1), true, true); break;
        case 0x041B: P.Shape(RectPath(Box(0), 0), true, true); break;
        // The corner height and width come first, so the box starts at word 2.
        case 0x061C: P.Shape(RectPath(Box(2), 2, W(1), W(0)), true, true); break;
        case 0x0817: case 0x081A: case 0x0830: {   // arc, pie, chord
            if (!Need(8)) { Ok = false; break; }
            // Reversed as well: the end point precedes the start point, and the box follows from
            // word 4.
            TPoint E{W(1), W(0)}, S{W(3), W(2)};
            TRect Rb = Box(4);
            if (Function == 0x0817) Dc.Arc(Rb, S, E);
            else if (Function == 0x081A) Dc.Pie(Rb, S, E);
            else Dc.Chord(Rb, S, E);
            break;
        }
        case 0x061D: {   // pattern blit
            if (!Need(6)) { Ok = false; break; }
            Dc.PatBlt(W(5), W(4), W(3), W(2), B.U32(R));
            break;
        }
        case 0x001E: Dc.SaveDC(); break;
        case 0x0127: P.Restore(W(0)); break;
        case 0x041F: Dc.SetPixelV(W(3), W(2), ColorRef(B.U32(R))); break;
        case 0x0324: case 0x0325: {
            if (!Need(1)) { Ok = false; break; }
            size_t Count = UW(0);
            // Need(1) has to come first: with no parameters Params - 2 would wrap to a huge number
            // and any count would pass.
            if (Count * 4 > Params - 2) { Ok = false; break; }
            Pts.clear();
            for (size_t I = 0; I < Count; ++I) Pts.push_back(TPoint{W(1 + 2 * I), W(2 + 2 * I)});
            P.Lines(Pts, Function == 0x0324, false);
            break;
        }
        case 0x0538: {   // poly-polygon
            if (!Need(1)) { Ok = false; break; }
            size_t Polys = UW(0);
            if (Polys * 2 > Params - 2) { Ok = false; break; }
            std::vector<int32_t> Counts;
            size_t Total = 0;
            for (size_t I = 0; I < Polys; ++I) {
                Counts.push_back(UW(1 + I));
                Total += UW(1 + I);
            }
            // The count word, the list of counts and the points must fit together. For two
            // polygons of 3 and 4 points that is (1 + 2) * 2 + 7 * 4 = 34 bytes.
            if ((1 + Polys) * 2 + Total * 4 > Params) { Ok = false; break; }
            Pts.clear();
            for (size_t I = 0; I < Total; ++I) Pts.push_back(TPoint{W(1 + Polys + 2 * I), W(2 + Polys + 2 * I)});
            if (P.InPath) break;
            Dc.PolyPolygon(Pts.data(), Counts.data(), int32_t(Counts.size()));
            break;
        }
        case 0x0521: {   // text
            if (!Need(1)) { Ok = false; break; }
            size_t Count = UW(0);
            // The string is padded to a whole word: 5 characters take 6 bytes, and y and x come
            // right after the padding.
            size_t Padded = (Count + 1) & ~size_t(1);
            if (2 + Padded + 4 > Params) { Ok = false; break; }
            std::string Text(reinterpret_cast<const char*>(B.At(R + 2)), Count);
            int32_t Y = B.I16(R + 2 + Padded), X = B.I16(R + 4 + Padded);
            Dc.TextOut(X, Y, Text.data(), int32_t(Text.size()));
            break;
        }
        case 0x0A32: {   // extended text
            if (!Need(4)) { Ok = false; break; }
            int32_t Y = W(0), X = W(1);
            size_t Count = UW(2);
            uint16_t Options = UW(3);
            size_t At = 8;
            TRect Rc;
            bool HasRect = (Options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
            if (HasRect) {
                if (Params < 16) { Ok = false; break; }
                // An exception to the reversed order: this rectangle is stored as left, top,
                // right, bottom, so Box cannot be used.
                Rc = TRect{W(4), W(5), W(6), W(7)};
                At = 16;
            }
            if (At + Count > Params) { Ok = false; break; }
            std::string Text(reinterpret_cast<const char*>(B.At(R + At)), Count);
            size_t DxAt = At + ((Count + 1) & ~size_t(1));
            std::vector<int32_t> Dx;
            // Spacing is optional. If the record ends before the full array, the text is drawn
            // without it.
            if (DxAt + Count * 2 <= Params)
                for (size_t I = 0; I < Count; ++I) Dx.push_back(B.I16(R + DxAt + 2 * I));
            Dc.ExtTextOut(X, Y, Options & (ETO_OPAQUE | ETO_CLIPPED), HasRect ? &Rc : nullptr, Text.data(),
                          int32_t(Text.size()), Dx.empty() ? nullptr : Dx.data());
            break;
        }
        case 0x02FA: {   // pen
            if (!Need(5)) { Ok = false; break; }
            TObject O;
            O.Kind = TObject::okPen;
            // The width is a pair of words of which the first is used; the colour begins at byte
            // 6, behind style and width pair.
            O.Pen = TPen{UW(0), W(1), ColorRef(B.U32(R + 6))};
            AddObject(std::move(O));
            break;
        }
        case 0x02FC: {   // brush
            if (!Need(4)) { Ok = false; break; }
            TObject O;
            O.Kind = TObject::okBrush;
            O.Brush = TBrush{UW(0), ColorRef(B.U32(R + 2)), UW(3), nullptr};
            if (O.Brush.Style != BS_SOLID && O.Brush.Style != BS_NULL && O.Brush.Style != BS_HATCHED) O.Brush.Style = BS_SOLID;
            AddObject(std::move(O));
            break;
        }
        case 0x0142: {   // DIB pattern brush
            TObject O;
            O.Kind = TObject::okBrush;
            // Stands in when the picture cannot be decoded, so that the slot is taken either way
            // and later numbers stay right.
            O.Brush = SolidBrush(0);
            if (Params > 4) {
                // Two words precede the packed picture. The header length found here splits the
                // remainder into header and pixels for DecodeDib.
                size_t Info = DibInfoSize(B.At(R + 4), Params - 4);
                if (Info && Info <= Params - 4)
                    if (HBITMAP Bmp = DecodeDib(B.At(R + 4), Info, B.At(R + 4 + Info), Params - 4 - Info, nullptr))
                        O.Brush = TBrush{BS_DIBPATTERN, 0, 0, Bmp};
            }
            AddObject(std::move(O));
            break;
        }
        case 0x02FB: {   // font
            if (!Need(9)) { Ok = false; break; }
            TLogFont Lf;
            Lf.Height = W(0);
            Lf.Width = W(1);
            Lf.Escapement = W(2);
            Lf.Orientation = W(3);
            Lf.Weight = W(4);
            // After five words the fields are single bytes. Those at 14 to 16 are not read and
            // keep the defaults of TLogFont.
            Lf.Italic = B.U8(R + 10);
            Lf.Underline = B.U8(R + 11);
            Lf.StrikeOut = B.U8(R + 12);
            Lf.CharSet = B.U8(R + 13);
            Lf.PitchAndFamily = B.U8(R + 17);
            std::string Face;
            // The name starts at byte 18 and ends at a zero, after 32 characters or with the
            // record, so a shortened record is still accepted.
            for (size_t I = 18; I < Params && I < 18 + 32; ++I) {
                char C = char(B.U8(R + I));
                if (!C) break;
                Face += C;
            }
            Lf.SetFaceName(Face);
            TObject O;
            O.Kind = TObject::okFont;
            O.Font = CreateFontIndirect(Lf);
            AddObject(std::move(O));
            break;
        }
        case 0x00F7: case 0x01F9: {   // palette and old-style pattern brush: placeholders
            TObject O;
            O.Kind = Function == 0x00F7 ? TObject::okPalette : TObject::okBrush;
            O.Brush = SolidBrush(0);
            AddObject(std::move(O));
            break;
        }
        case 0x06FF: {   // region
            TObject O;
            O.Kind = TObject::okRegion;
            // The scan lines begin after 22 bytes of header. A shorter record leaves an empty
            // region, which still takes its slot.
            if (Params >= 22) {
                uint16_t Scans = B.U16(R + 10);
                size_t At = R + 22;
                QRegion Q;
                for (uint16_t S = 0; S < Scans && B.Ok(); ++S) {
                    uint16_t Count = B.U16(At);
                    int16_t Top = B.I16(At + 2), Bottom = B.I16(At + 4);
                    // A scan is a count, top and bottom, then the edges, then the count once more:
                    // 6 + 2 * Count + 2 bytes. Four edges make 16 bytes and two rectangles. A scan
                    // that does not fit ends the region and keeps the scans before it.
                    if (At + 6 + size_t(Count) * 2 + 2 > End) break;
                    for (uint16_t K = 0; K + 1 < Count; K += 2) {
                        int16_t L = B.I16(At + 6 + 2 * K), Rr = B.I16(At + 8 + 2 * K);
                        // Right and bottom are exclusive here too, and QRect wants the last point
                        // inside, hence the - 1.
                        if (Rr > L && Bottom > Top) Q += QRect(QPoint(L, Top), QPoint(Rr - 1, Bottom - 1));
                    }
                    At += 6 + size_t(Count) * 2 + 2;
                }
                RegionOf(O.Region) = Q;
            }
            AddObject(std::move(O));
            break;
        }
        case 0x012D: {
            uint16_t Index = UW(0);
            // The index has 16 bits, so Select cannot mistake it for a stock object.
            if (Index < P.Objects.size()) P.Select(Index);
            break;
        }
        case 0x01F0: {
            uint16_t Index = UW(0);
            // Frees the slot, and AddObject gives the lowest free one to the next object.
            if (Index < P.Objects.size()) P.Objects[Index] = TObject();
            break;
        }
        case 0x012C: {   // clip region
            uint16_t Index = UW(0);
            if (Index < P.Objects.size() && P.Objects[Index].Kind == TObject::okRegion) {
                TRegion Device = P.ToDevice(P.Objects[Index].Region);
                Dc.SelectClipRgn(&Device);
            } else {
                // An index that does not name a region removes the records' clip; the caller's own
                // clip still limits the drawing.
                Dc.SelectClipRgn(nullptr);
            }
            break;
        }
        case 0x0228: case 0x0429: case 0x012A: case 0x012B: {   // region fills
            uint16_t Rgn = UW(0);
            if (Rgn >= P.Objects.size() || P.Objects[Rgn].Kind != TObject::okRegion) break;
            TRegion Device = P.ToDevice(P.Objects[Rgn].Region);
            if (Function == 0x012A) {
                Dc.InvertRgn(Device);
            } else if (Function == 0x012B) {
                Dc.PaintRgn(Device);
            } else {
                uint16_t Brush = UW(1);
                if (Brush >= P.Objects.size() || P.Objects[Brush].Kind != TObject::okBrush) break;
                if (Function == 0x0228) Dc.FillRgn(Device, P.Objects[Brush].Brush);
                else Dc.FrameRgn(Device, P.Objects[Brush].Brush, W(3), W(2));
            }
            break;
        }
        case 0x012E: Dc.SetTextAlign(UW(0)); break;
        case 0x0940: case 0x0B41: case 0x0F43: case 0x0D33: {   // DIB transfers
            bool Stretch = Function == 0x0B41, StretchDib = Function == 0x0F43, ToDevice = Function == 0x0D33;
            // The number of parameter words in front of the packed picture, which differs among
            // the four records. Need has to pass before the subtraction End - Dib is meaningful.
            size_t Words = StretchDib ? 11 : Stretch ? 10 : ToDevice ? 9 : 8;
            uint32_t Rop = ToDevice ? SRCCOPY : B.U32(R);
            size_t A = StretchDib ? 3 : ToDevice ? 0 : 2;   // first word after rop and usage
            if (!Need(Words)) { Ok = false; break; }
            size_t Dib = R + 2 * Words;
            // A record that ends with its parameters has no picture and becomes a pattern fill.
            bool HasSource = Dib < End;
            int32_t Sh, Sw, Sy, Sx, Dh, Dw, Dy, Dx;
            if (StretchDib || Stretch) {
                Sh = W(A), Sw = W(A + 1), Sy = W(A + 2), Sx = W(A + 3), Dh = W(A + 4), Dw = W(A + 5), Dy = W(A + 6), Dx = W(A + 7);
            } else if (ToDevice) {
                Sy = W(3), Sx = W(4), Sh = Dh = W(5), Sw = Dw = W(6), Dy = W(7), Dx = W(8);
            } else {
                Sy = W(2), Sx = W(3), Sh = Dh = W(4), Sw = Dw = W(5), Dy = W(6), Dx = W(7);
            }
            if (!HasSource) {
                // Without a source picture the destination is the last four words.
                size_t N = Params / 2;
                if (N < 4) { Ok = false; break; }
                Dc.PatBlt(W(N - 1), W(N - 2), W(N - 3), W(N - 4), Rop);
                break;
            }
            size_t Left = End - Dib;
            size_t Info = DibInfoSize(B.At(Dib), Left);
            // An unknown picture format skips this one record; playback goes on.
            if (!Info || Info > Left) break;
            bool Up = true;
            HBITMAP Bmp = DecodeDib(B.At(Dib), Info, B.At(Dib + Info), Left - Info, &Up);
            if (!Bmp) break;
            // Two of the four records count source rows from the bottom of the stored picture.
            // They are turned round when the rows were stored that way, as in PlayEmf; the others
            // count from the top.
            int32_t Top = (StretchDib || ToDevice) && Up ? Bmp->Height() - Sy - Sh : Sy;
            if (Sx < 0 || Top < 0 || int64_t(Sx) + Sw > Bmp->Width() || int64_t(Top) + Sh > Bmp->Height() || Sw <= 0 || Sh <= 0) {
                Sx = Top = 0;
                Sw = Bmp->Width();
                Sh = Bmp->Height();
            }
            Dc.StretchBitmap(Dx, Dy, Dw, Dh, *Bmp, Sx, Top, Sw, Sh, Rop);
            break;
        }
        default: break;   // escapes, palettes, flood fills and the rest
        }
        if (!Ok || !B.Ok()) return false;
        Pos = End;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------

TMetafile::TMetafile(const void* Data, size_t Size)
    : FBytes(static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + (Data ? Size : 0)) {
    // The bytes have been copied, so the caller may release its buffer. Null data gives an empty
    // metafile, which Recognise leaves at mkNone.
    Recognise();
}

// Takes over the vector. Recognise must run after FBytes is filled, since it reads nothing else.
TMetafile::TMetafile(std::vector<uint8_t> Bytes) : FBytes(std::move(Bytes)) { Recognise(); }

void TMetafile::Recognise() {
    TBytes B(FBytes.data(), FBytes.size());
    FKind = mkNone;
    // An EMF is accepted when its header record is complete, has type 1, carries the signature at
    // offset 40 and states a length inside the data. Play reads fields up to offset 87 and relies
    // on these 88 bytes.
    if (B.Has(0, 88) && B.U32(0) == 1 && B.U32(40) == 0x464D4520 && B.U32(4) >= 88 && B.U32(4) <= FBytes.size()) {
        FKind = mkEmf;
        return;
    }
    size_t Start = 0;
    // An optional prefix of 22 bytes gives the picture a bounding box and its units per inch. The
    // ordinary WMF header follows it, so the test below moves along with Start.
    if (B.Has(0, 22) && B.U32(0) == 0x9AC6CDD7u) {
        FPlaceableBox = TRect{B.I16(6), B.I16(8), B.I16(10), B.I16(12)};
        FPlaceableInch = B.U16(14);
        Start = 22;
    }
    if (B.Has(Start, 18)) {
        uint16_t Type = B.U16(Start), HeaderWords = B.U16(Start + 2);
        // Insisting on nine header words lets FrameHiMetric start its search at a fixed 18 bytes.
        if ((Type == 1 || Type == 2) && HeaderWords == 9) {
            FKind = mkWmf;
            FWmfStart = Start;
        }
    }
}

TRect TMetafile::FrameHiMetric() const {
    TBytes B(FBytes.data(), FBytes.size());
    if (FKind == mkEmf) return TRect{B.I32(24), B.I32(28), B.I32(32), B.I32(36)};
    if (FKind != mkWmf) return TRect{};
    if (FPlaceableInch > 0) {
        // An inch has 2540 hundredths of a millimetre: at 1440 units per inch, 2880 units become
        // 5080. The product needs 64 bits.
        auto Hi = [&](int32_t V) { return int32_t(int64_t(V) * 2540 / FPlaceableInch); };
        return TRect{Hi(FPlaceableBox.Left), Hi(FPlaceableBox.Top), Hi(FPlaceableBox.Right), Hi(FPlaceableBox.Bottom)};
    }
    // No header box: the first window extent, taken as screen pixels.
    size_t Pos = FWmfStart + 18;
    // Walks the records as PlayWmf does and stops quietly at the first that is damaged or marks
    // the end.
    while (B.Has(Pos, 6)) {
        uint64_t Size = uint64_t(B.U32(Pos)) * 2;
        uint16_t Function = B.U16(Pos + 4);
        if (Size < 6 || !B.Has(Pos, size_t(Size)) || Function == 0) break;
        if (Function == 0x020C && Size >= 10) {
            int32_t Cy = std::abs(int32_t(B.I16(Pos + 6))), Cx = std::abs(int32_t(B.I16(Pos + 8)));
            // At 96 pixels per inch an extent of 960 becomes 25400, that is 254 mm. Extents may be
            // negative for a flipped axis, hence the absolute values above.
            return TRect{0, 0, int32_t(int64_t(Cx) * 2540 / 96), int32_t(int64_t(Cy) * 2540 / 96)};
        }
        Pos += size_t(Size);
    }
    return TRect{};
}

TSize TMetafile::SizeHiMetric() const {
    // The frame can be reversed or span nearly the whole 32-bit range, so the differences are
    // taken in 64 bits, made positive and capped.
    TRect F = FrameHiMetric();
    return TSize{int32_t(std::min<int64_t>(std::llabs(int64_t(F.Right) - F.Left), INT32_MAX)),
                 int32_t(std::min<int64_t>(std::llabs(int64_t(F.Bottom) - F.Top), INT32_MAX))};
}

TSize TMetafile::SizeInPixels(int32_t PixelsPerInchX, int32_t PixelsPerInchY) const {
    TSize S = SizeHiMetric();
    // Adding 1270, half of 2540, rounds to the nearest pixel: 2540 at 96 per inch gives 96. The
    // result is at least 1, so an empty frame still gives a usable size, and at most 1048576.
    return TSize{int32_t(std::clamp<int64_t>((int64_t(S.Cx) * PixelsPerInchX + 1270) / 2540, 1, 1 << 20)),
                 int32_t(std::clamp<int64_t>((int64_t(S.Cy) * PixelsPerInchY + 1270) / 2540, 1, 1 << 20))};
}

bool TMetafile::Play(TDeviceContext& Dc, const TRect& Target) const {
    if (FKind == mkNone) return false;
    TBytes B(FBytes.data(), FBytes.size());
    TPlayer P(Dc);
    // Read before anything changes: these are the values the picture is placed with and the ones
    // put back at the end.
    QTransform Caller = DeviceTransform(Dc);
    QTransform SavedBase = BaseTransform(Dc);
    TRegion CallerClip;
    bool HadClip = Dc.GetClipRgn(CallerClip);
    // Must come before ResetDefaults, which overwrites the caller's settings. From here to the
    // cleanup there is no early return, and none may be added without undoing the save.
    P.OuterLevel = Dc.SaveDC();
    // The caller's clip bounds everything the records do, clips included.
    SetMetaClip(Dc, HadClip ? &RegionOf(CallerClip) : nullptr);
    P.ResetDefaults();
    bool Result = false;
    // Width and height keep their sign, so a target with right less than left mirrors the picture.
    QRectF T(Target.Left, Target.Top, double(Target.Right) - Target.Left, double(Target.Bottom) - Target.Top);
    if (FKind == mkEmf) {
        // Records are in the units of the device the metafile was made on; its
        // frame (hundredths of a millimetre) is what fills the target.
        TRect Frame = FrameHiMetric();
        int32_t DevW = B.I32(72), DevH = B.I32(76), MmW = B.I32(80), MmH = B.I32(84);
        double Fx0 = Frame.Left, Fy0 = Frame.Top, Fx1 = Frame.Right, Fy1 = Frame.Bottom;
        if (DevW > 0 && DevH > 0 && MmW > 0 && MmH > 0) {
            // Converts the frame from hundredths of a millimetre to device pixels. A device of
            // 1000 pixels over 250 mm has 0.04 pixels per unit, so a frame edge at 2500 lies at
            // pixel 100.
            double Kx = double(DevW) / (double(MmW) * 100), Ky = double(DevH) / (double(MmH) * 100);
            Fx0 *= Kx, Fx1 *= Kx, Fy0 *= Ky, Fy1 *= Ky;
        }
        // An empty or reversed frame falls back to the bounds of the drawing. They include their
        // last pixel, hence the + 1. If that is empty too, the scale below stays 1 and nothing is
        // divided by zero.
        if (Fx1 - Fx0 <= 0 || Fy1 - Fy0 <= 0) {
            TRect Bounds{B.I32(8), B.I32(12), B.I32(16), B.I32(20)};
            Fx0 = Bounds.Left, Fy0 = Bounds.Top, Fx1 = double(Bounds.Right) + 1, Fy1 = double(Bounds.Bottom) + 1;
        }
        double Sx = Fx1 - Fx0 > 0 ? T.width() / (Fx1 - Fx0) : 1, Sy = Fy1 - Fy0 > 0 ? T.height() / (Fy1 - Fy0) : 1;
        // Applied from left to right: frame corner to the origin, scale to the target's size, move
        // to the target, then the caller's own mapping. Another order would scale the shifts as
        // well.
        QTransform Base = QTransform::fromTranslate(-Fx0, -Fy0) * QTransform::fromScale(Sx, Sy) *
                          QTransform::fromTranslate(T.left(), T.top()) * Caller;
        SetBaseTransform(Dc, Base);
        Result = PlayEmf(P, B);
    } else {
        // The records' window is shown in the target.
        SetBaseTransform(Dc, Caller);
        // This mode allows separate scales for the two axes. The records move and resize the
        // window, while PlayWmf ignores their mapping and viewport records, so the target set
        // below stays in charge.
        Dc.SetMapMode(MM_ANISOTROPIC);
        TRect Box = FPlaceableInch > 0 ? FPlaceableBox : TRect{};
        TSize Ext{Clamp28(int64_t(Box.Right) - Box.Left), Clamp28(int64_t(Box.Bottom) - Box.Top)};
        // Without a placeable box the window starts as the picture's size at 96 pixels per inch,
        // until a record sets its own.
        if (FPlaceableInch <= 0) {
            TSize Px = SizeInPixels(96, 96);
            Ext = TSize{Px.Cx, Px.Cy};
        }
        Dc.SetWindowOrg(Box.Left, Box.Top);
        // An extent of 0 would leave the mapping without a scale, so 1 takes its place; the
        // viewport gets the same treatment.
        Dc.SetWindowExt(Ext.Cx ? Ext.Cx : 1, Ext.Cy ? Ext.Cy : 1);
        Dc.SetViewportOrg(Target.Left, Target.Top);
        int32_t Tw = Clamp28(int64_t(Target.Right) - Target.Left), Th = Clamp28(int64_t(Target.Bottom) - Target.Top);
        Dc.SetViewportExt(Tw ? Tw : 1, Th ? Th : 1);
        Result = PlayWmf(P, B, FWmfStart);
    }
    // Runs whether or not playback succeeded. The base transform and the clip limit are reset by
    // hand, then RestoreDC returns to the level from the beginning and drops any states the
    // records saved and left behind.
    SetBaseTransform(Dc, SavedBase);
    SetMetaClip(Dc, nullptr);
    Dc.RestoreDC(P.OuterLevel);
    return Result;
}

// ---------------------------------------------------------------------------

HBITMAP DibToBitmap(const uint8_t* Info, size_t InfoSize, const uint8_t* Bits, size_t BitsSize) {
    // The stored row order does not matter here, since the decoded image has its top row first.
    return DecodeDib(Info, InfoSize, Bits, BitsSize, nullptr);
}

HBITMAP PackedDibToBitmap(const uint8_t* Data, size_t Size) {
    if (!Data) return nullptr;
    size_t Info = DibInfoSize(Data, Size);
    // The computed length may exceed the data when the colour table is cut off; without this test
    // Size - Info would wrap around.
    if (!Info || Info > Size) return nullptr;
    return DecodeDib(Data, Info, Data + Info, Size - Info, nullptr);
}

namespace {
void Put16(std::vector<uint8_t>& V, uint32_t X) {
    V.push_back(uint8_t(X));
    V.push_back(uint8_t(X >> 8));
}
void Put32(std::vector<uint8_t>& V, uint32_t X) {
    Put16(V, X & 0xFFFF);
    Put16(V, X >> 16);
}
// Overwrites four bytes already present, for lengths that are known only at the end.
void Set32(std::vector<uint8_t>& V, size_t At, uint32_t X) {
    for (int I = 0; I < 4; ++I) V[At + size_t(I)] = uint8_t(X >> (8 * I));
}
} // namespace

// Writes a 40-byte header, a colour table for 8-bit images, and the rows from the bottom up, as
// the positive height announces. Images in other formats are stored with 24 bits, without alpha.
// PackedDibToBitmap can read the result back.
std::vector<uint8_t> BitmapToPackedDib(const TGdiBitmap& Bitmap) {
    const QImage& Image = BitmapImage(Bitmap);
    bool Paletted = Image.format() == QImage::Format_Indexed8;
    int32_t W = Image.width(), H = Image.height();
    int32_t Bits = Paletted ? 8 : 24;
    // The same padding rule DecodeDib uses: 5 pixels at 24 bits are 15 bytes and take 16.
    int64_t Stride = ((int64_t(W) * Bits + 31) / 32) * 4;
    std::vector<uint8_t> Out;
    auto Colors = Image.colorTable();
    Put32(Out, 40);
    Put32(Out, uint32_t(W));
    Put32(Out, uint32_t(H));
    Put16(Out, 1);
    Put16(Out, uint32_t(Bits));
    Put32(Out, 0);
    Put32(Out, uint32_t(Stride * H));
    Put32(Out, 3780);   // 96 per inch, in pixels per metre
    Put32(Out, 3780);
    Put32(Out, Paletted ? uint32_t(Colors.size()) : 0);
    Put32(Out, 0);
    if (Paletted)
        for (QRgb C : Colors) {
            Out.push_back(uint8_t(qBlue(C)));
            Out.push_back(uint8_t(qGreen(C)));
            Out.push_back(uint8_t(qRed(C)));
            Out.push_back(0);
        }
    // Brings other formats to one layout with blue in the lowest byte, so the loop below can take
    // the bytes apart by shifting.
    QImage Source = Paletted ? Image : Image.convertToFormat(QImage::Format_RGB32);
    for (int32_t Y = H - 1; Y >= 0; --Y) {
        size_t RowStart = Out.size();
        const uchar* Line = Source.constScanLine(Y);
        if (Paletted) {
            Out.insert(Out.end(), Line, Line + W);
        } else {
            auto* P = reinterpret_cast<const uint32_t*>(Line);
            for (int32_t X = 0; X < W; ++X) {
                Out.push_back(uint8_t(P[X]));
                Out.push_back(uint8_t(P[X] >> 8));
                Out.push_back(uint8_t(P[X] >> 16));
            }
        }
        // Fills the row with zeros up to the stride, which both the size written in the header and
        // the reader count on.
        Out.resize(RowStart + size_t(Stride), 0);
    }
    return Out;
}

// Builds an EMF of three records, header, picture and end, that shows the bitmap at its size for
// the given resolution. Field order and offsets match those Recognise and PlayEmf read.
std::vector<uint8_t> MakeBitmapEnhMetafile(const TGdiBitmap& Bitmap, int32_t PixelsPerInch) {
    // The resolution is used as a divisor below, so zero and negative values are replaced.
    if (PixelsPerInch <= 0) PixelsPerInch = 96;
    int32_t W = Bitmap.Width(), H = Bitmap.Height();
    std::vector<uint8_t> Dib = BitmapToPackedDib(Bitmap);
    // The picture record states header and pixels separately, so the packed block is measured to
    // find the border between them.
    size_t InfoSize = DibInfoSize(Dib.data(), Dib.size());
    std::vector<uint8_t> E;
    // Header. The reference device has exactly the given pixels per inch (ten
    // inches over 254 mm), so the frame converts back to W x H pixels.
    Put32(E, 1);
    Put32(E, 88);
    // The bounds name the last pixel inside, hence W - 1 and H - 1.
    Put32(E, 0), Put32(E, 0), Put32(E, uint32_t(W - 1)), Put32(E, uint32_t(H - 1));
    Put32(E, 0), Put32(E, 0);
    // Rounds to the nearest hundredth of a millimetre: 96 pixels at 96 per inch give 2540.
    auto HiMetric = [&](int32_t Pixels) { return uint32_t((int64_t(Pixels) * 2540 + PixelsPerInch / 2) / PixelsPerInch); };
    Put32(E, HiMetric(W)), Put32(E, HiMetric(H));
    Put32(E, 0x464D4520);
    Put32(E, 0x10000);
    Put32(E, 0);   // total size, below
    Put32(E, 3);   // records
    Put16(E, 1);
    Put16(E, 0);
    Put32(E, 0), Put32(E, 0), Put32(E, 0);
    // Ten inches in pixels, matched by the 254 mm below. At 96 per inch that is 960 pixels, so
    // Play finds 960 / 25400 pixels per frame unit and a frame of 2540 comes back as 96.
    Put32(E, uint32_t(PixelsPerInch * 10)), Put32(E, uint32_t(PixelsPerInch * 10));
    Put32(E, 254), Put32(E, 254);
    // The picture.
    size_t Start = E.size();
    uint32_t RecordSize = uint32_t(80 + Dib.size());
    // EMF record lengths are multiples of four, and PlayEmf ends playback at one that is not.
    RecordSize = (RecordSize + 3) & ~3u;
    Put32(E, 81);
    Put32(E, RecordSize);
    Put32(E, 0), Put32(E, 0), Put32(E, uint32_t(W - 1)), Put32(E, uint32_t(H - 1));
    Put32(E, 0), Put32(E, 0), Put32(E, 0), Put32(E, 0);
    Put32(E, uint32_t(W)), Put32(E, uint32_t(H));
    // Offsets count from the start of this record: the bitmap header follows the 80 fixed bytes,
    // and the pixels follow the header and its colour table.
    Put32(E, 80), Put32(E, uint32_t(InfoSize));
    Put32(E, uint32_t(80 + InfoSize)), Put32(E, uint32_t(Dib.size() - InfoSize));
    Put32(E, 0);
    Put32(E, SRCCOPY);
    Put32(E, uint32_t(W)), Put32(E, uint32_t(H));
    E.insert(E.end(), Dib.begin(), Dib.end());
    // Pads the record to the rounded length, so the end record starts where RecordSize says.
    E.resize(Start + RecordSize, 0);
    // End.
    Put32(E, 14), Put32(E, 20), Put32(E, 0), Put32(E, 16), Put32(E, 20);
    // Offset 48 is the total size field written as 0 above; it can be filled in now that the last
    // record is in place.
    Set32(E, 48, uint32_t(E.size()));
    return E;
}

} // namespace qv
