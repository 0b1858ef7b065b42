/*
 * Turns game reports into text: JSON lines for programs, a summary for people and a progress line
 * for a terminal. The functions only read the reports they are given and keep nothing between
 * calls. The summary and the progress line start from the same tally of outcomes, and the JSON and
 * the summary take their latencies from the same percentile function. Failure texts and reasons go
 * out one of two ways: jsonString escapes them, while oneLine flattens them for the terminal.
 */
#include "bot/BotReport.h"

#include "game/GameEnd.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace orbelin::bot {

// Works on its own copy of the samples, since sorting must not disturb the reports, which hold
// them in order of arrival. Without samples there is no percentile, hence nullopt.
std::optional<std::int64_t> percentile(std::vector<std::int64_t> samples, int p) {
    if (samples.empty())
        return std::nullopt;
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    // Adding 99 before the whole-number division rounds up. Of 5 samples, p 50 gives (250 + 99) /
    // 100 = 3, the third smallest; of 10, p 99 gives 1089 / 100 = 10, the largest.
    std::size_t rank = (static_cast<std::size_t>(p) * n + 99) / 100; // ceil(p * n / 100)
    // With p 0 the rank would be 0 and the index below would wrap round; with p above 100 it could
    // pass the end.
    rank = std::clamp<std::size_t>(rank, 1, n);
    return samples[rank - 1];
}

namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0.
std::size_t utf8Length(const std::string& text, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = b(i);
    std::size_t len = 0;
    std::uint32_t min = 0;
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, and a lead byte above 0xF4 would
    // exceed 0x10FFFF. min is the smallest code point that needs the length.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its absent bytes are read.
    if (i + len > text.size())
        return 0;
    // Keeps the lead byte's payload: 5, 4 or 3 bits for lengths 2, 3 and 4. For C3 A9 that is 3,
    // and the loop makes it (3 << 6) | 0x29 = 0xE9.
    std::uint32_t cp = c & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), values past the last code point
    // (F4 90 80 80 is 0x110000) and surrogates, which UTF-8 does not allow.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// No value is written as null rather than 0, so that a game without samples does not look
// infinitely fast.
std::string number(std::optional<std::int64_t> v) {
    return v ? std::to_string(*v) : "null";
}

} // namespace

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        // Unsigned, because plain char may be signed: bytes from 0x80 up would then be negative
        // and pass for control characters.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char buf[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else if (c >= 0x80) {
            // A valid sequence is copied whole, and continue avoids the ++i below. Otherwise only
            // this byte is escaped and the next one is tried afresh, so a bad byte does not spoil
            // valid text after it.
            if (const std::size_t len = utf8Length(text, i)) {
                out.append(text, i, len);
                i += len;
                continue;
            }
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    out += '"';
    return out;
}

// A game that was lost or failed has an outcome too, so having one is not enough.
bool playedToTheEnd(const GameReport& game) {
    return game.outcome && (*game.outcome == kLandedWord || *game.outcome == kCrashedWord);
}

std::string jsonLine(const GameReport& game) {
    std::string out = "{\"id\": " + std::to_string(game.id) + ", \"outcome\": ";
    out += game.outcome ? jsonString(*game.outcome) : "null";
    if (!game.reason.empty())
        out += ", \"reason\": " + jsonString(game.reason);
    out += ", \"ticks\": " + std::to_string(game.ticks);
    out += ", \"failure_count\": " + std::to_string(game.failureCount) + ", \"failures\": [";
    for (std::size_t i = 0; i < game.failures.size(); ++i) {
        if (i)
            out += ", ";
        out += jsonString(game.failures[i]);
    }
    out += "], \"latency_us\": {\"p50\": " + number(percentile(game.latencyUs, 50)) +
           ", \"p99\": " + number(percentile(game.latencyUs, 99)) + "}}";
    return out;
}

namespace {

constexpr std::size_t kFailureShown = 60; // bytes of the latest failure on the progress line

// Each game falls into exactly one of the first five counts, so together they equal the number of
// games; open means no outcome yet.
struct Totals {
    std::size_t landed = 0, crashed = 0, lost = 0, failed = 0, open = 0;
    std::int64_t ticks = 0, failures = 0;
};

Totals totals(const std::vector<GameReport>& games) {
    Totals t;
    for (const GameReport& g : games) {
        if (!g.outcome)
            ++t.open;
        else if (*g.outcome == kLandedWord)
            ++t.landed;
        else if (*g.outcome == kCrashedWord)
            ++t.crashed;
        else if (*g.outcome == kFailedOutcome)
            ++t.failed;
        else
            ++t.lost;
        t.ticks += g.ticks;
        t.failures += g.failureCount;
    }
    return t;
}

// Control bytes (line ends, escapes) become spaces, a run of them one space ("Socket Error #
// 10061", CR LF, "Connection refused."), so that a text from the server keeps to its line and
// cannot steer the terminal.
std::string oneLine(const std::string& text) {
    std::string line;
    bool control = false;
    for (const char c : text) {
        const bool isControl = static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        if (isControl && !control)
            line += ' ';
        else if (!isControl)
            line += c;
        control = isControl;
    }
    return line;
}

} // namespace

