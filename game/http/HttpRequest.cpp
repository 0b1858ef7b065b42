// The request bytes, built by plain joining: nothing is encoded or escaped.
#include "game/http/HttpRequest.h"

namespace orbelin::http {

std::string buildRequest(std::string_view target, std::string_view hostHeader,
                         std::string_view cookieHeader) {
    std::string r;
    // The fixed text comes to 136 bytes with a Cookie line and 126 without, so 160 leaves room and
    // the appends below need no reallocation.
    r.reserve(160 + target.size() + hostHeader.size() + cookieHeader.size());
    r += "GET ";
    r += target;
    r += " HTTP/1.1\r\n";
    r += "Content-Type: text/html\r\n";
    r += "Host: ";
    r += hostHeader;
    r += "\r\n";
    r += "Accept: text/html, */*\r\n";
    r += "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
    if (!cookieHeader.empty()) {
        r += "Cookie: ";
        r += cookieHeader;
        r += "\r\n";
    }
    // This empty line ends the head; without it the server would go on waiting for more headers.
    r += "\r\n";
    return r;
}

} // namespace orbelin::http
