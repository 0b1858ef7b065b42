// The server over loopback: the bytes of both replies, kept-open connections, the refusals on
// the wire, and the limits on games and connections.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "Loopback.h"
#include "ServerTesting.h"
#include "server/GameService.h"
#include "server/GameStore.h"
#include "server/HttpReply.h"
#include "server/Metrics.h"
#include "server/Server.h"

namespace orbelin::server {
namespace {

using test::clientRequest;
using test::cookiePair;
using test::Loopback;
using test::quickServer;
using test::RawReply;

// A server on a free port with its own games; stops when the test ends.
class Running {
public:
    explicit Running(GameConfig games = stepGames(), ServerConfig server = quickServer())
        : games_(games, [this](std::string_view l) { keep(l); }),
          server_(server, games_, [this](std::string_view l) { keep(l); }) {
        port_ = server_.start();
    }
    static GameConfig stepGames() {
        GameConfig c;
        c.clock = ClockMode::Step;
        c.seed = 21;
        return c;
    }
    std::uint16_t port() const { return port_; }
    GameService& games() { return games_; }
    Server& server() { return server_; }
    std::vector<std::string> log() {
        std::lock_guard lock(mutex_);
        return log_;
    }

private:
    void keep(std::string_view l) {
        std::lock_guard lock(mutex_);
        log_.emplace_back(l);
    }
    std::mutex mutex_;
    std::vector<std::string> log_;
    GameService games_;
    Server server_;
    std::uint16_t port_ = 0;
};

// Waits, a bounded time, until cond holds.
template <class F> bool eventually(F cond, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A game opened over c: its /start reply, or nothing.
std::optional<RawReply> startGameOn(Loopback& c, std::uint16_t port) {
    if (!c.send(clientRequest("/start", port)))
        return std::nullopt;
    return c.readReply();
}

std::string stav(const std::string& id, int up = 0) {
    return "/stav?id=" + id + "&nahoru=" + std::to_string(up) + "&doleva=0&doprava=0";
}

std::string firstLine(const std::string& body) {
    return body.substr(0, body.find("\r\n"));
}

// Plays game id over c with no thruster until the server ends it; last: the reply's first line
// then. Call inside ASSERT_NO_FATAL_FAILURE.
void playToTheEnd(Loopback& c, std::uint16_t port, const std::string& id, const std::string& cookie,
                  std::string& last) {
    last.clear();
    for (int i = 0; i < 1000 && last != "Krach!" && last != "Zdar!"; ++i) {
        ASSERT_TRUE(c.send(clientRequest(stav(id), port, cookie)));
        const auto r = c.readReply();
        ASSERT_TRUE(r) << "request " << i;
        ASSERT_EQ(r->status, 200);
        last = firstLine(r->body);
    }
}

TEST(HttpServer, ReplyBytesOfBothRequests) {
    Running s;
    GameService twin(Running::stepGames(), nullptr); // the same games, for the bodies
    Loopback c(s.port());
    ASSERT_TRUE(c.send(clientRequest("/start", s.port())));
    const auto start = c.readReply();
    ASSERT_TRUE(start);
    const HttpReply twinStart = twin.start(0);
    const std::string id = firstLine(start->body);
    const std::string twinId = firstLine(twinStart.body);
    const std::string token = cookiePair(*start).substr(8);
    ASSERT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}"))) << start->bytes;
    const std::string body = id + twinStart.body.substr(twinId.size());
    EXPECT_EQ(start->bytes, "HTTP/1.1 200 OK\r\n"
                            "Content-Type: text/plain\r\n"
                            "Content-Length: " +
                                std::to_string(body.size()) +
                                "\r\n"
                                "Set-Cookie: orbelin=" +
                                token +
                                "; Path=/; HttpOnly\r\n"
                                "\r\n" +
                                body);

    ASSERT_TRUE(c.send(clientRequest(stav(id, 1), s.port(), "orbelin=" + token)));
    const auto state = c.readReply();
    ASSERT_TRUE(state);
    const HttpReply twinState =
        twin.handle("GET", stav(twinId, 1), twinStart.setCookie.substr(0, 40), 0);
    const std::string stateBody = id + twinState.body.substr(twinId.size());
    EXPECT_EQ(state->bytes, "HTTP/1.1 200 OK\r\n"
                            "Content-Type: text/plain\r\n"
                            "Content-Length: " +
                                std::to_string(stateBody.size()) + "\r\n\r\n" + stateBody);
}

TEST(HttpServer, OneConnectionCarriesAWholeGame) {
    Running s;
    Loopback c(s.port());
    const auto start = startGameOn(c, s.port());
    ASSERT_TRUE(start);
    const std::string id = firstLine(start->body);
    const std::string cookie = cookiePair(*start);
    std::string last;
    ASSERT_NO_FATAL_FAILURE(playToTheEnd(c, s.port(), id, cookie, last));
    EXPECT_EQ(last, "Krach!");
    // Still open after the end, and the game is gone.
    ASSERT_TRUE(c.send(clientRequest(stav(id), s.port(), cookie)));
    const auto gone = c.readReply();
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 404);
    const auto log = s.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(std::regex_match(log[1], std::regex("game " + id + " end Krach! ticks=[0-9]+ .*")))
        << log[1];
}

TEST(HttpServer, PipelinedRequestsAreAnsweredInOrder) {
    Running s;
    Loopback c(s.port());
    ASSERT_TRUE(c.send(clientRequest("/start", s.port()) + clientRequest("/nothing", s.port()) +
                       clientRequest("/start", s.port())));
    const auto a = c.readReply();
    const auto b = c.readReply();
    const auto d = c.readReply();
    ASSERT_TRUE(a && b && d);
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(b->status, 404);
    EXPECT_EQ(d->status, 200);
    EXPECT_NE(a->body, d->body);
}

// A client that sends a long run of requests before it reads any reply, into a small receive
// buffer: the replies fill the sockets' buffers, the rest waits for room, and every reply still
// comes once, whole and in order, with the connection open for more afterwards.
TEST(HttpServer, RepliesTheSocketCannotTakeAtOnceComeOnceWholeAndInOrder) {
    ServerConfig cfg = quickServer();
    cfg.perAddress.liveGames = 0; // 6,000 games from one address
    cfg.perAddress.startsPerSecond = 0;
    Running s(Running::stepGames(), cfg);
    Loopback c(s.port(), 4096);
    // Every tenth one a /start, the others /healthz: some 8 MB of replies, beyond what the
    // server's socket can buffer (up to 4 MB).
    constexpr int kRequests = 60000;
    std::string run;
    for (int i = 0; i < kRequests; ++i)
        run += clientRequest(i % 10 == 0 ? "/start" : "/healthz", s.port());
    // Every wait is bounded (a reply within 5 s, room for the requests within 10 s), so that a
    // server that stalls fails the test instead of holding it to ctest's time limit.
    bool sent = false;
    std::thread sender([&] { sent = c.send(run); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // for the buffers to fill
    std::set<std::string> games;
    int replies = 0;
    int inOrder = 0;
    for (; replies < kRequests; ++replies) {
        const auto reply = c.readReply();
        if (!reply)
            break;
        const bool start = !reply->header("Set-Cookie").empty();
        if (reply->status == 200 && start == (replies % 10 == 0) &&
            (!start || games.insert(firstLine(reply->body)).second))
            ++inOrder;
    }
    sender.join();
    EXPECT_TRUE(sent) << "the server stopped taking the requests";
    ASSERT_EQ(replies, kRequests) << "the server stopped replying after " << replies << " replies";
    EXPECT_EQ(inOrder, kRequests);
    ASSERT_TRUE(c.send(clientRequest("/nothing", s.port())));
    const auto last = c.readReply();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->status, 404); // and not a reply sent twice
}

// The test client's own bound, on which the test above relies: a send to a server that stopped
// reading fails once nothing has gone out for the time given, instead of waiting for good.
TEST(HttpServer, ASendToAServerThatStoppedReadingFailsInsteadOfWaiting) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length), 0);
    {
        // Connected by the system, never accepted, never read.
        Loopback c(ntohs(addr.sin_port), 4096);
        ASSERT_TRUE(c.connected());
        EXPECT_FALSE(c.send(std::string(64 << 20, 'x'), 200));
    }
    ::close(listener);
}

