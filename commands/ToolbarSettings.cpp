/*
 * Supplies the built-in command lists and sizes of the toolbars, scales the sizes to the screen
 * resolution, and keeps the user's toolbar settings, which it converts to and from a stream of
 * tagged binary records. The scaled sizes are one shared static object that ScaleMetricsForDpi
 * rewrites and that the metrics and width queries read, so the scaling belongs before them. Style
 * selects defaults and fallbacks and must be set before SetDefaults or loading. Loading changes
 * just what the records mention, so defaults have to be in place first. Width and list queries
 * prefer a stored value and otherwise fall back to the tables.
 */
#include "commands/ToolbarSettings.h"

#include "commands/Command.h"
#include "foundation/Settings.h"
#include "platform/Screen.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

// ---------------------------------------------------------------------------
// Built-in lists

const std::array<std::vector<int32_t>, ToolbarBarCount>& BuiltinLists() {
    // The position in this array is the bar number, so entries cannot be moved or inserted without
    // shifting the bars after them. An empty entry is a bar with no built-in commands.
    static const std::array<std::vector<int32_t>, ToolbarBarCount> Lists = {{
        {100, 120, 180, 1260, 200, 300, 240, 260, 290, 280, 125, 265, 12310, 123, 231, 230, 202, 220, 1311, 1312, 233, 160},
        {3840, 3860, 3640, 3420, 3340, 3360, 3200, 3740, 8050, 3920, 3500, 3680, 3925, 3745, 5250, 4040, 3930, 3931,
         3880, 3900, 4500, 6400, 3440, 3445, 3460, 3480, 3485},
        {212100, 212200, 12120, 12140, 12160, 12170, 704, 705, 702, 12180, 12200, 12380, 12400, 12215, 12210, 12150,
         12171, 12360, 12340, 12240, 12220, 12020, 12040, 12320, 12000},
        {209050, 9080, 9081, 9082, 9083, 9320, 9321, 9322, 9120, 9100, 9170, 9235, 9180, 9200, 9220, 9300, 9270, 9271,
         9272, 9310, 9020, 9040, 9260, 9285, 9000},
        {3580, 3540, 3560, 3620, 3600, 15600, 5050, 4540, 4531, 15900, 3520, 4600, 5300, 5295, 5051, 5052, 3630, 5000,
         3590, 15750, 5100, 3595},
        {6000, 7000, 6500, 7200, 6060, 6065, 6020, 8120, 90400, 90000, 90020, 90040, 8125, 8110},
        {800, 12440, 870, 850, 863, 600, 880, 890, 1200, 4120},
        {},
        {},
        {},
        {4546, 4547, 4548},
        {4541, 4545, 4550, 4555, 4560, 4565, 4561},
        {4601, 4650, 4640, 4645, 4620, 4655, 4630},
        {5330, 5334, 5332, 5333, 5331, 5335},
        {1313, 1314, 1316, 1315},
        {7400, 7401, 7350, 3570, 3571, 15700, 7340, 7300, 7410},
        {9560, 9562, 9564, 9370, 9371, 9380, 9340, 9341, 9535, 9530, 9531, 9532},
        {9561, 9563, 9565, 9372, 9373, 9381, 9342, 9343, 9536, 9350, 9351},
        {90405, 90401, 90402, 90403, 90406, 90407},
        {16000, 15950, 16100, 16170, 16110, 15940, 16180, 16111, 16150, 16156, 16155, 16190, 16112, 16160},
        {15001, 3700, 15045, 15046, 15049, 15047, 15092, 15093},
        {15110, 15115, 15120},
        {5074, 5075, 5080, 5085, 5058, 5063},
        {5074, 5076, 5081, 5086, 5057, 5064},
        {5074, 5059, 5080, 5085, 5081, 5086, 5062},
        {15640, 15641, 15642, 15643},
        {8121, 8122},
        {8126, 8127, 8128},
        {15130, 15131, 15132},
        {703, 291},
        {100000, 101120, 640},
        {},
    }};
    return Lists;
}

