// The metafile player: small WMF and EMF pictures written here render to the
// expected pixels; natural sizes; the bitmap wrapper round-trips; damaged records
// stop the playback without reading past the data.
#include "platform/Metafile.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

constexpr TColor White = RGB(255, 255, 255);
constexpr TColor Red = RGB(255, 0, 0);
constexpr TColor Green = RGB(0, 255, 0);
constexpr TColor Blue = RGB(0, 0, 255);

// Little-endian record writers.
struct TWriter {
    std::vector<uint8_t> B;
    void U8(uint32_t V) { B.push_back(uint8_t(V)); }
    void U16(uint32_t V) { U8(V), U8(V >> 8); }
    void U32(uint32_t V) { U16(V & 0xFFFF), U16(V >> 16); }
    void Set32(size_t At, uint32_t V) {
        for (int I = 0; I < 4; ++I) B[At + size_t(I)] = uint8_t(V >> (8 * I));
    }
};

struct TEmfWriter : TWriter {
    int Records = 0;
    // A one-inch frame on a reference device of 96 pixels per inch.
    TEmfWriter() {
        U32(1), U32(88);
        U32(0), U32(0), U32(95), U32(95);
        U32(0), U32(0), U32(2540), U32(2540);
        U32(0x464D4520), U32(0x10000), U32(0), U32(0);
        U16(8), U16(0);
        U32(0), U32(0), U32(0);
        U32(960), U32(960), U32(254), U32(254);
        Records = 1;
    }
    void Record(uint32_t Type, std::initializer_list<uint32_t> Values) {
        U32(Type), U32(uint32_t(8 + 4 * Values.size()));
        for (uint32_t V : Values) U32(V);
        ++Records;
    }
    std::vector<uint8_t> Finish() {
        Record(14, {0, 16, 20});
        Set32(48, uint32_t(B.size()));
        Set32(52, uint32_t(Records));
        return B;
    }
};

struct TWmfWriter : TWriter {
    // Placeable header: a box of 1000 x 1000 units, 1000 units to the inch.
    TWmfWriter() {
        U32(0x9AC6CDD7), U16(0), U16(0), U16(0), U16(1000), U16(1000), U16(1000), U32(0), U16(0);
        U16(1), U16(9), U16(0x300), U32(0), U16(4), U32(0), U16(0);
    }
    void Record(uint16_t Function, std::initializer_list<uint16_t> Words) {
        U32(uint32_t(3 + Words.size())), U16(Function);
        for (uint16_t W : Words) U16(W);
    }
    std::vector<uint8_t> Finish() {
        Record(0, {});
        return B;
    }
};

struct TTarget {
    HBITMAP Bitmap;
    TDeviceContext Dc;
    explicit TTarget(int W, int H) : Bitmap(std::make_shared<TGdiBitmap>(W, H, 32)) {
        Bitmap->Fill(White);
        Dc.SelectBitmap(Bitmap);
    }
    TColor At(int X, int Y) { return Bitmap->GetPixel(X, Y); }
};

