// The controller's behaviour as the player meets it: clicks, ticks and replies in sequence, and
// what was sent, what the fields hold and what the view was told.
#include "tests/game/GameControllerFakes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orbelin::testing {
namespace {

struct Step {
    enum Kind { Click, Tick, Ok, Fail, IdIs } kind;
    std::string text;
    std::int32_t number = 0;
};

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
Step idIs(std::int32_t id) {
    return {Step::IdIs, {}, id};
}

const std::string kStart17 = "17\r\n100.5 180\r\n0.5 -1.75\r\n500\r\n40 80";
const std::string kStart42 = "42\r\n20 150\r\n0 0\r\n400\r\n100 130";
const std::string kState17 = "17\r\n100 150\r\n0.5 -2\r\n490";
const std::string kStav17 = "http://localhost/stav?id=17&nahoru=0&doleva=0&doprava=0";
const std::string kStartUrl = "http://localhost/start";
const std::string kLandedBanner = "ShowEndBanner We have a winner!!|Landing module!!|0,128,0";
const std::string kCrashedBanner = "ShowEndBanner We have a winner!!|Moon!!|128,0,0";

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> urls;
    std::string state;
    std::int32_t gameId;
    std::vector<std::string> failures;
    std::vector<std::string> viewTail; // the last calls to the view, in order
    std::optional<bool> timerOn = {};
};

class GameControllerScenarioTest : public ControllerRig {};

TEST_F(GameControllerScenarioTest, EdgeCases) {
    const std::vector<Scenario> scenarios = {
        {"two clicks before the first tick give one start request",
         {click(), click(), tick(), ok(kStart17), tick()},
         {kStartUrl, kStav17},
         "Run",
         17,
         {},
         {"HideEndBanner", "HideEndBanner", "SetUpGameView 40 80 500", "DrawMyGame  201 360"}},
        {"a click during Run: the next tick starts, the id changes only with the new reply",
         {click(), tick(), ok(kStart17), tick(), ok(kState17), click("other", 9000), tick(),
          idIs(17), ok(kStart42)},
         {kStartUrl, kStav17, "http://other/start"},
         "Run",
         42,
         {},
         {"DrawMyGame 000 200 300", "HideEndBanner", "SetUpGameView 100 130 400",
          "DrawMyGame 000 40 300"}},
        {"Zdar! followed by further lines ends the game; line 1 is the reason",
         {click(), tick(), ok(kStart17), tick(), ok("Zdar!\r\nspeed 1.2 of 2\r\n1 2"), tick()},
         {kStartUrl, kStav17},
         "Konec",
         17,
         {},
         {"DrawMyGame  201 360", kLandedBanner + " (speed 1.2 of 2)"},
         false},
        {"Krach! ends the game with Moon!! in maroon",
         {click(), tick(), ok(kStart17), tick(), ok("Krach!")},
         {kStartUrl, kStav17},
         "Konec",
         17,
         {},
         {kCrashedBanner},
         false},
        {"zdar! in lower case is no end word: read as numbers, it fails, the game goes on",
         {click(), tick(), ok(kStart17), tick(), ok("zdar!"), tick()},
         {kStartUrl, kStav17, kStav17},
         "Run",
         17,
         {"'' is not a valid floating point value."},
         {"DrawMyGame  201 360"},
         true},
        {"Zdar! with a trailing space is no end word: its numbers are read",
         {click(), tick(), ok(kStart17), tick(), ok("Zdar! \r\n10 20\r\n1 2\r\n3")},
         {kStartUrl, kStav17},
         "Run",
         17,
         {},
         {"DrawMyGame 000 20 40"}},
        {"a start reply Zdar! fails as a game id, and the start is tried again",
         {click(), tick(), ok("Zdar!\r\n1 2\r\n3 4\r\n5\r\n6 7"), tick()},
         {kStartUrl, kStartUrl},
         "Start",
         0,
         {"'Zdar!' is not a valid integer value."},
         {"HideEndBanner"}},
        {"after Konec nothing is sent until the start button is clicked",
         {click(), tick(), ok(kStart17), tick(), ok("Krach!"), tick(), tick(), click(), tick()},
         {kStartUrl, kStav17, kStartUrl},
         "Start",
         17,
         {},
         {kCrashedBanner, "HideEndBanner"},
         true},
        {"a first start that fails is sent again, never a state request with id 0",
         {click(), tick(), fail("Socket Error # 10061\r\nConnection refused."), tick(),
          ok(kStart17)},
         {kStartUrl, kStartUrl},
         "Run",
         17,
         {"Socket Error # 10061\r\nConnection refused."},
         {"SetUpGameView 40 80 500", "DrawMyGame  201 360"}},
        {"host and port take effect at a click only, the host exactly as typed",
         {click(" my host/x ", 1), tick(), ok(kStart17), tick(), ok(kState17), tick(), ok(kState17),
          click("b:9", 2), tick()},
         {"http:// my host/x /start", "http:// my host/x /stav?id=17&nahoru=0&doleva=0&doprava=0",
          "http:// my host/x /stav?id=17&nahoru=0&doleva=0&doprava=0", "http://b:9/start"},
         "Start",
         17,
         {},
         {"DrawMyGame 000 200 300", "HideEndBanner"}},
        {"a click while Moon!! shows hides it; the first drawing comes with the start tick",
         {click(), tick(), ok(kStart17), tick(), ok("Krach!"), click(), tick(), ok(kStart42)},
         {kStartUrl, kStav17, kStartUrl},
         "Run",
         42,
         {},
         {kCrashedBanner, "HideEndBanner", "SetUpGameView 100 130 400", "DrawMyGame 000 40 300"},
         true},
        {"negative and hexadecimal game ids go out in decimal",
         {click(), tick(), ok("$FFFFFFFB\r\n1 2\r\n3 4\r\n5\r\n6 7"), tick()},
         {kStartUrl, "http://localhost/stav?id=-5&nahoru=0&doleva=0&doprava=0"},
         "Run",
         -5,
         {},
         {"SetUpGameView 6 7 5", "DrawMyGame  2 4"}},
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
                rig.controller.tick();
                break;
            case Step::Ok:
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
        EXPECT_EQ(rig.http.urls, s.urls);
        EXPECT_EQ(rig.fields.GameState, s.state);
        EXPECT_EQ(rig.fields.GameId, s.gameId);
        EXPECT_EQ(rig.sink.texts, s.failures);
        std::vector<std::string> viewCalls;
        for (const std::string& entry : rig.log)
            if (entry.starts_with("SetUpGameView") || entry.starts_with("DrawMyGame") ||
                entry.starts_with("ShowEndBanner") || entry.starts_with("HideEndBanner"))
                viewCalls.push_back(entry);
        ASSERT_GE(viewCalls.size(), s.viewTail.size());
        EXPECT_EQ(std::vector<std::string>(viewCalls.end() - s.viewTail.size(), viewCalls.end()),
                  s.viewTail);
        if (s.timerOn) {
            EXPECT_EQ(rig.timer.enabled(), *s.timerOn);
        }
    }
}

} // namespace
} // namespace orbelin::testing
