// The one translation unit that holds Boost.Asio.
#include "server/Server.h"

#include "server/CrossOrigin.h"
#include "server/HostAndPort.h"
#include "server/Metrics.h"
#include "server/MonotonicClock.h"
#include "server/WebAssets.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/asio/generic/stream_protocol.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include "server/AddressLimits.h"
#include "server/ProxyHeader.h"
#include "server/RecentGames.h"
#include "server/RequestParser.h"
#include "server/RequestParts.h"

#if defined(BOOST_ASIO_HAS_LOCAL_SOCKETS) && !defined(_WIN32)
#define ORBELIN_UNIX_SOCKETS 1
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// A connection's socket, bound to its thread's own event loop (no type-erased executor): a TCP
// one or one on the unix socket, the same to the connection.
using Socket =
    asio::basic_stream_socket<asio::generic::stream_protocol, asio::io_context::executor_type>;
#ifdef ORBELIN_UNIX_SOCKETS
using UnixAcceptor = asio::local::stream_protocol::acceptor;
#else
using UnixAcceptor = tcp::acceptor; // never opened
#endif

// Who a connection comes from, as far as its socket tells: the address the limits count
// (127.0.0.1 for one on the unix socket), and whether a PROXY header must come first.
struct Peer {
    std::array<unsigned char, 16> address{};
    bool proxied = false;
};

class Session;

// One thread's event loop and the connections it serves. The list of its connections (for
// their deadlines) is touched on that thread only; it is declared before the loop so that it
// outlives the connections the loop still holds when it is destroyed.
struct Loop {
    explicit Loop(std::int64_t gameSeenEveryNs) : recentGames(gameSeenEveryNs) {}
    Session* sessions = nullptr; // a list through Session::next_
    asio::io_context context{1};
    std::optional<asio::steady_timer> reaper;
    RecentGames recentGames;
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
    std::optional<UnixAcceptor> unixAcceptor;
    std::optional<asio::steady_timer> sweeper;
    std::optional<asio::steady_timer> acceptRetry;
    std::optional<asio::steady_timer> unixAcceptRetry;
#ifdef ORBELIN_UNIX_SOCKETS
    struct stat unixFile {}; // the socket file bound, removed at the stop if still ours
#endif
    std::optional<asio::signal_set> signals;
    std::vector<std::thread> threads;
    std::atomic<std::size_t> connections{0};
    std::atomic<std::size_t> refused{0}; // connections being answered 503 and closed
    std::atomic<bool> stopping{false};
    std::size_t nextLoop = 0;
    AddressLimits limits;

    Impl(ServerConfig c, GameService& g, LogSink l)
        : config(std::move(c)), games(g), log(std::move(l)), limits(limitsOf(config, g)) {}

    static AddressLimitsConfig limitsOf(const ServerConfig& c, const GameService& g) {
        AddressLimitsConfig limits = c.perAddress;
        limits.gameIdleNs = g.config().idleTimeoutNs;
        return limits;
    }

    void emit(const std::string& line) {
        if (log)
            log(line);
    }

    // The time for the games, given this loop's monotonic time.
    std::int64_t gameNowNs(std::int64_t monotonic) const {
        return games.store().shared() ? wallClockNs() : monotonic;
    }

    // The reply to GET /metrics from a client (the peer, or whom a PROXY header names).
    HttpReply metricsReply(std::string_view method, const AddressBytes& client);

    template <class Acceptor> void accept(Acceptor& on, asio::steady_timer& retry);
    void onAccept(Loop& target, Socket socket, const Peer& peer);
    Peer peerOf(const tcp::socket::rebind_executor<asio::io_context::executor_type>::other& s);
    void sweep();
    void reap(Loop& loop);
    void shutDown();

    // The steps of Server::start.
    void makeLoops(unsigned n);
    std::uint16_t listen();
    void listenUnix();
    void removeUnixFile();
    void watchSignals(Server& server);
    void runThreads();
};

