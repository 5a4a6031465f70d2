#pragma once
// Plain geometry and colour values shared by every layer: points, rectangles and
// Windows colour values (0x00BBGGRR), as the document and layout code store them.
#include <cstdint>
#include <string>

namespace qv {

using AnsiString = std::string;      // bytes in a Windows ANSI code page
using WideString = std::u16string;   // UTF-16 code units

using TColor = int32_t;              // 0x00BBGGRR; see the colour routines for special values

constexpr int32_t UnsetInt32 = INT32_MIN;   // 0x80000000: unset, mixed or none

constexpr TColor RGB(uint8_t R, uint8_t G, uint8_t B) {
    return TColor(uint32_t(R) | (uint32_t(G) << 8) | (uint32_t(B) << 16));
}
constexpr uint8_t GetRValue(TColor C) { return uint8_t(C); }
constexpr uint8_t GetGValue(TColor C) { return uint8_t(C >> 8); }
constexpr uint8_t GetBValue(TColor C) { return uint8_t(C >> 16); }

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
    int32_t Cx = 0;
    int32_t Cy = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};

// A rectangle as Windows keeps it: Right and Bottom lie just outside.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(TPoint P) const { return P.X >= Left && P.X < Right && P.Y >= Top && P.Y < Bottom; }
    void Offset(int32_t Dx, int32_t Dy) { Left += Dx; Right += Dx; Top += Dy; Bottom += Dy; }
    void Inflate(int32_t Dx, int32_t Dy) { Left -= Dx; Right += Dx; Top -= Dy; Bottom += Dy; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect Rect(int32_t L, int32_t T, int32_t R, int32_t B) { return TRect{L, T, R, B}; }
// Intersection; false (and an empty rectangle) when they do not overlap.
bool IntersectRect(TRect& Out, const TRect& A, const TRect& B);
// The smallest rectangle holding both; an empty one does not count.
TRect UnionRect(const TRect& A, const TRect& B);

} // namespace qv
