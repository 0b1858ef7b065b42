// The one translation unit that holds Boost.Asio.
#include "server/Server.h"

#include "server/CrossOrigin.h"
#include "server/HostAndPort.h"
#include "server/Metrics.h"
#include "server/MonotonicClock.h"
#include "server/WebAssets.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include "server/RequestParser.h"
#include "server/RequestParts.h"

namespace orbelin::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// Times that several servers compare, for games in a shared store: each machine's monotonic
// clock counts from its own start.
std::int64_t wallClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A request's text for the log: printable bytes only, not too long.
std::string printable(std::string_view v) {
    return printableText(v, 200);
}

// Runs the loop until it is stopped. Once it has nothing to do, it keeps looking for spinNs
// before it sleeps: a thread that is awake when the next request arrives costs the sender no
// wake-up, and itself no switch back in.
void runSpinning(asio::io_context& context, std::int64_t spinNs) {
    if (spinNs <= 0) {
        context.run();
        return;
    }
    std::int64_t idleSince = -1;
    while (!context.stopped()) {
        if (context.poll() > 0) {
            idleSince = -1;
            continue;
        }
        const std::int64_t now = monotonicNs();
        if (idleSince < 0) {
            idleSince = now;
        } else if (now - idleSince >= spinNs) {
            context.run_one();
            idleSince = -1;
        }
    }
}

// A connection's socket, bound to its thread's own event loop (no type-erased executor).
using Socket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;

class Session;

// One thread's event loop and the connections it serves. The list of its connections (for
// their deadlines) is touched on that thread only; it is declared before the loop so that it
// outlives the connections the loop still holds when it is destroyed.
struct Loop {
    Session* sessions = nullptr; // a list through Session::next_
    asio::io_context context{1};
    std::optional<asio::steady_timer> reaper;
};

} // namespace

struct Server::Impl {
    ServerConfig config;
    GameService& games;
    LogSink log;

    // The loops go last when destroyed: everything below lives on them.
    std::vector<std::unique_ptr<Loop>> loops;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    std::optional<tcp::acceptor> acceptor;
    std::optional<asio::steady_timer> sweeper;
    std::optional<asio::steady_timer> acceptRetry;
    std::optional<asio::signal_set> signals;
    std::vector<std::thread> threads;
    std::atomic<std::size_t> connections{0};
    std::atomic<bool> stopping{false};
    std::size_t nextLoop = 0;

    Impl(ServerConfig c, GameService& g, LogSink l)
        : config(std::move(c)), games(g), log(std::move(l)) {}

    void emit(const std::string& line) {
        if (log)
            log(line);
    }

    // The time for the games, given this loop's monotonic time.
    std::int64_t gameNowNs(std::int64_t monotonic) const {
        return games.store().shared() ? wallClockNs() : monotonic;
    }

    // The reply to GET /metrics from the connection's peer.
    HttpReply metricsReply(std::string_view method, const Socket& peer);

    void accept();
    void sweep();
    void reap(Loop& loop);
    void shutDown();
};

namespace {

// One connection: reads requests into a buffer of its own, answers each complete one (all
// that arrived together, in order) into one reply buffer, and writes that in one piece. Both
// buffers are kept for the connection's life, so a request allocates nothing here. Instead of a
// timer per read or write, the connection has a deadline that its loop's reaper checks.
class Session : public std::enable_shared_from_this<Session> {
public:
    using Ptr = std::shared_ptr<Session>;

    Session(Socket socket, Server::Impl& server, Loop& loop)
        : socket_(std::move(socket)), server_(server), loop_(loop),
          inCapacity_(server.config.maxHeaderBytes + 1024),
          in_(std::make_unique<char[]>(inCapacity_)) {
        ++server_.connections;
        out_.reserve(512);
    }
    ~Session() {
        if (linked_) {
            if (prev_)
                prev_->next_ = next_;
            else
                loop_.sessions = next_;
            if (next_)
                next_->prev_ = prev_;
        }
        --server_.connections;
    }

    // On the loop's thread.
    void start(Ptr self) {
        next_ = loop_.sessions;
        if (next_)
            next_->prev_ = this;
        loop_.sessions = this;
        linked_ = true;
        deadlineNs_ = monotonicNs() + server_.config.connTimeoutNs;
        error_code ignored;
        socket_.non_blocking(true, ignored); // for the direct reads and writes
        read(std::move(self));
    }

    // Lets go of the hold kept for a reply still to come, which a stopped store no longer gives:
    // the connection then goes with its loop.
    void letGoOfAwaitedReply() {
        Ptr waited = std::move(waitingSelf_);
    } // the connection may go with it