TEST(Metafile, EnhancedMetafileRendersToTheExpectedPixels) {
    TEmfWriter E;
    E.Record(17, {MM_ANISOTROPIC});
    E.Record(9, {100, 100});   // window extent
    E.Record(11, {96, 96});    // viewport extent: the whole frame
    E.Record(39, {1, BS_SOLID, uint32_t(Red), 0});
    E.Record(37, {1});
    E.Record(37, {0x80000008});   // the stock null pen
    E.Record(43, {10, 10, 50, 50});
    E.Record(38, {2, PS_SOLID, 0, 0, uint32_t(Blue)});
    E.Record(37, {2});
    E.Record(27, {0, 90});
    E.Record(54, {100, 90});
    E.Record(33, {});                       // save, clip, fill, restore
    E.Record(30, {60, 0, 80, 100});
    E.Record(39, {3, BS_SOLID, uint32_t(Green), 0});
    E.Record(37, {3});
    E.Record(43, {0, 0, 100, 20});
    E.Record(34, {uint32_t(-1)});
    E.Record(43, {0, 60, 10, 70});         // red again, clip gone
    TMetafile M(E.Finish());
    ASSERT_EQ(M.Kind(), TMetafile::mkEmf);
    EXPECT_EQ(M.SizeHiMetric(), (TSize{2540, 2540}));
    EXPECT_EQ(M.SizeInPixels(96, 96), (TSize{96, 96}));

    TTarget T(48, 48);   // half size
    ASSERT_TRUE(M.Play(T.Dc, TRect{0, 0, 48, 48}));
    EXPECT_EQ(T.At(2, 2), White);
    EXPECT_EQ(T.At(6, 6), Red);       // 10..50 of 100 -> 4.8..24
    EXPECT_EQ(T.At(22, 22), Red);
    EXPECT_EQ(T.At(26, 26), White);
    EXPECT_EQ(T.At(20, 43), Blue);    // y 90 -> 43.2
    EXPECT_EQ(T.At(20, 41), White);
    EXPECT_EQ(T.At(32, 5), Green);    // the clipped fill: x 60..80 -> 28.8..38.4
    EXPECT_EQ(T.At(25, 5), White);
    EXPECT_EQ(T.At(42, 5), White);
    EXPECT_EQ(T.At(2, 31), Red);
    // The context is as it was.
    EXPECT_EQ(T.Dc.GetMapMode(), MM_TEXT);
    TRegion Clip;
    EXPECT_FALSE(T.Dc.GetClipRgn(Clip));

    // Into an offset target, with the caller's clip keeping the left half out.
    TTarget U(60, 60);
    TRegion Right(TRect{30, 0, 60, 60});
    U.Dc.SelectClipRgn(&Right);
    ASSERT_TRUE(M.Play(U.Dc, TRect{10, 10, 58, 58}));
    EXPECT_EQ(U.At(20, 20), White);   // clipped away
    EXPECT_EQ(U.At(32, 32), Red);
    EXPECT_EQ(U.At(45, 15), Green);   // its own clip lies within the caller's
}

TEST(Metafile, WindowsMetafileRendersToTheExpectedPixels) {
    TWmfWriter W;
    W.Record(0x020B, {0, 0});        // window origin
    W.Record(0x020C, {1000, 1000});  // window extent
    W.Record(0x02FC, {BS_SOLID, uint16_t(Green & 0xFFFF), uint16_t(Green >> 16), 0});
    W.Record(0x012D, {0});
    W.Record(0x02FA, {PS_NULL, 0, 0, 0, 0});
    W.Record(0x012D, {1});
    W.Record(0x041B, {500, 1000, 0, 500});   // rectangle: bottom, right, top, left
    W.Record(0x01F0, {0});
    W.Record(0x02FC, {BS_SOLID, uint16_t(Blue & 0xFFFF), uint16_t(Blue >> 16), 0});
    W.Record(0x012D, {0});
    W.Record(0x0324, {3, 0, 1000, 500, 500, 1000, 1000});   // a triangle at the bottom
    TMetafile M(W.Finish());
    ASSERT_EQ(M.Kind(), TMetafile::mkWmf);
    EXPECT_EQ(M.SizeHiMetric(), (TSize{2540, 2540}));
    TTarget T(40, 40);
    ASSERT_TRUE(M.Play(T.Dc, TRect{0, 0, 40, 40}));
    EXPECT_EQ(T.At(30, 5), Green);
    EXPECT_EQ(T.At(10, 5), White);
    EXPECT_EQ(T.At(20, 38), Blue);
    EXPECT_EQ(T.At(2, 25), White);
}

TEST(Metafile, TextRecordsUseTheirFont) {
    TEmfWriter E;
    // A font record: the handle, then LOGFONTW (height, width, escapement,
    // orientation, weight; the bytes italic..pitch; the face name in UTF-16).
    E.U32(82), E.U32(8 + 4 + 92);
    E.U32(1);
    for (int32_t V : {-40, 0, 0, 0, 400}) E.U32(uint32_t(V));
    E.U32(0), E.U32(0);
    std::u16string Face = u"Liberation Sans";
    for (size_t I = 0; I < 32; ++I) E.U16(I < Face.size() ? Face[I] : 0);
    ++E.Records;
    E.Record(37, {1});
    E.Record(18, {TRANSPARENT});
    // EXTTEXTOUTW "H" at (20, 20), top-aligned, the string right after the record's fixed part.
    E.U32(84), E.U32(80);
    E.U32(0), E.U32(0), E.U32(0), E.U32(0);
    E.U32(1), E.U32(0), E.U32(0);
    E.U32(20), E.U32(20), E.U32(1), E.U32(76), E.U32(0);
    E.U32(0), E.U32(0), E.U32(0), E.U32(0), E.U32(0);
    E.U16('H'), E.U16(0);
    ++E.Records;
    TMetafile M(E.Finish());
    TTarget T(96, 96);
    ASSERT_TRUE(M.Play(T.Dc, TRect{0, 0, 96, 96}));
    int Ink = 0, Outside = 0;
    for (int Y = 0; Y < 96; ++Y)
        for (int X = 0; X < 96; ++X)
            if (T.At(X, Y) != White) (X >= 20 && X < 50 && Y >= 20 && Y < 60 ? Ink : Outside)++;
    EXPECT_GT(Ink, 40);
    EXPECT_EQ(Outside, 0);
}

