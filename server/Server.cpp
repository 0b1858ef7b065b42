// The one translation unit that holds Boost.Beast and Boost.Asio.
#include "server/Server.h"

#include "server/CrossOrigin.h"
#include "server/WebAssets.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>

#include "server/RequestParts.h"

namespace orbelin::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

std::int64_t monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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

// How many elements the header lines called f carry together, counting the commas of each
// comma-separated list.
std::size_t listElements(const http::request<http::empty_body>& req, http::field f) {
    std::size_t n = 0;
    for (auto it = req.find(f); it != req.end() && it->name() == f; ++it)
        n += 1 + static_cast<std::size_t>(std::count(it->value().begin(), it->value().end(), ','));
    return n;
}

// Why a request's framing cannot be trusted, or nothing when it can. The parser has already
// refused Transfer-Encoding together with Content-Length, and two Content-Lengths that differ.
// What is left to decide, each answered with a refusal and a closed connection, because the
// end of this request (and so the start of the next) is uncertain:
std::optional<std::pair<int, std::string_view>>
framingFault(const http::request<http::empty_body>& req, bool chunked) {
    // The same length twice ("5, 5" or two lines) is legal, but it is where two parsers come
    // to disagree: one length, once, or none.
    if (listElements(req, http::field::content_length) > 1)
        return std::pair(400, "bad request: more than one Content-Length");
    if (req.find(http::field::transfer_encoding) == req.end())
        return std::nullopt;
    // HTTP/1.0 has no transfer codings: its framing is faulty whatever the value.
    if (req.version() < 11)
        return std::pair(400, "bad request: Transfer-Encoding in an HTTP/1.0 request");
    // The parser sets chunked only when chunked is the last coding and comes once: any other
    // Transfer-Encoding leaves the body's length unknown.
    if (!chunked)
        return std::pair(400, "bad request: Transfer-Encoding does not end in chunked");
    // Chunked last, but after a coding this server does not understand.
    if (listElements(req, http::field::transfer_encoding) > 1)
        return std::pair(501, "only the chunked transfer coding is understood");
    return std::nullopt;
}

} // namespace

struct Server::Impl {
    ServerConfig config;
    GameService& games;
    LogSink log;

    // The contexts go last when destroyed: everything below lives on them.
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    std::optional<tcp::acceptor> acceptor;
    std::optional<asio::steady_timer> sweeper;
    std::optional<asio::steady_timer> acceptRetry;
    std::optional<asio::signal_set> signals;
    std::vector<std::thread> threads;
    std::atomic<std::size_t> connections{0};
    std::atomic<bool> stopping{false};
    std::size_t nextContext = 0;

    Impl(ServerConfig c, GameService& g, LogSink l)
        : config(std::move(c)), games(g), log(std::move(l)) {}

    void emit(const std::string& line) {
        if (log)
            log(line);
    }

    std::int64_t gameNowNs() const {
        return games.store().shared() ? wallClockNs() : monotonicNs();
    }

    void accept();
    void sweep();
    void shutDown();
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, Server::Impl& server)
        : stream_(std::move(socket)), server_(server),
          buffer_(server.config.maxHeaderBytes + 1024) {
        ++server_.connections;
    }
    ~Session() { --server_.connections; }

    void run() { readRequest(); }
    tcp::socket::executor_type executor() { return stream_.socket().get_executor(); }