// BarList returns this for BarCustom1 under style 1, as long as the user has not stored a list for
// that bar.
const std::vector<int32_t> ClassicList = {
    100, 120, 180, 300, 1260, 150100, 280, 290, 800, 150100, 3420, 3340, 3360, 702, 150100, 3840,
    3860, 150100, 3580, 4540, 15900, 15600, 150100, 6000, 100000, 150101, 209050, 212100, 212200, 150100, 12120,
    12140, 12160, 150100, 9080, 9081, 9082, 9083, 150100, 9321, 9320, 9120, 9100, 150100, 704, 705};

// MinBarWidth allows extra room for the arrow part of these commands. The search is linear, so the
// order does not matter.
const int32_t ArrowCommands[] = {100,  120,  200,   300,   640,   850,   1260,  3360,  3485,  3960,
                                 3540, 3560, 3580,  3600,  3620,  3740,  702,   704,   705,   12440,
                                 15600, 15900, 9320, 9321, 9322, 12160, 100000, 101120};

// Default widths at 96 ppi: Small, Normal, Large, each normal / compact spacing.
struct TWidthRow {
    std::array<int, 6> Widths;
};
const TWidthRow WidthsBars03 = {{138, 118, 153, 134, 171, 151}};
const TWidthRow WidthsBar1 = {{114, 98, 127, 111, 141, 125}};
const TWidthRow WidthsBars24 = {{146, 126, 163, 143, 181, 161}};
const TWidthRow WidthsSmallBars = {{70, 60, 78, 68, 86, 76}};
const TWidthRow WidthsBar6 = {{82, 70, 91, 79, 101, 89}};
// Both values of each pair are equal, so compact spacing does not narrow these bars.
const TWidthRow WidthsCustom = {{125, 125, 150, 150, 180, 180}};
const TWidthRow WidthsTinyBars = {{38, 32, 42, 36, 46, 40}};
const TWidthRow WidthsMidBars = {{102, 88, 114, 100, 126, 112}};
const TWidthRow WidthsHelp = {{50, 42, 55, 47, 61, 53}};
const TWidthRow WidthsDocBar = {{270, 270, 270, 270, 270, 270}};

// The default case serves the document bar and also catches a number outside the table, so there
// is a result for any input.
std::array<int, 6> BaseWidthsOfBar(int Bar) {
    switch (Bar) {
        case 0: case 3: return WidthsBars03.Widths;
        case 1: return WidthsBar1.Widths;
        case 2: case 4: return WidthsBars24.Widths;
        case 5: case 11: case 12: case 13: case 18: case 20: case 22: case 23: case 24: return WidthsSmallBars.Widths;
        case 6: return WidthsBar6.Widths;
        case 7: case 8: case 9: return WidthsCustom.Widths;
        case 10: case 14: case 21: case 25: case 26: case 27: case 28: case 29: return WidthsTinyBars.Widths;
        case 15: case 16: case 17: case 19: return WidthsMidBars.Widths;
        case 30: return WidthsHelp.Widths;
        default: return WidthsDocBar.Widths;
    }
}


// Indexed by bar number; VerticalBarRows uses it when no row count is stored.
const uint8_t DefaultVerticalRows[ToolbarBarCount] = {3, 3, 3, 3, 3, 2, 2, 1, 1, 1, 1, 2, 1, 1, 1, 2,
                                                      2, 2, 1, 2, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 1, 2};


// Column of the six-value width tables: size times two, plus one for compact. Size 1 with compact
// spacing gives 3, which is 134 in WidthsBars03. The clamp keeps the result within 0 to 5 even for
// a bad size.
int SizeIndex(int ButtonSize, bool Compact) { return std::clamp(ButtonSize, 0, 2) * 2 + (Compact ? 1 : 0); }

// The one writable copy of the sizes, built on first use from the 96 ppi tables. Outside callers
// get it as const through ScaledToolbarSizes.
TScaledToolbarSizes& MutableSizes() {
    static TScaledToolbarSizes Sizes = [] {
        TScaledToolbarSizes S;
        for (int Bar = 0; Bar < ToolbarBarCount; ++Bar) S.DefaultWidths[size_t(Bar)] = BaseWidthsOfBar(Bar);
        S.VerticalBandWidths = WidthsBars24.Widths;
        S.ComboWidths = BaseComboWidths;
        return S;
    }();
    return Sizes;
}

