#pragma once
// What the picture and horizontal-line commands ask of their dialogs, which live
// with the formatting dialogs. A command whose dialog is not installed is
// disabled ("not available in this version yet"); start-up installs them.
#include "document/Forward.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qv {

class TShapeProps;

struct TPictureCommandServices {
    // The Picture dialog on the shapes and one working copy of properties each;
    // true on OK with the copies edited.
    std::function<bool(const std::vector<TShape*>& Shapes, std::vector<TShapeProps>& Props)> RunPictureFormatDialog;
    // The Horizontal Line dialog on a line's properties and the text width
    // (twips) its percentages refer to; true on OK with the properties edited.
    std::function<bool(TShapeProps& Props, int32_t TextWidth)> RunHorizontalLineDialog;
};
TPictureCommandServices& PictureCommandServices();

// The width a horizontal line's percentage refers to: the largest text width of
// the sections that hold the selected ranges, or of the caret's section.
int32_t HorizontalLineTextWidth(TDoc& Doc);

} // namespace qv
