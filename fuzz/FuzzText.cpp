// Plain text read from memory into a headless document: it never crashes, and every
// paragraph it leaves behind holds a whole, valid content stream.
#include "fuzz/FuzzDocSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qv::TOpenFlags Flags;
    // Some inputs are taken as UTF-16 handed over by a caller (the clipboard).
    Flags.HoldsUtf16Text = Size % 7 == 3;
    qv::OpenFuzzDocument(qv::dfText, Data, Size, Flags);
    return 0;
}