namespace {

constexpr std::int64_t kSecondNs = 1'000'000'000;
// How long a connection closed after its last reply still takes (and drops) what the client
// sends, so that its close sends no reset that could cost the client that reply.
constexpr std::int64_t kLingerNs = 2 * kSecondNs;
// Connections answered 503 and closed, lingering, before further ones are closed at once.
constexpr std::size_t kMostRefusing = 256;

AddressBytes addressBytesOf(const asio::ip::address& a) {
    if (a.is_v4())
        return asio::ip::make_address_v6(asio::ip::v4_mapped, a.to_v4()).to_bytes();
    return a.to_v6().to_bytes();
}

// A client's address for the log: IPv4 as such, IPv6 as its /64.
std::string clientText(const ClientAddress& c) {
    const auto v6 = asio::ip::make_address_v6(c);
    if (v6.is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_string();
    return v6.to_string() + "/64";
}

// The game id a game's reply begins with, or 0.
std::uint32_t leadingId(std::string_view body) {
    std::uint32_t id = 0;
    std::from_chars(body.data(), body.data() + body.size(), id);
    return id;
}

// One connection: reads requests into a buffer of its own, answers each complete one (all
// that arrived together, in order, until their replies pass maxPendingReplyBytes) into one
// reply buffer, and writes that in one piece. Both buffers are kept for the connection's life,
// so a request allocates nothing here. Instead of a timer per read or write, the connection has
// a deadline that its loop's reaper checks.
class Session : public std::enable_shared_from_this<Session> {
public:
    using Ptr = std::shared_ptr<Session>;

    // counted: whether it takes one of the server's connections; one that does not is only
    // answered 503 and closed.
    Session(Socket socket, Server::Impl& server, Loop& loop, bool counted, const Peer& peer)
        : socket_(std::move(socket)), server_(server), loop_(loop),
          inCapacity_(server.config.maxHeaderBytes + 1024),
          in_(std::make_unique<char[]>(inCapacity_)), counted_(counted), peer_(peer.address),
          proxied_(peer.proxied) {
        ++(counted_ ? server_.connections : server_.refused);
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
        if (addressCounted_)
            server_.limits.closeConnection(client_);
        --(counted_ ? server_.connections : server_.refused);
    }

    // On the loop's thread.
    void start(Ptr self) {
        next_ = loop_.sessions;
        if (next_)
            next_->prev_ = this;
        loop_.sessions = this;
        linked_ = true;
        const std::int64_t nowNs = monotonicNs();
        deadlineNs_ = nowNs + server_.config.connTimeoutNs;
        awaitingSinceNs_ = nowNs;
        error_code ec;
        socket_.non_blocking(true, ec); // for the direct reads and writes
        if (!counted_) {
            refuseConnection("too many connections", kSecondNs);
            writeReplies(std::move(self), nowNs);
            return;
        }
        if (proxied_) {
            awaitingProxy_ = true; // the client's address comes first
        } else if (!admit(peer_, nowNs)) {
            writeReplies(std::move(self), nowNs);
            return;
        }
        read(std::move(self));
    }

    // Lets go of the hold kept for a reply still to come, which a stopped store no longer gives:
    // the connection then goes with its loop.
    void letGoOfAwaitedReply() {
        Ptr waited = std::move(waitingSelf_);
    } // the connection may go with it

    // The reaper: a request that has not arrived whole in time, or a reply not taken; while the
    // server is busy, sooner for a request.
    void closeIfLate(std::int64_t nowNs, bool busy) {
        if (nowNs >= deadlineNs_ ||
            (busy && awaiting_ && nowNs - awaitingSinceNs_ >= server_.config.busyRequestTimeoutNs))
            close();
    }
    Session* next() const { return next_; }

private:
    enum class Kind { Other, Start, Stav }; // of the request being answered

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

    // Answers what has arrived, then writes the replies at once, or reads more. A reply may
    // come later (a remote store): then its completion goes on from here, and no further
    // request is read meanwhile.
    void serve(Ptr self) {
        const std::int64_t nowNs = monotonicNs(); // one clock reading for all of them
        if (awaitingProxy_ && !takeProxyHeader(nowNs)) {
            readThroughLoop(std::move(self));
            return;
        }
        if (!closing_ && !answerRequests(self, nowNs))
            return;
        keepUnanswered();
        if (out_.empty()) {
            // The rest of a request that came in part: it has rarely arrived yet, and a read
            // straight from here would go one call deeper for every piece a client trickles in.
            readThroughLoop(std::move(self));
            return;
        }
        writeReplies(std::move(self), nowNs);
    }

    // The PROXY header a balancer's connection begins with: false while it has not all
    // arrived. Anything else is refused; the client's address then counts for the limits.
    bool takeProxyHeader(std::int64_t nowNs) {
        const ProxyHeader h = readProxyHeader(std::string_view(in_.get(), inUsed_));
        if (h.status == ProxyHeader::NeedMore)
            return false;
        awaitingProxy_ = false;
        if (h.status == ProxyHeader::Invalid) {
            refuse(400, "this connection must begin with a PROXY protocol header");
            return true;
        }
        done_ = h.used;
        admit(h.status == ProxyHeader::Proxied ? h.source : peer_, nowNs);
        return true;
    }

    // Counts the connection for its client's address; one over the limit is answered 503.
    bool admit(const AddressBytes& address, std::int64_t nowNs) {
        client_ = clientAddress(address);
        clientTag_ = static_cast<std::uint32_t>(clientHash(client_) >> 32);
        from_ = address;
        const LimitDecision d = server_.limits.openConnection(client_, nowNs);
        if (!d.allowed()) {
            logLimit(d);
            server_.games.metrics().connectionRefused(ConnectionRefusal::PerAddress);
            refuseConnection(limitReason(d.limit), d.retryAfterNs);
            return false;
        }
        addressCounted_ = true;
        return true;
    }

    // Answers the complete requests in the buffer in turn, while their replies stay within the
    // bound; the rest wait there until these have been taken. False when a reply comes later.
    bool answerRequests(Ptr& self, std::int64_t nowNs) {
        while (!closing_ && out_.size() < server_.config.maxPendingReplyBytes) {
            const ParseResult r = parseRequest(std::string_view(in_.get() + done_, inUsed_ - done_),
                                               server_.config.maxHeaderBytes, request_);
            if (r.status == ParseResult::NeedMore)
                break;
            if (r.status == ParseResult::Refused) {
                refuse(r.refusal, r.reason);
                break;
            }
            done_ += r.used; // the request's parts stay where they are until its reply
            awaiting_ = false;
            if (!answer(nowNs)) {
                waitingSelf_ = std::move(self); // until the reply comes
                return false;
            }
        }
        heldBack_ = !closing_ && out_.size() >= server_.config.maxPendingReplyBytes;
        return true;
    }

    // One request: a file of the page, the metrics, a refusal by a limit, or the game's reply.
    // False when the reply comes later.
    bool answer(std::int64_t nowNs) {
        waiting_ = true;
        inHandle_ = true;
        kind_ = Kind::Other;
        arrivedNs_ = nowNs;
        route_ = metricsRouteOf(request_.target);
        if (server_.config.web) {
            if (auto page = webFileReply(embeddedWebFiles(), request_.method, request_.target,
                                         request_.ifNoneMatch, request_.acceptEncoding)) {
                route_ = MetricsRoute::Page;
                return answered(*page);
            }
        }
        if (route_ == MetricsRoute::Metrics)
            return answered(server_.metricsReply(request_.method, from_));
        if (route_ == MetricsRoute::Stav) {
            kind_ = Kind::Stav;
        } else if (route_ == MetricsRoute::Start) {
            const LimitDecision d = server_.limits.startGame(client_, nowNs);
            if (!d.allowed()) {
                logLimit(d);
                return answered(limitReply(429, limitReason(d.limit), d.retryAfterNs));
            }
            kind_ = Kind::Start; // its game counts for the address from here
        }
        server_.games.handle(request_.method, request_.target, request_.cookies,
                             server_.gameNowNs(nowNs),
                             [this](const HttpReply& reply) { onReply(reply); });
        inHandle_ = false;
        return !waiting_;
    }

    bool answered(const HttpReply& reply) {
        onReply(reply);
        inHandle_ = false;
        return true;
    }

    // Moves the requests not yet answered to the start of the buffer.
    void keepUnanswered() {
        if (done_ == 0)
            return;
        std::memmove(in_.get(), in_.get() + done_, inUsed_ - done_);
        inUsed_ -= done_;
        done_ = 0;
    }

    void writeReplies(Ptr self, std::int64_t nowNs) {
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
        noteGame(reply);
        if (server_.config.verbose)
            server_.emit("request " + printable(request_.method) + " " +
                         printable(request_.target) + " -> " + std::to_string(reply.status));
        serializeReply(reply, !closing_, out_, crossOriginHeaders(request_.target, request_.origin),
                       request_.method != "HEAD");
        waiting_ = false;
        if (!inHandle_)
            serve(std::move(waitingSelf_));
    }

    // What a game's reply tells the address' count of live games: a game opened, played, or
    // ended (or gone).
    void noteGame(const HttpReply& reply) {
        const std::string_view body = reply.body;
        if (kind_ == Kind::Start) {
            if (reply.status == 200)
                server_.limits.gameOpened(client_, leadingId(body), arrivedNs_);
            else
                server_.limits.gameNotOpened(client_);
        } else if (kind_ == Kind::Stav) {
            const bool state =
                reply.status == 200 && !body.empty() && body[0] >= '0' && body[0] <= '9';
            if (state) {
                // Not every request: the games of one address may pass from connection to
                // connection (a wrk thread's, or a balancer's), and the lock is shared.
                const std::uint32_t id = leadingId(body);
                if (loop_.recentGames.due(id, clientTag_, arrivedNs_))
                    server_.limits.gameSeen(client_, id, arrivedNs_);
            } else if (reply.status == 200 || reply.status == 404) {
                const std::string_view target = request_.target;
                const auto q = target.find('?');
                const auto parsed =
                    parseStavQuery(q == std::string_view::npos ? "" : target.substr(q + 1));
                if (parsed.query)
                    server_.limits.gameEnded(client_, parsed.query->id);
            }
        }
        kind_ = Kind::Other;
    }

    static HttpReply limitReply(int status, std::string_view reason, std::int64_t retryAfterNs) {
        HttpReply reply = textReply(status, reason);
        const std::int64_t seconds =
            std::max<std::int64_t>(1, (retryAfterNs + kSecondNs - 1) / kSecondNs);
        reply.headers = "Retry-After: " + std::to_string(seconds) + "\r\n";
        return reply;
    }

    // The first refusal of the address by this limit in a minute goes to the log.
    void logLimit(const LimitDecision& d) {
        server_.games.metrics().limitHit(d.limit);
        if (!d.firstThisMinute)
            return;
        const AddressLimitsConfig& c = server_.limits.config();
        std::string what;
        switch (d.limit) {
        case Limit::Connections:
            what = std::to_string(c.connections) + " open connections";
            break;
        case Limit::LiveGames:
            what = std::to_string(c.liveGames) + " live games";
            break;
        case Limit::StartRate:
            what = numberText(c.startsPerSecond) + " new games a second (bursts of " +
                   numberText(c.startBurst) + ")";
            break;
        case Limit::None:
            return;
        }
        server_.emit("limit: " + clientText(client_) + " is past its " + what +
                     "; its further refusals this minute are not logged");
    }

    // Answers the connection 503 and closes it; it no longer takes one of the server's places.
    void refuseConnection(std::string_view reason, std::int64_t retryAfterNs) {
        if (counted_) {
            ++server_.refused;
            --server_.connections;
            counted_ = false;
        }
        closing_ = true;
        serializeReply(limitReply(503, reason, retryAfterNs), false, out_);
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
        if (ec || server_.stopping) {
            close();
            return;
        }
        if (closing_) {
            linger(std::move(self));
            return;
        }
        out_.clear();
        if (out_.capacity() > 4 * server_.config.maxPendingReplyBytes)
            std::string().swap(out_); // a large file's room, not kept for the connection's life
        awaiting_ = true;
        awaitingSinceNs_ = deadlineNs_ - server_.config.connTimeoutNs; // the replies' time
        if (heldBack_) {
            heldBack_ = false;
            serve(std::move(self)); // the requests that waited first
            return;
        }
        read(std::move(self));
    }

    // After the last reply: says so to the client, and drops what it still sends for a while,
    // so that the close resets nothing the client has yet to read.
    void linger(Ptr self) {
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        awaiting_ = false;
        deadlineNs_ = monotonicNs() + kLingerNs;
        drop(std::move(self));
    }

    void drop(Ptr self) {
        socket_.async_read_some(asio::buffer(in_.get(), inCapacity_),
                                [self = std::move(self)](error_code ec, std::size_t) mutable {
                                    if (ec || self->server_.stopping)
                                        self->close();
                                    else
                                        self->drop(std::move(self));
                                });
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
    Kind kind_ = Kind::Other;
    bool closing_ = false;  // the reply being written is the last
    bool waiting_ = false;  // for the reply to the request at done_
    bool inHandle_ = false; // within the call that asks for it
    bool heldBack_ = false; // complete requests wait for the replies before them to be taken
    bool awaiting_ = true;  // a request, since awaitingSinceNs_
    std::int64_t awaitingSinceNs_ = 0;
    Ptr waitingSelf_;                          // keeps the connection while a reply comes later
    MetricsRoute route_ = MetricsRoute::Other; // of the request being answered
    std::int64_t arrivedNs_ = 0;               // when it had arrived whole
    std::int64_t deadlineNs_ = 0;
    bool counted_;                // in the server's connections, else in its refused ones
    bool awaitingProxy_ = false;  // for the PROXY header
    bool addressCounted_ = false; // in its client's open connections
    AddressBytes peer_;
    bool proxied_; // a PROXY header comes first
    ClientAddress client_{};
    AddressBytes from_{};         // the client's whole address, for /metrics
    std::uint32_t clientTag_ = 0; // client_ in a word, for the loop's RecentGames
    bool linked_ = false;
    Session* prev_ = nullptr;
    Session* next_ = nullptr;
};

} // namespace

// The TCP socket's connections and the unix socket's, each handed to the loops in turn.
template <class Acceptor> void Server::Impl::accept(Acceptor& on, asio::steady_timer& retry) {
    Loop& target = *loops[nextLoop];
    nextLoop = (nextLoop + 1) % loops.size();
    using Accepted = typename Acceptor::protocol_type::socket::template rebind_executor<
        asio::io_context::executor_type>::other;
    on.async_accept(target.context, [this, &target, &on, &retry](error_code ec, Accepted socket) {
        if (ec == asio::error::operation_aborted || stopping)
            return;
        if (ec) {
            // Out of descriptors or a passing network error: try again shortly.
            emit("accept failed: " + ec.message());
            retry.expires_after(std::chrono::milliseconds(50));
            retry.async_wait([this, &on, &retry](error_code e) {
                if (!e && !stopping)
                    accept(on, retry);
            });
            return;
        }
        if constexpr (std::is_same_v<Acceptor, tcp::acceptor>) {
            const Peer peer = peerOf(socket);
            error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            onAccept(target, Socket(std::move(socket)), peer);
        } else {
            // Only this user may connect (the file is made 0600): this machine's own, as
            // loopback is.
            Peer peer;
            peer.address = addressBytesOf(asio::ip::address_v4::loopback());
            peer.proxied = config.proxyOnUnix;
            onAccept(target, Socket(std::move(socket)), peer);
        }
        accept(on, retry);
    });
}

Peer Server::Impl::peerOf(
    const tcp::socket::rebind_executor<asio::io_context::executor_type>::other& s) {
    Peer peer;
    error_code ec;
    const auto remote = s.remote_endpoint(ec);
    if (ec)
        return peer;
    peer.address = addressBytesOf(remote.address());
    peer.proxied = config.proxyFrom && config.proxyFrom->contains(peer.address);
    return peer;
}

// A connection past the server's limit is answered 503 and closed, as one past its address'
// limit is; only past as many again being answered so (at least kMostRefusing) is it closed at
// once.
void Server::Impl::onAccept(Loop& target, Socket socket, const Peer& peer) {
    const bool counted = connections.load() < config.maxConnections;
    if (!counted) {
        games.metrics().connectionRefused(ConnectionRefusal::MaxConnections);
        if (config.verbose)
            emit("connection refused: at the limit of " + std::to_string(config.maxConnections));
        if (refused.load() >= std::max<std::size_t>(config.maxConnections, kMostRefusing)) {
            error_code ignored;
            socket.close(ignored);
            return;
        }
    }
    error_code ignored;
    if (config.sendBufferBytes > 0)
        socket.set_option(
            asio::socket_base::send_buffer_size(static_cast<int>(config.sendBufferBytes)), ignored);
    auto session = std::make_shared<Session>(std::move(socket), *this, target, counted, peer);
    asio::post(target.context, [session]() mutable {
        Session& s = *session;
        s.start(std::move(session));
    });
}

HttpReply Server::Impl::metricsReply(std::string_view method, const AddressBytes& client) {
    return orbelin::server::metricsReply(games.metrics(), {games.liveGames(), connections.load()},
                                         method, config.metricsFrom.contains(client));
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
        const bool busy = connections.load() > config.maxConnections / 4 * 3;
        for (Session* s = loop.sessions; s; s = s->next())
            s->closeIfLate(nowNs, busy); // closing only cancels: the list stays as it is here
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
        const std::int64_t nowNs = monotonicNs();
        games.sweep(gameNowNs(nowNs));
        limits.sweep(nowNs);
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
        if (unixAcceptor) {
            unixAcceptor->close(ignored);
            removeUnixFile();
        }
        sweeper->cancel();
        acceptRetry->cancel();
        if (unixAcceptRetry)
            unixAcceptRetry->cancel();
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
    if (impl_->unixAcceptor)
        impl_->removeUnixFile();
    // Sessions still open are freed with their contexts' pending work; one that waited for a
    // store's reply holds only itself.
    for (auto& l : impl_->loops)
        for (Session* s = l->sessions; s;) {
            Session* next = s->next();
            s->letGoOfAwaitedReply();
            s = next;
        }
    impl_->acceptor.reset();
    impl_->unixAcceptor.reset();
    impl_->sweeper.reset();
    impl_->acceptRetry.reset();
    impl_->unixAcceptRetry.reset();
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
    if (!isListenAddress(im.config.listen))
        throw std::runtime_error("bad listen address '" + im.config.listen + "'");
    im.makeLoops(std::max(1u, im.config.threads));
    const std::uint16_t port = im.listen();
    if (!im.config.unixPath.empty())
        im.listenUnix();
    im.sweeper.emplace(im.loops[0]->context);
    im.acceptRetry.emplace(im.loops[0]->context);
    if (im.config.handleSignals)
        im.watchSignals(*this);
    im.accept(*im.acceptor, *im.acceptRetry);
    if (im.unixAcceptor) {
        im.unixAcceptRetry.emplace(im.loops[0]->context);
        im.accept(*im.unixAcceptor, *im.unixAcceptRetry);
    }
    im.sweep();
    for (auto& l : im.loops)
        im.reap(*l);
    im.runThreads();
    return port;
}

void Server::Impl::makeLoops(unsigned n) {
    // A game's requests refresh its place among its address' live games at most this often:
    // well within the time after which a game not refreshed is no longer counted.
    const std::int64_t gameSeenEvery = std::min(kSecondNs, games.config().idleTimeoutNs / 4);
    for (unsigned i = 0; i < n; ++i) {
        loops.push_back(std::make_unique<Loop>(gameSeenEvery));
        loops.back()->reaper.emplace(loops.back()->context);
        guards.push_back(asio::make_work_guard(loops.back()->context));
    }
}

// Binds and listens on the first loop; returns the bound port.
std::uint16_t Server::Impl::listen() {
    error_code ec;
    const tcp::endpoint endpoint(asio::ip::make_address(config.listen, ec), config.port);
    acceptor.emplace(loops[0]->context);
    acceptor->open(endpoint.protocol(), ec);
    if (!ec)
        acceptor->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor->bind(endpoint, ec);
    if (!ec)
        acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("cannot listen on " + hostAndPort(config.listen, config.port) +
                                 ": " + ec.message());
    return acceptor->local_endpoint().port();
}

bool hasUnixSockets() {
#ifdef ORBELIN_UNIX_SOCKETS
    return true;
#else
    return false;
#endif
}

// Listens on the unix socket, on the first loop. A socket file already at the path is that of a
// server that ended without removing it, unless something still accepts there: only then is it
// removed. Anything else at the path (a file, a folder) is left alone and refused. The file is
// made the server's user's own (0600) before it listens, so no other user ever connects.
void Server::Impl::listenUnix() {
#ifdef ORBELIN_UNIX_SOCKETS
    const std::string& path = config.unixPath;
    const auto fail = [&path](const std::string& why) {
        throw std::runtime_error("cannot listen on the unix socket " + path + ": " + why);
    };
    if (path.size() > kMaxUnixPathBytes)
        fail("the path is longer than " + std::to_string(kMaxUnixPathBytes) + " bytes");
    const asio::local::stream_protocol::endpoint endpoint(path);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            fail("it exists and is not a socket (left as it is)");
        asio::local::stream_protocol::socket probe(loops[0]->context);
        error_code ec;
        probe.connect(endpoint, ec);
        if (!ec)
            fail("another program listens there");
        if (ec != asio::error::connection_refused)
            fail(ec.message());
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            fail(std::string("cannot remove the stale socket file: ") + std::strerror(errno));
    }
    error_code ec;
    unixAcceptor.emplace(loops[0]->context);
    unixAcceptor->open(endpoint.protocol(), ec);
    if (!ec)
        unixAcceptor->bind(endpoint, ec);
    if (ec) {
        unixAcceptor.reset();
        fail(ec.message());
    }
    if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &unixFile) != 0) {
        const std::string why = std::strerror(errno);
        unixAcceptor.reset();
        ::unlink(path.c_str());
        fail(why);
    }
    unixAcceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        unixAcceptor.reset();
        removeUnixFile();
        fail(ec.message());
    }
