// The client's connection without I/O: every decision of one GET over a kept-open TCP connection
// (reuse, the one silent resend, the time limits, what a timeout does), as a state machine. The
// platform's driver tells it what happened and carries out what it says; it reads no clock and
// makes no system call.
//
// Driver contract. After each event (or start/abandon) take the actions with nextAction() and
// carry them out in order; an event that happens while carrying one out (connect() succeeds at
// once, say) is given at once, and its actions join the queue. Every event carries the time
// `now` of one monotonic clock, in milliseconds from any origin.
//
//   LookUp    look host up; its first IPv4 address -> lookedUp(), none or trouble -> lookupFailed()
//   Connect   open a TCP socket to address:port (TCP_NODELAY) and connect without blocking
//             -> connected() or connectFailed(). From then on, watch it for
//             reading: bytes -> received(), orderly close -> closedByPeer(), trouble -> failed().
//   Write     send what the socket takes now of bytes -> wrote(n) (n may be 0); when some are
//             left, wait until it is writable -> writable(). A send error -> failed().
//   Probe     without blocking, is the idle connection still usable (nothing to read, no close,
//             no error)? Answer with probed() before anything else.
//   ArmTimer  (re)start the one timer: timerDue() after delay. A late or extra one is harmless.
//   Close     close the socket, and forget any look-up under way (a late answer is dropped).
//   Finished  the request has ended: hand result to the caller. The connection is idle again.
//
// Socket errors: the driver words them itself (socketErrorText() with the Windows numbers for
// the well-known ones) and says whether the peer reset the connection or the pipe broke, which
// on a reused connection that has not yet answered means it was closed meanwhile.
#pragma once

#include "game/http/HttpClient.h"
#include "game/http/HttpTypes.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelin::http {

using Time = std::chrono::milliseconds; // a monotonic clock's reading

struct SocketError {
    bool resetOrPipe = false; // reset by the peer, or the pipe broke under a write
    std::string text;         // the failure text the player sees
};

struct Action {
    enum Kind { LookUp, Connect, Write, Probe, ArmTimer, Close, Finished };
    Kind kind = Close;
    std::string host;        // LookUp: the name
    IPv4Address address = 0; // Connect
    std::uint16_t port = 0;  // Connect
    std::string_view bytes;  // Write: valid until the next start()
    Time delay{};            // ArmTimer
    Result result;           // Finished (keepOpen: the connection stays open for the next)
};

class Connection {
public:
    void setPort(std::int32_t port) { client_.setPort(port); } // when the URL names none

    // A GET of url; a request still outstanding is given up silently. unixSeconds is the wall
    // clock for cookie expiry.
    void start(std::string_view url, Time now, std::int64_t unixSeconds);
    void abandon(Time now); // give up the outstanding request: no Finished

    void lookedUp(IPv4Address address, Time now);
    void lookupFailed(Time now);
    void connected(Time now);
    void connectFailed(const SocketError& error, Time now);
    void wrote(std::size_t bytes, Time now);
    void writable(Time now);
    void received(std::string_view bytes, Time now);
    void closedByPeer(Time now);
    void failed(const SocketError& error, Time now); // on a connected socket
    void probed(bool usable, Time now);
    void timerDue(Time now);

    std::optional<Action> nextAction();

    bool busy() const { return phase_ != Phase::Idle; } // a request is outstanding
    bool open() const { return open_; }                 // a connected socket is open
    int connectionsOpened() const { return opened_; }

private:
    enum class Phase {
        Idle,       // no request outstanding
        LookingUp,  // waiting for the host's address
        Connecting, // connect under way
        Probing,    // is the kept-open connection still usable?
        Sending,    // the request is being written (a reply may already come)
        Reading,    // the request is out; the reply is being read
    };

    void push(Action a);
    void proceed(Time now); // reuse the open connection, or look up, or connect
    void connectTo(IPv4Address address, Time now);
    void send(Time now);
    void resend(Time now);
    bool mayResend() const;
    bool retryWithoutCookies(Time now);
    void complete(bool serverClosed, Time now);
    // status and retryAfter: the reply's, when one came
    void finish(bool ok, std::string text, Time now, int status = 0, std::int64_t retryAfter = -1);
    void closeSocket();
    bool ranOut(Time now);                // the current wait is over: expire() it
    bool awaiting(Phase phase, Time now); // in phase, and the wait has not run out
    void expire(Time now);
    void waitFor(Time limit, Time now); // the current wait ends at now + limit
    void armTimer(Time now);

    HttpClient client_;
    std::string url_; // of the outstanding request
    Plan plan_;
    Phase phase_ = Phase::Idle;
    Time startedAt_{}; // when start() was called
    std::int64_t startedUnix_ = 0;

    bool socket_ = false;                // a socket exists (connecting or connected)
    bool open_ = false;                  // ... and is connected
    std::string openHostKey_, openHost_; // the plan the open connection was made for
    IPv4Address address_ = 0;            // the address of the socket
    std::uint16_t openPort_ = 0;
    Time idleSince_{}; // when the open connection last finished a request
    int opened_ = 0;

    std::size_t written_ = 0;
    bool reused_ = false;         // sent on a connection that carried an earlier request
    bool resent_ = false;         // already sent once more on a fresh connection
    bool cookiesDropped_ = false; // a 431 has dropped the host's cookies for this request

    std::optional<Time> replyDeadline_; // the whole reply's, from the first sending
    std::optional<Time> deadline_;      // when the current wait runs out
    std::optional<Time> timerAt_;       // when the driver's timer is due, if it runs

    std::vector<Action> actions_;
    std::size_t nextIndex_ = 0;
};

} // namespace orbelin::http
