/*
 * Keeps one Entry per client address in a table split into shards, each under its own mutex, so
 * that clients in different shards do not wait for each other. An allowed connection or start is
 * counted until its matching call gives it back: closeConnection for a connection, gameOpened or
 * gameNotOpened for a start. An opened game then counts until gameEnded or until sweep finds it
 * idle. Callers pass the time in, and all stamps must come from the same clock.
 */
#include "server/AddressLimits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace orbelin::server {

namespace {

constexpr std::int64_t kSecondNs = 1'000'000'000;
constexpr std::int64_t kLogEveryNs = 60 * kSecondNs;
constexpr std::size_t kShards = 16;
// Sizes loggedAtNs, which is indexed by the enum's value, so it must grow with Limit.
constexpr std::size_t kLimits = 4; // the values of Limit

struct AddressHash {
    std::size_t operator()(const ClientAddress& a) const {
        return static_cast<std::size_t>(clientHash(a));
    }
};

// What one address holds.
struct Entry {
    std::size_t connections = 0;
    std::size_t pendingStarts = 0;
    std::unordered_map<std::uint32_t, std::int64_t> games; // id -> last seen
    // The level as it stood at tokensAtNs; passing time is added by tokensAt, not stored here.
    double tokens = -1;                                    // < 0: a full bucket
    std::int64_t tokensAtNs = 0;
    std::array<std::int64_t, kLimits> loggedAtNs{}; // 0: never
};

} // namespace

// The mutex guards the map and every Entry in it, so a reference to an Entry is good only while
// the lock is held.
struct AddressLimits::Shard {
    mutable std::mutex mutex;
    std::unordered_map<ClientAddress, Entry, AddressHash> entries;
};

ClientAddress clientAddress(const AddressBytes& bytes) {
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    ClientAddress a = bytes;
    // Outside the IPv4-mapped prefix the lower 8 bytes are cleared, so all addresses of one IPv6
    // /64 share one Entry; a mapped IPv4 address keeps all its bytes.
    if (std::memcmp(bytes.data(), kMapped, sizeof kMapped) != 0)
        std::fill(a.begin() + 8, a.end(), 0);
    return a;
}

std::uint64_t clientHash(const ClientAddress& address) {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;
    std::memcpy(&hi, address.data(), 8);
    std::memcpy(&lo, address.data() + 8, 8);
    const std::uint64_t h = (hi ^ (lo * 0x9e3779b97f4a7c15ull)) * 0xbf58476d1ce4e5b9ull;
    // Folds the high bits down, since the shard is chosen by the low ones. On a little-endian
    // machine an IPv4 address fills the upper half of lo, and multiplying carries only upwards, so
    // without this step every IPv4 client would fall into the same shard.
    return h ^ (h >> 31);
}

AddressLimits::AddressLimits(AddressLimitsConfig config)
    : config_(config), shards_(std::make_unique<Shard[]>(kShards)) {}

AddressLimits::~AddressLimits() = default;

AddressLimits::Shard& AddressLimits::shardOf(const ClientAddress& address) const {
    return shards_[AddressHash{}(address) % kShards];
}

namespace {

// Called with the shard's lock held, as it writes to the Entry. The wait is raised to at least one
// second, which also covers a zero or negative one.
LimitDecision refusal(Entry& e, Limit limit, std::int64_t retryAfterNs, std::int64_t nowNs) {
    LimitDecision d;
    d.limit = limit;
    d.retryAfterNs = std::max(retryAfterNs, kSecondNs);
    std::int64_t& logged = e.loggedAtNs[static_cast<std::size_t>(limit)];
    // Measured from the last refusal that was marked, not from the last refusal, so a client
    // refused without pause is still marked about once a minute.
    d.firstThisMinute = logged == 0 || nowNs - logged >= kLogEveryNs;
    // A clock reading of 0 is stored as 1, because 0 means never.
    if (d.firstThisMinute)
        logged = std::max<std::int64_t>(nowNs, 1);
    return d;
}

// The bucket's tokens at nowNs.
double tokensAt(const Entry& e, const AddressLimitsConfig& c, std::int64_t nowNs) {
    if (e.tokens < 0)
        return c.startBurst;
    // With 5 starts a second, 3 tokens left 2 seconds ago are now 3 + 10 = 13; the burst size caps
    // the sum.
    const double refill = static_cast<double>(nowNs - e.tokensAtNs) * 1e-9 * c.startsPerSecond;
    return std::min(c.startBurst, e.tokens + refill);
}

} // namespace

LimitDecision AddressLimits::openConnection(const ClientAddress& address, std::int64_t nowNs) {
    Shard& s = shardOf(address);
    std::lock_guard lock(s.mutex);
    // Creates the Entry if there is none, even for a request then refused, since the refusal's
    // time is kept in it.
    Entry& e = s.entries[address];
    if (config_.connections != 0 && e.connections >= config_.connections)
        return refusal(e, Limit::Connections, kSecondNs, nowNs);
    ++e.connections;
    return {};
}

void AddressLimits::closeConnection(const ClientAddress& address) {
    Shard& s = shardOf(address);
    std::lock_guard lock(s.mutex);
    const auto it = s.entries.find(address);
    // The counter is unsigned: the check keeps an unmatched close from wrapping it round to a huge
    // count that would refuse the address from then on.
    if (it != s.entries.end() && it->second.connections > 0)
        --it->second.connections;
}

