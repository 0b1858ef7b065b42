// The bot program against a scripted loopback server: the requests it sends, in order, and what
// it reports; and its usage errors.
#include "tests/bot/BotRun.h"
#include "tests/support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbelin::testing {
namespace {

using test::ScriptedServer;

std::string okReply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::vector<std::string> targets(const ScriptedServer& server) {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) {
        const auto first = r.bytes.find(' ');
        const auto second = r.bytes.find(' ', first + 1);
        out.push_back(r.bytes.substr(first + 1, second - first - 1));
    }
    return out;
}

RunResult runBot(const ScriptedServer& server, QStringList args) {
    args << "--port" << QString::number(server.port());
    return runProgram(ORBELIN_BOT_PROGRAM, args);
}

const std::string kStart = "17\r\n100.5 180\r\n0.5 -1.75\r\n100\r\n40 80";
const std::string kState = "17\r\n100.5 179.9\r\n0.5 -1.8\r\n99.5";

TEST(BotProgramTest, AShortGameEndingInZdar) {
    ScriptedServer server;
    server.answer(test::reply(okReply(kStart)));
    server.answer(test::reply(okReply(kState)));
    server.answer(test::reply(okReply(kState)));
    server.answer(test::reply(okReply("Zdar!\r\nlanded at 1.20 down and 0.10 across")));
    server.answerOthers(test::Script().close());
    const RunResult r = runBot(server, {"--keys", "1,0,1", "--interval", "0", "--json"});
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string stav = "/stav?id=17&nahoru=1&doleva=0&doprava=1";
    EXPECT_EQ(targets(server), (std::vector<std::string>{"/start", stav, stav, stav}));
    EXPECT_EQ(server.connections(), 1) << "one connection kept open for the whole game";
    const std::string head = R"({"id": 17, "outcome": "Zdar!", )"
                             R"("reason": "landed at 1.20 down and 0.10 across", )"
                             R"("ticks": 4, "failure_count": 0, "failures": [], "latency_us": )";
    EXPECT_EQ(r.out.substr(0, head.size()), head) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

TEST(BotProgramTest, AGameEndingInKrachOnTheTimersRhythm) {
    ScriptedServer server;
    server.answer(test::reply(okReply(kStart)));
    server.answer(test::reply(okReply(kState)));
    server.answer(test::reply(okReply("Krach!\r\ntouched down at 9.00 down, limit 2.00")));
    server.answerOthers(test::Script().close());
    const RunResult r = runBot(server, {"--interval", "20", "--json"});
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string stav = "/stav?id=17&nahoru=0&doleva=0&doprava=0";
    EXPECT_EQ(targets(server), (std::vector<std::string>{"/start", stav, stav}));
    EXPECT_NE(r.out.find(R"("outcome": "Krach!", "reason": "touched down at 9.00 down, limit )"
                         R"(2.00", "ticks": 3, "failure_count": 0)"),
              std::string::npos)
        << r.out;
}

TEST(BotProgramTest, AFailedStartIsSentAgainNeverAStateRequest) {
    ScriptedServer server;
    server.answer(
        test::reply("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 9\r\n\r\ntoo many\n"));
    server.answer(test::reply(okReply("x\r\n1 2\r\n3 4\r\n5\r\n6 7")));
    server.answer(test::reply(okReply(kStart)));
    server.answer(test::reply(okReply("Zdar!")));
    server.answerOthers(test::Script().close());
    const RunResult r = runBot(server, {"--interval", "0", "--json", "--keys", "0,1,0"});
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(targets(server),
              (std::vector<std::string>{"/start", "/start", "/start",
                                        "/stav?id=17&nahoru=0&doleva=1&doprava=0"}));
    EXPECT_NE(r.out.find(R"("outcome": "Zdar!", "ticks": 4, "failure_count": 2, "failures": )"
                         R"(["HTTP/1.1 503 Service Unavailable.", "'x' is not a valid integer )"
                         R"(value."])"),
              std::string::npos)
        << r.out;
}

TEST(BotProgramTest, AGameThatDoesNotEndWithinItsTicksFails) {
    ScriptedServer server;
    server.answer(test::reply(okReply(kStart)));
    server.answerOthers(test::reply(okReply(kState)));
    const RunResult r = runBot(server, {"--interval", "0", "--ticks", "5", "--games", "2"});
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(server.requests().size(), 10u) << "5 requests for each of the 2 games";
    EXPECT_EQ(server.connections(), 2);
    EXPECT_NE(r.out.find("2 games: 0 landed (Zdar!), 0 crashed (Krach!), 0 lost, 2 not ended"),
              std::string::npos)
        << r.out;
}

TEST(BotProgramTest, UsageErrorsExitWithTwoAndSayWhy) {
    struct Row {
        QStringList args;
        const char* says;
    };
    const Row rows[] = {
        {{"--games", "0"}, "--games: '0' is not a number from 1 to 10000"},
        {{"--keys", "1,2,0"}, "--keys: '1,2,0' is not three flags like 1,0,1"},
        {{"--keys", "1,0,1", "--autopilot"}, "--keys and --autopilot cannot be used together"},
        {{"--port", "80a"}, "--port: '80a' is not an integer"},
        {{"--port", "0"}, "--port: '0' is outside 1 to 65535"},
        {{"--port", "65536"}, "--port: '65536' is outside 1 to 65535"},
        {{"--port", "-8000"}, "--port: '-8000' is outside 1 to 65535"},
        {{"--interval", "-1"}, "--interval: '-1' is not a number of milliseconds"},
        {{"--ticks"}, "option --ticks needs a value"},
        {{"--json=1"}, "option --json takes no value"},
        {{"--fast"}, "unknown argument '--fast'"},
    };
    for (const Row& row : rows) {
        const RunResult r = runProgram(ORBELIN_BOT_PROGRAM, row.args, 30000);
        SCOPED_TRACE(row.says);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(std::string("orbelin-bot: ") + row.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    const RunResult help = runProgram(ORBELIN_BOT_PROGRAM, {"--help"}, 30000);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: orbelin-bot"), std::string::npos);
}

} // namespace
} // namespace orbelin::testing
