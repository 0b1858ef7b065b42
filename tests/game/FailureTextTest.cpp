// The period rule of failure reports.
#include "game/FailureText.h"

#include <gtest/gtest.h>

namespace orbelin {
namespace {

// A table checks that ShownFailureText adds a period just when the last character sorts after one,
// and otherwise returns the text unchanged, the empty text included.
TEST(FailureTextTest, PeriodAppendedWhenTheLastCharacterSortsAfterAPeriod) {
    struct Row {
        std::string text, shown;
    };
    // The period is 0x2E: "!" (0x21), ")" (0x29) and "-" (0x2D) lie below it, "/" (0x2F) and "0"
    // (0x30) above. In UTF-8 "ž" ends in byte 0xBE, which must compare as unsigned to count as
    // above.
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

} // namespace
} // namespace orbelin
