// An address book's bytes: read, normalised, written and read back.
#include "printing/AddressBook.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
    qv::TAddressList List;
    qv::ReadAddressBookText(Bytes, List);
    qv::TAddressList Again;
    qv::ReadAddressBookText(qv::AddressBookText(List), Again);
    for (const qv::TEnvAddress& E : List) (void)qv::AddressBaseTitle(E.Title);
    return 0;
}
