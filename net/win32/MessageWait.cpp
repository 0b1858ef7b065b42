#include "net/win32/MessageWait.h"

namespace orbelin::net {

namespace {

using Clock = std::chrono::steady_clock;

struct Awaited {
    int replies = 0;         // requests of this thread's drivers whose replies have not come
    Clock::time_point since; // when the latest of them went out
};

thread_local Awaited awaited;

} // namespace

AwaitedReply::AwaitedReply() {
    ++awaited.replies;
    awaited.since = Clock::now();
}

AwaitedReply::~AwaitedReply() {
    --awaited.replies;
}

bool takeMessage(MSG& msg) {
    while (awaited.replies > 0 && Clock::now() - awaited.since < kReplyLookout)
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            return msg.message != WM_QUIT;
    return GetMessageW(&msg, nullptr, 0, 0) > 0;
}

} // namespace orbelin::net
