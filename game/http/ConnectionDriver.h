// What every platform's driver of http::Connection does alike: the caller's side (get, abandon,
// the port), carrying out the connection's actions until there are none, and handing the result
// to the caller last, never from inside get(), and never for a request given up since. A platform
// derives from it and supplies only its own calls: look up, connect, write, probe, the one timer,
// close, its two clocks and a call later from its event loop.
#pragma once

#include "game/GamePorts.h"
#include "game/http/Connection.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orbelin::http {

class ConnectionDriver : public orbelin::HttpGetter {
public:
    void setPort(std::int32_t port) final;
    void get(const std::string& url, Done done) final;
    void abandon() final;

    int connectionsOpened() const; // TCP connections made so far (tests and benchmarks)

protected:
    // A platform's event handler tells the machine what happened (at now()) and then calls
    // pump() as the last thing it does: pump() may hand the result to the caller, whose done may
    // start the next request or delete the driver. An event that happens while an action is
    // carried out (connect succeeds at once, say) is told to the machine without a pump().
    Connection& machine() { return machine_; }
    void pump();

    // The platform's calls, one for each action of the machine (see Connection.h for what each
    // reports back).
    virtual void lookUp(const std::string& host) = 0;
    virtual void connectTo(const std::string& dottedAddress, std::uint16_t port) = 0;
    virtual void write(std::string_view bytes) = 0;
    virtual bool usable() = 0;                    // Probe: the idle connection is still open
    virtual void armTimer(Time delay) = 0;        // (re)start the one timer: timerDue() after delay
    virtual void close() = 0;                     // the socket, and any look-up under way
    virtual Time now() const = 0;                 // a monotonic clock
    virtual std::int64_t unixSeconds() const = 0; // the wall clock, for cookie expiry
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