    // The reaper: a request that has not arrived whole in time, or a reply not taken.
    void closeIfLate(std::int64_t nowNs) {
        if (nowNs >= deadlineNs_)
            close();
    }
    Session* next() const { return next_; }

private:
    // Reads the next request straight from the socket: it has nearly always arrived by the
    // time the loop comes back to the connection, and Asio's asynchronous read would cost it a
    // second trip through the loop. Only a read that finds nothing goes through Asio's read:
    // its own first try then nearly always finds nothing too, but its wait for the socket costs
    // no epoll_ctl (a wait of our own would re-arm the socket every time). Asio posts a read
    // that succeeds at once behind everything its loop holds, so a request that one took would
    // wait a whole further pass: the direct read comes first every time, and Asio's only gets
    // what has not arrived yet.
    void read(Ptr self) {
        error_code ec;
        const std::size_t n =
            socket_.read_some(asio::buffer(in_.get() + inUsed_, inCapacity_ - inUsed_), ec);
        if (ec != asio::error::would_block && ec != asio::error::try_again) {
            onRead(ec, n, std::move(self));
            return;
        }
        readThroughLoop(std::move(self));
    }

    void readThroughLoop(Ptr self) {
        socket_.async_read_some(asio::buffer(in_.get() + inUsed_, inCapacity_ - inUsed_),
                                [self = std::move(self)](error_code ec, std::size_t n) mutable {
                                    self->onRead(ec, n, std::move(self));
                                });
    }

    void onRead(error_code ec, std::size_t n, Ptr self) {
        if (ec) {
            close(); // the client's close, a reset, or the reaper
            return;
        }
        inUsed_ += n;
        serve(std::move(self));
    }

    // Answers the complete requests in the buffer in turn, then writes all their replies at
    // once, or reads more. A reply may come later (a remote store): then its completion goes on
    // from here, and no further request is read meanwhile.
    void serve(Ptr self) {
        const std::int64_t nowNs = monotonicNs(); // one clock reading for all of them
        while (!closing_) {
            const ParseResult r = parseRequest(std::string_view(in_.get() + done_, inUsed_ - done_),
                                               server_.config.maxHeaderBytes, request_);
            if (r.status == ParseResult::NeedMore)
                break;
            if (r.status == ParseResult::Refused) {
                refuse(r.refusal, r.reason);
                break;
            }
            done_ += r.used; // the request's parts stay where they are until its reply
            waiting_ = true;
            inHandle_ = true;
            arrivedNs_ = nowNs;
            route_ = metricsRouteOf(request_.target);
            if (server_.config.web) {
                if (auto page = webFileReply(embeddedWebFiles(), request_.method, request_.target,
                                             request_.ifNoneMatch, request_.acceptEncoding)) {
                    route_ = MetricsRoute::Page;
                    onReply(*page);
                    inHandle_ = false;
                    continue;
                }
            }
            if (route_ == MetricsRoute::Metrics) {
                onReply(server_.metricsReply(request_.method, socket_));
                inHandle_ = false;
                continue;
            }
            server_.games.handle(request_.method, request_.target, request_.cookies,
                                 server_.gameNowNs(nowNs),
                                 [this](const HttpReply& reply) { onReply(reply); });
            inHandle_ = false;
            if (waiting_) {
                waitingSelf_ = std::move(self); // until the reply comes
                return;
            }
        }
        if (done_ > 0) {
            std::memmove(in_.get(), in_.get() + done_, inUsed_ - done_);
            inUsed_ -= done_;
            done_ = 0;
        }
        if (out_.empty()) {
            // The rest of a request that came in part: it has rarely arrived yet, and a read
            // straight from here would go one call deeper for every piece a client trickles in.
            readThroughLoop(std::move(self));
            return;
        }
        // For the reply to be taken, and then (from about when it is) for the next request.
        deadlineNs_ = nowNs + server_.config.connTimeoutNs;
        // The socket's buffer nearly always takes the replies at once: written directly, they
        // cost no trip through the loop. Only what it does not take waits for the loop.
        error_code ec;
        const std::size_t written = socket_.write_some(asio::buffer(out_), ec);
        if (ec && ec != asio::error::would_block) {
            close();
            return;
        }
        if (written == out_.size()) {
            // The next read waits its turn in the loop: by then the client has usually sent
            // its next request, and the read takes it at once instead of finding nothing yet
            // (one failed read per request) and waiting for the socket's readiness.
            asio::post(loop_.context, [self = std::move(self)]() mutable {
                Session& s = *self;
                s.onWrite({}, std::move(self));
            });
            return;
        }
        asio::async_write(socket_, asio::buffer(out_) + written,
                          [self = std::move(self)](error_code e, std::size_t) mutable {
                              self->onWrite(e, std::move(self));
                          });
    }