// A connection reads straight from its socket while requests are waiting, and through the
// loop's wait once one is not: requests that come whole, in pieces after a pause, or two at once,
// in turns over one connection, are each answered, and none is left unread.
TEST(HttpServer, RequestsArrivingWholeInPiecesOrTogetherAreAllAnswered) {
    Running s;
    Loopback c(s.port());
    const auto start = startGameOn(c, s.port());
    ASSERT_TRUE(start);
    const std::string id = firstLine(start->body);
    for (int i = 0; i < 30; ++i) {
        const std::string request = clientRequest(stav(id, i % 2), s.port(), cookiePair(*start));
        int replies = 1;
        switch (i % 3) {
        case 0:
            ASSERT_TRUE(c.send(request));
            break;
        case 1:
            ASSERT_TRUE(c.send(request.substr(0, 20)));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_TRUE(c.send(request.substr(20)));
            break;
        default:
            ASSERT_TRUE(c.send(request + request));
            replies = 2;
            break;
        }
        for (int r = 0; r < replies; ++r) {
            const auto reply = c.readReply();
            ASSERT_TRUE(reply) << "request " << i;
            EXPECT_EQ(reply->status, 200);
            EXPECT_EQ(firstLine(reply->body), id);
        }
    }
}

// Clients that trickle a long header in small pieces, each arriving before the server has parsed
// what came before, are answered: however many pieces a request takes, the server reads them on
// a loop thread whose stack is small (a read nested one call deeper for each piece overflowed it).
TEST(HttpServer, AHeaderTrickledInSmallPiecesIsAnswered) {
    pthread_attr_t small, usual;
    ASSERT_EQ(pthread_getattr_default_np(&usual), 0);
    ASSERT_EQ(pthread_attr_init(&small), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&small, 128 * 1024), 0);
    ASSERT_EQ(pthread_setattr_default_np(&small), 0);
    ServerConfig config = quickServer();
    config.threads = 1;
    config.maxHeaderBytes = 1 << 20;
    Running s(Running::stepGames(), config); // its loop threads get the small stack
    pthread_setattr_default_np(&usual);
    pthread_attr_destroy(&small);
    pthread_attr_destroy(&usual);

    const std::string head = "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Pad: ";
    const std::string request =
        head + std::string(config.maxHeaderBytes - head.size() - 64, 'a') + "\r\n\r\n";
    for (int round = 0; round < 5; ++round) {
        std::vector<int> statuses(4, 0);
        std::vector<std::thread> clients;
        for (int& status : statuses)
            clients.emplace_back([&, port = s.port()] {
                Loopback c(port);
                for (std::size_t at = 0; at < request.size(); at += 64)
                    if (!c.send(std::string_view(request).substr(at, 64)))
                        return;
                if (const auto reply = c.readReply(20000))
                    status = reply->status;
            });
        for (std::thread& t : clients)
            t.join();
        EXPECT_EQ(statuses, std::vector<int>(4, 200)) << "round " << round;
    }
}

