/*
 * Decides how long to wait before a failed start is sent again, which failures are worth the wait,
 * and what to tell the player about the others. The delay depends only on the count of failures
 * and the server's own request, so the caller keeps the count. The texts either add advice to the
 * shown failure or say that the server is of another kind.
 */
#include "game/StartRetry.h"

#include "game/FailureText.h"

#include <algorithm>

namespace orbelin {

namespace {

constexpr int kTooManyRequests = 429;

std::string NotAGameServer(std::string_view server, std::string_view what) {
    return std::string(server) + " answers, but is not an Orbelin game server (" +
           std::string(what) + ").";
}

// The failure's text without the period the report adds.
std::string Bare(std::string_view text) {
    // All closing periods go, since the text lands inside brackets that are followed by a period
    // of their own.
    while (!text.empty() && text.back() == '.')
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace

std::chrono::milliseconds StartRetryDelay(int failuresInARow) {
    if (failuresInARow <= 0)
        return std::chrono::milliseconds{0};
    std::chrono::milliseconds delay = kFirstStartRetry;
    // One failure gives 50 ms, two 100, six 1600; the seventh reaches 3200 and is cut to 2000
    // below. Stopping at the limit also keeps a large count from overflowing the delay.
    for (int i = 1; i < failuresInARow && delay < kLongestStartRetry; ++i)
        delay *= 2;
    return delay < kLongestStartRetry ? delay : kLongestStartRetry;
}

std::chrono::milliseconds StartRetryDelay(int failuresInARow,
                                          std::optional<std::chrono::seconds> retryAfter) {
    const std::chrono::milliseconds delay = StartRetryDelay(failuresInARow);
    if (failuresInARow <= 0 || !retryAfter)
        return delay;
    const std::chrono::milliseconds asked =
        std::min<std::chrono::milliseconds>(*retryAfter, kLongestRetryAfter);
    // After three failures the own delay is 200 ms: a Retry-After of 5 s gives 5000, one of 60 s
    // gives 30000, and one of 0 leaves 200.
    return std::max(delay, asked);
}

bool MayMendByWaiting(const HttpResult& result) {
    switch (result.failure) {
    case FailureKind::Connection:
        return true;
    case FailureKind::Status:
        return result.status == kTooManyRequests || (result.status >= 500 && result.status <= 599);
    default:
        return false;
    }
}

std::string StartStoppedText(const HttpResult& result, std::string_view server,
                             std::string_view failureText) {
    const std::string shown = ShownFailureText(failureText);
    switch (result.failure) {
    case FailureKind::Status:
        return NotAGameServer(server, std::to_string(result.status) + " for /start");
    case FailureKind::BadReply:
        return NotAGameServer(server, Bare(failureText) + " for /start");
    case FailureKind::HostNotFound:
        return shown + "\r\nCheck the host name, then start again.";
    case FailureKind::NoHost:
        return shown + "\r\nType the game server's host name or address, then start again.";
    case FailureKind::PortOutOfRange:
        return shown + "\r\nChoose a port from 1 to 65535, then start again.";
    case FailureKind::BadHost:
        return shown + "\r\nCorrect the host field, then start again.";
    case FailureKind::Network:
        return shown + "\r\nCheck the host and the network, then start again.";
    case FailureKind::None:
    case FailureKind::Connection:
        break;
    }
    // A connection failure gets no advice.
    return shown;
}

std::string NoGameIdText(std::string_view server, std::string_view readerText) {
    return NotAGameServer(server, Bare(readerText) + " for /start");
}

} // namespace orbelin
