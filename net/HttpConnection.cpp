// The driver of http::Connection on the Qt event loop: a non-blocking POSIX socket watched by
// QSocketNotifier, QHostInfo for look-ups, one QTimer. It carries out what the connection says
// and tells it what happened; it decides nothing. A plain socket rather than QTcpSocket: recv()
// tells a reset (ECONNRESET) from an orderly close (0), which QTcpSocket reports alike, and
// connect() gives the system's own error number.
#include "net/HttpConnection.h"

#include "game/http/Connection.h"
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

http::Time now() {
    return std::chrono::duration_cast<http::Time>(
        std::chrono::steady_clock::now().time_since_epoch());
}

http::SocketError socketError(int err) {
    return {err == ECONNRESET || err == EPIPE, socketErrorFromErrno(err)};
}

} // namespace

struct HttpConnection::Impl {
    explicit Impl(HttpConnection* owner) : self(owner) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, self, [this] {
            machine.timerDue(now());
            pump();
        });
    }
    ~Impl() {
        abortLookup();
        closeSocket();
    }

    HttpConnection* self;
    http::Connection machine;
    int fd = -1;
    bool connecting = false;
    std::unique_ptr<QSocketNotifier> readNotifier;
    std::unique_ptr<QSocketNotifier> writeNotifier;
    int lookupId = -1;
    std::uint64_t lookupToken = 0; // the look-up whose answer is awaited
    QTimer timer;
    std::array<char, 16384> buffer{};

    Done done;
    std::uint64_t seq = 0; // numbers requests, so that a late delivery for an old one is dropped
    bool inGet = false;
    bool pumping = false;
    std::optional<HttpResult> finished; // to hand to done once the actions are carried out

    void pump();
    void perform(const http::Action& a);
    void lookUp(const std::string& host);
    void onLookedUp(const QHostInfo& info);
    void connectTo(const std::string& dotted, std::uint16_t port);
    void onConnected();
    void write(std::string_view bytes);
    void onWritable();
    void onReadable();
    bool usable();
    void deliver();
    void closeSocket();
    void abortLookup();
};

// Carries out the actions until there are none; events that happen meanwhile add to them. The
// caller's done comes last, since it may start the next request or delete the connection.
void HttpConnection::Impl::pump() {
    if (pumping)
        return;
    pumping = true;
    while (std::optional<http::Action> a = machine.nextAction())
        perform(*a);
    pumping = false;
    if (finished)
        deliver();
}

void HttpConnection::Impl::perform(const http::Action& a) {
    switch (a.kind) {
    case http::Action::LookUp:
        lookUp(a.host);
        return;
    case http::Action::Connect:
        connectTo(a.host, a.port);
        return;
    case http::Action::Write:
        write(a.bytes);
        return;
    case http::Action::Probe:
        machine.probed(usable(), now());
        return;
    case http::Action::ArmTimer:
        timer.start(std::chrono::ceil<std::chrono::milliseconds>(a.delay));
        return;
    case http::Action::Close:
        abortLookup();
        closeSocket();
        return;
    case http::Action::Finished:
        finished = HttpResult{a.result.ok, a.result.text};
        return;
    }
}

void HttpConnection::Impl::lookUp(const std::string& host) {
    abortLookup();
    const std::uint64_t mine = lookupToken;
    lookupId = QHostInfo::lookupHost(QString::fromStdString(host), self,
                                     [this, mine](const QHostInfo& info) {
                                         if (mine == lookupToken)
                                             onLookedUp(info);
                                     });
}

void HttpConnection::Impl::onLookedUp(const QHostInfo& info) {
    lookupId = -1;
    for (const QHostAddress& a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            machine.lookedUp(a.toString().toStdString(), now());
            pump();
            return;
        }
    }
    machine.lookupFailed(now());
    pump();
}

