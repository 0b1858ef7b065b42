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

} // namespace orbelin::web
