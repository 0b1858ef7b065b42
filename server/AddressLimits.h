// What one client address may take of the server: open connections, live games and new games a
// second (a token bucket). Every decision about these limits is made here; the caller answers
// what it decides. IPv6 addresses count by their /64, the least a single subscriber is given.
// Safe to call from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace orbelin::server {

// An address's 16 bytes: IPv6, IPv4 as IPv4-mapped IPv6 (::ffff:a.b.c.d).
using AddressBytes = std::array<unsigned char, 16>;
// A client as the limits count it: its address, IPv6 cut to its /64.
using ClientAddress = std::array<unsigned char, 16>;
ClientAddress clientAddress(const AddressBytes& bytes);
// A client's address hashed, for tables of clients.
std::uint64_t clientHash(const ClientAddress& address);

struct AddressLimitsConfig {
    std::size_t connections = 64;             // open at once; 0: no limit
    std::size_t liveGames = 32;               // 0: no limit
    double startsPerSecond = 5;               // new games, refilled continuously; 0: no limit
    double startBurst = 20;                   // new games at once after a quiet while
    std::int64_t gameIdleNs = 60'000'000'000; // a game not seen this long is no longer counted
};

enum class Limit {
    None, // allowed
    Connections,
    LiveGames,
    StartRate,
};

struct LimitDecision {
    Limit limit = Limit::None;
    std::int64_t retryAfterNs = 0; // when the refused request may succeed, at the earliest
    bool firstThisMinute = false;  // the address's first refusal by this limit in a minute
    bool allowed() const { return limit == Limit::None; }
};

class AddressLimits {
public:
    explicit AddressLimits(AddressLimitsConfig config);
    ~AddressLimits();
    AddressLimits(const AddressLimits&) = delete;
    AddressLimits& operator=(const AddressLimits&) = delete;

    // A connection from address: counted when allowed, and then closeConnection once it ends.
    LimitDecision openConnection(const ClientAddress& address, std::int64_t nowNs);
    void closeConnection(const ClientAddress& address);

    // A new game asked for: when allowed, a place is held for it until gameOpened or
    // gameNotOpened says how the start went.
    LimitDecision startGame(const ClientAddress& address, std::int64_t nowNs);
    void gameOpened(const ClientAddress& address, std::uint32_t id, std::int64_t nowNs);
    void gameNotOpened(const ClientAddress& address);
    // A game of the address was played (keeps it counted), or has ended or is gone.
    void gameSeen(const ClientAddress& address, std::uint32_t id, std::int64_t nowNs);
    void gameEnded(const ClientAddress& address, std::uint32_t id);

    // Forgets games idle for longer than gameIdleNs, and addresses with nothing left.
    void sweep(std::int64_t nowNs);

    // For tests: the games counted for address, and the addresses known.
    std::size_t liveGames(const ClientAddress& address) const;
    std::size_t addresses() const;

    const AddressLimitsConfig& config() const { return config_; }

private:
    struct Shard;
    Shard& shardOf(const ClientAddress& address) const;
    AddressLimitsConfig config_;
    std::unique_ptr<Shard[]> shards_;
};

// The reply's reason line for a refusal by limit.
std::string_view limitReason(Limit limit);

} // namespace orbelin::server
