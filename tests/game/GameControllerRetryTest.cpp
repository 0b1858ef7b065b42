// A start that fails is sent again after a growing wait, measured on the timer's clock from the
// failed try; a game whose state requests are answered 404 three times in a row is lost and ends.
#include "game/StartRetry.h"
#include "tests/game/GameControllerFakes.h"

#include <gtest/gtest.h>

namespace orbelin::testing {
namespace {

using namespace std::chrono_literals;

class GameControllerRetryTest : public ControllerRig {
protected:
    // Ticks until the next start request goes out; the number of ticks that sent nothing.
    int ticksUntilSent(int most = 100) {
        for (int idle = 0; idle < most; ++idle) {
            timerTick();
            if (http.outstanding())
                return idle;
        }
        ADD_FAILURE() << "no start request in " << most << " ticks";
        return -1;
    }
    void refuse() { http.answer(false, "Socket Error # 10061\nConnection refused."); }
    void tickAt(std::chrono::milliseconds time) {
        timer.clock = time;
        controller.tick();
    }
};

TEST(StartRetryTest, DoublesFrom50MsUpTo2s) {
    const std::chrono::milliseconds expected[] = {0ms,   50ms,   100ms,  200ms, 400ms,
                                                  800ms, 1600ms, 2000ms, 2000ms};
    for (int failures = 0; failures < 9; ++failures)
        EXPECT_EQ(StartRetryDelay(failures), expected[failures]) << failures;
    EXPECT_EQ(StartRetryDelay(1000), 2000ms);
}

TEST_F(GameControllerRetryTest, AFailingStartWaitsLongerAfterEachFailure) {
    controller.start("localhost", 17999);
    EXPECT_EQ(controller.startRetryDelay(), 0ms);
    ASSERT_EQ(ticksUntilSent(), 0) << "the first try at the first tick";
    // After each failure: the wait the report names, and the ticks of 50 ms that send nothing.
    const struct {
        std::chrono::milliseconds delay;
        int idleTicks;
    } rows[] = {{50ms, 0},   {100ms, 1},   {200ms, 3},   {400ms, 7},
                {800ms, 15}, {1600ms, 31}, {2000ms, 39}, {2000ms, 39}};
    int failures = 0;
    for (const auto& row : rows) {
        refuse();
        ++failures;
        EXPECT_EQ(controller.startFailures(), failures);
        EXPECT_EQ(controller.startRetryDelay(), row.delay) << failures;
        EXPECT_EQ(ticksUntilSent(), row.idleTicks) << "after " << failures << " failures";
    }
    EXPECT_EQ(sink.texts.size(), 8u) << "every failure is reported";
    EXPECT_EQ(fields.GameState, "Start");

    // The start reply ends the waiting: the game is played at the next tick, and a later failing
    // start begins at 50 ms again.
    http.answer(true, kStartReply);
    EXPECT_EQ(controller.startFailures(), 0);
    EXPECT_EQ(controller.startRetryDelay(), 0ms);
    timerTick();
    http.answer(true, "Krach!");
    controller.start("localhost", 17999);
    ASSERT_EQ(ticksUntilSent(), 0);
    refuse();
    EXPECT_EQ(controller.startRetryDelay(), 50ms);
}

// Ticks are not time: a tick that fell due while the failed start was out runs the moment its
// reply is handled, and a late tick is followed by one on the timer's rhythm, sooner than 50 ms.
TEST_F(GameControllerRetryTest, TheWaitIsTimeSinceTheFailedTryNotTicksCounted) {
    controller.start("localhost", 17999);
    tickAt(0ms);
    tickAt(20ms); // due while the start is out: it runs at the reply
    timer.clock = 25ms;
    refuse();
    EXPECT_FALSE(http.outstanding()) << "25 ms after the try that failed, not 50";
    tickAt(90ms); // the tick due at 50 ms came late
    ASSERT_TRUE(http.outstanding());
    refuse();
    EXPECT_EQ(controller.startRetryDelay(), 100ms);
    for (const auto early : {100ms, 150ms}) {
        tickAt(early);
        EXPECT_FALSE(http.outstanding()) << early.count() << " ms";
    }
    tickAt(200ms);
    EXPECT_TRUE(http.outstanding()) << "100 ms after the try at 90 ms";
}

TEST_F(GameControllerRetryTest, AClickTriesAtOnceAndCountsAgain) {
    controller.start("localhost", 17999);
    for (int i = 0; i < 5; ++i) {
        ticksUntilSent();
        refuse();
    }
    EXPECT_EQ(controller.startRetryDelay(), 800ms);
    controller.start("localhost", 8000); // the player corrected the port
    EXPECT_EQ(controller.startFailures(), 0);
    EXPECT_EQ(ticksUntilSent(), 0);
    refuse();
    EXPECT_EQ(controller.startRetryDelay(), 50ms);
}

TEST_F(GameControllerRetryTest, AReplyThatCannotBeReadCountsAsAFailedStart) {
    controller.start("localhost", 8000);
    ticksUntilSent();
    http.answer(false, "HTTP/1.1 503 Service Unavailable.", 503);
    ticksUntilSent();
    http.answer(true, "x\r\n1 2");
    EXPECT_EQ(controller.startFailures(), 2);
    EXPECT_EQ(ticksUntilSent(), 1);
}

TEST_F(GameControllerRetryTest, ThreeNotFoundStateRepliesInARowLoseTheGame) {
    struct Reply {
        bool ok;
        const char* text;
        int status;
    };
    const Reply notFound{false, "HTTP/1.1 404 Not Found.", 404};
    const Reply refused{false, "Socket Error # 10061\nConnection refused.", 0};
    const Reply served{false, "HTTP/1.1 500 Internal Server Error.", 500};
    const Reply state{true, "0\r\n100 180\r\n0 0\r\n500", 200};
    const struct {
        const char* name;
        std::vector<Reply> replies;
        bool lost;
    } cases[] = {
        {"three 404 in a row", {notFound, notFound, notFound}, true},
        {"a failure without a reply leaves the count",
         {notFound, refused, notFound, notFound},
         true},
        {"a readable reply starts it again",
         {notFound, notFound, state, notFound, notFound},
         false},
        {"another status starts it again", {notFound, notFound, served, notFound, notFound}, false},
    };
    for (const auto& c : cases) {
        startGame();
        mark();
        sink.texts.clear();
        for (const Reply& reply : c.replies) {
            timerTick();
            http.answer(reply.ok, reply.text, reply.status);
        }
        if (!c.lost) {
            EXPECT_EQ(fields.GameState, "Run") << c.name;
            EXPECT_TRUE(timer.enabled()) << c.name;
            continue;
        }
        EXPECT_EQ(fields.GameState, "Konec") << c.name;
        EXPECT_FALSE(timer.enabled()) << c.name;
        EXPECT_EQ(log.back(), "report HTTP/1.1 404 Not Found.") << c.name << ": reported last";
        EXPECT_EQ(log[log.size() - 2], "disable") << c.name;
        EXPECT_EQ(log[log.size() - 3],
                  "ShowEndBanner ||128,0,0 (The server no longer knows this game. Start a new "
                  "one.)")
            << c.name;
        EXPECT_EQ(sink.texts.size(), c.replies.size()) << c.name << ": every failure reported";
        timerTick();
        EXPECT_FALSE(http.outstanding()) << c.name << ": nothing more is sent";
        // A new start plays a new game: its count begins at 0.
        startGame();
        timerTick();
        http.answer(notFound.ok, notFound.text, notFound.status);
        EXPECT_EQ(fields.GameState, "Run") << c.name;
        timerTick();
        http.answer(true, "Krach!");
    }
}

} // namespace
} // namespace orbelin::testing
