// The reply store's text and line rules.
#include "game/ReplyStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbelin {
namespace {

// Checks how ReplyStore keeps one text and hands it out by line. Text enters by put, which cuts it
// at the first NUL and adds a CR LF, or by setText, which takes it as it is; both replace what was
// there. Only CR LF divides lines, and an index past the last line gives an empty string, so
// readers need not count the lines first.
TEST(ReplyStoreTest, OpensWithTheMemoCaption) {
    const ReplyStore store;
    EXPECT_EQ(store.line(0), "Memo1");
    EXPECT_EQ(store.line(1), "");
}

TEST(ReplyStoreTest, PutKeepsTheReplyUpToNulAndDividesAtCrLfOnly) {
    const std::string longLine(200, '7');
    struct Row {
        std::string name;
        std::string reply;
        std::string text;               // the whole stored text
        std::vector<std::string> lines; // lines 0, 1, ...; every further line is empty
    };
    const std::vector<Row> rows = {
        {"empty reply", "", "\r\n", {""}},
        {"one line", "17", "17\r\n", {"17"}},
        {"lines at CR LF",
         "17\r\n1 2\r\n3 4\r\n5",
         "17\r\n1 2\r\n3 4\r\n5\r\n",
         {"17", "1 2", "3 4", "5"}},
        {"a reply ending in CR LF gets one more", "5\r\n", "5\r\n\r\n", {"5", ""}},
        {"lone LF is no break", "17\n1 2\n3", "17\n1 2\n3\r\n", {"17\n1 2\n3"}},
        {"lone CR is no break", "17\r1 2", "17\r1 2\r\n", {"17\r1 2"}},
        {"LF CR is no break", "1\n\r2", "1\n\r2\r\n", {"1\n\r2"}},
        {"CR before CR LF stays in its line", "1\r\r\n2", "1\r\r\n2\r\n", {"1\r", "2"}},
        {"empty lines between", "\r\n\r\n3", "\r\n\r\n3\r\n", {"", "", "3"}},
        {"NUL ends the text",
         std::string("17\r\n1 2\0\r\n3 4", 12),
         "17\r\n1 2\r\n",
         {"17", "1 2"}},
        {"NUL first",
         std::string("\0"
                     "17",
                     3),
         "\r\n",
         {""}},
        {"a 200-character line whole",
         "1\r\n" + longLine + "\r\n3",
         "1\r\n" + longLine + "\r\n3\r\n",
         {"1", longLine, "3"}},
        {"bytes above 127 are kept", "\xC3\xA9\xFF", "\xC3\xA9\xFF\r\n", {"\xC3\xA9\xFF"}},
    };
    ReplyStore store;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One store serves all rows; clearing it also removes the opening caption before the first
        // row.
        store.clear();
        EXPECT_EQ(store.text(), "");
        store.put(row.reply);
        EXPECT_EQ(store.text(), row.text);
        // Goes three lines past the last listed one, to show that nothing follows it.
        for (std::size_t i = 0; i < row.lines.size() + 3; ++i) {
            const std::string expected = i < row.lines.size() ? row.lines[i] : "";
            EXPECT_EQ(store.line(i), expected) << "line " << i;
            // lineView must agree with line everywhere, past the end included.
            EXPECT_EQ(store.lineView(i), expected) << "line " << i;
        }
        // An index far beyond the text is answered with an empty line too, not with a failure.
        EXPECT_EQ(store.line(1000000), "");
    }
}

TEST(ReplyStoreTest, EmptyReplaceAndPutOverText) {
    ReplyStore store;
    store.clear();
    EXPECT_EQ(store.text(), "");
    EXPECT_EQ(store.line(0), "");
    EXPECT_EQ(store.line(1), "");

    // A text set whole is divided by the same rule and need not end in CR LF.
    store.setText("a\r\nb");
    EXPECT_EQ(store.text(), "a\r\nb");
    EXPECT_EQ(store.line(0), "a");
    EXPECT_EQ(store.line(1), "b");
    EXPECT_EQ(store.line(2), "");

    // A put into a store that still holds text leaves only the new reply.
    store.put("x");
    EXPECT_EQ(store.text(), "x\r\n");

    // Taking the text hands it over and leaves the store empty, so a second take would not return
    // the reply again.
    EXPECT_EQ(store.takeText(), "x\r\n");
    EXPECT_EQ(store.text(), "");
}

} // namespace
} // namespace orbelin
