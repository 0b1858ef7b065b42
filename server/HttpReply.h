// A reply of the game server and its bytes on the wire: status line, the few headers every
// reply carries (text/plain, Content-Length), an optional cookie, then the body.
#pragma once

#include <string>
#include <string_view>

namespace orbelin::server {

struct HttpReply {
    int status = 200;
    std::string body;      // the reply's lines, each ending in CR LF
    std::string setCookie; // the Set-Cookie header's value, or empty for none
    bool allowGet = false; // adds "Allow: GET" (with 405)
};

std::string_view reasonPhrase(int status);

// Appends the whole reply to out, ready to be written in one piece. Without keepAlive the
// reply says "Connection: close".
void serializeReply(const HttpReply& reply, bool keepAlive, std::string& out);

// A reply whose body is the one line text.
HttpReply textReply(int status, std::string_view text);

} // namespace orbelin::server
