#pragma once
// The RTF writer: the program's native format, also the form of rich text on the
// clipboard, in safe copies and inside encrypted documents. It runs inside
// WriteDocument and emits bytes only through the writer workspace.
#include <cstdint>
#include <string>

namespace qv {

class TDocWriter;
class TShape;

// Writes the request's range of the document as RTF; WriteSucceeded or WriteFailed.
int32_t WriteRtf(TDocWriter& Writer);

// What the writer asks of the shape code: the RTF name of a shape property id
// ("" for one it does not know, which is then not written) and the picture
// properties of an inline picture ("" when none).
struct TRtfShapeServices {
    std::string (*PropertyName)(int32_t Id) = nullptr;
    std::string (*PictureProperties)(const TShape& Shape) = nullptr;
};
TRtfShapeServices& RtfShapeServices();

} // namespace qv