// ---------------------------------------------------------------------------
// Little-endian records

uint32_t ReadU32(const uint8_t* P) {
    // Joins single bytes, so neither alignment nor the machine's byte order matters. Each byte is
    // widened before its shift, as a signed shift by 24 could overflow. The caller must make sure
    // that four bytes are there.
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}
uint16_t ReadU16(const uint8_t* P) { return uint16_t(P[0] | P[1] << 8); }

// Keeps the low 16 bits only, so a caller that writes a length has to limit it to 65535
// beforehand.
void PutU16(std::vector<uint8_t>& Out, uint32_t V) {
    Out.push_back(uint8_t(V));
    Out.push_back(uint8_t(V >> 8));
}
void PutU32(std::vector<uint8_t>& Out, uint32_t V) {
    for (int K = 0; K < 4; ++K) Out.push_back(uint8_t(V >> (8 * K)));
}
// Writes an eight-byte record: tag, length 4, value. Tag 20 with value 3 becomes the bytes 20 0 4
// 0 3 0 0 0.
void PutRecord(std::vector<uint8_t>& Out, uint16_t Tag, uint32_t Value) {
    PutU16(Out, Tag);
    PutU16(Out, 4);
    PutU32(Out, Value);
}

// The bar of a stored toolbar id, -1 when it names none.
int BarOfToolbarId(uint32_t ToolbarId) {
    // The range test on the unsigned id comes before the cast to int32_t, and the mapped bar is
    // tested again, so callers can index per-bar arrays with any result that is not negative.
    if (ToolbarId < 1 || ToolbarId > uint32_t(ToolbarBarCount)) return -1;
    const uint8_t Bar = ToolbarIdToCategory(int32_t(ToolbarId));
    return Bar < ToolbarBarCount ? int(Bar) : -1;
}

int VerticalScrollBarWidth() { return ToolbarDpi(17); }

} // namespace

// The rows follow the numbers of ValueComboIndex and the columns follow SizeIndex; a change to
// either order must be made in both places.
const std::array<std::array<int, 6>, 5> BaseComboWidths = {{
    {60, 54, 68, 62, 76, 70},
    {128, 112, 143, 128, 161, 145},
    {80, 80, 80, 80, 80, 80},
    {88, 75, 103, 93, 116, 108},
    {44, 42, 46, 42, 51, 45},
}};

int ValueComboIndex(int32_t Id) {
    switch (Id) {
        case cmZoomCombo: return 0;
        case cmStyleCombo: return 1;
        case cmOutlineLevelCombo: return 2;
        case cmFontCombo: return 3;
        case cmFontSizeCombo: return 4;
        default: return -1;
    }
}

bool IsValueCombo(int32_t Id) { return ValueComboIndex(Id) >= 0; }

bool CommandHasArrowHalf(int32_t Id) {
    return std::find(std::begin(ArrowCommands), std::end(ArrowCommands), Id) != std::end(ArrowCommands);
}

// Integer division drops the fraction: at 120 ppi, 3 pixels stay 3 and 17 become 21. The
// resolution comes from the shared sizes, so results change after ScaleMetricsForDpi.
int ToolbarDpi(int Pixels) { return Pixels * ScaledToolbarSizes().Dpi / 96; }

TToolbarMetrics ComputeToolbarMetrics(int ButtonSizeSetting, bool CompactSpacing) {
    TToolbarMetrics M;
    static const int Icons[3] = {20, 24, 28};
    M.IconSize = ToolbarDpi(Icons[std::clamp(ButtonSizeSetting, 0, 2)]);
    M.ButtonSize = M.IconSize + ToolbarDpi(CompactSpacing ? 6 : 8);
    M.Gap = ToolbarDpi(CompactSpacing ? 2 : 4);
    // Separator and narrow glyph are proportions of the already scaled icon, with 24 as the
    // reference size. Size 1 with compact spacing at 96 ppi gives icon 24, button 30, gap 2,
    // separator 11 and narrow glyph 9.
    M.SeparatorWidth = (CompactSpacing ? 11 : 13) * M.IconSize / 24;
    M.NarrowGlyphWidth = 9 * M.IconSize / 24;
    M.DocFrameWidth = ToolbarDpi(6);
    return M;
}

