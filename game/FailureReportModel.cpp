/*
 * Keeps whether the failure box is open, how many failures it has counted and for which server,
 * and builds its texts. Each failure opens or updates the box; a close or a reply resets the count
 * to zero.
 */
#include "game/FailureReportModel.h"

#include "game/FailureText.h"
#include "game/NumberRules.h"

namespace orbelin {

FailureReportShown FailureReportModel::failure(std::string_view text,
                                               const FailureContext& context) {
    FailureReportShown shown;
    // Read before open_ is set below, so only the first failure after a close opens the box and
    // beeps.
    shown.open = !open_;
    shown.beep = shown.open;
    if (shown.open || context.server != server_)
        count_ = 0;
    server_ = context.server;
    open_ = true;
    ++count_;
    shown.caption = std::string(kFailureCaption);
    shown.text = std::string(text);
    shown.details = FailureReportDetails(count_, context);
    return shown;
}

void FailureReportModel::closed() {
    open_ = false;
    count_ = 0;
}

bool FailureReportModel::replied() {
    const bool wasOpen = open_;
    closed();
    return wasOpen;
}

std::string FailureReportDetails(int failuresSinceOpened, const FailureContext& context) {
    const std::string server = ShowableText(context.server, kMaxShownServerLength);
    std::string details =
        "Failures since this report opened: " + std::to_string(failuresSinceOpened) +
        "\nServer: " + server;
    if (context.retryIn.count() > 0)
        details += "\nTrying " + server + " again in " + SpokenDelay(context.retryIn) + ".";
    return details;
}

std::string SpokenDelay(std::chrono::milliseconds delay) {
    const auto ms = delay.count();
    if (ms < 1000)
        return std::to_string(ms) + " ms";
    // Rounds to the nearest tenth: 1550 ms gives 16, split into 1 and 6; 1960 ms gives 20, spoken
    // without a fraction.
    const auto tenths = (ms + 50) / 100;
    std::string spoken = std::to_string(tenths / 10);
    if (tenths % 10)
        spoken += DecimalSeparator() + std::to_string(tenths % 10);
    return spoken + " s";
}

} // namespace orbelin
