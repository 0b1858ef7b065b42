#include "server/SecureRandom.h"

#ifdef _WIN32
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

#include <algorithm>
#include <climits>
#include <random>

namespace orbelin::server {

namespace {

// Only where the system's generator cannot be used: the library's device, byte by byte.
void fromRandomDevice(unsigned char* p, std::size_t n) {
    thread_local std::random_device device;
    for (; n > 0; --n)
        *p++ = static_cast<unsigned char>(device());
}

} // namespace

void secureRandom(void* out, std::size_t n) {
    auto* p = static_cast<unsigned char*>(out);
#ifdef _WIN32
    while (n > 0) {
        const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(n, ULONG_MAX));
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, p, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            fromRandomDevice(p, n);
            return;
        }
        p += chunk;
        n -= chunk;
    }
#else
    while (n > 0) {
        const ssize_t got = ::getrandom(p, n, 0);
        if (got <= 0) {
            fromRandomDevice(p, n); // very old kernels have no getrandom
            return;
        }
        p += got;
        n -= static_cast<std::size_t>(got);
    }
#endif
}

} // namespace orbelin::server
