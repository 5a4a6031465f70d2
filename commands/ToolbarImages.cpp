/*
 * Keeps the strip of command pictures, the ids that name them and the bar colour in one static
 * state. LoadToolbarImages sets the metrics, takes the number of pictures from the id list, cuts
 * the strip into cells of 24 pixels and rescales them. A lookup goes from a command id through the
 * alias table to a position in the id list, and that position is also the cell's place in the
 * strip. The cells are addressed by the icon size in the metrics, so strip and metrics have to
 * change together.
 */
#include "commands/ToolbarImages.h"

#include "commands/ToolbarManager.h"
#include "foundation/PNG.h"
#include "foundation/Pictures.h"
#include "foundation/Resample.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {

namespace {

// IdsRead is kept apart from Ids because an empty list is also the result of a failed read. The
// metrics start with usable values, so an icon size exists before the first load.
struct TToolbarImageState {
    bool IdsRead = false;
    std::vector<uint32_t> Ids;
    TDib Strip;
    TToolbarMetrics Metrics = ComputeToolbarMetrics(1, true);
    TColor BarColor = RGB(255, 255, 255);
};

TToolbarImageState& State() {
    static TToolbarImageState S;
    return S;
}

// Commands that show the picture of another command.
const std::pair<int32_t, int32_t> ImageAliases[] = {
    {291, 7410},     {4548, 7410},    {8122, 7410},    {8128, 7410},    {4230, 3640},  {150238, 3640},
    {4231, 150200},  {4232, 150230},  {4233, 150233},  {4234, 100},     {4235, 3630},  {4236, 4540},
    {4237, 4531},    {4238, 5051},    {4239, 5052},    {4242, 15900},   {5315, 4534},  {9001, 9000},
    {9002, 9000},    {9301, 9300},    {9302, 9300},    {150234, 9300},  {9502, 9332},  {9503, 9334},
    {9560, 9334},    {9504, 9335},    {9535, 9335},    {9505, 6582},    {9506, 6583},  {9562, 9330},
    {9609, 9310},    {12001, 12000},  {12002, 12000},  {12441, 12440},  {12442, 12440}, {15641, 15662},
    {15642, 15663},  {15825, 9508},   {90402, 90020},  {90403, 90040},  {150232, 5295}, {150235, 9315},
    {150231, 4531},  {150236, 5330},  {150237, 5332},  {150239, 9508},  {150240, 5250},
};

// Follows one step only: the target is not looked up again, so an alias has to name a command that
// has a picture itself.
int32_t AliasOf(int32_t Id) {
    for (const auto& [From, To] : ImageAliases)
        if (From == Id) return To;
    return Id;
}

// Pixels that fall outside either bitmap are skipped, so callers may pass a cell that hangs over
// the edge. Both bitmaps must have 32 bits, as a pixel is taken as four bytes.
void CopyRect(const TDib& Source, int SX, int SY, TDib& Target, int TX, int TY, int W, int H) {
    for (int Y = 0; Y < H; ++Y) {
        if (SY + Y < 0 || SY + Y >= Source.Height || TY + Y < 0 || TY + Y >= Target.Height) continue;
        for (int X = 0; X < W; ++X) {
            if (SX + X < 0 || SX + X >= Source.Width || TX + X < 0 || TX + X >= Target.Width) continue;
            const uint8_t* S = Source.Row(SY + Y) + size_t(SX + X) * 4;
            uint8_t* T = Target.Row(TY + Y) + size_t(TX + X) * 4;
            std::copy(S, S + 4, T);
        }
    }
}

void FillWhite(TDib& Bitmap) { std::fill(Bitmap.Bits.begin(), Bitmap.Bits.end(), uint8_t(255)); }

} // namespace

const std::vector<uint32_t>& ToolbarImageIds() {
    TToolbarImageState& S = State();
    if (!S.IdsRead) {
        // Set before the read, so that a failed read is not tried again at each lookup.
        S.IdsRead = true;
        try {
            const TResourceData R = GetResourceData("TOOLBARIMAGECOMMANDS", "TOOLBARIMAGECOMMANDS");
            // Four bytes make one id, lowest byte first; one to three left-over bytes at the end
            // are ignored.
            for (size_t K = 0; K + 4 <= R.Size; K += 4) {
                const uint32_t Id = uint32_t(R.Data[K]) | uint32_t(R.Data[K + 1]) << 8 |
                                    uint32_t(R.Data[K + 2]) << 16 | uint32_t(R.Data[K + 3]) << 24;
                // The lookup searches by halves: the ids must ascend.
                if (!S.Ids.empty() && Id <= S.Ids.back()) break;
                S.Ids.push_back(Id);
            }
        } catch (const std::exception&) {
            S.Ids.clear();
        }
    }
    return S.Ids;
}

