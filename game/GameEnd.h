// How a game ends: the server's two end words, the outcome each stands for, and the end banner
// shown for it. The one place these texts are written.
#pragma once

#include "game/Rgb.h"

#include <optional>
#include <string_view>

namespace orbelin {

// Landed and Crashed are the server's end words; Lost is the client's own finding that the server
// no longer knows the game (LostGameWatch.h).
enum class Outcome { Landed, Crashed, Lost };

inline constexpr std::string_view kLandedWord = "Zdar!";
inline constexpr std::string_view kCrashedWord = "Krach!";

// The outcome that line 0 of a state reply announces, compared exactly (case and every
// character count, nothing trimmed); none for any other line.
std::optional<Outcome> EndWordOutcome(std::string_view line0);
// The end word the server sends for an outcome; "lost" for a lost game, which has none.
std::string_view EndWord(Outcome outcome);

// The two banner lines and their colour. A lost game has no banner lines (both empty): only its
// reason is shown.
struct EndBanner {
    std::string_view first;
    std::string_view second;
    Rgb colour;
};
EndBanner EndBannerFor(Outcome outcome);

} // namespace orbelin
