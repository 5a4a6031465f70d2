/*
 * Paints in software into a 32-bit memory bitmap and supplies drawing, clipping and colour helpers
 * that work on a given device context. TServiceBitmap starts with a size but no pixels:
 * AllocateBits or EnsureSizeFor must run first, and until then its fills and dotted lines do
 * nothing. Those write straight into the pixel rows within ClipRect, flushing pending GDI output
 * first. RecreateServiceBitmap builds the shared instance and points ServiceDC at the context
 * inside it. The DC helpers leave the bitmap's fields alone, though their dotted lines share
 * DottedLineWidth with it.
 */
#include "foundation/ServiceBitmap.h"

#include "foundation/SharedFont.h"
#include "platform/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

// Thickness in pixels of the dotted lines, both in the bitmap and on a DC. Zero or less draws
// nothing.
int32_t DottedLineWidth = 1;
// When set, DrawWavyLine builds its points here and overwrites what the buffer held, so nothing
// needed later may be kept in it across that call.
TMemory* ScratchBuffer = nullptr;
TServiceBitmap* ServiceBitmap = nullptr;
// Points at the DC member of ServiceBitmap, so it is valid only as long as that object;
// RecreateServiceBitmap sets both.
HDC ServiceDC = nullptr;

namespace {

// One repeat of a dotted line: the first Count entries of On are the painted offsets within Period
// pixels.
struct TDotPattern {
    int32_t Period;
    int Count;
    int32_t On[4];
};
// Indexed by the Kind argument of the dotted line methods, so the order matters. Kind 3 paints
// offsets 0 and 3 of every 8 pixels: 0, 3, 8, 11 and so on.
constexpr TDotPattern DotPatterns[] = {
    {2, 1, {0}}, {3, 1, {0}}, {5, 1, {0}}, {8, 2, {0, 3}}, {8, 4, {0, 1, 3, 4}},
};

// The remainder that is never negative, so patterns stay fixed left of the origin.
int64_t FloorMod(int64_t A, int64_t B) {
    // B must be positive. The built-in remainder of -1 by 5 is -1, which becomes 4 here.
    int64_t R = A % B;
    return R < 0 ? R + B : R;
}

// Saturates at the 32-bit limits, so that sums made in 64 bits don't wrap round to the other side.
int32_t Clamp32(int64_t V) { return int32_t(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX)); }

} // namespace

TServiceBitmap::TServiceBitmap() : TServiceBitmap(GetScreenInfo().Width + 32, GetScreenInfo().Height + 32) {}

// Sets up the context only. A size below 1 is raised to 1, and no pixels exist until AllocateBits.
TServiceBitmap::TServiceBitmap(int32_t W, int32_t H) : Width(std::max(W, 1)), Height(std::max(H, 1)) {
    DC.SetBkMode(TRANSPARENT);
    // HALFTONE calls for the brush origin to be set again after the mode, so the former origin is
    // fetched here and put back below.
    TPoint Org = DC.SetBrushOrg(0, 0);
    DC.SetStretchBltMode(HALFTONE);
    DC.SetBrushOrg(Org.X, Org.Y);
}

// Uses the current Width and Height, so they must be set first. Old pixels are not carried over,
// and any narrower ClipRect is widened to the whole bitmap.
void TServiceBitmap::AllocateBits() {
    DIB = std::make_shared<TGdiBitmap>(Width, Height, 32);
    DC.SelectBitmap(DIB);
    ClipRect = TRect{0, 0, Width, Height};
}

// Only grows, never shrinks, and keeps 32 spare pixels: with a Width of 1952, a window 1000 wide
// changes nothing, while one 2000 wide gives 2032. Growing loses the old contents and resets
// ClipRect.
void TServiceBitmap::EnsureSizeFor(int32_t WindowWidth, int32_t WindowHeight) {
    int32_t W = std::max(Clamp32(int64_t(WindowWidth) + 32), Width);
    int32_t H = std::max(Clamp32(int64_t(WindowHeight) + 32), Height);
    // The test of DIB makes the first call allocate even when the size already suffices.
    if (W == Width && H == Height && DIB) return;
    Width = W;
    Height = H;
    AllocateBits();
}

