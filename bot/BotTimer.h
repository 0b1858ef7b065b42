// The game timer of one bot game. It ticks every --interval, or with --interval 0 as soon as the
// loop is free after the previous tick's reply (kick). While a failed start waits to be sent
// again, it ticks at the window's pace (kGameTimerInterval) whatever the interval: the core
// looks at its clock at each tick, and sends the start again at the first tick past the wait.
#pragma once

#include "bot/BotPlatform.h"
#include "game/GamePorts.h"

#include <chrono>
#include <functional>
#include <memory>

namespace orbelin::bot {

class BotTimer : public GameTimer {
public:
    BotTimer(BotPlatform& platform, std::chrono::milliseconds interval,
             std::function<void()> onTick);
    ~BotTimer() override;
    BotTimer(const BotTimer&) = delete;
    BotTimer& operator=(const BotTimer&) = delete;

    void enable() override;
    void disable() override;
    bool enabled() const override { return on_; }
    std::chrono::milliseconds now() const override { return wait_->now(); }

    // With --interval 0: one tick as soon as the loop is free, unless one is on its way already.
    void kick();
    // Whether the game waits to send a failed start again; no change when it already does.
    void setWaiting(bool waiting);

private:
    void tickFrom(bool waitTick);

    BotPlatform& platform_;
    std::function<void()> onTick_;
    std::unique_ptr<GameTimer> rhythm_; // every --interval; none for --interval 0
    std::unique_ptr<GameTimer> wait_;   // every kGameTimerInterval while waiting
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool on_ = false;
    bool waiting_ = false;
    bool kicked_ = false;
};

} // namespace orbelin::bot
