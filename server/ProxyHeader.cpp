/*
 * Decides from the bytes received so far whether a connection starts with a whole PROXY header,
 * and whose address counts. Nothing is kept between calls: after NeedMore the caller has to pass
 * the same bytes again from the start, with more behind them. The signature is checked on whatever
 * part of it is there, so a wrong start is refused without waiting for the rest.
 */
#include "server/ProxyHeader.h"

#include <algorithm>
#include <cstring>

namespace orbelin::server {

namespace {

constexpr unsigned char kSignature[12] = {0x0d, 0x0a, 0x0d, 0x0a, 0x00, 0x0d,
                                          0x0a, 0x51, 0x55, 0x49, 0x54, 0x0a};
constexpr std::size_t kFixedPart = 16;       // signature, version and command, family, length
constexpr std::size_t kMostAddresses = 1024; // addresses and TLVs; HAProxy sends far fewer

// char may be signed, and a byte above 127 would then widen to a negative number and spoil the
// length.
unsigned char byteAt(std::string_view bytes, std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
}

} // namespace

ProxyHeader readProxyHeader(std::string_view bytes) {
    ProxyHeader h;
    const std::size_t have = std::min(bytes.size(), sizeof kSignature);
    if (std::memcmp(bytes.data(), kSignature, have) != 0) {
        h.status = ProxyHeader::Invalid;
        return h;
    }
    if (bytes.size() < kFixedPart)
        return h; // NeedMore
    const unsigned versionCommand = byteAt(bytes, 12);
    const unsigned family = byteAt(bytes, 13);
    // High byte first: 0x01 0x02 is 258.
    const std::size_t length = std::size_t{byteAt(bytes, 14)} << 8 | byteAt(bytes, 15);
    if ((versionCommand >> 4) != 2 || (versionCommand & 15) > 1 || length > kMostAddresses) {
        h.status = ProxyHeader::Invalid;
        return h;
    }
    if (bytes.size() < kFixedPart + length)
        return h; // NeedMore
    // Covers whatever follows the addresses too, so that skipping this many bytes leads past the
    // whole header.
    h.used = kFixedPart + length;
    if ((versionCommand & 15) == 0) {
        h.status = ProxyHeader::Local; // whatever the addresses say
        return h;
    }
    const std::string_view rest = bytes.substr(kFixedPart, length);
    switch (family) {
    case 0x11: // TCP over IPv4: source, destination, their ports
        if (rest.size() < 12)
            break;
        // Written as an IPv4-mapped IPv6 address, ten zero bytes and two of 0xff before the four,
        // so that both families fit the same 16 bytes.
        h.source = {};
        h.source[10] = 0xff;
        h.source[11] = 0xff;
        std::memcpy(h.source.data() + 12, rest.data(), 4);
        h.status = ProxyHeader::Proxied;
        return h;
    case 0x21: // TCP over IPv6
        if (rest.size() < 36)
            break;
        std::memcpy(h.source.data(), rest.data(), 16);
        h.status = ProxyHeader::Proxied;
        return h;
    case 0x00: // unspecified: the connection's own address counts
        h.status = ProxyHeader::Local;
        return h;
    default:
        break;
    }
    h.status = ProxyHeader::Invalid;
    h.used = 0;
    return h;
}

} // namespace orbelin::server
