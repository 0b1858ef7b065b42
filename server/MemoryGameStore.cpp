/*
 * Spreads the games over 64 hash maps, each behind its own mutex, so that requests for games in
 * different shards do not wait for each other. An atomic count beside them enforces the limit:
 * opening a game reserves a place before inserting, and each removal gives one back. Idle games go
 * either when a request finds them or in a sweep. Log lines and completions run with no shard
 * locked, while the callback that changes a game runs under its shard's lock.
 */
#include "server/MemoryGameStore.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/GameService.h"

namespace orbelin::server {

namespace {

constexpr std::size_t kShards = 64;
constexpr int kIdAttempts = 64; // fresh ids tried before giving up (the table is never that full)

// The alignment keeps two shards' mutexes from sharing a 64-byte cache line, which would slow
// threads locking different shards.
struct alignas(64) Shard {
    std::mutex mutex;
    std::unordered_map<std::uint32_t, StoredGame> games;
};

// A division, not a product with 1e-9: 60 s must read "60", not "60.00000000000001".
std::string secondsText(std::int64_t ns) {
    return numberText(static_cast<double>(ns) / 1e9);
}

std::string expiredLine(std::uint32_t id, const StoredGame& g, std::int64_t idleTimeoutNs) {
    return "game " + std::to_string(id) + " end expired ticks=" + std::to_string(g.ticks) +
           " idle for more than " + secondsText(idleTimeoutNs) + " s";
}

} // namespace

struct MemoryGameStore::Impl {
    std::size_t maxGames;
    std::int64_t idleTimeoutNs;
    LogSink log;
    std::array<Shard, kShards> shards;
    // Includes places reserved by an open still in progress, so it can briefly exceed the games
    // stored.
    std::atomic<std::size_t> live{0};

    Shard& shardOf(std::uint32_t id) { return shards[id % kShards]; }

    void emit(const std::string& line) {
        if (log)
            log(line);
    }
};

MemoryGameStore::MemoryGameStore(std::size_t maxGames, std::int64_t idleTimeoutNs, LogSink log)
    : impl_(std::make_unique<Impl>()) {
    impl_->maxGames = maxGames;
    impl_->idleTimeoutNs = idleTimeoutNs;
    impl_->log = std::move(log);
}

MemoryGameStore::~MemoryGameStore() = default;

void MemoryGameStore::open(const StoredGame& game, OpenDone done) {
    Impl& im = *impl_;
    // Adding first and checking the earlier count keeps two threads from both taking the last
    // place. With a limit of 2 and two games live, a third open sees 2 and gives its place back.
    if (im.live.fetch_add(1) >= im.maxGames) {
        im.live.fetch_sub(1);
        done(StoreStatus::Full, 0, "too many games: try again later");
        return;
    }
    for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
        const std::uint32_t id = freshGameId();
        Shard& shard = im.shardOf(id);
        bool placed;
        {
            std::lock_guard lock(shard.mutex);
            // An id already in use leaves its game untouched and yields false, and another id is
            // drawn.
            placed = shard.games.try_emplace(id, game).second;
        }
        if (placed) {
            done(StoreStatus::Ok, id, {});
            return;
        }
    }
    im.live.fetch_sub(1);
    done(StoreStatus::Full, 0, "no free game id");
}

void MemoryGameStore::change(std::uint32_t id, std::int64_t nowNs, Change change, ChangeDone done) {
    Impl& im = *impl_;
    Shard& shard = im.shardOf(id);
    std::string logLine;
    StoreStatus status = StoreStatus::Ok;
    {
        // Held while change runs, so requests for one game take turns. The mutex is not recursive:
        // change must not call back into this store.
        std::lock_guard lock(shard.mutex);
        const auto it = shard.games.find(id);
        if (it == shard.games.end()) {
            status = StoreStatus::NoSuchGame;
        } else if (nowNs - it->second.lastSeenNs > im.idleTimeoutNs) {
            // Built before the erase, which destroys the game it reads.
            logLine = expiredLine(id, it->second, im.idleTimeoutNs);
            shard.games.erase(it);
            im.live.fetch_sub(1);
            status = StoreStatus::NoSuchGame;
        } else if (change(it->second) == Verdict::End) {
            shard.games.erase(it);
            im.live.fetch_sub(1);
        }
    }
    if (!logLine.empty())
        im.emit(logLine);
    // A game that has just ended still reports Ok; only later requests get NoSuchGame.
    done(status, status == StoreStatus::NoSuchGame ? "no such game" : "");
}

void MemoryGameStore::check(CheckDone done) {
    done(true, "ok");
}

std::size_t MemoryGameStore::sweep(std::int64_t nowNs) {
    Impl& im = *impl_;
    std::size_t removed = 0;
    std::vector<std::string> lines;
    for (Shard& shard : im.shards) {
        {
            std::lock_guard lock(shard.mutex);
            for (auto it = shard.games.begin(); it != shard.games.end();) {
                if (nowNs - it->second.lastSeenNs > im.idleTimeoutNs) {
                    lines.push_back(expiredLine(it->first, it->second, im.idleTimeoutNs));
                    // erase returns the next element, so the iterator advances by itself only when
                    // a game stays.
                    it = shard.games.erase(it);
                    im.live.fetch_sub(1);
                    ++removed;
                } else {
                    ++it;
                }
            }
        }
        // Logged after the unlock, so a slow log does not hold up this shard's requests.
        for (const auto& line : lines)
            im.emit(line);
        lines.clear();
    }
    return removed;
}

std::optional<std::size_t> MemoryGameStore::liveGames() const {
    return impl_->live.load();
}

} // namespace orbelin::server
