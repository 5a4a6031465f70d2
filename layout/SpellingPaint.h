#pragma once
// The check a line gets before it is painted: spelling as you type checks the
// line when its paragraph's spelling cache does not cover it yet. The answer says
// whether the painter has marks to draw. Unset: the marks are drawn as cached.
#include <cstdint>
#include <functional>

namespace qv {

class TDoc;

using TLineSpellCheck = std::function<bool(TDoc& Doc, int32_t ParIndex, int32_t Offset, int32_t Length)>;
TLineSpellCheck& LineSpellCheckHook();

} // namespace qv
