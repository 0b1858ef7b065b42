// One request at a time on a non-blocking POSIX socket watched by QSocketNotifier. A plain
// socket rather than QTcpSocket: recv() tells a reset (ECONNRESET) from an orderly close (0),
// which QTcpSocket reports alike, and connect() gives the system's own error number.
#include "net/HttpConnection.h"

#include "net/SocketErrors.h"
#include "net/TimeLimits.h"

#include <QDateTime>
#include <QHostAddress>
#include <QHostInfo>
#include <QMetaMethod>
#include <QPointer>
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

enum class Phase {
    Idle,       // no request outstanding
    Lookup,     // waiting for the host's address
    Connecting, // non-blocking connect under way
    Writing,    // the request is being written
    Reading,    // the reply is being read
};

std::int64_t nowSeconds() {
    return QDateTime::currentSecsSinceEpoch();
}

using Clock = std::chrono::steady_clock;

// A kept-open connection picked up again within this time after its last reply is not probed
// for a close: the server can hardly have closed it meanwhile, and if it has, the request is
// sent once more on a new connection anyway.
constexpr auto kFreshIdle = std::chrono::milliseconds(1);

} // namespace

struct HttpConnection::Impl {
    explicit Impl(HttpConnection* owner) : self(owner) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, self, [this] { onTimer(); });
    }
    ~Impl() {
        abortLookup();
        closeConnection();
    }

    HttpConnection* self;
    http::HttpClient core;

    // The open connection, if any.
    int fd = -1;
    bool connected = false;
    std::string openHostKey; // the host of the request it was made for
    std::string openHost;    // the plan's connectHost it was made for
    std::uint16_t openPort = 0;
    std::string openAddress; // the dotted address it goes to
    std::unique_ptr<QSocketNotifier> readNotifier;
    std::unique_ptr<QSocketNotifier> writeNotifier;
    int opened = 0;

    // The outstanding request.
    Phase phase = Phase::Idle;
    Done done;
    http::Plan plan;
    std::string address;
    std::size_t written = 0;
    bool reused = false;  // sent on a connection that carried an earlier request
    bool retried = false; // already resent once on a fresh connection
    int lookupId = -1;
    std::uint64_t seq = 0; // numbers requests so that late callbacks of old ones are dropped
    bool inGet = false;

    // The bound of the current wait. Arming it is a clock read: the timer is restarted only when
    // it is idle or due too late, so requests back to back do not re-register it each time.
    QTimer timer;
    bool armed = false;
    Clock::time_point deadline{};
    Clock::time_point timerDue{};
    Clock::time_point idleSince{}; // when the open connection last finished a request
    std::array<char, 16384> buffer{};

    void start(const std::string& url, Done d);
    void drop();
    void startLookup();
    void onLookup(const QHostInfo& info);
    void connectTo(const std::string& dotted);
    void onConnected();
    void sendRequest();
    void writeSome();
    void onWritable();
    void onReadable();
    void onSocketError(int err);
    bool idleConnectionUsable();
    void retry();
    void complete(bool serverClosed);
    void arm(std::chrono::milliseconds bound);
    void disarm() { armed = false; }
    void onTimer();
    void onTimeout();
    void finish(bool ok, std::string text);
    void closeConnection();
    void abortLookup();
};

void HttpConnection::Impl::start(const std::string& url, Done d) {
    drop(); // a request still outstanding is given up silently
    ++seq;
    done = std::move(d);
    reused = false;
    retried = false;
    core.setNow(nowSeconds());
    plan = core.plan(url);
    if (!plan.ok) {
        finish(false, plan.failure);
        return;
    }
    if (connected &&
        (openHostKey != plan.hostKey || openHost != plan.connectHost || openPort != plan.port))
        closeConnection();
    if (connected && Clock::now() - idleSince > kFreshIdle && !idleConnectionUsable())
        closeConnection();
    if (connected) {
        reused = true;
        sendRequest();
    } else if (plan.lookup) {
        startLookup();
    } else {
        connectTo(plan.connectHost);
    }
}