    void onReply(const HttpReply& reply) {
        server_.games.metrics().request(route_, reply.status, monotonicNs() - arrivedNs_);
        closing_ = !request_.keepAlive;
        if (server_.config.verbose)
            server_.emit("request " + printable(request_.method) + " " +
                         printable(request_.target) + " -> " + std::to_string(reply.status));
        serializeReply(reply, !closing_, out_, crossOriginHeaders(request_.target, request_.origin),
                       request_.method != "HEAD");
        waiting_ = false;
        if (!inHandle_)
            serve(std::move(waitingSelf_));
    }

    // A request that could not be read: answer it and close.
    void refuse(int status, std::string_view reason) {
        server_.games.metrics().request(MetricsRoute::Other, status, 0);
        closing_ = true;
        if (server_.config.verbose)
            server_.emit("request refused -> " + std::to_string(status) + " " + printable(reason));
        serializeReply(textReply(status, reason), false, out_);
    }

    void onWrite(error_code ec, Ptr self) {
        if (ec || closing_ || server_.stopping) {
            close();
            return;
        }
        out_.clear();
        read(std::move(self));
    }

    void close() {
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        socket_.close(ignored);
    }

    Socket socket_;
    Server::Impl& server_;
    Loop& loop_;
    std::size_t inCapacity_;
    std::unique_ptr<char[]> in_;
    std::size_t inUsed_ = 0;
    std::size_t done_ = 0; // bytes of requests answered, or waiting for their reply
    std::string out_;
    ParsedRequest request_;
    bool closing_ = false;  // the reply being written is the last
    bool waiting_ = false;  // for the reply to the request at done_
    bool inHandle_ = false; // within the call that asks for it
    Ptr waitingSelf_;       // keeps the connection while a reply comes later

    MetricsRoute route_ = MetricsRoute::Other; // of the request being answered
    std::int64_t arrivedNs_ = 0;               // when it had arrived whole
    std::int64_t deadlineNs_ = 0;
    bool linked_ = false;
    Session* prev_ = nullptr;
    Session* next_ = nullptr;
};

} // namespace

void Server::Impl::accept() {
    Loop& target = *loops[nextLoop];
    nextLoop = (nextLoop + 1) % loops.size();
    acceptor->async_accept(target.context, [this, &target](error_code ec, Socket socket) {
        if (ec == asio::error::operation_aborted || stopping)
            return;
        if (ec) {
            // Out of descriptors or a passing network error: try again shortly.
            emit("accept failed: " + ec.message());
            acceptRetry->expires_after(std::chrono::milliseconds(50));
            acceptRetry->async_wait([this](error_code e) {
                if (!e && !stopping)
                    accept();
            });
            return;
        }
        if (connections.load() >= config.maxConnections) {
            games.metrics().connectionRefused(ConnectionRefusal::MaxConnections);
            if (config.verbose)
                emit("connection refused: at the limit of " +
                     std::to_string(config.maxConnections));
            error_code ignored;
            socket.close(ignored);
        } else {
            error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            auto session = std::make_shared<Session>(std::move(socket), *this, target);
            asio::post(target.context, [session]() mutable {
                Session& s = *session;
                s.start(std::move(session));
            });
        }
        accept();
    });
}

HttpReply Server::Impl::metricsReply(std::string_view method, const Socket& peer) {
    error_code ec;
    const auto endpoint = peer.remote_endpoint(ec);
    const bool allowed = !ec && config.metricsFrom.contains(endpoint.address().to_string());
    return orbelin::server::metricsReply(games.metrics(), {games.liveGames(), connections.load()},
                                         method, allowed);
}

