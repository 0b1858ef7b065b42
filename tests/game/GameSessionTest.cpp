// The game assembly as a front end sees it: a game is running from the start button until the
// end word, played from the start reply on, and the server it names is the last start's host and
// port as typed.
#include "game/GameSession.h"
#include "game/DXInput.h"
#include "tests/game/GameControllerFakes.h"

#include <gtest/gtest.h>

namespace orbelin::testing {
namespace {

// One session over the fakes.
class GameSessionTest : public ::testing::Test {
protected:
    Log log;
    FakeHttp http{log};
    FakeKeys keys{log};
    FakeView view{log};
    FakeTimer timer{log};
    FakeSink sink{log};
    GameSession game{{http, keys, view, timer, sink}};

    // A tick of the 50 ms timer: its clock moves on by 50 ms first.
    void tick() {
        timer.clock += kGameTimerInterval;
        game.tick();
    }
};

TEST_F(GameSessionTest, RunningFromTheStartButtonToTheEndWord) {

    EXPECT_FALSE(game.running()) << "before the first start";
    EXPECT_FALSE(game.playing()) << "before the first start";
    game.start("localhost", 8166);
    EXPECT_TRUE(game.running()) << "Start";
    EXPECT_FALSE(game.playing()) << "Start";
    EXPECT_EQ(game.server(), "localhost:8166");
    tick();
    http.answer(false, "Socket Error # 10061\r\nConnection refused.");
    EXPECT_TRUE(game.running()) << "a failed start is tried again";
    EXPECT_FALSE(game.playing()) << "a failed start is tried again";
    tick();
    http.answer(true, "17\r\n100 180\r\n0 0\r\n500\r\n40 80");
    EXPECT_EQ(game.fields().GameState, "Run");
    EXPECT_TRUE(game.running());
    EXPECT_TRUE(game.playing());
    game.start(" other host", -1); // no tick in hand: taken at once
    EXPECT_EQ(game.server(), " other host:-1");
    tick();
    http.answer(true, "17\r\n100 180\r\n0 0\r\n500\r\n40 80");
    tick();
    http.answer(true, "Krach!");
    EXPECT_EQ(game.fields().GameState, "Konec");
    EXPECT_FALSE(game.running()) << "the game has ended";
    EXPECT_FALSE(game.playing()) << "the game has ended";
    EXPECT_EQ(sink.texts.size(), 1u);
}

// Until the start reply has come every key reaches the fields, so a player can correct the host
// while a start fails; while the game is played the thruster keys and the four arrows don't, and
// Space and Enter do not press the start button.
TEST(GameSessionKeysTest, KeptFromTheControlsOnlyWhileTheGameIsPlayed) {
    Log log;
    FakeHttp http{log};
    TDXInput keys(nullptr);
    FakeView view{log};
    FakeTimer timer{log};
    FakeSink sink{log};
    GameSession game({http, keys, view, timer, sink});
    const auto tick = [&] {
        timer.clock += kGameTimerInterval;
        game.tick();
    };
    struct Key {
        const char* name;
        int code;
        bool keptWhilePlayed;
        bool keptFromTheButton; // while a game is played, with the start button focused
    };
    const Key keysPressed[] = {
        {"K", 0x4B, true, true},        {"Up", 0x26, true, true},
        {"keypad 8", 0x68, true, true}, {"H", 0x48, true, true},
        {"Left", 0x25, true, true},     {"keypad 4", 0x64, true, true},
        {"L", 0x4C, true, true},        {"Right", 0x27, true, true},
        {"keypad 6", 0x66, true, true}, {"Down", 0x28, true, true},
        {"J", 0x4A, false, false},      {"keypad 2", 0x62, false, false},
        {"Space", 0x20, false, true},   {"Enter", 0x0D, false, true},
        {"Tab", 0x09, false, false},    {"8", 0x38, false, false},
        {"A", 0x41, false, false},      {"none", 0, false, false},
    };
    auto check = [&](const char* when, bool played) {
        for (const Key& key : keysPressed) {
            EXPECT_EQ(game.keyReachesControl(key.code), !(played && key.keptWhilePlayed))
                << key.name << " " << when;
            EXPECT_EQ(game.keyReachesControl(key.code, FocusedControl::StartButton),
                      !(played && key.keptFromTheButton))
                << key.name << " on the start button " << when;
        }
    };
    check("before the first start", false);
    game.start("localhost", 17999);
    check("before the first tick", false);
    tick();
    check("while the start request is out", false);
    http.answer(false, "Socket Error # 10061\nConnection refused.");
    check("after a failed start", false);
    tick();
    http.answer(true, "17\r\n100 180\r\n0 0\r\n500\r\n40 80");
    check("once the start reply has come", true);
    tick();
    http.answer(true, "Zdar!");
    check("after the end", false);
}

TEST_F(GameSessionTest, AFailureReportNamesTheServerAndTheNextTry) {
    game.start("localhost", 17999);
    tick();
    http.answer(false, "Socket Error # 10061\nConnection refused.");
    tick();
    http.answer(false, "Socket Error # 10061\nConnection refused.");
    EXPECT_EQ(game.startFailures(), 2);
    EXPECT_EQ(game.failureContext().server, "localhost:17999");
    EXPECT_EQ(game.failureContext().retryIn, std::chrono::milliseconds(100));
}

} // namespace
} // namespace orbelin::testing
