// Units: the rounding of every conversion, the texts lengths are shown with, and
// the lookup tables of paper sizes, standard colours and underline kinds.
#include "foundation/DialogSupport.h"
#include "foundation/Options.h"
#include "foundation/Units.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

struct TUnitGuard {
    uint8_t Unit = Options.General.Measurements;
    int32_t Dpi = ScreenDpi;
    int32_t Font = InterfaceFontHeight();
    ~TUnitGuard() {
        Options.General.Measurements = Unit;
        ScreenDpi = Dpi;
        SetInterfaceFontHeight(Font);
    }
};

TEST(Units, FormatTwipsInEachUnit) {
    TUnitGuard Guard;
    struct TCase {
        uint8_t Unit;
        int32_t Twips;
        const char* Text;
    };
    const TCase Cases[] = {
        {0, 1440, "2.54 cm"}, {1, 1440, "1\""}, {2, 1440, "72 pt"}, {3, 1440, "6 pi"}, {4, 1440, "25 mm"},
        {2, 50, "2 pt"},   // 2.5 points: halves go to the even neighbour
        {2, 70, "4 pt"},   // 3.5 points
        {2, 30, "2 pt"},   // 1.5 points
        {9, 1440, "25 mm"},   // any other unit value is millimetres
        {0, 0, "0 cm"}, {1, 2160, "1.5\""}, {1, -720, "-0.5\""}, {0, 1000, "1.76 cm"},
        {3, 100, "0.42 pi"},
    };
    for (const TCase& C : Cases) {
        Options.General.Measurements = C.Unit;
        EXPECT_EQ(FormatTwipsInUnit(C.Twips), C.Text) << int(C.Unit) << " " << C.Twips;
    }
}

TEST(Units, ConversionsRoundAndNeedNotRoundTrip) {
    EXPECT_EQ(TwipsToHundredthsPt(31), 160);    // 1.55 pt keeps tenths only, half away from zero
    EXPECT_EQ(HundredthsPtToTwips(160), 32);
    EXPECT_EQ(TwipsToHundredthsMm(100), 180);   // 1.76 mm -> 1.8 mm
    EXPECT_EQ(HundredthsMmToTwips(180), 102);   // not 100: every step rounds
    EXPECT_EQ(HundredthsCmToTwips(254), 1440);
    EXPECT_EQ(HundredthsInchToTwips(-50), -720);
    EXPECT_EQ(TwipsToHundredthsPica(-1), 0);
    TUnitGuard Guard;
    Options.General.Measurements = 3;
    EXPECT_EQ(HundredthsUnitToTwips(600), 1440);
    EXPECT_EQ(MeasureUnitSuffix(), " pi");
}

TEST(Units, ScreenConversionsAt96Dpi) {
    TUnitGuard Guard;
    ScreenDpi = 96;
    EXPECT_EQ(TwipsToPixels(1440), 96);
    EXPECT_EQ(TwipsToPixels(7), 0);
    EXPECT_EQ(TwipsToPixels(8), 1);     // 768 / 1440: remainder 768 >= 720
    EXPECT_EQ(TwipsToPixels(-8), 0);    // negatives truncate toward zero
    EXPECT_EQ(PixelsToTwips(96), 1440);
    EXPECT_EQ(HalfPointsToFontHeight(24), -16);
    EXPECT_EQ(HalfPointsToFontHeight(21), -14);
    EXPECT_EQ(HalfPointsToFontHeight(23), -15);   // 15.33 pixels
    EXPECT_EQ(TwipsToZoomedPixels(1440, 100), 96);
    EXPECT_EQ(TwipsToZoomedPixels(1440, 150), 144);
    EXPECT_EQ(TwipsToZoomedPixels(15, 100), 1);   // exactly half a pixel rounds up
    // A long document at high zoom: twips x zoom passes 2^31 and must not wrap.
    EXPECT_EQ(TwipsToZoomedPixels(20000000, 500), 6666667);
    EXPECT_EQ(ScaleByPercent(7, 50), 4);
}

TEST(Units, InterfaceScaling) {
    TUnitGuard Guard;
    SetInterfaceFontHeight(13);
    EXPECT_EQ(ScaleToUIFont(17), 17);
    EXPECT_EQ(StdRowHeight(), 17);
    SetInterfaceFontHeight(11);
    EXPECT_EQ(ScaleToUIFont(17), 17);
    SetInterfaceFontHeight(16);
    EXPECT_EQ(ScaleToUIFont(17), 21);   // 20.92 rounded
    EXPECT_EQ(StdRowHeight(), 21);
}

TEST(Units, PaperSizes) {
    EXPECT_EQ(FindPaperSize(11906, 16830), 9);
    EXPECT_EQ(FindPaperSize(16830, 11906), 9);   // turned
    EXPECT_EQ(FindPaperSize(11905, 16870), 35);
    EXPECT_EQ(FindEnvelopeSize(11906, 16830), -1);
    EXPECT_EQ(FindEnvelopeSize(5940, 13680), 14);
    EXPECT_EQ(PaperSizeCode(12472, 17575), 0);   // E4 envelope has no printer code
    EXPECT_EQ(PaperSizeCode(12240, 15840), 1);
    EXPECT_EQ(PaperSizeCode(1, 1), 0);
    EXPECT_EQ(PaperSizeDisplayName(0, false), "US Letter, 8 1/2 x 11 in");
    EXPECT_EQ(PaperSizeDisplayName(0, true), "US Letter, 11 x 8 1/2 in");
    EXPECT_EQ(PaperSizeDisplayName(35, true), "custom");
}

TEST(Units, StandardColorsAndUnderlineKinds) {
    EXPECT_EQ(NearestStdColor(AutoColor, 0), 0);
    EXPECT_EQ(NearestStdColor(0x7F7F7F, UnsetInt32), 15);
    EXPECT_EQ(NearestStdColor(0xFFFFFF, 0xFFFFFF), 8);    // the excluded white still matches itself
    EXPECT_EQ(NearestStdColor(0xFEFEFE, 0xFFFFFF), 16);   // otherwise white is passed over
    EXPECT_EQ(NearestStdColor(0x000001, UnsetInt32), 1);
    EXPECT_FALSE(IsNonStandardColor(0x0000FF));
    EXPECT_TRUE(IsNonStandardColor(0x0000FE));
    EXPECT_FALSE(IsNonStandardColor(AutoColor));
    EXPECT_EQ(UnderlineStyleIndex(55), 17);
    EXPECT_EQ(UnderlineStyleIndex(0), 0);
    EXPECT_EQ(UnderlineStyleIndex(5), -1);
}

TEST(Units, FrenchStyleNames) {
    const char* French[] = {"Normal", "titre 1", "Titre 2"};
    const char* Standard[] = {"Normal", "Heading 1", "Heading 2"};
    EXPECT_EQ(TranslateFrenchStyleName("TITRE 1", French, Standard, 3), "Heading 1");
    EXPECT_EQ(TranslateFrenchStyleName("Heading 1", French, Standard, 3), "");
    EXPECT_EQ(TranslateFrenchStyleName("Titre", French, Standard, 3), "");
}

} // namespace
} // namespace qv
