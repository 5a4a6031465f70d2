#pragma once
// Paragraph borders: the border record (also used by table cells), the five-border
// set, and the program-wide table of border sets that paragraph formats refer to by
// index (attribute paBorders). Also the small comparisons with a tolerance of 3
// twips that table and ruler code share, the distribution and percent scaling of
// table cell widths, the priority of two touching cell borders, and the default
// table that new tables copy their rows from.
#include "document/Forward.h"
#include "foundation/Memory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// Border types of the Word 97-2003 format; other values draw as single.
enum TBorderType : int32_t {
    btSingle = 1, btThick = 2, btDouble = 3, btHairline = 5, btDotted = 6, btDashed = 7, btDotDash = 8,
    btDotDotDash = 9, btTriple = 10, btThinThickSmall = 11, btThickThinSmall = 12, btThinThickThinSmall = 13,
    btThinThickMedium = 14, btThickThinMedium = 15, btThinThickThinMedium = 16, btThinThickLarge = 17,
    btThickThinLarge = 18, btThinThickThinLarge = 19, btWavy = 20, btDoubleWavy = 21, btDashSmallGap = 22,
    btDashDotStroked = 23, btEmboss3D = 24, btEngrave3D = 25, btOutset = 26, btInset = 27, btNone = 255
};

struct TBorderRecord {
    int32_t Width = 0;         // twips
    int32_t Type = btNone;
    int32_t Color = int32_t(0xFF000000);   // automatic
    int32_t Distance = 0;      // from the text, twips
    int32_t Further[3] = {0, 0, 0};        // carried along, never compared
};
static_assert(sizeof(TBorderRecord) == 28, "a border record is 28 bytes");

enum TBorderSide : uint8_t { bsLeft = 0, bsTop, bsRight, bsBottom, bsInside, BorderSideCount };

struct TBorderSet {
    TBorderRecord Borders[BorderSideCount];
};
static_assert(sizeof(TBorderSet) == 140, "a border set is 140 bytes");

constexpr int32_t MaxBorderDistance = 620;

// No borders; distance 80 left and right, 20 top, bottom and inside.
void InitBorderSet(TBorderSet& Set);
// The index of an equal stored set (0 for none at all), the set appended when new.
int32_t FindOrAddBorderSet(const TBorderSet& Set);
// The stored set; the empty set for an index the table never gave.
TBorderSet GetBorderSet(int32_t Index);
int32_t BorderSetCount();

int32_t ClampBorderDistance(int32_t Distance);
inline bool WithinTolerance(int32_t A, int32_t B) { return int64_t(A) - B < 4 && int64_t(B) - A < 4; }
inline int32_t DiffBeyondTolerance(int32_t A, int32_t B) { return WithinTolerance(A, B) ? 0 : A - B; }
// The first value of the list, from its end, within tolerance; else Value.
int32_t SnapToNearValue(int32_t Value, const std::vector<int32_t>& List);

// Fills unset cell edges with equal cells and scales rows that have a percent
// width (unless FillOnly); every row records Width as its laid-out width.
void DistributeCellWidths(const std::vector<TTableRow*>& Rows, int32_t Width, bool FillOnly);

// 1 when A wins, -1 when B wins, 0 when equal. The flag bytes may be null.
int32_t CompareBorderPriority(const TBorderRecord& A, const TBorderRecord& B, const uint8_t* FlagA = nullptr,
                              const uint8_t* FlagB = nullptr);

// A cell's formats as the default table holds them: the paragraph format of the
// cell's first paragraph and the character format at its start.
constexpr int32_t DefaultTableCellFormatSize = 132;

// Reads a document from a file without a window; installed by the file opening
// code. Without one, a default-table file that is not open cannot be read.
using TDocFileReader = std::unique_ptr<TDoc> (*)(const std::string& FileName);
void SetDefaultTableReader(TDocFileReader Reader);

// The rows of the first table of "Default Table.rtf" (the open copy when it is
// open), copied for the caller. With CellFormats, 132 bytes per cell in row and
// cell order: 40 of the paragraph format, 92 of the character format.
std::vector<std::unique_ptr<TTableRow>> LoadDefaultTableRows(TMemory* CellFormats);
// The rows of the built-in default table (the resource "rtf/Default Table.rtf"),
// used while no reader is installed to read the file.
std::vector<std::unique_ptr<TTableRow>> BuiltInDefaultTableRows(TMemory* CellFormats);
// The same from a given document (its first table).
std::vector<std::unique_ptr<TTableRow>> TableRowsOfDocument(TDoc& Doc, TMemory* CellFormats);

} // namespace qv
