#include "tests/support/ScriptedServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <list>
#include <stdexcept>
#include <string_view>

namespace orbelin::test {

using Clock = std::chrono::steady_clock;

Script& Script::send(std::string bytes) {
    steps_.push_back({Step::Send, std::move(bytes), {}});
    return *this;
}

Script& Script::sendInPieces(const std::string& bytes, std::size_t pieceSize,
                             std::chrono::milliseconds gap) {
    pieceSize = std::max<std::size_t>(pieceSize, 1);
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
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

Script& Script::repeat(std::string bytes, std::chrono::milliseconds gap) {
    steps_.push_back({Step::Repeat, std::move(bytes), gap});
    return *this;
}

Script& Script::close() {
    steps_.push_back({Step::Close, {}, {}});
    return *this;
}

Script& Script::reset() {
    steps_.push_back({Step::Reset, {}, {}});
    return *this;
}

Script reply(std::string bytes) {
    return Script().send(std::move(bytes));
}

namespace {

// A socket bound to 127.0.0.1 on an ephemeral port; returns the fd and sets port.
int boundLoopbackSocket(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket() failed");
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        throw std::runtime_error("bind() failed");
    }
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    return fd;
}

// Sends all of bytes (blocking, within the socket's send limit); false when the client has gone.
bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

struct ScriptedServer::Connection {
    int fd = -1;
    int index = 0;
    std::string input;
    std::deque<Script::Step> steps; // what is still to be done for the requests so far
    Clock::time_point resumeAt{};   // a pause runs until then
};

ScriptedServer::ScriptedServer() {
    listenFd_ = boundLoopbackSocket(port_);
    if (::listen(listenFd_, 16) != 0)
        throw std::runtime_error("listen() failed");
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    thread_.join();
    ::close(listenFd_);
    ::close(wakeFd_);
}

void ScriptedServer::answer(Script script) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(script));
}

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

std::string ScriptedServer::unfinishedBytes() const {
    std::lock_guard lock(mutex_);
    return unfinished_;
}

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
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

void ScriptedServer::run() {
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
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(c.resumeAt - now).count();
                const int ms = static_cast<int>(std::max<long long>(left, 0));
                timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
            }
        }
        open.remove_if([](const Connection& c) { return c.fd < 0; });

        std::vector<pollfd> fds;
        fds.push_back({wakeFd_, POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        for (const Connection& c : open)
            fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR)
            break;

        if (fds[0].revents) {
            std::uint64_t v;
            [[maybe_unused]] auto n = ::read(wakeFd_, &v, sizeof v);
        }
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                const int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                // A client that stops reading cannot hold the server thread for long.
                const timeval sendLimit{10, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
                Connection c;
                c.fd = fd;
                c.index = nextIndex++;
                open.push_back(std::move(c));
                std::lock_guard lock(mutex_);
                ++accepted_;
                changed_.notify_all();
            }
        }
        std::size_t i = 2;
        for (Connection& c : open) {
            if (i >= fds.size())
                break;
            if (fds[i].fd == c.fd && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                receive(c);
            ++i;
        }
    }
    for (Connection& c : open)
        if (c.fd >= 0)
            closeConnection(c, false);
}

void ScriptedServer::receive(Connection& c) {
    char buf[4096];
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (n <= 0) { // the client closed (or reset) the connection
        closeConnection(c, false);
        return;
    }
    c.input.append(buf, static_cast<std::size_t>(n));
    for (;;) {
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
        if (c.steps.empty())
            c.resumeAt = Clock::now();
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
            c.steps.push_front(step); // again, after the gap and a look at the client's close
            c.resumeAt = Clock::now() + step.pause;
            if (!sendAll(c.fd, step.bytes))
                closeConnection(c, false);
            return;
        case Script::Step::Send:
            if (!sendAll(c.fd, step.bytes)) {
                closeConnection(c, false);
                return;
            }
            break;
        case Script::Step::Pause:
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
    if (abortive) {
        const linger l{1, 0};
        ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    } else {
        // Read what the client sent meanwhile, so that the close goes out as a FIN and not as
        // a reset; it is kept as unfinished bytes.
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT)) > 0)
            c.input.append(buf, static_cast<std::size_t>(n));
        ::shutdown(c.fd, SHUT_WR);
    }
    ::close(c.fd);
    c.fd = -1;
    c.steps.clear();
    std::lock_guard lock(mutex_);
    unfinished_ += c.input;
    c.input.clear();
    ++closed_;
    changed_.notify_all();
}

RefusingPort::RefusingPort() {
    fd_ = boundLoopbackSocket(port_);
}

RefusingPort::~RefusingPort() {
    ::close(fd_);
}

UnansweredConnectPort::UnansweredConnectPort() {
    listenFd_ = boundLoopbackSocket(port_);
    if (::listen(listenFd_, 0) != 0)
        throw std::runtime_error("listen() failed");
    // Fill the backlog: connections that complete but are never accepted. Once none completes
    // within a short while, the next attempt waits as well.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port_);
    for (int i = 0; i < 8; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        fillers_.push_back(fd);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
            continue;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 500) == 0)
            return; // this one hangs: the backlog is full
    }
    throw std::runtime_error("could not fill the listen backlog");
}

UnansweredConnectPort::~UnansweredConnectPort() {
    for (int fd : fillers_)
        ::close(fd);
    ::close(listenFd_);
}

} // namespace orbelin::test
