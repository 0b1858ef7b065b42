// Reading the parts of a request the game needs: the state request's query and the game's
// token among the cookies. Strict: anything but the expected form is refused with a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/FlightModel.h"

namespace orbelin::server {

struct StavQuery {
    std::uint32_t id = 0;
    Thrusters thrusters;
};

struct StavQueryResult {
    std::optional<StavQuery> query;
    std::string error; // one line, when !query
};

// Parses "id=N&nahoru=0|1&doleva=0|1&doprava=0|1" (the part after "?"). Each key exactly
// once, in any order; no other keys; id decimal digits only.
StavQueryResult parseStavQuery(std::string_view query);

// At most `most` bytes of a request's text, for a log or reason line: every byte outside
// printable ASCII is shown as '?'.
std::string printableText(std::string_view text, std::size_t most);

// The value of every cookie called name in a Cookie header, in turn; calls f for each.
template <class F> void forEachCookie(std::string_view header, std::string_view name, F&& f) {
    while (!header.empty()) {
        const auto semi = header.find(';');
        std::string_view pair = header.substr(0, semi);
        header = semi == std::string_view::npos ? std::string_view{} : header.substr(semi + 1);
        while (!pair.empty() && (pair.front() == ' ' || pair.front() == '\t'))
            pair.remove_prefix(1);
        while (!pair.empty() && (pair.back() == ' ' || pair.back() == '\t'))
            pair.remove_suffix(1);
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name)
            f(pair.substr(eq + 1));
    }
}

} // namespace orbelin::server
