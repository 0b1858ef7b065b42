// How a game ends: the server's two end words, the outcome each stands for, and the end banner
// shown for it. The one place these texts are written.
#pragma once

#include "game/Rgb.h"

#include <optional>
#include <string_view>

namespace orbelin {

enum class Outcome { Landed, Crashed };

inline constexpr std::string_view kLandedWord = "Zdar!";
inline constexpr std::string_view kCrashedWord = "Krach!";

// The outcome that line 0 of a state reply announces, compared exactly (case and every
// character count, nothing trimmed); none for any other line.
std::optional<Outcome> EndWordOutcome(std::string_view line0);
// The end word the server sends for an outcome.
std::string_view EndWord(Outcome outcome);

// The two banner lines and their colour.
struct EndBanner {
    std::string_view first;
    std::string_view second;
    Rgb colour;
};
EndBanner EndBannerFor(Outcome outcome);

} // namespace orbelin
