// An encrypted document opened as the reader does: recognised, its password
// checked, and deciphered when the check passes.
#include "foundation/Encrypt.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (!qv::IsEncryptedDocument(Data, Size)) return 0;
    if (qv::CheckDocumentPassword(Data, Size, "password")) qv::DecryptDocument(Data, Size, "password");
    return 0;
}
