// A failure at each step of both ticks ends the tick there: the steps before it keep their
// effects, the later ones are skipped, the timer keeps running and the failure is reported once.
#include "tests/game/GameControllerFakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orbelin::testing {
namespace {

// Both tests name just the members a row needs, and the defaults stand for the rest: an empty
// store, no view calls, a timer that keeps running. Designated initialisers must follow the order
// of declaration, so a new member has to go where the rows can name it in turn.
struct FailureRow {
    const char* name = "";
    bool ok = false;                    // the request succeeded and gave body
    std::string body = {};              // reply body, or the failure's text
    // Compared with the first word of a FakeView entry, so it holds a bare operation name without
    // arguments. Empty matches no operation.
    std::string throwIn = {};           // the view operation that fails, if any
    std::string shown = {};             // the report the player sees
    std::string state = {};             // GameState afterwards
    std::vector<std::string> view = {}; // the view's calls during the tick
    // The loops call this without testing it, and an empty std::function throws
    // std::bad_function_call, so each row has to set it.
    std::function<void(const GameFields&)> fields = {};
    std::string store = {}; // the reply store's text afterwards
    bool stops = false;     // a start that waiting cannot mend: the timer stops, nothing is sent
};

class GameControllerFailureTest : public ControllerRig {
protected:
    // Picks the view's entries out of the shared log, in order, since the last mark(). An
    // operation that threw is included, as "DrawMyGame throws" for example.
    std::vector<std::string> viewCalls() const {
        std::vector<std::string> calls;
        for (const std::string& entry : log)
            if (entry.starts_with("SetUpGameView") || entry.starts_with("DrawMyGame") ||
                entry.starts_with("ShowEndBanner") || entry.starts_with("HideEndBanner"))
                calls.push_back(entry);
        return calls;
    }
};

// Already ends in a full stop, so the report repeats it unchanged. The 503 text in the next test
// has none, and its report gains one.
const char* const kRefused = "Socket Error # 10061\r\nConnection refused.";

TEST_F(GameControllerFailureTest, StartTickStopsAtTheFailingStep) {
    // Each row starts from a fresh GameFields, so a 0 here means the failed reply wrote nothing.
    const auto untouched = [](const GameFields& f) {
        EXPECT_EQ(f.GameId, 0);
        EXPECT_EQ(f.PosX, 0);
        EXPECT_EQ(f.Fuel, 0);
    };
    // The rig sets "," as the decimal separator, so a reply's "100.5" is stored as "100,5", and
    // the unreadable id "7.0" is reported as '7,0'. The store also ends its last line with a line
    // break that the body lacks.
    const std::vector<FailureRow> rows = {
        {.name = "no connection: nothing read, the start is tried again",
         .ok = false,
         .body = kRefused,
         .shown = kRefused,
         .state = "Start",
         .fields = untouched},
        {.name = "failure status",
         .ok = false,
         .body = "HTTP/1.1 503 Service Unavailable",
         .shown = "HTTP/1.1 503 Service Unavailable.",
         .state = "Start",
         .fields = untouched},
        {.name = "unreadable game id: stays Start, and is not tried again",
         .ok = true,
         .body = "7.0\r\n1 2\r\n3 4\r\n5\r\n6 7",
         .shown = "localhost:8000 answers, but is not an Orbelin game server ('7,0' is not a "
                  "valid integer value for /start).",
         .state = "Start",
         .fields = untouched,
         .store = "7,0\r\n1 2\r\n3 4\r\n5\r\n6 7\r\n",
         .stops = true},
        {.name = "line 1 fails after the id: Run with the new id, nothing of line 1 set",
         .ok = true,
         .body = "17\r\n 10 20\r\n3 4\r\n5\r\n6 7",
         .shown = "'' is not a valid floating point value.",
         .state = "Run",
         .fields =
             [](const GameFields& f) {
                 // The id on the first line is read before the position. The leading space in " 10
                 // 20" leaves an empty text as the first number, hence the '' in the report.
                 EXPECT_EQ(f.GameId, 17);
                 EXPECT_EQ(f.PixX, 0);
                 EXPECT_EQ(f.PosX, 0);
                 EXPECT_EQ(f.PosY, 0);
             },
         .store = "17\r\n 10 20\r\n3 4\r\n5\r\n6 7\r\n"},
        {.name = "missing fuel line: lines 1 and 2 set, fuel and pad untouched",
         .ok = true,
         .body = "17\r\n100.5 180\r\n0.5 -1.75",
         .shown = "'' is not a valid floating point value.",
         .state = "Run",
         .fields =
             [](const GameFields& f) {
                 EXPECT_EQ(f.GameId, 17);
                 // The pixel position is twice the game's: 100.5 gives 201.
                 EXPECT_EQ(f.PixX, 201);
                 EXPECT_EQ(f.PosY, 180);
                 EXPECT_EQ(f.VelY, -1.75);
                 // The body ends after the speed line, so the fuel is read from an empty text and
                 // fails with ''.
                 EXPECT_EQ(f.Fuel, 0);
                 EXPECT_EQ(f.PadLeft, 0);
             },
         .store = "17\r\n100,5 180\r\n0,5 -1,75\r\n"},
        {.name = "pad's right edge unreadable: left edge set, no set-up",
         .ok = true,
         .body = "17\r\n100.5 180\r\n0.5 -1.75\r\n500\r\n40 x",
         .shown = "'x' is not a valid floating point value.",
         .state = "Run",
         .fields =
             [](const GameFields& f) {
                 EXPECT_EQ(f.Fuel, 500);
                 // The left edge is stored before the right one is converted, so 40 stays although
                 // "x" fails.
                 EXPECT_EQ(f.PadLeft, 40);
                 EXPECT_EQ(f.PadRight, 0);
             },
         .store = "17\r\n100,5 180\r\n0,5 -1,75\r\n500\r\n40 x\r\n"},
        {.name = "set-up fails: everything read, nothing drawn",
         .ok = true,
         .body = kStartReply,
         .throwIn = "SetUpGameView",
         .shown = "View failed.",
         .state = "Run",
         .view = {"SetUpGameView throws"},
         .fields =
             [](const GameFields& f) {
                 // The last number of the reply is already in place when the view is first called,
                 // so a failing view loses no data.
                 EXPECT_EQ(f.PadRight, 80);
                 EXPECT_EQ(f.Fuel, 500);
             },
         .store = "17\r\n100,5 180\r\n0,5 -1,75\r\n500\r\n40 80\r\n"},
        {.name = "drawing fails after the set-up",
         .ok = true,
         .body = kStartReply,
         .throwIn = "DrawMyGame",
         .shown = "View failed.",
         .state = "Run",
         .view = {"SetUpGameView 40 80 500", "DrawMyGame throws"},
         .fields = [](const GameFields& f) { EXPECT_EQ(f.GameId, 17); },
         .store = "17\r\n100,5 180\r\n0,5 -1,75\r\n500\r\n40 80\r\n"},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        fields = GameFields{};
        // With old text in the store, the rows that expect an empty one prove that it was emptied,
        // not merely never filled.
        store.setText("left over");
        sink.texts.clear();
        view.throwIn = row.throwIn;
        controller.start("localhost", 8000);
        timerTick();
        // Drops the entries of the click and the tick. Without this the click's HideEndBanner
        // would turn up in viewCalls().
        mark();
        // The controller's callback runs inside this call, so the results can be checked straight
        // after it. No status is passed, so a failed row counts as a connection failure, even the
        // one with the 503 text.
        http.answer(row.ok, row.body);
        EXPECT_EQ(sink.texts, std::vector<std::string>{row.shown});
        EXPECT_EQ(fields.GameState, row.state);
        EXPECT_EQ(viewCalls(), row.view);
        row.fields(fields);
        EXPECT_EQ(store.text(), row.store);
        EXPECT_EQ(timer.enabled(), !row.stops);
        EXPECT_FALSE(controller.requestOutstanding());
        // The next tick goes on from the state left behind.
        view.throwIn.clear();
        const std::size_t sent = http.urls.size();
        // One tick is enough for a second try: the click set the failure count to 0, the first
        // failure asks for a wait of 50 ms, and timerTick() moves the clock on by 50 ms.
        timerTick();
        if (row.stops) {
            EXPECT_EQ(http.urls.size(), sent) << "nothing more is sent";
            continue;
        }
        // Calling back() on an empty vector is undefined, so the test ends here if nothing was
        // ever sent.
        ASSERT_FALSE(http.urls.empty());
        EXPECT_EQ(http.urls.back(),
                  row.state == "Start" ? "http://localhost/start"
                                       : "http://localhost/stav?id=17&nahoru=0&doleva=0&doprava=0");
        // Completes the request just sent, because FakeHttp fails the test if another is made
        // while one is outstanding.
        http.answer(false, "stop");
    }
}

TEST_F(GameControllerFailureTest, StateTickStopsAtTheFailingStep) {
    // The values of kStartReply, which a state reply that fails before its numbers are read must
    // leave alone.
    const auto asStarted = [](const GameFields& f) {
        EXPECT_EQ(f.PixX, 201);
        EXPECT_EQ(f.PosX, 100.5);
        EXPECT_EQ(f.VelY, -1.75);
        EXPECT_EQ(f.Fuel, 500);
    };
    const std::vector<FailureRow> rows = {
        {.name = "no connection: flags set, store emptied, nothing else",
         .ok = false,
         .body = kRefused,
         .shown = kRefused,
         .state = "Run",
         .fields = asStarted},
        {.name = "fuel unreadable: position and speed set",
         .ok = true,
         .body = "17\r\n50 60\r\n1 2\r\nabc",
         .shown = "'abc' is not a valid floating point value.",
         .state = "Run",
         .fields =
             [](const GameFields& f) {
                 EXPECT_EQ(f.PosX, 50);
                 EXPECT_EQ(f.PixY, 120);
                 EXPECT_EQ(f.VelY, 2);
                 // Still the 500 of the start reply, since "abc" fails before the fuel is
                 // assigned.
                 EXPECT_EQ(f.Fuel, 500);
             },
         .store = "17\r\n50 60\r\n1 2\r\nabc\r\n"},
        {.name = "a third number on line 1: X set, then Y fails",
         .ok = true,
         .body = "17\r\n1 2 3\r\n1 2\r\n3",
         .shown = "'2 3' is not a valid floating point value.",
         .state = "Run",
         .fields =
             [](const GameFields& f) {
                 EXPECT_EQ(f.PixX, 2);
                 EXPECT_EQ(f.PosX, 1);
                 EXPECT_EQ(f.PixY, 360);
                 EXPECT_EQ(f.VelX, 0.5);
             },
         .store = "17\r\n1 2 3\r\n1 2\r\n3\r\n"},
        {.name = "drawing fails: every field read",
         .ok = true,
         .body = "17\r\n50 60\r\n1 2\r\n300",
         .throwIn = "DrawMyGame",
         .shown = "View failed.",
         .state = "Run",
         .view = {"DrawMyGame throws"},
         .fields = [](const GameFields& f) { EXPECT_EQ(f.Fuel, 300); },
         .store = "17\r\n50 60\r\n1 2\r\n300\r\n"},
        {.name = "the banner fails on Zdar!: the game has ended, the timer still runs",
         .ok = true,
         .body = "Zdar!",
         .throwIn = "ShowEndBanner",
         .shown = "View failed.",
         .state = "Konec",
         .view = {"ShowEndBanner throws"},
         .fields = asStarted,
         .store = "Zdar!\r\n"},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        fields = GameFields{};
        sink.texts.clear();
        // Has to run while throwIn is empty, because the start reply itself sets up and draws the
        // view. The previous row clears throwIn for this reason.
        startGame();
        // FakeKeys copies these bits when Update() is called during the tick, so they must be set
        // before timerTick(). Up and right give nahoru=1, doleva=0, doprava=1.
        keys.held = (1u << InputUp) | (1u << InputRight);
        timerTick();
        EXPECT_EQ(http.urls.back(), "http://localhost/stav?id=17&nahoru=1&doleva=0&doprava=1");
        mark();
        view.throwIn = row.throwIn;
        http.answer(row.ok, row.body);
        EXPECT_EQ(sink.texts, std::vector<std::string>{row.shown});
        EXPECT_EQ(fields.GameState, row.state);
        EXPECT_EQ(viewCalls(), row.view);
        // The three flags are texts, joined here in the order up, left, right. They were set when
        // the request was sent, so a failing reply does not undo them.
        EXPECT_EQ(fields.Nahoru + fields.Doleva + fields.Doprava, "101");
        row.fields(fields);
        EXPECT_EQ(store.text(), row.store);
        EXPECT_TRUE(timer.enabled());
        view.throwIn.clear();
        const std::size_t sent = http.urls.size();
        timerTick();
        if (row.state == "Run") {
            // Unlike a failed start, a failed state request brings no wait: the very next tick
            // sends another.
            ASSERT_EQ(http.urls.size(), sent + 1);
            http.answer(false, "stop");
        } else {
            EXPECT_EQ(http.urls.size(), sent); // "Konec": the tick does nothing
        }
    }
}

TEST_F(GameControllerFailureTest, ClickStopsAtAFailingHideEndBanner) {
    view.throwIn = "HideEndBanner";
    controller.start("host", 1234);
    // The port is set before the banner is hidden, and the failure is reported instead of leaving
    // start(). The missing "enable" shows that the click ended before the timer was turned on.
    EXPECT_EQ(log, (Log{"setPort 1234", "HideEndBanner throws", "report View failed."}));
    EXPECT_EQ(fields.ServerHost, "host");
    EXPECT_FALSE(timer.enabled());
    EXPECT_EQ(fields.GameState, "");
}

// A report still open closes by itself once a request is answered and read: after the start
// reply, after a state reply and after the end's reply; a failure, or a reply that cannot be
// read, leaves it open.
TEST_F(GameControllerFailureTest, AReplyReadTellsTheReportAndAFailureDoesNot) {
    controller.start("localhost", 8000);
    timerTick();
    http.answer(false, kRefused);
    EXPECT_EQ(sink.replies, 0);
    // With the 50 ms that timerTick() adds, 150 ms have passed since the failed try, more than the
    // 50 ms wait after a first failure.
    timer.clock += std::chrono::milliseconds(100);
    timerTick();
    http.answer(true, "not a game id");
    EXPECT_EQ(sink.replies, 0) << "an unreadable start reply is a failure";
    controller.start("localhost", 8000); // which stops the start until the next click
    timerTick();
    http.answer(true, kStartReply);
    EXPECT_EQ(sink.replies, 1);
    timerTick();
    http.answer(false, "HTTP/1.1 503 Service Unavailable");
    // The count stays at 1 through the failure, and the game goes on: the next tick sends a state
    // request whose readable reply makes it 2.
    EXPECT_EQ(sink.replies, 1);
    timerTick();
    http.answer(true, "0\r\n100 179\r\n0.5 -1.5\r\n499");
    EXPECT_EQ(sink.replies, 2);
    timerTick();
    http.answer(true, "Zdar!\r\nsoft");
    // A reply that ends the game counts as read too, although it carries no position, speed or
    // fuel.
    EXPECT_EQ(sink.replies, 3);
    EXPECT_EQ(fields.GameState, "Konec");
}

} // namespace
} // namespace orbelin::testing
