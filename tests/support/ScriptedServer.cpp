#include "tests/support/ScriptedServer.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <list>
#include <stdexcept>
#include <string_view>

namespace orbelin::test {

using Clock = std::chrono::steady_clock;

// Each builder method appends one step and returns the script itself, so calls can be chained and
// run in the order written.
Script& Script::send(std::string bytes) {
    steps_.push_back({Step::Send, std::move(bytes), {}});
    return *this;
}

Script& Script::sendInPieces(const std::string& bytes, std::size_t pieceSize,
                             std::chrono::milliseconds gap) {
    // A piece size of 0 would leave the loop below in place for ever, so it counts as 1.
    pieceSize = std::max<std::size_t>(pieceSize, 1);
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
        // Pauses go between pieces, with none before the first or after the last: "abcde" in
        // pieces of 2 becomes ab, pause, cd, pause, e.
        if (at > 0)
            pause(gap);
        send(bytes.substr(at, pieceSize));
    }
    return *this;
}

Script& Script::pause(std::chrono::milliseconds ms) {
    steps_.push_back({Step::Pause, {}, ms});
    return *this;
}

// The step goes on until the connection closes, because runSteps puts it back at the front each
// time. Steps added after it are therefore not reached.
Script& Script::repeat(std::string bytes, std::chrono::milliseconds gap) {
    steps_.push_back({Step::Repeat, std::move(bytes), gap});
    return *this;
}

Script& Script::close() {
    steps_.push_back({Step::Close, {}, {}});
    return *this;
}

// Ends the connection with a TCP reset instead of the orderly end that close() gives.
Script& Script::reset() {
    steps_.push_back({Step::Reset, {}, {}});
    return *this;
}

Script reply(std::string bytes) {
    return Script().send(std::move(bytes));
}

namespace {

// The few socket calls that differ between POSIX and Winsock.
#ifdef _WIN32
using Native = SOCKET;
constexpr int kNoSignal = 0;
constexpr int kCloseOnExec = 0;

// Winsock must be started before the first socket call and released at the end; the object's
// lifetime does both.
struct Winsock {
    Winsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { WSACleanup(); }
};

void closeNative(Native s) {
    ::closesocket(s);
}
int pollSockets(pollfd* fds, std::size_t count, int timeoutMs) {
    return ::WSAPoll(fds, static_cast<ULONG>(count), timeoutMs);
}
Native acceptNative(Native listener) {
    return ::accept(listener, nullptr, nullptr);
}
// Winsock reports errors through WSAGetLastError and has no counterpart to a call broken off by a
// POSIX signal.
bool interrupted() {
    return false;
}
bool wouldBlock() {
    return WSAGetLastError() == WSAEWOULDBLOCK;
}
void setBlocking(Native s, bool blocking) {
    u_long nonBlocking = blocking ? 0 : 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
}
// A send that takes longer than this fails, so that a client that stops reading cannot hold the
// server thread for long.
void limitSends(Native s) {
    // Winsock takes this limit as a count of milliseconds, where POSIX takes a timeval.
    const DWORD ms = 10000;
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}
#else
using Native = int;
// Writing to a connection the client has closed would raise SIGPIPE and end the test process; with
// this flag send just fails, and sendAll returns false.
constexpr int kNoSignal = MSG_NOSIGNAL;
constexpr int kCloseOnExec = SOCK_CLOEXEC; // a program a test starts holds none of them

// Empty, so that useSockets reads the same on both platforms.
struct Winsock {};

void closeNative(Native s) {
    ::close(s);
}
int pollSockets(pollfd* fds, std::size_t count, int timeoutMs) {
    return ::poll(fds, count, timeoutMs);
}
Native acceptNative(Native listener) {
    // An accepted socket does not take over the listener's close-on-exec flag, so it is asked for
    // again here.
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}
bool interrupted() {
    return errno == EINTR;
}
bool wouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}
void setBlocking(Native s, bool blocking) {
    // Reads the flags first, so that only O_NONBLOCK changes and the others stay as they are.
    const int flags = ::fcntl(s, F_GETFL);
    ::fcntl(s, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}
void limitSends(Native s) {
    const timeval limit{10, 0};
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}
#endif

Native native(SocketHandle s) {
    return static_cast<Native>(s);
}

// Winsock for as long as any server, port or connection of this file lives.
void useSockets() {
    // A local static is built on the first call, once even if several threads arrive together, and
    // destroyed when the process ends.
    [[maybe_unused]] static const Winsock winsock;
}

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    return sa;
}

