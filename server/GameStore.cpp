/*
 * Draws random ids for new games and reads the text that says which store to use.
 */
#include "server/GameStore.h"

#include <charconv>

#include "server/SecureRandom.h"

namespace orbelin::server {

std::uint32_t freshGameId() {
    for (;;) {
        std::uint32_t id;
        secureRandom(&id, sizeof id);
        // The mask turns 0x80000000 into 0, so the zero test has to come after it.
        id &= 0x7fffffffu;
        if (id != 0)
            return id;
    }
}

std::optional<StoreChoice> parseStoreChoice(std::string_view text) {
    if (text == "memory")
        return StoreChoice{};
    constexpr std::string_view scheme = "redis://";
    if (!text.starts_with(scheme))
        return std::nullopt;
    text.remove_prefix(scheme.size());
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']')
            return std::nullopt;
        host = host.substr(1, host.size() - 2);
    } else if (host.find_first_of(":[]/@") != std::string_view::npos) {
        // Without brackets, "::1:6379" leaves the host "::1", whose colons get it refused here.
        return std::nullopt;
    }
    unsigned value = 0;
    const auto r = std::from_chars(port.data(), port.data() + port.size(), value);
    // Parsing stops at the first non-digit, so the end check is what refuses "6379x".
    if (port.empty() || r.ec != std::errc() || r.ptr != port.data() + port.size() || value == 0 ||
        value > 65535)
        return std::nullopt;
    return StoreChoice{true, std::string(host), static_cast<std::uint16_t>(value)};
}

} // namespace orbelin::server
