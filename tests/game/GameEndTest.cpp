// The end words, compared exactly, and each outcome's word and banner.
#include "game/GameEnd.h"

#include <gtest/gtest.h>

#include <string>

namespace orbelin {
namespace {

// Checks the mapping both ways: from a reply's line to an outcome, and from an outcome to its
// word, banner texts and colour.
TEST(GameEndTest, OnlyTheExactEndWordsEndAGame) {
    EXPECT_EQ(EndWordOutcome("Zdar!"), Outcome::Landed);
    EXPECT_EQ(EndWordOutcome("Krach!"), Outcome::Crashed);
    // Near misses in case, punctuation and spaces. "lost" is the word of Outcome::Lost, yet
    // reading it gives no outcome, so that one cannot come from an end word.
    for (const char* other : {"zdar!", "Zdar", "Zdar! ", " Krach!", "lost", "", "0"})
        EXPECT_EQ(EndWordOutcome(other), std::nullopt) << '"' << other << '"';
}

TEST(GameEndTest, EachOutcomeHasItsWordAndBanner) {
    struct Row {
        Outcome outcome;
        const char* word;
        const char* first;
        const char* second;
        Rgb colour;
    };
    // Lost has no banner texts of its own, only the colour it shares with Crashed.
    for (const Row& row :
         {Row{Outcome::Landed, "Zdar!", "We have a winner!!", "Landing module!!", Rgb{0, 128, 0}},
          Row{Outcome::Crashed, "Krach!", "We have a winner!!", "Moon!!", Rgb{128, 0, 0}},
          Row{Outcome::Lost, "lost", "", "", Rgb{128, 0, 0}}}) {
        EXPECT_EQ(EndWord(row.outcome), row.word);
        const EndBanner banner = EndBannerFor(row.outcome);
        EXPECT_EQ(banner.first, row.first) << row.word;
        EXPECT_EQ(banner.second, row.second) << row.word;
        EXPECT_EQ(banner.colour, row.colour) << row.word;
    }
}

} // namespace
} // namespace orbelin
