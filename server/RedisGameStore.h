// The games in Redis, shared by every server of a cluster, so that any server can play any
// game. Each game is one string key, its version and its record (GameRecord.h), expiring after
// the idle timeout. Each of the server's threads keeps its own connection to Redis, on its own
// event loop, and pipelines its commands on it: no thread waits for Redis. A state request
// runs the flight here on the game as this server last read or wrote it (GameCache.h), or as
// it reads it now when it has no copy, and writes the game back with a compare-and-set on its
// version (a Redis function), which refuses the write when another server changed the game
// meanwhile and sends the newer copy back instead: a request whose server's copy is current
// takes one round trip, any other two.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/GameStore.h"

namespace orbelin::server {

class RedisGameStore final : public GameStore {
public:
    using LogSink = std::function<void(std::string_view line)>;

    struct Config {
        std::string host = "127.0.0.1";
        std::uint16_t port = 6379;
        std::size_t maxGames = 10000; // in the whole database, every server's together
        std::int64_t idleTimeoutNs = 60'000'000'000;
        std::int64_t answerNs = 400'000'000; // for each command's reply, and for a connect
        std::int64_t retryNs = 250'000'000;  // between attempts to reconnect
        std::size_t cachedGames = 10000;     // games whose last copy this server keeps
        // A Redis Cluster: the nodes its slot map is first read from (host and port are then
        // not used). Empty for a single Redis.
        std::vector<std::pair<std::string, std::uint16_t>> clusterNodes;
        // On a cluster, a new game is answered once a replica of its master has it (WAIT 1),
        // so that a failover loses none; with waitEveryWrite every write waits so (a failover
        // then repeats no step either), for at most replicaWaitNs.
        bool waitEveryWrite = false;
        std::int64_t replicaWaitNs = 100'000'000;
    };

    // Resolves the host once, here (throws std::runtime_error when it cannot); connects later,
    // on each loop. log receives a line when a connection is lost or made again.
    RedisGameStore(Config config, LogSink log);
    ~RedisGameStore() override;

    void open(const StoredGame& game, OpenDone done) override;
    void change(std::uint32_t id, std::int64_t nowNs, Change change, ChangeDone done) override;
    void check(CheckDone done) override;
    // Forgets the copies of games idle for longer than the idle timeout; the games themselves
    // expire in Redis.
    std::size_t sweep(std::int64_t nowNs) override;
    std::optional<std::size_t> liveGames() const override { return std::nullopt; }
    void loopStarted(boost::asio::io_context& loop) override;
    void loopStopped() override;
    bool shared() const override { return true; }

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace orbelin::server
