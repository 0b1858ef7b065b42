// The game timer on the window thread: SetTimer's WM_TIMER every interval while enabled. The
// system never queues a second WM_TIMER while one is waiting, so an overrun costs ticks rather
// than piling them up.
#pragma once

#include "game/GamePorts.h"
#include "net/win32/MessageWindow.h"

#include <chrono>
#include <functional>

namespace orbelin::net {

class WinTimer : public orbelin::GameTimer {
public:
    WinTimer(UINT intervalMs, std::function<void()> onTick)
        : intervalMs_(intervalMs), onTick_(std::move(onTick)),
          window_([this](UINT msg, WPARAM, LPARAM) -> LRESULT {
              if (msg == WM_TIMER && enabled_)
                  onTick_();
              return 0;
          }) {}
    ~WinTimer() override { disable(); }

    void enable() override {
        if (!enabled_)
            enabled_ = SetTimer(window_.handle(), 1, intervalMs_, nullptr) != 0;
    }
    void disable() override {
        if (enabled_)
            KillTimer(window_.handle(), 1);
        enabled_ = false;
    }
    bool enabled() const override { return enabled_; }
    // The performance counter: GetTickCount64 moves in steps of 10 to 16 ms.
    std::chrono::milliseconds now() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }

private:
    UINT intervalMs_;
    std::function<void()> onTick_;
    bool enabled_ = false;
    MessageWindow window_;
};

} // namespace orbelin::net
