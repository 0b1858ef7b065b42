// The server's games: opening them, advancing them on each state request, ending and
// forgetting them, in a GameStore. Bytes of a request's target and cookies in, a reply out;
// the caller supplies the time, so no clock is read here.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/FlightModel.h"
#include "server/GameStore.h"
#include "server/HttpReply.h"

namespace orbelin::server {

class Metrics;

enum class ClockMode {
    Real, // each state request advances by the real time since the previous one
    Step, // each state request advances by exactly tickNs
};

struct GameConfig {
    FlightParams flight;
    ClockMode clock = ClockMode::Real;
    std::int64_t tickNs = 50'000'000;        // one state request under ClockMode::Step
    std::int64_t maxAdvanceNs = 250'000'000; // the most one request advances a game
    std::optional<std::uint64_t> seed;       // makes the n-th game the same on every run
    std::size_t maxGames = 10000;
    std::int64_t idleTimeoutNs = 60'000'000'000;
};

// How long /healthz answers from the store's last check.
inline constexpr std::int64_t kHealthCheckedNs = 1'000'000'000;

// The cookie that carries a game's token.
inline constexpr std::string_view kTokenCookie = "orbelin";

class GameService {
public:
    using LogSink = std::function<void(std::string_view line)>;
    using ReplyDone = std::function<void(const HttpReply& reply)>;

    // The games in memory (MemoryGameStore). log receives one line (without line end) per game
    // start and end.
    GameService(GameConfig config, LogSink log);
    GameService(GameConfig config, std::unique_ptr<GameStore> store, LogSink log);
    ~GameService();
    GameService(const GameService&) = delete;
    GameService& operator=(const GameService&) = delete;

    // One request: method (GET, or HEAD, answered alike), target (path and query) and the Cookie
    // header's value. nowNs is a
    // monotonic time in nanoseconds, or a wall-clock one when store().shared(). done is called
    // once with the reply: before handle returns with a store in memory, later (on the calling
    // thread's event loop) with a remote one.
    void handle(std::string_view method, std::string_view target, std::string_view cookies,
                std::int64_t nowNs, ReplyDone done);

    void start(std::int64_t nowNs, ReplyDone done);
    void stav(std::string_view query, std::string_view cookies, std::int64_t nowNs, ReplyDone done);
    // Whether the store takes writes, from its last check when that is less than
    // kHealthCheckedNs old: a load balancer's probes cost the store one check a second at most.
    void healthz(std::int64_t nowNs, ReplyDone done);

    // The same, for a store that completes at once (the one in memory): the reply itself.
    HttpReply handle(std::string_view method, std::string_view target, std::string_view cookies,
                     std::int64_t nowNs);
    HttpReply start(std::int64_t nowNs);
    HttpReply stav(std::string_view query, std::string_view cookies, std::int64_t nowNs);

    // Removes the games idle for longer than the idle timeout; returns how many.
    std::size_t sweep(std::int64_t nowNs);

    // The games held, when the store counts them.
    std::optional<std::size_t> liveGames() const;
    const GameConfig& config() const { return config_; }
    GameStore& store() { return *store_; }
    // The server's counters: the games' here, the requests' where they are answered.
    Metrics& metrics() { return *metrics_; }

private:
    struct Impl;
    GameConfig config_;
    std::unique_ptr<Metrics> metrics_; // outlives the store, which counts in it
    std::unique_ptr<GameStore> store_;
    std::unique_ptr<Impl> impl_;
};

// The shortest text that reads back as exactly v, with "." as the decimal point; "0" for zeros.
std::string numberText(double v);

// Appends numberText of v rounded to the nearest thousandth, as a state reply gives numbers.
void appendThousandths(std::string& out, double v);

} // namespace orbelin::server
