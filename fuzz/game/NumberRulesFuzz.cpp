// Checks TextToReal and TextToInteger against a second, plainly written reading of the same
// grammar: whether a text is accepted, and the value, which for reals comes from strtod and
// strtold on a normalised form of the text (point as separator, the exponent as taken).
// The first input byte chooses the separator; the rest is the text.
#include "game/Errors.h"
#include "game/NumberRules.h"
#include "game/ReplyReader.h"
#include "game/ReplyStore.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace orbelin;

[[noreturn]] void Fail(const char* what, std::string_view text) {
    // The text has no terminating NUL, so the precision bounds what is printed; a NUL inside it
    // still cuts the output short.
    std::fprintf(stderr, "%s: '%.*s'\n", what, static_cast<int>(text.size()), text.data());
    std::abort();
}

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

// The real grammar, read once more: gives "[sign]INT.FRACeEXP" for strtod, or nothing.
std::optional<std::string> NormaliseReal(std::string_view text, std::string_view separator) {
    std::size_t i = 0;
    const auto more = [&] { return i < text.size(); };
    while (more() && text[i] == ' ')
        ++i;
    std::string out;
    if (more() && (text[i] == '+' || text[i] == '-'))
        out += text[i++];
    std::string whole, fraction;
    while (more() && Digit(text[i]))
        whole += text[i++];
    bool separated = false;
    // The separator may be longer than one byte, so it is compared and skipped as a whole.
    if (text.substr(i, separator.size()) == separator) {
        separated = true;
        i += separator.size();
        while (more() && Digit(text[i]))
            fraction += text[i++];
    }
    // Digits may be missing on either side of a separator, or on both: with "," as separator, ",5"
    // becomes "0.5e0" and "," alone becomes "0.0e0". Without a separator at least one digit is
    // needed.
    if (whole.empty() && !separated)
        return std::nullopt;
    out += (whole.empty() ? "0" : whole) + "." + (fraction.empty() ? "0" : fraction) + "e";
    if (more() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (more() && (text[i] == '+' || text[i] == '-'))
            out += text[i++];
        int taken = 0;
        std::string digits;
        // The limit is tested before each digit, so an exponent can reach 4999. "1e4999" is taken
        // whole, while "1e5000" stops once taken is 500 and its last 0 then fails the text as a
        // leftover.
        while (more() && Digit(text[i]) && taken < 500) {
            taken = taken * 10 + (text[i] - '0');
            digits += text[i++];
        }
        // An exponent mark without digits counts as exponent 0: "1e+" becomes "1.0e+0".
        out += digits.empty() ? "0" : digits;
    } else {
        out += "0";
    }
    while (more() && text[i] == ' ')
        ++i;
    if (more())
        return std::nullopt;
    return out;
}

// Sorts the text into malformed, beyond long double, beyond double or in range, and demands the
// matching outcome of TextToReal. The tests must run in this order, since a value infinite as a
// long double is infinite as a double too.
void CheckReal(std::string_view text) {
    const std::optional<std::string> normalised = NormaliseReal(text, DecimalSeparator());
    std::string kind;
    double value = 0;
    try {
        value = TextToReal(text);
    } catch (const EConvertError& e) {
        kind = "convert";
        // what() ends at a NUL, so the message is compared for texts without one.
        if (text.find('\0') == std::string_view::npos &&
            std::string(e.what()) !=
                "'" + std::string(text) + "' is not a valid floating point value")
            Fail("wrong real message", text);
    } catch (const EOverflow&) {
        kind = "overflow";
    }

    if (!normalised) {
        if (kind != "convert")
            Fail("real accepted against the grammar", text);
        return;
    }
    errno = 0;
    const double expected = std::strtod(normalised->c_str(), nullptr);
    // Tells the two kinds of too large apart where long double is the wider type: with the 80-bit
    // format "1e400" is finite here but infinite as a double, so EOverflow is due, while "1e4999"
    // is infinite in both and must be a convert error.
    const long double extended = std::strtold(normalised->c_str(), nullptr);
    if (std::isinf(extended)) {
        if (kind != "convert")
            Fail("real beyond the extended range not rejected", text);
        return;
    }
    if (std::isinf(expected)) {
        if (kind != "overflow")
            Fail("real beyond the double without overflow", text);
        return;
    }
    if (!kind.empty())
        Fail("valid real rejected", text);
    // Comparing bytes also tells -0.0 from 0.0, which == would treat as equal.
    if (std::memcmp(&value, &expected, sizeof value) != 0)
        Fail("real value differs from strtod", text);

    // Writing it back and reading it again stays within 15 significant digits.
    const double back = TextToReal(RealToText(value));
    // Rounding to 15 digits can be off by about 5e-15 of the value, within the 1e-14 allowed. The
    // added denorm_min keeps a margin for tiny values, where the product underflows to zero.
    if (std::fabs(back - value) >
        std::fabs(value) * 1e-14 + std::numeric_limits<double>::denorm_min())
        Fail("RealToText does not read back", text);
    // Rounding agrees with the default rounding mode (to nearest, halves to even).
    const double nearest = std::nearbyint(value);
    // The upper bound is exclusive because 2^63 is one more than the largest int64, while -2^63
    // still fits.
    const bool inRange = nearest >= -9223372036854775808.0 && nearest < 9223372036854775808.0;
    try {
        const std::int64_t rounded = RoundHalfEven(value);
        if (!inRange || static_cast<double>(rounded) != nearest)
            Fail("RoundHalfEven differs from nearbyint", text);
    } catch (const EInvalidOp&) {
        if (inRange)
            Fail("RoundHalfEven failed within range", text);
    }
}

