// Where the server keeps its games: one interface, so that a game may live in this process's
// memory or in a store that every server of a cluster shares. Asynchronous, because a shared
// store answers over the network: each call ends with exactly one call of its completion, which
// a store in memory makes before returning and a remote one makes later, on the event loop of
// the thread that made the call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/FlightModel.h"

namespace boost::asio {
class io_context;
}

namespace orbelin::server {

inline constexpr std::size_t kTokenChars = 32; // 128 bits in hex

// A game's whole state, as a store keeps it.
struct StoredGame {
    Lander lander;
    std::array<char, kTokenChars> token{};
    std::int64_t lastSeenNs = 0;    // the last request that changed or read it
    std::int64_t lastAdvanceNs = 0; // real clock: the time the game has been advanced to
    std::int64_t pendingNs = 0;     // time not yet integrated (less than one step)
    std::int64_t ticks = 0;         // state requests served
};

enum class StoreStatus {
    Ok,
    NoSuchGame,  // never opened, ended, or removed for being idle
    Full,        // no room for another game
    Unavailable, // the store cannot be reached or did not answer in time
};

// What a state request decided about its game.
enum class Verdict {
    Keep,    // store the changed game
    End,     // the game has ended: remove it (a shared store keeps it ended for a while, and
             // a later request then finds it ended)
    Unknown, // the request may not touch this game (a wrong token): leave it as it was
};

class GameStore {
public:
    // reason: one line for the player when status is not Ok.
    using OpenDone =
        std::function<void(StoreStatus status, std::uint32_t id, std::string_view reason)>;
    using Change = std::function<Verdict(StoredGame& game)>;
    using ChangeDone = std::function<void(StoreStatus status, std::string_view reason)>;
    using CheckDone = std::function<void(bool ok, std::string_view reason)>;

    virtual ~GameStore() = default;

    // Stores a new game under a fresh id.
    virtual void open(const StoredGame& game, OpenDone done) = 0;

    // Runs change on game id and stores what it decided; change alters the game only when it
    // returns Keep or End. A store shared by several servers may
    // run change more than once, each time on a fresher copy, when another server changed the
    // game meanwhile: only the last run counts, so change keeps what it decides, not a tally.
    // nowNs: the caller's clock, for a store that removes idle games itself.
    virtual void change(std::uint32_t id, std::int64_t nowNs, Change change, ChangeDone done) = 0;

    // Whether the store answers and takes writes (for /healthz); reason: one line when not.
    virtual void check(CheckDone done) = 0;

    // Removes the games idle for longer than the idle timeout; returns how many. A store whose
    // games expire by themselves returns 0.
    virtual std::size_t sweep(std::int64_t nowNs) = 0;

    // The games held, when the store counts them.
    virtual std::optional<std::size_t> liveGames() const = 0;

    // Called on each of the server's threads with its event loop before the loop runs, and
    // after it has stopped: a remote store keeps its connections there.
    virtual void loopStarted(boost::asio::io_context&) {}
    virtual void loopStopped() {}

    // Whether times from different servers are compared (stored games carry times of the
    // server that last changed them): the caller then gives wall-clock times, else monotonic.
    virtual bool shared() const { return false; }
};

// A random game id in [1, 2^31 - 1].
std::uint32_t freshGameId();

// Which store the server keeps its games in (--store).
struct StoreChoice {
    bool redis = false; // else in memory
    std::string host;   // Redis' host and port (a cluster's first node)
    std::uint16_t port = 0;
    // A Redis Cluster: every node named, whose slot map is read from the first that answers.
    std::vector<std::pair<std::string, std::uint16_t>> clusterNodes;
    bool waitEveryWrite = false; // --store-wait every
};

// "memory", "redis://HOST:PORT" or "redis-cluster://HOST:PORT[,HOST:PORT...]" (HOST a name or
// an address, IPv6 in brackets; PORT 1 to 65535); nothing for any other text.
std::optional<StoreChoice> parseStoreChoice(std::string_view text);

} // namespace orbelin::server