void HttpConnection::Impl::connectTo(const std::string& dotted, std::uint16_t port) {
    closeSocket();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (inet_pton(AF_INET, dotted.c_str(), &sa.sin_addr) != 1) {
        machine.connectFailed({false, http::hostNotFoundText()}, now());
        return;
    }
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        machine.connectFailed(socketError(errno), now());
        return;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    writeNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    QObject::connect(writeNotifier.get(), &QSocketNotifier::activated, self, [this] {
        onWritable();
        pump();
    });
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) {
        writeNotifier->setEnabled(false);
        onConnected();
        return;
    }
    if (errno != EINPROGRESS) {
        const int err = errno;
        closeSocket();
        machine.connectFailed(socketError(err), now());
        return;
    }
    connecting = true;
}

void HttpConnection::Impl::onConnected() {
    connecting = false;
    readNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(readNotifier.get(), &QSocketNotifier::activated, self, [this] {
        onReadable();
        pump();
    });
    machine.connected(now());
}

void HttpConnection::Impl::write(std::string_view bytes) {
    std::size_t sent = 0;
    int err = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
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
    writeNotifier->setEnabled(err == 0 && sent < bytes.size());
    machine.wrote(sent, now());
    if (err != 0)
        machine.failed(socketError(err), now());
}

void HttpConnection::Impl::onWritable() {
    if (!connecting) {
        writeNotifier->setEnabled(false);
        machine.writable(now());
        return;
    }
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        err = errno;
    if (err == EINPROGRESS || err == EALREADY)
        return;
    writeNotifier->setEnabled(false);
    if (err != 0) {
        closeSocket();
        machine.connectFailed(socketError(err), now());
        return;
    }
    onConnected();
}

void HttpConnection::Impl::onReadable() {
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n > 0) {
            machine.received(std::string_view(buffer.data(), static_cast<std::size_t>(n)), now());
            if (!machine.busy() || !machine.open() || static_cast<std::size_t>(n) < buffer.size())
                return; // the rest, if any, comes with the next notification
            continue;
        }
        if (n == 0) {
            readNotifier->setEnabled(false);
            machine.closedByPeer(now());
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            readNotifier->setEnabled(false);
            machine.failed(socketError(errno), now());
        }
        return;
    }
}

bool HttpConnection::Impl::usable() {
    char c;
    const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    // Nothing waiting: still open. A close, an error, or bytes nobody asked for: not usable.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

void HttpConnection::Impl::deliver() {
    HttpResult result = std::move(*finished);
    finished.reset();
    Done d = std::move(done);
    done = nullptr;
    if (!d)
        return;
    if (inGet) {
        // Never from inside get(): the caller hears of it from the event loop.
        const std::uint64_t mine = seq;
        QMetaObject::invokeMethod(
            self,
            [this, mine, d = std::move(d), result = std::move(result)] {
                if (mine == seq)
                    d(result);
            },
            Qt::QueuedConnection);
        return;
    }
    d(result); // may start the next request, or even delete the connection
}

void HttpConnection::Impl::closeSocket() {
    readNotifier.reset();
    writeNotifier.reset();
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    connecting = false;
}

void HttpConnection::Impl::abortLookup() {
    ++lookupToken; // a late answer is dropped
    if (lookupId >= 0)
        QHostInfo::abortHostLookup(lookupId);
    lookupId = -1;
}

HttpConnection::HttpConnection(QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>(this)) {}

HttpConnection::~HttpConnection() = default;

void HttpConnection::setPort(std::int32_t port) {
    impl_->machine.setPort(port);
}

void HttpConnection::get(const std::string& url, Done done) {
    Impl& d = *impl_;
    ++d.seq; // also cancels a result queued for delivery
    d.done = std::move(done);
    d.inGet = true;
    d.machine.start(url, now(), QDateTime::currentSecsSinceEpoch());
    d.pump();
    d.inGet = false;
}

void HttpConnection::abandon() {
    Impl& d = *impl_;
    ++d.seq;
    d.done = nullptr;
    d.machine.abandon(now());
    d.pump();
}

int HttpConnection::connectionsOpened() const {
    return impl_->machine.connectionsOpened();
}

} // namespace orbelin::net
