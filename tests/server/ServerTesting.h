// What the server's tests share beside the loopback client: a server configuration that starts
// and stops quickly, and running an event loop until a condition holds.
#pragma once

#include <chrono>

#include "server/Server.h"

namespace orbelin::server::test {

// Any free port, two threads, idle connections closed after 5 s.
inline ServerConfig quickServer() {
    ServerConfig c;
    c.port = 0;
    c.threads = 2;
    c.connTimeoutNs = 5'000'000'000;
    return c;
}

// Runs the loop (an io_context) in 5 ms slices until done() holds; false after the time limit.
template <class Loop, class F>
bool runLoopUntil(Loop& loop, F done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        loop.run_for(std::chrono::milliseconds(5));
        loop.restart();
    }
    return true;
}

} // namespace orbelin::server::test