const TScaledToolbarSizes& ScaledToolbarSizes() { return MutableSizes(); }

int ScaleMetric(int Value, int Dpi, bool MakeOdd) {
    // The product is formed in 64 bits so that it cannot overflow before the division. With
    // MakeOdd an even result goes up by one: 8 at 96 ppi becomes 9, while 6 at 120 ppi is cut to 7
    // and stays.
    int V = int(int64_t(Value) * Dpi / 96);
    if (MakeOdd && V % 2 == 0) ++V;
    return V;
}

void ScaleMetricsForDpi(int Dpi) {
    if (Dpi <= 0) Dpi = 96;
    TScaledToolbarSizes& S = MutableSizes();
    // Scaling starts from fresh 96 ppi values, not from the current ones, so repeated calls do not
    // accumulate. A width of 138 becomes 207 at 144 ppi and is 138 again after a return to 96.
    const TScaledToolbarSizes Base;   // the values at 96 ppi
    auto Scale = [Dpi](int V) { return ScaleMetric(V, Dpi, false); };
    S.Dpi = Dpi;
    S.MinBarWidth = Scale(Base.MinBarWidth);
    for (int Bar = 0; Bar < ToolbarBarCount; ++Bar) {
        const std::array<int, 6> W = BaseWidthsOfBar(Bar);
        for (size_t K = 0; K < 6; ++K) S.DefaultWidths[size_t(Bar)][K] = Scale(W[K]);
    }
    for (size_t K = 0; K < 6; ++K) S.VerticalBandWidths[K] = Scale(WidthsBars24.Widths[K]);
    for (size_t C = 0; C < 5; ++C)
        for (size_t K = 0; K < 6; ++K) S.ComboWidths[C][K] = Scale(BaseComboWidths[C][K]);
    S.TooltipMinWidth = Scale(Base.TooltipMinWidth);
    S.TooltipInitialWidth = Scale(Base.TooltipInitialWidth);
    S.QuickTablePreviewWidth = Scale(Base.QuickTablePreviewWidth);
    S.QuickTableCaption = Scale(Base.QuickTableCaption);
    S.QuickTablePreviewHeight = Scale(Base.QuickTablePreviewHeight);
    for (size_t K = 0; K < S.GallerySizes.size(); ++K) S.GallerySizes[K] = Scale(Base.GallerySizes[K]);
    S.DocBarBandWidth = Scale(Base.DocBarBandWidth);
}

const std::vector<int32_t>& BuiltinBarCommands(int Bar) {
    // The result is a reference, so a bad bar number needs an empty list that outlives the call.
    static const std::vector<int32_t> Empty;
    if (Bar < 0 || Bar >= ToolbarBarCount) return Empty;
    return BuiltinLists()[size_t(Bar)];
}

const std::vector<int32_t>& ClassicBarCommands() { return ClassicList; }

// ---------------------------------------------------------------------------
// TToolbarSettings