// Binding to port 0 lets the system choose; this asks which port it chose.
std::uint16_t localPort(Native s) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
    return ntohs(sa.sin_port);
}

// A socket of the type bound to 127.0.0.1 on an ephemeral port; returns it and sets port.
SocketHandle boundLoopbackSocket(std::uint16_t& port, int type = SOCK_STREAM) {
    useSockets();
    const Native s = ::socket(AF_INET, type | kCloseOnExec, 0);
    // -1 cast to the native type is the failure value on both platforms, as INVALID_SOCKET is the
    // same bit pattern in an unsigned type.
    if (s == static_cast<Native>(-1))
        throw std::runtime_error("socket() failed");
    const sockaddr_in sa = loopback(0);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        // Nothing owns the socket yet, so it has to be closed before the exception leaves.
        closeNative(s);
        throw std::runtime_error("bind() failed");
    }
    port = localPort(s);
    return static_cast<SocketHandle>(s);
}

// Sends all of bytes (blocking, within the socket's send limit); false when the client has gone.
bool sendAll(Native s, std::string_view bytes) {
    // send may take only part of the bytes; the view shrinks by what was taken until nothing is
    // left. Empty input succeeds without a call.
    while (!bytes.empty()) {
        const auto n = ::send(s, bytes.data(), static_cast<int>(bytes.size()), kNoSignal);
        if (n < 0 && interrupted())
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

// State of one accepted connection, used by the server's thread alone and so without the lock. An
// fd of -1 marks it as closed until run drops it from its list.
struct ScriptedServer::Connection {
    SocketHandle fd = -1;
    int index = 0;
    // Bytes received that do not yet make a whole request.
    std::string input;
    std::deque<Script::Step> steps; // what is still to be done for the requests so far
    Clock::time_point resumeAt{};   // a pause runs until then
};

ScriptedServer::ScriptedServer() {
    listenFd_ = boundLoopbackSocket(port_);
    if (::listen(native(listenFd_), 16) != 0)
        throw std::runtime_error("listen() failed");
    std::uint16_t wakePort = 0;
    // A datagram socket connected to its own address: a byte sent to it becomes readable on the
    // same socket, which ends a poll. It works with WSAPoll too, which accepts nothing but
    // sockets.
    wakeFd_ = boundLoopbackSocket(wakePort, SOCK_DGRAM);
    const sockaddr_in self = loopback(wakePort);
    ::connect(native(wakeFd_), reinterpret_cast<const sockaddr*>(&self), sizeof self);
    // The loop in run that empties this socket relies on recv failing when nothing is left.
    setBlocking(native(wakeFd_), false);
    // Started last, because run uses both sockets from its first turn.
    thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer() {
    {
        // The flag has to be set before the wake: the thread would otherwise wake, find nothing to
        // stop for, and sleep again, and join would not return.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    thread_.join();
    // The sockets are closed after the join, when the thread can no longer poll them. The
    // connections were closed by run on its way out.
    closeNative(native(listenFd_));
    closeNative(native(wakeFd_));
}

// Scripts are used up one per request, in the order the requests are read, whichever connection
// they come on.
void ScriptedServer::answer(Script script) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(script));
}

// This script is copied for each request that finds the queue empty, so it is not used up.
void ScriptedServer::answerOthers(Script script) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(script);
}

int ScriptedServer::connections() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

int ScriptedServer::closedConnections() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::vector<RecordedRequest> ScriptedServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Gathers, over all connections closed so far, the bytes that did not make a whole request. Bytes
// waiting on an open connection are not in it yet.
std::string ScriptedServer::unfinishedBytes() const {
    std::lock_guard lock(mutex_);
    return unfinished_;
}

// Returns at once if the count is already reached, and false if the timeout passes first. The
// predicate is checked under the lock, so no change can slip by between the check and the wait.
bool ScriptedServer::waitForRequests(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return static_cast<int>(requests_.size()) >= count; });
}

bool ScriptedServer::waitForClosedConnections(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return closed_ >= count; });
}

void ScriptedServer::wake() {
    const char one = 1;
    ::send(native(wakeFd_), &one, 1, 0);
}

