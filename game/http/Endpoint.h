// Where a request URL goes: the host to connect to, the TCP port, the Host header and the target,
// by the client's URL rules. No look-up happens here; a name that needs one is marked for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orbelin::http {

struct Endpoint {
    bool ok = false;
    std::string failure;     // when !ok: why nothing can be sent
    std::string connectHost; // dotted IPv4 address, or the name to look up
    bool lookup = false;     // connectHost is a name for the driver to look up
    std::uint16_t port = 0;  // 1..65535
    std::string hostHeader;  // the Host header's value
    std::string hostKey;     // the host name in lower case, without port: cookies belong to it
    std::string target;      // from the first "/" after the host on, e.g. /game/start
};

// Resolves url ("http://" + host field + target). portProperty is the port used when the host
// part names none; 0, 80 and 443 there mean 80.
Endpoint resolveEndpoint(std::string_view url, std::int32_t portProperty);

// The dotted form of a dotted IPv4 address (four decimal parts 0..255), or "" when text is none.
std::string dottedIPv4(std::string_view text);

} // namespace orbelin::http
