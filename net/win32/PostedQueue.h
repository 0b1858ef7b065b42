// What a message loop knows of its thread's posted messages without asking: GetMessage and
// PeekMessage hand out WM_TIMER only when no posted message waits, so while a WM_TIMER just taken
// is dispatched, none waited a moment ago. The Winsock driver then knows that no FD_READ or
// FD_CLOSE of its idle connection waits either, where a look at the queue is a round trip to the
// wineserver under Wine.
#pragma once

#include <windows.h>

namespace orbelin::net {

// The dispatch of one message a loop took from its queue, for as long as it lives: for loops that
// take every message (no window or message range filter), around DispatchMessage.
class Dispatching {
public:
    explicit Dispatching(const MSG& msg);
    ~Dispatching();
    Dispatching(const Dispatching&) = delete;
    Dispatching& operator=(const Dispatching&) = delete;
};

// True while a WM_TIMER that a loop took less than 1 ms ago is dispatched on this thread, and no
// other message has been dispatched meanwhile: no posted message waited then.
bool postedQueueSeenEmpty();

} // namespace orbelin::net
