// A compound file from memory: its directory walked and every stream read.
#include "platform/CompoundFile.h"
#include "platform/Exception.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    try {
        qv::TCompoundFile File(std::string(reinterpret_cast<const char*>(Data), Size));
        for (uint32_t I = 0; I < File.Entries().size(); ++I) {
            File.Children(I);
            // The inner try confines a bad stream to its own entry, so the walk goes on to the
            // next one. An exception from opening the file or from Children reaches the outer
            // handler and ends the walk.
            try {
                if (File.Entries()[I].Type == qv::TCompoundEntryType::Stream) File.ReadStream(I);
            } catch (const qv::Exception&) {
            }
        }
        File.HasStream("WordDocument");
    } catch (const qv::Exception&) {
    }
    return 0;
}
