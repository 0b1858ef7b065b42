// orbelin-bot: plays games against a game server through the window's own controller and HTTP
// client, headless, and reports how each one went.
#include "bot/BotOptions.h"
#include "bot/BotPlatform.h"
#include "bot/BotRunner.h"
#include "game/CommandLine.h"
#include "game/NumberRules.h"

#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

using namespace orbelin;
using namespace orbelin::bot;

namespace {

// --help, --version and usage errors: answered without playing.
int answerWithoutPlaying(const ParsedOptions& parsed) {
    switch (parsed.outcome) {
    case ParsedOptions::Help:
        std::fputs(kBotUsage, stdout);
        return 0;
    case ParsedOptions::Version:
        std::puts("orbelin-bot " ORBELIN_VERSION);
        return 0;
    default:
        std::fputs(cmdline::usageError("orbelin-bot", parsed.error).c_str(), stderr);
        return 2;
    }
}

} // namespace

int main(int argc, char** argv) {
    const ParsedOptions parsed =
        parseBotOptions(std::vector<std::string_view>(argv + 1, argv + argc));
    if (parsed.outcome != ParsedOptions::Run)
        return answerWithoutPlaying(parsed);

    const std::unique_ptr<BotPlatform> platform = makeBotPlatform(argc, argv);
    // The server writes "." as its decimal point; the bot reads it as it comes.
    SetDecimalSeparator(".");
    BotRunner run(parsed.options, *platform);
    run.play();

    const std::vector<GameReport> reports = run.reports();
    if (run.stoppedBy())
        std::fprintf(stderr, "orbelin-bot: stopped by %s\n", run.stoppedBy()->name.c_str());
    const RunLimits limits{parsed.options.ticks, parsed.options.intervalMs};
    std::fputs(finalReport(reports, parsed.options.json, limits).c_str(), stdout);
    std::fflush(stdout);
    return exitStatus(reports, run.stoppedBy());
}
