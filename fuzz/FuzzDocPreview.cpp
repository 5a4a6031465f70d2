// A file of any format opened by the document previewer (format detection) and its
// first page painted fitted into a small bitmap: never a crash.
#include "fuzz/FuzzDocSupport.h"
#include "foundation/ServiceBitmap.h"
#include "layout/DocPreview.h"

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qv::PrepareFuzzGraphics();
    char Path[] = "/tmp/qv-fuzz-preview-XXXXXX";
    const int Fd = mkstemp(Path);
    if (Fd < 0) return 0;
    const bool Written = write(Fd, Data, Size) == ssize_t(Size);
    close(Fd);
    if (Written) {
        qv::TDocPreviewer Previewer;
        if (Previewer.LoadDocument(Path, qv::dfDetect)) {
            qv::TServiceBitmap Bitmap(120, 160);
            Bitmap.AllocateBits();
            Previewer.PaintToBitmap(Bitmap, true);
        }
    }
    unlink(Path);
    return 0;
}
