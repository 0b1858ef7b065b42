// How the server writes an address with its port: "127.0.0.1:8000", and an IPv6 address in
// brackets, "[::1]:8000", so that the port stays apart from it and last.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orbelin::server {

inline std::string hostAndPort(std::string_view host, std::uint16_t port) {
    const bool ipv6 = host.find(':') != std::string_view::npos;
    return (ipv6 ? "[" + std::string(host) + "]" : std::string(host)) + ":" + std::to_string(port);
}

} // namespace orbelin::server
