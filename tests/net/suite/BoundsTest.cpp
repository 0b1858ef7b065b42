// Whatever the server does, a request ends within its deadline with a failure text that says
// something, the client's memory stays bounded, and the next request works: endless header
// lines, endless interim replies, a reply trickled one byte every 3 s, a NUL status line.
#include "tests/net/suite/DriverSuite.h"

#include "game/http/HttpFailureTexts.h"
#include "game/http/HttpLimits.h"
#include "tests/support/ScriptedServer.h"

#include <gtest/gtest.h>

namespace orbelin::net::testing {
namespace {

using orbelin::test::reply;
using orbelin::test::Script;
using orbelin::test::ScriptedServer;

const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

struct BoundCase {
    const char* name;
    Script script;
    std::string text;
    bool runsToTheDeadline; // else it fails as soon as the bound is crossed
};

void PrintTo(const BoundCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<BoundCase> boundCases() {
    return {
        {"EndlessHeaderLines",
         reply("HTTP/1.1 200 OK\r\n").repeat("X-Filler: " + std::string(1000, 'f') + "\r\n"),
         http::headTooLargeText(), false},
        {"EndlessContinue", Script().repeat("HTTP/1.1 100 Continue\r\n\r\n"),
         http::tooManyInterimRepliesText(), false},
        {"OneByteEvery3Seconds", Script().sendInPieces(kOk, 1, std::chrono::milliseconds(3000)),
         "Read Timeout", true},
        {"NulStatusLine",
         reply(std::string("\0HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 42)),
         "Not an HTTP/1.x reply: \"\\x00HTTP/1.1 200 OK\"", false},
    };
}

class DriverBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(DriverBounds, EndTheRequestWithinTheDeadlineAndTheNextOneWorks) {
    const BoundCase& c = GetParam();
    ScriptedServer server;
    server.answer(c.script);
    server.answerOthers(reply(kOk));
    const auto connection = makeDriver();
    const long memoryBefore = residentKiB();
    const Clock::time_point start = Clock::now();

    const HttpResult r = fetch(*connection, url(server.port()));
    const long long elapsed = msSince(start);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.text.empty());
    EXPECT_EQ(r.text, c.text);
    EXPECT_LT(elapsed, http::kReplyDeadline.count() + 1500);
    if (c.runsToTheDeadline)
        EXPECT_GE(elapsed, http::kReplyDeadline.count() - 100);
    else
        EXPECT_LT(elapsed, 3000);
    // What the server kept sending was not kept.
    EXPECT_LT(residentKiB() - memoryBefore, 64 * 1024);

    const HttpResult next = fetch(*connection, url(server.port()));
    EXPECT_TRUE(next.ok) << next.text;
    EXPECT_EQ(next.text, "ok");
    EXPECT_EQ(server.connections(), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, DriverBounds, ::testing::ValuesIn(boundCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orbelin::net::testing
