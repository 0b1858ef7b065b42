/*
 * Turns the state request's query into a StavQuery, or into one line saying what is wrong with it.
 * The text is cut at each '&', and every pair goes the same way: find its key, refuse a repeat,
 * read the value by the key's kind. One array of seen flags catches repeats on the way and missing
 * keys at the end. Nothing is percent-decoded, so "id=%31" is refused.
 */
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

namespace {

// The state request's keys, in the order they are written.
enum Key { Id, Nahoru, Doleva, Doprava, KeyCount };
// Indexed by Key, so the names must stay in the enum's order.
constexpr std::string_view kKeys[KeyCount] = {"id", "nahoru", "doleva", "doprava"};

// Gives KeyCount for an unknown name; the caller must rule that out before using the result as an
// index.
Key keyOf(std::string_view name) {
    int k = 0;
    while (k < KeyCount && kKeys[k] != name)
        ++k;
    return static_cast<Key>(k);
}

// 31-bit ids: at most 10 decimal digits and below 2^31.
bool readGameId(std::string_view v, std::uint32_t& out) {
    if (v.empty() || v.size() > 10)
        return false;
    std::uint64_t id = 0;
    for (char c : v) {
        if (c < '0' || c > '9')
            return false;
        // Ten digits reach at most 9999999999, which fits 64 bits but not 32. The range is
        // therefore tested on id: 2147483647 passes, 2147483648 does not.
        id = id * 10 + static_cast<unsigned>(c - '0');
    }
    out = static_cast<std::uint32_t>(id);
    return id <= 0x7fffffffu;
}

bool readValue(Key key, std::string_view v, StavQuery& q) {
    switch (key) {
    case Id:
        return readGameId(v, q.id);
    case Nahoru:
        return readFlag(v, q.thrusters.nahoru);
    case Doleva:
        return readFlag(v, q.thrusters.doleva);
    default:
        return readFlag(v, q.thrusters.doprava);
    }
}

// One "key=value" pair into q; what is wrong with it, or nothing.
std::string readPair(std::string_view pair, StavQuery& q, bool (&seen)[KeyCount]) {
    const auto eq = pair.find('=');
    if (eq == std::string_view::npos)
        return "bad query: " + quoted(pair) + " has no '='";
    const std::string_view name = pair.substr(0, eq);
    const Key key = keyOf(name);
    if (key == KeyCount)
        return "bad query: unknown key " + quoted(name);
    if (seen[key])
        return "bad query: " + std::string(name) + " given twice";
    seen[key] = true;
    if (!readValue(key, pair.substr(eq + 1), q))
        return "bad query: " + std::string(name) + " must be " +
               (key == Id ? "a decimal game id" : "0 or 1");
    return {};
}

std::string missingKey(const bool (&seen)[KeyCount]) {
    for (int k = 0; k < KeyCount; ++k)
        if (!seen[k])
            return "bad query: missing " + std::string(kKeys[k]);
    return {};
}

} // namespace

StavQueryResult parseStavQuery(std::string_view query) {
    StavQueryResult result;
    if (query.empty()) {
        result.error = "bad query: empty";
        return result;
    }
    StavQuery q;
    bool seen[KeyCount] = {};
    while (true) {
        const auto amp = query.find('&');
        result.error = readPair(query.substr(0, amp), q, seen);
        if (!result.error.empty())
            return result;
        if (amp == std::string_view::npos)
            break;
        // After a trailing '&' the rest is empty, and the next round refuses it as a pair without
        // '='.
        query.remove_prefix(amp + 1);
    }
    result.error = missingKey(seen);
    // The query is set only without an error, so a half-filled q never gets out.
    if (result.error.empty())
        result.query = q;
    return result;
}

} // namespace orbelin::server