// Rows follow each other without a gap, Width pixels apiece, which is why pixel (X, Y) is found at
// Y * Width + X. Fetch the pointer again after a reallocation.
uint32_t* TServiceBitmap::Bits() { return DIB ? reinterpret_cast<uint32_t*>(DIB->Bits()) : nullptr; }

// ClipRect, kept inside the bitmap whatever the painting code set.
TRect TServiceBitmap::WritableRect() const {
    // With no pixels, or nothing left after clipping, the result is the empty rectangle, so the
    // callers' range tests fail before they touch Bits.
    if (!DIB) return TRect{};
    TRect R{std::max(ClipRect.Left, 0), std::max(ClipRect.Top, 0), std::min(ClipRect.Right, Width),
            std::min(ClipRect.Bottom, Height)};
    return R.IsEmpty() ? TRect{} : R;
}

// Right and Bottom are exclusive. After clipping, L and T can't be negative, which the size_t
// arithmetic below relies on.
void TServiceBitmap::FillArea(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, TColor Color) {
    TRect C = WritableRect();
    int32_t L = std::max(Left, C.Left), T = std::max(Top, C.Top);
    int32_t R = std::min(Right, C.Right), B = std::min(Bottom, C.Bottom);
    if (L >= R || T >= B) return;
    // GDI may still hold batched drawing for this bitmap; without the flush it could land on top
    // of the pixels written here.
    GdiFlush();
    uint32_t* Pixels = Bits();
    uint32_t P = ColorToPixel(Color);
    for (int32_t Y = T; Y < B; ++Y) std::fill(Pixels + size_t(Y) * size_t(Width) + L, Pixels + size_t(Y) * size_t(Width) + R, P);
}

void TServiceBitmap::FillBox(int32_t Left, int32_t Top, int32_t W, int32_t H, TColor Color) {
    FillArea(Left, Top, Clamp32(int64_t(Left) + W), Clamp32(int64_t(Top) + H), Color);
}

// The four edges lie inside the rectangle, one pixel thick, and overlap at the corners.
void TServiceBitmap::FrameBox(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, TColor Color) {
    FillArea(Left, Top, Right, Top + 1, Color);
    FillArea(Left, Top, Left + 1, Bottom, Color);
    FillArea(Right - 1, Top, Right, Bottom, Color);
    FillArea(Left, Bottom - 1, Right, Bottom, Color);
}

void TServiceBitmap::FrameBoxWH(int32_t Left, int32_t Top, int32_t W, int32_t H, TColor Color) {
    FrameBox(Left, Top, Clamp32(int64_t(Left) + W), Clamp32(int64_t(Top) + H), Color);
}

void TServiceBitmap::SetPixel(int32_t X, int32_t Y, TColor Color) {
    // Checks against the bitmap's bounds, not ClipRect, unlike the fills and dotted lines.
    if (!DIB || X < 0 || Y < 0 || X >= Width || Y >= Height) return;
    GdiFlush();
    Bits()[size_t(Y) * size_t(Width) + size_t(X)] = ColorToPixel(Color);
}

void TServiceBitmap::ClipRectToBuffer(TRect& Rect) const {
    // Intersects with ClipRect as it was set. Without an overlap the edges come out crossed, so
    // the caller must test for an empty result.
    Rect = TRect{std::max(Rect.Left, ClipRect.Left), std::max(Rect.Top, ClipRect.Top),
                 std::min(Rect.Right, ClipRect.Right), std::min(Rect.Bottom, ClipRect.Bottom)};
}

