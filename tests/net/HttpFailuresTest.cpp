// Failures before or instead of a reply: nothing listening, connecting or answering never
// ending, names that cannot be found; and the window's thread is never held meanwhile.
#include "FetchHelper.h"

#include "game/http/HttpFailureTexts.h"
#include "game/http/HttpLimits.h"
#include "net/SocketErrors.h"
#include "tests/support/ScriptedServer.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace orbelin::net::testing {
namespace {

using orbelin::test::RefusingPort;
using orbelin::test::reply;
using orbelin::test::Script;
using orbelin::test::ScriptedServer;
using orbelin::test::UnansweredConnectPort;

// Ticks every 10 ms while a request runs, and remembers the longest gap between two ticks.
class Ticker {
public:
    Ticker() {
        timer_.setInterval(10);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longestGap_ = std::max(longestGap_, sinceLast_.restart());
            ++ticks_;
        });
        sinceLast_.start();
        timer_.start();
    }
    qint64 longestGapMs() const { return std::max(longestGap_, sinceLast_.elapsed()); }
    int ticks() const { return ticks_; }

private:
    QTimer timer_;
    QElapsedTimer sinceLast_;
    qint64 longestGap_ = 0;
    int ticks_ = 0;
};

TEST(SocketFailures, NothingListeningIsConnectionRefused) {
    RefusingPort port;
    HttpConnection connection;
    const HttpResult r = fetch(connection, url(port.port()));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Socket Error # 10061\r\nConnection refused.");
    EXPECT_EQ(connection.connectionsOpened(), 0);
}

TEST(SocketFailures, ConnectingThatNeverCompletesTimesOutWithoutHoldingTheLoop) {
    UnansweredConnectPort port;
    HttpConnection connection;
    Ticker ticker;
    QElapsedTimer clock;
    clock.start();
    const HttpResult r = fetch(connection, url(port.port()));
    EXPECT_EQ(r.text, "Socket Error # 10060\r\nConnection timed out.");
    EXPECT_GE(clock.elapsed(), http::kConnectLimit.count() - 100);
    EXPECT_LT(ticker.longestGapMs(), 1000);
}

// The server takes the connection and the request and never answers: "Read Timeout" after the
// read bound, and the event loop keeps running all the while.
TEST(SocketFailures, ServerThatNeverAnswersTimesOutWithoutHoldingTheLoop) {
    ScriptedServer server;
    server.answer(Script());
    server.answerOthers(reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    HttpConnection connection;
    Ticker ticker;
    QElapsedTimer clock;
    clock.start();
    const HttpResult r = fetch(connection, url(server.port()));
    const qint64 elapsed = clock.elapsed();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Read Timeout");
    EXPECT_GE(elapsed, http::kReadWaitLimit.count() - 100);
    EXPECT_LT(ticker.longestGapMs(), 1000);
    EXPECT_GT(ticker.ticks(), 50);
    // The connection that timed out is given up; the next request makes a new one.
    EXPECT_TRUE(fetch(connection, url(server.port())).ok);
    EXPECT_EQ(server.connections(), 2);
}

// Each wait has its own bound: a reply that keeps trickling in slower than the whole bound but
// faster than the bound per wait arrives.
TEST(SocketFailures, ReadBoundIsPerWait) {
    ScriptedServer server;
    Script slow;
    slow.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n");
    for (const char* piece : {"a", "b"})
        slow.pause(http::kReadWaitLimit * 3 / 5).send(piece);
    server.answer(slow);
    HttpConnection connection;
    const HttpResult r = fetch(connection, url(server.port()));
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, "ab");
}

// Names other than "localhost" are looked up: one from the local hosts file when there is one,
// so that nothing leaves the machine.
TEST(HostLookup, NameFromTheHostsFileIsLookedUp) {
    QFile hosts("/etc/hosts");
    std::string name;
    if (hosts.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : hosts.readAll().split('\n')) {
            const QList<QByteArray> words = line.simplified().split(' ');
            if (words.size() >= 2 && words[0] == "127.0.0.1")
                for (qsizetype i = 1; i < words.size() && name.empty(); ++i)
                    if (words[i].toLower() != "localhost" && !words[i].startsWith('#'))
                        name = words[i].toStdString();
        }
    }
    if (name.empty())
        GTEST_SKIP() << "no name other than localhost for 127.0.0.1 in /etc/hosts";
    ScriptedServer server;
    server.answerOthers(reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    HttpConnection connection;
    EXPECT_EQ(fetch(connection, url(server.port(), "/start", name)).text, "ok");
    EXPECT_EQ(fetch(connection, url(server.port(), "/start", name)).text, "ok");
    EXPECT_EQ(server.connections(), 1);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_NE(server.requests()[0].bytes.find("\r\nHost: " + name + ":"), std::string::npos);
}

// A name that cannot be a host name is refused by the resolver's front end, without asking a
// name server: the host-not-found failure, and no connection.
TEST(HostLookup, NameThatCannotBeFoundIsHostNotFound) {
    ScriptedServer server;
    HttpConnection connection;
    const HttpResult r = fetch(connection, url(server.port(), "/start", "no..such"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Socket Error # 11001\r\nHost not found.");
    EXPECT_EQ(server.connections(), 0);
}

TEST(SocketErrorTexts, KnownErrorsHaveTheirNumbersOthersTheSystemsOwn) {
    EXPECT_EQ(socketErrorFromErrno(ECONNREFUSED), "Socket Error # 10061\r\nConnection refused.");
    EXPECT_EQ(socketErrorFromErrno(ETIMEDOUT), "Socket Error # 10060\r\nConnection timed out.");
    EXPECT_EQ(socketErrorFromErrno(ECONNRESET),
              "Socket Error # 10054\r\nConnection reset by peer.");
    EXPECT_EQ(http::hostNotFoundText(), "Socket Error # 11001\r\nHost not found.");
    EXPECT_EQ(socketErrorFromErrno(EHOSTUNREACH), "Socket Error # " + std::to_string(EHOSTUNREACH) +
                                                      "\r\n" + std::strerror(EHOSTUNREACH));
}

} // namespace
} // namespace orbelin::net::testing
