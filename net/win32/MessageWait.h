// How the loops on a window thread take their next message: as GetMessage, except that for a
// moment after a Winsock driver of the thread sent a request whose reply has not come, they look
// at the queue without going to sleep. Under Wine a loop that sleeps is woken by the wineserver,
// which is itself woken by the reply's bytes, and then asks it for the message: three round trips
// to another process and two wake-ups where a look that finds the notification already queued is
// one round trip (bench/net/README.md).
#pragma once

#include <windows.h>

#include <chrono>

namespace orbelin::net {

// How long after a request the loops look without sleeping: a state request's reply on this
// machine, with its server's own wake-up.
constexpr std::chrono::microseconds kReplyLookout{1000};

// GetMessageW(&msg, nullptr, 0, 0) > 0, as the loops call it: false at WM_QUIT or a failure.
bool takeMessage(MSG& msg);

// A request whose reply is awaited on this thread, for as long as it lives: by a driver, from
// sending the request until bytes of the reply arrive or the connection is closed.
class AwaitedReply {
public:
    AwaitedReply();
    ~AwaitedReply();
    AwaitedReply(const AwaitedReply&) = delete;
    AwaitedReply& operator=(const AwaitedReply&) = delete;
};

} // namespace orbelin::net
