// Failures before or instead of a reply: nothing listening, connecting or answering never
// ending, names that cannot be found; and the window's thread is never held meanwhile.
#include "tests/net/suite/DriverSuite.h"

#include "game/http/HttpLimits.h"
#include "tests/support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace orbelin::net::testing {
namespace {

using orbelin::test::RefusingPort;
using orbelin::test::reply;
using orbelin::test::Script;
using orbelin::test::ScriptedServer;
using orbelin::test::UnansweredConnectPort;

TEST(DriverFailures, NothingListeningIsConnectionRefused) {
    RefusingPort port;
    const auto connection = makeDriver();
    const HttpResult r = fetch(*connection, url(port.port()));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Socket Error # 10061\r\nConnection refused.");
    EXPECT_EQ(connection->connectionsOpened(), 0);
}

TEST(DriverFailures, ConnectingThatNeverCompletesTimesOutWithoutHoldingTheLoop) {
    UnansweredConnectPort port;
    const auto connection = makeDriver();
    Ticker ticker;
    const Clock::time_point start = Clock::now();
    const HttpResult r = fetch(*connection, url(port.port()));
    EXPECT_EQ(r.text, "Socket Error # 10060\r\nConnection timed out.");
    EXPECT_GE(msSince(start), http::kConnectLimit.count() - 100);
    EXPECT_LT(ticker.longestGapMs(), 1000);
}

// The server takes the connection and the request and never answers: "Read Timeout" after the
// read bound, and the event loop keeps running all the while.
TEST(DriverFailures, ServerThatNeverAnswersTimesOutWithoutHoldingTheLoop) {
    ScriptedServer server;
    server.answer(Script());
    server.answerOthers(reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    const auto connection = makeDriver();
    Ticker ticker;
    const Clock::time_point start = Clock::now();
    const HttpResult r = fetch(*connection, url(server.port()));
    const long long elapsed = msSince(start);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Read Timeout");
    EXPECT_GE(elapsed, http::kReadWaitLimit.count() - 100);
    EXPECT_LT(ticker.longestGapMs(), 1000);
    EXPECT_GT(ticker.ticks(), 50);
    // The connection that timed out is given up; the next request makes a new one.
    EXPECT_TRUE(fetch(*connection, url(server.port())).ok);
    EXPECT_EQ(server.connections(), 2);
}

// Each wait has its own bound: a reply that keeps trickling in slower than the whole bound but
// faster than the bound per wait arrives.
TEST(DriverFailures, ReadBoundIsPerWait) {
    ScriptedServer server;
    Script slow;
    slow.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n");
    for (const char* piece : {"a", "b"})
        slow.pause(http::kReadWaitLimit * 3 / 5).send(piece);
    server.answer(slow);
    const auto connection = makeDriver();
    const HttpResult r = fetch(*connection, url(server.port()));
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, "ab");
}

// A name other than localhost for 127.0.0.1 in the hosts file, or "" when there is none.
std::string loopbackName() {
    std::ifstream hosts(hostsFile());
    std::string line;
    while (std::getline(hosts, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string address, name;
        if (!(words >> address) || address != "127.0.0.1")
            continue;
        while (words >> name) {
            std::string lower = name;
            for (char& c : lower)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            if (lower != "localhost")
                return name;
        }
    }
    return {};
}

// Names other than "localhost" are looked up: one from the local hosts file when there is one,
// so that nothing leaves the machine.
TEST(DriverLookup, NameFromTheHostsFileIsLookedUp) {
    const std::string name = loopbackName();
    if (name.empty())
        GTEST_SKIP() << "no name other than localhost for 127.0.0.1 in " << hostsFile();
    ScriptedServer server;
    server.answerOthers(reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    const auto connection = makeDriver();
    EXPECT_EQ(fetch(*connection, url(server.port(), "/start", name)).text, "ok");
    EXPECT_EQ(fetch(*connection, url(server.port(), "/start", name)).text, "ok");
    EXPECT_EQ(server.connections(), 1);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_NE(server.requests()[0].bytes.find("\r\nHost: " + name + ":"), std::string::npos);
}

// A name that cannot be a host name is refused by the resolver's front end, without asking a
// name server: the host-not-found failure, and no connection.
TEST(DriverLookup, NameThatCannotBeFoundIsHostNotFound) {
    ScriptedServer server;
    const auto connection = makeDriver();
    const HttpResult r = fetch(*connection, url(server.port(), "/start", "no..such"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Socket Error # 11001\r\nHost not found.");
    EXPECT_EQ(server.connections(), 0);
}

} // namespace
} // namespace orbelin::net::testing
