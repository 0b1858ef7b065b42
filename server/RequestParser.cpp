#include "server/RequestParser.h"

#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <functional>
#include <utility>

#include "game/http/HttpText.h"

namespace orbelin::server {

using http::equalsNoCase;
using http::trimBlanks;

namespace beasthttp = boost::beast::http;
using boost::beast::error_code;

namespace {

std::string_view view(boost::beast::string_view s) {
    return {s.data(), s.size()};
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
    bool transferEncoding = false;
    std::size_t codings = 0; // transfer codings named, over all lines
    std::size_t chunked = 0; // how many of them are chunked
    bool chunkedLast = false;
    bool chunkedParameters = false;
};

struct Refusal {
    int status = 0; // not 0: refused with this status and reason, and the connection closed
    std::string_view reason;
};

// Where a request ends, beyond what the HTTP parser checks itself: the one place that decides
// it. Where two readers of the same bytes (a proxy in front and this server) could place the
// end differently, the request is refused and its connection closed, so that nothing after it
// is read as a request of its own. The parser has already refused lengths that are not
// decimal numbers and a Transfer-Encoding that follows a Content-Length.
Refusal decideFraming(const FramingHeaders& h, std::uint64_t length) {
    if (h.transferEncoding) {
        // HTTP/1.0 knows no transfer codings: a 1.0 proxy would go by Content-Length or none.
        if (h.http10)
            return {400, "bad request: Transfer-Encoding in an HTTP/1.0 request"};
        // One reader would follow the one header, another the other.
        if (h.lengthValues > 0)
            return {400, "bad request: Transfer-Encoding and Content-Length"};
        // Without chunked last, once, the body runs to the end of the connection: a request
        // cannot be framed that way.
        if (!h.chunkedLast || h.chunked != 1 || h.chunkedParameters)
            return {400, "bad request: Transfer-Encoding does not end in chunked"};
        // Framed, but coded in a way this server does not understand.
        if (h.codings > 1)
            return {501, "only the chunked transfer coding is understood"};
        return {};
    }
    // The same length twice is legal but is where readers come to disagree: once, or none.
    if (h.lengthValues > 1)
        return {400, "bad request: more than one Content-Length"};
    if (length > 0)
        return {413, "requests carry no body"};
    return {};
}

// The refusal for an error of the parser's own.
Refusal refusalFor(const error_code& ec) {
    using E = beasthttp::error;
    if (ec == E::header_limit)
        return {431, "request header too large"};
    if (ec == E::body_limit)
        return {413, "requests carry no body"};
    if (ec == E::bad_method || ec == E::bad_target || ec == E::bad_version)
        return {400, "bad request: not a request line of HTTP/1.0 or HTTP/1.1"};
    if (ec == E::bad_field)
        return {400, "bad request: bad header line"};
    if (ec == E::bad_value)
        return {400, "bad request: a control character in a header value"};
    if (ec == E::bad_line_ending)
        return {400, "bad request: a line not ended by CR LF"};
    if (ec == E::bad_content_length || ec == E::multiple_content_length)
        return {400, "bad request: Content-Length is not one decimal number"};
    if (ec == E::bad_transfer_encoding)
        return {400, "bad request: Transfer-Encoding and Content-Length, or chunked twice"};
    if (ec == E::bad_chunk || ec == E::bad_chunk_extension)
        return {400, "bad request: a chunk size that is not hexadecimal"};
    return {400, "bad request"};
}

// Beast's parser over the caller's bytes: the callbacks keep views of the parts (or refuse),
// and count what the framing rules above need. Nothing is allocated.
class Reader final : public beasthttp::basic_parser<true> {
public:
    Reader(std::string_view bytes, ParsedRequest& request) : bytes_(bytes), request_(request) {
        request_.cookies.clear();
        request_.origin = {};
        request_.ifNoneMatch = {};
        request_.acceptEncoding.clear();
    }

    Refusal refusal;
    FramingHeaders framing;
    bool closeAsked = false;

private:
    using string_view = boost::beast::string_view;

    // Ends the parse with this refusal; the error itself is not looked at.
    void refuse(Refusal r, error_code& ec) {
        refusal = r;
        ec = beasthttp::error::bad_value;
    }

    void on_request_impl(beasthttp::verb, string_view method, string_view target, int version,
                         error_code&) override {
        request_.method = view(method);
        request_.target = view(target);
        framing.http10 = version == 10;
    }

    void on_response_impl(int, string_view, int, error_code&) override {}

