/*
 * Parses a comma-separated list into ranges of raw address bytes with a prefix length, and tests
 * addresses against them bit by bit. Parsing is all or nothing: one bad item rejects the whole
 * list. Both forms of contains end in the same text lookup, where addressOf turns IPv4-mapped
 * addresses into IPv4 before families are compared.
 */
#include "server/AddressRanges.h"

#include <charconv>
#include <cstring>

#include <boost/asio/ip/address.hpp>

namespace orbelin::server {

namespace {

namespace ip = boost::asio::ip;

// The address of text, an IPv4-mapped IPv6 address as its IPv4 one; nothing for anything else
// (a host name, brackets, a zone).
std::optional<ip::address> addressOf(std::string_view text) {
    boost::system::error_code ec;
    ip::address a = ip::make_address(std::string(text), ec);
    if (ec)
        return std::nullopt;
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        a = ip::make_address_v4(ip::v4_mapped, a.to_v6());
    return a;
}

bool samePrefix(const std::uint8_t* a, const std::uint8_t* b, unsigned bits) {
    const unsigned whole = bits / 8;
    if (std::memcmp(a, b, whole) != 0)
        return false;
    const unsigned rest = bits % 8;
    // Needed for more than speed: at /128 whole is 16, and a[whole] would read past the array.
    if (rest == 0)
        return true;
    const auto mask = static_cast<std::uint8_t>(0xff << (8 - rest));
    return (a[whole] & mask) == (b[whole] & mask);
}

} // namespace

AddressRanges AddressRanges::loopback() {
    return *parse("127.0.0.0/8,::1");
}

std::optional<AddressRanges> AddressRanges::parse(std::string_view text) {
    AddressRanges out;
    // An empty item fails as an address, so empty text and a trailing comma both give nothing.
    for (;;) {
        const auto comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const auto slash = item.find('/');
        const std::string_view addressText = item.substr(0, slash);
        // Only literal forms: no "[::1]" and no zone ("fe80::1%eth0"), which a peer's address
        // never carries.
        if (addressText.find_first_of("[]%") != std::string_view::npos)
            return std::nullopt;
        boost::system::error_code ec;
        const ip::address a = ip::make_address(std::string(addressText), ec);
        if (ec)
            return std::nullopt;
        Range r;
        r.v6 = a.is_v6();
        if (r.v6) {
            const auto b = a.to_v6().to_bytes();
            std::memcpy(r.bytes, b.data(), b.size());
        } else {
            const auto b = a.to_v4().to_bytes();
            std::memcpy(r.bytes, b.data(), b.size());
        }
        const unsigned most = r.v6 ? 128 : 32;
        r.length = most;
        if (slash != std::string_view::npos) {
            const std::string_view len = item.substr(slash + 1);
            unsigned v = 0;
            const auto res = std::from_chars(len.data(), len.data() + len.size(), v);
            // The end pointer must reach the end of the text, which rejects "8x"; the last test
            // rejects /33 for IPv4.
            if (len.empty() || res.ec != std::errc() || res.ptr != len.data() + len.size() ||
                v > most)
                return std::nullopt;
            r.length = v;
        }
        out.ranges_.push_back(r);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

bool AddressRanges::contains(const std::array<unsigned char, 16>& address) const {
    ip::address_v6::bytes_type b;
    std::memcpy(b.data(), address.data(), b.size());
    // Goes through text so that mapped addresses take the same path through addressOf.
    return contains(ip::address_v6(b).to_string());
}

bool AddressRanges::contains(std::string_view address) const {
    const auto a = addressOf(address);
    if (!a)
        return false;
    std::uint8_t bytes[16] = {};
    if (a->is_v6()) {
        const auto b = a->to_v6().to_bytes();
        std::memcpy(bytes, b.data(), b.size());
    } else {
        const auto b = a->to_v4().to_bytes();
        std::memcpy(bytes, b.data(), b.size());
    }
    for (const Range& r : ranges_) {
        if (r.v6 != a->is_v6())
            continue;
        if (samePrefix(bytes, r.bytes, r.length))
            return true;
    }
    return false;
}

} // namespace orbelin::server
