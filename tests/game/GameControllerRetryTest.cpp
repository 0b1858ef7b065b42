// A start that fails in a way waiting may mend is sent again after a growing wait, measured on the
// timer's clock from the failed try; any other failure stops it. A game whose state requests are
// answered 404 three times in a row, or 403 once, is lost and ends.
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

// Only what waiting may mend is tried again; anything else stops the start at once, the timer
// with it, and the report says what to change instead of counting down to the next try.
TEST_F(GameControllerRetryTest, OnlyFailuresThatWaitingMayMendAreTriedAgain) {
    const struct {
        const char* name;
        HttpResult result;
        bool retried;
        const char* shown;
    } rows[] = {
        {"refused",
         {false, "Socket Error # 10061\r\nConnection refused.", 0, FailureKind::Connection},
         true,
         "Socket Error # 10061\r\nConnection refused."},
        {"closed before the reply",
         {false, "Connection Closed Gracefully.", 0, FailureKind::Connection},
         true,
         "Connection Closed Gracefully."},
        {"timed out", {false, "Read Timeout", 0, FailureKind::Connection}, true, "Read Timeout."},
        {"500",
         {false, "HTTP/1.1 500 Internal Server Error", 500, FailureKind::Status},
         true,
         "HTTP/1.1 500 Internal Server Error."},
        {"503",
         {false, "HTTP/1.1 503 Service Unavailable", 503, FailureKind::Status},
         true,
         "HTTP/1.1 503 Service Unavailable."},
        {"599", {false, "HTTP/1.1 599 Odd", 599, FailureKind::Status}, true, "HTTP/1.1 599 Odd."},
        {"429",
         {false, "HTTP/1.1 429 Too Many Requests", 429, FailureKind::Status},
         true,
         "HTTP/1.1 429 Too Many Requests."},
        {"404 of another server",
         {false, "HTTP/1.0 404 File not found", 404, FailureKind::Status},
         false,
         "localhost:8080 answers, but is not an Orbelin game server (404 for /start)."},
        {"403",
         {false, "HTTP/1.1 403 Forbidden", 403, FailureKind::Status},
         false,
         "localhost:8080 answers, but is not an Orbelin game server (403 for /start)."},
        {"a redirect",
         {false, "HTTP/1.1 301 Moved Permanently", 301, FailureKind::Status},
         false,
         "localhost:8080 answers, but is not an Orbelin game server (301 for /start)."},
        {"600",
         {false, "HTTP/1.1 600 Odd", 600, FailureKind::Status},
         false,
         "localhost:8080 answers, but is not an Orbelin game server (600 for /start)."},
        {"not HTTP",
         {false, "Not an HTTP/1.x reply: \"SSH-2.0-OpenSSH_9.2\"", 0, FailureKind::BadReply},
         false,
         "localhost:8080 answers, but is not an Orbelin game server (Not an HTTP/1.x reply: "
         "\"SSH-2.0-OpenSSH_9.2\" for /start)."},
        {"a success whose game id cannot be read",
         {true, "<html>\r\n", 200},
         false,
         "localhost:8080 answers, but is not an Orbelin game server ('<html>' is not a valid "
         "integer value for /start)."},
        {"host not found",
         {false, "Socket Error # 11001\r\nHost not found.", 0, FailureKind::HostNotFound},
         false,
         "Socket Error # 11001\r\nHost not found.\r\nCheck the host name, then start again."},
        {"no route",
         {false, "Socket Error # 113\r\nNo route to host", 0, FailureKind::Network},
         false,
         "Socket Error # 113\r\nNo route to host.\r\nCheck the host and the network, then start "
         "again."},
        {"empty host",
         {false, "No host name given", 0, FailureKind::NoHost},
         false,
         "No host name given.\r\nType the game server's host name or address, then start again."},
        {"port out of range",
         {false, "Port 70000 is outside 1 to 65535", 0, FailureKind::PortOutOfRange},
         false,
         "Port 70000 is outside 1 to 65535.\r\nChoose a port from 1 to 65535, then start "
         "again."},
        {"a port that is no number",
         {false, "'8x' is not a valid integer value", 0, FailureKind::BadHost},
         false,
         "'8x' is not a valid integer value.\r\nCorrect the host field, then start again."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        sink.texts.clear();
        controller.start("localhost", 8080);
        ASSERT_EQ(ticksUntilSent(), 0);
        http.answer(row.result);
        ASSERT_EQ(sink.texts, std::vector<std::string>{row.shown});
        EXPECT_EQ(fields.GameState, "Start");
        EXPECT_EQ(controller.startStopped(), !row.retried);
        EXPECT_EQ(timer.enabled(), row.retried);
        EXPECT_EQ(controller.running(), row.retried);
        if (row.retried) {
            EXPECT_EQ(controller.startFailures(), 1);
            EXPECT_EQ(controller.startRetryDelay(), 50ms);
            EXPECT_EQ(ticksUntilSent(), 0) << "tried again";
            refuse();
            continue;
        }
        EXPECT_EQ(controller.startRetryDelay(), 0ms) << "the report names no next try";
        for (int i = 0; i < 50; ++i)
            timerTick(); // a tick already due when the timer stopped
        EXPECT_FALSE(http.outstanding()) << "nothing more is sent";
        // The player mends it and clicks: the start is sent at once, and counts from 0.
        controller.start("localhost", 8000);
        EXPECT_FALSE(controller.startStopped());
        EXPECT_TRUE(timer.enabled());
        ASSERT_EQ(ticksUntilSent(), 0);
        refuse();
        EXPECT_EQ(controller.startFailures(), 1);
    }
}

// A server over a limit may say when to come back: its Retry-After is waited for when it asks
// for longer than the doubling wait would, up to 30 s.
TEST_F(GameControllerRetryTest, RetryAfterSetsTheNextWaitWithinBounds) {
    const struct {
        std::optional<std::chrono::seconds> retryAfter;
        int failuresBefore;
        std::chrono::milliseconds delay;
    } rows[] = {
        {std::nullopt, 0, 50ms}, {0s, 0, 50ms},        {1s, 0, 1000ms},
        {5s, 0, 5000ms},         {1s, 6, 2000ms},      {30s, 0, 30000ms},
        {31s, 0, 30000ms},       {86400s, 0, 30000ms}, {std::nullopt, 6, 2000ms},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.retryAfter ? row.retryAfter->count() : -1);
        controller.start("localhost", 8000);
        for (int i = 0; i < row.failuresBefore; ++i) {
            ticksUntilSent();
            refuse();
        }
        ASSERT_GE(ticksUntilSent(), 0);
        HttpResult busy{false, "HTTP/1.1 429 Too Many Requests", 429, FailureKind::Status};
        busy.retryAfter = row.retryAfter;
        http.answer(busy);
        EXPECT_EQ(controller.startRetryDelay(), row.delay);
        const std::chrono::milliseconds failedAt = timer.clock;
        ticksUntilSent(1000);
        EXPECT_GE(timer.clock - failedAt, row.delay);
        EXPECT_LT(timer.clock - failedAt, row.delay + 100ms);
        // A later failure without one goes back to the doubling.
        refuse();
        EXPECT_EQ(controller.startRetryDelay(), StartRetryDelay(row.failuresBefore + 2));
    }
}

// The server answers 403 to a state request when another window or tab (with the same cookies)
// started a game there: this game has ended, as a lost one does, with its own reason.
TEST_F(GameControllerRetryTest, AForbiddenStateRequestEndsTheGame) {
    startGame();
    timerTick();
    http.answer(true, "0\r\n100 180\r\n0 0\r\n500");
    mark();
    timerTick();
    http.answer(false, "HTTP/1.1 403 Forbidden", 403);
    EXPECT_EQ(fields.GameState, "Konec");
    EXPECT_FALSE(timer.enabled());
    EXPECT_EQ(log, (Log{"Update", "get http://localhost/stav?id=17&nahoru=0&doleva=0&doprava=0",
                        "ShowEndBanner ||128,0,0 (Another window or tab started a game on this "
                        "server; this one has ended.)",
                        "disable", "report HTTP/1.1 403 Forbidden."}));
    timerTick();
    EXPECT_FALSE(http.outstanding()) << "nothing more is sent";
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
