// The game's key step end to end: synthetic key events into the held-key table, sampled by the
// game's state tick into Nahoru, Doleva and Doprava and sent in the state request.
#include "game/DXInput.h"
#include "game/GameSession.h"
#include "input/HeldKeys.h"
#include "tests/input/TestKeys.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace orbelin {
namespace {

using namespace testkeys;

// Stands in for the network: get() only records the URL and keeps the callback, and the reply
// arrives synchronously when the test calls answer().
class ManualHttp : public HttpGetter {
public:
    void setPort(std::int32_t) override {}
    void get(const std::string& url, Done done) override {
        urls.push_back(url);
        // Only one request can wait at a time; a second get() before answer() would replace the
        // first callback.
        pending = std::move(done);
    }
    void abandon() override { pending.reset(); }
    void answer(const std::string& body) {
        // A failed assertion here returns from answer() alone, so the calling test carries on.
        ASSERT_TRUE(pending.has_value());
        Done done = std::move(*pending);
        // Emptied before the callback runs, so a request the callback itself makes is kept rather
        // than wiped.
        pending.reset();
        done(HttpResult{true, body});
    }
    std::vector<std::string> urls;
    std::optional<Done> pending;
};

class QuietView : public GameView {
public:
    void SetUpGameView(const GameFields&) override {}
    void DrawMyGame(const GameFields&) override {}
    void ShowEndBanner(Outcome, const std::string&) override {}
    void HideEndBanner() override {}
};

// Records only whether it is on and never fires, so the game advances only when a test calls
// tick(); its clock stands still at zero.
class SwitchTimer : public GameTimer {
public:
    void enable() override { on = true; }
    void disable() override { on = false; }
    bool enabled() const override { return on; }
    std::chrono::milliseconds now() const override { return {}; }
    bool on = false;
};

class NoFailures : public FailureSink {
public:
    // Any failure the session reports fails the running test without stopping it.
    void reportFailure(const std::string& text) override { ADD_FAILURE() << text; }
};

// The leading 17 is the id that later state requests must carry, as stateTick() checks.
const char* const startReply = "17\r\n100 300\r\n0 0\r\n100\r\n50 70";
const char* const stateReply = "0\r\n100 290\r\n0 -1\r\n99";

class KeyStepTest : public testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        host = new QLineEdit("127.0.0.1", window.get());
        keys = std::make_unique<HeldKeys>(window.get());
        input = std::make_unique<TDXInput>(keys.get());
        game = std::make_unique<GameSession>(GamePorts{http, *input, view, timer, failures});
        window->show();
        ASSERT_TRUE(activate(*window));
        host->setFocus();
        game->start("127.0.0.1", 8000);
        game->tick();
        // Answering the start request is what moves the session to Run, the state in which ticks
        // sample the keys.
        http.answer(startReply);
        ASSERT_EQ(fields().GameState, "Run");
    }

    // One state tick: the flags it wrote, checked against the request it sent.
    std::string stateTick() {
        game->tick();
        // Copied before the reply is delivered, so the result is what this tick sampled. With Up
        // and Right held it is "101", and the URL carries nahoru=1, doleva=0, doprava=1.
        const std::string flags = fields().Nahoru + fields().Doleva + fields().Doprava;
        EXPECT_EQ(http.urls.back(), "http://127.0.0.1/stav?id=17&nahoru=" + fields().Nahoru +
                                        "&doleva=" + fields().Doleva +
                                        "&doprava=" + fields().Doprava);
        http.answer(stateReply);
        return flags;
    }

    ManualHttp http;
    QuietView view;
    SwitchTimer timer;
    NoFailures failures;
    std::unique_ptr<QWidget> window;
    QLineEdit* host = nullptr;
    std::unique_ptr<HeldKeys> keys;
    std::unique_ptr<TDXInput> input;
    // Declared last so that it is destroyed first, before the input, key table and ports it was
    // built from.
    std::unique_ptr<GameSession> game;
    const GameFields& fields() const { return game->fields(); }
};

TEST_F(KeyStepTest, EachRowOfHeldKeysGoesOutAsItsFlags) {
    for (const Row& row : thrusterRows()) {
        for (const Key& key : row.held)
            press(host, key);
        EXPECT_EQ(stateTick(), row.flags) << row.name;
        for (auto it = row.held.rbegin(); it != row.held.rend(); ++it)
            release(host, *it);
        EXPECT_EQ(stateTick(), "000") << row.name << ", all released";
    }
}

TEST_F(KeyStepTest, FlagsKeepTheirLastValuesUntilTheNextRunTick) {
    press(host, {Qt::Key_Up});
    press(host, {Qt::Key_Right});
    EXPECT_EQ(stateTick(), "101");
    // The game ends with the keys still held: no tick samples until the next game runs.
    game->tick();
    // This reply, in place of the usual numbers, ends the game.
    http.answer("Zdar!");
    ASSERT_EQ(fields().GameState, "Konec");
    // The held-key table changes here but the flags do not, so the old "101" outlives the release
    // until a Run tick.
    release(host, {Qt::Key_Up});
    game->start("127.0.0.1", 8000);
    game->tick(); // the start tick does not sample
    EXPECT_EQ(fields().Nahoru + fields().Doleva + fields().Doprava, "101");
    http.answer(startReply);
    EXPECT_EQ(stateTick(), "001"); // the first Run tick samples afresh
}

} // namespace
} // namespace orbelin
