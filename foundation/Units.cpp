/*
 * Converts lengths between twips, hundredths of the dialog units and screen pixels, and searches
 * the shared tables of paper sizes, colours, underline kinds and style names.
 * TwipsToHundredthsUnit and HundredthsUnitToTwips pick their converter by the unit set in the
 * options at that moment, so a value must be read back in the unit it was shown in. The pixel
 * conversions depend on ScreenDpi, so InitScreenMetrics has to run before sizes are computed.
 * Several lookups return row numbers, which makes the order of the table rows part of the
 * interface.
 */
#include "foundation/Units.h"

#include "foundation/DialogSupport.h"
#include "foundation/Options.h"
#include "platform/Locale.h"
#include "platform/Screen.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv {

int32_t ScreenDpi = 96;

uint8_t MeasureUnit() { return Options.General.Measurements; }

void InitScreenMetrics() {
    int32_t Dpi = GetScreenInfo().PixelsPerInchY;
    // A reading of 0 or less falls back to 96, so PixelsToTwips is not left with a zero divisor.
    ScreenDpi = Dpi > 0 ? Dpi : 96;
}

// An inch is 2.54 cm or 1440 twips, so 1440 x 25400 / 144000 = 254. MulDiv multiplies in 64 bits
// and rounds to the nearest whole number.
int32_t TwipsToHundredthsCm(int32_t Twips) { return MulDiv(Twips, 25400, 144000); }
int32_t HundredthsCmToTwips(int32_t Hundredths) { return MulDiv(Hundredths, 1440, 254); }
int32_t TwipsToHundredthsInch(int32_t Twips) { return MulDiv(Twips, 100, 1440); }
int32_t HundredthsInchToTwips(int32_t Hundredths) { return MulDiv(Hundredths, 1440, 100); }
// A point is 20 twips. Rounding to tenths before the final x 10 means odd twips do not survive a
// round trip: 25 twips give 12.5, rounded to 13, so 130, which HundredthsPtToTwips turns into 26.
int32_t TwipsToHundredthsPt(int32_t Twips) { return MulDiv(Twips, 100, 200) * 10; }
int32_t HundredthsPtToTwips(int32_t Hundredths) { return MulDiv(Hundredths, 20, 100); }
// Six picas make an inch, so one pica is 240 twips: 240 x 600 / 1440 = 100.
int32_t TwipsToHundredthsPica(int32_t Twips) { return MulDiv(Twips, 600, 1440); }
int32_t HundredthsPicaToTwips(int32_t Hundredths) { return MulDiv(Hundredths, 1440, 600); }
// The centimetre ratio counts tenths of a millimetre here, hence the x 10: 1440 twips give 254 and
// then 2540, which is 25.4 mm.
int32_t TwipsToHundredthsMm(int32_t Twips) { return MulDiv(Twips, 25400, 144000) * 10; }
int32_t HundredthsMmToTwips(int32_t Hundredths) { return MulDiv(Hundredths, 1440, 2540); }

int32_t TwipsToHundredthsUnit(int32_t Twips) {
    switch (MeasureUnit()) {
    case 0: return TwipsToHundredthsCm(Twips);
    case 1: return TwipsToHundredthsInch(Twips);
    case 2: return TwipsToHundredthsPt(Twips);
    case 3: return TwipsToHundredthsPica(Twips);
    default: return TwipsToHundredthsMm(Twips);
    }
}

int32_t HundredthsUnitToTwips(int32_t Hundredths) {
    switch (MeasureUnit()) {
    case 0: return HundredthsCmToTwips(Hundredths);
    case 1: return HundredthsInchToTwips(Hundredths);
    case 2: return HundredthsPtToTwips(Hundredths);
    case 3: return HundredthsPicaToTwips(Hundredths);
    default: return HundredthsMmToTwips(Hundredths);
    }
}

std::string MeasureUnitSuffix() {
    switch (MeasureUnit()) {
    case 0: return " cm";
    case 1: return "\"";
    case 2: return " pt";
    case 3: return " pi";
    default: return " mm";
    }
}

