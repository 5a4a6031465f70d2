#pragma once
// Lengths: twips (1440 to the inch) in documents, hundredths of the user's unit in
// dialogs, pixels on the screen; the conversions between them, and the small
// lookup tables dialogs and writers share: paper and envelope sizes, the 16
// standard colours, the underline kinds offered, the French built-in style names.
#include "foundation/Colors.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <string>

namespace qv {

// The user's unit, the general option "Measurements": 0 centimetre, 1 inch,
// 2 point, 3 pica, anything else millimetre.
uint8_t MeasureUnit();
// The screen's logical pixels per inch (vertical; serves both directions). Set at
// start-up; 96 until then. The interface font's height is the dialog unit's
// (InterfaceFontHeight in DialogSupport.h).
extern int32_t ScreenDpi;
// Reads ScreenDpi from the screen.
void InitScreenMetrics();

int32_t TwipsToHundredthsCm(int32_t Twips);
int32_t HundredthsCmToTwips(int32_t Hundredths);
int32_t TwipsToHundredthsInch(int32_t Twips);
int32_t HundredthsInchToTwips(int32_t Hundredths);
int32_t TwipsToHundredthsPt(int32_t Twips);      // whole tenths of a point
int32_t HundredthsPtToTwips(int32_t Hundredths);
int32_t TwipsToHundredthsPica(int32_t Twips);
int32_t HundredthsPicaToTwips(int32_t Hundredths);
int32_t TwipsToHundredthsMm(int32_t Twips);      // whole tenths of a millimetre
int32_t HundredthsMmToTwips(int32_t Hundredths);
// The row of MeasureUnit.
int32_t TwipsToHundredthsUnit(int32_t Twips);
int32_t HundredthsUnitToTwips(int32_t Hundredths);
// " cm", "\"", " pt", " pi" or " mm".
std::string MeasureUnitSuffix();
// The length in the current unit with its suffix: up to 5 significant digits for
// cm, inch and pica; whole points and millimetres (halves to even).
std::string FormatTwipsInUnit(int32_t Twips);

int32_t PixelsToTwips(int32_t Pixels);
// Twips to screen pixels; a remainder of half a pixel or more rounds up, negative
// values are truncated toward zero.
int32_t TwipsToPixels(int32_t Twips);
int32_t TwipsToZoomedPixels(int32_t Twips, int32_t ZoomPercent);
// Negative font height in pixels for a size in half-points.
int32_t HalfPointsToFontHeight(int32_t HalfPoints);
int32_t ScaleToUIFont(int32_t Length);
int32_t StdRowHeight();
int32_t ScaleByPercent(int32_t N, int32_t Percent);

struct TPaperSize {
    int32_t Width;       // twips; -1 for the custom row
    int32_t Height;
    int16_t PaperCode;   // the printer's paper number; 0 = none
    const char* Name;    // dimensions between "^" marks (see PaperSizeDisplayName)
};
constexpr int PaperSizeCount = 36;
constexpr int CustomPaperSize = 35;
extern const std::array<TPaperSize, PaperSizeCount> PaperSizes;
// Rows 0-12 are sheets, 13-34 envelopes. A size matches within 20 twips either way round.
int FindPaperSize(int32_t Width, int32_t Height);      // 35 when none
int FindEnvelopeSize(int32_t Width, int32_t Height);   // 13-34, or -1
int16_t PaperSizeCode(int32_t Width, int32_t Height);
// The name without its marks; for landscape the two marked dimensions swap first.
std::string PaperSizeDisplayName(int Row, bool Landscape);

// 0: automatic (0xFF000000); 1-16 the standard colours in their file-format order.
constexpr int StandardColorCount = 17;
extern const std::array<TColor, StandardColorCount> StandardColors;
int NearestStdColor(TColor Color, TColor Excluded);
bool IsNonStandardColor(TColor Color);

constexpr int UnderlineKindCount = 18;
extern const std::array<int32_t, UnderlineKindCount> UnderlineKinds;
int UnderlineStyleIndex(int32_t Kind);

// The standard name of the built-in style whose French name this is (compared
// without regard to case in the user's language), empty when none. The style unit
// passes its tables of French and standard names, indexed by built-in id.
std::string TranslateFrenchStyleName(const std::string& Name, const char* const* FrenchNames,
                                     const char* const* StandardNames, int Count);

} // namespace qv
