// The conformance suite of the socket drivers: the same cases, against the scripted loopback
// server, for every driver of http::Connection. A program of the suite links these cases and one
// platform (tests/net/PosixPlatform.cpp: the POSIX driver on the Qt event loop;
// tests/win32/WinsockPlatform.cpp: the Winsock driver on a Win32 message loop, run under Wine),
// which supplies the functions declared here. fetch() runs one request on the platform's loop and
// checks the promises around done: called once, and never from inside get().
#pragma once

#include "game/GamePorts.h"
#include "game/http/ConnectionDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orbelin::net::testing {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using http::ConnectionDriver;

// --- What the platform under test supplies.

const char* platformName(); // "POSIX" or "Winsock"
std::unique_ptr<ConnectionDriver> makeDriver();
// Runs the event loop until done() holds; false when limit ran out first.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
// Handles what the event loop has queued now, without waiting for more.
void runPending();
// The event loop's own periodic timer, calling onTick every interval while enabled.
std::unique_ptr<GameTimer> makeTimer(std::chrono::milliseconds interval,
                                     std::function<void()> onTick);
long residentKiB();      // the resident memory of this process
std::string hostsFile(); // the file the system's resolver reads names of this machine from
// Where Wine's Winsock differs from what Windows documents, a case expects Windows' behaviour
// except under Wine, and says so.
bool underWine();

// --- The cases' helpers.

inline long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Runs the event loop for a while.
inline void runFor(std::chrono::milliseconds time) {
    const Clock::time_point end = Clock::now() + time;
    runUntil([end] { return Clock::now() >= end; }, time + 1s);
}

// Returns the result; a request that never ends fails the test after guard.
inline HttpResult fetch(ConnectionDriver& driver, const std::string& url,
                        std::chrono::milliseconds guard = 30s) {
    struct Fetched {
        HttpResult result;
        int calls = 0;
        bool calledInsideGet = false;
        bool inGet = true;
    };
    auto state = std::make_shared<Fetched>();
    driver.get(url, [state](const HttpResult& r) {
        ++state->calls;
        state->calledInsideGet = state->calledInsideGet || state->inGet;
        state->result = r;
    });
    state->inGet = false;
    EXPECT_TRUE(runUntil([&] { return state->calls > 0; }, guard)) << url;
    runPending(); // a second call would show here
    EXPECT_EQ(state->calls, 1) << url;
    EXPECT_FALSE(state->calledInsideGet) << url;
    return state->result;
}

// Ticks every 10 ms on the event loop while it lives, and remembers the longest gap between two
// ticks: how long the loop was held.
class Ticker {
public:
    Ticker() : last_(Clock::now()) {
        timer_ = makeTimer(10ms, [this] {
            const Clock::time_point now = Clock::now();
            longestGap_ = std::max(longestGap_, now - last_);
            last_ = now;
            ++ticks_;
        });
        timer_->enable();
    }
    long long longestGapMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::max(longestGap_, Clock::now() - last_))
            .count();
    }
    int ticks() const { return ticks_; }

private:
    Clock::time_point last_;
    Clock::duration longestGap_{};
    int ticks_ = 0;
    std::unique_ptr<GameTimer> timer_;
};

inline std::string url(std::uint16_t port, const std::string& target = "/start",
                       const std::string& host = "127.0.0.1") {
    return "http://" + host + ":" + std::to_string(port) + target;
}

} // namespace orbelin::net::testing
