// One game of the bot: the window's game assembly and HTTP connection, with a view that draws
// nothing, a pilot instead of the keyboard, and a record of what happened.
#pragma once

#include "bot/BotOptions.h"
#include "bot/BotReport.h"
#include "bot/LostGame.h"
#include "game/GameInterfaces.h"
#include "game/GameSession.h"
#include "net/HttpConnection.h"

#include <QObject>

#include <chrono>
#include <memory>

namespace orbelin::bot {

class EagerTimer;

class BotGame : public QObject,
                private HttpGetter,
                private KeySource,
                private GameView,
                private FailureSink {
    Q_OBJECT
public:
    BotGame(const BotOptions& options, QObject* parent = nullptr);
    ~BotGame() override;

    void start(); // the start button, with the options' host and port
    void stop();  // sends nothing more; the game stays as it is in the report
    bool finished() const { return finished_; }
    GameReport report() const;

signals:
    void ended(); // the game ended, was lost, ran out of ticks, or was stopped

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

    std::unique_ptr<GameTimer> makeTimer();

    BotOptions options_;
    net::HttpConnection connection_;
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
