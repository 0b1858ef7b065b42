// The platform side of the HTTP client on the Qt event loop: a non-blocking POSIX socket watched
// by QSocketNotifier, QHostInfo for look-ups, one QTimer. It carries out what the connection
// says and tells it what happened; it decides nothing. A plain socket rather than QTcpSocket:
// recv() tells a reset (ECONNRESET) from an orderly close (0), which QTcpSocket reports alike,
// and connect() gives the system's own error number.
#include "net/HttpConnection.h"

#include "game/http/HttpFailureTexts.h"
#include "net/SocketErrors.h"

#include <QDateTime>
#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>

namespace orbelin::net {

namespace {

// ECONNRESET and EPIPE both mean that an established connection is gone, so they set the flag; a
// refused connection, for example, leaves it false and is told by its text alone.
http::SocketError socketError(int err) {
    return {err == ECONNRESET || err == EPIPE, socketErrorFromErrno(err)};
}

} // namespace

// The socket state shared by the methods below. fd is -1 when there is no socket, and both
// notifiers watch fd, so they must not outlive it. connecting is true only between a connect()
// still in progress and its outcome, and decides what a writable event means. buffer is reused by
// each recv(), so a view into it holds only until the next one.
struct HttpConnection::Impl {
    int fd = -1;
    bool connecting = false;
    std::unique_ptr<QSocketNotifier> readNotifier;
    std::unique_ptr<QSocketNotifier> writeNotifier;
    int lookupId = -1;
    std::uint64_t lookupToken = 0; // the look-up whose answer is awaited
    QTimer timer;
    std::array<char, 16384> buffer{};
};

HttpConnection::HttpConnection(QObject* parent) : QObject(parent), impl_(std::make_unique<Impl>()) {
    impl_->timer.setSingleShot(true);
    // Callbacks from the event loop (timer, look-up, notifiers) tell the machine what happened and
    // then call pump(); connectTo() and write() report without pumping.
    QObject::connect(&impl_->timer, &QTimer::timeout, this, [this] {
        machine().timerDue(now());
        pump();
    });
}

// The descriptor is a plain int that Impl would not close by itself.
HttpConnection::~HttpConnection() {
    abortLookup();
    closeSocket();
}

// The steady clock keeps waits unaffected when the system's date is changed; unixSeconds() gives
// the calendar time instead.
http::Time HttpConnection::now() const {
    return std::chrono::duration_cast<http::Time>(
        std::chrono::steady_clock::now().time_since_epoch());
}

std::int64_t HttpConnection::unixSeconds() const {
    return QDateTime::currentSecsSinceEpoch();
}

// Rounds up to whole milliseconds, so that the timer is not asked for less than the delay: 1.2 ms
// becomes 2. Starting a running QTimer restarts it, so only the latest delay counts.
void HttpConnection::armTimer(http::Time delay) {
    impl_->timer.start(std::chrono::ceil<std::chrono::milliseconds>(delay));
}

void HttpConnection::close() {
    abortLookup();
    closeSocket();
}

// Queued, so deliver runs from the event loop after the current call chain has returned, and not
// at all if this object is destroyed first.
void HttpConnection::deliverLater(std::function<void()> deliver) {
    QMetaObject::invokeMethod(this, std::move(deliver), Qt::QueuedConnection);
}

void HttpConnection::lookUp(const std::string& host) {
    abortLookup();
    // Read after abortLookup() has raised the token. If it went from 4 to 5, an answer carrying 4
    // no longer matches and is ignored.
    const std::uint64_t mine = impl_->lookupToken;
    impl_->lookupId = QHostInfo::lookupHost(QString::fromStdString(host), this,
                                            [this, mine](const QHostInfo& info) {
                                                if (mine == impl_->lookupToken)
                                                    onLookedUp(info);
                                            });
}

void HttpConnection::onLookedUp(const QHostInfo& info) {
    // This look-up is finished, so abortLookup() must not try to cancel its id.
    impl_->lookupId = -1;
    // Takes the first IPv4 address and passes over IPv6 ones, since connectTo() opens only AF_INET
    // sockets. An empty list ends in lookupFailed().
    for (const QHostAddress& a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            machine().lookedUp(a.toString().toStdString(), now());
            pump();
            return;
        }
    }
    machine().lookupFailed(now());
    pump();
}

