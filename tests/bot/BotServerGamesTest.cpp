// Fifty autopilot games at once against the companion server, on its stepped clock so that the
// same seed gives the same games: every game ends, and most land.
#include "tests/bot/BotRun.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <string>

namespace orbelin::testing {
namespace {

#ifdef ORBELIN_SERVER_PROGRAM

TEST(BotServerGamesTest, FiftyAutopilotGamesAllEndAndMostLand) {
    QProcess server;
    server.start(ORBELIN_SERVER_PROGRAM,
                 {"--port", "0", "--clock", "step", "--seed", "1234", "--threads", "2"});
    ASSERT_TRUE(server.waitForStarted(30000));
    // The server names its port on its first line: "listening on 127.0.0.1:PORT".
    std::string line;
    for (int i = 0; i < 60 && line.find('\n') == std::string::npos; ++i) {
        server.waitForReadyRead(500);
        line += server.readAllStandardOutput().toStdString();
    }
    const auto colon = line.rfind(':');
    ASSERT_NE(colon, std::string::npos) << line;
    const QString port = QString::fromStdString(line.substr(colon + 1)).trimmed();

    const RunResult r = runProgram(ORBELIN_BOT_PROGRAM,
                                   {"--port", port, "--games", "50", "--autopilot", "--interval",
                                    "0", "--ticks", "4000", "--json"},
                                   240000);
    server.terminate();
    server.waitForFinished(10000);
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

    int games = 0, landed = 0, crashed = 0, failures = 0;
    const QRegularExpression object(R"re(^\{"id": -?\d+, "outcome": ("Zdar!"|"Krach!"|null), )re"
                                    R"re("ticks": \d+, "failure_count": (\d+), )re");
    for (const QString& l : QString::fromStdString(r.out).split('\n', Qt::SkipEmptyParts)) {
        const auto m = object.match(l);
        ASSERT_TRUE(m.hasMatch()) << l.toStdString();
        ++games;
        landed += m.captured(1) == "\"Zdar!\"";
        crashed += m.captured(1) == "\"Krach!\"";
        failures += m.captured(2).toInt();
    }
    EXPECT_EQ(games, 50);
    EXPECT_EQ(landed + crashed, 50);
    EXPECT_GE(landed, 40) << landed << " of 50 landed";
    EXPECT_EQ(failures, 0);
}

#endif

} // namespace
} // namespace orbelin::testing
