/*
 * Turns a reply held in memory into the bytes of an HTTP/1.1 response, and builds short text
 * replies. The head is appended piece by piece to the caller's string, which keeps what it already
 * held. Header lines passed in are copied as they stand, so each must bring its own CR LF, and the
 * blank line that ends the head comes after all of them.
 */
#include "server/HttpReply.h"

#include <charconv>

namespace orbelin::server {

std::string_view reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return "Unknown";
    }
}

void serializeReply(const HttpReply& reply, bool keepAlive, std::string& out,
                    std::string_view moreHeaders, bool withBody) {
    // Room for any 64-bit number in decimal (at most 20 digits), so the to_chars results need no
    // error check.
    char num[24];
    std::to_chars_result r{};
    // Must yield the same bytes as the general way below: both stop right after "Content-Length:
    // ", and the number is added further down.
    if (reply.status == 200 && reply.contentType == "text/plain") {
        // Nearly every reply begins so: in one piece.
        out += "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: ";
    } else {
        out += "HTTP/1.1 ";
        r = std::to_chars(num, num + sizeof num, reply.status);
        out.append(num, r.ptr);
        out += ' ';
        out += reasonPhrase(reply.status);
        out += "\r\n";
        if (reply.status != 304) {
            out += "Content-Type: ";
            out += reply.contentType;
            out += "\r\nContent-Length: ";
        }
    }
    if (reply.status != 304) {
        r = std::to_chars(num, num + sizeof num, reply.body.size());
        out.append(num, r.ptr);
        out += "\r\n";
    }
    if (!reply.setCookie.empty()) {
        out += "Set-Cookie: ";
        out += reply.setCookie;
        out += "\r\n";
    }
    if (reply.allowGet)
        out += "Allow: GET, HEAD\r\n";
    out += reply.headers;
    out += moreHeaders;
    if (!keepAlive)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (withBody)
        out += reply.body;
}

HttpReply textReply(int status, std::string_view text) {
    HttpReply reply;
    reply.status = status;
    // Two more for the CR LF, which Content-Length then counts: "no" gives 4.
    reply.body.reserve(text.size() + 2);
    reply.body += text;
    reply.body += "\r\n";
    return reply;
}

} // namespace orbelin::server
