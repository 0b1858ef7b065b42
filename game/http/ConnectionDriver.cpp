#include "game/http/ConnectionDriver.h"

#include "game/http/FailureKinds.h"

#include <utility>

namespace orbelin::http {

Time inMilliseconds(ClockReading r) {
    // Whole seconds and the rest apart: count * 1000 alone could overflow.
    return Time(r.count / r.perSecond * 1000 + r.count % r.perSecond * 1000 / r.perSecond);
}

std::int64_t inSeconds(ClockReading r) {
    return r.count / r.perSecond;
}

Time ConnectionDriver::now() const {
    return inMilliseconds(monotonicClock());
}

std::int64_t ConnectionDriver::unixSeconds() const {
    return inSeconds(wallClock());
}

void ConnectionDriver::lookedUp(IPv4Address address) {
    machine_.lookedUp(address, now());
}

void ConnectionDriver::lookupFailed() {
    machine_.lookupFailed(now());
}

void ConnectionDriver::connected() {
    machine_.connected(now());
}

void ConnectionDriver::connectFailed(const SocketError& error) {
    machine_.connectFailed(error, now());
}

void ConnectionDriver::wrote(std::size_t bytes) {
    machine_.wrote(bytes, now());
}

void ConnectionDriver::writable() {
    machine_.writable(now());
}

void ConnectionDriver::received(std::string_view bytes) {
    machine_.received(bytes, now());
}

void ConnectionDriver::closedByPeer() {
    machine_.closedByPeer(now());
}

void ConnectionDriver::failed(const SocketError& error) {
    machine_.failed(error, now());
}

void ConnectionDriver::timerDue() {
    machine_.timerDue(now());
}

bool ConnectionDriver::readingReply() const {
    return machine_.busy() && machine_.open();
}

void ConnectionDriver::setPort(std::int32_t port) {
    machine_.setPort(port);
}

void ConnectionDriver::get(const std::string& url, Done done) {
    ++seq_; // also cancels a result queued for delivery
    done_ = std::move(done);
    inGet_ = true;
    machine_.start(url, now(), unixSeconds());
    pump();
    inGet_ = false;
}

void ConnectionDriver::abandon() {
    ++seq_;
    done_ = nullptr;
    machine_.abandon(now());
    pump();
}

int ConnectionDriver::connectionsOpened() const {
    return machine_.connectionsOpened();
}

// Carries out the actions until there are none; events that happen meanwhile add to them. The
// caller's done comes last, since it may start the next request or delete the driver.
void ConnectionDriver::pump() {
    if (pumping_)
        return;
    pumping_ = true;
    while (std::optional<Action> a = machine_.nextAction())
        perform(*a);
    pumping_ = false;
    if (finished_)
        deliver();
}

void ConnectionDriver::perform(const Action& a) {
    switch (a.kind) {
    case Action::LookUp:
        lookUp(a.host);
        return;
    case Action::Connect:
        connectTo(a.address, a.port);
        return;
    case Action::Write:
        write(a.bytes);
        return;
    case Action::Probe:
        machine_.probed(usable(), now());
        return;
    case Action::ArmTimer:
        armTimer(a.delay);
        return;
    case Action::Close:
        close();
        return;
    case Action::Finished:
        finished_ = HttpResult{a.result.ok, a.result.text, a.result.status,
                               classifyFailure(a.result.ok, a.result.status, a.result.text)};
        if (a.result.retryAfter >= 0)
            finished_->retryAfter = std::chrono::seconds(a.result.retryAfter);
        return;
    }
}

void ConnectionDriver::deliver() {
    HttpResult result = std::move(*finished_);
    finished_.reset();
    Done d = std::move(done_);
    done_ = nullptr;
    if (!d)
        return;
    if (inGet_) {
        // Never from inside get(): the caller hears of it from the event loop, unless another
        // get() or abandon() came first.
        deliverLater([this, mine = seq_, d = std::move(d), result = std::move(result)] {
            if (mine == seq_)
                d(result);
        });
        return;
    }
    d(result); // may start the next request, or even delete the driver
}

} // namespace orbelin::http
