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

} // namespace qv
