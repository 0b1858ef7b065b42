/*
 * Doubles the first wait for each further failure, up to a cap.
 */
#include "game/StartRetry.h"

namespace orbelin {

std::chrono::milliseconds StartRetryDelay(int failuresInARow) {
    if (failuresInARow <= 0)
        return std::chrono::milliseconds{0};
    std::chrono::milliseconds delay = kFirstStartRetry;
    // Stopping at the limit keeps a huge count from overflowing delay; 7 failures reach 3200 ms,
    // returned as 2000.
    for (int i = 1; i < failuresInARow && delay < kLongestStartRetry; ++i)
        delay *= 2;
    return delay < kLongestStartRetry ? delay : kLongestStartRetry;
}

} // namespace orbelin
