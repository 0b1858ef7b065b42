// What every platform's driver of http::Connection does alike: the caller's side (get, abandon,
// the port), carrying out the connection's actions until there are none, telling the connection
// what happened at the time of the platform's clock, and handing the result to the caller last,
// never from inside get(), and never for a request given up since. A platform derives from it and
// supplies only its own calls: look up, connect, write, probe, the one timer, close, the readings
// of its two clocks and a call later from its event loop. The core reads no clock itself.
#pragma once

#include "game/GamePorts.h"
#include "game/http/Connection.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orbelin::http {

// A clock's reading as a platform gives it: count ticks of 1/perSecond s each since the clock's
// origin (clock_gettime's seconds and nanoseconds, QueryPerformanceCounter and its frequency,
// a FILETIME's 100 ns units).
struct ClockReading {
    std::int64_t count = 0;
    std::int64_t perSecond = 1;
};

// The reading in whole milliseconds, and in whole seconds, without overflow for any count.
Time inMilliseconds(ClockReading reading);
std::int64_t inSeconds(ClockReading reading);

class ConnectionDriver : public orbelin::HttpGetter {
public:
    void setPort(std::int32_t port) final;
    void get(const std::string& url, Done done) final;
    void abandon() final;

    int connectionsOpened() const; // TCP connections made so far (tests and benchmarks)

protected:
    // A platform's event handler tells what happened with these (each adds now()) and then calls
    // pump() as the last thing it does: pump() may hand the result to the caller, whose done may
    // start the next request or delete the driver. An event that happens while an action is
    // carried out (connect succeeds at once, say) is told without a pump(). See Connection.h for
    // what each means.
    void lookedUp(IPv4Address address);
    void lookupFailed();
    void connected();
    void connectFailed(const SocketError& error);
    void wrote(std::size_t bytes);
    void writable();
    void received(std::string_view bytes);
    void closedByPeer();
    void failed(const SocketError& error); // on a connected socket
    void timerDue();
    void pump();

    // A request is under way on the open socket: what the socket has to read belongs to its reply.
    bool readingReply() const;

    Time now() const;                 // the platform's monotonic clock in milliseconds
    std::int64_t unixSeconds() const; // its wall clock in seconds since 1970, for cookie expiry

    // The platform's calls, one for each action of the connection (see Connection.h for what each
    // reports back).
    virtual void lookUp(const std::string& host) = 0;
    virtual void connectTo(IPv4Address address, std::uint16_t port) = 0;
    virtual void write(std::string_view bytes) = 0;
    virtual bool usable() = 0;             // Probe: the idle connection is still open
    virtual void armTimer(Time delay) = 0; // (re)start the one timer: timerDue() after delay
    virtual void close() = 0;              // the socket, and any look-up under way
    // The platform's clocks: a monotonic one (any origin) and the wall clock (since 1970).
    virtual ClockReading monotonicClock() const = 0;
    virtual ClockReading wallClock() const = 0;
    // Calls deliver once, from the platform's event loop and outside any call of the driver's;
    // never after the driver is destroyed.
    virtual void deliverLater(std::function<void()> deliver) = 0;

private:
    void perform(const Action& a);
    void deliver();

    Connection machine_;
    Done done_;
    std::uint64_t seq_ = 0; // numbers requests, so that a late delivery for an old one is dropped
    bool inGet_ = false;
    bool pumping_ = false;
    std::optional<HttpResult> finished_; // to hand to done once the actions are carried out
};

} // namespace orbelin::http
