// The bot program against a scripted loopback server: the requests it sends, in order, and what
// it reports; and its usage errors.
#include "tests/bot/BotRun.h"
#include "tests/support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <chrono>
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
    server.answer(test::reply(
        "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 0\r\nContent-Length: 0\r\n\r\n"));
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
                         R"(["HTTP/1.1 503 Service Unavailable.", )"
                         R"("HTTP/1.1 429 Too Many Requests."])"),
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
    EXPECT_NE(
        r.out.find("2 games: 0 landed (Zdar!), 0 crashed (Krach!), 0 lost, 0 failed, 2 not ended"),
        std::string::npos)
        << r.out;
    // And why: the games ran out of requests, which --interval 0 does on a real-time server.
    EXPECT_NE(r.out.find("\n  2 games did not end: each sent its 5 requests (--ticks) before the "
                         "server ended it\n  With --interval 0 a server on its real-time clock "
                         "moves a game on only by the time between requests: run it with --clock "
                         "step, or keep --interval 50\n"),
              std::string::npos)
        << r.out;
}

// Only what waiting may mend is tried again: a server that answers, but not as a game server,
// fails the game at its first try, and the report says so.
TEST(BotProgramTest, AServerThatIsNoGameServerFailsTheGameAtOnce) {
    for (const char* reply : {"HTTP/1.0 404 File not found\r\nContent-Length: 0\r\n\r\n",
                              "HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\n<html></html>\r\n"}) {
        SCOPED_TRACE(reply);
        ScriptedServer server;
        server.answerOthers(test::reply(reply));
        const RunResult r = runBot(server, {"--interval", "0", "--json"});
        ASSERT_TRUE(r.finished) << r.err;
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(targets(server), std::vector<std::string>{"/start"});
        const std::string what = reply[9] == '4' ? "404 for /start"
                                                 : "'<html></html>' is not a valid integer value "
                                                   "for /start";
        EXPECT_NE(r.out.find(R"("outcome": "failed", "ticks": 1, "failure_count": 1, )"
                             R"("failures": ["localhost:)" +
                             std::to_string(server.port()) +
                             " answers, but is not an Orbelin game server (" + what + ").\"]"),
                  std::string::npos)
            << r.out;
    }
}

// A state request answered 403: another client with the game's cookies took the server's game
// over, and this one is lost at once.
TEST(BotProgramTest, AForbiddenStateRequestLosesTheGame) {
    ScriptedServer server;
    server.answer(test::reply(okReply(kStart)));
    server.answer(test::reply(okReply(kState)));
    server.answer(test::reply("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"));
    server.answerOthers(test::reply(okReply(kState)));
    const RunResult r = runBot(server, {"--interval", "0", "--json"});
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(targets(server).size(), 3u);
    EXPECT_NE(r.out.find(R"("outcome": "lost", "ticks": 3, "failure_count": 1, )"
                         R"("failures": ["HTTP/1.1 403 Forbidden."])"),
              std::string::npos)
        << r.out;
}

// The window's rule for a failing start: sent again 50 ms after the try that failed, then twice as
// long after each further failure. The bot waits so on its eager timer and on its own rhythm
// alike, and a game whose start failed --start-tries times in a row ends as failed, with no try
// beyond those. Each refusal comes late: 30 ms, so that at --interval 20 a tick falls due while
// the try is out; 120 ms, so that the next try is due the moment the last allowed one fails.
TEST(BotProgramTest, AFailingStartWaitsLongerEachTimeThenTheGameFails) {
    struct Row {
        const char* interval;
        int lateMs;
        int tries;
    };
    for (const Row& row : {Row{"0", 30, 5}, Row{"20", 30, 5}, Row{"0", 120, 2}, Row{"20", 120, 2},
                           Row{"20", 120, 1}}) {
        SCOPED_TRACE(std::string("--interval ") + row.interval + ", refused after " +
                     std::to_string(row.lateMs) + " ms, --start-tries " +
                     std::to_string(row.tries));
        ScriptedServer server;
        server.answerOthers(
            test::Script()
                .pause(std::chrono::milliseconds(row.lateMs))
                .send("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 9\r\n\r\ntoo many\n"));
        const RunResult r = runBot(server, {"--interval", row.interval, "--start-tries",
                                            QString::number(row.tries), "--json"});
        ASSERT_TRUE(r.finished) << r.err;
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const auto tries = static_cast<std::size_t>(row.tries);
        EXPECT_EQ(targets(server), std::vector<std::string>(tries, "/start"));
        const std::string counts = R"("outcome": "failed", "ticks": )" + std::to_string(row.tries) +
                                   R"(, "failure_count": )" + std::to_string(row.tries);
        EXPECT_NE(r.out.find(counts), std::string::npos) << r.out;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), tries);
        for (std::size_t i = 1; i < requests.size(); ++i) {
            const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(
                requests[i].at - requests[i - 1].at);
            const int wait = 50 << (i - 1); // 50, 100, 200, 400 ms
            // A timer never fires early; a few milliseconds for the clocks of two threads.
            EXPECT_GE(gap.count(), wait - 5) << "before try " << i + 1;
        }
    }
}

