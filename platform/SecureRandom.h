#pragma once
// Random bytes from the operating system's generator, for keys and salts.
#include <cstddef>

namespace qv {

// Fills the buffer; raises Exception when the generator cannot be read (which on
// Linux only happens before the kernel's pool is first seeded, and then it waits).
void GetSecureRandomBytes(void* Buffer, size_t Count);

// Overwrites memory that held a secret so that the compiler cannot drop the writes.
void WipeSecret(void* Buffer, size_t Count);

} // namespace qv
