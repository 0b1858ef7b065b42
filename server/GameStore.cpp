/*
 * Draws random game ids and turns the text that names a store into a StoreChoice. A single node
 * and each member of a cluster list go through the same host and port parser. One malformed node
 * rejects the whole text.
 */
#include "server/GameStore.h"

#include <charconv>

#include "server/SecureRandom.h"

namespace orbelin::server {

std::uint32_t freshGameId() {
    for (;;) {
        std::uint32_t id;
        secureRandom(&id, sizeof id);
        // Clears the top bit; a draw of 0x80000000 thus becomes 0 and is drawn again.
        id &= 0x7fffffffu;
        if (id != 0)
            return id;
    }
}

namespace {

// "HOST:PORT", HOST a name, an address, or an IPv6 address in brackets.
std::optional<std::pair<std::string, std::uint16_t>> parseHostPort(std::string_view text) {
    // The last colon splits off the port, so "[::1]:6379" gives "[::1]" and "6379".
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']')
            return std::nullopt;
        host = host.substr(1, host.size() - 2);
    } else if (host.find_first_of(":[]/@,") != std::string_view::npos) {
        // An IPv6 address without brackets ends here, since its host part still holds colons.
        return std::nullopt;
    }
    unsigned value = 0;
    // Parsing stops at the first non-digit, so "6379x" is caught by comparing r.ptr with the end.
    const auto r = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || r.ec != std::errc() || r.ptr != port.data() + port.size() || value == 0 ||
        value > 65535)
        return std::nullopt;
    return std::pair{std::string(host), static_cast<std::uint16_t>(value)};
}

} // namespace

std::optional<StoreChoice> parseStoreChoice(std::string_view text) {
    if (text == "memory")
        return StoreChoice{};
    constexpr std::string_view single = "redis://";
    constexpr std::string_view cluster = "redis-cluster://";
    if (text.starts_with(single)) {
        const auto node = parseHostPort(text.substr(single.size()));
        if (!node)
            return std::nullopt;
        return StoreChoice{true, node->first, node->second, {}, false};
    }
    if (!text.starts_with(cluster))
        return std::nullopt;
    text.remove_prefix(cluster.size());
    StoreChoice choice{true, {}, 0, {}, false};
    for (;;) {
        // Without a comma, substr takes all the rest as the last node. A trailing comma leaves
        // empty text, which fails to parse.
        const auto comma = text.find(',');
        const auto node = parseHostPort(text.substr(0, comma));
        if (!node)
            return std::nullopt;
        choice.clusterNodes.push_back(*node);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    // The loop has stored at least one node before it breaks, so front() is valid.
    choice.host = choice.clusterNodes.front().first;
    choice.port = choice.clusterNodes.front().second;
    return choice;
}

} // namespace orbelin::server