TEST(HttpServer, RefusalsOnTheWireKeepTheConnection) {
    GameConfig g = Running::stepGames();
    g.maxGames = 1;
    Running s(g);
    Loopback c(s.port());
    const auto start = startGameOn(c, s.port());
    ASSERT_TRUE(start);
    const std::string id = firstLine(start->body);
    const std::string cookie = cookiePair(*start);
    const std::string wrong = "orbelin=" + std::string(32, 'f');
    struct Case {
        std::string request;
        int status;
        std::string firstHeaders; // status line and headers up to Content-Length
    };
    const Case cases[] = {
        {clientRequest(stav(id), s.port()), 403, "HTTP/1.1 403 Forbidden\r\n"},
        {clientRequest(stav(id), s.port(), wrong), 403, "HTTP/1.1 403 Forbidden\r\n"},
        {clientRequest("/stav?id=" + id, s.port(), cookie), 400, "HTTP/1.1 400 Bad Request\r\n"},
        {clientRequest(stav("1"), s.port(), cookie), 404, "HTTP/1.1 404 Not Found\r\n"},
        {clientRequest("/start", s.port()), 503, "HTTP/1.1 503 Service Unavailable\r\n"},
        {"DELETE /start HTTP/1.1\r\nHost: x\r\n\r\n", 405, "HTTP/1.1 405 Method Not Allowed\r\n"},
        {"POST /stav HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405,
         "HTTP/1.1 405 Method Not Allowed\r\n"},
        {clientRequest(stav(id), s.port(), cookie), 200, "HTTP/1.1 200 OK\r\n"},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(c.send(k.request));
        const auto r = c.readReply();
        ASSERT_TRUE(r) << k.request;
        EXPECT_EQ(r->status, k.status) << k.request;
        EXPECT_EQ(r->head.rfind(k.firstHeaders + "Content-Type: text/plain\r\nContent-Length: ", 0),
                  0u)
            << r->head;
        EXPECT_EQ(r->header("Allow"), k.status == 405 ? "GET, HEAD" : "");
        if (k.status != 200)
            EXPECT_EQ(r->body.find("\r\n"), r->body.size() - 2) << "one line: " << r->body;
        EXPECT_EQ(r->header("Connection"), "");
    }
}

TEST(HttpServer, UnreadableRequestsAreAnsweredThenClosed) {
    Running s;
    struct Case {
        std::string request;
        int status;
    };
    const Case cases[] = {
        {"GET /start HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(9000, 'a') + "\r\n\r\n", 431},
        {"GET /start HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", 413},
        {"GET /start HTTP/1.1\r\nHost: x\r\nContent-Length: five\r\n\r\n", 400},
        {"GARBAGE\r\n\r\n", 400},
        {"GET /start HTTP/1.1\r\nHost: x\r\n\n", 400}, // a bare LF, and no end of the head
        {"GET /start HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n", 413},
        {"GET /start HTTP/1.0\r\n\r\n", 200}, // HTTP/1.0 without keep-alive closes
        {"GET /start HTTP/1.1\r\nConnection: close\r\n\r\n", 200},
    };
    // Whole, and in pieces of a few bytes, which the server reads as they come: each is answered
    // the same, whichever piece decides it.
    for (const std::size_t piece : {std::size_t{0}, std::size_t{3}}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(piece ? "in pieces" : "whole");
            Loopback c(s.port());
            const std::size_t step = piece ? piece : k.request.size();
            for (std::size_t at = 0; at < k.request.size(); at += step)
                if (!c.send(std::string_view(k.request).substr(at, step)))
                    break; // refused and closed before the rest came
            const auto r = c.readReply();
            ASSERT_TRUE(r) << k.request.substr(0, 60);
            EXPECT_EQ(r->status, k.status) << k.request.substr(0, 60);
            EXPECT_EQ(r->header("Connection"), "close");
            EXPECT_TRUE(c.closedWithin(5000)) << k.request.substr(0, 60);
        }
    }
}

