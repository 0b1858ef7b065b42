// The four number rules and the decimal separator they read and write with.
#include "game/NumberRules.h"
#include "game/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace orbelin {
namespace {

// Sets a separator for one test and puts "." back afterwards.
class SeparatorScope {
public:
    explicit SeparatorScope(std::string_view separator) { SetDecimalSeparator(separator); }
    // Goes back to ".", not to the separator in force before. A scope opened inside a
    // NumberRulesTest therefore leaves "." for the rest of that test, and the comma is gone.
    ~SeparatorScope() { SetDecimalSeparator("."); }
};

class NumberRulesTest : public ::testing::Test {
protected:
    // Set while the fixture is built and undone when it is destroyed, so the comma holds for the
    // whole test body unless another scope replaces it.
    SeparatorScope comma{","};
};

// The smallest subnormal, about 4.94E-324. The min() of numeric_limits would be the smallest
// normal double, which is far larger.
constexpr double kMin = std::numeric_limits<double>::denorm_min();
constexpr double kMax = std::numeric_limits<double>::max();

// The kind of failure a rule raised, and its text; "" when it gave a value.
struct Outcome {
    std::string kind;
    std::string message;
};

// Runs the call and turns the three failures of the number rules into comparable text. Any other
// exception passes through and fails the test.
template <typename F> Outcome outcomeOf(F&& f) {
    try {
        f();
    } catch (const EConvertError& e) {
        return {"EConvertError", e.what()};
    } catch (const EOverflow& e) {
        return {"EOverflow", e.what()};
    } catch (const EInvalidOp& e) {
        return {"EInvalidOp", e.what()};
    }
    return {"", ""};
}

// The quoted text must be the input exactly as given, spaces and control characters included.
std::string realMessage(const std::string& text) {
    return "'" + text + "' is not a valid floating point value";
}

std::string integerMessage(const std::string& text) {
    return "'" + text + "' is not a valid integer value";
}

// Uses no fixture, because the first check needs the separator as it is before anything sets it.
// That also relies on every earlier test having put "." back.
TEST(DecimalSeparatorTest, IsAPointUntilSetAndKeepsOneCharacter) {
    EXPECT_EQ(DecimalSeparator(), ".");
    {
        SeparatorScope scope(",");
        EXPECT_EQ(DecimalSeparator(), ",");
    }
    EXPECT_EQ(DecimalSeparator(), ".");
    struct Row {
        std::string given, kept;
    };
    // One character means one whole UTF-8 sequence, not one byte: a lead byte brings its following
    // bytes along and anything after them is dropped. An empty text gives ".".
    const std::vector<Row> rows = {
        {",", ","},
        {",.", ","},
        {"\xD9\xAB", "\xD9\xAB"},          // Arabic decimal separator, two bytes
        {"\xE2\x80\xA4x", "\xE2\x80\xA4"}, // one dot leader, three bytes, then more
        {"", "."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        SeparatorScope scope(row.given);
        EXPECT_EQ(DecimalSeparator(), row.kept);
    }
}

TEST_F(NumberRulesTest, TextToRealReadsTheGrammar) {
    struct Row {
        std::string text;
        double value;
    };
    // Spaces may stand on both sides, and digits may be missing before or after the separator or
    // on both sides of it, so "," alone is 0. An exponent letter without digits counts as exponent
    // 0. Range is judged on the final value: a 1 with 400 zeros and E-400 is simply 1.
    const std::vector<Row> rows = {
        {"12,5", 12.5},
        {"1,5E2", 150},
        {"1E", 1},
        {"1e+", 1},
        {"1E-", 1},
        {",", 0},
        {"-,", -0.0},
        {"+,", 0},
        {",5", 0.5},
        {"5,", 5},
        {"-3,25", -3.25},
        {"+7", 7},
        {"   42", 42},
        {"42   ", 42},
        {"  -1,5e1  ", -15},
        {"0,1", 0.1},
        {"100,5", 100.5},
        {"1E-5", 1e-5},
        {"1e0000000002", 100}, // leading zeros of the exponent are free
        {"0E4999", 0},         // 499 < 500 takes a fourth digit
        {"000000000000000000000000000000001", 1},
        {"1" + std::string(300, '0'), 1e300},
        {"0," + std::string(299, '0') + "1", 1e-300},
        {"1" + std::string(400, '0') + "E-400", 1},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        // Correct rounding at the ends of the double's range.
        {"4,9406564584124654E-324", kMin},
        {"2,4703282292062328E-324", kMin}, // just above half the smallest subnormal
        {"2,4703282292062327E-324", 0},    // just below: zero without notice
        {"-1E-400", -0.0},
        {"1E-4999", 0},
        {"2,2250738585072011E-308", 2.2250738585072011e-308},
        {"1,7976931348623157E308", kMax},
        {"1,7976931348623158E308", kMax}, // below the halfway point to the next power of two
        {"9007199254740993", 9007199254740992.0}, // halfway: to even
        {"9007199254740993,0000000001", 9007199254740994.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        double value = 0;
        EXPECT_NO_THROW(value = TextToReal(row.text));
        EXPECT_EQ(value, row.value);
        // -0.0 compares equal to 0.0, so only the sign bit shows that "-," and "-1E-400" keep
        // their minus.
        EXPECT_EQ(std::signbit(value), std::signbit(row.value));
    }
    EXPECT_TRUE(std::signbit(TextToReal("-0")));
}

TEST_F(NumberRulesTest, TextToRealRejectsWhatBreaksTheGrammar) {
    // Exponent digits are taken while the number so far is below 500. In 4932 the steps 4, 49 and
    // 493 all allow another digit; in 5000 reading stops at 500 and the last 0 is left over, which
    // breaks the grammar. Tabs and line ends do not count as spaces, and a value beyond the
    // extended range is reported as bad text, not as overflow.
    const std::vector<std::string> rows = {
        "",
        " ",
        "+",
        "-",
        "+-1",
        "- 1",
        "1,5,0",
        "1.5", // the separator is ","
        "1 000",
        "1 2",
        "\t1",
        "1\t",
        "1\r",
        "\n1",
        "1x",
        "E5",
        ",E5x",
        "1E5x",
        "1E+-5",
        "1E 5",
        "1EE5",
        "1D5",
        "INF",
        "NAN",
        "Infinity",
        "$10",
        "0x10",
        "1e5000",  // 500 reached, a digit left over
        "1e-5000", // the same below
        "0e5000",  // the rule holds for a zero mantissa too
        "1e4933",  // beyond the 80-bit extended range
        "-1e4933",
        "1,18973149535723176506E4932",
        "1" + std::string(5000, '0'),
    };
    for (const std::string& text : rows) {
        SCOPED_TRACE(text);
        const Outcome outcome = outcomeOf([&] { TextToReal(text); });
        EXPECT_EQ(outcome.kind, "EConvertError");
        EXPECT_EQ(outcome.message, realMessage(text));
    }
}

// Large values fall into three zones: up to kMax they are read, from there to the end of the
// extended range, near 1.19E4932, they raise EOverflow, and beyond that EConvertError. The
// overflow message does not quote the text, unlike the other one.
TEST_F(NumberRulesTest, TextToRealOverflowsBeyondTheDoubleWithinTheExtendedRange) {
    const std::vector<std::string> rows = {
        "1E309",
        "-1E309",
        "1,797693134862315808E308", // past the halfway point above the largest double
        "1E499",
        "1e0000500", // 500 is taken, then nothing is left over
        "1E4932",
        "1,189731495357231765E4932", // just below the extended format's rounding limit
        "1" + std::string(400, '0'),
    };
    for (const std::string& text : rows) {
        SCOPED_TRACE(text);
        const Outcome outcome = outcomeOf([&] { TextToReal(text); });
        EXPECT_EQ(outcome.kind, "EOverflow");
        EXPECT_EQ(outcome.message, "Floating point overflow");
    }
}

TEST_F(NumberRulesTest, TextToRealUsesTheCurrentSeparator) {
    struct Row {
        std::string separator, text;
        bool valid;
        double value;
    };
    // The literal after \xAB is split because a hexadecimal escape takes every hex digit that
    // follows, so the 5 would become part of it. Half of a two-byte separator, as in "12\xD9", is
    // rejected.
    const std::vector<Row> rows = {
        {".", "12.5", true, 12.5},
        {".", "12,5", false, 0},
        {".", ".", true, 0},
        {".", "100", true, 100},
        {",", "12,5", true, 12.5},
        {",", "12.5", false, 0},
        {"\xD9\xAB",
         "12\xD9\xAB"
         "5",
         true, 12.5},
        {"\xD9\xAB", "\xD9\xAB", true, 0},
        {"\xD9\xAB", "12\xD9", false, 0},
        {"\xD9\xAB", "12,5", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.separator + " " + row.text);
        SeparatorScope scope(row.separator);
        // For an invalid row TextToReal throws before the comparison happens, so the 0 in that row
        // is never compared.
        const Outcome outcome = outcomeOf([&] { EXPECT_EQ(TextToReal(row.text), row.value); });
        EXPECT_EQ(outcome.kind, row.valid ? "" : "EConvertError");
        EXPECT_EQ(outcome.message, row.valid ? "" : realMessage(row.text));
    }
}

// ReadReal returns BeyondDouble where TextToReal throws EOverflow, and leaves the caller's
// variable alone: the 5 survives. Text that breaks the grammar still throws.
TEST_F(NumberRulesTest, ReadRealTellsAValueBeyondTheDouble) {
    double value = 5;
    EXPECT_EQ(ReadReal("1E400", value), RealReading::BeyondDouble);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(ReadReal("2,5", value), RealReading::Value);
    EXPECT_EQ(value, 2.5);
    EXPECT_THROW(ReadReal("1E5000", value), EConvertError);
}

TEST_F(NumberRulesTest, TextToIntegerReadsDecimalAndHexadecimal) {
    struct Row {
        std::string text;
        std::int32_t value;
    };
    // Hexadecimal digits give a 32-bit pattern, so $FFFFFFFF is -1. A minus then negates that
    // pattern with wrapping: -$FFFFFFFF is 1, and -$80000000 is its own negative. Decimal digits
    // must fit the signed range instead.
    const std::vector<Row> rows = {
        {"7", 7},
        {" 7", 7},
        {"   -7", -7},
        {"+7", 7},
        {"-0", 0},
        {"0", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"0000000000002147483647", 2147483647},
        {"$1A", 26},
        {"$1a", 26},
        {"x1F", 31},
        {"X1f", 31},
        {"0x10", 16},
        {"0X10", 16},
        {"-$10", -16},
        {"+$10", 16},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", -2147483647 - 1},
        {"$FFFFFFFF", -1},
        {"-$FFFFFFFF", 1},
        {"-$80000000", -2147483647 - 1},
        {"$00000000FFFFFFFF", -1}, // leading zeros are free
        {"0x0", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // A value no row expects, so a call that stored nothing cannot pass by chance.
        std::int32_t value = 12345;
        EXPECT_NO_THROW(value = TextToInteger(row.text));
        EXPECT_EQ(value, row.value);
    }
}

TEST_F(NumberRulesTest, TextToIntegerRejects) {
    // Unlike for reals, a space after the number is an error. 2147483648 is refused in decimal
    // although $80000000 is accepted, and $100000000 needs a 33rd bit. A prefix must come right
    // after the sign, so "00x10" and "$0x10" fail.
    const std::vector<std::string> rows = {
        "",
        " ",
        "+",
        "-",
        "7 ",
        "- 7",
        "+-7",
        "7,0",
        "7.0",
        "1E3",
        "2147483648",
        "-2147483649",
        "99999999999999999999",
        "$",
        "x",
        "0x",
        "-$",
        "$G",
        "$1 ",
        "$100000000",
        "0x1FFFFFFFF",
        "00x10",
        "$0x10",
        "1A",
        "\t7",
        "7\r",
    };
    for (const std::string& text : rows) {
        SCOPED_TRACE(text);
        const Outcome outcome = outcomeOf([&] { TextToInteger(text); });
        EXPECT_EQ(outcome.kind, "EConvertError");
        EXPECT_EQ(outcome.message, integerMessage(text));
    }
}

TEST_F(NumberRulesTest, RealToTextWritesFifteenDigitsInGeneralFormat) {
    struct Row {
        double value;
        std::string text;
    };
    // Fifteen significant digits are kept and trailing zeros dropped, so 1234567890123456789
    // becomes 1,23456789012346E18. The exponent form starts below 0.0001 and at 1E15, and the
    // choice is made on the rounded digits. Minus zero loses its sign, which reading would have
    // kept.
    const std::vector<Row> rows = {
        {12.5, "12,5"},
        {-3.25, "-3,25"},
        {100, "100"},
        {0.0001, "0,0001"},
        {0.00001, "1E-5"},
        {0.000015, "1,5E-5"},
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {123456789012345, "123456789012345"},
        {1e15, "1E15"},
        {1234567890123456789.0, "1,23456789012346E18"},
        {-0.0, "0"},
        {0.0, "0"},
        {1, "1"},
        {-1, "-1"},
        {0.5, "0,5"},
        {0.1, "0,1"},
        {100.5, "100,5"},
        {-1.75, "-1,75"},
        {0.00012345, "0,00012345"},
        {0.000099999, "9,9999E-5"},
        {999999999999999, "999999999999999"},
        {999999999999999.4, "999999999999999"},
        {999999999999999.5, "1E15"}, // the carry goes into the exponent
        {0.99999999999999994, "1"},
        {1e16, "1E16"},
        {1.5e300, "1,5E300"},
        {-2.5e-10, "-2,5E-10"},
        {1e100, "1E100"},
        {kMax, "1,79769313486232E308"},
        {kMin, "4,94065645841247E-324"},
        {2.421072493769445, "2,42107249376945"}, // 18 digits ...9445000 round the 16th up
        {0.3, "0,3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(RealToText(row.value), row.text);
    }
}

TEST_F(NumberRulesTest, RealToTextUsesTheCurrentSeparator) {
    struct Row {
        std::string separator;
        double value;
        std::string text;
    };
    const std::vector<Row> rows = {
        {".", 12.5, "12.5"},
        {".", 1.5e-5, "1.5E-5"},
        {".", 0.0001, "0.0001"},
        {"\xD9\xAB", 12.5,
         "12\xD9\xAB"
         "5"},
        {"\xD9\xAB", 100, "100"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        SeparatorScope scope(row.separator);
        EXPECT_EQ(RealToText(row.value), row.text);
        // The round trip is exact because these values have few digits. It would not hold for one
        // such as 1.0 / 3, which fifteen digits do not fully describe.
        EXPECT_EQ(TextToReal(RealToText(row.value)), row.value);
    }
}

TEST(RoundHalfEvenTest, RoundsHalvesToEven) {
    struct Row {
        double value;
        std::int64_t rounded;
    };
    // 0.49999999999999994 catches rounding by adding 0.5 and cutting off, since that sum is
    // already 1 as a double. The literal 9007199254740993.0 is itself stored as ...992, so nothing
    // is left to round there.
    const std::vector<Row> rows = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {2.4999, 2},
        {2.5001, 3},
        {0.49999999999999994, 0},
        {-0.0, 0},
        {3, 3},
        {4503599627370495.5, 4503599627370496},
        {4503599627370494.5, 4503599627370494},
        {9007199254740993.0, 9007199254740992},
        {9223372036854774784.0, 9223372036854774784}, // the largest double below 2^63
        {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
        {2 * 0.25, 0},
        {2 * 0.75, 2},
        {2 * 1.25, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(RoundHalfEven(row.value), row.rounded);
    }
}

TEST(RoundHalfEvenTest, FailsOutsideSixtyFourBits) {
    // The range is lopsided: -2^63 is a valid result, but 2^63 is one too many. These values must
    // be caught before any cast, because converting an out-of-range double or a NaN to an integer
    // is undefined in C++.
    const std::vector<double> rows = {
        9223372036854775808.0,
        -9223372036854777856.0, // the double just below -2^63
        1e300,
        -1e300,
        kMax,
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
    };
    for (const double value : rows) {
        SCOPED_TRACE(value);
        const Outcome outcome = outcomeOf([&] { RoundHalfEven(value); });
        EXPECT_EQ(outcome.kind, "EInvalidOp");
        EXPECT_EQ(outcome.message, "Invalid floating point operation");
    }
}

} // namespace
} // namespace orbelin