// X2 is inclusive, and extra thickness goes downwards. The dots are anchored to PatternOrgX rather
// than X1, so separately painted pieces of a line join up without a jump.
void TServiceBitmap::DottedHLine(int32_t X1, int32_t X2, int32_t Y, TColor Color, int Kind) {
    if (Kind < 0 || Kind > 4) return;
    const TDotPattern& Pat = DotPatterns[Kind];
    TRect C = WritableRect();
    uint32_t P = ColorToPixel(Color);
    bool Flushed = false;
    for (int64_t Row = Y; Row < int64_t(Y) + DottedLineWidth; ++Row) {
        if (Row < C.Top || Row >= C.Bottom) continue;
        if (!(X1 < C.Right && C.Left <= X2)) continue;
        int64_t X = std::max(X1, C.Left);
        // Steps back to the start of the period. For Kind 2 with PatternOrgX 0 and X1 7, X becomes
        // 5; the dot at 5 is dropped by the First test and 10, 15 and so on are painted.
        X -= FloorMod(X + PatternOrgX, Pat.Period);
        int64_t End = std::min(X2, C.Right - 1);
        if (!Flushed) {
            GdiFlush();
            Flushed = true;
        }
        uint32_t* Line = Bits() + size_t(Row) * size_t(Width);
        int64_t First = std::max<int64_t>(X1, C.Left);
        for (; X <= End; X += Pat.Period)
            for (int K = 0; K < Pat.Count; ++K) {
                int64_t Px = X + Pat.On[K];
                if (Px >= First && Px <= End) Line[Px] = P;
            }
    }
}

// The same method as DottedHLine turned round: Y2 is inclusive, PatternOrgY anchors the dots and
// thickness grows to the right.
void TServiceBitmap::DottedVLine(int32_t X, int32_t Y1, int32_t Y2, TColor Color, int Kind) {
    if (Kind < 0 || Kind > 4) return;
    const TDotPattern& Pat = DotPatterns[Kind];
    TRect C = WritableRect();
    uint32_t P = ColorToPixel(Color);
    bool Flushed = false;
    for (int64_t Col = X; Col < int64_t(X) + DottedLineWidth; ++Col) {
        if (Col < C.Left || Col >= C.Right) continue;
        if (!(Y1 < C.Bottom && C.Top <= Y2)) continue;
        int64_t Y = std::max(Y1, C.Top);
        Y -= FloorMod(Y + PatternOrgY, Pat.Period);
        int64_t End = std::min(Y2, C.Bottom - 1);
        if (!Flushed) {
            GdiFlush();
            Flushed = true;
        }
        uint32_t* Pixels = Bits();
        int64_t First = std::max<int64_t>(Y1, C.Top);
        for (; Y <= End; Y += Pat.Period)
            for (int K = 0; K < Pat.Count; ++K) {
                int64_t Py = Y + Pat.On[K];
                if (Py >= First && Py <= End) Pixels[size_t(Py) * size_t(Width) + size_t(Col)] = P;
            }
    }
}

// Keeps the size of the existing bitmap but not its pixels, clip or context settings. Copies of
// the old ServiceDC dangle afterwards and must be read again.
void RecreateServiceBitmap() {
    int32_t W = ServiceBitmap ? ServiceBitmap->Width : GetScreenInfo().Width + 32;
    int32_t H = ServiceBitmap ? ServiceBitmap->Height : GetScreenInfo().Height + 32;
    // The shared font must be selected again into the new context.
    if (ServiceBitmap && CurrentFontDC == &ServiceBitmap->DC) CurrentFontDC = nullptr;
    delete ServiceBitmap;
    ServiceBitmap = new TServiceBitmap(W, H);
    ServiceBitmap->AllocateBits();
    ServiceDC = &ServiceBitmap->DC;
}

// ---------------------------------------------------------------------------

void AddRectToRegion(const TRect& Rect, TRegion& Region) {
    TRegion R(Rect);
    Region.Combine(Region, R, RGN_OR);
}

void ExcludeRectFromRegion(const TRect& Rect, TRegion& Region) {
    TRegion R(Rect);
    Region.Combine(Region, R, RGN_DIFF);
}