TEST(Metafile, AlphaBlendedPictures) {
    // One record: a 1 x 1 picture of premultiplied red at half opacity, drawn over
    // the left half with its own alpha, and again over the right half with a
    // constant alpha of one half and no alpha of its own.
    auto Blend = [](TEmfWriter& E, int32_t X, uint8_t Constant, uint8_t Format) {
        E.U32(114), E.U32(108 + 40 + 4);
        E.U32(0), E.U32(0), E.U32(0), E.U32(0);
        E.U32(uint32_t(X)), E.U32(0), E.U32(48), E.U32(96);
        E.U8(0), E.U8(0), E.U8(Constant), E.U8(Format);
        E.U32(0), E.U32(0);
        for (int I = 0; I < 6; ++I) E.U32(0);   // source transform
        E.U32(0), E.U32(0);
        E.U32(108), E.U32(40), E.U32(148), E.U32(4);
        E.U32(1), E.U32(1);
        E.U32(40), E.U32(1), E.U32(1), E.U16(1), E.U16(32);
        for (int I = 0; I < 6; ++I) E.U32(0);
        E.U8(0), E.U8(0), E.U8(128), E.U8(128);   // blue, green, red, alpha
        ++E.Records;
    };
    TEmfWriter E;
    Blend(E, 0, 255, 1);
    Blend(E, 48, 128, 0);
    TMetafile M(E.Finish());
    TTarget T(96, 96);
    ASSERT_TRUE(M.Play(T.Dc, TRect{0, 0, 96, 96}));
    TColor Left = T.At(20, 40), Right = T.At(70, 40);
    EXPECT_EQ(GetRValue(Left), 255);
    EXPECT_NEAR(GetGValue(Left), 127, 2);
    EXPECT_NEAR(GetRValue(Right), 191, 2);   // 128 red at half over white
    EXPECT_NEAR(GetGValue(Right), 127, 2);
}

TEST(Metafile, BitmapWrapperRoundTrips) {
    TGdiBitmap Bitmap(5, 3, 32);
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 5; ++X)
            reinterpret_cast<uint32_t*>(Bitmap.ScanLine(Y))[X] = ColorToPixel(RGB(uint8_t(40 * X), uint8_t(80 * Y), 200));
    TMetafile M(MakeBitmapEnhMetafile(Bitmap));
    ASSERT_EQ(M.Kind(), TMetafile::mkEmf);
    EXPECT_EQ(M.SizeInPixels(96, 96), (TSize{5, 3}));
    TTarget T(5, 3);
    ASSERT_TRUE(M.Play(T.Dc, TRect{0, 0, 5, 3}));
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 5; ++X) EXPECT_EQ(T.At(X, Y), Bitmap.GetPixel(X, Y)) << X << "," << Y;
}