void ScriptedServer::run() {
    // A list keeps its elements in place as others come and go, and only this thread touches it.
    std::list<Connection> open;
    int nextIndex = 0;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                break;
        }
        // Run what is due; find out how long until the next pause ends.
        int timeoutMs = -1;
        const auto now = Clock::now();
        for (Connection& c : open) {
            if (c.fd >= 0)
                runSteps(c);
            if (c.fd >= 0 && !c.steps.empty()) {
                // Rounded up: 0.4 ms rounded down to 0 would make poll return at once, again and
                // again, until the pause had ended.
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(c.resumeAt - now).count();
                const int ms = static_cast<int>(std::max<long long>(left, 0));
                // -1 means that no step is waiting and poll may sleep until a socket stirs.
                // Otherwise the shortest wait wins: pauses with 30 and 12 ms left give 12.
                timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
            }
        }
        // Closed connections go before the poll list is built, so that its entries from index 2 on
        // match the connections one to one.
        open.remove_if([](const Connection& c) { return c.fd < 0; });

        std::vector<pollfd> fds;
        fds.push_back({native(wakeFd_), POLLIN, 0});
        fds.push_back({native(listenFd_), POLLIN, 0});
        for (const Connection& c : open)
            fds.push_back({native(c.fd), POLLIN, 0});
        if (pollSockets(fds.data(), fds.size(), timeoutMs) < 0 && !interrupted())
            break;

        if (fds[0].revents) {
            char drop[16];
            // Takes out every waiting byte, so that several wakes cost one turn of the loop.
            while (::recv(native(wakeFd_), drop, sizeof drop, 0) > 0) {
            }
        }
        if (fds[1].revents & POLLIN) {
            const Native fd = acceptNative(native(listenFd_));
            if (fd != static_cast<Native>(-1)) {
                // Small sends leave at once instead of being held back and joined, so that pieces
                // of a script reach the client as separately as TCP allows.
                const int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
                             sizeof one);
                limitSends(fd);
                Connection c;
                c.fd = static_cast<SocketHandle>(fd);
                // Numbers connections from 0 in the order accepted; each recorded request carries
                // the number of its connection.
                c.index = nextIndex++;
                open.push_back(std::move(c));
                std::lock_guard lock(mutex_);
                ++accepted_;
                changed_.notify_all();
            }
        }
        std::size_t i = 2;
        for (Connection& c : open) {
            // A connection accepted in this turn stands at the end of the list and has no poll
            // result yet; its turn comes after the next poll.
            if (i >= fds.size())
                break;
            // Hang-ups and errors are passed on as well, since receive learns from recv that the
            // client has gone.
            if (fds[i].fd == native(c.fd) && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                receive(c);
            ++i;
        }
    }
    // Reached on a stop or a failed poll: whatever is still open is closed and its remaining steps
    // are dropped.
    for (Connection& c : open)
        if (c.fd >= 0)
            closeConnection(c, false);
}

void ScriptedServer::receive(Connection& c) {
    char buf[4096];
    // Poll said there is something: a read does not block.
    const auto n = ::recv(native(c.fd), buf, sizeof buf, 0);
    if (n < 0 && (wouldBlock() || interrupted()))
        return;
    if (n <= 0) { // the client closed (or reset) the connection
        closeConnection(c, false);
        return;
    }
    c.input.append(buf, static_cast<std::size_t>(n));
    for (;;) {
        // A request ends at its blank line; no body is read, and bytes after the blank line count
        // as the start of the next request. "GET / HTTP/1.1\r\n\r\nGET" records the first 18 bytes
        // and keeps "GET". The loop goes on because one read can hold several requests.
        const std::size_t end = c.input.find("\r\n\r\n");
        if (end == std::string::npos)
            break;
        std::lock_guard lock(mutex_);
        requests_.push_back(
            {c.index, c.input.substr(0, end + 4), std::chrono::steady_clock::now()});
        c.input.erase(0, end + 4);
        Script s = fallback_;
        if (!queued_.empty()) {
            s = std::move(queued_.front());
            queued_.pop_front();
        }
        // Makes the first step due now. If steps are still waiting, resumeAt belongs to a running
        // pause, which must not be cut short.
        if (c.steps.empty())
            c.resumeAt = Clock::now();
        // Appended behind what is left of earlier scripts, so requests sent together are answered
        // in order. The steps start at the top of the next turn in run.
        c.steps.insert(c.steps.end(), s.steps().begin(), s.steps().end());
        changed_.notify_all();
    }
}