// Requests whose end two parsers could place differently. Each is refused and its connection
// closed, so the bytes after it (a /start here) are never read as a request of their own.
TEST(HttpServer, RequestsOfUncertainLengthAreRefusedAndClosed) {
    Running s;
    const std::string smuggled = "GET /start HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string head = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
    struct Case {
        std::string headers; // between the request line with Host and the empty line
        std::string body;    // sent before the smuggled request
        int status;
    };
    const Case cases[] = {
        // Transfer-Encoding whose last coding is not chunked: no length at all.
        {"Transfer-Encoding: xchunked\r\n", "", 400},
        {"Transfer-Encoding: chunked, identity\r\n", "", 400},
        {"Transfer-Encoding: gzip\r\n", "", 400},
        {"Transfer-Encoding: identity\r\n", "", 400},
        {"Transfer-Encoding: chunked, chunked\r\n", "", 400},
        {"Transfer-Encoding: \r\n", "", 400},
        {"Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n", "", 400},
        {"Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", "", 400},
        // Chunked last, after a coding this server does not understand.
        {"Transfer-Encoding: gzip, chunked\r\n", "0\r\n\r\n", 501},
        {"Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n", 501},
        // HTTP/1.0 knows no transfer codings (below, with its own request line).
        // Transfer-Encoding and Content-Length together, in either order.
        {"Transfer-Encoding: chunked\r\nContent-Length: 0\r\n", "0\r\n\r\n", 400},
        {"Content-Length: 0\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n", 400},
        {"Content-Length: 0\r\nTransfer-Encoding: identity\r\n", "", 400},
        // Content-Length more than once, agreeing or not, or not a plain decimal number.
        {"Content-Length: 0\r\nContent-Length: 0\r\n", "", 400},
        {"Content-Length: 0, 0\r\n", "", 400},
        {"Content-Length: 0\r\nContent-Length: 5\r\n", "", 400},
        {"Content-Length: -0\r\n", "", 400},
        {"Content-Length: +0\r\n", "", 400},
        {"Content-Length: 0x0\r\n", "", 400},
        {"Content-Length: 0 0\r\n", "", 400},
        {"Content-Length: \r\n", "", 400},
        {"Content-Length: 99999999999999999999999\r\n", "", 400},
        // A chunked body at all, or a chunk size that is not hexadecimal.
        {"Transfer-Encoding: chunked\r\n", "5\r\nhello\r\n0\r\n\r\n", 413},
        {"Transfer-Encoding: chunked\r\n", "x\r\n\r\n", 400},
    };
    auto refused = [&](const std::string& request, int status) {
        Loopback c(s.port());
        ASSERT_TRUE(c.send(request + smuggled));
        const auto r = c.readReply();
        ASSERT_TRUE(r) << request;
        EXPECT_EQ(r->status, status) << request;
        EXPECT_EQ(r->header("Connection"), "close") << request;
        EXPECT_TRUE(c.closedWithin(5000)) << "a second reply or an open connection: " << request;
    };
    for (const Case& k : cases)
        refused(head + k.headers + "\r\n" + k.body, k.status);
    refused("GET /healthz HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400);
    EXPECT_EQ(s.games().liveGames(), 0u);

    // The framings that are sound keep the connection, and the next request is read as one.
    const std::pair<std::string, std::string> sound[] = {
        {"", ""},
        {"Content-Length: 0\r\n", ""},
        {"Content-Length:  0 \r\n", ""},
        {"Transfer-Encoding: chunked\r\n", "0\r\n\r\n"},
        {"Transfer-Encoding: CHUNKED\r\n", "0\r\n\r\n"},
    };
    for (const auto& [headers, body] : sound) {
        Loopback c(s.port());
        const std::string request = head + headers + "\r\n" + body;
        ASSERT_TRUE(c.send(request + smuggled)) << request;
        const auto first = c.readReply();
        const auto second = c.readReply();
        ASSERT_TRUE(first && second) << request;
        EXPECT_EQ(first->status, 200) << request;
        EXPECT_EQ(second->status, 200) << request;
        EXPECT_EQ(first->header("Connection"), "") << request;
    }
}

TEST(HttpServer, HealthRequestAsALoadBalancerSendsIt) {
    Running s;
    {
        // HAProxy's check: HTTP/1.0, no Host, a connection of its own.
        Loopback c(s.port());
        ASSERT_TRUE(c.send("GET /healthz HTTP/1.0\r\n\r\n"));
        const auto r = c.readReply();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->bytes, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
                            "4\r\nConnection: close\r\n\r\nok\r\n");
        EXPECT_TRUE(c.closedWithin(5000));
    }
    // On a kept-open connection it stays open.
    Loopback c(s.port());
    ASSERT_TRUE(c.send(clientRequest("/healthz", s.port())));
    const auto r = c.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->header("Connection"), "");
    ASSERT_TRUE(c.send(clientRequest("/start", s.port())));
    EXPECT_EQ(c.readReply()->status, 200);
    EXPECT_EQ(s.games().liveGames(), 1u);
}

TEST(HttpServer, IdleGamesExpireWhileTheServerRuns) {
    GameConfig g = Running::stepGames();
    g.idleTimeoutNs = 100'000'000;
    Running s(g);
    Loopback c(s.port());
    ASSERT_TRUE(c.send(clientRequest("/start", s.port())));
    const auto start = c.readReply();
    ASSERT_TRUE(start);
    ASSERT_TRUE(eventually([&] { return s.games().liveGames() == 0; }));
    ASSERT_TRUE(c.send(clientRequest(stav(firstLine(start->body)), s.port(), cookiePair(*start))));
    const auto r = c.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    const auto log = s.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[1].find(" end expired ticks=0 "), std::string::npos) << log[1];
}

TEST(HttpServer, IdleAndSlowConnectionsAreClosed) {
    ServerConfig cfg = quickServer();
    cfg.connTimeoutNs = 200'000'000;
    Running s(Running::stepGames(), cfg);
    Loopback idle(s.port());
    Loopback slow(s.port());
    Loopback afterReply(s.port());
    ASSERT_TRUE(slow.send("GET /start HTTP/1.1\r\nHo"));
    ASSERT_TRUE(afterReply.send(clientRequest("/start", s.port())));
    ASSERT_TRUE(afterReply.readReply());
    // A trickle of bytes does not keep a request alive past its time. (On a slow machine the
    // server may have closed it already, so a failing send is no fault.)
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        (void)slow.send("s");
    }
    EXPECT_TRUE(idle.closedWithin(5000));
    EXPECT_TRUE(slow.closedWithin(5000));
    EXPECT_TRUE(afterReply.closedWithin(5000));
    EXPECT_TRUE(eventually([&] { return s.server().connections() == 0; }));
}