TEST(Metafile, DibForms) {
    // 2 x 2, 8 bits with a palette, bottom-up: the first stored row is the bottom one.
    std::vector<uint8_t> Dib = {40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0,  0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                                0,  0, 255, 0, 255, 0, 0, 0,   // red, blue
                                0,  1, 0, 0, 1, 1, 0, 0};
    HBITMAP B = PackedDibToBitmap(Dib.data(), Dib.size());
    ASSERT_TRUE(B);
    EXPECT_EQ(B->GetPixel(0, 1), Red);
    EXPECT_EQ(B->GetPixel(1, 1), Blue);
    EXPECT_EQ(B->GetPixel(0, 0), Blue);
    // Run-length 8 bits: a run of 3 of colour 1, end of line, end of picture.
    std::vector<uint8_t> Rle = {40, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                0,  0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                                0,  0, 255, 0, 255, 0, 0, 0,
                                3,  1, 0, 0, 0, 1};
    B = PackedDibToBitmap(Rle.data(), Rle.size());
    ASSERT_TRUE(B);
    EXPECT_EQ(B->GetPixel(2, 0), Blue);
    EXPECT_EQ(B->GetPixel(3, 0), Red);
    // Pixels missing, sizes that cannot be, or a huge size claimed by run-length data.
    EXPECT_FALSE(PackedDibToBitmap(Dib.data(), Dib.size() - 1));
    std::vector<uint8_t> Huge = Rle;
    Huge[4] = 0xFF, Huge[5] = 0xFF, Huge[8] = 0xFF, Huge[9] = 0xFF;
    EXPECT_FALSE(PackedDibToBitmap(Huge.data(), Huge.size()));
    EXPECT_FALSE(PackedDibToBitmap(Dib.data(), 10));
    std::vector<uint8_t> Round = BitmapToPackedDib(*PackedDibToBitmap(Dib.data(), Dib.size()));
    HBITMAP Again = PackedDibToBitmap(Round.data(), Round.size());
    ASSERT_TRUE(Again);
    EXPECT_EQ(Again->GetPixel(1, 1), Blue);
}

TEST(Metafile, DamagedRecordsStopThePlayback) {
    TEmfWriter E;
    E.Record(39, {1, BS_SOLID, uint32_t(Red), 0});
    E.Record(37, {1});
    E.Record(43, {0, 0, 48, 48});
    std::vector<uint8_t> Good = E.Finish();
    // Cut inside the end record: what came before is drawn, the result says so.
    std::vector<uint8_t> Cut(Good.begin(), Good.end() - 6);
    TTarget T(48, 48);
    EXPECT_FALSE(TMetafile(Cut).Play(T.Dc, TRect{0, 0, 96, 96}));
    EXPECT_EQ(T.At(10, 10), Red);
    // A record that claims more than is there, one of length 0, and a polygon with
    // more points than bytes.
    for (uint32_t Size : {0xFFFFFFF0u, 0u, 6u}) {
        TEmfWriter Bad;
        Bad.U32(43), Bad.U32(Size), Bad.U32(0), Bad.U32(0), Bad.U32(1), Bad.U32(1);
        EXPECT_FALSE(TMetafile(Bad.Finish()).Play(T.Dc, TRect{0, 0, 48, 48})) << Size;
    }
    TEmfWriter Poly;
    Poly.Record(3, {0, 0, 0, 0, 0x40000000u, 1, 1});
    EXPECT_FALSE(TMetafile(Poly.Finish()).Play(T.Dc, TRect{0, 0, 48, 48}));
    // Not a metafile at all.
    std::string Text = "plain text, not a picture";
    TMetafile None(Text.data(), Text.size());
    EXPECT_FALSE(None.IsValid());
    EXPECT_FALSE(None.Play(T.Dc, TRect{0, 0, 10, 10}));
    EXPECT_EQ(None.SizeHiMetric(), (TSize{0, 0}));
}

TEST(Metafile, RealPicturesFromDocumentsPlay) {
    for (const char* Name : {"metafile-drawing.wmf", "metafile-chart.emf", "metafile-word.emf", "metafile-word.wmf"}) {
        SCOPED_TRACE(Name);
        std::string Bytes = test::ReadFile(test::DataPath(Name));
        ASSERT_FALSE(Bytes.empty());
        TMetafile M(Bytes.data(), Bytes.size());
        ASSERT_TRUE(M.IsValid());
        TSize Px = M.SizeInPixels(96, 96);
        EXPECT_GT(Px.Cx, 10);
        EXPECT_GT(Px.Cy, 10);
        TTarget T(std::min(Px.Cx, 400), std::min(Px.Cy, 400));
        EXPECT_TRUE(M.Play(T.Dc, TRect{0, 0, T.Bitmap->Width(), T.Bitmap->Height()}));
        int Drawn = 0;
        for (int Y = 0; Y < T.Bitmap->Height(); Y += 2)
            for (int X = 0; X < T.Bitmap->Width(); X += 2) Drawn += T.At(X, Y) != White;
        EXPECT_GT(Drawn, 0);
    }
}

} // namespace
} // namespace qv