void TToolbarSettings::SetDefaults() {
    // Style is read here but not reset, since it decides which set of defaults applies.
    const bool Classic = Style == 1;
    Customized = false;
    CustomizeContextBars = false;
    IconBrightness = Classic ? 4 : 1;
    CommandRows = Classic ? 2 : 3;
    CompactSpacing = true;
    if (Classic) {
        ButtonSize = 0;
    } else {
        const TScreenInfo Screen = GetScreenInfo();
        const int Dpi = Screen.PixelsPerInchX > 0 ? Screen.PixelsPerInchX : 96;
        // Compares the screen width as it would be at 96 ppi. 1920 pixels at 120 ppi count as 1536
        // and get size 1; at 144 ppi they count as 1280 and get size 0.
        ButtonSize = int64_t(Screen.Width) * 96 / Dpi > 1300 ? 1 : 0;
    }
    HiddenBars = Classic ? std::vector<int>{} : std::vector<int>{7, 8, 9};
    Banners = true;
    AdvancedTooltips = true;
    // Zero means that no width or row count is stored, and the queries then use the built-in
    // values.
    BarWidths.fill(0);
    BarRows.fill(0);
    // A reset list means the built-in commands apply. That differs from a list that is present but
    // empty, which gives a bar without commands.
    for (auto& List : BarCommands) List.reset();
    BackgroundColor = Classic ? 0xC0C0C0 : 0xFFFFFF;
    StoredVerticalBandWidth = 0;
    ComboWidths.clear();
}

// Copies field by field, so a field added to the settings must be added here too.
void TToolbarSettings::Assign(const TToolbarSettings& Other) {
    if (&Other == this) return;
    Style = Other.Style;
    Customized = Other.Customized;
    CustomizeContextBars = Other.CustomizeContextBars;
    IconBrightness = Other.IconBrightness;
    CommandRows = Other.CommandRows;
    CompactSpacing = Other.CompactSpacing;
    ButtonSize = Other.ButtonSize;
    HiddenBars = Other.HiddenBars;
    Banners = Other.Banners;
    AdvancedTooltips = Other.AdvancedTooltips;
    BarWidths = Other.BarWidths;
    BarRows = Other.BarRows;
    BarCommands = Other.BarCommands;
    BackgroundColor = Other.BackgroundColor;
    StoredVerticalBandWidth = Other.StoredVerticalBandWidth;
    ComboWidths = Other.ComboWidths;
}

// Every record's length is checked against what its tag needs: a short value
// record is skipped by its length, pair lists use whole pairs only, and a length
// that runs past the end stops reading (what was applied stays).
void TToolbarSettings::LoadFromBytes(const uint8_t* Data, size_t Size) {
    if (!Data) Size = 0;
    // Any non-empty data marks the settings as customized, which SaveToBytes needs before it
    // writes anything.
    Customized = Size > 0;
    const int MinWidth = ScaledToolbarSizes().MinBarWidth;
    size_t Pos = 0;
    while (Pos + 4 <= Size) {
        const uint16_t Tag = ReadU16(Data + Pos);
        const size_t N = ReadU16(Data + Pos + 2);
        const uint8_t* P = Data + Pos + 4;
        Pos += 4 + N;
        // The end is checked before the payload is read, so the cases below may read up to N
        // bytes. In 10 bytes of data, a first record of length 8 would end at 12 and stops the
        // loop.
        if (Pos > Size) break;
        const bool HasValue = N >= 4;
        const uint32_t Value = HasValue ? ReadU32(P) : 0;
        switch (Tag) {
            case 5: if (HasValue) CustomizeContextBars = Value != 0; break;
            case 10:
                // The range test looks at the low byte alone; a level above 4 goes back to the
                // style's default.
                if (HasValue) IconBrightness = (Value & 0xFF) > 4 ? (Style == 1 ? 4 : 1) : uint8_t(Value);
                break;
            case 20:
                if (HasValue) {
                    const uint8_t Rows = uint8_t(Value);
                    CommandRows = (Rows == 0 || Rows > 5) ? (Style == 1 ? 2 : 3) : Rows;
                }
                break;
            case 30: if (HasValue) CompactSpacing = Value != 0; break;
            case 35: if (HasValue) ButtonSize = std::min<uint8_t>(uint8_t(Value), 2); break;
            case 40:
                // The record replaces the whole list, bars hidden by default included. An empty
                // record therefore means that no bar is hidden.
                HiddenBars.clear();
                for (size_t K = 0; K + 4 <= N; K += 4) {
                    const int Bar = BarOfToolbarId(ReadU32(P + K));
                    // Ids without a bar are dropped, and the document bar cannot be hidden through
                    // stored data.
                    if (Bar < 0 || Bar == BarDocumentBar) continue;
                    if (std::find(HiddenBars.begin(), HiddenBars.end(), Bar) == HiddenBars.end()) HiddenBars.push_back(Bar);
                }
                break;
            case 50: if (HasValue) Banners = Value != 0; break;
            case 60: if (HasValue) AdvancedTooltips = Value != 0; break;
            case 70:
            case 75:
                for (size_t K = 0; K + 8 <= N; K += 8) {
                    const int Bar = BarOfToolbarId(ReadU32(P + K));
                    const int32_t V = int32_t(ReadU32(P + K + 4));
                    // Both tags share the layout of bar id and number. The help bar takes neither
                    // a width nor a row count, and a value that fails its test below leaves the
                    // earlier one in place.
                    if (Bar < 0 || Bar == BarHelp) continue;
                    if (Tag == 70 && V >= MinWidth) BarWidths[size_t(Bar)] = V;
                    if (Tag == 75 && V > 0) BarRows[size_t(Bar)] = V;
                }
                break;
            case 80: {
                if (!HasValue) break;
                const int Bar = BarOfToolbarId(Value);
                // The first list for a bar wins. A list still present from before the load would
                // also block the stored one, so SetDefaults has to clear them.
                if (Bar < 0 || BarCommands[size_t(Bar)]) break;
                std::vector<int32_t> List;
                // Starts after the four bytes of the bar id. A record holding just the id stores
                // an empty list, which BarList then returns instead of the built-in one.
                for (size_t K = 4; K + 4 <= N; K += 4) List.push_back(int32_t(ReadU32(P + K)));
                BarCommands[size_t(Bar)] = std::move(List);
                break;
            }
            case 90: if (HasValue) BackgroundColor = Value; break;
            case 100: if (HasValue) StoredVerticalBandWidth = std::max<int32_t>(int32_t(Value), MinWidth); break;
            case 110:
                // Entries are 12 bytes: bar id, command id and width. They are kept as raw bytes
                // and appended, so several records add up; a payload that is not a multiple of 12
                // is ignored as a whole.
                if (N % 12 == 0) ComboWidths.insert(ComboWidths.end(), P, P + N);
                break;
            default: break;
        }
    }
}

