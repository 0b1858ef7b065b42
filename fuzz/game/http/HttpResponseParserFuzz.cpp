// The reply parser fed arbitrary bytes: whole, and in pieces of sizes that the input itself
// chooses, each followed by the close, the timeout or nothing. The outcome must be the same
// whatever the pieces, the body never beyond its limit, and a success only a whole 2xx reply.
// The cookies it sets go through the cookie jar, whose Cookie header must never hold a control
// byte.
#include "game/http/CookieJar.h"
#include "game/http/HttpLimits.h"
#include "game/http/HttpResponseParser.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

using orbelin::http::HttpResponseParser;
using orbelin::http::Progress;

namespace {

struct Outcome {
    bool done;
    bool ok;
    std::string text;
    bool keepOpen;
    bool headComplete;
    std::size_t cookies;
    bool operator==(const Outcome&) const = default;
};

Outcome run(std::string_view bytes, const std::uint8_t* sizes, std::size_t sizeCount, int end) {
    HttpResponseParser p;
    Progress progress = Progress::NeedMore;
    std::size_t at = 0, k = 0;
    while (at < bytes.size()) {
        std::size_t n = bytes.size() - at;
        if (sizeCount > 0) {
            n = std::min<std::size_t>(n, std::size_t{sizes[k % sizeCount]} % 64 + 1);
            ++k;
        }
        // Each piece in a buffer of its own exact size: an over-read shows under ASan.
        auto piece = std::make_unique<char[]>(n);
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + n), piece.get());
        progress = p.feed(std::string_view(piece.get(), n));
        at += n;
    }
    if (end == 1)
        progress = p.close();
    else if (end == 2)
        progress = p.timeout();
    if (p.result().ok && p.result().text.size() > orbelin::http::kMaxBodyBytes)
        __builtin_trap();
    // Success only for a complete reply whose final status is 2xx and that names no Location.
    if (p.result().ok && (progress != Progress::Done || !p.headComplete() ||
                          p.head().status < 200 || p.head().status > 299 || p.head().location))
        __builtin_trap();
    if (sizeCount == 0 && p.headComplete()) {
        orbelin::http::CookieJar jar;
        for (const auto& line : p.head().cookies)
            jar.store(line.value, line.version2, "a.example", "/x/y", 1000);
        for (const char* host : {"a.example", "b.a.example"}) {
            for (char c : jar.cookieHeader(host, "/x/y/z", 1001)) {
                if (static_cast<unsigned char>(c) < 32 || c == 127)
                    __builtin_trap();
            }
        }
    }
    return {progress == Progress::Done, p.result().ok,    p.result().text,
            p.result().keepOpen,        p.headComplete(), p.head().cookies.size()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks the end and how many of the next bytes give piece sizes.
    if (size < 1)
        return 0;
    const int end = data[0] % 3;
    const std::size_t sizeCount = std::min<std::size_t>((data[0] >> 2) % 16, size - 1);
    const std::uint8_t* sizes = data + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1 + sizeCount),
                                 size - 1 - sizeCount);
    const Outcome whole = run(bytes, nullptr, 0, end);
    const Outcome pieces = run(bytes, sizes, sizeCount, end);
    static const std::uint8_t one = 0;
    const Outcome bytewise = run(bytes, &one, 1, end);
    if (!(whole == pieces) || !(whole == bytewise))
        __builtin_trap();
    return 0;
}
