// When a failing start is sent again. Only a failure that waiting may mend is tried again: a
// refused, reset or closed connection, a wait that ran out, a 5xx or a 429. The wait is 50 ms
// after the first failure, twice as long after each further one, at most 2 s, or longer where
// the server's Retry-After asks for it (up to 30 s); a start reply (or a new click) ends the
// waiting. Any other failure ends the start at once, and the report says what to change.
#pragma once

#include "game/GamePorts.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orbelin {

inline constexpr std::chrono::milliseconds kFirstStartRetry{50};
inline constexpr std::chrono::milliseconds kLongestStartRetry{2000};
// The longest wait a server's Retry-After sets; one asking for longer waits this long.
inline constexpr std::chrono::milliseconds kLongestRetryAfter{30000};

// The wait after this many failed starts in a row; none (0) before the first failure.
std::chrono::milliseconds StartRetryDelay(int failuresInARow);

// The wait after this many failed starts in a row, the last of them answered with this
// Retry-After: the longer of the two, the server's held to kLongestRetryAfter.
std::chrono::milliseconds StartRetryDelay(int failuresInARow,
                                          std::optional<std::chrono::seconds> retryAfter);

// Whether waiting may mend the failed request: a failure of the connection, a 5xx or a 429.
bool MayMendByWaiting(const HttpResult& result);

// What the report says when a start is not sent again: the failure and what to change.
// server is as the player typed it ("localhost:8080"), failureText the failure's own text.
// A reply that is not a game server's: "localhost:8080 answers, but is not an Orbelin game
// server (404 for /start)."
std::string StartStoppedText(const HttpResult& result, std::string_view server,
                             std::string_view failureText);

// The same for a start reply whose game id cannot be read, with the reader's failure:
// "localhost:8080 answers, but is not an Orbelin game server ('x' is not a valid integer value
// for /start)."
std::string NoGameIdText(std::string_view server, std::string_view readerText);

} // namespace orbelin
