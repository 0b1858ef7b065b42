#include "server/RequestParts.h"

namespace orbelin::server {

namespace {

bool readFlag(std::string_view v, bool& out) {
    if (v == "0" || v == "1") {
        out = v == "1";
        return true;
    }
    return false;
}

// At most 40 characters of a request's text for a reason line, quoted.
std::string quoted(std::string_view v) {
    return "'" + printableText(v, 40) + "'";
}

} // namespace

std::string printableText(std::string_view text, std::size_t most) {
    std::string out(text.substr(0, most));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            c = '?';
    return out;
}

StavQueryResult parseStavQuery(std::string_view query) {
    StavQueryResult result;
    StavQuery q;
    bool seen[4] = {false, false, false, false};
    static constexpr std::string_view kKeys[4] = {"id", "nahoru", "doleva", "doprava"};
    if (query.empty()) {
        result.error = "bad query: empty";
        return result;
    }
    while (true) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        if (eq == std::string_view::npos) {
            result.error = "bad query: " + quoted(pair) + " has no '='";
            return result;
        }
        const std::string_view key = pair.substr(0, eq);
        const std::string_view value = pair.substr(eq + 1);
        int k = 0;
        while (k < 4 && kKeys[k] != key)
            ++k;
        if (k == 4) {
            result.error = "bad query: unknown key " + quoted(key);
            return result;
        }
        if (seen[k]) {
            result.error = "bad query: " + std::string(key) + " given twice";
            return result;
        }
        seen[k] = true;
        bool ok = false;
        if (k == 0) {
            // 31-bit ids: at most 10 digits and below 2^31.
            std::uint64_t id = 0;
            ok = !value.empty() && value.size() <= 10;
            for (char c : value) {
                if (c < '0' || c > '9') {
                    ok = false;
                    break;
                }
                id = id * 10 + static_cast<unsigned>(c - '0');
            }
            ok = ok && id <= 0x7fffffffu;
            q.id = static_cast<std::uint32_t>(id);
        } else if (k == 1) {
            ok = readFlag(value, q.thrusters.nahoru);
        } else if (k == 2) {
            ok = readFlag(value, q.thrusters.doleva);
        } else {
            ok = readFlag(value, q.thrusters.doprava);
        }
        if (!ok) {
            result.error = "bad query: " + std::string(key) + " must be " +
                           (k == 0 ? "a decimal game id" : "0 or 1");
            return result;
        }
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    for (int k = 0; k < 4; ++k) {
        if (!seen[k]) {
            result.error = "bad query: missing " + std::string(kKeys[k]);
            return result;
        }
    }
    result.query = q;
    return result;
}

} // namespace orbelin::server
