// One game of the bot: the window's game assembly and HTTP connection, with a view that draws
// nothing, a pilot instead of the keyboard, and a record of what happened.
#pragma once

#include "bot/BotOptions.h"
#include "bot/BotPlatform.h"
#include "bot/BotReport.h"
#include "bot/LostGame.h"
#include "game/GameInterfaces.h"
#include "game/GameSession.h"
#include "game/http/ConnectionDriver.h"

#include <chrono>
#include <functional>
#include <memory>

namespace orbelin::bot {

class EagerTimer;

class BotGame : private HttpGetter, private KeySource, private GameView, private FailureSink {
public:
    // onEnded: the game ended, was lost, ran out of ticks, or was stopped (called once).
    BotGame(const BotOptions& options, BotPlatform& platform, std::function<void()> onEnded);
    ~BotGame() override;
    BotGame(const BotGame&) = delete;
    BotGame& operator=(const BotGame&) = delete;

    void start(); // the start button, with the options' host and port
    void stop();  // sends nothing more; the game stays as it is in the report
    bool finished() const { return finished_; }
    GameReport report() const;

private:
    // The HTTP client as the controller sees it: the connection, timed and counted.
    void setPort(std::int32_t port) override;
    void get(const std::string& url, Done done) override;
    void abandon() override;

    // The keys: the pilot's, sampled at each state tick.
    void Update() override { pilot_->Update(); }
    std::uint64_t States() const override { return pilot_->States(); }

    // The view: nothing is drawn; the end gives the outcome.
    void SetUpGameView(const GameFields&) override {}
    void DrawMyGame(const GameFields&) override {}
    void ShowEndBanner(Outcome outcome, const std::string& reason) override;
    void HideEndBanner() override {}

    void reportFailure(const std::string& text) override;

    void afterReply();
    void finish();

    std::unique_ptr<GameTimer> makeTimer(BotPlatform& platform);

    BotOptions options_;
    std::function<void()> onEnded_;
    std::unique_ptr<http::ConnectionDriver> connection_;
    EagerTimer* eager_ = nullptr; // timer_ when --interval is 0
    std::unique_ptr<GameTimer> timer_;
    GameSession game_;
    std::unique_ptr<KeySource> pilot_; // reads the game's fields
    GameReport report_;
    LostGameWatch lost_;
    bool finished_ = false;
    std::chrono::steady_clock::time_point sentAt_;
};

} // namespace orbelin::bot
