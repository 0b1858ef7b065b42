// The failure report: when a box opens or is only updated, its count, its lines and its beep.
#include "game/FailureReportModel.h"
#include "game/NumberRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbelin {
namespace {

using namespace std::chrono_literals;

// One model goes through the whole sequence, so each row depends on the rows before it.
TEST(FailureReportModelTest, OpensOnceThenUpdatesCountingUntilClosed) {
    FailureReportModel report;
    EXPECT_FALSE(report.isOpen());
    // The count is the one after the event: a closed box is back at 0, and the next failure opens
    // a new one at 1.
    struct Row {
        const char* event; // "failure" or "closed"
        bool open;         // the shell opens a box (and beeps)
        int count;
    };
    // Two "closed" events in a row are part of the sequence: closing a box that is not open
    // changes nothing.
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
            // A delay of 0 ms means that no new try is announced, so the details end with the
            // server and have no "Trying" line.
            const FailureReportShown shown =
                report.failure("Read Timeout.", {"localhost:8166", 0ms});
            EXPECT_EQ(shown.open, row.open) << i;
            EXPECT_EQ(shown.beep, row.open) << i << ": a beep when it opens, none at an update";
            EXPECT_TRUE(report.isOpen()) << i;
            EXPECT_EQ(shown.details, "Failures since this report opened: " +
                                         std::to_string(row.count) + "\nServer: localhost:8166")
                << i;
        }
        // Checked after both kinds of event, since closing must reset the count at once and not
        // only at the next failure.
        EXPECT_EQ(report.failuresSinceOpened(), row.count) << i;
    }
}

// The box is not closed between the two failures, so the second one shows that text, server and
// retry line are all replaced in an open box.
TEST(FailureReportModelTest, ShowsTheLatestTextAndServerAndWhenAFailingStartIsTriedAgain) {
    FailureReportModel report;
    // The delay of 2000 ms adds the third line of the details.
    FailureReportShown shown =
        report.failure("Socket Error # 10061\nConnection refused.", {"localhost:17999", 2000ms});
    EXPECT_EQ(shown.caption, "Orbelin");
    EXPECT_EQ(shown.text, "Socket Error # 10061\nConnection refused.");
    EXPECT_EQ(shown.details, "Failures since this report opened: 1\nServer: localhost:17999\n"
                             "Trying localhost:17999 again in 2 s.");
    // The count would be 2 if it went on from the first failure; the changed server sets it back
    // to 1. The retry line goes as well, because this delay is 0.
    shown = report.failure("'abc' is not a valid integer value.", {"127.0.0.1:9000", 0ms});
    EXPECT_EQ(shown.text, "'abc' is not a valid integer value.");
    // Another server's failures are counted anew.
    EXPECT_EQ(shown.details, "Failures since this report opened: 1\nServer: 127.0.0.1:9000");
}

// The decimal separator is set outside the model and outlasts a test, so it is put back to "." at
// the end; otherwise later tests would format with a comma.
TEST(FailureReportModelTest, SpeaksADelayInMillisecondsOrTenthsOfASecond) {
    SetDecimalSeparator(",");
    struct Row {
        std::chrono::milliseconds delay;
        const char* spoken;
    };
    // Below 1000 ms the delay is given in milliseconds, from there on in seconds rounded to a
    // tenth, with no decimals for a whole number. So 1600 ms is "1,6 s", and 1999 ms rounds up to
    // 2.0 and is spoken as "2 s".
    for (const Row row : {Row{50ms, "50 ms"}, Row{800ms, "800 ms"}, Row{1000ms, "1 s"},
                          Row{1600ms, "1,6 s"}, Row{2000ms, "2 s"}, Row{1999ms, "2 s"}})
        EXPECT_EQ(SpokenDelay(row.delay), row.spoken) << row.delay.count();
    SetDecimalSeparator(".");
}

// A change of server resets the count but leaves the box open; a reply closes the box.
TEST(FailureReportModelTest, AReplyClosesItAndAnotherServerBeginsANewCount) {
    FailureReportModel report;
    // The result tells the shell whether there is a box to close, so it is true only for the first
    // reply after a failure.
    EXPECT_FALSE(report.replied()) << "nothing open: nothing to close";
    report.failure("Socket Error # 11001\r\nHost not found.", {"ocaost:19100", 2000ms});
    const FailureReportShown second =
        report.failure("Socket Error # 11001\r\nHost not found.", {"ocaost:19100", 2000ms});
    EXPECT_EQ(report.failuresSinceOpened(), 2);
    // The host mended: the box stays open, and counts this server's failures from one.
    const FailureReportShown mended = report.failure("Read Timeout.", {"localhost:19100", 50ms});
    // No second box and no new beep belong to a change of server, so open is false although the
    // count starts again.
    EXPECT_FALSE(mended.open);
    EXPECT_EQ(report.failuresSinceOpened(), 1);
    EXPECT_EQ(mended.details, "Failures since this report opened: 1\nServer: localhost:19100\n"
                              "Trying localhost:19100 again in 50 ms.");
    // Server and port are compared together as one text, so the same host at 19150 is a new
    // server.
    report.failure("Read Timeout.", {"localhost:19150", 0ms});
    EXPECT_EQ(report.failuresSinceOpened(), 1) << "another port is another server";
    // The reply: the shell closes the box, and the next failure opens a new one.
    EXPECT_TRUE(report.replied());
    EXPECT_FALSE(report.isOpen());
    EXPECT_FALSE(report.replied());
    // The server is the same as at the last failure, so only the reply in between explains the new
    // box and a count of 1 instead of 2.
    const FailureReportShown again = report.failure("Read Timeout.", {"localhost:19150", 0ms});
    EXPECT_TRUE(again.open);
    EXPECT_TRUE(again.beep);
    EXPECT_EQ(report.failuresSinceOpened(), 1);
    (void)second;
}

// The server's text can come from what a user typed, so it goes through the same kind of escaping
// as a failure's text.
TEST(FailureReportModelTest, TheServerIsShownEscapedAndCut) {
    FailureReportModel report;
    const std::string host = "evil\x1b]0;x\x07" + std::string(200, 'h');
    const FailureReportShown shown = report.failure("Read Timeout.", {host + ":80", 2000ms});
    // The shown server has 100 characters in all. "evil", the two escapes of four characters each
    // and "]0;x" make 16, the ellipsis is one more, and 83 times "h" fill the rest. The cut takes
    // the port away too, and both lines of the details use this shortened form.
    const std::string server = "evil\\x1b]0;x\\x07" + std::string(100 - 17, 'h') + "\u2026";
    EXPECT_EQ(shown.details, "Failures since this report opened: 1\nServer: " + server +
                                 "\nTrying " + server + " again in 2 s.");
}

} // namespace
} // namespace orbelin
