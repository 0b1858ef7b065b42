// When a game is given up as lost: the run of state requests answered 404, or one answered 403.
#include "game/LostGameWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbelin {
namespace {

// stateResult() returns whether the game is lost after that result, and each row lists this for
// every step. A loss reported one reply too early therefore fails as surely as one that never
// comes.
TEST(LostGameWatchTest, ThreeNotFoundInARowLoseTheGame) {
    const HttpResult notFound{false, "HTTP/1.1 404 Not Found", 404};
    const HttpResult forbidden{false, "HTTP/1.1 403 Forbidden", 403};
    const HttpResult gone{false, "HTTP/1.1 410 Gone", 410};
    const HttpResult state{true, "17\r\n1 2\r\n3 4\r\n5", 200};
    // Status 0 stands for no HTTP reply at all. Such a result neither adds to the run of 404s nor
    // ends it: in the row that mixes them in, the count goes 1, 1, 2, 2, 2, 3.
    const HttpResult refused{false, "Socket Error # 10061\r\nConnection refused.", 0};
    const HttpResult timeout{false, "Read Timeout", 0};
    // The status decides, not the text.
    const HttpResult notFoundWorded{false, "Not here", 404};
    // Marked as failed, yet its status is 200, so it ends the run: two 404s, this one and another
    // 404 leave the count at 1.
    const HttpResult cutOff{false, "Connection Closed Gracefully.", 200};
    struct Row {
        const char* what;
        std::vector<HttpResult> results;
        std::vector<bool> lost; // after each result
    };
    const Row rows[] = {
        {"three 404", {notFound, notFound, notFound}, {false, false, true}},
        {"and it stays lost", {notFound, notFound, notFound, state}, {false, false, true, true}},
        {"a state reply starts again",
         {notFound, notFound, state, notFound, notFound},
         {false, false, false, false, false}},
        {"so does any other status",
         {notFound, notFound, gone, notFound, notFound, notFound},
         {false, false, false, false, false, true}},
        {"one 403 loses it at once", {forbidden}, {true}},
        {"after 404s too, and it stays lost",
         {notFound, notFound, forbidden, state},
         {false, false, true, true}},
        {"failures without a reply leave the count",
         {notFound, refused, notFound, timeout, refused, notFound},
         {false, false, false, false, false, true}},
        {"a 404 in other words is a 404",
         {notFound, notFoundWorded, notFound},
         {false, false, true}},
        {"a success cut off is a reply other than 404",
         {notFound, notFound, cutOff, notFound},
         {false, false, false, false}},
    };
    for (const Row& row : rows) {
        // The count and the loss are kept in the watch, so each row needs its own.
        LostGameWatch watch;
        std::vector<bool> lost;
        for (const HttpResult& r : row.results)
            lost.push_back(watch.stateResult(r));
        EXPECT_EQ(lost, row.lost) << row.what;
    }
}

// A 403 after a state reply: another game took this one's cookie over; before any: the cookie
// never reached the server.
TEST(LostGameWatchTest, TheReasonSaysWhyTheGameWasLost) {
    const HttpResult notFound{false, "HTTP/1.1 404 Not Found", 404};
    const HttpResult forbidden{false, "HTTP/1.1 403 Forbidden", 403};
    const HttpResult state{true, "0\r\n1 2\r\n3 4\r\n5", 200};
    const HttpResult refused{false, "Socket Error # 10061\r\nConnection refused.", 0};
    // The failure between the state reply and the 403 does not undo that a state was seen. In the
    // last row the 404 is a reply but not a state, so the reason is still the missing cookie.
    const struct {
        const char* what;
        std::vector<HttpResult> results;
        std::string_view reason;
    } rows[] = {
        {"three 404", {notFound, notFound, notFound}, kLostGameReason},
        {"403 after a state reply", {state, refused, forbidden}, kTakenOverReason},
        {"403 before any", {refused, notFound, forbidden}, kNoCookieReason},
    };
    EXPECT_EQ(kTakenOverReason,
              "Another window or tab started a game on this server; this one has ended.");
    for (const auto& row : rows) {
        LostGameWatch watch;
        bool lost = false;
        // Only the value after the last result is kept, so each row has to end in a loss.
        for (const HttpResult& r : row.results)
            lost = watch.stateResult(r);
        EXPECT_TRUE(lost) << row.what;
        EXPECT_EQ(watch.reason(), row.reason) << row.what;
        // A new game begins afresh.
        watch.reset();
        // reset() has to clear everything: a kept loss or a kept count of three would make this
        // first 404 lose the game again.
        EXPECT_FALSE(watch.stateResult(notFound)) << row.what;
        EXPECT_TRUE(watch.stateResult(forbidden)) << row.what;
        // The state reply seen before the reset must be forgotten too. Otherwise the second row
        // would give kTakenOverReason here.
        EXPECT_EQ(watch.reason(), kNoCookieReason) << row.what;
    }
}

} // namespace
} // namespace orbelin
