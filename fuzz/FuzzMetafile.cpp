// Arbitrary bytes as a metafile played into a small bitmap, and as a packed DIB.
#include "platform/Metafile.h"

#include <cstddef>
#include <cstdint>

// fontconfig loses a block while it parses its configuration; not ours to fix.
// (The replay program, which links every target, says it once for all.)
#ifndef QV_FUZZ_REPLAY
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qv::InitHeadlessGraphics();
    qv::TMetafile Picture(Data, Size);
    qv::TDeviceContext Dc;
    Dc.SelectBitmap(std::make_shared<qv::TGdiBitmap>(64, 48, 32));
    Picture.Play(Dc, qv::TRect{0, 0, 64, 48});
    Picture.SizeInPixels(96, 96);
    qv::PackedDibToBitmap(Data, Size);
    return 0;
}
