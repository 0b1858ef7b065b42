#include "server/CrossOrigin.h"

namespace orbelin::server {

std::string crossOriginHeaders(std::string_view target, std::string_view origin) {
    const std::string_view path = target.substr(0, target.find('?'));
    // "null" is the origin of every sandboxed frame and file: page alike, so naming it would let
    // any of them play with the player's cookies.
    if (origin.empty() || origin == "null" || (path != "/start" && path != "/stav"))
        return {};
    std::string headers = "Access-Control-Allow-Origin: ";
    headers += origin;
    // Retry-After: a page of another server waits as long as a refused /start asks.
    headers += "\r\nAccess-Control-Allow-Credentials: true\r\n"
               "Access-Control-Expose-Headers: Retry-After\r\nVary: Origin\r\n";
    return headers;
}

} // namespace orbelin::server
