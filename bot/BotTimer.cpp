#include "bot/BotTimer.h"

namespace orbelin::bot {

BotTimer::BotTimer(BotPlatform& platform, std::chrono::milliseconds interval,
                   std::function<void()> onTick)
    : platform_(platform), onTick_(std::move(onTick)),
      wait_(platform.makeTimer(kGameTimerInterval, [this] { tickFrom(true); })) {
    if (interval.count() > 0)
        rhythm_ = platform.makeTimer(interval, [this] { tickFrom(false); });
}

BotTimer::~BotTimer() {
    *alive_ = false;
}

void BotTimer::enable() {
    on_ = true;
    if (waiting_)
        wait_->enable();
    if (rhythm_)
        rhythm_->enable();
    else
        kick();
}

void BotTimer::disable() {
    on_ = false;
    wait_->disable();
    if (rhythm_)
        rhythm_->disable();
}

void BotTimer::kick() {
    if (rhythm_ || !on_ || waiting_ || kicked_)
        return;
    kicked_ = true;
    platform_.post([this, alive = alive_] {
        if (!*alive) // the timer went with its game before the loop came to this
            return;
        kicked_ = false;
        tickFrom(false);
    });
}

void BotTimer::setWaiting(bool waiting) {
    if (waiting == waiting_)
        return;
    waiting_ = waiting;
    if (waiting && on_)
        wait_->enable();
    else
        wait_->disable();
}

// The rhythm's ticks (and the kicks) pause while the game waits, and the wait's ticks come only
// then.
void BotTimer::tickFrom(bool waitTick) {
    if (on_ && waitTick == waiting_)
        onTick_();
}

} // namespace orbelin::bot
