// The bot's report lines and its option defaults.
#include "bot/BotReport.h"
#include "bot/BotOptions.h"

#include <gtest/gtest.h>

namespace orbelin::bot {
namespace {

// The line is compared byte for byte, so the key order, the spacing and the escapes are all fixed
// here. What a game lacks is written as null, never left out, except for the reason.
TEST(BotReportTest, OneJsonObjectPerGame) {
    GameReport ended;
    ended.id = 17;
    ended.outcome = "Zdar!";
    ended.ticks = 311;
    // Samples 1 to 98 are 80, the 99th is 150 and the 100th is 210. By nearest rank p50 is the
    // 50th value, 80, and p99 the 99th, 150, so the single slowest answer does not show.
    for (int i = 1; i <= 100; ++i)
        ended.latencyUs.push_back(i == 100 ? 210 : i == 99 ? 150 : 80);
    EXPECT_EQ(jsonLine(ended),
              R"({"id": 17, "outcome": "Zdar!", "ticks": 311, "failure_count": 0, )"
              R"("failures": [], "latency_us": {"p50": 80, "p99": 150}})");

    // With no outcome and no latency samples the line still has both keys, holding null. An empty
    // string or a 0 would read as a real result.
    GameReport open;
    open.id = -5;
    open.failureCount = 2;
    open.failures = {"Socket Error # 10061\r\nConnection refused.", "'a\"b\\c\t\x01\xff' ž."};
    EXPECT_EQ(jsonLine(open),
              R"({"id": -5, "outcome": null, "ticks": 0, "failure_count": 2, "failures": )"
              R"(["Socket Error # 10061\r\nConnection refused.", "'a\"b\\c\t\u0001\u00ff' ž."], )"
              R"("latency_us": {"p50": null, "p99": null}})");
}

// A reason is written between the outcome and the ticks only where the game has one.
TEST(BotReportTest, TheServersReasonAndLostGames) {
    GameReport landed;
    landed.id = 17;
    landed.outcome = "Zdar!";
    landed.reason = "landed at 1.20 down";
    EXPECT_TRUE(jsonLine(landed).starts_with(
        R"({"id": 17, "outcome": "Zdar!", "reason": "landed at 1.20 down", "ticks": 0, )"))
        << jsonLine(landed);

    // A lost game has no reason from the server: the key is absent, so ticks follows the outcome
    // directly.
    GameReport lost;
    lost.id = 18;
    lost.outcome = std::string(kLostOutcome);
    EXPECT_TRUE(jsonLine(lost).starts_with(R"({"id": 18, "outcome": "lost", "ticks": 0, )"))
        << jsonLine(lost);

    GameReport crashed;
    crashed.id = 19;
    crashed.outcome = "Krach!";
    crashed.reason = "left the area\x1b[2J at X -20.00"; // a terminal escape stays harmless
    GameReport open;

    // The rows refer to the games above instead of copying them, so those must outlive the loop.
    struct Row {
        const GameReport& game;
        bool played;
    };
    // A crash counts as played to the end just as a landing does; a lost game and one without an
    // outcome do not.
    for (const Row& row :
         {Row{landed, true}, Row{crashed, true}, Row{lost, false}, Row{open, false}})
        EXPECT_EQ(playedToTheEnd(row.game), row.played) << jsonLine(row.game);

    // Each game falls under exactly one heading of the first line, so the five counts add up to
    // the number of games: 1 + 1 + 1 + 0 + 1 = 4.
    const std::string summary = humanSummary({landed, crashed, lost, open});
    EXPECT_EQ(summary.substr(0, summary.find('\n')),
              "4 games: 1 landed (Zdar!), 1 crashed (Krach!), 1 lost, 0 failed, 1 not ended");
    // The escape byte before "[2J" has become a space, so the terminal gets plain characters and
    // no command.
    EXPECT_NE(summary.find("\n  game 17 Zdar!: landed at 1.20 down\n"
                           "  game 19 Krach!: left the area [2J at X -20.00\n"),
              std::string::npos)
        << summary;

    // The open game has no outcome, but its outOfTicks is not set, and only that flag brings the
    // explanation.
    EXPECT_EQ(summary.find("did not end"), std::string::npos) << "none ran out of requests";

    // The ends of the first few games are spelled out; the rest are counted.
    const std::vector<GameReport> many(kEndsShown + 2, landed);
    // The list is built from kEndsShown, so two ends are left over whatever that limit is.
    EXPECT_NE(humanSummary(many).find("\n  (2 more ends: see --json)\n"), std::string::npos);
}

// A failure's line end, and any run of control bytes, is one space in the summary.
TEST(BotReportTest, FailureTextsKeepToOneLineWithSingleSpaces) {
    // Equal failure texts are gathered into one line with their number in front, here ten of them
    // as "10 x".
    GameReport refused;
    refused.outcome = std::string(kFailedOutcome);
    refused.failureCount = 10;
    refused.failures.assign(10, "Socket Error # 10061\r\nConnection refused.");
    GameReport odd;
    odd.failureCount = 1;
    // Three runs of control bytes give three spaces: the escape, then \r\n\t together, then the
    // 0x7f at the end.
    odd.failures = {"a\x1b[2J\r\n\tb\x7f"};
    const std::string summary = humanSummary({refused, odd});
    EXPECT_NE(summary.find("\n  10 x Socket Error # 10061 Connection refused.\n"),
              std::string::npos)
        << summary;
    // The space before the line end comes from the 0x7f: a run at the end of a text is replaced,
    // not trimmed.
    EXPECT_NE(summary.find("\n  1 x a [2J b \n"), std::string::npos) << summary;
}

// Games that ran out of requests are named with the reason; with --interval 0 the summary says
// how to let the flights move on.
TEST(BotReportTest, GamesOutOfRequestsAreExplained) {
    // Only games with outOfTicks set are counted in the explanation: the second row has three
    // games and its line says 2.
    GameReport open;
    open.outOfTicks = true;
    open.ticks = 10000;
    GameReport stopped; // by a signal: not out of requests
    // An empty line means that the explanation must be absent. The hint needs both an interval of
    // 0 and a game out of requests, so the second row (interval 50) and the third (only a stopped
    // game) go without it.
    const struct {
        std::vector<GameReport> games;
        RunLimits limits;
        std::string line;
        bool hint;
    } rows[] = {
        {{open},
         {10000, 0},
         "\n  1 game did not end: it sent its 10000 requests (--ticks) before the server ended "
         "it\n",
         true},
        {{open, open, stopped},
         {10000, 50},
         "\n  2 games did not end: each sent its 10000 requests (--ticks) before the server ended "
         "it\n",
         false},
        {{stopped}, {10000, 0}, "", false},
    };
    for (const auto& row : rows) {
        const std::string summary = humanSummary(row.games, row.limits);
        if (row.line.empty())
            EXPECT_EQ(summary.find("did not end"), std::string::npos) << summary;
        else
            EXPECT_NE(summary.find(row.line), std::string::npos) << summary;
        EXPECT_EQ(summary.find("--clock step") != std::string::npos, row.hint) << summary;
    }
}

// A line for a terminal of a given width keeps to one column less, cut between characters (a
// character of several UTF-8 bytes takes one column); 0 columns: the width is not known.
TEST(BotReportTest, ALineFitsTheTerminalsWidth) {
    // The width counts columns, not bytes, and one column is kept free.
    struct Row {
        std::string line;
        std::size_t columns;
        std::string shown;
    };
    // At 8 columns seven characters fit, so "abcdefg" stays whole and "abcdefgh" loses its last.
    // At 10 columns nine are left: six for "last: " and three for "žlu", though ž takes two bytes.
    // A width of 1 leaves no room at all, unlike 0, which turns the cutting off.
    const Row rows[] = {
        {"0.5 s: 0/1 games ended", 0, "0.5 s: 0/1 games ended"},
        {"abcdef", 8, "abcdef"},
        {"abcdefg", 8, "abcdefg"},
        {"abcdefgh", 8, "abcdefg"},
        {"abcdefghij", 8, "abcdefg"},
        {"last: \u017elu\u0165.example", 10, "last: \u017elu"},
        {"\u017e\u017e\u017e", 3, "\u017e\u017e"},
        {"ab", 1, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(fitToColumns(row.line, row.columns), row.shown)
            << row.line << " in " << row.columns;
}

// The rank is the percentage of the sample count, rounded up, in sorted order; the input need not
// be sorted. For four samples 50 % is rank 2, the value 2, and 99 % is 3.96, so rank 4, the value
// 4. No samples give no value.
TEST(BotReportTest, PercentilesByNearestRank) {
    EXPECT_EQ(percentile({}, 50), std::nullopt);
    EXPECT_EQ(percentile({7}, 99), 7);
    EXPECT_EQ(percentile({4, 1, 3, 2}, 50), 2);
    EXPECT_EQ(percentile({4, 1, 3, 2}, 99), 4);
}

TEST(BotReportTest, OptionsDefaultAndReadAsTheWindowReadsThem) {
    // An empty argument list is a valid run, so every field here holds its default.
    const ParsedOptions none = parseBotOptions({});
    ASSERT_EQ(none.outcome, ParsedOptions::Run);
    EXPECT_EQ(none.options.host, "localhost");
    EXPECT_EQ(none.options.port, 8000);
    EXPECT_EQ(none.options.games, 1);
    EXPECT_EQ(none.options.intervalMs, 50);
    EXPECT_FALSE(none.options.up || none.options.left || none.options.right);

    // Both spellings of a value are read, the next argument and the part after "=". A "$" marks a
    // hexadecimal number: $1F40 is 8000. The three keys stand in the order up, left, right.
    const ParsedOptions some =
        parseBotOptions({"--host", " Example:9000/x", "--port=$1F40", "--keys", "1,0,1"});
    ASSERT_EQ(some.outcome, ParsedOptions::Run) << some.error;
    EXPECT_EQ(some.options.host, " Example:9000/x"); // unchanged, as the host field's text
    EXPECT_EQ(some.options.port, 8000);
    EXPECT_TRUE(some.options.up && !some.options.left && some.options.right);
}

} // namespace
} // namespace orbelin::bot
