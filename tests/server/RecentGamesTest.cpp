#include <gtest/gtest.h>

#include <vector>

#include "server/RecentGames.h"

namespace orbelin::server {
namespace {

constexpr std::int64_t kPeriod = 1'000'000'000;

TEST(RecentGames, AGameIsDueOncePerPeriodForItsClient) {
    RecentGames recent(kPeriod);
    const std::int64_t t = 5 * kPeriod;
    struct Case {
        std::uint32_t id;
        std::uint32_t tag;
        std::int64_t nowNs;
        bool due;
    };
    const Case cases[] = {
        {7, 1, t, true},                // never seen
        {7, 1, t + 1, false},           // just refreshed
        {7, 1, t + kPeriod - 1, false}, // still within the period
        {8, 1, t + 10, true},           // another game
        {7, 2, t + 20, true},           // the same id from another client
        {7, 2, t + 30, false},          // ... which now holds the slot
        {7, 1, t + 40, true},           // and the first is due again for it
        {7, 1, t + 40 + kPeriod, true}, // a whole period later
        {7, 1, t, true},                // a time before the refresh (another clock)
        {0, 0, 0, true},                // id 0 at time 0 is not taken for an empty slot
        {0, 0, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recent.due(c.id, c.tag, c.nowNs), c.due)
            << c.id << " " << c.tag << " " << c.nowNs - t;
}

TEST(RecentGames, ManyGamesAreEachRefreshedAtLeastOncePerPeriod) {
    // More games than slots: one pushed out of its slot is refreshed again sooner, never later.
    RecentGames recent(kPeriod);
    std::vector<std::int64_t> refreshed(5000, -1);
    for (std::int64_t now = 0; now < 3 * kPeriod; now += kPeriod / 100)
        for (std::uint32_t id = 1; id < refreshed.size(); id += 7) {
            if (recent.due(id, 3, now))
                refreshed[id] = now;
            EXPECT_LT(now - refreshed[id], kPeriod) << id;
        }
}

} // namespace
} // namespace orbelin::server