std::string humanSummary(const std::vector<GameReport>& games, const RunLimits& limits) {
    const Totals t = totals(games);
    // Percentiles are taken over the samples of all games together, so a game with more replies
    // weighs more; per-game percentiles could not be averaged into these.
    std::vector<std::int64_t> all;
    for (const GameReport& g : games)
        all.insert(all.end(), g.latencyUs.begin(), g.latencyUs.end());
    std::string out = std::to_string(games.size()) + (games.size() == 1 ? " game: " : " games: ") +
                      std::to_string(t.landed) + " landed (Zdar!), " + std::to_string(t.crashed) +
                      " crashed (Krach!), " + std::to_string(t.lost) + " lost, " +
                      std::to_string(t.failed) + " failed, " + std::to_string(t.open) +
                      " not ended\n";
    out += std::to_string(t.ticks) + " requests, " + std::to_string(t.failures) +
           " failures; latency p50 " + number(percentile(all, 50)) + " us, p99 " +
           number(percentile(all, 99)) + " us\n";
    // The most frequent failure texts, so a person sees what went wrong.
    std::map<std::string, std::int64_t> seen;
    // Counts only the texts the reports kept, so these numbers can add up to less than the failure
    // total above.
    for (const GameReport& g : games)
        for (const std::string& f : g.failures)
            ++seen[f];
    std::vector<std::pair<std::string, std::int64_t>> common(seen.begin(), seen.end());
    // The map hands the texts over in alphabetical order and the stable sort keeps it among equal
    // counts, so the same reports give the same summary.
    std::stable_sort(common.begin(), common.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    for (std::size_t i = 0; i < common.size() && i < 3; ++i)
        out += "  " + std::to_string(common[i].second) + " x " + oneLine(common[i].first) + "\n";
    // How the first few games ended, in the server's words.
    std::size_t withReason = 0;
    for (const GameReport& g : games) {
        if (g.reason.empty() || !g.outcome)
            continue;
        // Counting goes on past the limit, because the line after the loop needs the number left
        // out: 8 such games show 5 and leave 3.
        if (++withReason <= kEndsShown)
            out += "  game " + std::to_string(g.id) + " " + *g.outcome + ": " + oneLine(g.reason) +
                   "\n";
    }
    if (withReason > kEndsShown)
        out += "  (" + std::to_string(withReason - kEndsShown) + " more ends: see --json)\n";
    // Why games did not end, when they ran out of requests.
    const auto outOfTicks = static_cast<std::size_t>(std::count_if(
        games.begin(), games.end(), [](const GameReport& g) { return g.outOfTicks; }));
    if (outOfTicks > 0) {
        out += "  " + std::to_string(outOfTicks) +
               (outOfTicks == 1 ? " game did not end: it sent its "
                                : " games did not end: each sent its ") +
               std::to_string(limits.ticks) + " requests (--ticks) before the server ended it\n";
        if (limits.intervalMs == 0)
            out += "  With --interval 0 a server on its real-time clock moves a game on only by "
                   "the time between requests: run it with --clock step, or keep --interval 50\n";
    }
    return out;
}

std::string fitToColumns(std::string line, std::size_t columns) {
    if (columns == 0)
        return line;
    std::size_t shown = 0; // characters kept so far
    // Counts only bytes that begin a character and cuts just before such a byte, so no character
    // is split. With columns 5, "abcdef" is cut at index 4 to "abcd".
    for (std::size_t i = 0; i < line.size(); ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80)
            continue; // inside a character
        if (shown == columns - 1) {
            line.resize(i);
            break;
        }
        ++shown;
    }
    return line;
}

std::string progressLine(const std::vector<GameReport>& games, double seconds,
                         const std::string& lastFailure) {
    const Totals t = totals(games);
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "%.1f s: %zu/%zu games ended (%zu Zdar!, %zu Krach!, %zu lost, %zu failed), %lld "
                  "requests, %lld failures",
                  seconds, t.landed + t.crashed + t.lost + t.failed, games.size(), t.landed,
                  t.crashed, t.lost, t.failed, static_cast<long long>(t.ticks),
                  static_cast<long long>(t.failures));
    std::string line = buf;
    if (!lastFailure.empty()) {
        // Short enough to stay on one line of a terminal, cut between characters.
        std::string text = oneLine(lastFailure);
        // If the byte at the cut is a continuation byte, the cut moves back to its lead byte: a
        // two-byte character at 59 and 60 is dropped whole. A text of 60 bytes or fewer stays as
        // it is.
        std::size_t cut = kFailureShown;
        while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        if (cut < text.size())
            text = text.substr(0, cut) + "...";
        line += "; last: " + text;
    }
    return line;
}

} // namespace orbelin::bot
