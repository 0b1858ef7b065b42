#include "net/win32/PostedQueue.h"

#include "game/http/HttpLimits.h"

#include <chrono>

namespace orbelin::net {

namespace {

using Clock = std::chrono::steady_clock;

struct Seen {
    bool timer = false;      // a WM_TIMER is dispatched
    Clock::time_point taken; // when the loop took it
};

thread_local Seen seen;

} // namespace

Dispatching::Dispatching(const MSG& msg) {
    seen.timer = msg.message == WM_TIMER;
    seen.taken = Clock::now();
}

// What was known ends with the dispatch, and with any dispatch nested in it.
Dispatching::~Dispatching() {
    seen.timer = false;
}

bool postedQueueSeenEmpty() {
    // As fresh as an idle connection that the core reuses without a probe.
    return seen.timer && Clock::now() - seen.taken < http::kFreshIdle;
}

} // namespace orbelin::net
