// The controller's behaviour as the player meets it: clicks, ticks and replies in sequence, and
// what was sent, what the fields hold and what the view was told.
#include "tests/game/GameControllerFakes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orbelin::testing {
namespace {

// One event or check of a scenario, played by the loop at the end of EdgeCases. The kind decides
// how the other members are read: a Click takes text as host and number as port, Ok and Fail take
// text as the reply body or the error, IdIs compares number with the current game id, and Tick
// uses neither.
struct Step {
    enum Kind { Click, Tick, Ok, Fail, IdIs } kind;
    std::string text;
    std::int32_t number = 0;
};

// The defaults are tied to the expectations below: kStartUrl names localhost, and the failure for
// a reply that is no game id quotes localhost:8000.
Step click(std::string host = "localhost", std::int32_t port = 8000) {
    return {Step::Click, std::move(host), port};
}
Step tick() {
    return {Step::Tick, {}, 0};
}
Step ok(std::string body) {
    return {Step::Ok, std::move(body), 0};
}
Step fail(std::string text) {
    return {Step::Fail, std::move(text), 0};
}
// A check in mid-scenario, because Scenario::gameId is compared once, after the last step. It
// shows that id 17 still stands while the second start request waits for its reply with id 42.
Step idIs(std::int32_t id) {
    return {Step::IdIs, {}, id};
}

// The lines are the game id, the position, a second pair of numbers, the fuel and the pad edges.
// Pixels are twice the position, so 100.5 180 is drawn at 201 360, and the last two lines come
// back as SetUpGameView 40 80 500.
const std::string kStart17 = "17\r\n100.5 180\r\n0.5 -1.75\r\n500\r\n40 80";
const std::string kStart42 = "42\r\n20 150\r\n0 0\r\n400\r\n100 130";
// A state reply has no pad line, so it leads to a drawing without SetUpGameView. Its 100 150 is
// drawn at 200 300.
const std::string kState17 = "17\r\n100 150\r\n0.5 -2\r\n490";
// The port is not part of the address. The three flags are 0 because no scenario holds a key down;
// they also appear as 000 in DrawMyGame once a state request has gone out, while before that the
// same place is empty.
const std::string kStav17 = "http://localhost/stav?id=17&nahoru=0&doleva=0&doprava=0";
const std::string kStartUrl = "http://localhost/start";
const std::string kLandedBanner = "ShowEndBanner We have a winner!!|Landing module!!|0,128,0";
const std::string kCrashedBanner = "ShowEndBanner We have a winner!!|Moon!!|128,0,0";

// Members a row leaves out still have a meaning. Empty failures means that no report is expected,
// but an empty viewTail checks nothing and an unset timerOn skips the timer check.
struct Scenario {
    const char* name = "";
    std::vector<Step> steps = {};
    std::vector<std::string> urls = {};
    std::string state = {};
    std::int32_t gameId = 0;
    std::vector<std::string> failures = {};
    std::vector<std::string> viewTail = {}; // the last calls to the view, in order
    std::optional<bool> timerOn = {};
};

class GameControllerScenarioTest : public ControllerRig {};

// A click by itself sends nothing: the next tick sends the request, and an Ok or Fail step then
// completes it. A scenario may end with a request still waiting, as the first one does after its
// state request. In the last row $FFFFFFFB is 4294967291, which as a signed 32-bit number is
// 4294967291 - 4294967296 = -5, hence id=-5 in the address.
TEST_F(GameControllerScenarioTest, EdgeCases) {
    const std::vector<Scenario> scenarios = {
        {.name = "two clicks before the first tick give one start request",
         .steps = {click(), click(), tick(), ok(kStart17), tick()},
         .urls = {kStartUrl, kStav17},
         .state = "Run",
         .gameId = 17,
         .viewTail = {"HideEndBanner", "HideEndBanner", "SetUpGameView 40 80 500",
                      "DrawMyGame  201 360"}},
        {.name = "a click during Run: the next tick starts, the id changes only with the new reply",
         .steps = {click(), tick(), ok(kStart17), tick(), ok(kState17), click("other", 9000),
                   tick(), idIs(17), ok(kStart42)},
         .urls = {kStartUrl, kStav17, "http://other/start"},
         .state = "Run",
         .gameId = 42,
         .viewTail = {"DrawMyGame 000 200 300", "HideEndBanner", "SetUpGameView 100 130 400",
                      "DrawMyGame 000 40 300"}},
        {.name = "Zdar! followed by further lines ends the game; line 1 is the reason",
         .steps = {click(), tick(), ok(kStart17), tick(), ok("Zdar!\r\nspeed 1.2 of 2\r\n1 2"),
                   tick()},
         .urls = {kStartUrl, kStav17},
         .state = "Konec",
         .gameId = 17,
         .viewTail = {"DrawMyGame  201 360", kLandedBanner + " (speed 1.2 of 2)"},
         .timerOn = false},
        {.name = "Krach! ends the game with Moon!! in maroon",
         .steps = {click(), tick(), ok(kStart17), tick(), ok("Krach!")},
         .urls = {kStartUrl, kStav17},
         .state = "Konec",
         .gameId = 17,
         .viewTail = {kCrashedBanner},
         .timerOn = false},
        {.name = "zdar! in lower case is no end word: read as numbers, it fails, the game goes on",
         .steps = {click(), tick(), ok(kStart17), tick(), ok("zdar!"), tick()},
         .urls = {kStartUrl, kStav17, kStav17},
         .state = "Run",
         .gameId = 17,
         .failures = {"'' is not a valid floating point value."},
         .viewTail = {"DrawMyGame  201 360"},
         .timerOn = true},
        {.name = "Zdar! with a trailing space is no end word: its numbers are read",
         .steps = {click(), tick(), ok(kStart17), tick(), ok("Zdar! \r\n10 20\r\n1 2\r\n3")},
         .urls = {kStartUrl, kStav17},
         .state = "Run",
         .gameId = 17,
         .viewTail = {"DrawMyGame 000 20 40"}},
        {.name = "a start reply Zdar! fails as a game id: no game server, not tried again",
         .steps = {click(), tick(), ok("Zdar!\r\n1 2\r\n3 4\r\n5\r\n6 7"), tick()},
         .urls = {kStartUrl},
         .state = "Start",
         .gameId = 0,
         .failures = {"localhost:8000 answers, but is not an Orbelin game server ('Zdar!' is "
                      "not a valid integer value for /start)."},
         .viewTail = {"HideEndBanner"},
         .timerOn = false},
        {.name = "after Konec nothing is sent until the start button is clicked",
         .steps = {click(), tick(), ok(kStart17), tick(), ok("Krach!"), tick(), tick(), click(),
                   tick()},
         .urls = {kStartUrl, kStav17, kStartUrl},
         .state = "Start",
         .gameId = 17,
         .viewTail = {kCrashedBanner, "HideEndBanner"},
         .timerOn = true},
        {.name = "a first start that fails is sent again, never a state request with id 0",
         .steps = {click(), tick(), fail("Socket Error # 10061\r\nConnection refused."), tick(),
                   ok(kStart17)},
         .urls = {kStartUrl, kStartUrl},
         .state = "Run",
         .gameId = 17,
         .failures = {"Socket Error # 10061\r\nConnection refused."},
         .viewTail = {"SetUpGameView 40 80 500", "DrawMyGame  201 360"}},
        {.name = "host and port take effect at a click only, the host exactly as typed",
         .steps = {click(" my host/x ", 1), tick(), ok(kStart17), tick(), ok(kState17), tick(),
                   ok(kState17), click("b:9", 2), tick()},
         .urls = {"http:// my host/x /start",
                  "http:// my host/x /stav?id=17&nahoru=0&doleva=0&doprava=0",
                  "http:// my host/x /stav?id=17&nahoru=0&doleva=0&doprava=0", "http://b:9/start"},
         .state = "Start",
         .gameId = 17,
         .viewTail = {"DrawMyGame 000 200 300", "HideEndBanner"}},
        {.name = "a click while Moon!! shows hides it; the first drawing comes with the start tick",
         .steps = {click(), tick(), ok(kStart17), tick(), ok("Krach!"), click(), tick(),
                   ok(kStart42)},
         .urls = {kStartUrl, kStav17, kStartUrl},
         .state = "Run",
         .gameId = 42,
         .viewTail = {kCrashedBanner, "HideEndBanner", "SetUpGameView 100 130 400",
                      "DrawMyGame 000 40 300"},
         .timerOn = true},
        {.name = "negative and hexadecimal game ids go out in decimal",
         .steps = {click(), tick(), ok("$FFFFFFFB\r\n1 2\r\n3 4\r\n5\r\n6 7"), tick()},
         .urls = {kStartUrl, "http://localhost/stav?id=-5&nahoru=0&doleva=0&doprava=0"},
         .state = "Run",
         .gameId = -5,
         .viewTail = {"SetUpGameView 6 7 5", "DrawMyGame  2 4"}},
    };

    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        ControllerParts rig; // fresh for each scenario
        for (const Step& step : s.steps) {
            switch (step.kind) {
            case Step::Click:
                rig.controller.start(step.text, step.number);
                break;
            case Step::Tick:
                rig.timerTick();
                break;
            case Step::Ok:
                // True means that a reply arrived, whatever it says: Krach! and unreadable numbers
                // also come this way. False below stands for a request that failed, with the error
                // message as its text.
                rig.http.answer(true, step.text);
                break;
            case Step::Fail:
                rig.http.answer(false, step.text);
                break;
            case Step::IdIs:
                EXPECT_EQ(rig.fields.GameId, step.number);
                break;
            }
        }
        // The whole list is compared, so one request too many fails the scenario just as a missing
        // one does.
        EXPECT_EQ(rig.http.urls, s.urls);
        EXPECT_EQ(rig.fields.GameState, s.state);
        EXPECT_EQ(rig.fields.GameId, s.gameId);
        EXPECT_EQ(rig.sink.texts, s.failures);
        // The log is shared by the fakes, so requests and timer calls stand between the view's
        // calls. Keeping just these four kinds, in their order, lets viewTail list neighbours that
        // are not adjacent in the log.
        std::vector<std::string> viewCalls;
        for (const std::string& entry : rig.log)
            if (entry.starts_with("SetUpGameView") || entry.starts_with("DrawMyGame") ||
                entry.starts_with("ShowEndBanner") || entry.starts_with("HideEndBanner"))
                viewCalls.push_back(entry);
        // Without this check a tail longer than the calls made would put the iterator below before
        // begin(). Being an ASSERT, it leaves the whole test, so later scenarios don't run after
        // it fails.
        ASSERT_GE(viewCalls.size(), s.viewTail.size());
        EXPECT_EQ(std::vector<std::string>(viewCalls.end() - s.viewTail.size(), viewCalls.end()),
                  s.viewTail);
        // This asks whether a value was given, not whether it is true: rows that end in Konec give
        // false and are still checked.
        if (s.timerOn) {
            EXPECT_EQ(rig.timer.enabled(), *s.timerOn);
        }
    }
}

} // namespace
} // namespace orbelin::testing
