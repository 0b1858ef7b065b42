// How long a failing start waits before it is sent again: 50 ms after the first failure, twice as
// long after each further one, at most 2 s; a start reply (or a new click) ends the waiting.
#pragma once

#include <chrono>

namespace orbelin {

inline constexpr std::chrono::milliseconds kFirstStartRetry{50};
inline constexpr std::chrono::milliseconds kLongestStartRetry{2000};

// The wait after this many failed starts in a row; none (0) before the first failure.
std::chrono::milliseconds StartRetryDelay(int failuresInARow);

} // namespace orbelin
