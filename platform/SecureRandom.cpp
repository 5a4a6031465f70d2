/*
 * Fills buffers from getrandom and wipes them with explicit_bzero.
 */
#include "platform/SecureRandom.h"

#include "platform/Exception.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/random.h>

namespace qv {

void GetSecureRandomBytes(void* Buffer, size_t Count) {
    auto* P = static_cast<unsigned char*>(Buffer);
    while (Count > 0) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from where it stopped until Count is used up.
        ssize_t N = ::getrandom(P, Count, 0);
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) throw Exception(std::string("Cannot read the system's random generator: ") + std::strerror(errno));
        P += N;
        Count -= size_t(N);
    }
}

void WipeSecret(void* Buffer, size_t Count) {
    if (Buffer && Count) ::explicit_bzero(Buffer, Count);
}

} // namespace qv