int ToolbarImageCount() { return int(ToolbarImageIds().size()); }

const TDib& ToolbarImageStrip() { return State().Strip; }
const TToolbarMetrics& CurrentToolbarMetrics() { return State().Metrics; }

void LoadToolbarImages(bool CompactSpacing, int ButtonSize) {
    TToolbarImageState& S = State();
    S.Metrics = ComputeToolbarMetrics(ButtonSize, CompactSpacing);
    const int Icon = S.Metrics.IconSize;
    TPNGImage Png;
    LoadPngResource("TOOLBARIMAGES", Png);
    TDib Loaded = Png.BitsPerPixel == 32 ? static_cast<const TDib&>(Png) : Png.Converted(32);
    const int Count = ToolbarImageCount();
    if (Icon == 24) {
        S.Strip = std::move(Loaded);
    } else {
        TDib Strip;
        // Ten pictures at icon size 32 give 320 x 32 pixels, at icon size 16 they give 160 x 24.
        Strip.SetSize(Count * Icon, std::max(24, Icon), 32);
        FillWhite(Strip);
        TDib Cell, Scaled;
        Cell.SetSize(24, 24, 32);
        const int PseudoSize = ToolbarDpi(24);
        for (int I = 0; I < Count; ++I) {
            CopyRect(Loaded, I * 24, 0, Cell, 0, 0, 24, 24);
            // The last ToolbarPseudoImageCount pictures take a size that follows the screen, not
            // the chosen button size. With 100 pictures these are indexes 65 to 99.
            const int Size = I < Count - ToolbarPseudoImageCount ? Icon : PseudoSize;
            Scaled.SetSize(Size, Size, 32);
            ResampleBitmap(Cell, Scaled, true);
            // A pseudo-id picture may reach into the next cells; only its top left is used.
            CopyRect(Scaled, 0, 0, Strip, I * Icon, 0, Size, Size);
        }
        S.Strip = std::move(Strip);
    }
    UpdateToolbarColors();
    UpdateGuiColors();
}

void FreeToolbarImages() {
    State().Strip = TDib();
}

int32_t ToolbarImageIndex(int32_t CommandId) {
    const uint32_t Id = uint32_t(AliasOf(CommandId));
    const std::vector<uint32_t>& Ids = ToolbarImageIds();
    if (Id == 0 || Ids.size() < 2) return -1;
    // Entry 0 is left out of the search. With ids 0, 100, 120 the command 120 gives 2, while 110
    // lands on 120, differs from it and gives -1.
    const auto It = std::lower_bound(Ids.begin() + 1, Ids.end(), Id);
    if (It == Ids.end() || *It != Id) return -1;
    return int32_t(It - Ids.begin());
}

void GetToolbarImageByIndex(int32_t Index, TDib& Bitmap) {
    const TToolbarImageState& S = State();
    const int Icon = S.Metrics.IconSize;
    Bitmap.SetSize(Icon, Icon, 32);
    FillWhite(Bitmap);
    // The -1 of a command without a picture ends here too, which leaves the bitmap white.
    if (Index <= 0 || Index >= ToolbarImageCount() || S.Strip.Empty()) return;
    CopyRect(S.Strip, Index * Icon, 0, Bitmap, 0, 0, Icon, Icon);
}

void GetToolbarImage(int32_t CommandId, TDib& Bitmap) { GetToolbarImageByIndex(ToolbarImageIndex(CommandId), Bitmap); }

TColor BarColorOfBackground(uint32_t BackgroundColor) {
    const int R0 = int(BackgroundColor & 0xFF), G0 = int((BackgroundColor >> 8) & 0xFF),
              B0 = int((BackgroundColor >> 16) & 0xFF);
    // For (200, 100, 100) the sum is 400, so T is about 0.477 and E is 133; the channels become
    // 228, 180 and 180. White stays white and black stays black.
    const float T = 1.0f - float(R0 + G0 + B0) / 765.0f;
    const float E = std::trunc((1.0f - T) * 255.0f);
    auto Channel = [T, E](int C) { return uint8_t(std::clamp(int(std::trunc(E + float(C) * T)), 0, 255)); };
    return RGB(Channel(R0), Channel(G0), Channel(B0));
}

void UpdateToolbarColors() {
    // Asks whether the manager exists first, because ToolbarManager() would create it; until then
    // the background counts as white.
    const uint32_t Background = ToolbarManagerExists() ? ToolbarManager().ActiveSettings().BackgroundColor : 0xFFFFFF;
    State().BarColor = BarColorOfBackground(Background);
}

TColor BarBackgroundColor() { return State().BarColor; }

} // namespace qv
