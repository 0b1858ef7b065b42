/*
 * Keeps one table row per outcome and answers from it both ways: from a reply's first line to an
 * outcome, and from an outcome to its word or banner.
 */
#include "game/GameEnd.h"

#include <array>

namespace orbelin {

namespace {

constexpr std::string_view kBannerFirst = "We have a winner!!";

// Each outcome's word and banner, in Outcome order.
struct OutcomeTexts {
    std::string_view word;
    EndBanner banner;
};
constexpr std::array<OutcomeTexts, 3> kOutcomes{{
    {kLandedWord, {kBannerFirst, "Landing module!!", kGreen}},
    {kCrashedWord, {kBannerFirst, "Moon!!", kMaroon}},
    {"lost", {"", "", kMaroon}},
}};

const OutcomeTexts& TextsOf(Outcome outcome) {
    return kOutcomes[static_cast<std::size_t>(outcome)];
}

} // namespace

std::optional<Outcome> EndWordOutcome(std::string_view line0) {
    // Lost is left out, so a reply line reading "lost" is not taken for an end word and gives
    // none.
    for (const Outcome outcome : {Outcome::Landed, Outcome::Crashed})
        if (line0 == TextsOf(outcome).word)
            return outcome;
    return std::nullopt;
}

std::string_view EndWord(Outcome outcome) {
    return TextsOf(outcome).word;
}

EndBanner EndBannerFor(Outcome outcome) {
    return TextsOf(outcome).banner;
}

} // namespace orbelin
