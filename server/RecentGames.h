// The games one loop's connections have lately played, each with when its place among its
// address' live games was last refreshed: a game is refreshed in AddressLimits (under a lock
// that all the threads share) at most once a period per loop, however many of the loop's
// connections play it in turn. Touched by its loop's thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace orbelin::server {

class alignas(64) RecentGames {
public:
    explicit RecentGames(std::int64_t periodNs) : periodNs_(periodNs) {}

    // Whether game id, played by the client whose address hashes to tag at nowNs, is due for a
    // refresh; when it is, it counts as refreshed from nowNs. A game that another game pushes
    // out of its slot is only refreshed again sooner.
    bool due(std::uint32_t id, std::uint32_t tag, std::int64_t nowNs) {
        Slot& s = slots_[(id * 0x9e3779b1u) >> (32 - kBits)];
        if (s.refreshedNs != kNever && s.id == id && s.tag == tag && nowNs - s.refreshedNs >= 0 &&
            nowNs - s.refreshedNs < periodNs_)
            return false;
        s = {id, tag, nowNs};
        return true;
    }

private:
    static constexpr unsigned kBits = 10; // 1,024 slots, 16 KiB
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();
    struct Slot {
        std::uint32_t id = 0;
        std::uint32_t tag = 0;
        std::int64_t refreshedNs = kNever;
    };
    std::int64_t periodNs_;
    std::array<Slot, std::size_t{1} << kBits> slots_{};
};

} // namespace orbelin::server
