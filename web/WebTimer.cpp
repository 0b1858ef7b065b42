/*
 * Starts and stops the page's interval timer, with enabled_ letting repeated calls pass without
 * effect, and tells time from a steady clock that never runs backwards.
 */
#include "web/WebTimer.h"

#include "web/Page.h"

namespace orbelin::web {

void WebTimer::enable() {
    if (enabled_)
        return; // the rhythm is not restarted
    enabled_ = true;
    orbelin_timer_start(intervalMs_);
}

void WebTimer::disable() {
    if (!enabled_)
        return;
    enabled_ = false;
    orbelin_timer_stop();
}

std::chrono::milliseconds WebTimer::now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace orbelin::web
