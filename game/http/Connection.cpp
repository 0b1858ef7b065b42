// The connection's decisions. One request at a time: plan it, reuse the open connection when it
// goes to the same host and port and is still usable, else look up and connect; send it, read
// the reply, and keep the connection for the next request when the reply allows. Each wait has
// a deadline; the one timer is restarted only when it would fire too late, so requests back to
// back do not restart it each time.
#include "game/http/Connection.h"

#include "game/http/HttpFailureTexts.h"
#include "game/http/HttpLimits.h"

#include <utility>

namespace orbelin::http {

namespace {

Action action(Action::Kind kind) {
    Action a;
    a.kind = kind;
    return a;
}

} // namespace

std::optional<Action> Connection::nextAction() {
    if (nextIndex_ == actions_.size()) {
        actions_.clear();
        nextIndex_ = 0;
        return std::nullopt;
    }
    return std::move(actions_[nextIndex_++]);
}

void Connection::push(Action a) {
    actions_.push_back(std::move(a));
}

void Connection::start(std::string_view url, Time now, std::int64_t unixSeconds) {
    abandon(now);
    reused_ = false;
    resent_ = false;
    cookiesDropped_ = false;
    replyDeadline_.reset();
    startedAt_ = now;
    startedUnix_ = unixSeconds;
    client_.setNow(unixSeconds);
    url_ = std::string(url);
    plan_ = client_.plan(url);
    if (!plan_.ok) {
        finish(false, plan_.failure, now);
        return;
    }
    // The open connection serves only the same host name and port it was made for.
    if (open_ && (openHostKey_ != plan_.hostKey || openHost_ != plan_.connectHost ||
                  openPort_ != plan_.port))
        closeSocket();
    if (open_ && now - idleSince_ >= kFreshIdle) {
        phase_ = Phase::Probing;
        push(action(Action::Probe));
        return;
    }
    proceed(now);
}

void Connection::probed(bool usable, Time now) {
    if (phase_ != Phase::Probing)
        return;
    if (!usable)
        closeSocket(); // the server closed it while it was idle
    proceed(now);
}

void Connection::proceed(Time now) {
    if (open_) {
        reused_ = true;
        send(now);
    } else if (plan_.lookup) {
        phase_ = Phase::LookingUp;
        Action a = action(Action::LookUp);
        a.host = plan_.connectHost;
        push(std::move(a));
        waitFor(kLookupLimit, now);
    } else {
        connectTo(plan_.address, now);
    }
}

void Connection::abandon(Time now) {
    (void)now;
    switch (phase_) {
    case Phase::Idle:
    case Phase::Probing: // the idle connection stays as it is
        break;
    case Phase::LookingUp:
        push(action(Action::Close)); // forgets the look-up
        break;
    case Phase::Connecting:
    case Phase::Sending:
    case Phase::Reading:
        closeSocket(); // whatever is still on its way would be taken for the next reply
        break;
    }
    phase_ = Phase::Idle;
    deadline_.reset();
}

void Connection::lookedUp(IPv4Address address, Time now) {
    if (awaiting(Phase::LookingUp, now))
        connectTo(address, now);
}

void Connection::lookupFailed(Time now) {
    if (awaiting(Phase::LookingUp, now))
        finish(false, hostNotFoundText(), now);
}

void Connection::connectTo(IPv4Address address, Time now) {
    if (socket_)
        closeSocket();
    address_ = address;
    Action a = action(Action::Connect);
    a.address = address;
    a.port = plan_.port;
    push(std::move(a));
    socket_ = true;
    phase_ = Phase::Connecting;
    waitFor(kConnectLimit, now);
}

void Connection::connected(Time now) {
    if (!awaiting(Phase::Connecting, now))
        return;
    open_ = true;
    openHostKey_ = plan_.hostKey;
    openHost_ = plan_.connectHost;
    openPort_ = plan_.port;
    ++opened_;
    send(now);
}

void Connection::connectFailed(const SocketError& error, Time now) {
    if (!awaiting(Phase::Connecting, now))
        return;
    closeSocket();
    finish(false, error.text, now);
}

void Connection::send(Time now) {
    // The wall clock for the cookies of the reply, from the one given at the start.
    client_.setNow(startedUnix_ +
                   std::chrono::duration_cast<std::chrono::seconds>(now - startedAt_).count());
    client_.beginReply(plan_);
    if (!replyDeadline_)
        replyDeadline_ = now + kReplyDeadline; // a resend does not move it
    written_ = 0;
    phase_ = Phase::Sending;
    Action a = action(Action::Write);
    a.bytes = plan_.request;
    push(std::move(a));
    waitFor(kReadWaitLimit, now);
}

void Connection::wrote(std::size_t bytes, Time now) {
    if (!awaiting(Phase::Sending, now))
        return;
    written_ += bytes;
    if (written_ >= plan_.request.size())
        phase_ = Phase::Reading;
    if (bytes > 0)
        waitFor(kReadWaitLimit, now);
}

void Connection::writable(Time now) {
    if (!awaiting(Phase::Sending, now))
        return;
    Action a = action(Action::Write);
    a.bytes = std::string_view(plan_.request).substr(written_);
    push(std::move(a));
}

void Connection::received(std::string_view bytes, Time now) {
    if (ranOut(now))
        return;
    if (phase_ != Phase::Sending && phase_ != Phase::Reading) {
        // Bytes on an idle connection: nobody asked for them, so it can carry nothing more.
        if (open_)
            closeSocket();
        return;
    }
    if (client_.onBytes(bytes) == Progress::Done) {
        complete(false, now);
        return;
    }
    waitFor(client_.waitKind() == Wait::FailureBody ? kFailureBodyWaitLimit : kReadWaitLimit, now);
}

void Connection::closedByPeer(Time now) {
    if (ranOut(now))
        return;
    if (phase_ != Phase::Sending && phase_ != Phase::Reading) {
        if (open_)
            closeSocket(); // the server closed the idle connection
        return;
    }
    if (mayResend()) {
        resend(now);
        return;
    }
    client_.onClosed();
    complete(true, now);
}

void Connection::failed(const SocketError& error, Time now) {
    if (ranOut(now))
        return;
    if (phase_ != Phase::Sending && phase_ != Phase::Reading) {
        if (open_)
            closeSocket();
        return;
    }
    if (error.resetOrPipe && mayResend()) {
        resend(now);
        return;
    }
    closeSocket();
    if (retryWithoutCookies(now)) // a 431 whose sender reset the connection after it
        return;
    // A status line may have come first.
    finish(false, error.text, now, client_.status(), client_.result().retryAfter);
}

// A reused connection that the server closed meanwhile: the request crossed the close, and has
// not been answered at all, so it is sent once more on a new connection.
bool Connection::mayResend() const {
    return reused_ && !resent_ && !client_.receivedAny();
}

void Connection::resend(Time now) {
    resent_ = true;
    reused_ = false;
    connectTo(address_, now);
}

void Connection::complete(bool serverClosed, Time now) {
    const Result& r = client_.result();
    // A reply that ends before its request was all written leaves the rest of the request on
    // its way: the connection cannot carry another.
    if (serverClosed || !r.keepOpen || written_ < plan_.request.size())
        closeSocket();
    if (retryWithoutCookies(now))
        return;
    finish(r.ok, r.text, now, r.status, r.retryAfter);
}

// "431 Request Header Fields Too Large" to a request that carried cookies: cookies that a
// server set (or another server on the same host name) have grown beyond what this one takes,
// and would be refused in every later request. They are dropped once, and the same request goes
// again without them (on the same connection if it stays open); a second 431 fails as usual.
bool Connection::retryWithoutCookies(Time now) {
    if (client_.status() != 431 || !plan_.cookies || cookiesDropped_)
        return false;
    cookiesDropped_ = true;
    client_.forgetCookies(plan_.hostKey);
    plan_ = client_.plan(url_);
    if (open_) {
        reused_ = true;
        send(now);
    } else {
        reused_ = false;
        connectTo(address_, now);
    }
    return true;
}

void Connection::finish(bool ok, std::string text, Time now, int status, std::int64_t retryAfter) {
    phase_ = Phase::Idle;
    deadline_.reset();
    idleSince_ = now;
    Action a = action(Action::Finished);
    a.result.ok = ok;
    a.result.text = std::move(text);
    a.result.status = status;
    a.result.retryAfter = retryAfter;
    a.result.keepOpen = open_;
    push(std::move(a));
}

void Connection::closeSocket() {
    push(action(Action::Close));
    socket_ = false;
    open_ = false;
}

void Connection::waitFor(Time limit, Time now) {
    deadline_ = now + limit;
    if (replyDeadline_ && *replyDeadline_ < *deadline_)
        deadline_ = replyDeadline_;
    armTimer(now);
}

void Connection::armTimer(Time now) {
    if (!deadline_ || (timerAt_ && *timerAt_ <= *deadline_))
        return; // a timer that fires early is simply started again for the rest
    Action a = action(Action::ArmTimer);
    a.delay = *deadline_ - now;
    push(std::move(a));
    timerAt_ = deadline_;
}

// An event that comes when the current wait has run out, before the timer said so: the wait ran
// out first. Time limits go by the time given, whichever the driver heard of first.
bool Connection::ranOut(Time now) {
    if (phase_ == Phase::Idle || !deadline_ || now < *deadline_)
        return false;
    expire(now);
    return true;
}

// An event that belongs to this phase, in time; a late one has ended the wait.
bool Connection::awaiting(Phase phase, Time now) {
    return !ranOut(now) && phase_ == phase;
}

void Connection::timerDue(Time now) {
    timerAt_.reset();
    if (!deadline_)
        return;
    if (now < *deadline_) {
        armTimer(now);
        return;
    }
    expire(now);
}

// What a wait that ran out does: the look-up or connect fails with the system's words, a reply
// that stalls or runs past its deadline fails with "Read Timeout"; the connection is never reused
// after it, since whatever is still on its way would be taken for the next reply.
void Connection::expire(Time now) {
    switch (phase_) {
    case Phase::Idle:
    case Phase::Probing:
        return;
    case Phase::LookingUp:
        push(action(Action::Close)); // forgets the look-up
        finish(false, hostNotFoundText(), now);
        return;
    case Phase::Connecting: // the first connect, or the one for a resend
        closeSocket();
        finish(false,
               replyDeadline_ && now >= *replyDeadline_ ? kReadTimeout : connectionTimedOutText(),
               now);
        return;
    case Phase::Sending:
    case Phase::Reading: {
        client_.onTimeout();
        closeSocket();
        const Result& r = client_.result();
        finish(r.ok, r.text, now, r.status, r.retryAfter);
        return;
    }
    }
}

} // namespace orbelin::http