std::vector<uint8_t> TToolbarSettings::SaveToBytes() const {
    std::vector<uint8_t> Out;
    // Settings that are not customized save as nothing, and loading nothing leaves Customized
    // false. SetComboWidth does not set the flag, so its caller has to see to it.
    if (!Customized) return Out;
    PutRecord(Out, 5, CustomizeContextBars ? 1 : 0);
    PutRecord(Out, 10, IconBrightness);
    PutRecord(Out, 20, CommandRows);
    PutRecord(Out, 30, CompactSpacing ? 1 : 0);
    PutRecord(Out, 35, ButtonSize);
    // Sorting a copy makes the output independent of the order in which bars were hidden and
    // leaves the settings untouched.
    std::vector<int> Hidden = HiddenBars;
    std::sort(Hidden.begin(), Hidden.end());
    // Written even with no hidden bars: without the record, a load over the defaults would hide
    // bars 7, 8 and 9 again.
    PutU16(Out, 40);
    PutU16(Out, uint32_t(4 * Hidden.size()));
    for (int Bar : Hidden) PutU32(Out, CategoryToolbarId(Bar));
    PutRecord(Out, 50, Banners ? 1 : 0);
    PutRecord(Out, 60, AdvancedTooltips ? 1 : 0);
    // Writes just the bars with a value, since zero stands for the default, and omits the record
    // when there are none. Three stored widths give a payload of 24 bytes.
    auto PutPairs = [&Out](uint16_t Tag, const std::array<int32_t, ToolbarBarCount>& Values) {
        const auto Count = std::count_if(Values.begin(), Values.end(), [](int32_t V) { return V != 0; });
        if (Count == 0) return;
        PutU16(Out, Tag);
        PutU16(Out, uint32_t(8 * Count));
        for (int Bar = 0; Bar < ToolbarBarCount; ++Bar) {
            if (Values[size_t(Bar)] == 0) continue;
            PutU32(Out, CategoryToolbarId(Bar));
            PutU32(Out, uint32_t(Values[size_t(Bar)]));
        }
    };
    PutPairs(70, BarWidths);
    PutPairs(75, BarRows);
    for (int Bar = 0; Bar < ToolbarBarCount; ++Bar) {
        const auto& List = BarCommands[size_t(Bar)];
        if (!List) continue;
        // A record holds at most 65535 bytes; a longer list keeps its head.
        const size_t Count = std::min<size_t>(List->size(), (0xFFFF - 4) / 4);
        // The limit works out at 16382 commands, which with the bar id make 65532 bytes and fit
        // the 16-bit length.
        PutU16(Out, 80);
        PutU16(Out, uint32_t(4 * Count + 4));
        PutU32(Out, CategoryToolbarId(Bar));
        for (size_t K = 0; K < Count; ++K) PutU32(Out, uint32_t((*List)[K]));
    }
    PutRecord(Out, 90, BackgroundColor);
    // Zero stands for no stored width. Writing it would turn it into a real one, because loading
    // raises the value to the minimum bar width.
    if (StoredVerticalBandWidth > 0) PutRecord(Out, 100, uint32_t(StoredVerticalBandWidth));
    if (!ComboWidths.empty()) {
        // Rounds down to whole 12-byte entries, at most 5461 of them or 65532 bytes, so that the
        // loader's test for a multiple of 12 holds.
        const size_t Bytes = std::min<size_t>(ComboWidths.size() / 12 * 12, 0xFFFF / 12 * 12);
        PutU16(Out, 110);
        PutU16(Out, uint32_t(Bytes));
        Out.insert(Out.end(), ComboWidths.begin(), ComboWidths.begin() + std::ptrdiff_t(Bytes));
    }
    return Out;
}

