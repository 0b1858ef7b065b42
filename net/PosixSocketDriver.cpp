// The platform side of the HTTP client on the Qt event loop: a non-blocking POSIX socket watched
// by QSocketNotifier, HostLookup (getaddrinfo off the loop), one QTimer, clock_gettime's two
// clocks. It carries out what the connection says and tells it what happened; it decides
// nothing. A plain socket rather than QTcpSocket: recv() tells a reset (ECONNRESET) from an
// orderly close (0), which QTcpSocket reports alike, and connect() gives the system's own error
// number.
#include "net/PosixSocketDriver.h"

#include "net/HostLookup.h"
#include "net/SocketErrors.h"

#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <ctime>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>

namespace orbelin::net {

namespace {

// The flag marks the two errors that mean an established connection is gone; others, such as a
// refusal or a time-out, leave it false.
http::SocketError socketError(int err) {
    return {err == ECONNRESET || err == EPIPE, socketErrorFromErrno(err)};
}

// Gives the clock as a single count of nanoseconds: 2 s and 5 ns become 2,000,000,005. The seconds
// are widened before multiplying, so the product does not overflow where time_t has 32 bits.
http::ClockReading reading(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return {static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec, 1'000'000'000};
}

} // namespace

// What the methods below share. The notifiers watch fd and must be gone before it is closed; fd is
// -1 without a socket. connecting tells onWritable() whether an event ends a connect() or offers
// room for data. Each recv() overwrites buffer, so views passed on from it are short-lived.
struct PosixSocketDriver::Impl {
    int fd = -1;
    bool connecting = false;
    std::unique_ptr<QSocketNotifier> readNotifier;
    std::unique_ptr<QSocketNotifier> writeNotifier;
    HostLookup lookup;
    QTimer timer;
    std::array<char, 16384> buffer{};
};

PosixSocketDriver::PosixSocketDriver(QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>()) {
    impl_->timer.setSingleShot(true);
    // Work that starts from the event loop ends with pump(), after the event itself is reported;
    // connectTo() and write() only report.
    QObject::connect(&impl_->timer, &QTimer::timeout, this, [this] {
        timerDue();
        pump();
    });
}

PosixSocketDriver::~PosixSocketDriver() {
    abortLookup();
    closeSocket();
}

// Unlike wallClock(), this does not jump when the system's date is set.
http::ClockReading PosixSocketDriver::monotonicClock() const {
    return reading(CLOCK_MONOTONIC);
}

http::ClockReading PosixSocketDriver::wallClock() const {
    return reading(CLOCK_REALTIME);
}

// Rounding down would ask for a shorter wait than the delay, so 1.2 ms becomes 2 ms. A call while
// the timer runs replaces the earlier delay.
void PosixSocketDriver::armTimer(http::Time delay) {
    impl_->timer.start(std::chrono::ceil<std::chrono::milliseconds>(delay));
}

// Ends the look-up and the socket but leaves the timer as it is.
void PosixSocketDriver::close() {
    abortLookup();
    closeSocket();
}

// Going through the event queue keeps deliver from running inside the call that asked for it;
// destroying this object discards it.
void PosixSocketDriver::deliverLater(std::function<void()> deliver) {
    QMetaObject::invokeMethod(this, std::move(deliver), Qt::QueuedConnection);
}

// start() abandons an earlier look-up itself, so at most one answer can reach onLookedUp().
void PosixSocketDriver::lookUp(const std::string& host) {
    impl_->lookup.start(host,
                        [this](std::optional<http::IPv4Address> address) { onLookedUp(address); });
}

void PosixSocketDriver::onLookedUp(std::optional<http::IPv4Address> address) {
    if (address)
        lookedUp(*address);
    else
        lookupFailed();
    pump();
}

// Opens a new socket in place of any old one. An immediate result is reported from here; a
// connect() in progress is finished by onWritable().
void PosixSocketDriver::connectTo(http::IPv4Address address, std::uint16_t port) {
    closeSocket();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    Impl& s = *impl_;
    // Non-blocking keeps connect(), send() and recv() from stalling the event loop; close-on-exec
    // keeps the descriptor out of programs the process starts.
    s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s.fd < 0) {
        connectFailed(socketError(errno));
        return;
    }
    const int one = 1;
    ::setsockopt(s.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A new notifier is enabled, which is what a connect() in progress needs. The immediate
    // success below turns it off, or it would fire continually on an idle socket.
    s.writeNotifier = std::make_unique<QSocketNotifier>(s.fd, QSocketNotifier::Write);
    QObject::connect(s.writeNotifier.get(), &QSocketNotifier::activated, this, [this] {
        onWritable();
        pump();
    });
    if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) {
        s.writeNotifier->setEnabled(false);
        onConnected();
        return;
    }
    if (errno != EINPROGRESS) {
        // Kept before closeSocket(), whose close() may change errno.
        const int err = errno;
        closeSocket();
        connectFailed(socketError(err));
        return;
    }
    s.connecting = true;
}

// Reached from connectTo() or onWritable(). Reading is watched only from here on, so onReadable()
// never runs for a socket still connecting.
void PosixSocketDriver::onConnected() {
    Impl& s = *impl_;
    s.connecting = false;
    s.readNotifier = std::make_unique<QSocketNotifier>(s.fd, QSocketNotifier::Read);
    QObject::connect(s.readNotifier.get(), &QSocketNotifier::activated, this, [this] {
        onReadable();
        pump();
    });
    connected();
}

// Offers all bytes but may send only part: if 3000 of 5000 are taken, wrote() gets 3000 and the
// notifier waits for room. The unsent rest is not stored here.
void PosixSocketDriver::write(std::string_view bytes) {
    Impl& s = *impl_;
    std::size_t sent = 0;
    int err = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(s.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // A send() that returns 0 for a non-empty piece sets no errno, so EPIPE stands in and the
        // loop cannot spin.
        err = n < 0 ? errno : EPIPE;
        break;
    }
    // Enabled only when bytes are left over and no error occurred.
    s.writeNotifier->setEnabled(err == 0 && sent < bytes.size());
    wrote(sent);
    if (err != 0)
        failed(socketError(err));
}

void PosixSocketDriver::onWritable() {
    Impl& s = *impl_;
    if (!s.connecting) {
        s.writeNotifier->setEnabled(false);
        writable();
        return;
    }
    int err = 0;
    socklen_t len = sizeof err;
    // If the query itself fails, its own error is taken as the outcome of the connect().
    if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        err = errno;
    // Still under way: the notifier stays enabled, so the question is asked again at the next
    // event.
    if (err == EINPROGRESS || err == EALREADY)
        return;
    s.writeNotifier->setEnabled(false);
    if (err != 0) {
        closeSocket();
        connectFailed(socketError(err));
        return;
    }
    onConnected();
}

void PosixSocketDriver::onReadable() {
    Impl& s = *impl_;
    for (;;) {
        const ssize_t n = ::recv(s.fd, s.buffer.data(), s.buffer.size(), 0);
        if (n > 0) {
            received(std::string_view(s.buffer.data(), static_cast<std::size_t>(n)));
            // Reads on only after a full buffer and while a reply is still being read. Stopping
            // early loses nothing, because the notifier fires again as long as data is waiting.
            if (!readingReply() || static_cast<std::size_t>(n) < s.buffer.size())
                return; // the rest, if any, comes with the next notification
            continue;
        }
        if (n == 0) {
            // End of stream keeps a socket readable for good, so the notifier must go off or the
            // loop would be called without end.
            s.readNotifier->setEnabled(false);
            closedByPeer();
            return;
        }
        if (errno == EINTR)
            continue;
        // EAGAIN only means that everything has been read, and leaves the notifier on for the next
        // data.
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            s.readNotifier->setEnabled(false);
            failed(socketError(errno));
        }
        return;
    }
}

bool PosixSocketDriver::usable() {
    char c;
    // Looks at one byte without removing it or waiting. An orderly close gives 0 and a missing
    // socket gives EBADF, so both yield false.
    const ssize_t n = ::recv(impl_->fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    // Nothing waiting: still open. A close, an error, or bytes nobody asked for: not usable.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

void PosixSocketDriver::closeSocket() {
    Impl& s = *impl_;
    // Removed first, so that no notifier watches a number the system may reuse. Calling this
    // without a socket does nothing harmful.
    s.readNotifier.reset();
    s.writeNotifier.reset();
    if (s.fd >= 0)
        ::close(s.fd);
    s.fd = -1;
    s.connecting = false;
}

void PosixSocketDriver::abortLookup() {
    impl_->lookup.abandon(); // a late answer is dropped
}

} // namespace orbelin::net
