// The last copy of each game that this server read from or wrote to a shared store, with the
// store's version of it, so that a state request can run the flight on it and send only the
// write (which the store refuses when the version moved on). Shared by the server's threads,
// under a lock per shard; bounded in entries (the least recently used goes first) and in age.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>

#include "server/GameStore.h"

namespace orbelin::server {

class GameCache {
public:
    // capacity: entries in all (0 keeps none); maxAgeNs: an entry older than this (since it was
    // put) is not used, and prune removes it.
    GameCache(std::size_t capacity, std::int64_t maxAgeNs);

    // Copies game id's entry into version and game; false when there is none young enough.
    bool find(std::uint32_t id, std::int64_t nowNs, std::int64_t& version, StoredGame& game);

    // Keeps game as id's copy at version, unless the entry holds a later version of the same
    // game (a reply that came after a newer one).
    void put(std::uint32_t id, std::int64_t version, const StoredGame& game, std::int64_t nowNs);

    void drop(std::uint32_t id);
    void clear();

    // Removes the entries older than the age limit; returns how many.
    std::size_t prune(std::int64_t nowNs);

    std::size_t size() const;

private:
    struct Entry {
        std::uint32_t id = 0;
        std::int64_t version = 0;
        std::int64_t putNs = 0;
        StoredGame game;
    };
    struct Shard {
        mutable std::mutex mutex;
        std::list<Entry> order; // the most recently put first
        std::unordered_map<std::uint32_t, std::list<Entry>::iterator> index;
    };
    static constexpr std::size_t kShards = 16;

    Shard& shardOf(std::uint32_t id) { return shards_[id % kShards]; }

    std::size_t perShard_;
    std::int64_t maxAgeNs_;
    std::array<Shard, kShards> shards_;
};

} // namespace orbelin::server