// The integer grammar, read once more; the value through strtoull.
std::optional<std::int32_t> ReadIntegerAgain(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int base = 10;
    std::string_view rest = text.substr(i);
    for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (rest.substr(0, prefix.size()) == prefix) {
            base = 16;
            rest.remove_prefix(prefix.size());
            break;
        }
    }
    if (rest.empty())
        return std::nullopt;
    for (const char c : rest) {
        const bool hexDigit = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        // Trailing spaces end up here and fail the text, unlike in the real grammar: "5 " is no
        // integer.
        if (!Digit(c) && !(base == 16 && hexDigit))
            return std::nullopt;
    }
    const std::size_t first = rest.find_first_not_of('0');
    const std::string_view significant =
        first == std::string_view::npos ? std::string_view() : rest.substr(first);
    // Leading zeros are not counted. Ten decimal digits fit easily in 64 bits, so strtoull cannot
    // overflow and the exact limit is left to the magnitude test below.
    if (significant.size() > (base == 16 ? 8u : 10u))
        return std::nullopt;
    const std::uint64_t magnitude =
        significant.empty() ? 0 : std::strtoull(std::string(significant).c_str(), nullptr, base);
    // Hex digits give the 32-bit pattern, not a magnitude: "$FFFFFFFF" is -1, and a minus sign
    // takes the two's complement, so "-$FFFFFFFF" is 1.
    if (base == 16) {
        std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
        if (negative)
            bits = ~bits + 1;
        return static_cast<std::int32_t>(bits);
    }
    if (magnitude > (negative ? 2147483648ull : 2147483647ull))
        return std::nullopt;
    // Negated in 64 bits, because 2147483648 has no positive int32 form although "-2147483648" is
    // valid.
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                              : static_cast<std::int64_t>(magnitude));
}

void CheckInteger(std::string_view text) {
    const std::optional<std::int32_t> expected = ReadIntegerAgain(text);
    try {
        const std::int32_t value = TextToInteger(text);
        if (!expected || *expected != value)
            Fail("integer differs", text);
    } catch (const EConvertError& e) {
        if (expected)
            Fail("valid integer rejected", text);
        if (text.find('\0') == std::string_view::npos &&
            std::string(e.what()) != "'" + std::string(text) + "' is not a valid integer value")
            Fail("wrong integer message", text);
    }
}

// The same bytes as a whole reply: stored, converted and read, failing only in the known ways.
void CheckReply(std::string_view reply) {
    ReplyStore store;
    store.clear();
    store.put(reply);
    const std::string& text = store.text();
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0 ||
        text.find('\0') != std::string::npos)
        Fail("stored text malformed", reply);
    ConvertDecimalPoints(store);
    // With "." as the separator, points rightly stay, so only the other separators are checked.
    if (DecimalSeparator() != "." && store.text().find('.') != std::string::npos)
        Fail("a point survived the conversion", reply);
    GameFields fields;
    try {
        // Rejecting the reply is a valid outcome; an exception of an unrelated type escapes and
        // ends the run.
        GetStartText(store, fields);
    } catch (const Failure&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const char* const kSeparators[] = {",", ".", "\xD9\xAB"};
    // The separator is shared state that outlasts a call, so it is set for each non-empty input
    // before the checks read it.
    SetDecimalSeparator(kSeparators[data[0] % 3]);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    CheckReal(text);
    CheckInteger(text);
    CheckReply(text);
    return 0;
}