void HttpConnection::Impl::drop() {
    ++seq; // also cancels a result queued for delivery
    done = nullptr;
    disarm();
    abortLookup();
    if (phase == Phase::Connecting || phase == Phase::Writing || phase == Phase::Reading)
        closeConnection();
    phase = Phase::Idle;
}

void HttpConnection::Impl::startLookup() {
    phase = Phase::Lookup;
    arm(kLookupTimeout);
    const std::uint64_t mine = seq;
    lookupId = QHostInfo::lookupHost(QString::fromStdString(plan.connectHost), self,
                                     [this, mine](const QHostInfo& info) {
                                         if (mine == seq && phase == Phase::Lookup)
                                             onLookup(info);
                                     });
}

void HttpConnection::Impl::onLookup(const QHostInfo& info) {
    lookupId = -1;
    disarm();
    for (const QHostAddress& a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            connectTo(a.toString().toStdString());
            return;
        }
    }
    finish(false, hostNotFoundText());
}

void HttpConnection::Impl::connectTo(const std::string& dotted) {
    closeConnection();
    address = dotted;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(plan.port);
    if (inet_pton(AF_INET, dotted.c_str(), &sa.sin_addr) != 1) {
        finish(false, hostNotFoundText());
        return;
    }
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        finish(false, socketErrorFromErrno(errno));
        return;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    writeNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    QObject::connect(writeNotifier.get(), &QSocketNotifier::activated, self,
                     [this] { onWritable(); });
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) {
        writeNotifier->setEnabled(false);
        onConnected();
        return;
    }
    if (errno != EINPROGRESS) {
        const int err = errno;
        closeConnection();
        finish(false, socketErrorFromErrno(err));
        return;
    }
    phase = Phase::Connecting;
    arm(kConnectTimeout);
}

void HttpConnection::Impl::onConnected() {
    disarm();
    connected = true;
    openHostKey = plan.hostKey;
    openHost = plan.connectHost;
    openPort = plan.port;
    openAddress = address;
    ++opened;
    readNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(readNotifier.get(), &QSocketNotifier::activated, self,
                     [this] { onReadable(); });
    sendRequest();
}

void HttpConnection::Impl::sendRequest() {
    core.setNow(nowSeconds());
    core.beginReply(plan);
    written = 0;
    phase = Phase::Writing;
    writeSome();
}

void HttpConnection::Impl::writeSome() {
    const std::string& bytes = plan.request;
    while (written < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writeNotifier->setEnabled(true);
            arm(kReadTimeout);
            return;
        }
        onSocketError(n < 0 ? errno : EPIPE);
        return;
    }
    writeNotifier->setEnabled(false);
    phase = Phase::Reading;
    arm(kReadTimeout);
}

void HttpConnection::Impl::onWritable() {
    if (phase == Phase::Connecting) {
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            err = errno;
        if (err == EINPROGRESS || err == EALREADY)
            return;
        writeNotifier->setEnabled(false);
        if (err != 0) {
            closeConnection();
            finish(false, socketErrorFromErrno(err));
            return;
        }
        onConnected();
    } else if (phase == Phase::Writing) {
        writeSome();
    } else {
        writeNotifier->setEnabled(false);
    }
}

bool HttpConnection::Impl::idleConnectionUsable() {
    char c;
    const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    // Nothing waiting: still open. A close, an error, or bytes nobody asked for: not usable.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

void HttpConnection::Impl::onReadable() {
    if (phase != Phase::Writing && phase != Phase::Reading) {
        // Idle: the server closed the kept-open connection, or sent what nobody asked for.
        if (connected && !idleConnectionUsable())
            closeConnection();
        return;
    }
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n > 0) {
            if (core.onBytes(std::string_view(buffer.data(), static_cast<std::size_t>(n))) ==
                http::Progress::Done) {
                complete(false);
                return;
            }
            if (static_cast<std::size_t>(n) < buffer.size())
                break; // the rest, if any, comes with the next notification
            continue;
        }
        if (n == 0) {
            if (reused && !retried && !core.receivedAny()) {
                retry(); // the server had closed the kept-open connection meanwhile
                return;
            }
            core.onClosed();
            complete(true);
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        onSocketError(errno);
        return;
    }
    // Each wait for more of the reply has its own bound.
    arm(core.waitKind() == http::Wait::FailureBody ? kFailureBodyTimeout : kReadTimeout);
}

