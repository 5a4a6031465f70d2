#pragma once
// Colours: the 15 colours of the user's colour scheme in which windows draw their
// own parts, a palette of ready brushes for them, a second palette with the
// built-in colours (printing, standard views), and the names of colours.
// Colour values are 0x00BBGGRR; 0xFF000000 is the automatic colour; -1 in a scheme
// means the role is not set.
#include "platform/Gdi.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

constexpr TColor AutoColor = TColor(0xFF000000);

constexpr int ColorRoleCount = 15;
enum TColorRole : int {
    crAutoText = 0, crSelection, crSpecialSymbol, crPageBackground, crPageMarginBorder, crInterpageSpace,
    crPageBorder, crRulerBackground, crRulerMargin, crRulerCore, crRulerText, crRulerTabPosition,
    crRulerGrayedTabPosition, crRulerNewTabPosition, crPageMargin
};
// The item names of the Options dialog's colour list, by role.
extern const std::array<const char*, ColorRoleCount> ColorRoleNames;

class TColorScheme {
public:
    std::string Name;
    std::array<int32_t, ColorRoleCount> Colors;

    TColorScheme() { Colors.fill(-1); }
    // The scheme's colour; an unset page margin takes the page background; else the
    // built-in default of the role.
    TColor GetColor(int Role) const;
    void AssignColors(const TColorScheme& Other) { Colors = Other.Colors; }
    // 8 hexadecimal digits per colour, most significant first, as stored in settings.
    void FromHex(const std::string& Text);
    std::string ToHex() const;
};

// The scheme the user chose; the options loader sets it, then calls ApplyScheme.
extern TColorScheme CurrentColorScheme;
// The built-in scheme whose colours the default palette shows.
const TColorScheme& DefaultColorScheme();

class TPaletteColor {
public:
    TColor Color = 0;
    const TBrush& GetBrush();
    void SetColor(TColor Value);

private:
    std::unique_ptr<TBrush> FBrush;   // made on first use
};

class TColorPalette {
public:
    std::array<TPaletteColor, ColorRoleCount> Colors;
    void LoadScheme(const TColorScheme& Scheme);
    TColor operator[](int Role) const { return Colors[size_t(Role)].Color; }
};

class TColorManager {
public:
    TColorManager();
    TColorManager(const TColorManager&) = delete;
    TColorManager& operator=(const TColorManager&) = delete;

    TColorPalette& DefaultPalette();   // made on first use
    TColorPalette SchemePalette;
    TColorPalette* Current = &SchemePalette;

    bool IsSchemePaletteCurrent() const { return Current == &SchemePalette; }
    void ApplyScheme();
    void UseSchemePalette() { Current = &SchemePalette; }
    void UseDefaultPalette() { Current = &DefaultPalette(); }
    static bool SameColors(const TColorScheme& A, const TColorScheme& B) { return A.Colors == B.Colors; }
    static std::string GetColorName(TColor Color);
    // A colour meant for a white page made visible on the current page colour.
    TColor VisibleColor(TColor Color) const;
    // The same on a given background; the automatic colour means the page background.
    TColor VisibleColorOnBg(TColor Color, TColor Background) const;
    TColor VisibleColorOnBackground(TColor Color, TColor Background) const { return VisibleColorOnBg(Color, Background); }

private:
    std::unique_ptr<TColorPalette> FDefaultPalette;
};

// The colour manager; made by CreateSharedGraphics.
TColorManager& ColorManager();
bool ColorManagerExists();
void CreateColorManager();
void FreeColorManager();

// Called after the colours or fonts changed so that every document window lays
// itself out and paints again; the document dispatcher installs it.
using TRelayoutDocumentsHook = void (*)();
extern TRelayoutDocumentsHook RelayoutDocumentsHook;

struct TNamedColor {
    TColor Value;
    const char* Name;
};
// One name per distinct value of the CSS named colours, sorted by value.
extern const std::array<TNamedColor, 139> ColorNames;
struct TColorKeyword {
    const char* Name;
    TColor Value;
};
// The CSS colour names in lower case, sorted by name (for reading HTML).
extern const std::array<TColorKeyword, 139> NamedColorTable;
// The 16 colour keywords of HTML, in the order they are looked up.
extern const std::array<TColorKeyword, 16> HtmlColorKeywords;

std::string ColorToHexRGB(TColor Color);   // "rrggbb"
std::string ColorToHtml(TColor Color);     // a keyword, else "#rrggbb"

} // namespace qv
