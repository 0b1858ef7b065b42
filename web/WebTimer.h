// The 50 ms game timer on the browser's setInterval; its ticks come in through orbelin_tick.
#pragma once

#include "game/GamePorts.h"

#include <chrono>

namespace orbelin::web {

class WebTimer : public GameTimer {
public:
    explicit WebTimer(int intervalMs) : intervalMs_(intervalMs) {}
    void enable() override;
    void disable() override;
    bool enabled() const override { return enabled_; }
    std::chrono::milliseconds now() const override; // the page's performance.now()

private:
    int intervalMs_;
    bool enabled_ = false;
};

} // namespace orbelin::web
