// Clipboard HTML read from memory into a headless document: it never crashes, and
// every paragraph it leaves behind holds a whole, valid content stream.
#include "document/Doc.h"
#include "document/Par.h"
#include "files/DocOpen.h"
#include "foundation/FontManager.h"
#include "platform/Gdi.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// fontconfig loses a block while it parses its configuration; not ours to fix.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const bool Ready = [] {
        qv::InitHeadlessGraphics();
        qv::CreateSharedGraphics();
        return true;
    }();
    (void)Ready;
    // The clipboard header the reader looks for, then the fuzzed page.
    std::string Bytes = "Version:0.9\r\nStartHTML:0000000046\r\nEndHTML:0\r\n";
    Bytes.append(reinterpret_cast<const char*>(Data), Size > (1u << 22) ? (1u << 22) : Size);
    qv::TDoc Doc(true);
    qv::TDocOpeningOptions Options;
    Options.FromMemory = 1;
    Options.Format = qv::dfClipboardHtml;
    Options.Data = reinterpret_cast<const uint8_t*>(Bytes.data());
    Options.Size = int32_t(Bytes.size());
    qv::TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    Flags.NoPrompts = true;
    qv::OpenDocument(Doc, Options, Flags);
    const qv::TPar* Open = Doc.Par(Doc.StoryParCounts[qv::stMain] - 1);
    for (const auto& Par : Doc.Pars) {
        std::string Error;
        const bool Whole = Par.get() == Open && (Par->Length() == 0 || !qv::IsParEndTextCode(Par->CharAt(Par->Length() - 1)))
                               ? qv::ValidateContent(Par->Content.Data, Par->Content.Size, qv::TContentShape::Piece, &Error)
                               : Par->CheckInvariants(&Error);
        if (!Whole) {
            std::fprintf(stderr, "paragraph %d: %s\n", Par->Index, Error.c_str());
            std::abort();
        }
    }
    return 0;
}
