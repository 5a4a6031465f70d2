#pragma once
// The hints of the document window: what hovering shows over a hyperlink, a
// cross-reference, a note reference, and the band above a page.
#include "document/Forward.h"
#include "layout/HitTest.h"

#include <cstdint>
#include <string>

namespace qv {

struct TDocHint {
    std::string Text;       // UTF-8; empty: no hint
    int32_t ReshowMs = 0;   // how soon the hint is asked for again
};

// The hint for what the hit test found (the caller checks that the program is
// idle, no mouse operation runs, the mouse mode is normal and nobody else has
// the capture). CtrlClickFollows: the "Ctrl+Click follows hyperlinks" option.
TDocHint DocHintAt(TDoc& Doc, const TDocHitInfo& Info, bool CtrlClickFollows, bool WhiteSpaceHidden);

} // namespace qv