namespace {

// The general number form with at most 5 significant digits: no trailing zeros,
// no separator for whole numbers, an exponent ("1.2346E5") only when the number
// needs more than 5 digits before the separator.
std::string FormatGeneral5(double X) {
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%.5g", X);
    std::string S = Buffer;
    std::string Mantissa = S, Exponent;
    if (auto E = S.find('e'); E != std::string::npos) {
        Mantissa = S.substr(0, E);
        // atoi takes the sign and leading zeros of the C exponent: "1.2346e+05" gives 5 and so
        // "E5".
        int Exp = std::atoi(S.c_str() + E + 1);
        Exponent = "E" + std::to_string(Exp);
    }
    if (Mantissa.find('.') != std::string::npos) {
        while (!Mantissa.empty() && Mantissa.back() == '0') Mantissa.pop_back();
        if (!Mantissa.empty() && Mantissa.back() == '.') Mantissa.pop_back();
    }
    for (char& C : Mantissa)
        if (C == '.') C = LocaleDecimalSeparator();
    return Mantissa + Exponent;
}

} // namespace

std::string FormatTwipsInUnit(int32_t Twips) {
    double X = TwipsToHundredthsUnit(Twips) * 0.01;
    std::string Text;
    // With inches 1800 twips are 125 hundredths and show as 1.25; with millimetres 1000 twips are
    // 1760 hundredths, 17.6, and show as 18.
    if (MeasureUnit() <= 1 || MeasureUnit() == 3) {
        Text = FormatGeneral5(X);
    } else {
        // nearbyint keeps the default rounding: halves go to the even neighbour.
        Text = std::to_string(int64_t(std::nearbyint(X)));
    }
    return Text + MeasureUnitSuffix();
}

int32_t PixelsToTwips(int32_t Pixels) { return MulDiv(Pixels, 1440, ScreenDpi); }

int32_t TwipsToPixels(int32_t Twips) {
    int64_t C = int64_t(Twips) * ScreenDpi;
    // At 96 dpi 8 twips leave a remainder of 768, which is at least 720, and give 1 pixel; 7 twips
    // leave 672 and give 0. For -8 the remainder is -768, so the test fails and the result is 0.
    int64_t Q = C / 1440, R = C % 1440;
    return int32_t(R >= 720 ? Q + 1 : Q);
}

int32_t TwipsToZoomedPixels(int32_t Twips, int32_t ZoomPercent) {
    // The whole product in 64 bits: twips x zoom alone passes 2^31 on long documents.
    int64_t C = int64_t(Twips) * ZoomPercent * ScreenDpi;
    // The divisor is 1440 x 100, the 100 taking out the percentage: 1440 twips at 150 percent and
    // 96 dpi are 20736000 / 144000 = 144 pixels.
    int64_t Q = C / 144000, R = C % 144000;
    int64_t Result = R >= 72000 ? Q + 1 : Q;
    return int32_t(std::clamp<int64_t>(Result, INT32_MIN, INT32_MAX));
}

int32_t HalfPointsToFontHeight(int32_t HalfPoints) {
    int64_t C = int64_t(HalfPoints) * ScreenDpi;
    // An inch has 144 half-points. At 96 dpi 22 half-points (11 pt) give 2112 / 144 = 14,
    // remainder 96, rounded up to 15 and returned as -15. Windows font creation reads a negative
    // height as character height, not cell height.
    int64_t Q = C / 144, R = C % 144;
    return int32_t(R >= 72 ? -(Q + 1) : -Q);
}

int32_t ScaleToUIFont(int32_t Length) {
    int32_t Height = InterfaceFontHeight();
    // Lengths are given for a font 13 pixels high and are never shrunk for a smaller one. At
    // height 16 the standard row of 17 becomes 17 x 16 / 13, rounded to 21.
    return Height <= 13 ? Length : MulDiv(Length, Height, 13);
}

int32_t StdRowHeight() { return ScaleToUIFont(17); }

int32_t ScaleByPercent(int32_t N, int32_t Percent) { return MulDiv(N, Percent, 100); }