// Each loop looks at its connections' deadlines a few times per connection time-out.
void Server::Impl::reap(Loop& loop) {
    const auto interval =
        std::clamp<std::int64_t>(config.connTimeoutNs / 4, 5'000'000, 1'000'000'000);
    loop.reaper->expires_after(std::chrono::nanoseconds(interval));
    loop.reaper->async_wait([this, &loop](error_code ec) {
        if (ec || stopping)
            return;
        const std::int64_t nowNs = monotonicNs();
        for (Session* s = loop.sessions; s; s = s->next())
            s->closeIfLate(nowNs); // closing only cancels: the list stays as it is here
        reap(loop);
    });
}

void Server::Impl::sweep() {
    const auto interval =
        std::clamp<std::int64_t>(games.config().idleTimeoutNs / 4, 10'000'000, 1'000'000'000);
    sweeper->expires_after(std::chrono::nanoseconds(interval));
    sweeper->async_wait([this](error_code ec) {
        if (ec || stopping)
            return;
        games.sweep(gameNowNs(monotonicNs()));
        sweep();
    });
}

void Server::Impl::shutDown() {
    if (stopping.exchange(true))
        return;
    asio::post(loops[0]->context, [this] {
        error_code ignored;
        if (acceptor)
            acceptor->close(ignored);
        sweeper->cancel();
        acceptRetry->cancel();
        for (auto& l : loops)
            asio::post(l->context, [&l] { l->reaper->cancel(); });
        if (signals)
            signals->cancel(ignored);
        for (auto& g : guards)
            g.reset();
        for (auto& l : loops)
            l->context.stop();
    });
}

Server::Server(ServerConfig config, GameService& games, LogSink log)
    : impl_(std::make_unique<Impl>(std::move(config), games, std::move(log))) {}

Server::~Server() {
    stop();
    wait();
    // Sessions still open are freed with their contexts' pending work; one that waited for a
    // store's reply holds only itself.
    for (auto& l : impl_->loops)
        for (Session* s = l->sessions; s;) {
            Session* next = s->next();
            s->letGoOfAwaitedReply();
            s = next;
        }
    impl_->acceptor.reset();
    impl_->sweeper.reset();
    impl_->acceptRetry.reset();
    impl_->signals.reset();
    impl_->guards.clear();
    impl_->loops.clear();
}

bool isListenAddress(const std::string& text) {
    // Only the forms every platform reads alike: Windows' reader also takes a port after the
    // address ("127.0.0.1:9000"), brackets around an IPv6 one, and short IPv4 forms ("127.1").
    error_code ec;
    const auto address = asio::ip::make_address(text, ec);
    if (ec || text.find_first_of("[]") != std::string::npos)
        return false;
    return address.is_v6() || address.to_string() == text;
}

std::uint16_t Server::start() {
    Impl& im = *impl_;
    const unsigned n = std::max(1u, im.config.threads);
    for (unsigned i = 0; i < n; ++i) {
        im.loops.push_back(std::make_unique<Loop>());
        im.loops.back()->reaper.emplace(im.loops.back()->context);
        im.guards.push_back(asio::make_work_guard(im.loops.back()->context));
    }
    asio::io_context& main = im.loops[0]->context;
    if (!isListenAddress(im.config.listen))
        throw std::runtime_error("bad listen address '" + im.config.listen + "'");
    error_code ec;
    const auto address = asio::ip::make_address(im.config.listen, ec);
    const tcp::endpoint endpoint(address, im.config.port);
    im.acceptor.emplace(main);
    im.acceptor->open(endpoint.protocol(), ec);
    if (!ec)
        im.acceptor->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        im.acceptor->bind(endpoint, ec);
    if (!ec)
        im.acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("cannot listen on " +
                                 hostAndPort(im.config.listen, im.config.port) + ": " +
                                 ec.message());
    const std::uint16_t port = im.acceptor->local_endpoint().port();

    im.sweeper.emplace(main);
    im.acceptRetry.emplace(main);
    if (im.config.handleSignals) {
        im.signals.emplace(main, SIGINT, SIGTERM);
        im.signals->async_wait([this](error_code e, int signal) {
            if (e)
                return;
            const auto live = impl_->games.liveGames();
            impl_->emit(std::string("signal ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") +
                        (live ? ": shutting down with " + std::to_string(*live) + " live games"
                              : std::string(": shutting down; the games stay in the store")));
            stop();
        });
    }
    im.accept();
    im.sweep();
    for (auto& l : im.loops)
        im.reap(*l);
    for (unsigned i = 0; i < n; ++i)
        im.threads.emplace_back([&im, ctx = &im.loops[i]->context] {
            im.games.store().loopStarted(*ctx);
            // A handler that throws (out of memory) costs its connection, not the thread.
            for (;;) {
                try {
                    runSpinning(*ctx, im.config.spinNs);
                    break;
                } catch (const std::exception& e) {
                    im.emit(std::string("error: ") + e.what());
                }
            }
            im.games.store().loopStopped();
        });
    return port;
}

void Server::stop() {
    if (!impl_->loops.empty())
        impl_->shutDown();
}

void Server::wait() {
    for (auto& t : impl_->threads)
        if (t.joinable())
            t.join();
    impl_->threads.clear();
}

std::size_t Server::connections() const {
    return impl_->connections.load();
}

} // namespace orbelin::server
