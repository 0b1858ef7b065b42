// The bytes of one GET request, exactly as the client writes them in one piece.
#pragma once

#include <string>
#include <string_view>

namespace orbelin::http {

// Request line, Content-Type, Host, Accept, User-Agent, then Cookie when cookieHeader is not
// empty, then the empty line. No Connection and no Content-Length header.
std::string buildRequest(std::string_view target, std::string_view hostHeader,
                         std::string_view cookieHeader);

} // namespace orbelin::http
