// A DOCX package read from memory into a headless document: it never crashes, and
// every paragraph it leaves behind holds a whole, valid content stream.
#include "fuzz/FuzzDocSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qv::OpenFuzzDocument(qv::dfDocx, Data, Size, {});
    return 0;
}
