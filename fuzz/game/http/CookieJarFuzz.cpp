// The cookie jar under any Set-Cookie and Set-Cookie2 values, stored from a few hosts and paths
// at moving times. Whatever they say: the Cookie header holds no control byte and no cookie
// without its name, the jar stays within its bound, and a cookie set by a.example or its
// subdomain never goes to a host outside that domain (a top-level one, a look-alike, an
// address), nor one set by an address to another host.
#include "game/http/CookieJar.h"
#include "game/http/HttpLimits.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using orbelin::http::CookieJar;

namespace {

// The hosts that set cookies, and those that must never see them.
const char* const kSetters[] = {"a.example", "b.a.example", "A.Example", "10.0.0.1"};
const char* const kOutsiders[] = {"example", "xa.example", "a.example.evil", "evil",
                                  "0.0.1",   "x.0.0.1",    "10.0.0.2"};
const char* const kTargets[] = {"/", "/x/y", "/x/y/z?q=1", "/xy", "", "/stav?id=1&a=/b"};

void checkHeader(const std::string& header) {
    for (char c : header) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127)
            __builtin_trap();
    }
    // name=value pairs joined by "; ": none starts with "=" (a cookie without its name).
    for (std::size_t at = 0; at < header.size();) {
        std::size_t end = header.find("; ", at);
        if (end == std::string::npos)
            end = header.size();
        if (header[at] == '=' || header.find('=', at) >= end)
            __builtin_trap();
        at = end + 2;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CookieJar jar;
    std::int64_t now = 1'700'000'000;
    std::size_t i = 0;
    while (i + 3 <= size) {
        const std::uint8_t op = data[i];
        const std::uint8_t where = data[i + 1];
        const std::size_t n = std::min<std::size_t>(data[i + 2], size - i - 3);
        const std::string_view value(reinterpret_cast<const char*>(data + i + 3), n);
        i += 3 + n;
        now += (op >> 4) * 37; // from no time to nearly ten minutes on
        const char* setter = kSetters[where % 4];
        const char* target = kTargets[(where >> 2) % 6];
        if (op % 2 == 0)
            jar.store(value, op & 2, setter, target, now);
        if (jar.size() > orbelin::http::kMaxCookies)
            __builtin_trap();
        for (const char* host : kSetters)
            checkHeader(jar.cookieHeader(host, target, now));
    }
    for (const char* host : kOutsiders)
        for (const char* target : kTargets)
            if (!jar.cookieHeader(host, target, now).empty())
                __builtin_trap();
    return 0;
}