// Returns false when nothing is left. Rect is then only partly clipped, since the vertical edges
// are skipped if the horizontal ones already miss.
bool ClipRectTo(TRect& Rect, const TRect& Limit) {
    Rect.Left = std::max(Rect.Left, Limit.Left);
    Rect.Right = std::min(Rect.Right, Limit.Right);
    if (Rect.Left >= Rect.Right) return false;
    Rect.Top = std::max(Rect.Top, Limit.Top);
    Rect.Bottom = std::min(Rect.Bottom, Limit.Bottom);
    return Rect.Top < Rect.Bottom;
}

bool PointNearSegment(TPoint Point, TPoint Start, TPoint End, int32_t Distance) {
    double Dx = double(End.X) - Start.X, Dy = double(End.Y) - Start.Y;
    double Px = double(Point.X) - Start.X, Py = double(Point.Y) - Start.Y;
    double Length2 = Dx * Dx + Dy * Dy;
    // T is the nearest point's place along the segment, held between its ends; a segment of zero
    // length counts as its start point. From (0,0) to (10,0), the point (13,4) gives 1.3, held to
    // 1, leaving offsets 3 and 4: within a Distance of 5, as 25 <= 25.
    double T = Length2 > 0 ? std::clamp((Px * Dx + Py * Dy) / Length2, 0.0, 1.0) : 0.0;
    double Ex = Px - T * Dx, Ey = Py - T * Dy;
    return Ex * Ex + Ey * Ey <= double(Distance) * Distance;
}

void FillRectColor(HDC Dc, const TRect& Rect, TColor Color) {
    if (Dc) Dc->FillRect(Rect, SolidBrush(Color));
}

void DrawTwoColorFrame(HDC Dc, const TRect& Rect, TColor Color1, TColor Color2) {
    if (!Dc || Rect.IsEmpty()) return;
    FillRectColor(Dc, TRect{Rect.Left, Rect.Top, Rect.Right, Rect.Top + 1}, Color1);
    FillRectColor(Dc, TRect{Rect.Left, Rect.Top, Rect.Left + 1, Rect.Bottom}, Color1);
    // Drawn after the Color1 edges, so Color2 takes the top right and bottom left corners.
    FillRectColor(Dc, TRect{Rect.Right - 1, Rect.Top, Rect.Right, Rect.Bottom}, Color2);
    FillRectColor(Dc, TRect{Rect.Left, Rect.Bottom - 1, Rect.Right, Rect.Bottom}, Color2);
}

void DrawEtchedLine(HDC Dc, int32_t X1, int32_t X2, int32_t Y) {
    if (!Dc) return;
    FillRectColor(Dc, TRect{X1, Y, X2, Y + 1}, GetSysColor(COLOR_BTNSHADOW));
    FillRectColor(Dc, TRect{X1, Y + 1, X2, Y + 2}, GetSysColor(COLOR_BTNHIGHLIGHT));
}

void DrawDottedHLineDC(HDC Dc, int32_t From, int32_t To, TColor Color, int32_t Y) {
    if (!Dc) return;
    // Dots are counted from From, not from a pattern origin, and To is inclusive. The 64-bit
    // counter can't overflow when To is near the 32-bit limit.
    for (int64_t X = From; X <= To; X += 5)
        for (int32_t W = 0; W < DottedLineWidth; ++W) Dc->SetPixelV(int32_t(X), Y + W, Color);
}

void DrawDottedVLineDC(HDC Dc, int32_t From, int32_t To, TColor Color, int32_t X) {
    if (!Dc) return;
    for (int64_t Y = From; Y <= To; Y += 5)
        for (int32_t W = 0; W < DottedLineWidth; ++W) Dc->SetPixelV(X + W, int32_t(Y), Color);
}

