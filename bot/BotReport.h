// What the bot says about each game at the end: one JSON object per game, or a short summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelin::bot {

inline constexpr std::size_t kFailuresKept = 100; // texts kept per game; all are counted
inline constexpr std::size_t kEndsShown = 5;      // games whose end the summary spells out

// The outcome of a game the server no longer knew (game/LostGameWatch.h), and of one whose start
// failed --start-tries times in a row.
inline constexpr std::string_view kLostOutcome = "lost";
inline constexpr std::string_view kFailedOutcome = "failed";

struct GameReport {
    std::int32_t id = 0;                // the game id last read
    std::optional<std::string> outcome; // "Zdar!", "Krach!", "lost" or "failed" once it ended
    std::string reason;                 // the server's reason for its end; empty if none came
    std::int64_t ticks = 0;             // requests sent
    std::int64_t failureCount = 0;
    std::vector<std::string> failures;   // the first kFailuresKept texts, in order
    std::vector<std::int64_t> latencyUs; // one per reply or failure, in order
    bool outOfTicks = false;             // it sent its --ticks requests before it ended
};

// What the summary says about why games did not end: the run's --ticks and --interval.
struct RunLimits {
    std::int64_t ticks = 10000;
    int intervalMs = 50;
};

// Nearest rank: the smallest sample with at least p percent of the samples at or below it.
std::optional<std::int64_t> percentile(std::vector<std::int64_t> samples, int p);

// A JSON string literal: quotes, backslashes and control characters escaped; bytes of 0x80 and
// above that do not form UTF-8 are written as \u00XX so the line stays valid JSON.
std::string jsonString(const std::string& text);

// The game landed or crashed: it was played to its end.
bool playedToTheEnd(const GameReport& game);

// {"id": 17, "outcome": "Zdar!", "ticks": 311, "failure_count": 0, "failures": [],
//  "latency_us": {"p50": 80, "p99": 210}} on one line, without a line end; with a reason,
// "reason": "..." follows the outcome.
std::string jsonLine(const GameReport& game);

// A few lines for a person. Games that ran out of requests get a line saying so, and with
// --interval 0 how to make their flights move faster.
std::string humanSummary(const std::vector<GameReport>& games, const RunLimits& limits = {});

// One line for a terminal while the games run, ending in the latest failure's text when there is
// one.
std::string progressLine(const std::vector<GameReport>& games, double seconds,
                         const std::string& lastFailure);

// line cut to columns - 1 characters when it has more, so that it does not wrap on a terminal
// of that width (a wrapped line's first rows stay on the screen when it is drawn again); columns
// 0: the width is not known, and the line stays whole.
std::string fitToColumns(std::string line, std::size_t columns);

} // namespace orbelin::bot
