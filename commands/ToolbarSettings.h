#pragma once
// The configuration of the command bars of one toolbar style (tool bands or
// classic toolbars): hidden bars, each bar's command list, sizes, button size
// and spacing, icon brightness, banners, advanced tooltips, the background
// colour and the widths of the value combo boxes. It is stored as one binary
// value of tagged records ("Toolbars", "ToolbarsClassic"); the toolbar manager
// owns one object per style.
//
// Also here: the pixel metrics of the bars (icon and button size, gap,
// separator width) and the fixed pixel sizes that are scaled once to the
// screen's resolution at start-up (ScaleMetricsForDpi).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

class TSettingsStorage;

constexpr int ToolbarBarCount = 32;
constexpr int BarDocumentBar = 31;
constexpr int BarHelp = 30;
constexpr int BarCustom1 = 7;
constexpr uint32_t ContextBarSet = 0x3FFFFC00;

// The five value combo boxes of the bars.
constexpr int32_t cmZoomCombo = 206100;
constexpr int32_t cmStyleCombo = 209050;
constexpr int32_t cmOutlineLevelCombo = 209150;
constexpr int32_t cmFontCombo = 212100;
constexpr int32_t cmFontSizeCombo = 212200;
bool IsValueCombo(int32_t Id);
// The value box's row in the width tables (zoom, style, outline, font, size); -1 for other ids.
int ValueComboIndex(int32_t Id);
// The value boxes' widths at 96 ppi, by box and by button size x 2 + compact.
extern const std::array<std::array<int, 6>, 5> BaseComboWidths;
// The commands whose buttons carry a drop-down arrow half.
bool CommandHasArrowHalf(int32_t Id);

// The pixel metrics every bar shares, for one button size and spacing.
struct TToolbarMetrics {
    int IconSize = 24;
    int ButtonSize = 32;
    int Gap = 4;
    int SeparatorWidth = 13;   // also the width of a drop-down arrow half
    int NarrowGlyphWidth = 9;
    int DocFrameWidth = 6;
};
// dpi(x): x times the metrics' resolution over 96, truncated.
int ToolbarDpi(int Pixels);
TToolbarMetrics ComputeToolbarMetrics(int ButtonSizeSetting, bool CompactSpacing);

// The fixed pixel sizes at the screen's resolution; ScaleMetricsForDpi sets
// them from their values at 96 ppi (so running it again never scales twice).
struct TScaledToolbarSizes {
    int Dpi = 96;
    int MinBarWidth = 36;
    // Default bar widths by bar and by button size x spacing (index ButtonSize
    // x 2 + compact).
    std::array<std::array<int, 6>, ToolbarBarCount> DefaultWidths{};
    std::array<int, 6> VerticalBandWidths{};
    std::array<std::array<int, 6>, 5> ComboWidths{};   // zoom, style, outline, font, size
    int TooltipMinWidth = 100;
    int TooltipInitialWidth = 300;
    // Drop-downs of the toolbar manager: quick-table preview and caption strip,
    // and the list-gallery items (width, height) of bullets, numbering, outlines.
    int QuickTablePreviewWidth = 250, QuickTableCaption = 30, QuickTablePreviewHeight = 100;
    std::array<int, 6> GallerySizes{70, 50, 90, 120, 120, 200};
    int DocBarBandWidth = 100;
};
const TScaledToolbarSizes& ScaledToolbarSizes();
// Scales every listed size to Dpi (96 restores them).
void ScaleMetricsForDpi(int Dpi);
// One metric at a resolution: v x d / 96 truncated; MakeOdd adds 1 to an even result.
int ScaleMetric(int Value, int Dpi, bool MakeOdd);

class TToolbarSettings {
public:
    uint8_t Style = 0;                  // 0 tool bands, 1 classic toolbars
    bool Customized = false;
    bool CustomizeContextBars = false;  // tag 5
    uint8_t IconBrightness = 1;         // tag 10, 0-4
    uint8_t CommandRows = 3;            // tag 20, 1-5
    bool CompactSpacing = true;         // tag 30
    uint8_t ButtonSize = 1;             // tag 35: 0 "Small", 1 "Normal", 2 "Large"
    std::vector<int> HiddenBars;        // tag 40, bar indexes
    bool Banners = true;                // tag 50
    bool AdvancedTooltips = true;       // tag 60
    std::array<int32_t, ToolbarBarCount> BarWidths{};   // tag 70, 0 = default
    std::array<int32_t, ToolbarBarCount> BarRows{};     // tag 75, 0 = default
    std::array<std::optional<std::vector<int32_t>>, ToolbarBarCount> BarCommands;   // tag 80
    uint32_t BackgroundColor = 0xFFFFFF;   // tag 90, 0x00BBGGRR
    int32_t StoredVerticalBandWidth = 0;   // tag 100, 0 = default
    std::vector<uint8_t> ComboWidths;      // tag 110: records of toolbar id, command, width

    TToolbarSettings() = default;
    explicit TToolbarSettings(uint8_t AStyle) : Style(AStyle) { SetDefaults(); }

    void SetDefaults();
    void Assign(const TToolbarSettings& Other);

    // The stored value: tagged records, little-endian.
    void LoadFromBytes(const uint8_t* Data, size_t Size);
    std::vector<uint8_t> SaveToBytes() const;
    void Load(TSettingsStorage& Storage, const std::string& Name);
    void Save(TSettingsStorage& Storage, const std::string& Name) const;

    bool IsBarHidden(int Bar) const;
    // The bar's list: the user's, else the classic list for bar 7 of the classic
    // style, else the built-in list.
    const std::vector<int32_t>& BarList(int Bar) const;

    TToolbarMetrics Metrics() const { return ComputeToolbarMetrics(ButtonSize, CompactSpacing); }
    int DefaultBarWidth(int Bar) const;
    int ComboWidth(int Bar, int32_t Id) const;
    void SetComboWidth(int Bar, int32_t Id, int Width);
    int MinBarWidth(int Bar) const;
    // The bar's width on a horizontal band.
    int BarWidth(int Bar) const;
    int VerticalBandWidth() const;
    int VerticalBarRows(int Bar) const;
};

// The built-in command list of a bar, and bar 7's list of the classic style.
const std::vector<int32_t>& BuiltinBarCommands(int Bar);
const std::vector<int32_t>& ClassicBarCommands();

} // namespace qv