void DrawWavyLine(HDC Dc, int32_t X1, int32_t X2, int32_t Y, int32_t Phase, int32_t Period, int32_t Amplitude,
                  int32_t PenWidth, TColor Color) {
    if (!Dc || Period <= 0 || X2 < X1) return;
    // Widens the walk to whole periods, so the zigzag keeps its place whatever part is repainted.
    // With X1 10, X2 20, Phase 10 and Period 6 it runs from 8 to 26 in steps of 3.
    int64_t Left = int64_t(X1) - FloorMod(int64_t(X1) + Phase, Period);
    int64_t Right = int64_t(X2) + Period - FloorMod(int64_t(X2) + Phase, Period);
    int64_t Step = std::max<int64_t>(1, Period / 2);
    int32_t W = std::max(1, PenWidth);
    // A thick pen on a tall enough wave gets flat turns: each turning point becomes two points,
    // pulled towards Y by half the pen width.
    bool Flatten = W >= 3 && Period >= 3 && Amplitude >= 3;
    TMemory Local;
    TMemory& Buffer = ScratchBuffer ? *ScratchBuffer : Local;
    int32_t Count = 0;
    auto Add = [&](int64_t X, int64_t Yv) {
        int32_t Need = (Count + 1) * int32_t(sizeof(TPoint));
        // Doubling keeps reallocations few; the points already stored must survive SetSize.
        if (Need > Buffer.Size) Buffer.SetSize(std::max(Need, Buffer.Size * 2));
        reinterpret_cast<TPoint*>(Buffer.Data)[Count++] = TPoint{Clamp32(X), Clamp32(Yv)};
    };
    // Points outside any visible range are pointless; keep the walk bounded.
    if ((Right - Left) / Step > 100000) return;
    for (int64_t X = Left; X <= Right; X += Step) {
        // Period starts lie at Y + Amplitude and the other points at Y - Amplitude, which makes
        // the zigzag.
        int64_t Yv = FloorMod(X + Phase, Period) == 0 ? int64_t(Y) + Amplitude : int64_t(Y) - Amplitude;
        if (Flatten) {
            // With W 3, Amplitude 3 and Y 100, a turn at 103 becomes a flat piece at 102 from X to
            // X + 2.
            int64_t Flat = Yv > Y ? Yv - W / 2 : Yv + W / 2;
            Add(X + 1 - W / 2, Flat);
            Add(X + W - 1, Flat);
        } else {
            Add(X, Yv);
        }
    }
    TRegion Saved;
    // Saved and HadClip let the end of the function restore the caller's clip, or remove the band
    // if there was none.
    bool HadClip = Dc->GetClipRgn(Saved);
    TRect Band{Clamp32(Left), Clamp32(int64_t(Y) - 2 * int64_t(Amplitude) - W - 1), Clamp32(Right),
               Clamp32(int64_t(Y) + 2 * int64_t(Amplitude) + W + 2)};
    // The band narrows the clip the caller set rather than replacing it, so the
    // line never escapes the area being painted.
    TRect DeviceBand{Dc->LPtoDP(TPoint{Band.Left, Band.Top}).X, Dc->LPtoDP(TPoint{Band.Left, Band.Top}).Y,
                     Dc->LPtoDP(TPoint{Band.Right, Band.Bottom}).X, Dc->LPtoDP(TPoint{Band.Right, Band.Bottom}).Y};
    // Clip regions are in device coordinates, hence the conversion of the band from logical ones.
    TRegion BandRegion(DeviceBand);
    Dc->ExtSelectClipRgn(&BandRegion, HadClip ? RGN_AND : RGN_COPY);
    TPen Old = Dc->SelectPen(TPen{PS_SOLID, W, Color});
    Dc->Polyline(reinterpret_cast<const TPoint*>(Buffer.Data), Count);
    Dc->SelectPen(Old);
    Dc->SelectClipRgn(HadClip ? &Saved : nullptr);
}

