// Cross-origin replies: a page from another server (or another port) may play against this one.
// The game's two requests answer the origin that asked, with its cookies; nothing else does.
#pragma once

#include <string>
#include <string_view>

namespace orbelin::server {

// The header lines for a reply to target from a page of origin (the Origin header's value, empty
// for none): for /start and /stav, Access-Control-Allow-Origin naming it, with credentials and
// Vary: Origin. Empty without an Origin (a plain client's request keeps its bytes), for the
// opaque origin "null" (a sandboxed frame, a file: page) and for every other path.
std::string crossOriginHeaders(std::string_view target, std::string_view origin);

} // namespace orbelin::server
