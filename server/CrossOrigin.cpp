/*
 * Picks by exact path, with any query cut off, whether a reply gets cross-origin header lines,
 * each ended by CRLF so that more can follow.
 */
#include "server/CrossOrigin.h"

namespace orbelin::server {

std::string crossOriginHeaders(std::string_view target, std::string_view origin) {
    const std::string_view path = target.substr(0, target.find('?'));
    if (origin.empty() || (path != "/start" && path != "/stav"))
        return {};
    std::string headers = "Access-Control-Allow-Origin: ";
    headers += origin;
    headers += "\r\nAccess-Control-Allow-Credentials: true\r\nVary: Origin\r\n";
    return headers;
}

} // namespace orbelin::server
