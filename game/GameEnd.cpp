#include "game/GameEnd.h"

namespace orbelin {

namespace {
constexpr std::string_view kBannerFirst = "We have a winner!!";
constexpr EndBanner kLandedBanner{kBannerFirst, "Landing module!!", kGreen};
constexpr EndBanner kCrashedBanner{kBannerFirst, "Moon!!", kMaroon};
constexpr EndBanner kLostBanner{"", "", kMaroon};
} // namespace

std::optional<Outcome> EndWordOutcome(std::string_view line0) {
    if (line0 == kLandedWord)
        return Outcome::Landed;
    if (line0 == kCrashedWord)
        return Outcome::Crashed;
    return std::nullopt;
}

std::string_view EndWord(Outcome outcome) {
    switch (outcome) {
    case Outcome::Landed:
        return kLandedWord;
    case Outcome::Crashed:
        return kCrashedWord;
    case Outcome::Lost:
        break;
    }
    return "lost";
}

EndBanner EndBannerFor(Outcome outcome) {
    switch (outcome) {
    case Outcome::Landed:
        return kLandedBanner;
    case Outcome::Crashed:
        return kCrashedBanner;
    case Outcome::Lost:
        break;
    }
    return kLostBanner;
}

} // namespace orbelin
