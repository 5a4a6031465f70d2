// Colour schemes as stored in settings, palettes, and the names of colours.
#include "foundation/Colors.h"
#include "foundation/ServiceBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv {
namespace QV_FILE_NS {

// Eight hex digits make one colour, high byte first and in either case, and the groups fill the
// roles in order. A role the text does not reach becomes -1, which means unset.
TEST(ColorScheme, HexTextForms) {
    TColorScheme S;
    S.FromHex("00FF00000000ff00");   // 16 characters: colours 0 and 1
    EXPECT_EQ(S.Colors[0], 0x00FF0000);
    EXPECT_EQ(S.Colors[1], 0x0000FF00);
    EXPECT_EQ(S.Colors[2], -1);

    // Sixteen groups of eight digits plus five more make 133 characters. Group 14 ends in 14 % 10,
    // so its colour is 4.
    std::string Long;
    for (int I = 0; I < 16; ++I) Long += "0000000" + std::string(1, char('0' + I % 10));
    Long += "12345";
    S.FromHex(Long);   // 133 characters: 15 colours, the rest ignored
    EXPECT_EQ(S.Colors[14], 4);
    EXPECT_EQ(S.Colors[0], 0);

    // The colours left by the previous call must not survive a short text.
    S.FromHex("0000");   // too short for any colour
    EXPECT_EQ(std::count(S.Colors.begin(), S.Colors.end(), -1), ColorRoleCount);

    TColorScheme Only2;
    Only2.Colors[2] = 0x123456;
    // Unset roles before the last set one are written as FFFFFFFF to hold their places, while
    // those after it are dropped.
    EXPECT_EQ(Only2.ToHex(), "FFFFFFFFFFFFFFFF00123456");
    EXPECT_EQ(TColorScheme().ToHex(), "");
    TColorScheme Back;
    Back.FromHex(Only2.ToHex());
    EXPECT_TRUE(TColorManager::SameColors(Back, Only2));
}

TEST(ColorScheme, UnsetRolesTakeTheirDefaults) {
    TColorScheme S;
    EXPECT_EQ(S.GetColor(crSelection), 0xF7DFC8);
    EXPECT_EQ(S.GetColor(crRulerNewTabPosition), 0x0000FF);
    EXPECT_EQ(S.GetColor(crPageBackground), GetSysColor(COLOR_WINDOW));
    S.Colors[crPageBackground] = 0x00EEDD;
    EXPECT_EQ(S.GetColor(crPageMargin), 0x00EEDD);   // the margin follows the page
    S.Colors[crPageMargin] = 0x112233;
    EXPECT_EQ(S.GetColor(crPageMargin), 0x112233);
}

TEST(ColorManager, PalettesAndVisibleColours) {
    // The scheme is global, so it is put back at the end for the tests that follow.
    TColorScheme Saved = CurrentColorScheme;
    CreateColorManager();
    TColorManager& M = ColorManager();
    CurrentColorScheme = TColorScheme();
    CurrentColorScheme.Colors[crPageBackground] = 0x000000;   // a black page
    int Relaid = 0;
    // The lambda captures nothing and reaches the local count through a static pointer. The hook
    // has to be cleared before that count goes out of scope.
    static int* Counter = nullptr;
    Counter = &Relaid;
    RelayoutDocumentsHook = [] { ++*Counter; };
    M.ApplyScheme();
    EXPECT_EQ(Relaid, 1);
    EXPECT_TRUE(M.IsSchemePaletteCurrent());
    EXPECT_EQ(M.VisibleColor(0x000000), 0xFFFFFF);   // black text turns white on black
    EXPECT_EQ(M.VisibleColorOnBg(0x123456, 0xFFFFFF), 0x123456);
    M.UseDefaultPalette();
    EXPECT_EQ(M.Current->Colors[crPageBackground].Color, 0xFFFFFF);
    EXPECT_EQ(M.VisibleColorOnBg(0x123456, AutoColor), 0x123456);   // automatic: the page background
    // The palette entry carries FF in its top byte, and the brush gets the lower three bytes
    // alone.
    EXPECT_EQ(uint32_t(M.Current->Colors[crSelection].Color), 0xFFF1CDA8u);
    EXPECT_EQ(M.Current->Colors[crSelection].GetBrush().Color, 0xF1CDA8);
    M.UseSchemePalette();
    RelayoutDocumentsHook = nullptr;
    FreeColorManager();
    CurrentColorScheme = Saved;
}

TEST(ColorNames, NamesAndHtmlForms) {
    EXPECT_EQ(TColorManager::GetColorName(0x0000FF), "Red");
    // Red is the lowest byte, so 0x010203 reads as 3,2,1.
    EXPECT_EQ(TColorManager::GetColorName(0x010203), "RGB(3,2,1)");
    EXPECT_EQ(TColorManager::GetColorName(AutoColor), "Auto");
    EXPECT_EQ(TColorManager::GetColorName(0xFFFFFF), "White");
    EXPECT_EQ(TColorManager::GetColorName(0xFFFF00), "Aqua");
    // The order is unsigned: compared as signed numbers, values with the top bit set would come
    // first.
    EXPECT_TRUE(std::is_sorted(ColorNames.begin(), ColorNames.end(),
                               [](const TNamedColor& A, const TNamedColor& B) { return uint32_t(A.Value) < uint32_t(B.Value); }));
    EXPECT_STREQ(NamedColorTable.front().Name, "aliceblue");
    EXPECT_STREQ(NamedColorTable.back().Name, "yellowgreen");
    EXPECT_EQ(ColorToHtml(0x0000FF), "red");
    EXPECT_EQ(ColorToHtml(0x123456), "#563412");
    EXPECT_EQ(ColorToHexRGB(0x0A0B0C), "0c0b0a");
}

} // namespace
} // namespace qv
