// The remembered e-book metadata: the packed "EbookMeta" setting (a zlib stream of
// document keys and blocks) and each block's tagged UTF-16 records. The input is
// taken as the setting value and as a bare block.
#include "formats/Ebook.h"
#include "foundation/Options.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::vector<uint8_t> Bytes(Data, Data + Size);
    for (const qv::TEbookMetaEntry& E : qv::UnpackEbookMeta(Bytes)) {
        qv::TSaveDocAsEbook_Options O;
        qv::UnpackEbookMetaBlock(E.Data, O);
    }
    qv::TSaveDocAsEbook_Options Bare;
    qv::UnpackEbookMetaBlock(Bytes, Bare);
    // What is read is written back the same way.
    const std::vector<uint8_t> Again = qv::PackEbookMetaBlock(Bare);
    qv::TSaveDocAsEbook_Options Twice;
    qv::UnpackEbookMetaBlock(Again, Twice);
    for (int I = 0; I < qv::EbookFieldCount; ++I)
        if (qv::EbookOptionField(Twice, I) != qv::EbookOptionField(Bare, I)) __builtin_trap();
    return 0;
}