// Live games are checked before the bucket, so a start refused for want of a place costs no token.
LimitDecision AddressLimits::startGame(const ClientAddress& address, std::int64_t nowNs) {
    Shard& s = shardOf(address);
    std::lock_guard lock(s.mutex);
    Entry& e = s.entries[address];
    // Pending starts count as games; otherwise several starts at once could each see the last free
    // place and take it.
    if (config_.liveGames != 0 && e.games.size() + e.pendingStarts >= config_.liveGames) {
        // A place comes free when a game ends, at the latest when the least recently played
        // one has been idle long enough.
        std::int64_t oldest = nowNs;
        for (const auto& [id, seen] : e.games)
            oldest = std::min(oldest, seen);
        // With a 60 s idle limit and the oldest game seen 45 s ago, the wait is 15 s. If only
        // pending starts fill the places, oldest is still nowNs and the wait is the full idle
        // time.
        return refusal(e, Limit::LiveGames, oldest + config_.gameIdleNs - nowNs, nowNs);
    }
    if (config_.startsPerSecond > 0) {
        const double tokens = tokensAt(e, config_, nowNs);
        if (tokens < 1) {
            // With 0.5 tokens at 5 a second this is 0.1 s, which refusal raises to a second. The
            // bucket is left untouched, so being refused does not slow its refill.
            const double wait = (1 - tokens) / config_.startsPerSecond;
            return refusal(e, Limit::StartRate, static_cast<std::int64_t>(std::ceil(wait * 1e9)),
                           nowNs);
        }
        e.tokens = tokens - 1;
        e.tokensAtNs = nowNs;
    }
    ++e.pendingStarts;
    return {};
}

// Turns the held place into a counted game under one lock, so no other start can slip in between
// the two steps.
void AddressLimits::gameOpened(const ClientAddress& address, std::uint32_t id, std::int64_t nowNs) {
    Shard& s = shardOf(address);
    std::lock_guard lock(s.mutex);
    Entry& e = s.entries[address];
    if (e.pendingStarts > 0)
        --e.pendingStarts;
    e.games[id] = nowNs;
}

void AddressLimits::gameNotOpened(const ClientAddress& address) {
    Shard& s = shardOf(address);
    std::lock_guard lock(s.mutex);
    const auto it = s.entries.find(address);
    if (it != s.entries.end() && it->second.pendingStarts > 0)
        --it->second.pendingStarts;
}

void AddressLimits::gameSeen(const ClientAddress& address, std::uint32_t id, std::int64_t nowNs) {
    Shard& s = shardOf(address);
    std::lock_guard lock(s.mutex);
    const auto it = s.entries.find(address);
    if (it == s.entries.end())
        return;
    const auto game = it->second.games.find(id);
    // Threads may bring their times out of order; the later one stays. A game no longer listed is
    // not added back.
    if (game != it->second.games.end())
        game->second = std::max(game->second, nowNs);
}

void AddressLimits::gameEnded(const ClientAddress& address, std::uint32_t id) {
    Shard& s = shardOf(address);
    std::lock_guard lock(s.mutex);
    const auto it = s.entries.find(address);
    if (it != s.entries.end())
        it->second.games.erase(id);
}

void AddressLimits::sweep(std::int64_t nowNs) {
    for (std::size_t i = 0; i < kShards; ++i) {
        Shard& s = shards_[i];
        std::lock_guard lock(s.mutex);
        for (auto it = s.entries.begin(); it != s.entries.end();) {
            Entry& e = it->second;
            std::erase_if(e.games,
                          [&](const auto& g) { return nowNs - g.second > config_.gameIdleNs; });
            // Dropping the Entry within the minute would forget the mark, and the next refusal
            // would count as the first again.
            const bool logging = std::any_of(e.loggedAtNs.begin(), e.loggedAtNs.end(), [&](auto t) {
                return t != 0 && nowNs - t < kLogEveryNs;
            });
            // An address whose bucket is still refilling must stay, since a new Entry starts with
            // a full one and would hand back the whole burst early.
            const bool bucketFull =
                config_.startsPerSecond <= 0 || tokensAt(e, config_, nowNs) >= config_.startBurst;
            if (e.connections == 0 && e.pendingStarts == 0 && e.games.empty() && bucketFull &&
                !logging)
                it = s.entries.erase(it);
            else
                ++it;
        }
    }
}

std::size_t AddressLimits::liveGames(const ClientAddress& address) const {
    Shard& s = shardOf(address);
    std::lock_guard lock(s.mutex);
    const auto it = s.entries.find(address);
    return it == s.entries.end() ? 0 : it->second.games.size() + it->second.pendingStarts;
}

// Locks one shard at a time, so under load the sum may not match any single moment.
std::size_t AddressLimits::addresses() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < kShards; ++i) {
        std::lock_guard lock(shards_[i].mutex);
        n += shards_[i].entries.size();
    }
    return n;
}

std::string_view limitReason(Limit limit) {
    switch (limit) {
    case Limit::Connections:
        return "too many connections from this address";
    case Limit::LiveGames:
        return "too many live games from this address: end one, or wait";
    case Limit::StartRate:
        return "too many new games from this address at once: wait a moment";
    case Limit::None:
        break;
    }
    return "";
}

} // namespace orbelin::server