private:
    std::chrono::nanoseconds timeout() const {
        return std::chrono::nanoseconds(server_.config.connTimeoutNs);
    }

    void readRequest() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.config.maxHeaderBytes));
        parser_->body_limit(0);
        stream_.expires_after(timeout());
        http::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(error_code ec) {
        if (ec == http::error::end_of_stream || ec == http::error::partial_message ||
            ec == beast::error::timeout || ec == asio::error::operation_aborted ||
            ec == asio::error::connection_reset || ec == asio::error::eof) {
            close();
            return;
        }
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
            sendRefusal(431, "request header too large");
            return;
        }
        if (ec == http::error::body_limit || ec == http::error::unexpected_body) {
            sendRefusal(413, "requests carry no body");
            return;
        }
        if (ec) {
            sendRefusal(400, "bad request: " + ec.message());
            return;
        }
        auto& req = parser_->get();
        if (const auto fault = framingFault(req, parser_->chunked())) {
            sendRefusal(fault->first, fault->second);
            return;
        }
        cookies_.clear();
        for (auto it = req.find(http::field::cookie);
             it != req.end() && it->name() == http::field::cookie; ++it) {
            if (!cookies_.empty())
                cookies_ += "; ";
            cookies_.append(it->value().data(), it->value().size());
        }
        const std::string_view method(req.method_string().data(), req.method_string().size());
        const std::string_view target(req.target().data(), req.target().size());
        keepAlive_ = req.keep_alive();
        if (server_.config.web) {
            const auto tag = req.find(http::field::if_none_match);
            const std::string_view ifNoneMatch =
                tag == req.end() ? std::string_view{}
                                 : std::string_view(tag->value().data(), tag->value().size());
            if (auto page = webFileReply(embeddedWebFiles(), method, target, ifNoneMatch)) {
                onReply(std::move(*page));
                return;
            }
        }
        // The reply may come later (a remote store); the session stays alive until then, and
        // reads no further request meanwhile.
        server_.games.handle(
            method, target, cookies_, server_.gameNowNs(),
            [self = shared_from_this()](HttpReply reply) { self->onReply(std::move(reply)); });
    }

    void onReply(HttpReply reply) {
        {
            auto& req = parser_->get();
            const auto origin = req.find(http::field::origin);
            reply.headers +=
                crossOriginHeaders({req.target().data(), req.target().size()},
                                   origin == req.end() ? std::string_view{}
                                                       : std::string_view(origin->value().data(),
                                                                          origin->value().size()));
        }
        if (server_.config.verbose) {
            auto& req = parser_->get();
            server_.emit("request " +
                         printable({req.method_string().data(), req.method_string().size()}) + " " +
                         printable({req.target().data(), req.target().size()}) + " -> " +
                         std::to_string(reply.status));
        }
        send(reply);
    }

    // A request that could not be read: answer it and close.
    void sendRefusal(int status, std::string_view reason) {
        keepAlive_ = false;
        if (server_.config.verbose)
            server_.emit("request refused -> " + std::to_string(status) + " " + printable(reason));
        send(textReply(status, reason));
    }

    void send(const HttpReply& reply) {
        out_.clear();
        serializeReply(reply, keepAlive_, out_);
        stream_.expires_after(timeout());
        asio::async_write(
            stream_, asio::buffer(out_),
            [self = shared_from_this()](error_code ec, std::size_t) { self->onWrite(ec); });
    }

    void onWrite(error_code ec) {
        if (ec || !keepAlive_ || server_.stopping) {
            close();
            return;
        }
        readRequest();
    }

    void close() {
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    Server::Impl& server_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    std::string cookies_; // the request's Cookie headers, joined
    std::string out_;
    bool keepAlive_ = true;
};

} // namespace

void Server::Impl::accept() {
    asio::io_context& target = *contexts[nextContext];
    nextContext = (nextContext + 1) % contexts.size();
    acceptor->async_accept(target, [this](error_code ec, tcp::socket socket) {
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
            if (config.verbose)
                emit("connection refused: at the limit of " +
                     std::to_string(config.maxConnections));
            error_code ignored;
            socket.close(ignored);
        } else {
            error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            auto session = std::make_shared<Session>(std::move(socket), *this);
            asio::post(session->executor(), [session] { session->run(); });
        }
        accept();
    });
}

void Server::Impl::sweep() {
    const auto interval =
        std::clamp<std::int64_t>(games.config().idleTimeoutNs / 4, 10'000'000, 1'000'000'000);
    sweeper->expires_after(std::chrono::nanoseconds(interval));
    sweeper->async_wait([this](error_code ec) {
        if (ec || stopping)
            return;
        games.sweep(gameNowNs());
        sweep();
    });
}

void Server::Impl::shutDown() {
    if (stopping.exchange(true))
        return;
    asio::post(*contexts[0], [this] {
        error_code ignored;
        if (acceptor)
            acceptor->close(ignored);
        sweeper->cancel();
        acceptRetry->cancel();
        if (signals)
            signals->cancel(ignored);
        for (auto& g : guards)
            g.reset();
        for (auto& c : contexts)
            c->stop();
    });
}

Server::Server(ServerConfig config, GameService& games, LogSink log)
    : impl_(std::make_unique<Impl>(std::move(config), games, std::move(log))) {}

Server::~Server() {
    stop();
    wait();
    // Sessions still open are freed with their contexts' pending work.
    impl_->acceptor.reset();
    impl_->sweeper.reset();
    impl_->acceptRetry.reset();
    impl_->signals.reset();
    impl_->guards.clear();
    impl_->contexts.clear();
}

std::uint16_t Server::start() {
    Impl& im = *impl_;
    const unsigned n = std::max(1u, im.config.threads);
    for (unsigned i = 0; i < n; ++i) {
        im.contexts.push_back(std::make_unique<asio::io_context>(1));
        im.guards.push_back(asio::make_work_guard(*im.contexts.back()));
    }
    asio::io_context& main = *im.contexts[0];
    error_code ec;
    const auto address = asio::ip::make_address(im.config.listen, ec);
    if (ec)
        throw std::runtime_error("bad listen address '" + im.config.listen + "'");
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
        throw std::runtime_error("cannot listen on " + im.config.listen + ":" +
                                 std::to_string(im.config.port) + ": " + ec.message());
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
    for (unsigned i = 0; i < n; ++i)
        im.threads.emplace_back([&im, ctx = im.contexts[i].get()] {
            im.games.store().loopStarted(*ctx);
            // A handler that throws (out of memory) costs its connection, not the thread.
            for (;;) {
                try {
                    ctx->run();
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
    if (!impl_->contexts.empty())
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
