#include "bot/BotGame.h"

#include "bot/Autopilot.h"
#include "bot/BotTimer.h"

namespace orbelin::bot {

BotGame::BotGame(const BotOptions& options, BotPlatform& platform, Events events)
    : options_(options), events_(std::move(events)), connection_(platform.makeConnection()),
      timer_(std::make_unique<BotTimer>(platform, std::chrono::milliseconds(options.intervalMs),
                                        [this] { onTick(); })),
      game_({*this, *this, *this, *timer_, *this}) {
    if (options_.autopilot)
        pilot_ = std::make_unique<Autopilot>(game_.fields());
    else
        pilot_ = std::make_unique<FixedKeys>(options_.up, options_.left, options_.right);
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
    // nothing; the game is finished right after the reply in hand has been handled. So does a
    // start due again while the failure of the last allowed try is being handled (a try that
    // took longer than the wait before the next one).
    if (finished_ || report_.outcome || report_.ticks >= options_.ticks ||
        game_.startFailures() >= options_.startTries || game_.startStopped())
        return;
    ++report_.ticks;
    sentAt_ = std::chrono::steady_clock::now();
    connection_->get(url, [this, done = std::move(done)](const HttpResult& result) {
        const auto took = std::chrono::steady_clock::now() - sentAt_;
        report_.latencyUs.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(took).count());
        done(result);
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
    if (events_.failed)
        events_.failed(text);
}

void BotGame::onTick() {
    game_.tick();
    // A tick that sent nothing belongs to the wait of a failed start.
    if (!finished_)
        timer_->setWaiting(game_.startFailures() > 0 && !game_.requestOutstanding());
}

void BotGame::afterReply() {
    if (finished_)
        return;
    // A start that waiting cannot mend fails the game at once, as --start-tries failures do.
    if (!report_.outcome && (game_.startFailures() >= options_.startTries || game_.startStopped()))
        report_.outcome = std::string(kFailedOutcome);
    if (!report_.outcome && report_.ticks >= options_.ticks)
        report_.outOfTicks = true;
    if (report_.outcome || report_.ticks >= options_.ticks) {
        finish();
        return;
    }
    // A failed start waits before it is sent again; anything else goes on at once.
    timer_->setWaiting(game_.startFailures() > 0 && !game_.requestOutstanding());
    if (!game_.requestOutstanding())
        timer_->kick();
}

void BotGame::finish() {
    if (finished_)
        return;
    finished_ = true;
    game_.shutdown();
    timer_->disable();
    if (events_.ended)
        events_.ended();
}

} // namespace orbelin::bot
