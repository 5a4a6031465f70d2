#pragma once
// Reshaping tables: columns and cells inserted and deleted (kinds 67, 73, 74, 75),
// cells merged and split (kinds 64, 65), tables turned into text and text into
// tables (kinds 77, 78). Every one is a single undoable "format table" operation;
// a refusal changes nothing.
#include "document/Forward.h"

#include <cstdint>
#include <vector>

namespace qv {

// Why the merge command is disabled (reason numbers of the command manager):
// 49 no several cells, 8 only row ends, 50 not a rectangle of cells.
constexpr uint8_t MergeReasonSingleCell = 49;
constexpr uint8_t MergeReasonRowEnds = 8;
constexpr uint8_t MergeReasonNotRectangle = 50;

struct TMergeCheckResult {
    bool Ok = false;
    int32_t Left = 0;        // the block's left and right edges (twips)
    int32_t Right = 0;
    int32_t FirstRow = 0;    // the block's first and last row (row indexes in the table)
    int32_t LastRow = 0;
    uint8_t Reason = MergeReasonSingleCell;
};

// Paragraphs shared among pieces: piece I of K gets max(1, N div K (+1 for the
// first N mod K pieces)).
int32_t SplitPieceSize(int32_t N, int32_t K, int32_t I);

// Separator codes of table and text conversion.
constexpr uint8_t SeparatorParagraph = 2;
constexpr uint8_t SeparatorTab = 9;
constexpr uint8_t SeparatorComma = 44;

// What is left of a table that ended its story once its cells are gone: the
// story's last paragraph, a row end with no cell before it, becomes an ordinary
// empty paragraph (undoably). Does nothing to any other paragraph.
void UntableLoneRowEnd(TDoc& Doc, int32_t P);

// Installs the bodies of kinds 64, 65, 67, 73, 74, 75, 77 and 78.
void RegisterTableCellKinds();

} // namespace qv
