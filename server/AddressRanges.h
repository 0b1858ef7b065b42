// Ranges of IP addresses written as CIDR ("10.0.0.0/8,::1"): who may read the server's metrics.
// Loopback unless told otherwise: all of 127.0.0.0/8 and ::1, which only this machine's own
// processes can send from.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelin::server {

class AddressRanges {
public:
    // 127.0.0.0/8 and ::1/128.
    static AddressRanges loopback();

    // "CIDR[,CIDR...]": each an IPv4 or IPv6 address with an optional "/LENGTH" (a whole
    // address without it); bits beyond the length are ignored. Nothing for any other text.
    static std::optional<AddressRanges> parse(std::string_view text);

    // Whether address (an IP literal) is in one of the ranges. An IPv4 address mapped into
    // IPv6 (::ffff:127.0.0.1, from a socket listening on both) counts as its IPv4 address.
    bool contains(std::string_view address) const;
    // The same for an address's 16 bytes, IPv4 mapped into IPv6.
    bool contains(const std::array<unsigned char, 16>& address) const;

private:
    struct Range {
        bool v6 = false;
        std::uint8_t bytes[16] = {};
        unsigned length = 0; // in bits
    };
    std::vector<Range> ranges_;
};

} // namespace orbelin::server
