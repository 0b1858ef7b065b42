// The game timer on the event loop: calls onTick every interval while enabled. A tick that falls
// due while the previous one still runs is not queued twice (QTimer coalesces).
#pragma once

#include "game/GamePorts.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace orbelin::net {

class LoopTimer : public QObject, public orbelin::GameTimer {
    Q_OBJECT
public:
    LoopTimer(std::chrono::milliseconds interval, std::function<void()> onTick,
              QObject* parent = nullptr)
        : QObject(parent), onTick_(std::move(onTick)) {
        timer_.setInterval(interval);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] { onTick_(); });
    }
    void enable() override {
        if (!timer_.isActive())
            timer_.start();
    }
    void disable() override { timer_.stop(); }
    bool enabled() const override { return timer_.isActive(); }
    std::chrono::milliseconds now() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }

private:
    QTimer timer_;
    std::function<void()> onTick_;
};

} // namespace orbelin::net
