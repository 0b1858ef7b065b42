#include "game/GameEnd.h"

namespace orbelin {

namespace {
constexpr std::string_view kBannerFirst = "We have a winner!!";
constexpr EndBanner kLandedBanner{kBannerFirst, "Landing module!!", Rgb{0, 128, 0}};
constexpr EndBanner kCrashedBanner{kBannerFirst, "Moon!!", Rgb{128, 0, 0}};
} // namespace

std::optional<Outcome> EndWordOutcome(std::string_view line0) {
    if (line0 == kLandedWord)
        return Outcome::Landed;
    if (line0 == kCrashedWord)
        return Outcome::Crashed;
    return std::nullopt;
}

std::string_view EndWord(Outcome outcome) {
    return outcome == Outcome::Landed ? kLandedWord : kCrashedWord;
}

EndBanner EndBannerFor(Outcome outcome) {
    return outcome == Outcome::Landed ? kLandedBanner : kCrashedBanner;
}

} // namespace orbelin
