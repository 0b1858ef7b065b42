// The bot against the companion server: fifty autopilot games on its stepped clock (the same seed
// gives the same games), games lost with a server that is killed and restarted, and a run
// stopped by a signal.
#include "tests/bot/BotRun.h"
#include "tests/bot/CompanionServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orbelin::testing {
namespace {

#ifdef ORBELIN_SERVER_PROGRAM

struct GameLine {
    std::string outcome; // as written: "\"Zdar!\"", "\"lost\"", "null", ...
    bool hasReason = false;
    int ticks = 0;
    int failureCount = 0;
};

// The bot's --json lines; a line that is no game report fails the test.
std::vector<GameLine> gameLines(const std::string& out) {
    const QRegularExpression object(
        R"re(^\{"id": -?\d+, "outcome": ("Zdar!"|"Krach!"|"lost"|null), )re"
        R"re(("reason": "[^"]+", )?"ticks": (\d+), "failure_count": (\d+), )re");
    std::vector<GameLine> games;
    for (const QString& l : QString::fromStdString(out).split('\n', Qt::SkipEmptyParts)) {
        const auto m = object.match(l);
        EXPECT_TRUE(m.hasMatch()) << l.toStdString();
        if (m.hasMatch())
            games.push_back({m.captured(1).toStdString(), m.hasCaptured(2), m.captured(3).toInt(),
                             m.captured(4).toInt()});
    }
    return games;
}

TEST(BotServerGamesTest, FiftyAutopilotGamesAllEndAndMostLand) {
    // Fifty games in a row from one address: more than a player starts.
    CompanionServer server({"--clock", "step", "--seed", "1234", "--threads", "2",
                            "--start-rate-per-address", "0", "--max-games-per-address", "0"});
    ASSERT_TRUE(server.listening());
    const RunResult r = runProgram(ORBELIN_BOT_PROGRAM,
                                   {"--port", server.portText(), "--games", "50", "--autopilot",
                                    "--interval", "0", "--ticks", "4000", "--json"},
                                   240000);
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

    int landed = 0, crashed = 0, withReason = 0, failures = 0;
    const std::vector<GameLine> games = gameLines(r.out);
    for (const GameLine& g : games) {
        landed += g.outcome == "\"Zdar!\"";
        crashed += g.outcome == "\"Krach!\"";
        withReason += g.hasReason;
        failures += g.failureCount;
    }
    EXPECT_EQ(games.size(), 50u);
    EXPECT_EQ(landed + crashed, 50);
    EXPECT_EQ(withReason, 50) << "the server says why each game ended";
    EXPECT_GE(landed, 40) << landed << " of 50 landed";
    EXPECT_EQ(failures, 0);
}

// The bot as a child process that the test can signal while it runs.
class BotProcess {
public:
    explicit BotProcess(const QStringList& args) { process_.start(ORBELIN_BOT_PROGRAM, args); }
    ~BotProcess() {
        process_.kill();
        process_.waitForFinished(10000);
    }
    RunResult wait(int timeoutMs) {
        RunResult r;
        r.finished = process_.waitForFinished(timeoutMs);
        r.exitCode = process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
        r.out = process_.readAllStandardOutput().toStdString();
        r.err = process_.readAllStandardError().toStdString();
        return r;
    }
    void signal(int number) { ::kill(static_cast<pid_t>(process_.processId()), number); }

private:
    QProcess process_;
};

TEST(BotServerGamesTest, GamesOfAKilledServerAreLostAndTheRestartedOnePlaysOn) {
    // Stepped clock at the bot's 20 ms ticks: a game takes some 10 s, so the kill finds all
    // three in flight.
    const QStringList serverOptions = {"--clock", "step", "--threads", "2"};
    auto server = std::make_unique<CompanionServer>(serverOptions);
    ASSERT_TRUE(server->listening());
    const std::uint16_t port = server->port();
    QElapsedTimer clock;
    clock.start();
    BotProcess held({"--port", server->portText(), "--games", "3", "--autopilot", "--interval",
                     "20", "--json"});
    ASSERT_TRUE(server->waitForGameStarts(3)) << server->log();

    // Killed mid-game; back on the same port a moment later, without the games it held. In
    // between, the bot's requests are refused.
    server->kill();
    server.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    server = std::make_unique<CompanionServer>(serverOptions, port);
    ASSERT_TRUE(server->listening()) << "port " << port << " taken again";

    const RunResult lost = held.wait(60000);
    ASSERT_TRUE(lost.finished) << lost.err;
    EXPECT_LE(clock.elapsed(), 30000) << "a run of 3 games with its server restarted";
    EXPECT_EQ(lost.exitCode, 1) << lost.out << lost.err;
    const std::vector<GameLine> lostGames = gameLines(lost.out);
    ASSERT_EQ(lostGames.size(), 3u) << lost.out;
    for (const GameLine& g : lostGames) {
        EXPECT_EQ(g.outcome, "\"lost\"") << lost.out;
        EXPECT_FALSE(g.hasReason);
    }
    // The restarted server's 404, with the reason its body gives.
    EXPECT_NE(lost.out.find(R"("HTTP/1.1 404 Not Found: no such game.", )"
                            R"("HTTP/1.1 404 Not Found: no such game.", )"
                            R"("HTTP/1.1 404 Not Found: no such game."])"),
              std::string::npos)
        << lost.out;

    // Games started after the restart play to their end.
    const RunResult after = runProgram(
        ORBELIN_BOT_PROGRAM,
        {"--port", server->portText(), "--games", "3", "--autopilot", "--interval", "0", "--json"},
        60000);
    ASSERT_TRUE(after.finished) << after.err;
    EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
    const std::vector<GameLine> played = gameLines(after.out);
    ASSERT_EQ(played.size(), 3u) << after.out;
    for (const GameLine& g : played)
        EXPECT_TRUE(g.outcome == "\"Zdar!\"" || g.outcome == "\"Krach!\"") << after.out;
}

TEST(BotServerGamesTest, ASignalStopsTheRunWithTheReportSoFar) {
    struct Row {
        int signal;
        const char* name;
        bool json;
        int exitCode;
    };
    const Row rows[] = {
        {SIGTERM, "SIGTERM", true, 143},
        {SIGINT, "SIGINT", false, 130},
    };
    // The real-time clock at the default 50 ms ticks: the games last far longer than the test.
    CompanionServer server({"--threads", "2"});
    ASSERT_TRUE(server.listening());
    int started = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QStringList args = {"--port", server.portText(), "--games", "2", "--autopilot"};
        if (row.json)
            args << "--json";
        BotProcess bot(args);
        started += 2;
        ASSERT_TRUE(server.waitForGameStarts(started)) << server.log();
        bot.signal(row.signal);
        const RunResult r = bot.wait(10000);
        ASSERT_TRUE(r.finished) << "the bot stops at once";
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        EXPECT_NE(r.err.find(std::string("orbelin-bot: stopped by ") + row.name), std::string::npos)
            << r.err;
        if (row.json) {
            const std::vector<GameLine> games = gameLines(r.out);
            ASSERT_EQ(games.size(), 2u) << r.out;
            for (const GameLine& g : games) {
                EXPECT_EQ(g.outcome, "null");
                EXPECT_GE(g.ticks, 1);
            }
        } else {
            EXPECT_TRUE(r.out.starts_with(
                "2 games: 0 landed (Zdar!), 0 crashed (Krach!), 0 lost, 0 failed, 2 not ended\n"))
                << r.out;
        }
    }
}

#endif

} // namespace
} // namespace orbelin::testing
