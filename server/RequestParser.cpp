#include "server/RequestParser.h"

#include <array>
#include <utility>

#include "game/http/HttpText.h"

namespace orbelin::server {

using http::equalsNoCase;
using http::isBlank;
using http::trimBlanks;

namespace {

// tchar of RFC 9110: the characters of a method, a header name and a transfer coding.
constexpr std::array<bool, 256> kTokenChars = [] {
    std::array<bool, 256> t{};
    for (unsigned c = '0'; c <= '9'; ++c)
        t[c] = true;
    for (unsigned c = 'a'; c <= 'z'; ++c)
        t[c] = t[c - 'a' + 'A'] = true;
    for (char c : std::string_view("!#$%&'*+-.^_`|~"))
        t[static_cast<unsigned char>(c)] = true;
    return t;
}();

bool allOf(const std::array<bool, 256>& table, std::string_view s);

bool isToken(std::string_view s) {
    return !s.empty() && allOf(kTokenChars, s);
}

// Visible characters, blanks and bytes above 127: no control character but the tab.
constexpr std::array<bool, 256> kValueChars = [] {
    std::array<bool, 256> t{};
    for (unsigned c = 0x20; c < 0x100; ++c)
        t[c] = c != 0x7f;
    t['\t'] = true;
    return t;
}();

// A request target: visible characters, no blank, nothing above 127.
constexpr std::array<bool, 256> kTargetChars = [] {
    std::array<bool, 256> t{};
    for (unsigned c = 0x21; c < 0x7f; ++c)
        t[c] = true;
    return t;
}();

bool allOf(const std::array<bool, 256>& table, std::string_view s) {
    bool ok = true;
    for (char c : s)
        ok &= table[static_cast<unsigned char>(c)]; // no branch per character
    return ok;
}

bool isFieldValue(std::string_view s) {
    return allOf(kValueChars, s);
}

bool isTarget(std::string_view s) {
    return !s.empty() && allOf(kTargetChars, s);
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Calls f with each element of a comma-separated list, blanks trimmed, empty ones left out.
template <class F> void forEachElement(std::string_view list, F&& f) {
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string_view element = trimBlanks(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        if (!element.empty())
            f(element);
    }
}

// What the header lines said about where the request ends.
struct FramingHeaders {
    bool http10 = false;
    std::size_t lengthValues = 0; // Content-Length values, over all its lines and lists
    std::string_view length;      // the first one
    bool transferEncoding = false;
    std::size_t codings = 0; // transfer codings named, over all lines
    std::size_t chunked = 0; // how many of them are chunked
    bool chunkedLast = false;
    bool chunkedParameters = false;
};

enum class Body { None, Chunked };

struct Framing {
    Body body = Body::None;
    int refusal = 0; // not 0: refused with this status and reason, and the connection closed
    std::string_view reason;
};

// Where a request ends: the one place that decides it. Where two readers of the same bytes
// (a proxy in front and this server) could place the end differently, the request is refused
// and its connection closed, so that nothing after it is read as a request of its own.
Framing decideFraming(const FramingHeaders& h) {
    if (h.transferEncoding) {
        // HTTP/1.0 knows no transfer codings: a 1.0 proxy would go by Content-Length or none.
        if (h.http10)
            return {Body::None, 400, "bad request: Transfer-Encoding in an HTTP/1.0 request"};
        // One reader would follow the one header, another the other.
        if (h.lengthValues > 0)
            return {Body::None, 400, "bad request: Transfer-Encoding and Content-Length"};
        // Without chunked last, once, the body runs to the end of the connection: a request
        // cannot be framed that way.
        if (!h.chunkedLast || h.chunked != 1 || h.chunkedParameters)
            return {Body::None, 400, "bad request: Transfer-Encoding does not end in chunked"};
        // Framed, but coded in a way this server does not understand.
        if (h.codings > 1)
            return {Body::None, 501, "only the chunked transfer coding is understood"};
        return {Body::Chunked, 0, {}};
    }
    if (h.lengthValues == 0)
        return {Body::None, 0, {}};
    // The same length twice is legal but is where readers come to disagree: once, or none.
    if (h.lengthValues > 1)
        return {Body::None, 400, "bad request: more than one Content-Length"};
    // Decimal digits only: no sign, no blank inside, not beyond 64 bits.
    if (h.length.empty() || h.length.size() > 19 ||
        h.length.find_first_not_of("0123456789") != std::string_view::npos)
        return {Body::None, 400, "bad request: Content-Length is not a decimal number"};
    if (h.length.find_first_not_of('0') != std::string_view::npos)
        return {Body::None, 413, "requests carry no body"};
    return {Body::None, 0, {}};
}

class Reader {
public:
    Reader(std::string_view bytes, std::size_t maxHeadBytes)
        : bytes_(bytes), maxHeadBytes_(maxHeadBytes) {}

    // The next line without its CR LF: Done, NeedMore, or Refused for a bare LF.
    ParseResult::Status line(std::string_view& out) {
        const auto lf = bytes_.find('\n', pos_);
        if (lf == std::string_view::npos)
            return ParseResult::NeedMore;
        if (lf == pos_ || bytes_[lf - 1] != '\r')
            return ParseResult::Refused;
        out = bytes_.substr(pos_, lf - 1 - pos_);
        pos_ = lf + 1;
        return ParseResult::Done;
    }

    // The result for a line that is not all there, or not well ended.
    ParseResult unfinished(ParseResult::Status s) const {
        if (s == ParseResult::Refused)
            return refuse(400, "bad request: a line ends in a bare LF");
        if (bytes_.size() > maxHeadBytes_)
            return refuse(431, "request header too large");
        return {};
    }

    std::size_t pos() const { return pos_; }

    static ParseResult refuse(int status, std::string_view reason) {
        return {ParseResult::Refused, 0, status, reason};
    }

private:
    std::string_view bytes_;
    std::size_t maxHeadBytes_;
    std::size_t pos_ = 0;
};

// A header (or trailer) line: its name and its value, blanks trimmed; false when it is not one.
bool splitField(std::string_view line, std::string_view& name, std::string_view& value) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    name = line.substr(0, colon); // a blank before the colon makes it no token
    value = trimBlanks(line.substr(colon + 1));
    return isToken(name) && isFieldValue(value);
}

} // namespace

ParseResult parseRequest(std::string_view bytes, std::size_t maxHeadBytes, ParsedRequest& request) {
    Reader in(bytes, maxHeadBytes);
    std::string_view line;
    if (const auto s = in.line(line); s != ParseResult::Done)
        return in.unfinished(s);

    // The request line: method, target and version, one space apart.
    const auto sp1 = line.find(' ');
    const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos)
        return Reader::refuse(400, "bad request: not a request line");
    request.method = line.substr(0, sp1);
    request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = line.substr(sp2 + 1);
    if (!isToken(request.method))
        return Reader::refuse(400, "bad request: bad method");
    if (!isTarget(request.target))
        return Reader::refuse(400, "bad request: bad target");
    FramingHeaders framing;
    if (version == "HTTP/1.0")
        framing.http10 = true;
    else if (version != "HTTP/1.1")
        return Reader::refuse(400, "bad request: not HTTP/1.0 or HTTP/1.1");

