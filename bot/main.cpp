// orbelin-bot: plays games against a game server through the window's own controller and HTTP
// client, headless, and reports how each one went.
#include "bot/BotGame.h"
#include "bot/BotOptions.h"
#include "bot/BotReport.h"
#include "bot/StopSignals.h"
#include "game/NumberRules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace orbelin;
using namespace orbelin::bot;

int main(int argc, char** argv) {
    const ParsedOptions parsed = parseBotOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.outcome == ParsedOptions::Help) {
        std::fputs(kBotUsage, stdout);
        return 0;
    }
    if (parsed.outcome == ParsedOptions::Version) {
        std::puts("orbelin-bot " ORBELIN_VERSION);
        return 0;
    }
    if (parsed.outcome == ParsedOptions::Error) {
        std::fprintf(stderr, "orbelin-bot: %s\n%s", parsed.error.c_str(), kBotUsage);
        return 2;
    }
    const BotOptions& options = parsed.options;

    QCoreApplication app(argc, argv);
    // The server writes "." as its decimal point; the bot reads it as it comes.
    SetDecimalSeparator(".");
    StopSignals stopSignals;

    std::vector<std::unique_ptr<BotGame>> games;
    int ended = 0;
    for (int i = 0; i < options.games; ++i) {
        games.push_back(std::make_unique<BotGame>(options));
        QObject::connect(games.back().get(), &BotGame::ended, &app, [&] {
            if (++ended == options.games)
                QCoreApplication::quit();
        });
    }

    const auto reports = [&] {
        std::vector<GameReport> all;
        for (const auto& g : games)
            all.push_back(g->report());
        return all;
    };

    // A live progress line on a terminal, once the run has taken a second.
    QElapsedTimer clock;
    clock.start();
    QTimer progress;
    bool progressShown = false;
    if (isatty(STDERR_FILENO)) {
        progress.setInterval(250);
        QObject::connect(&progress, &QTimer::timeout, [&] {
            const double seconds = static_cast<double>(clock.elapsed()) / 1000;
            if (seconds < 1)
                return;
            progressShown = true;
            std::fprintf(stderr, "\r%s\033[K", progressLine(reports(), seconds).c_str());
            std::fflush(stderr);
        });
        progress.start();
    }

    // A stop by signal: nothing more is sent, and the report tells the games so far.
    int stoppedBy = 0;
    QObject::connect(&stopSignals, &StopSignals::received, &app, [&](int signal) {
        if (stoppedBy)
            return;
        stoppedBy = signal;
        for (const auto& g : games)
            g->stop();
        QCoreApplication::quit();
    });

    for (const auto& g : games)
        g->start();
    if (ended < options.games)
        app.exec();
    progress.stop();
    if (progressShown)
        std::fputs("\r\033[K", stderr);

    const std::vector<GameReport> all = reports();
    bool allPlayed = true;
    for (const GameReport& r : all)
        allPlayed = allPlayed && playedToTheEnd(r);
    if (stoppedBy)
        std::fprintf(stderr, "orbelin-bot: stopped by %s\n",
                     stoppedBy == SIGINT ? "SIGINT" : "SIGTERM");
    if (options.json) {
        for (const GameReport& r : all)
            std::printf("%s\n", jsonLine(r).c_str());
    } else {
        std::fputs(humanSummary(all).c_str(), stdout);
    }
    std::fflush(stdout);
    if (stoppedBy)
        return StopSignals::exitStatus(stoppedBy);
    return allPlayed ? 0 : 1;
}
