// The bot's game timer for --interval 0: while enabled, the next tick runs as soon as the event
// loop is free after the previous tick's reply, instead of on a fixed rhythm.
#pragma once

#include "bot/BotPlatform.h"
#include "game/GameInterfaces.h"

#include <functional>
#include <memory>
#include <utility>

namespace orbelin::bot {

class EagerTimer : public GameTimer {
public:
    EagerTimer(BotPlatform& platform, std::function<void()> onTick)
        : platform_(platform), onTick_(std::move(onTick)) {}
    ~EagerTimer() override { *alive_ = false; }
    EagerTimer(const EagerTimer&) = delete;
    EagerTimer& operator=(const EagerTimer&) = delete;

    void enable() override {
        on_ = true;
        kick();
    }
    void disable() override { on_ = false; }
    bool enabled() const override { return on_; }

    // One tick as soon as the loop is free, unless one is already on its way.
    void kick() {
        if (!on_ || scheduled_)
            return;
        scheduled_ = true;
        platform_.post([this, alive = alive_] {
            if (!*alive) // the timer went with its game before the loop came to this
                return;
            scheduled_ = false;
            if (on_)
                onTick_();
        });
    }

private:
    BotPlatform& platform_;
    std::function<void()> onTick_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool on_ = false;
    bool scheduled_ = false;
};

} // namespace orbelin::bot