    void on_field_impl(beasthttp::field f, string_view name, string_view value,
                       error_code& ec) override {
        // An old-style continuation: refused rather than joined, so that no header means one
        // thing here and another to a proxy. The parser joins it into a room of its own, or
        // (after an empty first line) gives the rest: either way the value does not follow its
        // name on the line.
        const std::string_view v = view(value);
        const char* nameEnd = name.data() + name.size();
        const std::less<const char*> before;
        if (before(v.data(), nameEnd) || before(bytes_.data() + bytes_.size(), v.data()) ||
            std::string_view(nameEnd, static_cast<std::size_t>(v.data() - nameEnd)).find('\n') !=
                std::string_view::npos)
            return refuse({400, "bad request: a folded header line"}, ec);
        if (is_header_done())
            return; // a trailer line: nothing in it is used
        switch (f) {
        case beasthttp::field::cookie:
            if (!request_.cookies.empty())
                request_.cookies += "; ";
            request_.cookies += v;
            break;
        case beasthttp::field::origin:
            if (!std::exchange(origin_, true))
                request_.origin = v;
            break;
        case beasthttp::field::accept_encoding:
            if (!request_.acceptEncoding.empty())
                request_.acceptEncoding += ", ";
            request_.acceptEncoding += v;
            break;
        case beasthttp::field::if_none_match:
            if (!std::exchange(ifNoneMatch_, true))
                request_.ifNoneMatch = v;
            break;
        case beasthttp::field::content_length: {
            std::size_t values = 0;
            forEachElement(v, [&](std::string_view) { ++values; });
            framing.lengthValues += values;
            break;
        }
        case beasthttp::field::connection:
            // "close" ends the connection whatever else the list holds, in 1.0 as in 1.1.
            forEachElement(v, [&](std::string_view option) {
                closeAsked = closeAsked || equalsNoCase(option, "close");
            });
            break;
        case beasthttp::field::transfer_encoding:
            framing.transferEncoding = true;
            forEachElement(v, [&](std::string_view coding) {
                const auto semi = coding.find(';');
                const bool chunked = equalsNoCase(trimBlanks(coding.substr(0, semi)), "chunked");
                ++framing.codings;
                framing.chunked += chunked ? 1 : 0;
                framing.chunkedParameters =
                    framing.chunkedParameters || (chunked && semi != std::string_view::npos);
                framing.chunkedLast = chunked;
            });
            break;
        default:
            break;
        }
    }

    void on_header_impl(error_code& ec) override {
        const Refusal r = decideFraming(framing, content_length().value_or(0));
        if (r.status)
            return refuse(r, ec);
    }

    void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}

    std::size_t on_body_impl(string_view body, error_code&) override {
        return body.size(); // not reached: a length above zero is refused
    }

    // Only the last chunk may come.
    void on_chunk_header_impl(std::uint64_t size, string_view, error_code& ec) override {
        if (size > 0)
            refuse({413, "requests carry no body"}, ec);
    }

    std::size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code&) override {
        return body.size(); // not reached
    }

    void on_finish_impl(error_code&) override {}

    std::string_view bytes_;
    ParsedRequest& request_;
    bool origin_ = false;
    bool ifNoneMatch_ = false;
};

// A line ended by LF alone anywhere in bytes.
bool hasBareLf(std::string_view bytes) {
    for (std::size_t lf = bytes.find('\n'); lf != std::string_view::npos;
         lf = bytes.find('\n', lf + 1))
        if (lf == 0 || bytes[lf - 1] != '\r')
            return true;
    return false;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

ParseResult refuse(Refusal r) {
    return {ParseResult::Refused, 0, r.status, r.reason};
}

} // namespace

ParseResult parseRequest(std::string_view bytes, std::size_t maxHeadBytes, ParsedRequest& request) {
    Reader reader(bytes, request);
    reader.header_limit(static_cast<std::uint32_t>(maxHeadBytes));
    // The head first (the parser stops after it), then the last chunk and its trailer lines.
    error_code ec;
    std::size_t used = reader.put(boost::asio::const_buffer(bytes.data(), bytes.size()), ec);
    const std::size_t head = used;
    if (!ec && !reader.is_done()) {
        reader.eager(true);
        used += reader.put(boost::asio::const_buffer(bytes.data() + used, bytes.size() - used), ec);
    }
    if (ec == beasthttp::error::need_more) {
        // The parser waits for a CR that may never come, and limits the head alone.
        if (hasBareLf(bytes))
            return refuse({400, "bad request: a line ends in a bare LF"});
        if (bytes.size() > maxHeadBytes)
            return refuse({431, "request header too large"});
        return {};
    }
    if (reader.refusal.status)
        return refuse(reader.refusal);
    if (ec) {
        // A chunk size too long for 64 bits is hexadecimal all the same: a body too large.
        if (ec == beasthttp::error::bad_chunk && reader.is_header_done()) {
            std::size_t digits = head;
            while (digits < bytes.size() && bytes[digits] == '0')
                ++digits;
            const std::size_t first = digits;
            while (digits < bytes.size() && isHexDigit(bytes[digits]))
                ++digits;
            if (digits - first > 16)
                return refuse({413, "requests carry no body"});
        }
        return refuse(refusalFor(ec));
    }
    if (used > maxHeadBytes)
        return refuse({431, "request header too large"});
    request.keepAlive = reader.keep_alive() && !reader.closeAsked;
    return {ParseResult::Done, used, 0, {}};
}

} // namespace orbelin::server