// Marks take the colour of the brush selected in Dc, while the two text samples use its text
// colour. Centre affects only those texts, and an unlisted Style draws nothing.
void DrawUnderlineSample(HDC Dc, const TRect& Rect, int32_t Style, bool Centre) {
    if (!Dc || Rect.IsEmpty()) return;
    TColor Mark = Dc->CurrentBrush().Color;
    auto Bar = [&](int32_t X, int32_t Y, int32_t W, int32_t H) {
        // Cuts the last mark at the right edge: in a rectangle 30 wide, Style 7 paints 0-8, 12-20
        // and 24-30.
        int32_t R = std::min<int64_t>(int64_t(X) + W, Rect.Right);
        if (R > X) FillRectColor(Dc, TRect{X, Y, R, Y + H}, Mark);
    };
    auto Centred = [&](int32_t H) { return (Rect.Top + Rect.Bottom - H) / 2; };
    // Marks at the given offsets within every period, from the left edge.
    auto Pattern = [&](int32_t Period, std::initializer_list<std::pair<int32_t, int32_t>> Marks, int32_t H) {
        int32_t Y = Centred(H);
        for (int64_t X = Rect.Left; X < Rect.Right; X += Period)
            for (auto [Offset, Length] : Marks) Bar(int32_t(X + Offset), Y, Length, H);
    };
    switch (Style) {
    case 0:
    case 2: {
        const char* Text = Style == 0 ? "(None)" : "Words only";
        int32_t N = int32_t(std::strlen(Text));
        TSize Extent = Dc->GetTextExtentPoint(Text, N);
        int32_t X = Centre ? (Rect.Left + Rect.Right - Extent.Cx) / 2 : Rect.Left;
        int32_t OldMode = Dc->SetBkMode(TRANSPARENT);
        // TextOut below is given the top left corner of the text, so the caller's alignment is set
        // aside and restored afterwards.
        uint32_t OldAlign = Dc->SetTextAlign(TA_TOP | TA_LEFT);
        Dc->TextOut(X, Centred(Extent.Cy), Text, N);
        Dc->SetTextAlign(OldAlign);
        Dc->SetBkMode(OldMode);
        break;
    }
    case 1: Bar(Rect.Left, Centred(1), Rect.Width(), 1); break;
    case 6: Bar(Rect.Left, Centred(2), Rect.Width(), 2); break;
    case 3: {
        // Two one-pixel lines with two empty rows between them, centred as a block of four.
        int32_t Y = Centred(4);
        Bar(Rect.Left, Y, Rect.Width(), 1);
        Bar(Rect.Left, Y + 3, Rect.Width(), 1);
        break;
    }
    case 4: Pattern(4, {{0, 2}}, 1); break;
    case 20: Pattern(4, {{0, 2}}, 2); break;
    case 7: Pattern(12, {{0, 8}}, 1); break;
    case 23: Pattern(12, {{0, 8}}, 2); break;
    case 39: Pattern(20, {{0, 12}}, 1); break;
    case 55: Pattern(20, {{0, 12}}, 2); break;
    case 9: Pattern(14, {{0, 8}, {10, 2}}, 1); break;
    case 25: Pattern(14, {{0, 8}, {10, 2}}, 2); break;
    case 10: Pattern(18, {{0, 8}, {10, 2}, {14, 2}}, 1); break;
    case 26: Pattern(18, {{0, 8}, {10, 2}, {14, 2}}, 2); break;
    case 11:
    case 27:
        // The wave's end is inclusive, hence Rect.Right - 1. An amplitude of 1 keeps the turns
        // pointed at either pen width.
        DrawWavyLine(Dc, Rect.Left, Rect.Right - 1, (Rect.Top + Rect.Bottom) / 2, Rect.Left, 6, 1, Style == 27 ? 2 : 1, Mark);
        break;
    case 43: {
        int32_t Y = (Rect.Top + Rect.Bottom) / 2;
        DrawWavyLine(Dc, Rect.Left, Rect.Right - 1, Y - 2, Rect.Left, 6, 1, 1, Mark);
        DrawWavyLine(Dc, Rect.Left, Rect.Right - 1, Y + 2, Rect.Left, 6, 1, 1, Mark);
        break;
    }
    default: break;
    }
}

