// Any bytes as what a connection has received: the request reader, then the page's files and the
// games, as the server answers a request. The reader must say the same of every shorter piece
// ("need more", or the same request), keep its parts within the bytes and free of line breaks,
// and the reply built from them must be one well-formed head whose Content-Length is the body's.
// In the bytes, "@I" and "@T" stand for the id and the token of a game started first, so that
// state requests reach the flight too.
#include "server/CrossOrigin.h"
#include "server/GameService.h"
#include "server/HttpReply.h"
#include "server/RequestParser.h"
#include "server/RequestParts.h"
#include "server/WebAssets.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

using namespace orbelin::server;

namespace {

constexpr WebFile kFiles[] = {
    {"/index.html", "text/html", "\"i1\"", "<p>page</p>"},
    {"/orbelin.js", "text/javascript", "\"j2\"", "js"},
};

bool within(std::string_view part, std::string_view bytes) {
    return part.empty() || (part.data() >= bytes.data() &&
                            part.data() + part.size() <= bytes.data() + bytes.size());
}

bool hasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

bool hasControlOrSpace(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b <= 32 || b == 127;
    });
}

struct Read {
    ParseResult result;
    ParsedRequest request;
};

// Reads the first n bytes from a buffer of exactly that size: an over-read shows under ASan.
Read readPrefix(std::string_view bytes, std::size_t n, std::size_t limit,
                std::unique_ptr<char[]>& keep) {
    keep = std::make_unique<char[]>(std::max<std::size_t>(n, 1));
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), keep.get());
    Read r;
    r.result = parseRequest(std::string_view(keep.get(), n), limit, r.request);
    return r;
}

bool sameRequest(const Read& a, const Read& b) {
    return a.result.used == b.result.used && a.request.method == b.request.method &&
           a.request.target == b.request.target && a.request.keepAlive == b.request.keepAlive &&
           a.request.cookies == b.request.cookies && a.request.origin == b.request.origin &&
           a.request.ifNoneMatch == b.request.ifNoneMatch;
}

// The reply's bytes: a status line, header lines of no control byte but a tab, the empty line,
// and exactly Content-Length bytes of body (none for a 304).
void checkReply(const std::string& wire) {
    const std::size_t headEnd = wire.find("\r\n\r\n");
    if (headEnd == std::string::npos || wire.compare(0, 9, "HTTP/1.1 ") != 0)
        __builtin_trap();
    const std::string_view head(wire.data(), headEnd + 2);
    std::size_t length = 0;
    bool haveLength = false;
    for (std::size_t at = 0; at < head.size();) {
        const std::size_t crlf = head.find("\r\n", at);
        const std::string_view line = head.substr(at, crlf - at);
        for (char c : line) {
            const auto b = static_cast<unsigned char>(c);
            if ((b < 32 && c != '\t') || b == 127)
                __builtin_trap();
        }
        if (line.starts_with("Content-Length: ")) {
            const std::string_view v = line.substr(16);
            if (haveLength ||
                std::from_chars(v.data(), v.data() + v.size(), length).ptr != v.data() + v.size())
                __builtin_trap();
            haveLength = true;
        }
        at = crlf + 2;
    }
    const std::size_t body = wire.size() - headEnd - 4;
    const bool notModified = wire.compare(9, 4, "304 ") == 0;
    if (notModified ? body != 0 || haveLength : !haveLength || body != length)
        __builtin_trap();
}

// The bytes with @I and @T replaced by the game's id and token.
std::string withGame(std::string_view bytes, std::string_view id, std::string_view token) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '@' && i + 1 < bytes.size() &&
            (bytes[i + 1] == 'I' || bytes[i + 1] == 'T')) {
            out += bytes[i + 1] == 'I' ? id : token;
            ++i;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // The first byte picks the head limit (256 to 8416 bytes), the second the clock.
    const std::size_t limit = 256 + std::size_t{data[0]} * 32;
    GameConfig config;
    config.clock = data[1] % 2 ? ClockMode::Step : ClockMode::Real;
    config.seed = 1;
    config.maxGames = 4;
    GameService games(config, nullptr);
    const HttpReply started = games.start(0);
    const std::string_view startBody(started.body);
    const std::string id(startBody.substr(0, startBody.find('\r')));
    const std::string_view cookie(started.setCookie);
    const std::size_t eq = cookie.find('=');
    const std::string token(cookie.substr(eq + 1, cookie.find(';') - eq - 1));

    const std::string text =
        withGame(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2), id, token);
    std::unique_ptr<char[]> wholeBytes;
    const Read whole = readPrefix(text, text.size(), limit, wholeBytes);
    const std::string_view bytes(wholeBytes.get(), text.size());

    // Shorter pieces: at a few places spread over the bytes, and right around the request's end.
    for (std::size_t k = 0; k <= 16; ++k) {
        std::size_t n = text.size() * k / 16;
        if (k == 15 && whole.result.used > 0)
            n = whole.result.used - 1;
        if (k == 16)
            n = whole.result.used;
        if (n >= text.size())
            continue;
        std::unique_ptr<char[]> keep;
        const Read piece = readPrefix(text, n, limit, keep);
        switch (piece.result.status) {
        case ParseResult::NeedMore:
            if (whole.result.status == ParseResult::Done && n >= whole.result.used)
                __builtin_trap(); // the whole request was there
            break;
        case ParseResult::Done:
            if (whole.result.status != ParseResult::Done || !sameRequest(piece, whole))
                __builtin_trap();
            break;
        case ParseResult::Refused:
            if (whole.result.status != ParseResult::Refused)
                __builtin_trap();
            break;
        }
    }

    std::string wire;
    if (whole.result.status == ParseResult::Refused) {
        if (whole.result.refusal < 400 || whole.result.refusal > 599)
            __builtin_trap();
        serializeReply(textReply(whole.result.refusal, whole.result.reason), false, wire);
        checkReply(wire);
        return 0;
    }
    if (whole.result.status == ParseResult::NeedMore)
        return 0;
    const ParsedRequest& r = whole.request;
    if (whole.result.used == 0 || whole.result.used > bytes.size() || whole.result.used > limit ||
        !within(r.method, bytes) || !within(r.target, bytes) || !within(r.origin, bytes) ||
        !within(r.ifNoneMatch, bytes) || r.method.empty() || r.target.empty() ||
        hasControlOrSpace(r.method) || hasControlOrSpace(r.target) || hasLineBreak(r.cookies) ||
        hasLineBreak(r.origin) || hasLineBreak(r.ifNoneMatch))
        __builtin_trap();

    // The state query alone: accepted only with the four keys, each once.
    const std::size_t q = r.target.find('?');
    if (q != std::string_view::npos) {
        const std::string_view query = r.target.substr(q + 1);
        const StavQueryResult parsed = parseStavQuery(query);
        if (parsed.query.has_value() == !parsed.error.empty() ||
            (parsed.query && std::count(query.begin(), query.end(), '&') != 3) ||
            hasLineBreak(parsed.error))
            __builtin_trap();
    }

    std::optional<HttpReply> page = webFileReply(kFiles, r.method, r.target, r.ifNoneMatch);
    const HttpReply reply = page ? *page : games.handle(r.method, r.target, r.cookies, 1'000'000);
    serializeReply(reply, r.keepAlive, wire, crossOriginHeaders(r.target, r.origin));
    checkReply(wire);
    return 0;
}
