// The game assembly as a front end sees it: a game is running from the start button until the
// end word, played from the start reply on, and the server it names is the last start's host and
// port as typed.
#include "game/GameSession.h"
#include "tests/game/GameControllerFakes.h"

#include <gtest/gtest.h>

namespace orbelin::testing {
namespace {

TEST(GameSessionTest, RunningFromTheStartButtonToTheEndWord) {
    Log log;
    FakeHttp http{log};
    FakeKeys keys{log};
    FakeView view{log};
    FakeTimer timer{log};
    FakeSink sink{log};
    GameSession game({http, keys, view, timer, sink});

    EXPECT_FALSE(game.running()) << "before the first start";
    EXPECT_FALSE(game.playing()) << "before the first start";
    game.start("localhost", 8166);
    EXPECT_TRUE(game.running()) << "Start";
    EXPECT_FALSE(game.playing()) << "Start";
    EXPECT_EQ(game.server(), "localhost:8166");
    game.tick();
    http.answer(false, "Socket Error # 10061\r\nConnection refused.");
    EXPECT_TRUE(game.running()) << "a failed start is tried again";
    EXPECT_FALSE(game.playing()) << "a failed start is tried again";
    game.tick();
    http.answer(true, "17\r\n100 180\r\n0 0\r\n500\r\n40 80");
    EXPECT_EQ(game.fields().GameState, "Run");
    EXPECT_TRUE(game.running());
    EXPECT_TRUE(game.playing());
    game.start(" other host", -1); // no tick in hand: taken at once
    EXPECT_EQ(game.server(), " other host:-1");
    game.tick();
    http.answer(true, "17\r\n100 180\r\n0 0\r\n500\r\n40 80");
    game.tick();
    http.answer(true, "Krach!");
    EXPECT_EQ(game.fields().GameState, "Konec");
    EXPECT_FALSE(game.running()) << "the game has ended";
    EXPECT_FALSE(game.playing()) << "the game has ended";
    EXPECT_EQ(sink.texts.size(), 1u);
}

} // namespace
} // namespace orbelin::testing
