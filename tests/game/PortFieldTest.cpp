// The port field's reading, stepping and typing rules, as every front end applies them.
#include "game/PortField.h"
#include "game/NumberRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbelin {
namespace {

// Pins the rules of the port field as free functions: text to value, a step applied to the text,
// which typed characters are let in, and what a key press leads to. Reading and stepping agree on
// unreadable text, which counts as 0 in both. The typing rule depends on the decimal separator, a
// setting shared by the whole program, so the test that changes it must set it back.
TEST(PortFieldTest, ValueIsTheTextAsAnIntegerOrZero) {
    struct Case {
        std::string text;
        std::int32_t value;
    };
    const std::vector<Case> cases = {
        {"8000", 8000},    {"70000", 70000}, {"-5", -5},  {"0x1F", 31},
        {"", 0},           {"abc", 0},       {"80,5", 0}, {"2147483647", 2147483647},
        {"2147483648", 0}, // outside 32 bits: unreadable, not clamped
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortFieldValue(c.text), c.value) << c.text;
}

TEST(PortFieldTest, StepsWriteTheValueBackAndWrapAt32Bits) {
    struct Case {
        std::string text;
        int delta;
        std::string after;
    };
    // The text is read, stepped and written afresh, so "+0012" comes back as "13" without sign or
    // zeros. Unreadable text steps from 0: "letters" gives "1". At the ends the 32-bit value
    // wraps, 2147483647 + 1 giving -2147483648.
    const std::vector<Case> cases = {
        {"8000", 1, "8001"},
        {"8000", -1, "7999"},
        {"letters", 1, "1"},
        {"", -1, "-1"},
        {"+0012", 1, "13"},
        {"2147483647", 1, "-2147483648"},
        {"-2147483648", -1, "2147483647"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortFieldStep(c.text, c.delta), c.after) << c.text << " " << c.delta;
}

TEST(PortFieldTest, TypingTakesDigitsSignsTheSeparatorAndControlKeysButEnter) {
    // The comma row below holds only under this setting, and so does the refusal of the point.
    SetDecimalSeparator(",");
    struct Case {
        std::string character;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"0", true},  {"9", true},    {"+", true},    {"-", true},   {",", true},
        {"\b", true}, {"\x7f", true}, {"\x16", true}, {"\r", false}, {"\n", false},
        {".", false}, {"a", false},   {"K", false},   {" ", false},  {"\xc3\xa1", false},
        {"", false},  {"12", false}, // one character at a time
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortFieldAccepts(c.character), c.accepted) << '"' << c.character << '"';

    SetDecimalSeparator("\xd9\xab"); // ARABIC DECIMAL SEPARATOR, two bytes
    // One character may be several bytes: the two-byte separator is accepted whole, though "12",
    // also two bytes, is refused.
    EXPECT_TRUE(PortFieldAccepts("\xd9\xab"));
    EXPECT_FALSE(PortFieldAccepts(","));
    // Puts the point back, the same value SeparatorScope leaves behind in the reply tests, so
    // later tests do not inherit the Arabic separator.
    SetDecimalSeparator(".");
}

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
