// orbelin-bot: plays games against a game server through the window's own controller and HTTP
// client, headless, and reports how each one went.
#include "bot/BotGame.h"
#include "bot/BotOptions.h"
#include "bot/BotPlatform.h"
#include "bot/BotReport.h"
#include "game/NumberRules.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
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

    const std::unique_ptr<BotPlatform> platform = makeBotPlatform(argc, argv);
    // The server writes "." as its decimal point; the bot reads it as it comes.
    SetDecimalSeparator(".");

    std::vector<std::unique_ptr<BotGame>> games;
    int ended = 0;
    for (int i = 0; i < options.games; ++i)
        games.push_back(std::make_unique<BotGame>(options, *platform, [&] {
            if (++ended == options.games)
                platform->quit();
        }));

    const auto reports = [&] {
        std::vector<GameReport> all;
        for (const auto& g : games)
            all.push_back(g->report());
        return all;
    };

    // A live progress line on a terminal, once the run has taken a second.
    const auto startedAt = std::chrono::steady_clock::now();
    std::unique_ptr<GameTimer> progress;
    bool progressShown = false;
    if (platform->stderrIsTerminal()) {
        progress = platform->makeTimer(std::chrono::milliseconds(250), [&] {
            const std::chrono::duration<double> seconds =
                std::chrono::steady_clock::now() - startedAt;
            if (seconds.count() < 1)
                return;
            progressShown = true;
            std::fprintf(stderr, "\r%s\033[K", progressLine(reports(), seconds.count()).c_str());
            std::fflush(stderr);
        });
        progress->enable();
    }

    // A stop by the operator: nothing more is sent, and the report tells the games so far.
    std::optional<StopRequest> stoppedBy;
    platform->onStop([&](const StopRequest& stop) {
        if (stoppedBy)
            return;
        stoppedBy = stop;
        for (const auto& g : games)
            g->stop();
        platform->quit();
    });

    for (const auto& g : games)
        g->start();
    if (ended < options.games)
        platform->run();
    if (progress)
        progress->disable();
    if (progressShown)
        std::fputs("\r\033[K", stderr);

    const std::vector<GameReport> all = reports();
    bool allPlayed = true;
    for (const GameReport& r : all)
        allPlayed = allPlayed && playedToTheEnd(r);
    if (stoppedBy)
        std::fprintf(stderr, "orbelin-bot: stopped by %s\n", stoppedBy->name.c_str());
    if (options.json) {
        for (const GameReport& r : all)
            std::printf("%s\n", jsonLine(r).c_str());
    } else {
        std::fputs(humanSummary(all).c_str(), stdout);
    }
    std::fflush(stdout);
    if (stoppedBy)
        return stoppedBy->exitStatus;
    return allPlayed ? 0 : 1;
}
