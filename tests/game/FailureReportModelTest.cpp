// The failure report: when a box opens or is only updated, its count, its lines and its beep.
#include "game/FailureReportModel.h"
#include "game/NumberRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbelin {
namespace {

using namespace std::chrono_literals;

// The tests feed failures and closings to a FailureReportModel and check what it tells the shell
// to show. The first failure opens a box with a beep, later ones update it and raise the count,
// and closed() sets the count back to 0 so that the next failure opens again. The last test checks
// how a retry delay is worded.
TEST(FailureReportModelTest, OpensOnceThenUpdatesCountingUntilClosed) {
    FailureReportModel report;
    EXPECT_FALSE(report.isOpen());
    struct Row {
        const char* event; // "failure" or "closed"
        bool open;         // the shell opens a box (and beeps)
        int count;
    };
    // One continuous history on one model, so the order matters. A second closing in a row changes
    // nothing.
    const std::vector<Row> rows = {
        {"failure", true, 1}, {"failure", false, 2}, {"failure", false, 3},
        {"closed", false, 0}, {"failure", true, 1},  {"failure", false, 2},
        {"closed", false, 0}, {"closed", false, 0},  {"failure", true, 1},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        if (std::string(row.event) == "closed") {
            report.closed();
            EXPECT_FALSE(report.isOpen()) << i;
        } else {
            const FailureReportShown shown =
                report.failure("Read Timeout.", {"localhost:8166", 0ms});
            EXPECT_EQ(shown.open, row.open) << i;
            EXPECT_EQ(shown.beep, row.open) << i << ": a beep when it opens, none at an update";
            EXPECT_TRUE(report.isOpen()) << i;
            EXPECT_EQ(shown.details, "Failures since this report opened: " +
                                         std::to_string(row.count) + "\nServer: localhost:8166")
                << i;
        }
        EXPECT_EQ(report.failuresSinceOpened(), row.count) << i;
    }
}

TEST(FailureReportModelTest, ShowsTheLatestTextAndServerAndWhenAFailingStartIsTriedAgain) {
    FailureReportModel report;
    FailureReportShown shown =
        report.failure("Socket Error # 10061\nConnection refused.", {"localhost:17999", 2000ms});
    EXPECT_EQ(shown.caption, "Orbelin");
    EXPECT_EQ(shown.text, "Socket Error # 10061\nConnection refused.");
    EXPECT_EQ(shown.details, "Failures since this report opened: 1\nServer: localhost:17999\n"
                             "Trying localhost:17999 again in 2 s.");
    // The report was not closed, so the count goes on to 2 while text and server are replaced. A
    // delay of 0 ms leaves out the line about trying again.
    shown = report.failure("'abc' is not a valid integer value.", {"127.0.0.1:9000", 0ms});
    EXPECT_EQ(shown.text, "'abc' is not a valid integer value.");
    EXPECT_EQ(shown.details, "Failures since this report opened: 2\nServer: 127.0.0.1:9000");
}

TEST(FailureReportModelTest, SpeaksADelayInMillisecondsOrTenthsOfASecond) {
    // The separator is shared state outside this test; it is set back at the end so that later
    // tests read "." again.
    SetDecimalSeparator(",");
    struct Row {
        std::chrono::milliseconds delay;
        const char* spoken;
    };
    // Below 1000 ms the delay stays in milliseconds. From there it is rounded to tenths and a zero
    // tenth is dropped: 1999 ms becomes 2.0 and reads "2 s".
    for (const Row row : {Row{50ms, "50 ms"}, Row{800ms, "800 ms"}, Row{1000ms, "1 s"},
                          Row{1600ms, "1,6 s"}, Row{2000ms, "2 s"}, Row{1999ms, "2 s"}})
        EXPECT_EQ(SpokenDelay(row.delay), row.spoken) << row.delay.count();
    SetDecimalSeparator(".");
}

} // namespace
} // namespace orbelin
