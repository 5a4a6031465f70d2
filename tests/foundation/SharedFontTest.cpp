// Shared fonts made from character formats: what makes two formats share one,
// scaling, replaced faces, kerning, coverage and the Unicode blocks.
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/SharedFont.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv {
namespace QV_FILE_NS {

struct TSharedFonts : ::testing::Test {
    void SetUp() override { CreateSharedGraphics(); }
    void TearDown() override { FreeSharedGraphics(); }

    TFormatKey Format(int32_t Font) {
        TFormatKey F{};
        F[0] = Font;
        F[1] = 24;
        F[7] = F[15] = F[16] = int32_t(0xFF000000);
        F[8] = -1;
        F[18] = 100;
        F[22] = 1033;
        return F;
    }
};

TEST_F(TSharedFonts, KeysIgnoreColourAndLanguageButNotUnderline) {
    TFontManager& M = FontManager();
    TFormatKey A = Format(M.TimesFont);
    TFormatKey B = A;
    B[15] = 0x0000FF;   // colour
    B[16] = 0x00FFFF;   // highlight
    B[22] = 1036;       // language
    TSharedFont* Fa = M.SelectSharedFont(A.data(), -16, ServiceDC, true, false);
    TSharedFont* Fb = M.SelectSharedFont(B.data(), -16, ServiceDC, true, false);
    EXPECT_EQ(Fa, Fb);
    EXPECT_EQ(Fa->UseCount, 2);
    EXPECT_EQ(M.SharedFonts.size(), 1u);
    TFormatKey U = A;
    U[6] = 1;   // underlined
    TFormatKey S = A;
    S[4] = 1;   // struck out
    TSharedFont* Fu = M.SelectSharedFont(U.data(), -16, ServiceDC, true, false);
    TSharedFont* Fs = M.SelectSharedFont(S.data(), -16, ServiceDC, true, false);
    EXPECT_NE(Fu, Fa);
    EXPECT_NE(Fs, Fu);
    EXPECT_EQ(M.SharedFonts.size(), 3u);
    EXPECT_EQ(M.SharedFonts.front().get(), Fs);   // newest first
    // The lines are drawn by layout: the realised fonts are the plain one.
    EXPECT_EQ(Fu->Handle->LogFont().Underline, 0);
    EXPECT_EQ(Fs->Handle->LogFont().StrikeOut, 0);
    EXPECT_EQ(Fu->Widths, Fa->Widths);
    // Back to the first: found in the cache, and made current.
    EXPECT_EQ(M.SelectSharedFont(A.data(), -16, ServiceDC, false, false), Fa);
    EXPECT_EQ(CurrentSharedFont, Fa);
    EXPECT_EQ(CurrentFontDC, nullptr);
}

TEST_F(TSharedFonts, MetricsAndWidths) {
    TFontManager& M = FontManager();
    TFormatKey F = Format(M.TimesFont);
    TSharedFont* Font = M.SelectSharedFont(F.data(), -16, ServiceDC, true, false);
    EXPECT_EQ(Font->Widths['W'], 15);
    EXPECT_EQ(Font->TextWidth("WW"), 30);
    EXPECT_EQ(Font->Ascent(), 14);
    EXPECT_EQ(Font->EmHeight(), 16);
    EXPECT_EQ(Font->BelowBase, Font->Metrics.Descent + Font->Metrics.ExternalLeading);
    EXPECT_EQ(Font->LineHeight, Font->Ascent() + Font->BelowBase);
    F[2] = 1;   // bold is wider
    EXPECT_GT(M.SelectSharedFont(F.data(), -16, ServiceDC, true, false)->TextWidth("Wide"), Font->TextWidth("Wide"));
}

// Bytes read in another code page are measured as that page's characters, the
// same when remembered as when first measured, and per page.
TEST_F(TSharedFonts, WidthsThroughACodePage) {
    TFontManager& M = FontManager();
    TFormatKey F = Format(M.TimesFont);
    TSharedFont* Font = M.SelectSharedFont(F.data(), -16, ServiceDC, true, false);
    ServiceDC->SelectFont(Font->Handle);
    for (int32_t Page : {1251, 1253, 1251}) {
        for (int Pass = 0; Pass < 2; ++Pass)
            for (int B = 0; B < 256; ++B) {
                std::u16string W = CodePageToWide(std::string(1, char(B)), Page);
                const int32_t Expected = W.empty() ? 0 : WideCharWidth(ServiceDC, W[0]);
                ASSERT_EQ(Font->CodePageCharWidth(ServiceDC, Page, uint8_t(B)), Expected) << Page << " " << B;
            }
    }
    // Cyrillic and Greek capitals at the same byte are not the same width.
    EXPECT_NE(Font->CodePageCharWidth(ServiceDC, 1251, 0xC6), Font->CodePageCharWidth(ServiceDC, 1253, 0xC6));
}

TEST_F(TSharedFonts, ScaleSetsTheAverageWidth) {
    TFontManager& M = FontManager();
    TFormatKey F = Format(M.TimesFont);
    TSharedFont* Natural = M.SelectSharedFont(F.data(), -13, ServiceDC, true, false);
    ASSERT_EQ(Natural->Metrics.AveCharWidth, 7);
    F[18] = 50;
    EXPECT_EQ(M.SelectSharedFont(F.data(), -13, ServiceDC, true, false)->Handle->LogFont().Width, 4);   // 3.5 up
    F[18] = 1;
    EXPECT_EQ(M.SelectSharedFont(F.data(), -13, ServiceDC, true, false)->Handle->LogFont().Width, 1);   // never 0
    F[18] = 200;
    TSharedFont* Wide = M.SelectSharedFont(F.data(), -13, ServiceDC, true, false);
    EXPECT_NEAR(Wide->Widths['W'], 2 * Natural->Widths['W'], 1);
}

TEST_F(TSharedFonts, FarEastFamiliesAreMadeWithTheDefaultSet) {
    TFontManager& M = FontManager();
    // Pretend a Japanese family is installed.
    M.Fonts.clear();
    M.NextFaceId = 0;
    std::vector<TEnumFontRecord> Records = EnumFontFamiliesEx();
    Records.push_back({"MS Mincho", SHIFTJIS_CHARSET, TMPF_VECTOR});
    M.EnumerateFamiliesFrom(Records);
    M.BindFontTable();
    int32_t Mincho = M.IndexOfFontName("MS Mincho");
    ASSERT_GE(Mincho, 0);
    TSharedFont Font(Format(Mincho).data(), -16, ServiceDC, true);
    EXPECT_EQ(Font.Handle->LogFont().CharSet, DEFAULT_CHARSET);
}

TEST_F(TSharedFonts, AReplacedFaceIsRememberedOnce) {
    TFontManager& M = FontManager();
    int32_t Missing = M.FindOrAddFont("Quite Missing Face", ANSI_CHARSET, false);
    ASSERT_FALSE(M.Font(Missing)->Installed);
    TFormatKey F = Format(Missing);
    TSharedFont* First = M.SelectSharedFont(F.data(), -16, ServiceDC, true, false);
    ASSERT_EQ(M.RequestedFaces.size(), 1u);
    EXPECT_EQ(M.RequestedFaces[0], "Quite Missing Face");
    EXPECT_EQ(M.ActualFaces[0], ServiceDC->GetTextFace());
    TLogFont Lf;
    TFormatKey K = MakeFormatKey(F.data(), -20);
    MakeLogFont(K.data(), Lf);
    EXPECT_EQ(Lf.GetFaceName(), M.ActualFaces[0]);   // asked for directly from now on
    M.SelectSharedFont(F.data(), -20, ServiceDC, true, false);
    EXPECT_EQ(M.RequestedFaces.size(), 1u);
    EXPECT_EQ(First->Widths['a'] > 0, true);
    // With do-not-remember nothing is noted.
    int32_t Other = M.FindOrAddFont("Another Missing Face", ANSI_CHARSET, false);
    TFormatKey G = Format(Other);
    M.SelectSharedFont(G.data(), -16, ServiceDC, true, true);
    EXPECT_EQ(M.RequestedFaces.size(), 1u);
}

// Bytes of a Cyrillic face that is not installed here (a script name of an
// installed face, or a face unknown altogether) are shown as Cyrillic letters,
// by the first font made for it and by those made after its stand-in is noted.
TEST_F(TSharedFonts, AFaceNotInstalledKeepsItsCharacterSet) {
    TFontManager& M = FontManager();
    struct TCase {
        const char* Face;
        const char* Used;   // empty: any stand-in
    };
    for (const TCase& C : {TCase{"Times New Roman Cyr", "Times New Roman"}, TCase{"Quite Missing Cyrillic Face", ""}}) {
        SCOPED_TRACE(C.Face);
        const int32_t Entry = M.FindOrAddFont(C.Face, RUSSIAN_CHARSET, false);
        ASSERT_FALSE(M.Font(Entry)->Installed);
        TFormatKey F = Format(Entry);
        for (int32_t Height : {-16, -21}) {
            TSharedFont* Font = M.SelectSharedFont(F.data(), Height, ServiceDC, true, false);
            EXPECT_EQ(Font->Handle->Metrics().CharSet, RUSSIAN_CHARSET) << Height;
            if (*C.Used) {
                EXPECT_EQ(Font->Handle->FaceName(), C.Used);
            }
            // zhe, ya and capital a: the widths of the Cyrillic letters, not of ae, y-diaeresis, A-grave.
            for (auto [Byte, Letter] : {std::pair{0xE6, 0x0436}, std::pair{0xFF, 0x044F}, std::pair{0xC0, 0x0410}})
                EXPECT_EQ(Font->Widths[size_t(Byte)], Font->Handle->WideWidth(uint32_t(Letter))) << Byte;
        }
    }
}

TEST_F(TSharedFonts, KerningPairs) {
    TFontManager& M = FontManager();
    TFormatKey F = Format(M.TimesFont);
    M.SelectSharedFont(F.data(), -32, ServiceDC, true, false);
    TKerningPairs* Pairs = M.SelectKerningPairs(F.data(), -32, ServiceDC);
    ASSERT_GT(Pairs->PairCount(), 0);
    EXPECT_LT(KerningAmount(*Pairs, 'A', 'V'), 0);
    EXPECT_EQ(KerningAmount(*Pairs, 'A', 'B'), 0);
    EXPECT_EQ(Pairs->Index['#'].Count, 0);
    EXPECT_EQ(KerningAmount(*Pairs, '#', 'A'), 0);
    EXPECT_EQ(M.SelectKerningPairs(F.data(), -32, ServiceDC), Pairs);
    TFormatKey Colour = F;
    Colour[15] = 0xFF;
    EXPECT_EQ(M.SelectKerningPairs(Colour.data(), -32, ServiceDC), Pairs);
    EXPECT_EQ(M.KerningCache.size(), 1u);
}

TEST_F(TSharedFonts, CoverageFromTheCharacterMap) {
    TFontManager& M = FontManager();
    TFormatKey F = Format(M.TimesFont);
    M.SelectSharedFont(F.data(), -16, ServiceDC, true, false);
    std::vector<int32_t> Codes;
    bool Flag = false;
    ReadFontCmapRanges(ServiceDC, Codes, Flag);
    EXPECT_TRUE(Flag);
    auto Has = [&](int32_t C) { return std::find(Codes.begin(), Codes.end(), C) != Codes.end(); };
    EXPECT_TRUE(Has('A'));
    EXPECT_TRUE(Has(0x20AC));
    EXPECT_TRUE(Has(0x0416));
    EXPECT_FALSE(Has(0x1F));   // below 32
    EXPECT_FALSE(Has(0xA0));   // 128-160 are left out
    EXPECT_FALSE(Has(173));
    EXPECT_TRUE(M.FaceCoversChar("Times New Roman", 0x0416));
    EXPECT_FALSE(M.FaceCoversChar("Times New Roman", 0x3042));

    // A font with no character map to read: the single-byte default.
    TDeviceContext Marlett;
    TLogFont Lf;
    Lf.SetFaceName("Marlett");
    Marlett.SelectFont(CreateFontIndirect(Lf));
    ReadFontCmapRanges(&Marlett, Codes, Flag);
    EXPECT_FALSE(Flag);
    EXPECT_EQ(Codes.size(), size_t(255 - 32 + 1 - 33 - 1));
}

TEST(UnicodeBlocks, Lookup) {
    EXPECT_EQ(FindUnicodeBlock(0x001F), UnsetInt32);
    EXPECT_EQ(FindUnicodeBlock(0x0041), 0);
    EXPECT_EQ(FindUnicodeBlock(0xFFF5), UnsetInt32);
    EXPECT_EQ(FindUnicodeBlock(0x0800), UnsetInt32);   // between blocks
    EXPECT_STREQ(UnicodeBlocks[size_t(FindUnicodeBlock(0x00E9))].Name, "Latin-1");
    EXPECT_STREQ(UnicodeBlocks[size_t(FindUnicodeBlock(0x0500))].Name, "Cyrillic Supplementary");
    EXPECT_STREQ(UnicodeBlocks[size_t(FindUnicodeBlock(0xFFEF))].Name, "Halfwidth and Fullwidth Forms");
    for (size_t I = 1; I < UnicodeBlocks.size(); ++I) EXPECT_GT(UnicodeBlocks[I].First, UnicodeBlocks[I - 1].Last);
    EXPECT_TRUE(IsPrivateUseChar(0xE000));
    EXPECT_FALSE(IsPrivateUseChar(0xF900));
    EXPECT_EQ(SwapWord(0x1234), 0x3412);
    EXPECT_EQ(SwapLong(0x12345678u), 0x78563412u);
}

} // namespace
} // namespace qv