    bool close = false;
    bool keepAlive = false;
    request.cookies.clear();
    request.origin = {};
    request.ifNoneMatch = {};
    bool origin = false;
    bool ifNoneMatch = false;
    for (;;) {
        if (const auto s = in.line(line); s != ParseResult::Done)
            return in.unfinished(s);
        if (line.empty())
            break;
        // An old-style continuation: refused rather than joined, so that no header means one
        // thing here and another to a proxy.
        if (isBlank(line.front()))
            return Reader::refuse(400, "bad request: a folded header line");
        std::string_view name;
        std::string_view value;
        if (!splitField(line, name, value))
            return Reader::refuse(400, "bad request: bad header line");
        if (equalsNoCase(name, "cookie")) {
            if (!request.cookies.empty())
                request.cookies += "; ";
            request.cookies += value;
        } else if (equalsNoCase(name, "origin")) {
            if (!std::exchange(origin, true))
                request.origin = value;
        } else if (equalsNoCase(name, "if-none-match")) {
            if (!std::exchange(ifNoneMatch, true))
                request.ifNoneMatch = value;
        } else if (equalsNoCase(name, "connection")) {
            forEachElement(value, [&](std::string_view option) {
                close = close || equalsNoCase(option, "close");
                keepAlive = keepAlive || equalsNoCase(option, "keep-alive");
            });
        } else if (equalsNoCase(name, "content-length")) {
            if (framing.lengthValues == 0)
                framing.length = value;
            std::size_t values = 0;
            forEachElement(value, [&](std::string_view) { ++values; });
            framing.lengthValues += values > 0 ? values : 1; // an empty line counts too
        } else if (equalsNoCase(name, "transfer-encoding")) {
            framing.transferEncoding = true;
            forEachElement(value, [&](std::string_view coding) {
                const auto semi = coding.find(';');
                const bool chunked = equalsNoCase(trimBlanks(coding.substr(0, semi)), "chunked");
                ++framing.codings;
                framing.chunked += chunked ? 1 : 0;
                framing.chunkedParameters =
                    framing.chunkedParameters || (chunked && semi != std::string_view::npos);
                framing.chunkedLast = chunked;
            });
        }
    }
    if (in.pos() > maxHeadBytes)
        return Reader::refuse(431, "request header too large");
    request.keepAlive = !close && (!framing.http10 || keepAlive);

    const Framing f = decideFraming(framing);
    if (f.refusal)
        return Reader::refuse(f.refusal, f.reason);
    if (f.body == Body::Chunked) {
        // Only the last chunk may come: its size (zeros), extensions, then trailer lines.
        if (const auto s = in.line(line); s != ParseResult::Done)
            return in.unfinished(s);
        std::size_t digits = 0;
        while (digits < line.size() && isHexDigit(line[digits]))
            ++digits;
        const std::string_view rest = trimBlanks(line.substr(digits));
        if (digits == 0 || (!rest.empty() && rest.front() != ';'))
            return Reader::refuse(400, "bad request: a chunk size that is not hexadecimal");
        if (line.substr(0, digits).find_first_not_of('0') != std::string_view::npos)
            return Reader::refuse(413, "requests carry no body");
        for (;;) {
            if (const auto s = in.line(line); s != ParseResult::Done)
                return in.unfinished(s);
            if (line.empty())
                break;
            std::string_view name;
            std::string_view value;
            if (isBlank(line.front()) || !splitField(line, name, value))
                return Reader::refuse(400, "bad request: bad trailer line");
        }
        if (in.pos() > maxHeadBytes)
            return Reader::refuse(431, "request header too large");
    }
    return {ParseResult::Done, in.pos(), 0, {}};
}

} // namespace orbelin::server
