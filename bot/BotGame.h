// One game of the bot: the window's game assembly and HTTP connection, with a view that draws
// nothing, a pilot instead of the keyboard, and a record of what happened. A game whose start
// fails --start-tries times in a row ends as failed.
#pragma once

#include "bot/BotOptions.h"
#include "bot/BotPlatform.h"
#include "bot/BotReport.h"
#include "game/GamePorts.h"
#include "game/GameSession.h"
#include "game/http/ConnectionDriver.h"

#include <chrono>
#include <functional>
#include <memory>

namespace orbelin::bot {

class BotTimer;

class BotGame : private HttpGetter, private KeySource, private GameView, private FailureSink {
public:
    // What the game tells its run as it goes.
    struct Events {
        // The game ended, was lost, failed to start, ran out of ticks, or was stopped (once).
        std::function<void()> ended;
        std::function<void(const std::string& text)> failed; // each failure, as reported
    };
    BotGame(const BotOptions& options, BotPlatform& platform, Events events);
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

    void onTick();
    void afterReply();
    void finish();

    BotOptions options_;
    Events events_;
    std::unique_ptr<http::ConnectionDriver> connection_;
    std::unique_ptr<BotTimer> timer_;
    GameSession game_;
    std::unique_ptr<KeySource> pilot_; // reads the game's fields
    GameReport report_;
    bool finished_ = false;
    std::chrono::steady_clock::time_point sentAt_;
};

} // namespace orbelin::bot
