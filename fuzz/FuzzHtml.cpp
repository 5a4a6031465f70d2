// Clipboard HTML read from memory into a headless document: it never crashes, and
// every paragraph it leaves behind holds a whole, valid content stream.
#include "fuzz/FuzzDocSupport.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    // The clipboard header the reader looks for, then the fuzzed page.
    std::string Bytes = "Version:0.9\r\nStartHTML:0000000046\r\nEndHTML:0\r\n";
    Bytes.append(reinterpret_cast<const char*>(Data), Size > (1u << 22) ? (1u << 22) : Size);
    qv::TOpenFlags Flags;
    Flags.NoPrompts = true;
    qv::OpenFuzzDocument(qv::dfClipboardHtml, reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size(), Flags);
    return 0;
}
