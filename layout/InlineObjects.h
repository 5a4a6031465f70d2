#pragma once
// What line breaking needs to know of an inline picture or shape: its natural
// size, its display scale and whether it shrinks to fit the text area, and where
// it writes back what it computed. The shape's own record keeps these; this unit
// is the one place that reads and writes them for layout.
#include "document/Forward.h"

#include <cstdint>

namespace qv {

struct TInlineObjectSize {
    int32_t Width = 0;      // natural size, twips
    int32_t Height = 0;
    int32_t ScaleX = 100;   // percent
    int32_t ScaleY = 100;
    bool FitToPage = false;
};

TInlineObjectSize InlineObjectSize(const TShape& Shape);
// Until the shape record carries goal size, scales and fitting of its own, a
// source can answer for it (the picture layer and tests); false falls back to the
// stored rectangle at 100 %.
using TInlineObjectSource = bool (*)(const TShape& Shape, TInlineObjectSize& Size);
void SetInlineObjectSource(TInlineObjectSource Source);
// A horizontal rule's size as the line builder computed it (scales become 100).
void SetInlineObjectSize(TShape& Shape, int32_t Width, int32_t Height);
// The uniform percentage of a picture that fits the text area.
void SetInlineObjectFitScale(TShape& Shape, int32_t Percent);
// Scale of a picture bullet in a list label paragraph, percent.
int32_t ListPictureScale(const TPar& LabelPar);
// How far a centred or right-aligned list number reaches left of the indent.
int32_t ListLabelOffset(const TPar& LabelPar);

} // namespace qv
