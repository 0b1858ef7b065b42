/*
 * Turns a stored game into space-separated words and back. encodeGame writes its numbers through
 * put and decodeGame reads them through take, so both must name the same fields in the same order,
 * and a change to them needs a new layout word for old records to be refused. The fixed-length
 * token follows the numbers, and whatever comes after it is the ending text, which may itself hold
 * spaces.
 */
#include "server/GameRecord.h"

#include <charconv>

namespace orbelin::server {

namespace {

// The layout's first word: a record of another layout is refused, not misread.
constexpr std::string_view kLayout = "g1";

template <class T> void put(std::string& out, T v) {
    char buf[32];
    // Without a precision, to_chars gives the shortest text that reads back as the same double, at
    // most 24 characters, so the buffer has room.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
    out += ' ';
}

// Reads the next word of text as a number; false when it is not one.
template <class T> bool take(std::string_view& text, T& v) {
    const auto sp = text.find(' ');
    // put ends every number with a space, so a last word without one is a cut number.
    if (sp == std::string_view::npos)
        return false;
    const auto r = std::from_chars(text.data(), text.data() + sp, v);
    // Stopping short of the space means stray characters, as in "12x".
    if (r.ec != std::errc() || r.ptr != text.data() + sp)
        return false;
    text.remove_prefix(sp + 1);
    return true;
}

} // namespace

std::string encodeGame(const StoredGame& g) {
    std::string out;
    out.reserve(200);
    out += kLayout;
    out += ' ';
    const Lander& l = g.lander;
    put(out, l.x);
    put(out, l.y);
    put(out, l.vx);
    put(out, l.vy);
    put(out, l.fuel);
    put(out, l.fuelAtStart);
    put(out, l.mainBurntNs);
    put(out, l.sideBurntNs);
    put(out, l.padLeft);
    put(out, l.padRight);
    put(out, static_cast<int>(l.outcome));
    put(out, g.lastSeenNs);
    put(out, g.lastAdvanceNs);
    put(out, g.pendingNs);
    put(out, g.ticks);
    out.append(g.token.data(), g.token.size());
    if (!l.why.empty()) {
        out += ' ';
        out += l.why;
    }
    return out;
}

std::optional<StoredGame> decodeGame(std::string_view text) {
    if (!text.starts_with(kLayout) || text.substr(kLayout.size(), 1) != " ")
        return std::nullopt;
    text.remove_prefix(kLayout.size() + 1);
    StoredGame g;
    Lander& l = g.lander;
    int outcome = 0;
    if (!take(text, l.x) || !take(text, l.y) || !take(text, l.vx) || !take(text, l.vy) ||
        !take(text, l.fuel) || !take(text, l.fuelAtStart) || !take(text, l.mainBurntNs) ||
        !take(text, l.sideBurntNs) || !take(text, l.padLeft) || !take(text, l.padRight) ||
        !take(text, outcome) || !take(text, g.lastSeenNs) || !take(text, g.lastAdvanceNs) ||
        !take(text, g.pendingNs) || !take(text, g.ticks))
        return std::nullopt;
    // Both checks come first because the cast needs a known outcome and the token loop indexes
    // text without testing its length.
    if (outcome < 0 || outcome > static_cast<int>(Outcome::Crashed) || text.size() < g.token.size())
        return std::nullopt;
    l.outcome = static_cast<Outcome>(outcome);
    for (std::size_t i = 0; i < g.token.size(); ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
        g.token[i] = c;
    }
    text.remove_prefix(g.token.size());
    if (!text.empty()) {
        // encodeGame adds this space only with a text after it, so a lone space is refused.
        if (text.size() < 2 || text.front() != ' ')
            return std::nullopt;
        l.why = std::string(text.substr(1));
    }
    return g;
}

} // namespace orbelin::server