TEST(HttpServer, ConnectionsBeyondTheLimitAreClosed) {
    ServerConfig cfg = quickServer();
    cfg.maxConnections = 2;
    Running s(Running::stepGames(), cfg);
    auto a = std::make_unique<Loopback>(s.port());
    Loopback b(s.port());
    // Both are served, so both are counted before the third arrives.
    for (Loopback* c : {a.get(), &b}) {
        ASSERT_TRUE(c->send(clientRequest("/start", s.port())));
        ASSERT_TRUE(c->readReply());
    }
    // The third is answered, not reset, and closed.
    Loopback third(s.port());
    ASSERT_TRUE(third.send(clientRequest("/start", s.port())));
    const auto refused = third.readReply();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(refused->body, "too many connections\r\n");
    EXPECT_EQ(refused->header("Retry-After"), "1");
    EXPECT_EQ(refused->header("Connection"), "close");
    EXPECT_TRUE(third.closedWithin(5000));
    EXPECT_FALSE(third.wasReset());
    a.reset();
    ASSERT_TRUE(eventually([&] { return s.server().connections() == 1; }));
    Loopback fourth(s.port());
    ASSERT_TRUE(fourth.send(clientRequest("/start", s.port())));
    const auto r = fourth.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

TEST(HttpServer, ManyClientsAtOnce) {
    ServerConfig cfg = quickServer();
    cfg.threads = 4;
    Running s(Running::stepGames(), cfg);
    std::vector<std::thread> clients;
    std::atomic<int> ok{0};
    for (int t = 0; t < 8; ++t) {
        clients.emplace_back([&] {
            Loopback c(s.port());
            if (!c.send(clientRequest("/start", s.port())))
                return;
            const auto start = c.readReply();
            if (!start)
                return;
            const std::string id = firstLine(start->body);
            for (int i = 0; i < 50; ++i) {
                if (!c.send(clientRequest(stav(id, i % 2), s.port(), cookiePair(*start))))
                    return;
                const auto r = c.readReply();
                if (!r || r->status != 200 || firstLine(r->body) != id)
                    return;
            }
            ++ok;
        });
    }
    for (auto& t : clients)
        t.join();
    EXPECT_EQ(ok.load(), 8);
    EXPECT_EQ(s.games().liveGames(), 8u);
}

// A remote store that has taken requests and gone silent, as one whose Redis stopped answering:
// it holds what it was asked until its loops stop, then drops the answers unsent.
class SilentStore : public GameStore {
public:
    std::atomic<int> asked{0};

    void open(const StoredGame&, OpenDone done) override { keep(std::move(done)); }
    void change(std::uint32_t, std::int64_t, Change, ChangeDone done) override {
        keep(std::move(done));
    }
    void check(CheckDone done) override { keep(std::move(done)); }
    std::size_t sweep(std::int64_t) override { return 0; }
    std::optional<std::size_t> liveGames() const override { return std::nullopt; }
    void loopStopped() override {
        std::lock_guard lock(mutex_);
        waiting_.clear();
    }

private:
    template <class F> void keep(F done) {
        std::lock_guard lock(mutex_);
        waiting_.emplace_back([d = std::move(done)] { (void)d; });
        ++asked;
    }
    std::mutex mutex_;
    std::vector<std::function<void()>> waiting_;
};

// The server stopped while requests wait for a store that will not answer them: the connections
// are closed and freed with it, not left open for as long as the process lives.
TEST(HttpServer, ConnectionsWaitingForAStoreThatStoppedAreClosedWithTheServer) {
    auto store = std::make_unique<SilentStore>();
    SilentStore& silent = *store;
    GameService games(Running::stepGames(), std::move(store), nullptr);
    std::vector<std::unique_ptr<Loopback>> clients;
    {
        Server server(quickServer(), games, nullptr);
        const std::uint16_t port = server.start();
        for (const char* target : {"/start", "/start", "/healthz"}) {
            clients.push_back(std::make_unique<Loopback>(port));
            ASSERT_TRUE(clients.back()->send(clientRequest(target, port)));
        }
        ASSERT_TRUE(eventually([&] { return silent.asked.load() == 3; }));
    }
    for (auto& c : clients)
        EXPECT_TRUE(c->closedWithin(2000));
}

// The limits per client address, hit on purpose from 127.0.0.2 while 127.0.0.3 and 127.0.0.4
// play on.
ServerConfig limitedServer(std::size_t connections, std::size_t games, double rate, double burst) {
    ServerConfig cfg = quickServer();
    cfg.perAddress.connections = connections;
    cfg.perAddress.liveGames = games;
    cfg.perAddress.startsPerSecond = rate;
    cfg.perAddress.startBurst = burst;
    return cfg;
}

std::size_t linesWith(const std::vector<std::string>& log, const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != l.npos; }));
}

TEST(HttpReply, EveryStatusTheServerAnswersHasItsOwnReasonPhrase) {
    for (const int code : kMetricsCodes)
        EXPECT_NE(reasonPhrase(code), "Unknown") << code;
    EXPECT_EQ(reasonPhrase(429), "Too Many Requests");
}

