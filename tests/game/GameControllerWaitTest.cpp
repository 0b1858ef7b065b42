// Waiting for a reply on the event loop: one request at a time, ticks that fall due meanwhile
// collapse into one, a click waits for the tick to end, closing abandons the request.
#include "tests/game/GameControllerFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace orbelin::testing {
namespace {

class GameControllerWaitTest : public ControllerRig {};

const std::string kStav = "http://localhost/stav?id=17&nahoru=0&doleva=0&doprava=0";
const std::string kState = "17\r\n100 150\r\n0.5 -2\r\n490";

TEST_F(GameControllerWaitTest, TicksDuringARequestCollapseIntoOneRunWhenItEnds) {
    startGame();
    timerTick();
    mark();
    timerTick();
    timerTick();
    timerTick();
    EXPECT_TRUE(log.empty()) << "a tick ran while the request was outstanding";
    http.answer(true, kState);
    // The reply is handled, then exactly one further tick, with fresh keys.
    EXPECT_EQ(log, (Log{"DrawMyGame 000 200 300", "Update", "get " + kStav}));
    EXPECT_TRUE(controller.requestOutstanding());
    mark();
    http.answer(true, kState);
    EXPECT_EQ(log, (Log{"DrawMyGame 000 200 300"})) << "missed ticks are not made up";
    EXPECT_FALSE(controller.requestOutstanding());
}

TEST_F(GameControllerWaitTest, ATickThatEndsTheGameDropsTheTickDue) {
    startGame();
    timerTick();
    timerTick();
    mark();
    http.answer(true, "Zdar!");
    EXPECT_EQ(log, (Log{"ShowEndBanner We have a winner!!|Landing module!!|0,128,0", "disable"}));
}

TEST_F(GameControllerWaitTest, AClickDuringARequestTakesEffectWhenTheTickEnds) {
    startGame();
    timerTick();
    mark();
    controller.start("other", 9000);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(fields.ServerHost, "localhost");
    EXPECT_EQ(fields.GameState, "Run");
    http.answer(true, kState);
    // The tick finishes as if the click had not come, then the click's steps run.
    EXPECT_EQ(log, (Log{"DrawMyGame 000 200 300", "setPort 9000", "HideEndBanner", "enable"}));
    EXPECT_EQ(fields.GameState, "Start");
    EXPECT_EQ(fields.ServerHost, "other");
    timerTick();
    EXPECT_EQ(http.urls.back(), "http://other/start");
}

TEST_F(GameControllerWaitTest, AClickAndATickDuringAStartRequest) {
    controller.start("localhost", 8000);
    timerTick();
    controller.start("second", 1);
    timerTick();
    mark();
    http.answer(true, kStartReply);
    // The first start is read and drawn; then the click, then the due tick starts afresh.
    EXPECT_EQ(log, (Log{"SetUpGameView 40 80 500", "DrawMyGame  201 360", "setPort 1",
                        "HideEndBanner", "enable", "get http://second/start"}));
    EXPECT_EQ(fields.GameId, 17);
    EXPECT_EQ(fields.GameState, "Start");
}

TEST_F(GameControllerWaitTest, ClosingDuringARequestAbandonsItAndSendsNothingMore) {
    startGame();
    timerTick();
    mark();
    controller.start("other", 1);
    controller.shutdown();
    EXPECT_EQ(log, (Log{"abandon"}));
    EXPECT_FALSE(controller.requestOutstanding());
    timerTick();
    controller.start("other", 1);
    timerTick();
    EXPECT_EQ(log, (Log{"abandon"}));
}

TEST_F(GameControllerWaitTest, AReplyAfterAbandonOrAfterTheControllerIsGoneIsIgnored) {
    startGame();
    timerTick();
    // The HTTP layer calls back although it was told to drop the request.
    HttpGetter::Done stale = http.takePending();
    controller.shutdown();
    mark();
    stale(HttpResult{true, kState});
    EXPECT_TRUE(log.empty());

    Log otherLog;
    GameFields otherFields;
    FakeHttp otherHttp{otherLog};
    HttpGetter::Done orphan;
    {
        GameController gone{otherFields, store, otherHttp, keys, view, timer, sink};
        gone.start("h", 1);
        gone.tick();
        orphan = otherHttp.takePending();
    }
    mark();
    orphan(HttpResult{true, kStartReply});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(otherFields.GameId, 0);
}

TEST_F(GameControllerWaitTest, MendAStartFailingBeforeTheIdKeepsStartAndIsSentAgain) {
    fields.GameId = 99; // the previous game's id: it must never be steered again
    controller.start("localhost", 8000);
    timerTick();
    EXPECT_EQ(fields.GameState, "Start") << "Run only once the id has been read";
    http.answer(false, "Connection Closed Gracefully.");
    EXPECT_EQ(fields.GameState, "Start");
    timerTick();
    http.answer(false, "HTTP/1.1 503 Service Unavailable", 503);
    EXPECT_EQ(fields.GameState, "Start");
    timerTick(); // the second failure waits a tick longer
    timerTick();
    // Failing after the id: the game goes on with state requests under the new id.
    http.answer(true, "18\r\n1 2");
    EXPECT_EQ(fields.GameState, "Run");
    EXPECT_EQ(fields.GameId, 18);
    timerTick();
    EXPECT_EQ(http.urls,
              (std::vector<std::string>{
                  "http://localhost/start", "http://localhost/start", "http://localhost/start",
                  "http://localhost/stav?id=18&nahoru=0&doleva=0&doprava=0"}));
    EXPECT_EQ(sink.texts, (std::vector<std::string>{"Connection Closed Gracefully.",
                                                    "HTTP/1.1 503 Service Unavailable.",
                                                    "'' is not a valid floating point value."}));
}

TEST_F(GameControllerWaitTest, KeyStepSamplesOncePerStateTickBeforeTheRequest) {
    struct Row {
        std::uint64_t held;
        const char* query;
    };
    const Row rows[] = {
        {0, "nahoru=0&doleva=0&doprava=0"},
        {1u << InputUp, "nahoru=1&doleva=0&doprava=0"},
        {1u << InputLeft, "nahoru=0&doleva=1&doprava=0"},
        {1u << InputRight, "nahoru=0&doleva=0&doprava=1"},
        {(1u << InputUp) | (1u << InputLeft) | (1u << InputRight), "nahoru=1&doleva=1&doprava=1"},
        {(1u << InputDown) | (std::uint64_t{1} << 35), "nahoru=0&doleva=0&doprava=0"},
    };
    keys.held = 1u << InputUp;
    startGame();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Update"), 0) << "the start tick reads no keys";
    for (const Row& row : rows) {
        keys.held = row.held;
        mark();
        timerTick();
        EXPECT_EQ(log,
                  (Log{"Update", std::string("get http://localhost/stav?id=17&") + row.query}));
        keys.held = ~std::uint64_t{0}; // keys pressed while waiting count at the next tick
        http.answer(true, kState);
    }
}

TEST_F(GameControllerWaitTest, AReportThatRunsTheEventLoopStartsNoSecondRequest) {
    startGame();
    // While the report is open, the timer fires and the player clicks.
    sink.whileShown = [&] {
        sink.whileShown = nullptr;
        timerTick();
        controller.start("other", 2);
        timerTick();
    };
    timerTick();
    mark();
    http.answer(true, "garbage");
    EXPECT_EQ(log, (Log{"report '' is not a valid floating point value.", "setPort 2",
                        "HideEndBanner", "enable", "get http://other/start"}));
}

} // namespace
} // namespace orbelin::testing