#else
    throw std::runtime_error("cannot listen on the unix socket " + config.unixPath +
                             ": this system's build has no unix sockets");
#endif
}

// The socket file, if it is still the one this server made.
void Server::Impl::removeUnixFile() {
#ifdef ORBELIN_UNIX_SOCKETS
    struct stat st {};
    if (::lstat(config.unixPath.c_str(), &st) == 0 && st.st_dev == unixFile.st_dev &&
        st.st_ino == unixFile.st_ino)
        ::unlink(config.unixPath.c_str());
#endif
}

// SIGINT and SIGTERM stop the server, with a line saying what becomes of the games.
void Server::Impl::watchSignals(Server& server) {
    signals.emplace(loops[0]->context, SIGINT, SIGTERM);
    signals->async_wait([this, &server](error_code e, int signal) {
        if (e)
            return;
        const auto live = games.liveGames();
        emit(std::string("signal ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") +
             (live ? ": shutting down with " + std::to_string(*live) + " live games"
                   : std::string(": shutting down; the games stay in the store")));
        server.stop();
    });
}

// A thread per loop. A handler that throws (out of memory) costs its connection, not the thread.
void Server::Impl::runThreads() {
    for (auto& l : loops)
        threads.emplace_back([this, ctx = &l->context] {
            games.store().loopStarted(*ctx);
            for (;;) {
                try {
                    runSpinning(*ctx, config.spinNs);
                    break;
                } catch (const std::exception& e) {
                    emit(std::string("error: ") + e.what());
                }
            }
            games.store().loopStopped();
        });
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

const AddressLimits& Server::limits() const {
    return impl_->limits;
}

} // namespace orbelin::server