TEST(BotProgramTest, APortWhereNothingListensEndsTheRunAsFailed) {
    const test::RefusingPort port;
    const RunResult r = runProgram(ORBELIN_BOT_PROGRAM, {"--port", QString::number(port.port()),
                                                         "--interval", "0", "--start-tries", "3"});
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find("1 game: 0 landed (Zdar!), 0 crashed (Krach!), 0 lost, 1 failed, "
                         "0 not ended\n3 requests, 3 failures"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n  3 x Socket Error # 10061 Connection refused.\n"), std::string::npos)
        << r.out;
}

// On a terminal the progress line shows each failure as it comes, long before the quiet second
// that a run without failures waits; it is cleared before the summary.
TEST(BotProgramTest, TheProgressLineShowsFailuresAsTheyCome) {
    const test::RefusingPort port;
    const RunResult r = runOnTerminal(
        ORBELIN_BOT_PROGRAM, {"--port", std::to_string(port.port()), "--start-tries", "3"});
    ASSERT_TRUE(r.finished) << r.out;
    EXPECT_EQ(r.exitCode, 1) << r.out;
    const std::string first = "0/1 games ended (0 Zdar!, 0 Krach!, 0 lost, 0 failed), 1 requests, "
                              "1 failures; last: Socket Error # 10061 Connection refused.\033[K";
    const std::size_t line = r.out.find(first);
    ASSERT_NE(line, std::string::npos) << r.out;
    EXPECT_EQ(r.out.rfind('\r', line), r.out.rfind("\r0.", line)) << "a line of its own";
    const std::size_t summary = r.out.find("1 game: ");
    ASSERT_NE(summary, std::string::npos) << r.out;
    EXPECT_LT(line, summary);
    EXPECT_NE(r.out.substr(line, summary - line).find("\r\033[K"), std::string::npos)
        << "the line is cleared before the summary";
}

// On a terminal narrower than the line, each drawing of it is cut to one column less than the
// width, so that it never wraps: a wrapped line's first rows would stay on the screen, one more
// at each drawing.
TEST(BotProgramTest, TheProgressLineKeepsToTheTerminalsWidth) {
    const test::RefusingPort port;
    const RunResult r = runOnTerminal(
        ORBELIN_BOT_PROGRAM,
        {"--port", std::to_string(port.port()), "--games", "5", "--start-tries", "4"}, 120000, 80);
    ASSERT_TRUE(r.finished) << r.out;
    std::size_t drawn = 0;
    for (std::size_t at = r.out.find('\r'); at != std::string::npos; at = r.out.find('\r', at)) {
        const std::size_t end = r.out.find("\033[K", ++at);
        if (end == std::string::npos || end == at)
            continue;
        const std::string line = r.out.substr(at, end - at);
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_LE(line.size(), 79u) << line;
        EXPECT_NE(line.find(" s: 0/5 games ended (0 Zdar!, "), std::string::npos) << line;
        ++drawn;
    }
    EXPECT_GT(drawn, 0u) << r.out;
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
        {{"--interval", "-1"},
         "--interval: '-1' is not a number of milliseconds from 0 to 3600000"},
        {{"--ticks"}, "option '--ticks' needs a value"},
        // The next word is one of the bot's own options, not the value.
        {{"--host", "--json"}, "option '--host' needs a value"},
        {{"--games", "--autopilot", "--json"}, "option '--games' needs a value"},
        {{"--json=1"}, "option '--json' takes no value"},
        {{"--fast"}, "unknown option '--fast'"},
        {{"localhost"}, "unexpected argument 'localhost'"},
        {{"--host", ""}, "--host: the host is empty"},
        {{"--host="}, "--host: the host is empty"},
        {{"--start-tries", "0"}, "--start-tries: '0' is not a number from 1 to 1000000"},
    };
    for (const Row& row : rows) {
        const RunResult r = runProgram(ORBELIN_BOT_PROGRAM, row.args, 30000);
        SCOPED_TRACE(row.says);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 2);
        // The error and where to read more, not the whole usage.
        EXPECT_EQ(r.err, std::string("orbelin-bot: ") + row.says + "\nTry 'orbelin-bot --help'.\n");
        EXPECT_TRUE(r.out.empty());
    }
    const RunResult help = runProgram(ORBELIN_BOT_PROGRAM, {"--help"}, 30000);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: orbelin-bot"), std::string::npos);
}

} // namespace
} // namespace orbelin::testing