// Sheets come first, envelopes from row 13 and the custom row last; a row added or moved also
// affects PaperSizeCount, CustomPaperSize and the 13 in FindEnvelopeSize. Apart from the custom
// row the shorter side is the width, and the name gives the dimensions in that same order.
const std::array<TPaperSize, PaperSizeCount> PaperSizes = {{
    {12240, 15840, 1, "US Letter, ^8 1/2^ x ^11^ in"},
    {12240, 20160, 5, "US Legal, ^8 1/2^ x ^14^ in"},
    {24480, 31680, 0, "C sheet, ^17^ x ^22^ in"},
    {15840, 24480, 3, "Tabloid, ^11^ x ^17^ in"},
    {7920, 12240, 6, "Statement, ^5 1/2^ x ^8 1/2^ in"},
    {10440, 15120, 7, "Executive, ^7 1/4^ x ^10 1/2^ in"},
    {12240, 18720, 14, "Folio, ^8 1/2^ x ^13^ inch"},
    {12189, 15591, 15, "Quarto, ^215^ x ^275^ mm"},
    {16838, 23811, 8, "A3 sheet, ^297^ x ^420^ mm"},
    {11905, 16838, 9, "A4 sheet, ^210^ x ^297^ mm"},
    {8391, 11905, 11, "A5 sheet, ^148^ x ^210^ mm"},
    {14173, 20069, 12, "B4 sheet, ^250^ x ^354^ mm"},
    {10318, 14570, 13, "B5 (JIS) sheet, ^182^ x ^257^ mm"},
    {5580, 12780, 19, "#9 Envelope, ^3 7/8^ x ^8 7/8^ in"},
    {5940, 13680, 20, "#10 Envelope, ^4 1/8^ x ^9 1/2^ in"},
    {6480, 14940, 21, "#11 Envelope, ^4 1/2^ x ^10 3/8^ in"},
    {6840, 15840, 22, "#12 Envelope, ^4 3/4^ x ^11^ in"},
    {7200, 16560, 23, "#14 Envelope, ^5^ x ^11 1/2^ in"},
    {5220, 9360, 38, "6 3/4 Envelope, ^3 5/8^ x ^6 1/2^ in"},
    {5580, 10800, 37, "Monarch Envelope, ^3 7/8^ x ^7 1/2^ in"},
    {18369, 25965, 29, "C3 Envelope, ^324^ x ^458^ mm"},
    {12983, 18369, 30, "C4 Envelope, ^229^ x ^324^ mm"},
    {9184, 12983, 28, "C5 Envelope, ^162^ x ^229^ mm"},
    {6463, 9184, 31, "C6 Envelope, ^114^ x ^162^ mm"},
    {6463, 12983, 32, "C65 Envelope, ^114^ x ^229^ mm"},
    {14173, 20013, 33, "B4 Envelope, ^250^ x ^353^ mm"},
    {9978, 14173, 34, "B5 Envelope, ^176^ x ^250^ mm"},
    {7087, 9978, 35, "B6 Envelope, ^125^ x ^176^ mm"},
    {12472, 17575, 0, "E4 Envelope, ^220^ x ^310^ mm"},
    {8787, 12472, 0, "E5 Envelope, ^155^ x ^220^ mm"},
    {6236, 8787, 0, "E6 Envelope, ^110^ x ^155^ mm"},
    {6236, 12472, 27, "E65 (or DL) Envelope, ^110^ x ^220^ mm"},
    {8787, 12643, 0, "M5 Envelope, ^155^ x ^223^ mm"},
    {6350, 12643, 0, "M65 Envelope, ^112^ x ^223^ mm"},
    {6236, 13039, 36, "Italian Envelope, ^110^ x ^230^ mm"},
    {-1, -1, 0, "custom"},
}};

namespace {
bool PaperRowMatches(int Row, int32_t A, int32_t B) {
    const TPaperSize& P = PaperSizes[size_t(Row)];
    // The difference is taken in 64 bits so that extreme sizes cannot overflow. 11900 x 16840 is 5
    // and 2 twips away from A4 and matches, as does 16840 x 11900.
    auto Near = [](int32_t X, int32_t Y) { return std::llabs(int64_t(X) - Y) <= 20; };
    return (Near(P.Width, A) && Near(P.Height, B)) || (Near(P.Height, A) && Near(P.Width, B));
}
} // namespace

int FindPaperSize(int32_t Width, int32_t Height) {
    for (int Row = 0; Row < CustomPaperSize; ++Row)
        if (PaperRowMatches(Row, Width, Height)) return Row;
    return CustomPaperSize;
}

