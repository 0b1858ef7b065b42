// Reading one HTTP/1.1 request from the bytes a connection has received so far, with no I/O:
// "need more", a request (and how many bytes it took), or a refusal with its status. Boost.Beast's
// parser reads the bytes; the parts are views into them. A game request has no body; the framing
// rules that decide where a request ends, stricter than Beast's, live in one function here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orbelin::server {

struct ParsedRequest {
    std::string_view method;
    std::string_view target;
    bool keepAlive = true;
    std::string cookies;     // the Cookie lines' values joined with "; " (kept, to reuse its room)
    std::string_view origin; // the first Origin line's value, or empty
    std::string_view ifNoneMatch; // the first If-None-Match line's value, or empty
    std::string acceptEncoding;   // the Accept-Encoding lines' values joined with ", "
};

struct ParseResult {
    enum Status { NeedMore, Done, Refused } status = NeedMore;
    std::size_t used = 0;    // Done: the request's bytes, head and (empty) body
    int refusal = 0;         // Refused: the reply's status; the connection is then closed
    std::string_view reason; // Refused: one line for the reply
};

// Reads the request at the start of bytes into request. Request line and header lines
// together may take maxHeadBytes at most (431 beyond). The same bytes give the same result
// however many of them arrive at once: a call with more of them starts again from the start.
ParseResult parseRequest(std::string_view bytes, std::size_t maxHeadBytes, ParsedRequest& request);

} // namespace orbelin::server
