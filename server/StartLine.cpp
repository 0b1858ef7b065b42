#include "server/StartLine.h"

#include "server/HostAndPort.h"

namespace orbelin::server {

std::string startLine(std::string_view listen, std::uint16_t port, bool servesPage) {
    std::string line = "listening on " + hostAndPort(listen, port);
    // The page's fields take a host name or an IPv4 address, so a server on IPv6 alone is not
    // played from a browser directly; one on every IPv4 address is, on this machine, at the
    // loopback address.
    if (!servesPage || listen.find(':') != std::string_view::npos)
        return line;
    const std::string_view host = listen == "0.0.0.0" ? "127.0.0.1" : listen;
    return line + "; play in a browser at http://" + hostAndPort(host, port) + "/";
}

} // namespace orbelin::server
