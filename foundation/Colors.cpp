/*
 * Turns colour roles into actual colours and colours into text. A scheme holds one value per role,
 * with -1 for unset; GetColor resolves unset roles through built-in defaults, and LoadScheme
 * copies the resolved colours into a palette that caches brushes. The single colour manager owns
 * the palettes: CreateColorManager must run before ColorManager is used, and a later change to
 * CurrentColorScheme reaches the palettes only through ApplyScheme. The tables at the end serve
 * for naming colours and writing them as HTML. Colour values keep red in the lowest byte, so
 * 0x0000FF is red.
 */
#include "foundation/Colors.h"

#include "foundation/ServiceBitmap.h"

#include <algorithm>
#include <cstdio>

namespace qv {

// Indexed by role, in the same order as RoleDefaults and the Colors array of a scheme; a new role
// needs its entry at the same position in each.
const std::array<const char*, ColorRoleCount> ColorRoleNames = {
    "Auto text", "Selection", "Special symbol", "Page background", "Page margin border",
    "Interpage space", "Page border", "Ruler background", "Ruler left/right margin", "Ruler core",
    "Ruler text", "Ruler tab position", "Ruler grayed tab position", "Ruler new tab position", "Page margin",
};

namespace {

// Built-in default of each role: a value with a non-zero high byte is a fixed
// colour (its low 24 bits), any other value a system colour index.
constexpr uint32_t Fixed = 0x01000000;
// The marker byte keeps fixed colours apart from system colour indexes, which are small numbers.
// Fixed | 0xF7DFC8 is 0x01F7DFC8 and stands for red 0xC8, green 0xDF, blue 0xF7.
constexpr std::array<uint32_t, ColorRoleCount> RoleDefaults = {
    COLOR_WINDOWTEXT, Fixed | 0xF7DFC8, COLOR_WINDOWTEXT, COLOR_WINDOW, Fixed | 0xB0B0B0,
    Fixed | 0xF8F8F8, Fixed | 0xA0A0A0, Fixed | 0xF0F0F0, Fixed | 0xC0C0C0, COLOR_WINDOW,
    COLOR_WINDOWTEXT, COLOR_WINDOWTEXT, Fixed | 0xA0A0A0, Fixed | 0x0000FF, COLOR_WINDOW,
};

// Gives 0 to 15, or -1 for a character that is no hex digit; FromHex relies on the negative value
// to reject a group.
int HexDigit(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

// Sole owner of the manager; null before CreateColorManager and after FreeColorManager.
std::unique_ptr<TColorManager> TheColorManager;

} // namespace

// The palettes hold resolved copies of this scheme, so assigning to it alone changes nothing in
// them.
TColorScheme CurrentColorScheme;
TRelayoutDocumentsHook RelayoutDocumentsHook = nullptr;

// Gives the scheme's own colour if set, otherwise the role's default. A role out of range gives 0,
// which is black. System colours are asked for at each call, so the result can differ after the
// user changes the system colours.
TColor TColorScheme::GetColor(int Role) const {
    if (Role < 0 || Role >= ColorRoleCount) return 0;
    if (Colors[size_t(Role)] != -1) return Colors[size_t(Role)];
    // An unset page margin takes whatever the page background resolves to, so a scheme that sets
    // only the background colours both alike.
    if (Role == crPageMargin) return GetColor(crPageBackground);
    uint32_t D = RoleDefaults[size_t(Role)];
    if (D >> 24) return TColor(D & 0xFFFFFF);
    return GetSysColor(int32_t(D));
}

// Reads eight hex digits per role, in role order. Only complete groups count: 20 characters give 2
// groups, so Last is 1 and the remaining 4 characters are ignored. Groups beyond the last role are
// ignored too, and roles without a group stay unset. Text shorter than 8 characters makes Last -1
// and leaves every role unset.
void TColorScheme::FromHex(const std::string& Text) {
    Colors.fill(-1);
    int Last = std::min<int>(int(Text.size() / 8) - 1, ColorRoleCount - 1);
    for (int I = Last; I >= 0; --I) {
        uint32_t V = 0;
        bool Valid = true;
        for (int K = 0; K < 8; ++K) {
            int D = HexDigit(Text[size_t(8 * I + K)]);
            if (D < 0) Valid = false;
            V = (V << 4) | uint32_t(D < 0 ? 0 : D);
        }
        // A damaged group leaves its role unset rather than inventing a colour.
        Colors[size_t(I)] = Valid ? int32_t(V) : -1;
    }
}

// The counterpart of FromHex. Unset roles after the last set one are left out, while unset roles
// before it are written as FFFFFFFF to keep the positions, and FromHex reads that back as -1. With
// only roles 0 (black) and 2 (white) set, the text is 00000000FFFFFFFF00FFFFFF. A scheme with
// nothing set gives an empty string.
std::string TColorScheme::ToHex() const {
    int Last = -1;
    for (int I = 0; I < ColorRoleCount; ++I)
        if (Colors[size_t(I)] != -1) Last = I;
    std::string Text;
    char Buffer[16];
    for (int I = 0; I <= Last; ++I) {
        std::snprintf(Buffer, sizeof Buffer, "%08X", uint32_t(Colors[size_t(I)]));
        Text += Buffer;
    }
    return Text;
}

const TColorScheme& DefaultColorScheme() {
    static const TColorScheme Scheme = [] {
        TColorScheme S;
        S.Name = "Default";
        // The selection colour has a non-zero high byte but is not -1, so GetColor returns it as
        // it stands and GetBrush masks the byte off. The seven roles given as -1 fall back to
        // RoleDefaults.
        S.Colors = {0x000000, int32_t(0xFFF1CDA8), 0x000000, 0xFFFFFF, 0xB0B0B0, 0x808080, 0x000000,
                    -1, -1, -1, -1, -1, -1, -1, 0x000000};
        return S;
    }();
    return Scheme;
}

// Makes the brush on first use and keeps it for later calls. The returned reference holds only
// until the next SetColor. The mask leaves the three colour bytes, so 0xFFF1CDA8 paints as
// 0xF1CDA8.
const TBrush& TPaletteColor::GetBrush() {
    if (!FBrush) FBrush = std::make_unique<TBrush>(SolidBrush(Color & 0xFFFFFF));
    return *FBrush;
}

// Drops the cached brush, since it was made for the old colour; the next GetBrush makes a new one.
void TPaletteColor::SetColor(TColor Value) {
    FBrush.reset();
    Color = Value;
}

// Goes through GetColor, so the palette receives resolved colours and no unset marker. System
// colours are fixed at this moment and need another load to follow a change.
void TColorPalette::LoadScheme(const TColorScheme& Scheme) {
    for (int R = 0; R < ColorRoleCount; ++R) Colors[size_t(R)].SetColor(Scheme.GetColor(R));
}

TColorManager::TColorManager() = default;

// Built on first request. ApplyScheme replaces the object, so a reference must not be kept across
// that call.
TColorPalette& TColorManager::DefaultPalette() {
    if (!FDefaultPalette) {
        FDefaultPalette = std::make_unique<TColorPalette>();
        FDefaultPalette->LoadScheme(DefaultColorScheme());
    }
    return *FDefaultPalette;
}

// Brings the palettes up to date with CurrentColorScheme and the present system colours.
// SchemePalette is reloaded in place, so a Current that points to it stays valid; the default
// palette is destroyed and rebuilt, but only if it had been made before.
void TColorManager::ApplyScheme() {
    SchemePalette.LoadScheme(CurrentColorScheme);
    if (FDefaultPalette) {
        // Has to be asked before the reset, as Current would point to a destroyed palette
        // afterwards and could no longer be matched.
        bool WasCurrent = Current == FDefaultPalette.get();
        FDefaultPalette.reset();
        if (WasCurrent) Current = &DefaultPalette();
        else DefaultPalette();
    }
    // Comes last, so that the documents are laid out with the new colours already in place.
    if (RelayoutDocumentsHook) RelayoutDocumentsHook();
}

// Looks for an exact match in ColorNames and otherwise spells out the channels: 0x0000FF gives
// Red, 0x123456 gives RGB(86,52,18). The value 0xFF000000 is the automatic colour and is tested
// first, because its channels alone would read as black.
std::string TColorManager::GetColorName(TColor Color) {
    if (uint32_t(Color) == 0xFF000000u) return "Auto";
    // The binary search compares as unsigned, the order in which ColorNames is sorted; a signed
    // comparison would put values with the top bit set before black.
    auto It = std::lower_bound(ColorNames.begin(), ColorNames.end(), uint32_t(Color),
                               [](const TNamedColor& N, uint32_t V) { return uint32_t(N.Value) < V; });
    if (It != ColorNames.end() && uint32_t(It->Value) == uint32_t(Color)) return It->Name;
    char Buffer[48];
    std::snprintf(Buffer, sizeof Buffer, "RGB(%d,%d,%d)", GetRValue(Color), GetGValue(Color), GetBValue(Color));
    return Buffer;
}

TColor TColorManager::VisibleColor(TColor Color) const {
    return VisibleColorOn(Color, (*Current)[crPageBackground]);
}

// An automatic background has no colour of its own, so the page background of the current palette
// takes its place.
TColor TColorManager::VisibleColorOnBg(TColor Color, TColor Background) const {
    if (uint32_t(Background) == 0xFF000000u) Background = (*Current)[crPageBackground];
    return VisibleColorOn(Color, Background);
}

// Dereferences the pointer unchecked; code that may run before creation or after release asks
// ColorManagerExists first.
TColorManager& ColorManager() { return *TheColorManager; }
bool ColorManagerExists() { return TheColorManager != nullptr; }
// Loads the scheme palette at once from CurrentColorScheme. A second call destroys the previous
// manager, and references to it or its palettes end with it.
void CreateColorManager() {
    TheColorManager = std::make_unique<TColorManager>();
    TheColorManager->SchemePalette.LoadScheme(CurrentColorScheme);
}
void FreeColorManager() { TheColorManager.reset(); }

// Must stay sorted by ascending value, since GetColorName searches it by halving. Each value
// appears once, so a colour with two common names has one here: 0xFFFF00 is Aqua and 0xFF00FF is
// Magenta. A new colour goes in at its sorted place and the array size grows with it; a size too
// large would leave zero entries at the end and break the order.
const std::array<TNamedColor, 139> ColorNames = {{
    {0x000000, "Black"},
    {0x000080, "Maroon"},
    {0x00008B, "Dark Red"},
    {0x0000FF, "Red"},
    {0x0045FF, "Orange Red"},
    {0x006400, "Dark Green"},
    {0x008000, "Green"},
    {0x008080, "Olive"},
    {0x008CFF, "Dark Orange"},
    {0x00A5FF, "Orange"},
    {0x00D7FF, "Gold"},
    {0x00FC7C, "Lawn Green"},
    {0x00FF00, "Lime"},
    {0x00FF7F, "Chartreuse"},
    {0x00FFFF, "Yellow"},
    {0x0B86B8, "Dark Golden Rod"},
    {0x13458B, "Saddle Brown"},
    {0x1E69D2, "Chocolate"},
    {0x20A5DA, "Golden Rod"},
    {0x2222B2, "Fire Brick"},
    {0x228B22, "Forest Green"},
    {0x238E6B, "Olive Drab"},
    {0x2A2AA5, "Brown"},
    {0x2D52A0, "Sienna"},
    {0x2F6B55, "Dark Olive Green"},
    {0x2FFFAD, "Green Yellow"},
    {0x32CD32, "Lime Green"},
    {0x32CD9A, "Yellow Green"},
    {0x3C14DC, "Crimson"},
    {0x3F85CD, "Peru"},
    {0x4763FF, "Tomato"},
    {0x4F4F2F, "Dark Slate Gray"},
    {0x507FFF, "Coral"},
    {0x578B2E, "Sea Green"},
    {0x5C5CCD, "Indian Red"},
    {0x60A4F4, "Sandy Brown"},
    {0x696969, "Dim Gray"},
    {0x6BB7BD, "Dark Khaki"},
    {0x701919, "Midnight Blue"},
    {0x71B33C, "Medium Sea Green"},
    {0x7280FA, "Salmon"},
    {0x7A96E9, "Dark Salmon"},
    {0x7AA0FF, "Light Salmon"},
    {0x7FFF00, "Spring Green"},
    {0x800000, "Navy"},
    {0x800080, "Purple"},
    {0x808000, "Teal"},
    {0x808080, "Gray"},
    {0x8080F0, "Light Coral"},
    {0x82004B, "Indigo"},
    {0x8515C7, "Medium Violet Red"},
    {0x87B8DE, "Burly Wood"},
    {0x8B0000, "Dark Blue"},
    {0x8B008B, "Dark Magenta"},
    {0x8B3D48, "Dark Slate Blue"},
    {0x8B8B00, "Dark Cyan"},
    {0x8CB4D2, "Tan"},
    {0x8CE6F0, "Khaki"},
    {0x8F8FBC, "Rosy Brown"},
    {0x8FBC8F, "Dark Sea Green"},
    {0x908070, "Slate Gray"},
    {0x90EE90, "Light Green"},
    {0x9314FF, "Deep Pink"},
    {0x9370DB, "Pale Violet Red"},
    {0x98FB98, "Pale Green"},
    {0x993366, "Rebecca Purple"},
    {0x998877, "Light Slate Gray"},
    {0x9AFA00, "Medium Spring Green"},
    {0xA09E5F, "Cadet Blue"},
    {0xA9A9A9, "Dark Gray"},
    {0xAAB220, "Light Sea Green"},
    {0xAACD66, "Medium Aqua Marine"},
    {0xAAE8EE, "Pale Golden Rod"},
    {0xADDEFF, "Navajo White"},
    {0xB3DEF5, "Wheat"},
    {0xB469FF, "Hot Pink"},
    {0xB48246, "Steel Blue"},
    {0xB5E4FF, "Moccasin"},
    {0xB9DAFF, "Peach Puff"},
    {0xC0C0C0, "Silver"},
    {0xC1B6FF, "Light Pink"},
    {0xC4E4FF, "Bisque"},
    {0xCBC0FF, "Pink"},
    {0xCC3299, "Dark Orchid"},
    {0xCCD148, "Medium Turquoise"},
    {0xCD0000, "Medium Blue"},
    {0xCD5A6A, "Slate Blue"},
    {0xCDEBFF, "Blanched Almond"},
    {0xCDFAFF, "Lemon Chiffon"},
    {0xD0E040, "Turquoise"},
    {0xD1CE00, "Dark Turquoise"},
    {0xD2FAFA, "Light Golden Rod Yellow"},
    {0xD30094, "Dark Violet"},
    {0xD355BA, "Medium Orchid"},
    {0xD3D3D3, "Light Gray"},
    {0xD4FF7F, "Aquamarine"},
    {0xD5EFFF, "Papaya Whip"},
    {0xD670DA, "Orchid"},
    {0xD7EBFA, "Antique White"},
    {0xD8BFD8, "Thistle"},
    {0xDB7093, "Medium Purple"},
    {0xDCDCDC, "Gainsboro"},
    {0xDCF5F5, "Beige"},
    {0xDCF8FF, "Cornsilk"},
    {0xDDA0DD, "Plum"},
    {0xDEC4B0, "Light Steel Blue"},
    {0xE0FFFF, "Light Yellow"},
    {0xE16941, "Royal Blue"},
    {0xE1E4FF, "Misty Rose"},
    {0xE22B8A, "Blue Violet"},
    {0xE6D8AD, "Light Blue"},
    {0xE6E0B0, "Powder Blue"},
    {0xE6F0FA, "Linen"},
    {0xE6F5FD, "Old Lace"},
    {0xEBCE87, "Sky Blue"},
    {0xED9564, "Cornflower Blue"},
    {0xEE687B, "Medium Slate Blue"},
    {0xEE82EE, "Violet"},
    {0xEEEEAF, "Pale Turquoise"},
    {0xEEF5FF, "Sea Shell"},
    {0xF0FAFF, "Floral White"},
    {0xF0FFF0, "Honey Dew"},
    {0xF0FFFF, "Ivory"},
    {0xF5F0FF, "Lavender Blush"},
    {0xF5F5F5, "White Smoke"},
    {0xFACE87, "Light Sky Blue"},
    {0xFAE6E6, "Lavender"},
    {0xFAFAFF, "Snow"},
    {0xFAFFF5, "Mint Cream"},
    {0xFF0000, "Blue"},
    {0xFF00FF, "Magenta"},
    {0xFF901E, "Dodger Blue"},
    {0xFFBF00, "Deep Sky Blue"},
    {0xFFF8F0, "Alice Blue"},
    {0xFFF8F8, "Ghost White"},
    {0xFFFF00, "Aqua"},
    {0xFFFFE0, "Light Cyan"},
    {0xFFFFF0, "Azure"},
    {0xFFFFFF, "White"},
}};

// The colours of ColorNames again, keyed by lower-case names without spaces and sorted by name.
// The values have red in the low byte, the reverse of HTML notation: orangered is 0x0045FF here
// and #ff4500 there.
const std::array<TColorKeyword, 139> NamedColorTable = {{
    {"aliceblue", 0xFFF8F0},
    {"antiquewhite", 0xD7EBFA},
    {"aqua", 0xFFFF00},
    {"aquamarine", 0xD4FF7F},
    {"azure", 0xFFFFF0},
    {"beige", 0xDCF5F5},
    {"bisque", 0xC4E4FF},
    {"black", 0x000000},
    {"blanchedalmond", 0xCDEBFF},
    {"blue", 0xFF0000},
    {"blueviolet", 0xE22B8A},
    {"brown", 0x2A2AA5},
    {"burlywood", 0x87B8DE},
    {"cadetblue", 0xA09E5F},
    {"chartreuse", 0x00FF7F},
    {"chocolate", 0x1E69D2},
    {"coral", 0x507FFF},
    {"cornflowerblue", 0xED9564},
    {"cornsilk", 0xDCF8FF},
    {"crimson", 0x3C14DC},
    {"darkblue", 0x8B0000},
    {"darkcyan", 0x8B8B00},
    {"darkgoldenrod", 0x0B86B8},
    {"darkgray", 0xA9A9A9},
    {"darkgreen", 0x006400},
    {"darkkhaki", 0x6BB7BD},
    {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x2F6B55},
    {"darkorange", 0x008CFF},
    {"darkorchid", 0xCC3299},
    {"darkred", 0x00008B},
    {"darksalmon", 0x7A96E9},
    {"darkseagreen", 0x8FBC8F},
    {"darkslateblue", 0x8B3D48},
    {"darkslategray", 0x4F4F2F},
    {"darkturquoise", 0xD1CE00},
    {"darkviolet", 0xD30094},
    {"deeppink", 0x9314FF},
    {"deepskyblue", 0xFFBF00},
    {"dimgray", 0x696969},
    {"dodgerblue", 0xFF901E},
    {"firebrick", 0x2222B2},
    {"floralwhite", 0xF0FAFF},
    {"forestgreen", 0x228B22},
    {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xFFF8F8},
    {"gold", 0x00D7FF},
    {"goldenrod", 0x20A5DA},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0x2FFFAD},
    {"honeydew", 0xF0FFF0},
    {"hotpink", 0xB469FF},
    {"indianred", 0x5C5CCD},
    {"indigo", 0x82004B},
    {"ivory", 0xF0FFFF},
    {"khaki", 0x8CE6F0},
    {"lavender", 0xFAE6E6},
    {"lavenderblush", 0xF5F0FF},
    {"lawngreen", 0x00FC7C},
    {"lemonchiffon", 0xCDFAFF},
    {"lightblue", 0xE6D8AD},
    {"lightcoral", 0x8080F0},
    {"lightcyan", 0xFFFFE0},
    {"lightgoldenrodyellow", 0xD2FAFA},
    {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90},
    {"lightpink", 0xC1B6FF},
    {"lightsalmon", 0x7AA0FF},
    {"lightseagreen", 0xAAB220},
    {"lightskyblue", 0xFACE87},
    {"lightslategray", 0x998877},
    {"lightsteelblue", 0xDEC4B0},
    {"lightyellow", 0xE0FFFF},
    {"lime", 0x00FF00},
    {"limegreen", 0x32CD32},
    {"linen", 0xE6F0FA},
    {"magenta", 0xFF00FF},
    {"maroon", 0x000080},
    {"mediumaquamarine", 0xAACD66},
    {"mediumblue", 0xCD0000},
    {"mediumorchid", 0xD355BA},
    {"mediumpurple", 0xDB7093},
    {"mediumseagreen", 0x71B33C},
    {"mediumslateblue", 0xEE687B},
    {"mediumspringgreen", 0x9AFA00},
    {"mediumturquoise", 0xCCD148},
    {"mediumvioletred", 0x8515C7},
    {"midnightblue", 0x701919},
    {"mintcream", 0xFAFFF5},
    {"mistyrose", 0xE1E4FF},
    {"moccasin", 0xB5E4FF},
    {"navajowhite", 0xADDEFF},
    {"navy", 0x800000},
    {"oldlace", 0xE6F5FD},
    {"olive", 0x008080},
    {"olivedrab", 0x238E6B},
    {"orange", 0x00A5FF},
    {"orangered", 0x0045FF},
    {"orchid", 0xD670DA},
    {"palegoldenrod", 0xAAE8EE},
    {"palegreen", 0x98FB98},
    {"paleturquoise", 0xEEEEAF},
    {"palevioletred", 0x9370DB},
    {"papayawhip", 0xD5EFFF},
    {"peachpuff", 0xB9DAFF},
    {"peru", 0x3F85CD},
    {"pink", 0xCBC0FF},
    {"plum", 0xDDA0DD},
    {"powderblue", 0xE6E0B0},
    {"purple", 0x800080},
    {"rebeccapurple", 0x993366},
    {"red", 0x0000FF},
    {"rosybrown", 0x8F8FBC},
    {"royalblue", 0xE16941},
    {"saddlebrown", 0x13458B},
    {"salmon", 0x7280FA},
    {"sandybrown", 0x60A4F4},
    {"seagreen", 0x578B2E},
    {"seashell", 0xEEF5FF},
    {"sienna", 0x2D52A0},
    {"silver", 0xC0C0C0},
    {"skyblue", 0xEBCE87},
    {"slateblue", 0xCD5A6A},
    {"slategray", 0x908070},
    {"snow", 0xFAFAFF},
    {"springgreen", 0x7FFF00},
    {"steelblue", 0xB48246},
    {"tan", 0x8CB4D2},
    {"teal", 0x808000},
    {"thistle", 0xD8BFD8},
    {"tomato", 0x4763FF},
    {"turquoise", 0xD0E040},
    {"violet", 0xEE82EE},
    {"wheat", 0xB3DEF5},
    {"white", 0xFFFFFF},
    {"whitesmoke", 0xF5F5F5},
    {"yellow", 0x00FFFF},
    {"yellowgreen", 0x32CD9A},
}};

// The sixteen basic HTML colour names. The order is free because ColorToHtml goes through them one
// by one and no value occurs twice. 0xFF00FF is fuchsia here, whereas NamedColorTable calls it
// magenta.
const std::array<TColorKeyword, 16> HtmlColorKeywords = {{
    {"black", 0x000000}, {"green", 0x008000}, {"silver", 0xC0C0C0}, {"lime", 0x00FF00},
    {"gray", 0x808080}, {"olive", 0x008080}, {"white", 0xFFFFFF}, {"yellow", 0x00FFFF},
    {"maroon", 0x000080}, {"navy", 0x800000}, {"red", 0x0000FF}, {"blue", 0xFF0000},
    {"purple", 0x800080}, {"teal", 0x808000}, {"fuchsia", 0xFF00FF}, {"aqua", 0xFFFF00},
}};

// Writes red first, as HTML expects, so 0xF7DFC8 becomes c8dff7. The high byte is dropped, and the
// buffer holds the six digits and the terminating zero.
std::string ColorToHexRGB(TColor Color) {
    char Buffer[8];
    std::snprintf(Buffer, sizeof Buffer, "%02x%02x%02x", GetRValue(Color), GetGValue(Color), GetBValue(Color));
    return Buffer;
}

// Uses a name only for the sixteen basic colours: 0x0000FF gives red, but 0x0045FF gives #ff4500
// although NamedColorTable has a name for it. The comparison covers the whole value, so a colour
// with a non-zero high byte is written as digits.
std::string ColorToHtml(TColor Color) {
    for (const TColorKeyword& K : HtmlColorKeywords)
        if (K.Value == Color) return K.Name;
    return "#" + ColorToHexRGB(Color);
}

} // namespace qv
