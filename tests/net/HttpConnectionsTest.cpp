// The kept-open connection: reused while the server allows it, replaced when the server closed
// it meanwhile, closed when the next request goes elsewhere; cookies per host; abandoning.
#include "FetchHelper.h"

#include "tests/support/ScriptedServer.h"

#include <gtest/gtest.h>

namespace orbelin::net::testing {
namespace {

using orbelin::test::reply;
using orbelin::test::Script;
using orbelin::test::ScriptedServer;

const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

TEST(KeptOpenConnection, CarriesManyRequests) {
    ScriptedServer server;
    server.answerOthers(reply(kOk));
    HttpConnection connection;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(fetch(connection, url(server.port())).text, "ok");
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(connection.connectionsOpened(), 1);
}

TEST(KeptOpenConnection, ConnectionCloseOnEveryReplyMeansOneConnectionPerRequest) {
    ScriptedServer server;
    server.answerOthers(
        reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok").close());
    HttpConnection connection;
    for (int i = 0; i < 3; ++i) {
        const HttpResult r = fetch(connection, url(server.port()));
        EXPECT_TRUE(r.ok) << r.text;
        EXPECT_EQ(r.text, "ok");
    }
    EXPECT_EQ(server.connections(), 3);
    ASSERT_EQ(server.requests().size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(server.requests()[i].connection, i);
}

// The server closes the idle connection, and the client hears of it before its next request.
TEST(KeptOpenConnection, ClosedByTheServerWhileIdleIsReplaced) {
    ScriptedServer server;
    server.answer(reply(kOk).close());
    server.answer(reply(kOk));
    HttpConnection connection;
    EXPECT_TRUE(fetch(connection, url(server.port())).ok);
    ASSERT_TRUE(server.waitForClosedConnections(1));
    const HttpResult r = fetch(connection, url(server.port()));
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(server.requests().size(), 2u);
}

// The close crosses the next request: the server takes it but closes (or resets) without a byte
// of reply. The request is sent once more, on a new connection, and nothing fails.
TEST(KeptOpenConnection, ClosedAsTheNextRequestArrivesIsRetriedOnce) {
    for (const bool abortive : {false, true}) {
        SCOPED_TRACE(abortive ? "reset" : "close");
        ScriptedServer server;
        server.answer(reply(kOk));
        server.answer(abortive ? Script().reset() : Script().close());
        server.answer(reply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nagain"));
        HttpConnection connection;
        EXPECT_TRUE(fetch(connection, url(server.port())).ok);
        const HttpResult r = fetch(connection, url(server.port()));
        EXPECT_TRUE(r.ok) << r.text;
        EXPECT_EQ(r.text, "again");
        EXPECT_EQ(server.connections(), 2);
        ASSERT_EQ(server.requests().size(), 3u);
        EXPECT_EQ(server.requests()[1].bytes, server.requests()[2].bytes);
        EXPECT_EQ(server.requests()[2].connection, 1);
    }
}

// Only once: when the new connection is closed without an answer too, that is the failure.
TEST(KeptOpenConnection, RetryIsMadeOnlyOnce) {
    ScriptedServer server;
    server.answer(reply(kOk));
    server.answerOthers(Script().close());
    HttpConnection connection;
    EXPECT_TRUE(fetch(connection, url(server.port())).ok);
    const HttpResult r = fetch(connection, url(server.port()));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Connection Closed Gracefully.");
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(server.connections(), 2);
}

// A reused connection that has already given part of the reply is not retried.
TEST(KeptOpenConnection, NoRetryOnceTheReplyHasBegun) {
    ScriptedServer server;
    server.answer(reply(kOk));
    server.answer(reply("HTTP/1.1 200").close());
    server.answerOthers(reply(kOk));
    HttpConnection connection;
    EXPECT_TRUE(fetch(connection, url(server.port())).ok);
    const HttpResult r = fetch(connection, url(server.port()));
    EXPECT_EQ(r.text, "Connection Closed Gracefully.");
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(KeptOpenConnection, IsClosedWhenTheNextRequestGoesToAnotherPort) {
    ScriptedServer a, b;
    a.answerOthers(reply(kOk));
    b.answerOthers(reply(kOk));
    HttpConnection connection;
    EXPECT_TRUE(fetch(connection, url(a.port())).ok);
    EXPECT_TRUE(fetch(connection, url(b.port())).ok);
    EXPECT_TRUE(a.waitForClosedConnections(1));
    EXPECT_TRUE(fetch(connection, url(a.port())).ok);
    EXPECT_EQ(a.connections(), 2);
    EXPECT_EQ(b.connections(), 1);
    EXPECT_TRUE(b.waitForClosedConnections(1));
}

// "localhost" and "127.0.0.1" reach the same server but are different hosts: for the connection
// and for the cookies.
TEST(KeptOpenConnection, IsClosedWhenTheNextRequestNamesAnotherHost) {
    ScriptedServer server;
    server.answerOthers(reply(kOk));
    HttpConnection connection;
    EXPECT_TRUE(fetch(connection, url(server.port(), "/start", "127.0.0.1")).ok);
    EXPECT_TRUE(fetch(connection, url(server.port(), "/start", "localhost")).ok);
    EXPECT_EQ(server.connections(), 2);
    EXPECT_TRUE(server.waitForClosedConnections(1));
}

TEST(Cookies, AreSentBackOnlyToTheHostThatSetThem) {
    ScriptedServer server;
    server.answer(reply("HTTP/1.1 200 OK\r\nSet-Cookie: sid=abc; Path=/\r\n"
                        "Content-Length: 2\r\n\r\nok"));
    server.answerOthers(reply(kOk));
    HttpConnection connection;
    EXPECT_TRUE(fetch(connection, url(server.port(), "/start")).ok);
    EXPECT_TRUE(fetch(connection, url(server.port(), "/stav?id=1&nahoru=0&doleva=0&doprava=0")).ok);
    EXPECT_TRUE(fetch(connection, url(server.port(), "/start", "localhost")).ok);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].bytes.find("Cookie:"), std::string::npos);
    EXPECT_NE(requests[1].bytes.find("\r\nCookie: sid=abc\r\n\r\n"), std::string::npos)
        << requests[1].bytes;
    EXPECT_EQ(requests[2].bytes.find("Cookie:"), std::string::npos) << requests[2].bytes;
}

TEST(Abandon, DropsTheRequestSilentlyAndClosesItsConnection) {
    ScriptedServer server;
    server.answer(Script()); // never answers
    server.answerOthers(reply(kOk));
    HttpConnection connection;
    int calls = 0;
    connection.get(url(server.port()), [&](const HttpResult&) { ++calls; });
    ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 1; }));
    connection.abandon();
    EXPECT_TRUE(server.waitForClosedConnections(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);

    EXPECT_TRUE(fetch(connection, url(server.port())).ok);
    EXPECT_EQ(calls, 0);
}

TEST(Abandon, DropsAFailureNotYetDelivered) {
    HttpConnection connection;
    int calls = 0;
    connection.get("http://127.0.0.1:99999/start", [&](const HttpResult&) { ++calls; });
    connection.abandon();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

TEST(Done, MayStartTheNextRequestOrDeleteTheConnection) {
    ScriptedServer server;
    server.answerOthers(reply(kOk));
    auto* connection = new HttpConnection;
    QEventLoop loop;
    int calls = 0;
    std::function<void(const HttpResult&)> next = [&](const HttpResult& r) {
        EXPECT_TRUE(r.ok) << r.text;
        if (++calls < 3) {
            connection->get(url(server.port()), next);
        } else {
            delete connection; // from inside its own done
            loop.quit();
        }
    };
    connection->get(url(server.port()), next);
    QTimer::singleShot(30s, &loop, [&loop] { loop.exit(1); });
    EXPECT_EQ(loop.exec(), 0);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(server.connections(), 1);
}

// A failure known before anything is sent still reaches done once, from the event loop (fetch
// checks both), and the connection serves the next request.
TEST(Done, ComesFromTheEventLoopEvenForAFailureKnownAtOnce) {
    ScriptedServer server;
    server.answerOthers(reply(kOk));
    HttpConnection connection;
    const HttpResult r = fetch(connection, "http://127.0.0.1:99999/start");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Port 99999 is outside 1 to 65535");
    EXPECT_EQ(fetch(connection, url(server.port())).text, "ok");
}

} // namespace
} // namespace orbelin::net::testing
