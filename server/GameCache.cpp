/*
 * Keeps recent copies of games in shards, each with its own lock, so threads on different shards
 * don't wait for each other. In a shard the index maps an id to its list node, and both change
 * together under the lock. Lookups don't reorder the list, so eviction goes by time of put, not of
 * use.
 */
#include "server/GameCache.h"

namespace orbelin::server {

// Rounds up, so the total may exceed capacity: 100 gives 7 a shard, 112 in all.
GameCache::GameCache(std::size_t capacity, std::int64_t maxAgeNs)
    : perShard_((capacity + kShards - 1) / kShards), maxAgeNs_(maxAgeNs) {}

bool GameCache::find(std::uint32_t id, std::int64_t nowNs, std::int64_t& version,
                     StoredGame& game) {
    Shard& s = shardOf(id);
    std::lock_guard lock(s.mutex);
    const auto it = s.index.find(id);
    // An entry exactly maxAgeNs_ old is already a miss, but stays stored.
    if (it == s.index.end() || nowNs - it->second->putNs >= maxAgeNs_)
        return false;
    version = it->second->version;
    game = it->second->game;
    return true;
}

void GameCache::put(std::uint32_t id, std::int64_t version, const StoredGame& game,
                    std::int64_t nowNs) {
    if (perShard_ == 0)
        return;
    Shard& s = shardOf(id);
    std::lock_guard lock(s.mutex);
    auto it = s.index.find(id);
    if (it != s.index.end()) {
        Entry& e = *it->second;
        // Versions grow along one game; a game opened later under the same id has another token.
        if (e.game.token == game.token && e.version >= version && nowNs - e.putNs < maxAgeNs_)
            return;
        // Splicing moves the node without invalidating the iterator held in the index.
        s.order.splice(s.order.begin(), s.order, it->second);
    } else if (s.index.size() >= perShard_) {
        // The least recently put entry's node is taken over by this one.
        s.index.erase(s.order.back().id);
        // The old id had to leave the index first, as the assignments below overwrite it in this
        // node.
        s.order.splice(s.order.begin(), s.order, std::prev(s.order.end()));
        s.index.emplace(id, s.order.begin());
    } else {
        s.order.emplace_front();
        s.index.emplace(id, s.order.begin());
    }
    Entry& e = s.order.front();
    e.id = id;
    e.version = version;
    e.putNs = nowNs;
    e.game = game;
}

void GameCache::drop(std::uint32_t id) {
    Shard& s = shardOf(id);
    std::lock_guard lock(s.mutex);
    const auto it = s.index.find(id);
    if (it == s.index.end())
        return;
    s.order.erase(it->second);
    s.index.erase(it);
}

void GameCache::clear() {
    for (Shard& s : shards_) {
        std::lock_guard lock(s.mutex);
        s.order.clear();
        s.index.clear();
    }
}

std::size_t GameCache::prune(std::int64_t nowNs) {
    std::size_t removed = 0;
    for (Shard& s : shards_) {
        std::lock_guard lock(s.mutex);
        // The list is in the order of puts, so the old ones are at its end.
        while (!s.order.empty() && nowNs - s.order.back().putNs >= maxAgeNs_) {
            // The id is read from the node, so this must come before pop_back.
            s.index.erase(s.order.back().id);
            s.order.pop_back();
            ++removed;
        }
    }
    return removed;
}

std::size_t GameCache::size() const {
    std::size_t n = 0;
    for (const Shard& s : shards_) {
        // Locks one shard at a time, so during concurrent puts the sum may match no single moment.
        std::lock_guard lock(s.mutex);
        n += s.index.size();
    }
    return n;
}

} // namespace orbelin::server