void ScriptedServer::runSteps(Connection& c) {
    while (c.fd >= 0 && !c.steps.empty() && Clock::now() >= c.resumeAt) {
        Script::Step step = std::move(c.steps.front());
        c.steps.pop_front();
        switch (step.kind) {
        case Script::Step::Repeat:
            // The return below comes after every round, even with a gap of zero, so that run polls
            // in between and notices a client that has closed.
            c.steps.push_front(step); // again, after the gap and a look at the client's close
            c.resumeAt = Clock::now() + step.pause;
            if (!sendAll(native(c.fd), step.bytes))
                closeConnection(c, false);
            return;
        case Script::Step::Send:
            if (!sendAll(native(c.fd), step.bytes)) {
                closeConnection(c, false);
                return;
            }
            break;
        case Script::Step::Pause:
            // Nothing sleeps here: the loop's condition stops holding, and run works out its poll
            // timeout from resumeAt, so other connections go on meanwhile.
            c.resumeAt = Clock::now() + step.pause;
            break;
        case Script::Step::Close:
            closeConnection(c, false);
            return;
        case Script::Step::Reset:
            closeConnection(c, true);
            return;
        }
    }
}

void ScriptedServer::closeConnection(Connection& c, bool abortive) {
    const Native fd = native(c.fd);
    if (abortive) {
        // Lingering switched on with a time of 0 makes the close below drop unsent data and send a
        // reset.
        const linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
    } else {
        // Read what the client sent meanwhile, so that the close goes out as a FIN and not as
        // a reset; it is kept as unfinished bytes.
        setBlocking(fd, false);
        char buf[4096];
        int n;
        while ((n = static_cast<int>(::recv(fd, buf, sizeof buf, 0))) > 0)
            c.input.append(buf, static_cast<std::size_t>(n));
        ::shutdown(fd, 1); // SHUT_WR, SD_SEND
    }
    closeNative(fd);
    // The entry stays in the list, because run may be walking through it; its remove_if takes it
    // out on the next turn.
    c.fd = -1;
    c.steps.clear();
    // Taken here and not by the callers, which must come without the lock. The bytes and the count
    // change under the same lock, so a test woken by the count finds the unfinished bytes already
    // there.
    std::lock_guard lock(mutex_);
    unfinished_ += c.input;
    c.input.clear();
    ++closed_;
    changed_.notify_all();
}

// Bound but not listening: the system refuses connections to the port, and as long as the socket
// is held no other program is given the number.
RefusingPort::RefusingPort() {
    fd_ = boundLoopbackSocket(port_);
}

RefusingPort::~RefusingPort() {
    closeNative(native(fd_));
}

UnansweredConnectPort::UnansweredConnectPort() {
    listenFd_ = boundLoopbackSocket(port_);
    // Asks for the smallest queue. How many connections really fit is up to the system, so the
    // loop below finds out by trying.
    if (::listen(native(listenFd_), 0) != 0)
        throw std::runtime_error("listen() failed");
    // Fill the backlog: connections that complete but are never accepted. Once none completes
    // within a short while, the next attempt waits as well.
    const sockaddr_in sa = loopback(port_);
    for (int i = 0; i < 8; ++i) {
        const Native fd = ::socket(AF_INET, SOCK_STREAM | kCloseOnExec, 0);
        fillers_.push_back(static_cast<SocketHandle>(fd));
        // Lets connect return at once, so that the wait for it can be limited to 500 ms.
        setBlocking(fd, false);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0)
            continue;
        pollfd p{fd, POLLOUT, 0};
        // 0 means the time ran out with the attempt still pending. It stays among the fillers, so
        // the queue remains full while this object lives.
        if (pollSockets(&p, 1, 500) == 0)
            return; // this one hangs: the backlog is full
    }
    // Eight attempts were all settled in time, so the port cannot promise a connect that hangs,
    // and a test relying on that must not go on.
    throw std::runtime_error("could not fill the listen backlog");
}

UnansweredConnectPort::~UnansweredConnectPort() {
    for (SocketHandle fd : fillers_)
        closeNative(native(fd));
    closeNative(native(listenFd_));
}

} // namespace orbelin::test