int FindEnvelopeSize(int32_t Width, int32_t Height) {
    // Sheets are left out, so A4 gives -1 here but row 9 from FindPaperSize. The custom row must
    // stay out too: its sides of -1 lie within the tolerance of a 0 x 0 size.
    for (int Row = 13; Row < CustomPaperSize; ++Row)
        if (PaperRowMatches(Row, Width, Height)) return Row;
    return -1;
}

// The index is always valid, because an unknown size falls to the custom row, whose code is 0.
int16_t PaperSizeCode(int32_t Width, int32_t Height) { return PaperSizes[size_t(FindPaperSize(Width, Height))].PaperCode; }

std::string PaperSizeDisplayName(int Row, bool Landscape) {
    if (Row < 0 || Row >= PaperSizeCount) return std::string();
    std::string Name = PaperSizes[size_t(Row)].Name;
    // Split at the marks: text, dimension, text, dimension, text.
    std::string Parts[5];
    int Part = 0;
    for (char C : Name) {
        if (C == '^') {
            // "US Letter, ^8 1/2^ x ^11^ in" splits into "US Letter, ", "8 1/2", " x ", "11" and "
            // in"; landscape then reads "11 x 8 1/2". A name without four marks, such as "custom",
            // is never swapped.
            if (Part < 4) ++Part;
            continue;
        }
        Parts[Part] += C;
    }
    if (Landscape && Part == 4) std::swap(Parts[1], Parts[3]);
    return Parts[0] + Parts[1] + Parts[2] + Parts[3] + Parts[4];
}

const std::array<TColor, StandardColorCount> StandardColors = {
    AutoColor, 0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0x00FFFF, 0xFFFFFF,
    0x800000, 0x808000, 0x008000, 0x800080, 0x000080, 0x008080, 0x808080, 0xC0C0C0,
};

int NearestStdColor(TColor Color, TColor Excluded) {
    if (Color == AutoColor) return 0;
    int Best = 0, BestDistance = 1 << 30;
    for (int I = 1; I < StandardColorCount; ++I) {
        TColor S = StandardColors[size_t(I)];
        // The excluded colour is passed over unless it is the very colour asked for, so an exact
        // match is still found.
        if (S == Excluded && Color != Excluded) continue;
        int D = std::abs(int(GetRValue(Color)) - GetRValue(S)) + std::abs(int(GetGValue(Color)) - GetGValue(S)) +
                std::abs(int(GetBValue(Color)) - GetBValue(S));
        // The distance is the sum of the three channel differences, and on a tie the lower row
        // stays. 0x0000F0 is 15 away from row 6; with 0x0000FF excluded, row 13 wins at 112.
        if (D < BestDistance) {
            BestDistance = D;
            Best = I;
        }
    }
    return Best;
}

// An exact standard colour has distance 0 and comes back unchanged; the automatic colour maps to
// row 0 and so counts as standard.
bool IsNonStandardColor(TColor Color) { return Color != StandardColors[size_t(NearestStdColor(Color, UnsetInt32))]; }

const std::array<int32_t, UnderlineKindCount> UnderlineKinds = {0, 1, 2, 3, 4, 6, 7, 9, 10, 11, 20, 23, 25, 26, 27, 39, 43, 55};

int UnderlineStyleIndex(int32_t Kind) {
    for (int I = 0; I < UnderlineKindCount; ++I)
        if (UnderlineKinds[size_t(I)] == Kind) return I;
    return -1;
}

std::string TranslateFrenchStyleName(const std::string& Name, const char* const* FrenchNames,
                                     const char* const* StandardNames, int Count) {
    if (!FrenchNames || !StandardNames) return std::string();
    uint16_t Lang = GetUserDefaultLangID();
    std::u16string Wanted = UpperCaseInLanguage(Cp1252ToWide(Name), Lang);
    for (int Id = 0; Id < Count; ++Id) {
        const char* French = FrenchNames[Id];
        // Names are in a single-byte code page, so different byte lengths mean different names and
        // the costlier conversion is skipped. Table entries may be null.
        if (!French || std::strlen(French) != Name.size()) continue;
        if (UpperCaseInLanguage(Cp1252ToWide(French), Lang) == Wanted) return StandardNames[Id] ? StandardNames[Id] : "";
    }
    return std::string();
}

} // namespace qv