TEST(HttpServer, AnAddressPastItsLiveGamesIsAnswered429AndOthersPlayOn) {
    GameConfig games = Running::stepGames();
    games.maxGames = 6;
    games.idleTimeoutNs = 400'000'000;
    Running s(games, limitedServer(0, 3, 0, 1));
    Loopback attacker(s.port(), 0, "127.0.0.2");
    for (int i = 0; i < 3; ++i) {
        const auto r = startGameOn(attacker, s.port());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }
    // A flood of further starts, pipelined: each refused, none costs a game.
    std::string flood;
    for (int i = 0; i < 50; ++i)
        flood += clientRequest("/start", s.port());
    ASSERT_TRUE(attacker.send(flood));
    for (int i = 0; i < 50; ++i) {
        const auto r = attacker.readReply();
        ASSERT_TRUE(r) << i;
        EXPECT_EQ(r->status, 429);
        EXPECT_EQ(r->body, "too many live games from this address: end one, or wait\r\n");
        EXPECT_FALSE(r->header("Retry-After").empty());
        EXPECT_TRUE(r->header("Set-Cookie").empty());
    }
    // The store holds 6: the others have the 3 left.
    for (const char* from : {"127.0.0.3", "127.0.0.4", "127.0.0.3"}) {
        Loopback player(s.port(), 0, from);
        const auto r = startGameOn(player, s.port());
        ASSERT_TRUE(r) << from;
        EXPECT_EQ(r->status, 200) << from;
    }
    EXPECT_EQ(linesWith(s.log(), "limit: 127.0.0.2 is past its 3 live games"), 1u);
    // Once the attacker's games have gone idle, it may start again.
    ASSERT_TRUE(eventually([&] {
        const auto r = startGameOn(attacker, s.port());
        return r && r->status == 200;
    }));
}

TEST(HttpServer, AGameThatEndsGivesItsPlaceBack) {
    GameConfig games = Running::stepGames();
    games.flight.startY = 15; // falls onto the ground within a few requests
    Running s(games, limitedServer(0, 1, 0, 1));
    Loopback c(s.port(), 0, "127.0.0.2");
    const auto first = startGameOn(c, s.port());
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200);
    const auto second = startGameOn(c, s.port());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 429);
    const std::string id = firstLine(first->body);
    for (int i = 0; i < 400; ++i) {
        ASSERT_TRUE(c.send(clientRequest(stav(id), s.port(), cookiePair(*first))));
        const auto r = c.readReply();
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200);
        if (r->body.starts_with("Krach!") || r->body.starts_with("Zdar!"))
            break;
    }
    const auto third = startGameOn(c, s.port());
    ASSERT_TRUE(third);
    EXPECT_EQ(third->status, 200);
}

// A game played by two connections in turn, as a balancer or a pool of connections plays it,
// keeps its place among its address' live games all along: each of its requests may come on
// another connection, and the place is refreshed well within the games' idle time.
TEST(HttpServer, AGamePlayedOverTwoConnectionsInTurnStaysCounted) {
    GameConfig games = Running::stepGames();
    games.idleTimeoutNs = 600'000'000;
    Running s(games, limitedServer(0, 1, 0, 1));
    const AddressBytes from = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 2};
    Loopback a(s.port(), 0, "127.0.0.2");
    Loopback b(s.port(), 0, "127.0.0.2");
    const auto start = startGameOn(a, s.port());
    ASSERT_TRUE(start);
    ASSERT_EQ(start->status, 200);
    const std::string id = firstLine(start->body);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1600);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        Loopback& c = i % 2 ? b : a;
        ASSERT_TRUE(c.send(clientRequest(stav(id), s.port(), cookiePair(*start))));
        const auto r = c.readReply();
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200);
        ASSERT_EQ(firstLine(r->body), id) << r->body;
        ASSERT_EQ(s.server().limits().liveGames(clientAddress(from)), 1u) << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto second = startGameOn(b, s.port());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 429);
}

TEST(HttpServer, AnAddressStartingGamesTooFastIsAnswered429AndOthersAreNot) {
    Running s(Running::stepGames(), limitedServer(0, 0, 0.5, 2)); // one every 2 s, 2 at once
    Loopback attacker(s.port(), 0, "127.0.0.2");
    for (int i = 0; i < 2; ++i) {
        const auto r = startGameOn(attacker, s.port());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }
    for (int i = 0; i < 5; ++i) {
        const auto r = startGameOn(attacker, s.port());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 429);
        // The window's failure report shows the status line as it came.
        EXPECT_TRUE(r->head.starts_with("HTTP/1.1 429 Too Many Requests\r\n")) << r->head;
        EXPECT_EQ(r->body, "too many new games from this address at once: wait a moment\r\n");
        const int retry = std::atoi(r->header("Retry-After").c_str());
        EXPECT_GE(retry, 1);
        EXPECT_LE(retry, 2);
    }
    Loopback other(s.port(), 0, "127.0.0.3");
    for (int i = 0; i < 2; ++i) {
        const auto r = startGameOn(other, s.port());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }
    EXPECT_EQ(*s.games().liveGames(), 4u);
    EXPECT_EQ(linesWith(s.log(), "limit: 127.0.0.2 is past its 0.5 new games a second"), 1u);
}

