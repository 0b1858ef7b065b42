// The PROXY protocol's version 2 header, which a load balancer such as HAProxy (send-proxy-v2)
// writes at the start of each connection to give the client's address (taken from the addresses
// --proxy-protocol names). Bytes in, a decision out, no I/O.
#pragma once

#include <cstddef>
#include <string_view>

#include "server/AddressLimits.h"

namespace orbelin::server {

struct ProxyHeader {
    enum Status {
        NeedMore, // not all of it has arrived
        Proxied,  // the client's address follows
        Local,    // the balancer's own connection (its health check): its address counts
        Invalid,  // anything else: the connection is refused
    } status = NeedMore;
    std::size_t used = 0;  // Proxied or Local: the header's bytes
    AddressBytes source{}; // Proxied: the client's address
};

// Reads the header at the start of bytes.
ProxyHeader readProxyHeader(std::string_view bytes);

} // namespace orbelin::server