double SrgbToLinear(uint8_t Channel) {
    double C = Channel / 255.0;
    // The sRGB curve as WCAG uses it: linear near black, a power above.
    return C <= 0.03928 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4);
}

double RelativeLuminance(TColor Color) {
    return 0.2126 * SrgbToLinear(GetRValue(Color)) + 0.7152 * SrgbToLinear(GetGValue(Color)) +
           0.0722 * SrgbToLinear(GetBValue(Color));
}

double ContrastRatio(TColor A, TColor B) {
    double La = RelativeLuminance(A), Lb = RelativeLuminance(B);
    // Runs from 1 for equal luminance to 21 for black on white, whichever colour comes first. The
    // 0.05 also keeps the divisor above zero.
    return (std::max(La, Lb) + 0.05) / (std::min(La, Lb) + 0.05);
}

TColor PickContrastingColor(TColor Color, TColor Background) {
    double Best = ContrastRatio(Color, Background);
    // A ratio of 3 is enough to keep the colour. Light grey 0xC0C0C0 on white reaches only about
    // 1.8, so black replaces it.
    if (Best >= 3.0) return Color;
    TColor Result = Color;
    for (TColor Candidate : {TColor(0xFFFFFF), TColor(0)}) {
        double R = ContrastRatio(Candidate, Background);
        if (R > Best) {
            Best = R;
            Result = Candidate;
        }
    }
    return Result;
}

// Subtracts the inverse of Color from Background, channel by channel, so on white the result is
// Color itself. On a dark background the inverse is added instead where it fits, turning black on
// black into white.
TColor VisibleColorOn(TColor Color, TColor Background) {
    bool Dark = int(GetRValue(Background)) + GetGValue(Background) + GetBValue(Background) < 384;
    // Channels in the order blue, green, red.
    int X[3] = {GetBValue(Background), GetGValue(Background), GetRValue(Background)};
    int V[3] = {255 - GetBValue(Color), 255 - GetGValue(Color), 255 - GetRValue(Color)};
    int Out[3] = {};
    int Carry = 0;
    for (int I = 0; I < 3; ++I) {
        int x = X[I], v = V[I];
        if (Dark && x + v < 256) {
            // Very dark channels get two and a half times the change, as a plain sum would hardly
            // show: x 0 and v 100 give 250, while x 40 gives 140.
            Out[I] = x >= 32 ? x + v : std::min(255, x + int(std::lround(v * 250 / 100.0)));
        } else if (x < v) {
            // The channel is too small to subtract from. A bright one drops to 0 and carries the
            // shortfall; a darker one is raised instead and carries what exceeds 255.
            if (x > 128) {
                Carry += v - x;
                Out[I] = 0;
            } else {
                Out[I] = std::min(255, x + v);
                Carry += std::max(0, x + v - 255);
            }
        } else {
            Out[I] = x - v;
        }
    }
    // Only channels that were plainly subtracted, with something left, can give. Background
    // RGB(255,255,150) with Color RGB(255,255,55) carries 50 from blue; green is asked before red,
    // giving RGB(255,205,0).
    if (Carry >= 1) {
        // What could not be taken from a channel is taken from the others that have room.
        for (int I = 0; I < 3 && Carry > 0; ++I) {
            int x = X[I], v = V[I];
            bool FirstCase = Dark && x + v < 256;
            if (!FirstCase && x >= v && x != v) {
                int Take = std::min(Carry, x - v);
                Out[I] = x - v - Take;
                Carry -= Take;
            }
        }
    }
    return RGB(uint8_t(Out[2]), uint8_t(Out[1]), uint8_t(Out[0]));
}

// Gives the index of the first match, or -1 when there is none, Bytes is null or Count is not
// positive.
int FindByte(const uint8_t* Bytes, uint8_t Value, int Count) {
    if (!Bytes || Count <= 0) return -1;
    const void* P = std::memchr(Bytes, Value, size_t(Count));
    return P ? int(static_cast<const uint8_t*>(P) - Bytes) : -1;
}

} // namespace qv