TEST(HttpServer, ConnectionsPastAnAddressLimitAreAnswered503AndClosedWithoutAReset) {
    Running s(Running::stepGames(), limitedServer(3, 0, 0, 1));
    std::vector<std::unique_ptr<Loopback>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<Loopback>(s.port(), 0, "127.0.0.2"));
        ASSERT_TRUE(startGameOn(*held.back(), s.port())); // counted before the next comes
    }
    for (int i = 0; i < 3; ++i) {
        Loopback over(s.port(), 0, "127.0.0.2");
        // Its request is sent before the answer comes: still no reset.
        ASSERT_TRUE(over.send(clientRequest("/start", s.port())));
        const auto r = over.readReply();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 503);
        EXPECT_EQ(r->body, "too many connections from this address\r\n");
        EXPECT_EQ(r->header("Connection"), "close");
        EXPECT_FALSE(r->header("Retry-After").empty());
        EXPECT_TRUE(over.closedWithin(3000));
        EXPECT_FALSE(over.wasReset());
    }
    Loopback other(s.port(), 0, "127.0.0.3");
    const auto r = startGameOn(other, s.port());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    held.pop_back();
    ASSERT_TRUE(eventually([&] {
        Loopback again(s.port(), 0, "127.0.0.2");
        const auto a = startGameOn(again, s.port());
        return a && a->status == 200;
    }));
    EXPECT_EQ(linesWith(s.log(), "limit: 127.0.0.2 is past its 3 open connections"), 1u);
}

// Past three quarters of the connections, the ones that have sent no whole request for a while
// go first; below that, they keep their whole time.
TEST(HttpServer, ABusyServerClosesConnectionsThatSendNoRequestFirst) {
    ServerConfig cfg = limitedServer(0, 0, 0, 1);
    cfg.maxConnections = 8;
    cfg.threads =
        1; // one look at them all: with two, the second may find the server no longer busy
    cfg.connTimeoutNs = 4'000'000'000; // looked at every second
    cfg.busyRequestTimeoutNs = 300'000'000;
    Running s(Running::stepGames(), cfg);
    std::vector<std::unique_ptr<Loopback>> idle;
    for (int i = 0; i < 6; ++i)
        idle.push_back(std::make_unique<Loopback>(s.port(), 0, "127.0.0.2"));
    ASSERT_TRUE(eventually([&] { return s.server().connections() == 6; }));
    EXPECT_FALSE(idle[0]->closedWithin(1500)); // 6 of 8: not busy
    Loopback player(s.port(), 0, "127.0.0.3");
    const auto game = startGameOn(player, s.port());
    ASSERT_TRUE(game);
    const std::string id = firstLine(game->body);
    // 7 of 8: the idle ones go, the one that plays stays.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(player.send(clientRequest(stav(id), s.port(), cookiePair(*game))));
        const auto r = player.readReply();
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (auto& c : idle)
        EXPECT_TRUE(c->closedWithin(100));
    EXPECT_EQ(s.server().connections(), 1u);
}

// The PROXY protocol's header from the balancer's address gives the client's address for the
// limits; a connection from there without one is refused, and one from elsewhere cannot claim
// an address.
std::string proxiedFrom(unsigned char lastByte) {
    std::string h("\r\n\r\n\0\r\nQUIT\n\x21\x11\x00\x0c", 16);
    h += std::string("\xc0\x00\x02", 3) + static_cast<char>(lastByte); // 192.0.2.N
    h += std::string("\x7f\x00\x00\x01\x30\x39\x1f\x40", 8);
    return h;
}

TEST(HttpServer, ThroughABalancerTheLimitsCountEachClientBehindIt) {
    ServerConfig cfg = limitedServer(2, 0, 0, 1);
    cfg.proxyFrom = *AddressRanges::parse("127.0.0.5");
    Running s(Running::stepGames(), cfg);
    std::vector<std::unique_ptr<Loopback>> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(std::make_unique<Loopback>(s.port(), 0, "127.0.0.5"));
        ASSERT_TRUE(held.back()->send(proxiedFrom(7) + clientRequest("/start", s.port())));
        const auto r = held.back()->readReply();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }
    Loopback third(s.port(), 0, "127.0.0.5");
    ASSERT_TRUE(third.send(proxiedFrom(7) + clientRequest("/start", s.port())));
    auto r = third.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    EXPECT_EQ(linesWith(s.log(), "limit: 192.0.2.7 is past its 2 open connections"), 1u);

    // Another client behind the balancer, in pieces; and the balancer's own health check.
    Loopback other(s.port(), 0, "127.0.0.5");
    const std::string bytes = proxiedFrom(8) + clientRequest("/start", s.port());
    ASSERT_TRUE(other.send(bytes.substr(0, 10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(other.send(bytes.substr(10)));
    r = other.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    Loopback check(s.port(), 0, "127.0.0.5");
    ASSERT_TRUE(check.send(std::string("\r\n\r\n\0\r\nQUIT\n\x20\x00\x00\x00", 16) +
                           clientRequest("/healthz", s.port())));
    r = check.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);

    Loopback bare(s.port(), 0, "127.0.0.5");
    ASSERT_TRUE(bare.send(clientRequest("/start", s.port())));
    r = bare.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_TRUE(bare.closedWithin(3000));

    Loopback outsider(s.port(), 0, "127.0.0.6");
    ASSERT_TRUE(outsider.send(proxiedFrom(9) + clientRequest("/start", s.port())));
    r = outsider.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_EQ(*s.games().liveGames(), 3u);
}

// A folder of the test's own for socket files, removed at the end.
class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/orbelin-unix-XXXXXX";
        if (::mkdtemp(name))
            path_ = name;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A unix socket bound at path, listening or not, as a program that ended without removing it
// leaves one; closed with the object (the file stays).
class BoundUnixSocket {
public:
    BoundUnixSocket(const std::string& path, bool listening) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        path.copy(addr.sun_path, sizeof addr.sun_path - 1);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                 (!listening || ::listen(fd_, 4) == 0);
    }
    ~BoundUnixSocket() { close(); }
    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    bool bound() const { return bound_; }

private:
    int fd_ = -1;
    bool bound_ = false;
};

