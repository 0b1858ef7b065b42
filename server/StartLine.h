// The line the server prints once it listens: the address and port it bound, and, when it serves
// the page, where a browser plays: "listening on 127.0.0.1:8000; play in a browser at
// http://127.0.0.1:8000/". Scripts read the port as the digits after the last colon before ";".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orbelin::server {

// listen: the address as given to --listen; servesPage: the page is on and built in.
std::string startLine(std::string_view listen, std::uint16_t port, bool servesPage);

} // namespace orbelin::server
