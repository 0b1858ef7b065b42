// The bot's game timer for --interval 0: while enabled, the next tick runs as soon as the event
// loop is free after the previous tick's reply, instead of on a fixed rhythm.
#pragma once

#include "game/GameInterfaces.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

namespace orbelin::bot {

class EagerTimer : public QObject, public GameTimer {
    Q_OBJECT
public:
    explicit EagerTimer(std::function<void()> onTick, QObject* parent = nullptr)
        : QObject(parent), onTick_(std::move(onTick)) {}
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
        QTimer::singleShot(0, this, [this] {
            scheduled_ = false;
            if (on_)
                onTick_();
        });
    }

private:
    std::function<void()> onTick_;
    bool on_ = false;
    bool scheduled_ = false;
};

} // namespace orbelin::bot
