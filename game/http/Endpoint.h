// Where a request URL goes: the host to connect to, the TCP port, the Host header and the target,
// by the client's URL rules. No look-up happens here; a name that needs one is marked for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orbelin::http {

// An IPv4 address as a number in host byte order: 127.0.0.1 is 0x7F000001. It reaches a driver
// like this, so that no driver parses an address again.
using IPv4Address = std::uint32_t;
inline constexpr IPv4Address kLoopback = 0x7F000001;

struct Endpoint {
    bool ok = false;
    std::string failure;     // when !ok: why nothing can be sent
    std::string connectHost; // the address in dotted form, or the name to look up
    bool lookup = false;     // connectHost is a name for the driver to look up
    IPv4Address address = 0; // when !lookup: the address to connect to
    std::uint16_t port = 0;  // 1..65535
    std::string hostHeader;  // the Host header's value
    std::string hostKey;     // the host name in lower case, without port: cookies belong to it
    std::string target;      // from the first "/" after the host on, e.g. /game/start
};

// Resolves url ("http://" + host field + target). portProperty is the port used when the host
// part names none; 0, 80 and 443 there mean 80.
Endpoint resolveEndpoint(std::string_view url, std::int32_t portProperty);

// The address a dotted IPv4 address stands for (four decimal parts 0..255, each of one to three
// digits), or none when text is none.
std::optional<IPv4Address> parseIPv4(std::string_view text);

// The plain dotted form of an address: 10.0.0.1.
std::string dottedText(IPv4Address address);

} // namespace orbelin::http
