// The device-context layer: font metrics pinned for the metric-compatible faces,
// repeatable measuring, font tables, and what drawing writes into a bitmap.
#include "platform/Gdi.h"
#include "platform/GdiQt.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qv {
namespace QV_FILE_NS {

HFONT MakeFont(const char* Face, int32_t Height, int32_t Weight = FW_NORMAL, bool Italic = false, uint8_t Charset = gdi::ANSI_CHARSET) {
    TLogFont Lf;
    Lf.Height = Height;
    Lf.Weight = Weight;
    Lf.Italic = Italic;
    Lf.CharSet = Charset;
    Lf.SetFaceName(Face);
    return CreateFontIndirect(Lf);
}

struct TMetricCase {
    const char* Face;
    int32_t Height;
    const char* UsedFace;
    int32_t CellHeight, Ascent, Descent, InternalLeading, WidthOfW, WidthOfi;
};

// Values worked out by hand from the fonts' design units, e.g. Liberation Serif
// (2048 units): W 1933 -> 1933 x 16 / 2048 = 15.1 -> 15; winAscent 1825 -> 14.3
// -> 14; ascent + descent 2268 -> 17.7 -> 18.
TEST(GdiFontMetrics, PinnedForMetricCompatibleFaces) {
    const TMetricCase Cases[] = {
        {"Times New Roman", -16, "Times New Roman", 18, 14, 4, 2, 15, 4},
        {"Liberation Serif", -16, "Liberation Serif", 18, 14, 4, 2, 15, 4},
        {"Times New Roman", -21, "Times New Roman", 23, 19, 4, 2, 20, 6},
        {"Arial", -16, "Arial", 18, 14, 4, 2, 15, 4},
        {"Arial", -13, "Arial", 15, 12, 3, 2, 12, 3},
        {"Courier New", -16, "Courier New", 18, 13, 5, 2, 10, 10},
        {"Calibri", -16, "Calibri", 20, 15, 5, 4, 14, 4},
        {"Times New Roman", 20, "Times New Roman", 20, 16, 4, 2, 17, 5},
    };
    for (const TMetricCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Face) + " " + std::to_string(C.Height));
        TDeviceContext Dc;
        Dc.SelectFont(MakeFont(C.Face, C.Height));
        TTextMetric M;
        ASSERT_TRUE(Dc.GetTextMetrics(M));
        EXPECT_EQ(Dc.GetTextFace(), C.UsedFace);
        EXPECT_EQ(M.Height, C.CellHeight);
        EXPECT_EQ(M.Ascent, C.Ascent);
        EXPECT_EQ(M.Descent, C.Descent);
        EXPECT_EQ(M.InternalLeading, C.InternalLeading);
        int32_t W[2];
        ASSERT_TRUE(Dc.GetCharWidth('W', 'W', &W[0]));
        ASSERT_TRUE(Dc.GetCharWidth('i', 'i', &W[1]));
        EXPECT_EQ(W[0], C.WidthOfW);
        EXPECT_EQ(W[1], C.WidthOfi);
    }
}

// A line is the cell and the line gap, and together they are the design's line
// spacing at the size, rounded once. Liberation Serif (and so Times New Roman,
// which it stands in for) spaces lines by 1825 + 443 + 87 of 2048 units: at 256
// that is 294.4 -> 294 (cell 283.5 -> 284, gap 10), where cell and gap rounded
// apart (284 + 10.9 -> 11) made 295; at 97 it is 111.5 -> 112 (cell 107, gap 5),
// where apart (107 + 4.1 -> 4) made 111.
TEST(GdiFontMetrics, TheLineIsTheDesignLineSpacingRoundedOnce) {
    struct TCase {
        const char* Face;
        int32_t Height, Cell, Gap;
    };
    const TCase Cases[] = {
        {"Liberation Serif", -256, 284, 10},
        {"Times New Roman", -256, 284, 10},
        {"Liberation Serif", -97, 107, 5},
        {"Liberation Serif", -100, 111, 4},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Face) + " " + std::to_string(C.Height));
        TDeviceContext Dc;
        Dc.SelectFont(MakeFont(C.Face, C.Height));
        TTextMetric M;
        ASSERT_TRUE(Dc.GetTextMetrics(M));
        EXPECT_EQ(M.Height, C.Cell);
        EXPECT_EQ(M.ExternalLeading, C.Gap);
    }
}

// Caladea, which stands in for Cambria, marks its typographic extents (900 + 250
// of 1000 units, no gap) as those to set lines with; its Windows extents
// (1050 + 250) only bound the ink. Lines are set by the typographic ones.
TEST(GdiFontMetrics, AFaceThatAsksForItsTypographicExtentsIsMeasuredByThem) {
    for (const char* Face : {"Cambria", "Caladea"}) {
        SCOPED_TRACE(Face);
        TDeviceContext Dc;
        Dc.SelectFont(MakeFont(Face, -100));
        TTextMetric M;
        ASSERT_TRUE(Dc.GetTextMetrics(M));
        ASSERT_EQ(Dc.GetTextFace(), Face);
        EXPECT_EQ(M.Ascent, 90);
        EXPECT_EQ(M.Descent, 25);
        EXPECT_EQ(M.Height, 115);
        EXPECT_EQ(M.InternalLeading, 15);
        EXPECT_EQ(M.ExternalLeading, 0);
    }
    // A face without the mark keeps its Windows extents (Liberation Serif: 1825 + 443 of 2048).
    TDeviceContext Dc;
    Dc.SelectFont(MakeFont("Liberation Serif", -100));
    TTextMetric M;
    ASSERT_TRUE(Dc.GetTextMetrics(M));
    EXPECT_EQ(M.Ascent, 89);
    EXPECT_EQ(M.Height, 111);
}

TEST(GdiFontMetrics, WidthsFollowTheCodePageAndAbcAddsUp) {
    TDeviceContext Dc;
    Dc.SelectFont(MakeFont("Times New Roman", -16));
    int32_t Widths[256];
    ASSERT_TRUE(Dc.GetCharWidth(0, 255, Widths));
    int32_t Euro = 0, EuroW = 0;
    Dc.GetCharWidthW(0x20AC, 0x20AC, &EuroW);
    Euro = Widths[0x80];   // code page 1252 puts the euro sign at 0x80
    EXPECT_EQ(Euro, EuroW);
    EXPECT_GT(Euro, 0);
    TABC Abc[256];
    ASSERT_TRUE(Dc.GetCharABCWidths(0, 255, Abc));
    for (int C = 32; C < 256; ++C) EXPECT_EQ(Abc[C].A + int32_t(Abc[C].B) + Abc[C].C, Widths[C]) << C;
    // A Cyrillic font of the same face shows other letters at the same bytes.
    TDeviceContext Cyr;
    Cyr.SelectFont(MakeFont("Times New Roman", -16, FW_NORMAL, false, gdi::RUSSIAN_CHARSET));
    int32_t Zhe = 0, ZheW = 0;
    Cyr.GetCharWidth(0xC6, 0xC6, &Zhe);       // 1251: 0xC6 is Ж
    Cyr.GetCharWidthW(0x0416, 0x0416, &ZheW);
    EXPECT_EQ(Zhe, ZheW);
    TTextMetric M;
    Cyr.GetTextMetrics(M);
    EXPECT_EQ(M.CharSet, gdi::RUSSIAN_CHARSET);
    EXPECT_FALSE(Dc.GetCharWidth(10, 300, Widths));
}