// Starts a connection, replacing any existing socket. The outcome is reported either before this
// returns (immediate success or failure) or later through onWritable().
void HttpConnection::connectTo(const std::string& dotted, std::uint16_t port) {
    closeSocket();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (inet_pton(AF_INET, dotted.c_str(), &sa.sin_addr) != 1) {
        machine().connectFailed({false, http::hostNotFoundText()}, now());
        return;
    }
    Impl& s = *impl_;
    s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s.fd < 0) {
        machine().connectFailed(socketError(errno), now());
        return;
    }
    // Sends small writes at once instead of holding them back to be merged. The result is not
    // checked, because the connection works without the option.
    const int one = 1;
    ::setsockopt(s.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    s.writeNotifier = std::make_unique<QSocketNotifier>(s.fd, QSocketNotifier::Write);
    QObject::connect(s.writeNotifier.get(), &QSocketNotifier::activated, this, [this] {
        onWritable();
        pump();
    });
    if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) {
        // A connected socket is writable nearly all the time, so an enabled notifier would fire
        // without pause.
        s.writeNotifier->setEnabled(false);
        onConnected();
        return;
    }
    if (errno != EINPROGRESS) {
        // Saved first, because closing the socket may overwrite errno.
        const int err = errno;
        closeSocket();
        machine().connectFailed(socketError(err), now());
        return;
    }
    // The write notifier stays enabled: its next event tells that the attempt has ended.
    s.connecting = true;
}

void HttpConnection::onConnected() {
    Impl& s = *impl_;
    s.connecting = false;
    s.readNotifier = std::make_unique<QSocketNotifier>(s.fd, QSocketNotifier::Read);
    QObject::connect(s.readNotifier.get(), &QSocketNotifier::activated, this, [this] {
        onReadable();
        pump();
    });
    machine().connected(now());
}

// Sends as much as the socket takes now. If 6000 of 10000 bytes go out before EAGAIN, the machine
// is told 6000 and the write notifier is enabled, so that onWritable() can announce room for the
// rest. An error is reported after the count of bytes sent before it.
void HttpConnection::write(std::string_view bytes) {
    Impl& s = *impl_;
    std::size_t sent = 0;
    int err = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a broken connection return EPIPE instead of raising SIGPIPE, which by
        // default ends the process.
        const ssize_t n = ::send(s.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        err = n < 0 ? errno : EPIPE;
        break;
    }
    s.writeNotifier->setEnabled(err == 0 && sent < bytes.size());
    machine().wrote(sent, now());
    if (err != 0)
        machine().failed(socketError(err), now());
}

void HttpConnection::onWritable() {
    Impl& s = *impl_;
    // With no connect under way, the event means room for more data. The notifier goes off until
    // write() again leaves bytes unsent.
    if (!s.connecting) {
        s.writeNotifier->setEnabled(false);
        machine().writable(now());
        return;
    }
    int err = 0;
    socklen_t len = sizeof err;
    // Writability alone does not mean success: SO_ERROR holds the result of the connect(), 0 when
    // it worked.
    if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        err = errno;
    if (err == EINPROGRESS || err == EALREADY)
        return;
    s.writeNotifier->setEnabled(false);
    if (err != 0) {
        closeSocket();
        machine().connectFailed(socketError(err), now());
        return;
    }
    onConnected();
}

// Reads until a piece comes that does not fill the buffer, the socket runs dry, or the machine is
// no longer busy or open. A full 16384 bytes suggests more is waiting, so the loop goes round
// again.
void HttpConnection::onReadable() {
    Impl& s = *impl_;
    for (;;) {
        const ssize_t n = ::recv(s.fd, s.buffer.data(), s.buffer.size(), 0);
        if (n > 0) {
            machine().received(std::string_view(s.buffer.data(), static_cast<std::size_t>(n)),
                               now());
            if (!machine().busy() || !machine().open() ||
                static_cast<std::size_t>(n) < s.buffer.size())
                return; // the rest, if any, comes with the next notification
            continue;
        }
        if (n == 0) {
            // A socket at its end stays readable, so the notifier would otherwise keep firing.
            s.readNotifier->setEnabled(false);
            machine().closedByPeer(now());
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            s.readNotifier->setEnabled(false);
            machine().failed(socketError(errno), now());
        }
        return;
    }
}

// MSG_PEEK leaves a waiting byte in place, and without a socket recv() fails with EBADF, which
// gives false.
bool HttpConnection::usable() {
    char c;
    const ssize_t n = ::recv(impl_->fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    // Nothing waiting: still open. A close, an error, or bytes nobody asked for: not usable.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

void HttpConnection::closeSocket() {
    Impl& s = *impl_;
    // The notifiers go before the descriptor is closed, as the system may hand the same number to
    // another file. Setting fd to -1 makes a second call harmless.
    s.readNotifier.reset();
    s.writeNotifier.reset();
    if (s.fd >= 0)
        ::close(s.fd);
    s.fd = -1;
    s.connecting = false;
}

void HttpConnection::abortLookup() {
    Impl& s = *impl_;
    // Raised even when no look-up is under way; cancelling by id alone would not cover an answer
    // already on its way.
    ++s.lookupToken; // a late answer is dropped
    if (s.lookupId >= 0)
        QHostInfo::abortHostLookup(s.lookupId);
    s.lookupId = -1;
}

} // namespace orbelin::net