ServerConfig onUnixSocket(const std::string& path, ServerConfig cfg = quickServer()) {
    cfg.unixPath = path;
    return cfg;
}

// A game over the unix socket, from open to its end; the socket file is the server's user's
// alone, a peer there is this machine's own (it reads /metrics, as loopback does), and the file
// goes with the server.
TEST(HttpServer, OnAUnixSocketAGameIsPlayedToItsEnd) {
    TempDir dir;
    const std::string path = dir / "server.sock";
    {
        Running s(Running::stepGames(), onUnixSocket(path));
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        Loopback c(path);
        ASSERT_TRUE(c.connected());
        const auto started = startGameOn(c, s.port());
        ASSERT_TRUE(started);
        ASSERT_EQ(started->status, 200);
        const std::string id = firstLine(started->body);
        const std::string cookie = cookiePair(*started);
        std::string last;
        ASSERT_NO_FATAL_FAILURE(playToTheEnd(c, s.port(), id, cookie, last));
        EXPECT_EQ(last, "Krach!");
        ASSERT_TRUE(c.send(clientRequest("/metrics", s.port())));
        const auto metrics = c.readReply();
        ASSERT_TRUE(metrics);
        EXPECT_EQ(metrics->status, 200);

        Loopback tcp(s.port()); // the TCP port as well
        ASSERT_TRUE(startGameOn(tcp, s.port()));
    }
    struct stat st {};
    EXPECT_NE(::lstat(path.c_str(), &st), 0) << "the socket file outlived its server";
}

// With proxyOnUnix a connection on the unix socket begins with the balancer's PROXY header: the
// limits and /metrics go by the client's address it names, the balancer's health check (LOCAL)
// is this machine's own, and a connection without a header is refused.
TEST(HttpServer, OnAUnixSocketThePROXYHeaderNamesTheClient) {
    TempDir dir;
    const std::string path = dir / "server.sock";
    ServerConfig cfg = onUnixSocket(path, limitedServer(1, 0, 0, 1));
    cfg.proxyOnUnix = true;
    Running s(Running::stepGames(), cfg);
    Loopback first(path);
    ASSERT_TRUE(first.send(proxiedFrom(7) + clientRequest("/start", s.port())));
    auto r = first.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    Loopback second(path);
    ASSERT_TRUE(second.send(proxiedFrom(7) + clientRequest("/start", s.port())));
    r = second.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    EXPECT_EQ(linesWith(s.log(), "limit: 192.0.2.7 is past its 1 open connections"), 1u);

    Loopback other(path);
    ASSERT_TRUE(other.send(proxiedFrom(8) + clientRequest("/metrics", s.port())));
    r = other.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403) << "a player behind the balancer read /metrics";
    Loopback check(path);
    ASSERT_TRUE(check.send(std::string("\r\n\r\n\0\r\nQUIT\n\x20\x00\x00\x00", 16) +
                           clientRequest("/metrics", s.port())));
    r = check.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);

    Loopback bare(path);
    ASSERT_TRUE(bare.send(clientRequest("/start", s.port())));
    r = bare.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_TRUE(bare.closedWithin(3000));
}

// What may already be at the path: a socket file a server that ended left (replaced), or one
// some program still listens on, a plain file or a folder (each refused, and left as it is).
TEST(HttpServer, AUnixSocketFileLeftBehindIsReplacedAndAnythingElseRefused) {
    TempDir dir;
    const std::string stale = dir / "stale.sock";
    {
        BoundUnixSocket left(stale, true);
        ASSERT_TRUE(left.bound());
    }
    {
        Running s(Running::stepGames(), onUnixSocket(stale));
        Loopback c(stale);
        ASSERT_TRUE(c.send(clientRequest("/healthz", s.port())));
        const auto r = c.readReply();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }

    const std::string live = dir / "live.sock";
    BoundUnixSocket listening(live, true);
    ASSERT_TRUE(listening.bound());
    const std::string file = dir / "file";
    std::ofstream(file) << "keep me\n";
    const std::string folder = dir / "folder";
    std::filesystem::create_directory(folder);
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {live, "cannot listen on the unix socket " + live + ": another program listens there"},
        {file, "cannot listen on the unix socket " + file +
                   ": it exists and is not a socket (left as it is)"},
        {folder, "cannot listen on the unix socket " + folder +
                     ": it exists and is not a socket (left as it is)"},
    };
    for (const Case& c : cases) {
        GameService games(Running::stepGames(), nullptr);
        Server server(onUnixSocket(c.path), games, nullptr);
        try {
            server.start();
            ADD_FAILURE() << c.path << " was taken";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    struct stat st {};
    EXPECT_TRUE(::lstat(live.c_str(), &st) == 0 && S_ISSOCK(st.st_mode));
    std::ifstream kept(file);
    std::string line;
    EXPECT_TRUE(std::getline(kept, line) && line == "keep me");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

} // namespace
} // namespace orbelin::server