TEST(GdiFontMetrics, AWidthScalesTheFontHorizontally) {
    TDeviceContext Dc;
    TLogFont Lf;
    Lf.Height = -16;
    Lf.SetFaceName("Arial");
    Lf.Width = 18;   // twice the natural average of 9
    Dc.SelectFont(CreateFontIndirect(Lf));
    TTextMetric M;
    Dc.GetTextMetrics(M);
    EXPECT_EQ(M.AveCharWidth, 18);
    EXPECT_EQ(M.Height, 18);   // height is untouched
    int32_t W = 0;
    Dc.GetCharWidth('W', 'W', &W);
    EXPECT_NEAR(W, 15 * 2, 1);   // 15 at the natural width
}

TEST(GdiFontMetrics, MeasuresTheSameInTwoRunsAndTwoProcesses) {
    auto Measure = [] {
        std::ostringstream Out;
        const char* Text = "The quick brown fox jumps over the lazy dog, 0123456789!";
        for (const char* Face : {"Times New Roman", "Arial", "Courier New", "Calibri", "Cambria", "DejaVu Sans"})
            for (int32_t H : {-11, -13, -16, -21, -32})
                for (int32_t Weight : {FW_NORMAL, FW_BOLD}) {
                    TDeviceContext Dc;
                    Dc.SelectFont(MakeFont(Face, H, Weight));
                    TTextMetric M;
                    Dc.GetTextMetrics(M);
                    Out << Face << H << ' ' << M.Height << ' ' << M.Ascent << ' '
                        << Dc.GetTextExtentPoint(Text, int32_t(std::strlen(Text))).Cx << '\n';
                }
        return Out.str();
    };
    std::string First = Measure();
    ResetFontCaches();
    EXPECT_EQ(Measure(), First);

    // The same measurements from a fresh process of this test binary.
    if (const char* Target = std::getenv("QV_GDI_MEASURE_OUT")) {
        std::ofstream(Target) << First;
        return;
    }
    char Path[] = "/tmp/qvgdiXXXXXX";
    int Fd = mkstemp(Path);
    ASSERT_GE(Fd, 0);
    close(Fd);
    pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        setenv("QV_GDI_MEASURE_OUT", Path, 1);
        // The child runs this one test whichever shard of the tests ran the parent.
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
        execl("/proc/self/exe", "test_platform", "--gtest_filter=GdiFontMetrics.MeasuresTheSameInTwoRunsAndTwoProcesses",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int Status = 0;
    waitpid(Child, &Status, 0);
    ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    std::stringstream Other;
    Other << std::ifstream(Path).rdbuf();
    unlink(Path);
    EXPECT_EQ(Other.str(), First);
}

TEST(GdiFonts, MissingFacesAreReplacedAndAliasesKeepTheirNames) {
    TDeviceContext Dc;
    Dc.SelectFont(MakeFont("No Such Face At All", -16));
    std::string Used = Dc.GetTextFace();
    EXPECT_FALSE(Used.empty());
    EXPECT_NE(Used, "No Such Face At All");
    // The stand-in measures as the face it is.
    TDeviceContext Direct;
    Direct.SelectFont(MakeFont(Used.c_str(), -16));
    EXPECT_EQ(Dc.GetTextExtentPoint("Sample", 6).Cx, Direct.GetTextExtentPoint("Sample", 6).Cx);

    Dc.SelectFont(MakeFont("times new roman", -16));
    EXPECT_EQ(Dc.GetTextFace(), "Times New Roman");
}

TEST(GdiFonts, AScriptNameOfAFaceIsThatFaceInTheScriptsSet) {
    struct TCase {
        const char* Asked;
        uint8_t AskedSet;
        const char* Used;
        uint8_t UsedSet;
    };
    const TCase Cases[] = {
        {"Times New Roman Cyr", gdi::DEFAULT_CHARSET, "Times New Roman", gdi::RUSSIAN_CHARSET},
        {"times new roman CYR", gdi::RUSSIAN_CHARSET, "Times New Roman", gdi::RUSSIAN_CHARSET},
        {"Arial CE", gdi::DEFAULT_CHARSET, "Arial", gdi::EASTEUROPE_CHARSET},
        {"Courier New Greek", gdi::DEFAULT_CHARSET, "Courier New", gdi::GREEK_CHARSET},
        {"Arial Tur", gdi::DEFAULT_CHARSET, "Arial", gdi::TURKISH_CHARSET},
        {"Times New Roman Baltic", gdi::DEFAULT_CHARSET, "Times New Roman", gdi::BALTIC_CHARSET},
        {"Times New Roman (Hebrew)", gdi::DEFAULT_CHARSET, "Times New Roman", gdi::HEBREW_CHARSET},
        // A set asked for explicitly stays.
        {"Times New Roman Cyr", gdi::ANSI_CHARSET, "Times New Roman", gdi::ANSI_CHARSET},
    };
    for (const TCase& C : Cases) {
        TDeviceContext Dc;
        Dc.SelectFont(MakeFont(C.Asked, -16, FW_NORMAL, false, C.AskedSet));
        EXPECT_EQ(Dc.GetTextFace(), C.Used) << C.Asked;
        TTextMetric M;
        Dc.GetTextMetrics(M);
        EXPECT_EQ(M.CharSet, C.UsedSet) << C.Asked;
    }
    // Measured as the face itself in that set.
    TDeviceContext Cyr, Plain;
    Cyr.SelectFont(MakeFont("Times New Roman Cyr", -16, FW_NORMAL, false, gdi::DEFAULT_CHARSET));
    Plain.SelectFont(MakeFont("Times New Roman", -16, FW_NORMAL, false, gdi::RUSSIAN_CHARSET));
    const char Text[] = "\xCF\xF0\xE8\xE2\xE5\xF2 \xE6";
    EXPECT_EQ(Cyr.GetTextExtentPoint(Text, 8).Cx, Plain.GetTextExtentPoint(Text, 8).Cx);
    // Without the face the name is no script name: the stand-in's own set.
    TDeviceContext Missing;
    Missing.SelectFont(MakeFont("No Such Face Cyr", -16, FW_NORMAL, false, gdi::DEFAULT_CHARSET));
    TTextMetric M;
    Missing.GetTextMetrics(M);
    EXPECT_EQ(M.CharSet, gdi::ANSI_CHARSET);
}

TEST(GdiFonts, EnumerationListsFacesPerCharacterSet) {
    std::vector<TEnumFontRecord> Records = EnumFontFamiliesEx();
    auto Find = [&](const std::string& Face) {
        return std::find_if(Records.begin(), Records.end(), [&](const TEnumFontRecord& R) { return R.FaceName == Face; });
    };
    for (const char* Face : {"Times New Roman", "Arial", "Courier New", "Liberation Serif", "DejaVu Sans"}) {
        auto It = Find(Face);
        ASSERT_NE(It, Records.end()) << Face;
        EXPECT_EQ(It->CharSet, gdi::ANSI_CHARSET) << Face;   // the first record of a face
        EXPECT_TRUE(It->PitchAndFamily & TMPF_VECTOR) << Face;
    }
    EXPECT_EQ(Find("Times New Roman")->PitchAndFamily & 0xF0, FF_ROMAN);
    EXPECT_EQ(Find("Arial")->PitchAndFamily & 0xF0, FF_SWISS);
    EXPECT_EQ(Find("Courier New")->PitchAndFamily & 0xF0, FF_MODERN);
    EXPECT_EQ(Find("Courier New")->PitchAndFamily & TMPF_FIXED_PITCH, 0);   // the bit means variable pitch
    // Each face's records come together; faces are sorted without regard to case.
    for (size_t I = 1; I < Records.size(); ++I) {
        std::string A = Records[I - 1].FaceName, B = Records[I].FaceName;
        std::transform(A.begin(), A.end(), A.begin(), ::tolower);
        std::transform(B.begin(), B.end(), B.begin(), ::tolower);
        EXPECT_LE(A, B);
    }
    std::vector<TEnumFontRecord> Faces = EnumFonts();
    EXPECT_EQ(std::count_if(Faces.begin(), Faces.end(), [](const TEnumFontRecord& R) { return R.FaceName == "Arial"; }), 1);
}

TEST(GdiFonts, KerningPairsAndFontTables) {
    TDeviceContext Dc;
    Dc.SelectFont(MakeFont("Times New Roman", -32));
    uint32_t N = Dc.GetKerningPairs(0, nullptr);
    ASSERT_GT(N, 0u);
    std::vector<TKerningPair> Pairs(N);
    ASSERT_EQ(Dc.GetKerningPairs(N, Pairs.data()), N);
    EXPECT_TRUE(std::is_sorted(Pairs.begin(), Pairs.end(), [](const TKerningPair& A, const TKerningPair& B) {
        return A.First != B.First ? A.First < B.First : A.Second < B.Second;
    }));
    auto AV = std::find_if(Pairs.begin(), Pairs.end(), [](const TKerningPair& P) { return P.First == 'A' && P.Second == 'V'; });
    ASSERT_NE(AV, Pairs.end());
    EXPECT_LT(AV->Amount, 0);

    uint32_t Cmap = Dc.GetFontData(FontTableTag("cmap"), 0, nullptr, 0);
    ASSERT_NE(Cmap, GDI_ERROR);
    ASSERT_GT(Cmap, 4u);
    uint8_t Head[4] = {};
    EXPECT_EQ(Dc.GetFontData(FontTableTag("cmap"), 0, Head, 4), 4u);
    EXPECT_EQ(Head[0] << 8 | Head[1], 0);   // cmap version
    uint8_t Tail[8] = {};
    EXPECT_EQ(Dc.GetFontData(FontTableTag("cmap"), Cmap - 3, Tail, 8), 3u);   // only what is there
    EXPECT_EQ(Dc.GetFontData(FontTableTag("cmap"), Cmap, Tail, 8), GDI_ERROR);
    EXPECT_EQ(Dc.GetFontData(FontTableTag("zzzz"), 0, nullptr, 0), GDI_ERROR);
    uint8_t Signature[4] = {};
    ASSERT_EQ(Dc.GetFontData(0, 0, Signature, 4), 4u);
    EXPECT_EQ(Signature[0] << 24 | Signature[1] << 16 | Signature[2] << 8 | Signature[3], 0x00010000);
}

// ---------------------------------------------------------------------------
// Drawing

struct TCanvas {
    HBITMAP Bitmap = std::make_shared<TGdiBitmap>(40, 30, 32);
    TDeviceContext Dc;
    TCanvas(TColor Background = RGB(255, 255, 255)) {
        Bitmap->Fill(Background);
        Dc.SelectBitmap(Bitmap);
    }
    TColor At(int X, int Y) { return Bitmap->GetPixel(X, Y); }
    // Bounding box of the pixels that differ from the colour; empty when none.
    TRect Changed(TColor Background = RGB(255, 255, 255)) {
        TRect R{1000, 1000, -1, -1};
        for (int Y = 0; Y < Bitmap->Height(); ++Y)
            for (int X = 0; X < Bitmap->Width(); ++X)
                if (At(X, Y) != Background) R = TRect{std::min(R.Left, X), std::min(R.Top, Y), std::max(R.Right, X + 1), std::max(R.Bottom, Y + 1)};
        return R.Right < 0 ? TRect{} : R;
    }
};

TEST(GdiDrawing, FillsRespectClipAndHalfOpenRectangles) {
    TCanvas C;
    C.Dc.FillRect(TRect{2, 3, 7, 5}, SolidBrush(RGB(255, 0, 0)));
    EXPECT_EQ(C.Changed(), (TRect{2, 3, 7, 5}));
    TRegion Clip(TRect{10, 0, 20, 30});
    C.Dc.SelectClipRgn(&Clip);
    C.Dc.FillRect(TRect{0, 10, 40, 12}, SolidBrush(RGB(0, 0, 255)));
    EXPECT_EQ(C.At(9, 10), RGB(255, 255, 255));
    EXPECT_EQ(C.At(10, 10), RGB(0, 0, 255));
    EXPECT_EQ(C.At(19, 11), RGB(0, 0, 255));
    EXPECT_EQ(C.At(20, 11), RGB(255, 255, 255));
    C.Dc.SelectClipRgn(nullptr);
    C.Dc.ExcludeClipRect(0, 0, 40, 20);
    C.Dc.FillRect(TRect{0, 18, 40, 22}, SolidBrush(0));
    EXPECT_EQ(C.At(5, 19), RGB(255, 255, 255));
    EXPECT_EQ(C.At(5, 20), 0);
}

TEST(GdiDrawing, LinesLeaveOutTheirLastPixelAndRectanglesStayInside) {
    TCanvas C;
    C.Dc.SelectPen(TPen{PS_SOLID, 1, 0});
    C.Dc.MoveTo(2, 2);
    C.Dc.LineTo(8, 2);
    EXPECT_EQ(C.Changed(), (TRect{2, 2, 8, 3}));
    TCanvas R;
    R.Dc.SelectPen(TPen{PS_SOLID, 1, 0});
    R.Dc.SelectBrush(SolidBrush(RGB(0, 255, 0)));
    R.Dc.Rectangle(5, 5, 15, 12);
    EXPECT_EQ(R.Changed(), (TRect{5, 5, 15, 12}));
    EXPECT_EQ(R.At(5, 5), 0);
    EXPECT_EQ(R.At(14, 11), 0);
    EXPECT_EQ(R.At(8, 8), RGB(0, 255, 0));
}

TEST(GdiDrawing, RasterOperations) {
    struct TCase {
        uint32_t Rop;
        TColor Expected;   // destination 0x336699 (as R, G, B), source 0x0F0F0F, brush 0xFF0000 (blue)
    };
    const TCase Cases[] = {
        {SRCCOPY, RGB(0x0F, 0x0F, 0x0F)},
        {SRCINVERT, RGB(0x33 ^ 0x0F, 0x66 ^ 0x0F, 0x99 ^ 0x0F)},
        {SRCAND, RGB(0x33 & 0x0F, 0x66 & 0x0F, 0x99 & 0x0F)},
        {SRCPAINT, RGB(0x33 | 0x0F, 0x66 | 0x0F, 0x99 | 0x0F)},
        {DSTINVERT, RGB(0xCC, 0x99, 0x66)},
        {PATCOPY, RGB(0, 0, 0xFF)},
        {PATINVERT, RGB(0x33, 0x66, 0x99 ^ 0xFF)},
        {BLACKNESS, RGB(0, 0, 0)},
        {WHITENESS, RGB(255, 255, 255)},
        {NOTSRCCOPY, RGB(0xF0, 0xF0, 0xF0)},
        {MERGECOPY, RGB(0, 0, 0x0F)},   // pattern AND source
    };
    for (const TCase& K : Cases) {
        SCOPED_TRACE(K.Rop);
        TCanvas Dest(RGB(0x33, 0x66, 0x99));
        TCanvas Source(RGB(0x0F, 0x0F, 0x0F));
        Dest.Dc.SelectBrush(SolidBrush(RGB(0, 0, 0xFF)));
        ASSERT_TRUE(Dest.Dc.BitBlt(4, 4, 6, 6, &Source.Dc, 0, 0, K.Rop));
        EXPECT_EQ(Dest.At(4, 4), K.Expected);
        EXPECT_EQ(Dest.At(9, 9), K.Expected);
        EXPECT_EQ(Dest.At(10, 9), RGB(0x33, 0x66, 0x99));
        EXPECT_EQ(Dest.Bitmap->ConstBits()[4 * (4 * 40 + 4) + 3], 0xFF);   // pixels stay opaque
    }
}

TEST(GdiDrawing, MappingModesScaleAndStretchBlitMirrors) {
    TCanvas C;
    C.Dc.SetMapMode(MM_ANISOTROPIC);
    C.Dc.SetWindowExt(100, 100);
    C.Dc.SetViewportExt(20, 10);
    C.Dc.SetViewportOrg(5, 5);
    C.Dc.FillRect(TRect{0, 0, 50, 100}, SolidBrush(0));
    EXPECT_EQ(C.Changed(), (TRect{5, 5, 15, 15}));
    EXPECT_EQ(C.Dc.LPtoDP(TPoint{100, 100}), (TPoint{25, 15}));
    EXPECT_EQ(C.Dc.DPtoLP(TPoint{25, 15}), (TPoint{100, 100}));

    // A two-pixel source, red then blue, drawn mirrored and twice as wide.
    auto Source = std::make_shared<TGdiBitmap>(2, 1, 32);
    Source->Bits()[2] = 0xFF;                           // pixel 0 red
    Source->Bits()[4] = 0xFF;                           // pixel 1 blue
    TCanvas D;
    D.Dc.StretchBitmap(10, 0, -4, 1, *Source, 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(D.At(6, 0), RGB(0, 0, 255));
    EXPECT_EQ(D.At(7, 0), RGB(0, 0, 255));
    EXPECT_EQ(D.At(8, 0), RGB(255, 0, 0));
    EXPECT_EQ(D.At(9, 0), RGB(255, 0, 0));
    EXPECT_EQ(D.At(10, 0), RGB(255, 255, 255));
}

TEST(GdiDrawing, TextLandsAtTheBaselineAndClipsToItsRectangle) {
    TCanvas C;
    C.Dc.SelectFont(MakeFont("Liberation Sans", -20));
    C.Dc.SetBkMode(TRANSPARENT);
    C.Dc.SetTextAlign(TA_BASELINE);
    C.Dc.TextOut(2, 20, "H", 1);
    TRect Ink = C.Changed();
    ASSERT_FALSE(Ink.IsEmpty());
    // "H" stands on the baseline: its ink ends at row 19 and rises about 14 pixels.
    EXPECT_EQ(Ink.Bottom, 20);
    EXPECT_NEAR(Ink.Height(), 14, 1);
    EXPECT_GE(Ink.Left, 2);
    int32_t W = 0;
    C.Dc.GetCharWidth('H', 'H', &W);
    EXPECT_LE(Ink.Right, 2 + W);

    TCanvas K;
    K.Dc.SelectFont(MakeFont("Liberation Sans", -20));
    K.Dc.SetBkMode(TRANSPARENT);
    TRect Box{0, 0, 8, 30};
    K.Dc.ExtTextOut(2, 2, ETO_CLIPPED, &Box, "HHH", 3, nullptr);
    EXPECT_LE(K.Changed().Right, 8);

    // Opaque background fills the text cell from the top-aligned origin.
    TCanvas O;
    O.Dc.SelectFont(MakeFont("Liberation Sans", -20));
    O.Dc.SetBkColor(RGB(0, 255, 0));
    O.Dc.TextOut(1, 1, "  ", 2);
    TTextMetric M;
    O.Dc.GetTextMetrics(M);
    O.Dc.GetCharWidth(' ', ' ', &W);
    EXPECT_EQ(O.Changed(), (TRect{1, 1, 1 + 2 * W, 1 + M.Height}));
}

// Text runs drawn one after another keep the context's clip (a painter that has it
// is not given it again), a run's own rectangle clips that run only, and a new
// clip takes effect at the next run.
TEST(GdiDrawing, TextRunsKeepTheClipAndTheirOwnRectangleEndsWithThem) {
    HBITMAP Bitmap = std::make_shared<TGdiBitmap>(60, 45, 32);
    Bitmap->Fill(RGB(255, 255, 255));
    TDeviceContext Dc;
    Dc.SelectBitmap(Bitmap);
    Dc.SelectFont(MakeFont("Liberation Sans", -12));
    Dc.SetBkMode(TRANSPARENT);
    // The right-most inked column + 1 in rows Top..Bottom - 1; 0 when none.
    auto InkRight = [&](int Top, int Bottom) {
        int Right = 0;
        for (int Y = Top; Y < Bottom; ++Y)
            for (int X = 0; X < Bitmap->Width(); ++X)
                if (Bitmap->GetPixel(X, Y) != RGB(255, 255, 255)) Right = std::max(Right, X + 1);
        return Right;
    };
    TRegion Clip(TRect{0, 0, 30, 45});
    Dc.SelectClipRgn(&Clip);
    const std::string Text(12, 'H');
    TRect Box{0, 0, 8, 15};
    Dc.ExtTextOut(1, 0, ETO_CLIPPED, &Box, Text.c_str(), int32_t(Text.size()), nullptr);
    Dc.TextOut(1, 15, Text.c_str(), int32_t(Text.size()));
    TRegion Narrow(TRect{0, 0, 20, 45});
    Dc.SelectClipRgn(&Narrow);
    Dc.TextOut(1, 30, Text.c_str(), int32_t(Text.size()));
    Dc.SelectBitmap(nullptr);
    EXPECT_GT(InkRight(0, 15), 0);
    EXPECT_LE(InkRight(0, 15), 8);
    EXPECT_GT(InkRight(15, 30), 20);
    EXPECT_LE(InkRight(15, 30), 30);
    EXPECT_GT(InkRight(30, 45), 8);
    EXPECT_LE(InkRight(30, 45), 20);
}

// A paint device of a printer's kind (its engine is not the raster one) that
// keeps what a PDF printer would be told: how often the transform, the clip and
// the hints change between text runs, and each run's ink as the page would
// show it, painted into an image with the state of that moment.
class TRecordingEngine : public QPaintEngine {
public:
    QImage Ink;
    int TransformChanges = 0, ClipChanges = 0, HintChanges = 0, Runs = 0;

    explicit TRecordingEngine(QSize Size) : QPaintEngine(QPaintEngine::AllFeatures), Ink(Size, QImage::Format_RGB32) {
        Ink.fill(Qt::white);
    }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& State) override {
        if (FInText) return;
        const DirtyFlags F = State.state();
        if (F & DirtyTransform) ++TransformChanges;
        if (F & (DirtyClipRegion | DirtyClipPath | DirtyClipEnabled)) ++ClipChanges;
        if (F & DirtyHints) ++HintChanges;
    }
    void drawTextItem(const QPointF& At, const QTextItem& Item) override {
        ++Runs;
        FInText = true;
        QPaintEngine::drawTextItem(At, Item);   // the outlines, through drawPath
        FInText = false;
    }
    void drawPath(const QPainterPath& Path) override {
        QPainter* P = painter();
        QPainter Q(&Ink);
        if (P->hasClipping()) Q.setClipPath(P->combinedTransform().map(P->clipPath()));
        Q.setTransform(P->combinedTransform());
        Q.fillPath(Path, Qt::black);
    }
    void drawPolygon(const QPointF* Points, int Count, PolygonDrawMode) override {
        QPainterPath Path;
        Path.addPolygon(QPolygonF(QList<QPointF>(Points, Points + Count)));
        drawPath(Path);
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}

private:
    bool FInText = false;
};

class TRecordingDevice : public QPaintDevice {
public:
    explicit TRecordingDevice(QSize Size) : FEngine(Size), FSize(Size) {}
    QPaintEngine* paintEngine() const override { return const_cast<TRecordingEngine*>(&FEngine); }
    TRecordingEngine& Engine() { return FEngine; }

protected:
    int metric(PaintDeviceMetric M) const override {
        switch (M) {
        case PdmWidth: return FSize.width();
        case PdmHeight: return FSize.height();
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    TRecordingEngine FEngine;
    QSize FSize;
};

// Text on a printer is placed in the painter's own transform and the clip is
// given only when it changed (each change makes a PDF printer write its graphics
// state again, once per run): the ink lands where the bitmap's own drawing puts
// it, clipped the same, under a mapping mode, a new clip and a run's rectangle.
TEST(GdiDrawing, TextOnAPrinterLandsAsOnABitmapWithTheStateGivenOnlyWhenItChanges) {
    const QSize Size(160, 120);
    auto Draw = [](TDeviceContext& Dc) {
        Dc.SelectFont(MakeFont("Liberation Sans", -12));
        Dc.SetBkMode(TRANSPARENT);
        const std::string Text(12, 'H');
        TRegion Clip(TRect{0, 0, 60, 120});
        Dc.SelectClipRgn(&Clip);
        TRect Box{0, 0, 8, 15};
        Dc.ExtTextOut(1, 0, ETO_CLIPPED, &Box, Text.c_str(), int32_t(Text.size()), nullptr);
        for (int I = 0; I < 20; ++I) Dc.TextOut(1 + I % 3, 15, Text.c_str(), int32_t(Text.size()));
        TRegion Narrow(TRect{0, 0, 40, 120});
        Dc.SelectClipRgn(&Narrow);
        Dc.TextOut(1, 30, Text.c_str(), int32_t(Text.size()));
        Dc.SelectClipRgn(nullptr);
        const std::u16string Wide = u"Wide \u00e9t\u00e9 HHH";
        Dc.ExtTextOutW(3, 45, 0, nullptr, Wide.c_str(), int32_t(Wide.size()), nullptr);
        // Logical units twice the pixels, shifted.
        Dc.SetMapMode(MM_ANISOTROPIC);
        Dc.SetWindowExt(2, 2);
        Dc.SetViewportExt(1, 1);
        Dc.SetViewportOrg(10, 60);
        Dc.SelectFont(MakeFont("Liberation Sans", -24));
        Dc.TextOut(0, 0, "Mapped HH", 9);
        Dc.SetMapMode(MM_TEXT);
        Dc.SetViewportOrg(0, 0);
    };
    HBITMAP Bitmap = std::make_shared<TGdiBitmap>(Size.width(), Size.height(), 32);
    Bitmap->Fill(RGB(255, 255, 255));
    {
        TDeviceContext Dc;
        Dc.SelectBitmap(Bitmap);
        Draw(Dc);
        Dc.SelectBitmap(nullptr);
    }
    TRecordingDevice Device(Size);
    {
        QPainter Painter(&Device);
        TDeviceContext Dc;
        SetPainterTarget(Dc, &Painter);
        Draw(Dc);
        SetPainterTarget(Dc, nullptr);
    }
    const TRecordingEngine& E = Device.Engine();
    // The ink's extent in rows Top..Bottom - 1 of each picture.
    auto Extent = [&](bool Printed, int Top, int Bottom) {
        QRect R;
        for (int Y = Top; Y < Bottom; ++Y)
            for (int X = 0; X < Size.width(); ++X) {
                const bool Inked = Printed ? qGray(E.Ink.pixel(X, Y)) < 128
                                           : (Bitmap->GetPixel(X, Y) & 0xFF) < 128;
                if (Inked) R |= QRect(X, Y, 1, 1);
            }
        return R;
    };
    for (auto [Top, Bottom] : {std::pair{0, 15}, {15, 30}, {30, 45}, {45, 60}, {60, 120}}) {
        const QRect Shown = Extent(false, Top, Bottom), Printed = Extent(true, Top, Bottom);
        ASSERT_FALSE(Shown.isEmpty()) << Top;
        EXPECT_LE(std::abs(Shown.left() - Printed.left()), 1) << Top;
        EXPECT_LE(std::abs(Shown.right() - Printed.right()), 1) << Top;
        EXPECT_LE(std::abs(Shown.top() - Printed.top()), 1) << Top;
        EXPECT_LE(std::abs(Shown.bottom() - Printed.bottom()), 1) << Top;
    }
    EXPECT_LE(Extent(true, 0, 15).right(), 8);
    EXPECT_LE(Extent(true, 15, 30).right(), 60);
    EXPECT_GT(Extent(true, 15, 30).right(), 40);
    EXPECT_LE(Extent(true, 30, 45).right(), 40);
    // 24 runs; the state changes with the run's own rectangle, the two clips, the
    // clip taken away and the mapping mode: a handful of times, not with every run.
    EXPECT_EQ(E.Runs, 24);
    EXPECT_LE(E.TransformChanges, 8);
    EXPECT_LE(E.ClipChanges, 8);
    EXPECT_LE(E.HintChanges, 2);
}

// A face name whose best installed match is a Type 1 font (the system sends
// "Arial Narrow" to one) is drawn with the best TrueType or OpenType face of that
// width: before, its text was measured but never painted.
std::string GdiTestFontFormatOf(const char* Family) {
    FcPattern* P = FcNameParse(reinterpret_cast<const FcChar8*>(""));
    FcPatternAddString(P, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family));
    FcPatternAddBool(P, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, P, FcMatchPattern);
    FcDefaultSubstitute(P);
    FcResult Result;
    FcPattern* M = FcFontMatch(nullptr, P, &Result);
    std::string Format;
    FcChar8* F = nullptr;
    if (M && FcPatternGetString(M, FC_FONTFORMAT, 0, &F) == FcResultMatch && F) Format = reinterpret_cast<char*>(F);
    if (M) FcPatternDestroy(M);
    FcPatternDestroy(P);
    return Format;
}

TEST(GdiDrawing, AFaceMatchedToAType1FontIsDrawn) {
    const char* Face = "Arial Narrow";
    if (GdiTestFontFormatOf(Face) != "Type 1") GTEST_SKIP() << "this system does not send the name to a Type 1 font";
    TCanvas C;
    C.Dc.SelectFont(MakeFont(Face, -20));
    C.Dc.SetBkMode(TRANSPARENT);
    C.Dc.TextOut(2, 2, "HH", 2);
    EXPECT_FALSE(C.Changed().IsEmpty()) << "the text is painted";
    const std::string Used = C.Dc.GetTextFace();
    // Measured as the face that draws it, and as narrow as the face it stands for.
    TDeviceContext Direct, Wide;
    Direct.SelectFont(MakeFont(Used.c_str(), -20));
    Wide.SelectFont(MakeFont("Arial", -20));
    const int32_t Width = C.Dc.GetTextExtentPoint("Sample text", 11).Cx;
    EXPECT_EQ(Width, Direct.GetTextExtentPoint("Sample text", 11).Cx) << Used;
    EXPECT_LT(Width, Wide.GetTextExtentPoint("Sample text", 11).Cx * 9 / 10) << Used;
}

// Chinese characters in a Latin face: measured and drawn with an installed face
// that has them (full-width cells), not as the face's empty boxes.
TEST(GdiDrawing, CharactersTheFaceLacksComeFromAFaceThatHasThem) {
    auto Draw = [](const char16_t* Text, int32_t& Width) {
        auto C = std::make_unique<TCanvas>();
        C->Dc.SelectFont(MakeFont("Times New Roman", -16));
        C->Dc.SetBkMode(TRANSPARENT);
        C->Dc.GetCharWidthW(uint32_t(Text[0]), uint32_t(Text[0]), &Width);
        C->Dc.ExtTextOutW(2, 2, 0, nullptr, Text, 1, nullptr);
        return C;
    };
    int32_t Middle = 0, Country = 0;
    auto A = Draw(u"\u4e2d", Middle);
    auto B = Draw(u"\u56fd", Country);
    // A face with these characters draws them in square cells of the em.
    EXPECT_EQ(Middle, 16);
    EXPECT_EQ(Country, 16);
    ASSERT_FALSE(A->Changed().IsEmpty());
    // Two different characters leave different ink (empty boxes would be alike).
    bool Differ = false;
    for (int Y = 0; Y < 30 && !Differ; ++Y)
        for (int X = 0; X < 40 && !Differ; ++X) Differ = A->At(X, Y) != B->At(X, Y);
    EXPECT_TRUE(Differ);
}

// A bold or italic heading in a face that lacks its characters: the stand-in face
// has no bold or italic of its own here, so its glyphs are made bolder and slanted,
// as the font's own would be.
TEST(GdiDrawing, CharactersFromAStandInFaceKeepBoldAndItalic) {
    auto Draw = [](int32_t Weight, bool Italic) {
        auto C = std::make_unique<TCanvas>();
        C->Dc.SelectFont(MakeFont("Times New Roman", -20, Weight, Italic));
        C->Dc.SetBkMode(TRANSPARENT);
        C->Dc.ExtTextOutW(2, 2, 0, nullptr, u"\u65e5", 1, nullptr);
        return C;
    };
    auto Ink = [](TCanvas& C) {
        int N = 0;
        for (int Y = 0; Y < 30; ++Y)
            for (int X = 0; X < 40; ++X) N += C.At(X, Y) != RGB(255, 255, 255);
        return N;
    };
    auto Plain = Draw(FW_NORMAL, false), Bold = Draw(FW_BOLD, false), Slanted = Draw(FW_NORMAL, true);
    ASSERT_GT(Ink(*Plain), 0);
    EXPECT_GT(Ink(*Bold), Ink(*Plain));
    bool Differ = false;
    for (int Y = 0; Y < 30 && !Differ; ++Y)
        for (int X = 0; X < 40 && !Differ; ++X) Differ = Slanted->At(X, Y) != Plain->At(X, Y);
    EXPECT_TRUE(Differ) << "the italic character is slanted";
}

// Narrow faces: fontconfig's best match for them may be a file format the drawing
// layer cannot use (an old outline format ahead of the OpenType copy of the same
// face). Whatever face stands in must draw ink and measure as text of the size,
// not as an empty font whose letters are each half an em or more.
TEST(GdiDrawing, EveryFaceAskedForIsDrawnAndMeasuredFromAFileThatCanDrawIt) {
    TDeviceContext Plain;
    Plain.SelectFont(MakeFont("Arial", -16));
    const int32_t ArialWidth = Plain.GetTextExtentPoint("Sample", 6).Cx;
    for (const char* Face : {"Arial Narrow", "Helvetica Narrow", "Helvetica-Narrow", "Helvetica", "Times", "Courier"}) {
        TCanvas C;
        C.Dc.SelectFont(MakeFont(Face, -16));
        C.Dc.SetBkMode(TRANSPARENT);
        C.Dc.TextOut(2, 2, "Hm", 2);
        EXPECT_FALSE(C.Changed().IsEmpty()) << Face;
        const int32_t Width = C.Dc.GetTextExtentPoint("Sample", 6).Cx;
        EXPECT_GT(Width, ArialWidth / 2) << Face;
        EXPECT_LT(Width, ArialWidth * 3 / 2) << Face;
    }
}

// Text in a symbol face drawn as bytes (ExtTextOut) or as characters (ExtTextOutW).
std::unique_ptr<TCanvas> DrawSymbolText(const char* Face, uint8_t Charset, const std::u32string& Text, bool Bytes) {
    auto C = std::make_unique<TCanvas>();
    C->Dc.SelectFont(MakeFont(Face, -16, FW_NORMAL, false, Charset));
    C->Dc.SetBkMode(TRANSPARENT);
    if (Bytes) {
        const std::string B(Text.begin(), Text.end());
        C->Dc.ExtTextOut(2, 2, 0, nullptr, B.data(), int32_t(B.size()), nullptr);
    } else {
        const QString Q = QString::fromUcs4(Text.data(), qsizetype(Text.size()));
        C->Dc.ExtTextOutW(2, 2, 0, nullptr, reinterpret_cast<const char16_t*>(Q.utf16()), int32_t(Q.size()), nullptr);
    }
    return C;
}

bool SameInk(TCanvas& A, TCanvas& B) {
    for (int Y = 0; Y < 30; ++Y)
        for (int X = 0; X < 40; ++X)
            if (A.At(X, Y) != B.At(X, Y)) return false;
    return true;
}

// Bytes draw and measure as the characters their character set gives them, in
// fonts of several sets of one face used by turns: the byte-to-glyph table each
// font keeps must be its own set's, and the same as the character path's lookup.
TEST(GdiDrawing, BytesDrawAndMeasureAsTheCharactersOfTheirSet) {
    struct TCase {
        uint8_t Charset;
        std::string Bytes;
        std::u32string Chars;
    };
    const TCase Cases[] = {
        {gdi::GREEK_CHARSET, "\xC1\xE2", U"\u0391\u03B2"},
        {gdi::ANSI_CHARSET, "\x80\x9C", U"\u20AC\u0153"},
        {gdi::RUSSIAN_CHARSET, "\xC0\xE1", U"\u0410\u0431"},
        {gdi::EASTEUROPE_CHARSET, "\x8A\xF8", U"\u0160\u0159"},
        {gdi::GREEK_CHARSET, "\xD9\xE3", U"\u03A9\u03B3"},
    };
    for (int Round = 0; Round < 2; ++Round)
        for (const TCase& Case : Cases) {
            SCOPED_TRACE(int(Case.Charset));
            auto Draw = [&](bool Bytes) {
                auto C = std::make_unique<TCanvas>();
                C->Dc.SelectFont(MakeFont("Liberation Serif", -16, FW_NORMAL, false, Case.Charset));
                C->Dc.SetBkMode(TRANSPARENT);
                if (Bytes) {
                    C->Dc.ExtTextOut(2, 2, 0, nullptr, Case.Bytes.data(), int32_t(Case.Bytes.size()), nullptr);
                } else {
                    const QString Q = QString::fromUcs4(Case.Chars.data(), qsizetype(Case.Chars.size()));
                    C->Dc.ExtTextOutW(2, 2, 0, nullptr, reinterpret_cast<const char16_t*>(Q.utf16()), int32_t(Q.size()), nullptr);
                }
                return C;
            };
            auto FromBytes = Draw(true), FromChars = Draw(false);
            ASSERT_FALSE(FromBytes->Changed().IsEmpty());
            EXPECT_TRUE(SameInk(*FromBytes, *FromChars));
            for (size_t K = 0; K < Case.Bytes.size(); ++K) {
                int32_t ByteWidth = 0, CharWidth = 0;
                const uint32_t Byte = uint8_t(Case.Bytes[K]);
                FromBytes->Dc.GetCharWidth(Byte, Byte, &ByteWidth);
                FromBytes->Dc.GetCharWidthW(uint32_t(Case.Chars[K]), uint32_t(Case.Chars[K]), &CharWidth);
                EXPECT_EQ(ByteWidth, CharWidth) << K;
            }
        }
}

TEST(GdiDrawing, SymbolTextInThePrivateRangeShowsTheSignsOfItsBytes) {
    // alpha, Delta, the bullet, an arrow, the integral sign: list bullets and
    // formulas keep their symbol characters as U+F0xx.
    for (const char32_t Byte : {char32_t(U'a'), char32_t(U'D'), char32_t(0xB7), char32_t(0xAE), char32_t(0xF2)}) {
        auto FromByte = DrawSymbolText("Symbol", gdi::SYMBOL_CHARSET, std::u32string(1, Byte), true);
        ASSERT_FALSE(FromByte->Changed().IsEmpty()) << int(Byte);
        EXPECT_TRUE(SameInk(*DrawSymbolText("Symbol", gdi::SYMBOL_CHARSET, std::u32string(1, 0xF000 + Byte), false), *FromByte))
            << int(Byte);
        int32_t ByteWidth = 0, PrivateWidth = 0;
        FromByte->Dc.GetCharWidth(Byte, Byte, &ByteWidth);
        FromByte->Dc.GetCharWidthW(0xF000 + Byte, 0xF000 + Byte, &PrivateWidth);
        EXPECT_EQ(PrivateWidth, ByteWidth) << int(Byte);
    }
}

TEST(GdiDrawing, WingdingsBytesShowTheirSignsOnAStandInFace) {
    auto Draw = [](uint8_t Charset, char32_t Char, bool Bytes) { return DrawSymbolText("Wingdings", Charset, std::u32string(1, Char), Bytes); };
    // The square, arrowhead, check-mark and diamond bullets of ordinary lists:
    // the byte, its private-range form and the sign itself draw alike, and not as
    // the Latin letter of the byte value ("§", "Ø", "ü", "v").
    const std::pair<uint8_t, char32_t> Signs[] = {{0xA7, 0x25AA}, {0xD8, 0x27A2}, {0xFC, 0x2714}, {0x76, 0x2756}, {0x6C, 0x25CF}};
    for (const auto& [Byte, Sign] : Signs) {
        SCOPED_TRACE(int(Byte));
        auto FromByte = Draw(gdi::SYMBOL_CHARSET, Byte, true);
        ASSERT_FALSE(FromByte->Changed().IsEmpty());
        EXPECT_TRUE(SameInk(*Draw(gdi::SYMBOL_CHARSET, Sign, false), *FromByte));
        EXPECT_TRUE(SameInk(*Draw(gdi::SYMBOL_CHARSET, char32_t(0xF000 + Byte), false), *FromByte));
        EXPECT_FALSE(SameInk(*Draw(gdi::ANSI_CHARSET, Byte, true), *FromByte));
    }
}

TEST(GdiDrawing, MarlettGlyphsAreDrawnAsShapes) {
    TCanvas C;
    C.Dc.SelectFont(MakeFont("Marlett", -16));
    EXPECT_EQ(C.Dc.GetTextFace(), "Marlett");
    int32_t W = 0;
    C.Dc.GetCharWidth('6', '6', &W);
    EXPECT_EQ(W, 16);
    C.Dc.SetBkMode(TRANSPARENT);
    C.Dc.TextOut(0, 0, "6", 1);   // a down arrow, in the middle of its cell
    TRect Ink = C.Changed();
    EXPECT_GE(Ink.Left, 3);
    EXPECT_LE(Ink.Right, 13);
    EXPECT_GE(Ink.Top, 5);
    EXPECT_LE(Ink.Bottom, 11);
}

TEST(GdiRegions, CombineAndKind) {
    TRegion A(TRect{0, 0, 10, 10}), B(TRect{5, 5, 15, 15}), R;
    EXPECT_EQ(R.Combine(A, B, RGN_OR), COMPLEXREGION);
    EXPECT_EQ(R.BoundingRect(), (TRect{0, 0, 15, 15}));
    EXPECT_FALSE(R.Contains(TPoint{12, 2}));
    EXPECT_EQ(R.Combine(A, B, RGN_AND), SIMPLEREGION);
    EXPECT_EQ(R.BoundingRect(), (TRect{5, 5, 10, 10}));
    EXPECT_EQ(R.Combine(A, A, RGN_DIFF), NULLREGION);
    EXPECT_EQ(R.Combine(A, B, 99), RGN_ERROR);
}

// A font installed while the program runs is found once fontconfig sees its
// folder change; nothing changes while the folders stay as they are. A process
// of its own: the test reads fonts from a folder of its own.
TEST(FontsIsolated, FontsInstalledWhileTheProgramRunsAreFound) {
    namespace fs = std::filesystem;
    test::TScratchFolder Scratch;
    const std::string Fonts = Scratch.Path() + "fonts";
    fs::create_directories(Fonts);
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", Fonts + "/DejaVuSans.ttf");
    std::ofstream(Scratch.File("fonts.conf")) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << Fonts
                                             << "</dir><cachedir>" << Scratch.Path() << "cache</cachedir></fontconfig>\n";
    auto Has = [](const std::string& Face) {
        const std::vector<TEnumFontRecord> Records = EnumFontFamiliesEx();
        return std::any_of(Records.begin(), Records.end(), [&Face](const TEnumFontRecord& R) { return R.FaceName == Face; });
    };
    {
        test::TEnvOverride Config("FONTCONFIG_FILE", Scratch.File("fonts.conf").c_str());
        ASSERT_TRUE(FcInitReinitialize());
        ResetFontCaches();
        ASSERT_TRUE(Has("DejaVu Sans"));
        ASSERT_FALSE(Has("Liberation Serif"));
        EXPECT_FALSE(InstalledFontsChanged());
        // fontconfig compares folder times in whole seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        fs::copy_file("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
                      Fonts + "/LiberationSerif-Regular.ttf");
        EXPECT_TRUE(InstalledFontsChanged());
        EXPECT_TRUE(Has("Liberation Serif"));
        EXPECT_FALSE(InstalledFontsChanged()) << "seen once";
    }
    FcInitReinitialize();
    ResetFontCaches();
}


// An image whose every pixel tells where it stands.
QImage NumberedImage(int32_t Width, int32_t Height) {
    QImage Image(Width, Height, QImage::Format_RGB32);
    for (int32_t Y = 0; Y < Height; ++Y)
        for (int32_t X = 0; X < Width; ++X) Image.setPixel(X, Y, qRgb(X, Y, (X * 7 + Y) & 0xFF));
    return Image;
}

// The pixels moved in place land where a copy drawn at the offset puts them,
// in every direction; the uncovered ones keep what they showed.
TEST(ImagePixels, ShiftMovesPixelsInPlaceInEveryDirection) {
    const QImage Original = NumberedImage(40, 30);
    const std::pair<int32_t, int32_t> Shifts[] = {{0, 7}, {0, -7}, {5, 0}, {-5, 0}, {0, 29}, {0, -29}, {3, -4}, {0, 0}};
    for (const auto& [Dx, Dy] : Shifts) {
        QImage Image = Original.copy();
        ASSERT_TRUE(ShiftImagePixels(Image, Dx, Dy));
        int32_t Wrong = 0;
        for (int32_t Y = 0; Y < 30; ++Y)
            for (int32_t X = 0; X < 40; ++X) {
                const bool Moved = X - Dx >= 0 && X - Dx < 40 && Y - Dy >= 0 && Y - Dy < 30;
                const QRgb Expected = Moved ? Original.pixel(X - Dx, Y - Dy) : Original.pixel(X, Y);
                if (Image.pixel(X, Y) != Expected) ++Wrong;
            }
        EXPECT_EQ(Wrong, 0) << Dx << "," << Dy;
    }
    QImage Image = Original.copy();
    EXPECT_FALSE(ShiftImagePixels(Image, 0, 30));
    EXPECT_FALSE(ShiftImagePixels(Image, -40, 0));
    EXPECT_EQ(Image, Original);
}

// The view copied again into an image of its size keeps that image's pixels;
// another size gets an image of its own; a source smaller than asked is copied
// as an image copy does (the rest blank).
TEST(ImagePixels, CopyReusesTheTargetOfTheSameSize) {
    const QImage Source = NumberedImage(50, 40);
    QImage Target;
    CopyImagePixels(Source, 30, 20, Target);
    ASSERT_EQ(Target.size(), QSize(30, 20));
    EXPECT_EQ(Target, Source.copy(0, 0, 30, 20));
    const uchar* Pixels = Target.constBits();
    const QImage Other = NumberedImage(50, 40).mirrored(true, true);
    CopyImagePixels(Other, 30, 20, Target);
    EXPECT_EQ(Target.constBits(), Pixels);
    EXPECT_EQ(Target, Other.copy(0, 0, 30, 20));
    // An image sharing the target's pixels keeps its own.
    const QImage Kept = Target;
    CopyImagePixels(Source, 30, 20, Target);
    EXPECT_EQ(Kept, Other.copy(0, 0, 30, 20));
    EXPECT_EQ(Target, Source.copy(0, 0, 30, 20));
    CopyImagePixels(Source, 20, 10, Target);
    EXPECT_EQ(Target, Source.copy(0, 0, 20, 10));
    CopyImagePixels(Source, 60, 40, Target);
    EXPECT_EQ(Target, Source.copy(0, 0, 60, 40));
}

} // namespace
} // namespace qv
