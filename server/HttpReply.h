// A reply of the game server and its bytes on the wire: status line, the few headers every
// reply carries (its type, text/plain unless told, and Content-Length), an optional cookie and
// further headers, then the body.
#pragma once

#include <string>
#include <string_view>

namespace orbelin::server {

struct HttpReply {
    int status = 200;
    std::string body;      // the reply's lines, each ending in CR LF
    std::string setCookie; // the Set-Cookie header's value, or empty for none
    bool allowGet = false; // adds "Allow: GET, HEAD" (with 405)
    std::string_view contentType = "text/plain";
    std::string headers; // further header lines, each ending in CR LF
};

std::string_view reasonPhrase(int status);

// Appends the whole reply to out, ready to be written in one piece. Without keepAlive the
// reply says "Connection: close". A 304 carries neither type nor length.
// moreHeaders: header lines to add, each ending in CR LF. Without withBody (the reply to a HEAD)
// the head is the same, Content-Length the body's, and the body is left out.
void serializeReply(const HttpReply& reply, bool keepAlive, std::string& out,
                    std::string_view moreHeaders = {}, bool withBody = true);

// A reply whose body is the one line text.
HttpReply textReply(int status, std::string_view text);

} // namespace orbelin::server
