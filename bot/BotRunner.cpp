/*
 * Runs all games on one platform loop and turns their reports into the final output and exit
 * status. Games report back through callbacks that count ends and remember the latest failure; the
 * last end, or the operator's stop, quits the loop. The callbacks hold the runner's address, so it
 * must outlive the loop's use of them.
 */
#include "bot/BotRunner.h"

#include <algorithm>
#include <cstdio>

namespace orbelin::bot {

namespace {

constexpr std::chrono::milliseconds kProgressEvery{250};
// A run without failures draws its progress line once it has taken this long.
constexpr std::chrono::seconds kQuietStart{1};
// A failure draws the line at once, unless it was drawn this short a time ago.
constexpr std::chrono::milliseconds kFailureRedraw{100};

} // namespace

BotRunner::BotRunner(const BotOptions& options, BotPlatform& platform)
    : options_(options), platform_(platform) {
    for (int i = 0; i < options_.games; ++i) {
        BotGame::Events events;
        events.ended = [this] {
            if (++ended_ == options_.games)
                platform_.quit();
        };
        events.failed = [this](const std::string& text) {
            lastFailure_ = text;
            // There is no timer when stderr is not a terminal, and then nothing is drawn. A
            // failure that comes too soon after a drawing is still remembered and appears at the
            // timer's next tick.
            if (progress_ && std::chrono::steady_clock::now() - drawnAt_ >= kFailureRedraw)
                drawProgressLine();
        };
        games_.push_back(std::make_unique<BotGame>(options_, platform_, std::move(events)));
    }
    platform_.onStop([this](const StopRequest& request) { stop(request); });
}

void BotRunner::play() {
    startProgressLine();
    for (const auto& game : games_)
        game->start();
    // Games may already have ended while being started. With all of them ended, no further end
    // would come to quit the loop, so it is not entered.
    if (ended_ < options_.games && !stoppedBy_)
        platform_.run();
    endProgressLine();
}

std::vector<GameReport> BotRunner::reports() const {
    std::vector<GameReport> all;
    for (const auto& game : games_)
        all.push_back(game->report());
    return all;
}

void BotRunner::startProgressLine() {
    if (!platform_.stderrIsTerminal())
        return;
    progress_ = platform_.makeTimer(kProgressEvery, [this] { drawProgressLine(); });
    progress_->enable();
}

void BotRunner::drawProgressLine() {
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - startedAt_;
    if (seconds < kQuietStart && lastFailure_.empty())
        return;
    progressShown_ = true;
    drawnAt_ = std::chrono::steady_clock::now();
    const std::string line = fitToColumns(progressLine(reports(), seconds.count(), lastFailure_),
                                          platform_.terminalColumns());
    // Returns to the line's start and clears what a longer earlier line left behind; without a
    // line end, the next drawing overwrites this one.
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
}

void BotRunner::endProgressLine() {
    if (progress_)
        progress_->disable();
    if (progressShown_)
        std::fputs("\r\033[K", stderr);
}

// The first stop decides the reported name and exit status; later ones change nothing.
void BotRunner::stop(const StopRequest& request) {
    if (stoppedBy_)
        return;
    stoppedBy_ = request;
    for (const auto& game : games_)
        game->stop();
    platform_.quit();
}

std::string finalReport(const std::vector<GameReport>& games, bool json, const RunLimits& limits) {
    if (!json)
        return humanSummary(games, limits);
    std::string out;
    for (const GameReport& game : games)
        out += jsonLine(game) + "\n";
    return out;
}

// A stop outranks the results, even when every game was played out. Otherwise a single lost,
// failed or open game gives 1, while a crash still counts as played.
int exitStatus(const std::vector<GameReport>& games, const std::optional<StopRequest>& stop) {
    if (stop)
        return stop->exitStatus;
    return std::all_of(games.begin(), games.end(), playedToTheEnd) ? 0 : 1;
}

} // namespace orbelin::bot
