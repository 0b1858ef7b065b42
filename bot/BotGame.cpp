#include "bot/BotGame.h"

#include "bot/Autopilot.h"
#include "bot/EagerTimer.h"

namespace orbelin::bot {

BotGame::BotGame(const BotOptions& options, BotPlatform& platform, std::function<void()> onEnded)
    : options_(options), onEnded_(std::move(onEnded)), connection_(platform.makeConnection()),
      timer_(makeTimer(platform)), game_({*this, *this, *this, *timer_, *this}) {
    if (options_.autopilot)
        pilot_ = std::make_unique<Autopilot>(game_.fields());
    else
        pilot_ = std::make_unique<FixedKeys>(options_.up, options_.left, options_.right);
}

std::unique_ptr<GameTimer> BotGame::makeTimer(BotPlatform& platform) {
    const auto tick = [this] {
        game_.tick();
        // A tick that sent nothing (a failed start waiting to be sent again) has no reply to
        // bring the next one: the eager timer is kicked here instead.
        if (eager_ && !finished_ && !game_.requestOutstanding())
            eager_->kick();
    };
    if (options_.intervalMs == 0) {
        auto eager = std::make_unique<EagerTimer>(platform, tick);
        eager_ = eager.get();
        return eager;
    }
    return platform.makeTimer(std::chrono::milliseconds(options_.intervalMs), tick);
}

BotGame::~BotGame() {
    game_.shutdown();
}

void BotGame::start() {
    game_.start(options_.host, options_.port);
}

void BotGame::stop() {
    finish();
}

GameReport BotGame::report() const {
    GameReport r = report_;
    r.id = game_.fields().GameId;
    return r;
}

void BotGame::setPort(std::int32_t port) {
    connection_->setPort(port);
}

void BotGame::get(const std::string& url, Done done) {
    // A tick that falls due after the last allowed request, or once the game is lost, sends
    // nothing; the game is finished right after the reply in hand has been handled.
    if (finished_ || report_.outcome || report_.ticks >= options_.ticks)
        return;
    ++report_.ticks;
    sentAt_ = std::chrono::steady_clock::now();
    // While the game is played the controller sends state requests; before, the start.
    const bool stateRequest = game_.playing();
    connection_->get(url, [this, stateRequest, done = std::move(done)](const HttpResult& result) {
        const auto took = std::chrono::steady_clock::now() - sentAt_;
        report_.latencyUs.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(took).count());
        done(result);
        if (stateRequest && lost_.stateResult(result) && !report_.outcome)
            report_.outcome = std::string(kLostOutcome);
        afterReply();
    });
}

void BotGame::abandon() {
    connection_->abandon();
}

void BotGame::ShowEndBanner(Outcome outcome, const std::string& reason) {
    report_.outcome = std::string(EndWord(outcome));
    if (outcome != Outcome::Lost) // the server's own reason; a lost game has none
        report_.reason = reason;
}

void BotGame::reportFailure(const std::string& text) {
    ++report_.failureCount;
    if (report_.failures.size() < kFailuresKept)
        report_.failures.push_back(text);
}

void BotGame::afterReply() {
    if (finished_)
        return;
    if (report_.outcome || report_.ticks >= options_.ticks) {
        finish();
        return;
    }
    if (eager_ && !game_.requestOutstanding())
        eager_->kick();
}

void BotGame::finish() {
    if (finished_)
        return;
    finished_ = true;
    game_.shutdown();
    timer_->disable();
    if (onEnded_)
        onEnded_();
}

} // namespace orbelin::bot
