// The bot's run: its games played at once on the platform's loop, a live progress line on a
// terminal, and the operator's stop, after which nothing more is sent.
#pragma once

#include "bot/BotGame.h"
#include "bot/BotOptions.h"
#include "bot/BotPlatform.h"
#include "bot/BotReport.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orbelin::bot {

class BotRunner {
public:
    BotRunner(const BotOptions& options, BotPlatform& platform);
    BotRunner(const BotRunner&) = delete;
    BotRunner& operator=(const BotRunner&) = delete;

    // Starts every game and runs the loop until all have ended or the operator stopped the run.
    void play();

    std::vector<GameReport> reports() const;
    const std::optional<StopRequest>& stoppedBy() const { return stoppedBy_; }

private:
    void startProgressLine();
    void drawProgressLine();
    void endProgressLine();
    void stop(const StopRequest& request);

    const BotOptions options_;
    BotPlatform& platform_;
    std::vector<std::unique_ptr<BotGame>> games_;
    int ended_ = 0;
    std::string lastFailure_;
    std::optional<StopRequest> stoppedBy_;
    const std::chrono::steady_clock::time_point startedAt_ = std::chrono::steady_clock::now();
    std::unique_ptr<GameTimer> progress_; // only on a terminal
    bool progressShown_ = false;
    std::chrono::steady_clock::time_point drawnAt_; // when the line was last drawn
};

// What the run prints on standard output at its end: one JSON line per game, or the summary.
std::string finalReport(const std::vector<GameReport>& games, bool json,
                        const RunLimits& limits = {});

// 0 when every game landed or crashed, 1 otherwise; a stop's own status after a stop.
int exitStatus(const std::vector<GameReport>& games, const std::optional<StopRequest>& stop);

} // namespace orbelin::bot