void HttpConnection::Impl::onSocketError(int err) {
    if (reused && !retried && !core.receivedAny() && (err == ECONNRESET || err == EPIPE)) {
        retry();
        return;
    }
    closeConnection();
    finish(false, socketErrorFromErrno(err));
}

void HttpConnection::Impl::retry() {
    retried = true;
    reused = false;
    const std::string dotted = openAddress;
    closeConnection();
    connectTo(dotted);
}

void HttpConnection::Impl::complete(bool serverClosed) {
    const http::Result& r = core.result();
    if (serverClosed || !r.keepOpen)
        closeConnection();
    finish(r.ok, r.text);
}

void HttpConnection::Impl::arm(std::chrono::milliseconds bound) {
    const Clock::time_point now = Clock::now();
    deadline = now + bound;
    armed = true;
    if (!timer.isActive() || timerDue > deadline) {
        timer.start(bound);
        timerDue = deadline;
    }
}

void HttpConnection::Impl::onTimer() {
    if (!armed)
        return;
    const Clock::time_point now = Clock::now();
    if (now < deadline) { // the bound was moved on since the timer was started
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        timer.start(left);
        timerDue = now + left;
        return;
    }
    armed = false;
    onTimeout();
}

void HttpConnection::Impl::onTimeout() {
    switch (phase) {
    case Phase::Idle:
        return;
    case Phase::Lookup:
        abortLookup();
        finish(false, hostNotFoundText());
        return;
    case Phase::Connecting:
        closeConnection();
        finish(false, connectionTimedOutText());
        return;
    case Phase::Writing:
    case Phase::Reading: {
        core.onTimeout();
        // Whatever is still on its way would be taken for the next reply: never reuse it.
        closeConnection();
        const http::Result& r = core.result();
        finish(r.ok, r.text);
        return;
    }
    }
}

void HttpConnection::Impl::finish(bool ok, std::string text) {
    disarm();
    phase = Phase::Idle;
    idleSince = Clock::now();
    Done d = std::move(done);
    done = nullptr;
    HttpResult result{ok, std::move(text)};
    auto deliver = [owner = QPointer<HttpConnection>(self)](const Done& cb, const HttpResult& r) {
        if (cb)
            cb(r); // may start the next request, or even delete the connection
        static const QMetaMethod signal = QMetaMethod::fromSignal(&HttpConnection::finished);
        if (owner && owner->isSignalConnected(signal))
            emit owner->finished(
                r.ok, QString::fromUtf8(r.text.data(), static_cast<qsizetype>(r.text.size())));
    };
    if (inGet) {
        // Never from inside get(): the caller hears of it from the event loop.
        const std::uint64_t mine = seq;
        QMetaObject::invokeMethod(
            self,
            [this, mine, deliver, d = std::move(d), result = std::move(result)] {
                if (mine == seq)
                    deliver(d, result);
            },
            Qt::QueuedConnection);
        return;
    }
    deliver(d, result);
}

void HttpConnection::Impl::closeConnection() {
    readNotifier.reset();
    writeNotifier.reset();
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    connected = false;
}

void HttpConnection::Impl::abortLookup() {
    if (lookupId >= 0)
        QHostInfo::abortHostLookup(lookupId);
    lookupId = -1;
}

HttpConnection::HttpConnection(QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>(this)) {}

HttpConnection::~HttpConnection() = default;

void HttpConnection::setPort(std::int32_t port) {
    impl_->core.setPort(port);
}

void HttpConnection::get(const std::string& url, Done done) {
    impl_->inGet = true;
    impl_->start(url, std::move(done));
    impl_->inGet = false;
}

void HttpConnection::abandon() {
    impl_->drop();
}

int HttpConnection::connectionsOpened() const {
    return impl_->opened;
}

} // namespace orbelin::net
