#pragma once
// Colour reduction. Pictures with few colours are stored as 1-, 4- or 8-bit palette
// bitmaps (ReduceBitmapToPalette); the picture commands reduce any picture to 2 to
// 256 colours (ReduceBitmapColors): by the most frequent colours when there are
// few, else with an octree quantizer, dithered for the larger palettes.
//
// Colours here are 24-bit values in pixel byte order: blue + 256 x green +
// 65536 x red (0x00RRGGBB), as TDib::PixelColor gives them.
#include "platform/Dib.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

// Set by the e-book writer around its calls: 3 to 16 colours always give a
// 16-entry palette.
extern bool ForceSixteenColors;

int ColorDistance(uint32_t A, uint32_t B);   // |dR| + |dG| + |dB|

// Appends each distinct colour of a 24-bit bitmap (rows from the last, pixels from
// the right), stopping after the row that brings the list above 256 entries; white
// is added for a transparent bitmap.
void CollectBitmapColors(const TDib& Bitmap, std::vector<uint32_t>& List);
// Makes the bitmap a palette bitmap when it has at most 256 colours, else leaves it
// at 24 bits per pixel.
void ReduceBitmapToPalette(TDib& Bitmap);
// A new 8-bit bitmap with 2^(Level + 1) palette entries, Level 0 to 7; the source
// is converted to 24 bits per pixel. Progress advances one step per row twice
// over (the caller sets the maximum to 2 x height).
TDib ReduceBitmapColors(TDib& Bitmap, int Level);
// The octree quantizer, dithered at levels 5 to 7; the source must be 24-bit.
TDib QuantizeBitmap(const TDib& Bitmap, int Level);

struct TOctreeNode {
    bool Leaf = false;
    uint32_t PixelCount = 0;
    uint64_t Red = 0;
    uint64_t Green = 0;
    uint64_t Blue = 0;
    TOctreeNode* NextReducible = nullptr;
    std::unique_ptr<TOctreeNode> Children[8];
};

class TColorQuantizer {
public:
    explicit TColorQuantizer(int MaxLeaves);
    void AddColor(uint32_t Color);
    void Reduce();
    int LeafCount() const { return FLeafCount; }
    // The leaves' average colours, depth first, padded with black to MaxLeaves.
    std::vector<uint32_t> Palette() const;

private:
    std::unique_ptr<TOctreeNode> FRoot;
    int FLeafCount = 0;
    int FMaxLeaves;
    std::array<TOctreeNode*, 8> FReducible {};   // per depth, newest first
};

class TColorLookup {
public:
    explicit TColorLookup(std::vector<uint32_t> Palette);
    int Lookup(uint32_t Color);
    const std::vector<uint32_t>& Palette() const { return FPalette; }

private:
    std::vector<uint32_t> FPalette;
    std::vector<int16_t> FCells;   // 32768 cells of 5 bits per channel; -1 not yet known
};

class TDitherer {
public:
    TDitherer(int32_t Width, TColorLookup& Lookup);
    // Maps one row, scanning in the current direction, and readies the next.
    void MapRow(const uint8_t* Source, uint8_t* Indexes);

private:
    int32_t FWidth;
    int FDirection = 1;
    TColorLookup& FLookup;
    // Per channel: errors of the current row, the next and the one after, each
    // width + 4 with two cells of margin on either side.
    std::vector<int> FErrors[3][3];
};

} // namespace qv
