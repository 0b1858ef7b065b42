// The period rule of failure reports, what of a hostile text is shown, and how the report's
// lines break.
#include "game/FailureText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbelin {
namespace {

// The last byte alone decides: a period is added when it sorts after ".", which is 0x2E. So "!"
// (0x21) and ")" (0x29) get none, and "/" (0x2F) gets one.
TEST(FailureTextTest, PeriodAppendedWhenTheLastCharacterSortsAfterAPeriod) {
    struct Row {
        std::string text, shown;
    };
    // The ž at the end of a text finishes with the byte 0xBE, which must count as a value above
    // "." and not as a negative char. A text that ends in a period stays as it is, and an empty
    // one stays empty.
    const Row rows[] = {
        {"'abc' is not a valid floating point value", "'abc' is not a valid floating point value."},
        {"HTTP/1.1 404 Not Found", "HTTP/1.1 404 Not Found."},
        {"Socket Error # 10061\r\nConnection refused.",
         "Socket Error # 10061\r\nConnection refused."},
        {"Landing module!!", "Landing module!!"},
        {"(see above)", "(see above)"},
        {"ends in a slash/", "ends in a slash/."}, // "/" sorts right after "."
        {"ends in a digit 0", "ends in a digit 0."},
        {"ends in a dash -", "ends in a dash -"}, // "-" and "," sort before "."
        {"ends in a comma,", "ends in a comma,"},
        {"ends in a space ", "ends in a space "},
        {"ends in a line break\r\n", "ends in a line break\r\n"},
        {"Chyba: motor nezažehnut ž", "Chyba: motor nezažehnut ž."},
        {"", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ShownFailureText(row.text), row.shown) << row.text;
    EXPECT_EQ(kFailureCaption, "Orbelin");
}

// Characters of a shown text, counted as the report shows them (one per UTF-8 character).
std::size_t Characters(const std::string& text) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so ž (0xC5 0xBE) adds
    // one.
    std::size_t n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Each escaped byte is shown as \x and two hexadecimal digits, and the period rule then looks at
// the end of the text.
TEST(FailureTextTest, ControlBytesAreShownEscapedAndNoneCutsTheTextShort) {
    struct Row {
        std::string text, shown;
    };
    using namespace std::string_literals;
    // The row with a zero byte needs the s suffix: built from a plain literal, the string would
    // end at that byte. A \r is kept only in front of \n and escaped elsewhere. U+009D is
    // well-formed UTF-8 but a control character, so both its bytes are escaped, as are the
    // overlong form of "/" and the lead byte that ends a text.
    const Row rows[] = {
        {"HTTP/1.1 500 \x1b[31mred\x1b[0m", "HTTP/1.1 500 \\x1b[31mred\\x1b[0m."},
        {"bell\a here", "bell\\x07 here."},
        {"\x1b]0;title\x07 OSC", "\\x1b]0;title\\x07 OSC."},
        {"before\0after"s, "before\\x00after."},
        {"tab\there", "tab\\x09here."},
        {"lone\rCR", "lone\\x0dCR."},
        {"del\x7f", "del\\x7f."},
        {"C1 OSC \xc2\x9d end", "C1 OSC \\xc2\\x9d end."},
        {"bad \xff\xfe UTF-8 \xc3", "bad \\xff\\xfe UTF-8 \\xc3."},
        {"overlong \xc0\xaf slash", "overlong \\xc0\\xaf slash."},
        {"kept: žluťoučký €", "kept: žluťoučký €."},
        {"Socket Error # 10061\r\nConnection refused.",
         "Socket Error # 10061\r\nConnection refused."},
        {"two\nlines", "two\nlines."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ShownFailureText(row.text), row.shown) << row.shown;
}

// The limit covers the whole shown text, including the added period or the ellipsis.
TEST(FailureTextTest, ALongTextIsCutToThreeHundredCharactersEndingInAnEllipsis) {
    const std::string phrase = "HTTP/1.1 500 " + std::string(16000, 'x');
    const std::string shown = ShownFailureText(phrase);
    EXPECT_EQ(Characters(shown), kMaxShownFailureLength);
    EXPECT_TRUE(shown.ends_with("x\u2026")) << shown;
    EXPECT_TRUE(shown.starts_with("HTTP/1.1 500 xxx"));
    // Exactly at the limit with its period: nothing cut.
    const std::string full(kMaxShownFailureLength - 1, 'a');
    // 299 letters and the period make exactly 300 characters, so nothing is cut.
    EXPECT_EQ(ShownFailureText(full), full + ".");
    // One letter more would make 301 with its period, so the text is cut to 299 letters and the
    // ellipsis, which stands in place of the period.
    EXPECT_EQ(Characters(ShownFailureText(full + "a")), kMaxShownFailureLength);
    EXPECT_TRUE(ShownFailureText(full + "a").ends_with("a\u2026"));
    // Characters, not bytes, and never half a character or half an escape.
    std::string accents;
    // Four hundred characters of two bytes each show that the limit is not applied to bytes.
    for (int i = 0; i < 400; ++i)
        accents += "ž";
    const std::string cutAccents = ShownFailureText(accents);
    EXPECT_EQ(Characters(cutAccents), kMaxShownFailureLength);
    // 299 characters of two bytes and the ellipsis of three come to 601 bytes.
    EXPECT_EQ(cutAccents.size(), (kMaxShownFailureLength - 1) * 2 + 3);
    // After 298 letters and with one place kept for the ellipsis, a single place is left. An
    // escape needs four, so it is dropped whole and the result is 299 characters long, one below
    // the limit.
    const std::string escapes = ShownFailureText(std::string(298, 'a') + "\x1b\x1b");
    EXPECT_EQ(escapes, std::string(298, 'a') + "\u2026") << "an escape is not cut in two";
    // With no room at all even the ellipsis is left out.
    EXPECT_EQ(ShowableText("abc", 0), "");
    // The ellipsis takes one of the three places, which leaves two for the text.
    EXPECT_EQ(ShowableText("abcd", 3), "ab\u2026");
}

// One unit of width per byte: what fits is easy to see.
int Bytes(std::string_view s) {
    return static_cast<int>(s.size());
}

// The measuring function is passed in, so the wrapping itself knows nothing of fonts. Bytes makes
// each ž two units wide.
TEST(FailureTextTest, LinesBreakOnlyAtSpacesAndKeepANumberWithItsUnit) {
    struct Row {
        const char* name;
        std::string text;
        int width;
        std::vector<std::string> lines;
    };
    // "Trying localhost:19100 again in" is 31 wide and " 2" would still fit into 34, so the break
    // before "2 s." comes from the unit alone; the same holds for " 800" at 36. "error 404" may
    // part from "is", which is no unit. With a width of 0 each line still takes one character, so
    // the wrapping always moves on.
    const std::vector<Row> rows = {
        {"fits", "Read Timeout.", 40, {"Read Timeout."}},
        {"at spaces",
         "Server: orbelin.example.com:19100",
         26,
         {"Server:", "orbelin.example.com:19100"}},
        {"a host:port is never broken where it fits",
         "Trying orbelin.example.com:19100 again",
         30,
         {"Trying", "orbelin.example.com:19100", "again"}},
        {"a number keeps its unit",
         "Trying localhost:19100 again in 2 s.",
         34,
         {"Trying localhost:19100 again in", "2 s."}},
        {"milliseconds too",
         "Trying localhost:19100 again in 800 ms.",
         36,
         {"Trying localhost:19100 again in", "800 ms."}},
        {"a number and a word are two pieces", "error 404 is", 9, {"error 404", "is"}},
        {"line ends stay",
         "Socket Error # 10061\r\nConnection refused.",
         30,
         {"Socket Error # 10061", "Connection refused."}},
        {"an empty line stays", "a\n\nb", 10, {"a", "", "b"}},
        {"a word wider than the line is broken where it is full",
         "see abcdefghij k",
         4,
         {"see", "abcd", "efgh", "ij k"}},
        {"at whole characters", "žžžžž", 4, {"žž", "žž", "ž"}},
        {"one character wider than the line still goes", "wide", 0, {"w", "i", "d", "e"}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(WrapLines(row.text, row.width, Bytes), row.lines) << row.name;
        // WrappedText must give the same lines joined by "\n", with none after the last. A \r\n in
        // the text therefore comes out as a plain \n.
        std::string joined;
        for (std::size_t i = 0; i < row.lines.size(); ++i)
            joined += (i ? "\n" : "") + row.lines[i];
        EXPECT_EQ(WrappedText(row.text, row.width, Bytes), joined) << row.name;
    }
}

} // namespace
} // namespace orbelin