void TToolbarSettings::Load(TSettingsStorage& Storage, const std::string& Name) {
    const std::vector<uint8_t> Bytes = Storage.ReadBinary(Name);
    LoadFromBytes(Bytes.data(), Bytes.size());
}

void TToolbarSettings::Save(TSettingsStorage& Storage, const std::string& Name) const {
    const std::vector<uint8_t> Bytes = SaveToBytes();
    Storage.WriteBinary(Name, Bytes.data(), int(Bytes.size()));
}

bool TToolbarSettings::IsBarHidden(int Bar) const {
    return std::find(HiddenBars.begin(), HiddenBars.end(), Bar) != HiddenBars.end();
}

const std::vector<int32_t>& TToolbarSettings::BarList(int Bar) const {
    // A stored list wins even when it is empty. The reference points into these settings, so it
    // must not be kept across a change to the bar's list.
    if (Bar >= 0 && Bar < ToolbarBarCount && BarCommands[size_t(Bar)]) return *BarCommands[size_t(Bar)];
    if (Bar == BarCustom1 && Style == 1) return ClassicList;
    return BuiltinBarCommands(Bar);
}

int TToolbarSettings::DefaultBarWidth(int Bar) const {
    if (Bar == BarCustom1 && Style == 1) {
        const TToolbarMetrics M = Metrics();
        const int S = (CompactSpacing ? 11 : 13) * M.IconSize / 24;
        // Room for 20 buttons, 15 separators, 26 gaps and 2 more pixels. Size 0 with compact
        // spacing at 96 ppi gives 520 + 135 + 52 + 2 = 709.
        return 20 * M.ButtonSize + 15 * S + 26 * M.Gap + 2;
    }
    if (Bar < 0 || Bar >= ToolbarBarCount) return 0;
    return ScaledToolbarSizes().DefaultWidths[size_t(Bar)][size_t(SizeIndex(ButtonSize, CompactSpacing))];
}

