// The port field's reading, stepping and typing rules, as every front end applies them.
#include "game/PortField.h"
#include "game/NumberRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbelin {
namespace {

// A spin field with the limits 1 to 65535: the value is held within them, the least where the
// text cannot be read; it was any 32-bit number, so that "1910219151" went to the connection.
TEST(PortFieldTest, ValueIsTheTextAsAnIntegerWithinOneTo65535) {
    struct Case {
        std::string text;
        std::int32_t value;
    };
    // The whole text must be a number: "80,5" gives 1, not 80. Leading zeros do not mean octal, so
    // "+0012" is 12 and not 10. A number that fits 32 bits is brought to the nearer limit, but one
    // beyond them counts as unreadable and falls to 1, so 2147483647 gives 65535 and 2147483648
    // gives 1.
    const std::vector<Case> cases = {
        {"8000", 8000}, {"1", 1},         {"65535", 65535},      {"0x1F", 31},
        {"+0012", 12},  {"70000", 65535}, {"1910219151", 65535}, {"2147483647", 65535},
        {"0", 1},       {"-5", 1},        {"-2147483648", 1},    {"", 1},
        {"abc", 1},     {"80,5", 1},      {"2147483648", 1}, // outside 32 bits: unreadable
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortFieldValue(c.text), c.value) << c.text;
}

TEST(PortFieldTest, StepsWriteTheValueBackAndStopAtTheLimits) {
    struct Case {
        std::string text;
        int delta;
        std::string after;
    };
    // The text is brought within the limits before the step as well as after it: "70000" counts as
    // 65535, and one down is 65534; "-5" counts as 1, and one up is 2. The result is written
    // plainly, without the sign or zeros that were typed.
    const std::vector<Case> cases = {
        {"8000", 1, "8001"},    {"8000", -1, "7999"},  {"letters", 1, "2"},   {"", -1, "1"},
        {"+0012", 1, "13"},     {"65535", 1, "65535"}, {"1", -1, "1"},        {"2", -1, "1"},
        {"70000", -1, "65534"}, {"-5", 1, "2"},        {"65534", 1, "65535"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortFieldStep(c.text, c.delta), c.after) << c.text << " " << c.delta;
}

TEST(PortFieldTest, LeavingTheFieldSetsItsTextRight) {
    struct Case {
        std::string text;
        // No value means the text stays as typed. "08000" and "+80" are kept although they are not
        // in the plain form, because their values are within the limits.
        std::optional<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"8000", std::nullopt},
        {"08000", std::nullopt},
        {"+80", std::nullopt},
        {"1", std::nullopt},
        {"65535", std::nullopt},
        {"65536", "65535"},
        {"1910219151", "65535"},
        {"0", "1"},
        {"-5", "1"},
        {"", "1"},
        {"port", "1"},
        {"80,5", "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortFieldLeft(c.text), c.shown) << c.text;
}

TEST(PortFieldTest, TypingTakesDigitsSignsTheSeparatorAndControlKeysButEnter) {
    SetDecimalSeparator(",");
    struct Case {
        std::string character;
        bool accepted;
    };
    // The control characters "\x7f" and "\x16" pass like the backspace; only the two line ends are
    // refused.
    const std::vector<Case> cases = {
        {"0", true},  {"9", true},    {"+", true},    {"-", true},   {",", true},
        {"\b", true}, {"\x7f", true}, {"\x16", true}, {"\r", false}, {"\n", false},
        {".", false}, {"a", false},   {"K", false},   {" ", false},  {"\xc3\xa1", false},
        {"", false},  {"12", false}, // one character at a time
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortFieldAccepts(c.character), c.accepted) << '"' << c.character << '"';

    // One character may be several bytes, so the separator has to be compared as a whole string
    // and not by its first byte or its length.
    SetDecimalSeparator("\xd9\xab"); // ARABIC DECIMAL SEPARATOR, two bytes
    EXPECT_TRUE(PortFieldAccepts("\xd9\xab"));
    EXPECT_FALSE(PortFieldAccepts(","));
    // The separator is set for the whole program and outlives this test, so the two-byte one must
    // not be left for the tests that follow.
    SetDecimalSeparator(".");
}

// The step has the sign of the arrow key, and Enter beeps without stepping. These three keys are
// kept from the box by passOn being false; another key gets the default answer.
TEST(PortFieldTest, UpAndDownStepEnterIsRefusedOtherKeysAreTheBoxs) {
    EXPECT_EQ(PortFieldKeyDown(PortFieldKey::Up), (PortFieldKeyAnswer{.step = 1, .passOn = false}));
    EXPECT_EQ(PortFieldKeyDown(PortFieldKey::Down),
              (PortFieldKeyAnswer{.step = -1, .passOn = false}));
    EXPECT_EQ(PortFieldKeyDown(PortFieldKey::Enter),
              (PortFieldKeyAnswer{.beep = true, .passOn = false}));
    EXPECT_EQ(PortFieldKeyDown(PortFieldKey::Other), PortFieldKeyAnswer{});
}

} // namespace
} // namespace orbelin
