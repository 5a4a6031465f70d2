#pragma once
// What the fuzz targets of the document readers share: headless graphics made
// once, the input opened from memory into a headless document, and the check
// that every paragraph left behind holds a whole, valid content stream.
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
// (The replay program, which links every target, says it once for all.)
#ifndef QV_FUZZ_REPLAY
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace qv {

inline void PrepareFuzzGraphics() {
    static const bool Ready = [] {
        InitHeadlessGraphics();
        CreateSharedGraphics();
        return true;
    }();
    (void)Ready;
}

// Opens the bytes (at most 16 MB) as Format with Flags (open errors kept quiet)
// and aborts, after showing the paragraph's stream, when a paragraph is broken.
// A headless document keeps a last main-text paragraph without its mark.
inline void OpenFuzzDocument(int32_t Format, const uint8_t* Data, size_t Size, TOpenFlags Flags) {
    PrepareFuzzGraphics();
    TDoc Doc(true);
    TDocOpeningOptions Options;
    Options.FromMemory = 1;
    Options.Format = Format;
    Options.Data = Data;
    Options.Size = int32_t(Size > 1 << 24 ? 1 << 24 : Size);
    Flags.SuppressOpenError = true;
    OpenDocument(Doc, Options, Flags);
    const TPar* Open = Doc.Par(Doc.StoryParCounts[stMain] - 1);
    for (const auto& Par : Doc.Pars) {
        std::string Error;
        const bool Whole = Par.get() == Open && (Par->Length() == 0 || !IsParEndTextCode(Par->CharAt(Par->Length() - 1)))
                               ? ValidateContent(Par->Content.Data, Par->Content.Size, TContentShape::Piece, &Error)
                               : Par->CheckInvariants(&Error);
        if (!Whole) {
            std::fprintf(stderr, "paragraph %d (story %d): %s\n", Par->Index, Doc.StoryOfPar(Par->Index), Error.c_str());
            for (int32_t I = 0; I < Par->Content.Size; ++I) std::fprintf(stderr, "%02x ", Par->Content.Data[I]);
            std::fprintf(stderr, "\n");
            std::abort();
        }
    }
}

} // namespace qv