int TToolbarSettings::ComboWidth(int Bar, int32_t Id) const {
    const int Combo = ValueComboIndex(Id);
    if (Combo < 0) return 0;
    const uint32_t ToolbarId = CategoryToolbarId(Bar);
    int Found = -1;
    for (size_t K = 0; K + 12 <= ComboWidths.size(); K += 12) {
        // The search goes on after a match, so the last entry for the same bar and command counts.
        if (ReadU32(&ComboWidths[K]) == ToolbarId && int32_t(ReadU32(&ComboWidths[K + 4])) == Id)
            Found = int32_t(ReadU32(&ComboWidths[K + 8]));
    }
    if (Found != -1) {
        // std::clamp needs its lower bound not to exceed the upper one, which the max ensures on a
        // narrow screen. At 96 ppi on a screen 1920 wide, the stored width is held between 34 and
        // 480.
        const int MaxWidth = std::max(2 * VerticalScrollBarWidth(), GetScreenInfo().Width / 4);
        return std::clamp(Found, 2 * VerticalScrollBarWidth(), MaxWidth);
    }
    return ScaledToolbarSizes().ComboWidths[size_t(Combo)][size_t(SizeIndex(ButtonSize, CompactSpacing))];
}

// Rebuilds the entries without the old ones for this bar and command, then appends the new width.
// Zero or a negative width thus removes the setting, and ComboWidth returns to the table.
void TToolbarSettings::SetComboWidth(int Bar, int32_t Id, int Width) {
    const uint32_t ToolbarId = CategoryToolbarId(Bar);
    std::vector<uint8_t> Kept;
    for (size_t K = 0; K + 12 <= ComboWidths.size(); K += 12) {
        if (ReadU32(&ComboWidths[K]) == ToolbarId && int32_t(ReadU32(&ComboWidths[K + 4])) == Id) continue;
        Kept.insert(Kept.end(), ComboWidths.begin() + std::ptrdiff_t(K), ComboWidths.begin() + std::ptrdiff_t(K + 12));
    }
    if (Width > 0) {
        PutU32(Kept, ToolbarId);
        PutU32(Kept, uint32_t(Id));
        PutU32(Kept, uint32_t(Width));
    }
    ComboWidths = std::move(Kept);
}

// A bar must at least hold its widest single item, plus a gap on each side and 2 pixels. With size
// 0 and compact spacing at 96 ppi, a button with an arrow takes 26 + 9 = 35, so the minimum is 41.
int TToolbarSettings::MinBarWidth(int Bar) const {
    if (Bar == BarDocumentBar) return ScaledToolbarSizes().DocBarBandWidth;
    const TToolbarMetrics M = Metrics();
    int Widest = 0;
    for (int32_t Id : BarList(Bar)) {
        int W = M.ButtonSize;
        if (IsValueCombo(Id)) W = ComboWidth(Bar, Id);
        else if (CommandHasArrowHalf(Id)) W = M.ButtonSize + M.SeparatorWidth;
        Widest = std::max(Widest, W);
    }
    return Widest + 2 * M.Gap + 2;
}

int TToolbarSettings::BarWidth(int Bar) const {
    if (Bar < 0 || Bar >= ToolbarBarCount) return 0;
    const int32_t W = BarWidths[size_t(Bar)];
    // The stored width stays unchanged, but the result grows if the bar's present commands need
    // more room. The default width below is returned without this check.
    if (W != 0) return std::max<int>(W, MinBarWidth(Bar));
    return DefaultBarWidth(Bar);
}

int TToolbarSettings::VerticalBandWidth() const {
    // A stored width is returned as it is, neither scaled nor limited; LoadFromBytes has already
    // raised loaded values to the minimum.
    if (StoredVerticalBandWidth != 0) return StoredVerticalBandWidth;
    return ScaledToolbarSizes().VerticalBandWidths[size_t(SizeIndex(ButtonSize, CompactSpacing))];
}

int TToolbarSettings::VerticalBarRows(int Bar) const {
    // An unknown bar gets one row rather than zero, so the result can still be used as a row
    // count.
    if (Bar < 0 || Bar >= ToolbarBarCount) return 1;
    if (BarRows[size_t(Bar)] != 0) return BarRows[size_t(Bar)];
    return DefaultVerticalRows[Bar];
}

} // namespace qv
