// The number rules: reading reals and integers from text, writing reals, rounding.
//
// TextToReal checks the grammar itself and writes the number into a normalised form without a
// decimal point ("[-]DIGITSe[-]EXP"), which the standard conversions read the same under every C
// locale. The value is correctly rounded to double by std::from_chars (FloatChars.h); the rare
// texts it reports out of range are settled by strtod (underflow to subnormal or zero) and strtold
// (whether the value still fits the 80-bit extended range).
#include "game/NumberRules.h"

#include "game/Errors.h"
#include "game/FloatChars.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace orbelin {

namespace {

std::string& separatorStore() {
    static std::string separator = ".";
    return separator;
}

// Length of the UTF-8 character that starts with byte c (1 for a stray continuation byte).
std::size_t utf8Length(unsigned char c) {
    if (c >= 0xF0 && c <= 0xF7)
        return 4;
    if (c >= 0xE0)
        return c <= 0xEF ? 3 : 1;
    if (c >= 0xC0)
        return 2;
    return 1;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Moves p past leading blanks and an optional sign; true when the sign is "-".
bool skipBlanksAndSign(const char*& p, const char* end) {
    while (p != end && *p == ' ')
        ++p;
    if (p != end && (*p == '+' || *p == '-'))
        return *p++ == '-';
    return false;
}

[[noreturn]] void invalidReal(std::string_view text) {
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

[[noreturn]] void invalidInteger(std::string_view text) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

// Decimal exponent of the leading digit beyond which a value is certainly outside the extended
// range (about 1.19e4932), and below which it is certainly zero as a double (about 4.9e-324).
constexpr long long kCertainlyTooLarge = 4940;
constexpr long long kCertainlyZero = -400;

// Writes digits (no leading or trailing zeros) and exponent as "[-]DIGITSeEXP" into out.
std::size_t writeNormalised(char* out, bool negative, std::string_view digits, long long exp10) {
    std::size_t n = 0;
    if (negative)
        out[n++] = '-';
    digits.copy(out + n, digits.size());
    n += digits.size();
    out[n++] = 'e';
    const auto written = std::to_chars(out + n, out + n + 24, exp10);
    return static_cast<std::size_t>(written.ptr - out);
}

} // namespace

void SetDecimalSeparator(std::string_view separator) {
    if (separator.empty()) {
        separatorStore() = ".";
        return;
    }
    const std::size_t length =
        std::min(utf8Length(static_cast<unsigned char>(separator[0])), separator.size());
    separatorStore() = std::string(separator.substr(0, length));
}

const std::string& DecimalSeparator() {
    return separatorStore();
}

namespace {

// A real number's text as the grammar reads it: [blanks][sign]digits[separator digits]
// [E[sign]digits][blanks], with digits before or after the separator (or both).
struct RealText {
    bool negative = false;
    std::string_view intDigits;  // before the separator
    std::string_view fracDigits; // after it
    long long exponent = 0;
};

std::string_view digitRun(const char*& p, const char* end) {
    const char* begin = p;
    while (p != end && isDigit(*p))
        ++p;
    return std::string_view(begin, static_cast<std::size_t>(p - begin));
}

// The exponent after "E" or "e": digits are taken while its value is below 500, so a longer
// run leaves digits behind that the grammar then refuses (a conversion routine would take them
// all, so this stays a loop).
long long scanExponent(const char*& p, const char* end) {
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    long long exponent = 0;
    while (p != end && isDigit(*p) && exponent < 500) {
        exponent = exponent * 10 + (*p - '0');
        ++p;
    }
    return negative ? -exponent : exponent;
}

RealText scanReal(std::string_view text, std::string_view separator) {
    RealText real;
    const char* p = text.data();
    const char* const end = p + text.size();
    real.negative = skipBlanksAndSign(p, end);
    real.intDigits = digitRun(p, end);
    bool hasSeparator = false;
    if (static_cast<std::size_t>(end - p) >= separator.size() &&
        std::string_view(p, separator.size()) == separator) {
        hasSeparator = true;
        p += separator.size();
        real.fracDigits = digitRun(p, end);
    }
    if (real.intDigits.empty() && !hasSeparator)
        invalidReal(text);
    if (p != end && (*p == 'E' || *p == 'e')) {
        ++p;
        real.exponent = scanExponent(p, end);
    }
    while (p != end && *p == ' ')
        ++p;
    if (p != end)
        invalidReal(text);
    return real;
}

double withSign(const RealText& real, double magnitude) {
    return real.negative ? -magnitude : magnitude;
}

// The usual short number: at most 15 significant digits and a power of ten up to 22 are both
// exact doubles, so one multiplication or division rounds correctly. False for any other.
bool readShortReal(const RealText& real, double& value) {
    std::uint64_t mantissa = 0;
    int significant = 0;
    for (const std::string_view run : {real.intDigits, real.fracDigits}) {
        for (const char c : run) {
            if (significant == 0 && c == '0')
                continue;
            if (++significant > 15)
                return false;
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        }
    }
    const long long power = real.exponent - static_cast<long long>(real.fracDigits.size());
    if (power < -22 || power > 22)
        return false;
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double result = static_cast<double>(mantissa);
    value = withSign(real, power < 0 ? result / kPowers[-power] : result * kPowers[power]);
    return true;
}

// The significant digits (integer and fraction digits joined, leading and trailing zeros
// dropped) and the power of ten of the last one; none for a zero. joined keeps the digits when
// both runs are there.
std::string_view significantDigits(const RealText& real, std::string& joined, long long& exp10) {
    exp10 = real.exponent - static_cast<long long>(real.fracDigits.size());
    std::string_view digits = real.fracDigits.empty() ? real.intDigits : real.fracDigits;
    if (!real.intDigits.empty() && !real.fracDigits.empty()) {
        joined.reserve(real.intDigits.size() + real.fracDigits.size());
        joined.append(real.intDigits);
        joined.append(real.fracDigits);
        digits = joined;
    }
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string_view::npos)
        return {};
    digits.remove_prefix(first);
    const std::size_t last = digits.find_last_not_of('0');
    exp10 += static_cast<long long>(digits.size() - 1 - last);
    return digits.substr(0, last + 1);
}

// Digits and exponent to a double, correctly rounded: from_chars on the normalised form, and
// for the values it reports out of range strtod (subnormal or zero) and strtold (whether the
// value still fits the extended range).
RealReading convertSignificant(std::string_view text, const RealText& real, std::string_view digits,
                               long long exp10, double& value) {
    char small[96];
    std::string large;
    char* out = small;
    if (digits.size() + 32 > sizeof small) {
        large.resize(digits.size() + 32);
        out = large.data();
    }
    const std::size_t length = writeNormalised(out, real.negative, digits, exp10);

    double result = 0;
    if (ReadDoubleChars(out, out + length, result)) {
        value = result;
        return RealReading::Value;
    }
    out[length] = '\0';
    result = std::strtod(out, nullptr);
    if (!std::isinf(result)) {
        value = result;
        return RealReading::Value;
    }
    if (BeyondExtendedRange(out))
        invalidReal(text);
    return RealReading::BeyondDouble;
}

} // namespace

RealReading ReadReal(std::string_view text, double& value) {
    const RealText real = scanReal(text, DecimalSeparator());
    if (readShortReal(real, value))
        return RealReading::Value;

    std::string joined;
    long long exp10 = 0;
    const std::string_view digits = significantDigits(real, joined, exp10);
    if (digits.empty()) {
        value = withSign(real, 0.0);
        return RealReading::Value;
    }
    const long long leading = exp10 + static_cast<long long>(digits.size()) - 1;
    if (leading > kCertainlyTooLarge)
        invalidReal(text);
    if (leading < kCertainlyZero) {
        value = withSign(real, 0.0);
        return RealReading::Value;
    }
    return convertSignificant(text, real, digits, exp10, value);
}

double TextToReal(std::string_view text) {
    double value = 0;
    if (ReadReal(text, value) == RealReading::BeyondDouble)
        throw EOverflow();
    return value;
}

std::int32_t TextToInteger(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = skipBlanksAndSign(p, end);
    if (p == end)
        invalidInteger(text);

    bool hex = false;
    if (*p == '$' || *p == 'x' || *p == 'X') {
        hex = true;
        ++p;
    } else if (*p == '0' && end - p >= 2 && (p[1] == 'x' || p[1] == 'X')) {
        hex = true;
        p += 2;
    }
    if (p == end)
        invalidInteger(text);

    // The digits run to the end: a hexadecimal one up to 32 bits (its value wraps into the signed
    // range), a decimal one up to 2147483647, or 2147483648 after a minus.
    std::uint32_t value = 0;
    const auto [ptr, ec] = std::from_chars(p, end, value, hex ? 16 : 10);
    if (ec != std::errc() || ptr != end)
        invalidInteger(text);
    if (hex)
        return static_cast<std::int32_t>(negative ? 0u - value : value);
    if (value > (negative ? 2147483648u : 2147483647u))
        invalidInteger(text);
    return negative ? static_cast<std::int32_t>(0 - static_cast<std::int64_t>(value))
                    : static_cast<std::int32_t>(value);
}

namespace {

// The significant digits of a finite nonzero magnitude: d.ddd... x 10^exponent.
struct Significant {
    char digits[18];
    int count = 0;    // digits used, trailing zeros dropped
    int exponent = 0; // of the first digit
};

// 18 significant digits, to the nearest, from "d.ddddddddddddddddde[+-]x" ...
Significant eighteenDigits(double magnitude) {
    char buf[40];
    char* const written = WriteScientific17(buf, sizeof buf, magnitude);
    Significant s;
    s.digits[0] = buf[0];
    for (int i = 1; i < 18; ++i)
        s.digits[i] = buf[i + 1];
    std::from_chars(buf + 21, written, s.exponent);
    if (buf[20] == '-')
        s.exponent = -s.exponent;
    s.count = 18;
    return s;
}

// ... then to 15, a 16th digit of 5 or more rounding up, and without the zeros at the end.
void roundToFifteen(Significant& s) {
    s.count = 15;
    if (s.digits[15] >= '5') {
        int i = 14;
        while (i >= 0 && s.digits[i] == '9')
            s.digits[i--] = '0';
        if (i < 0) { // 9.99...9 became 10.00...0
            s.digits[0] = '1';
            ++s.exponent;
        } else {
            ++s.digits[i];
        }
    }
    while (s.count > 1 && s.digits[s.count - 1] == '0')
        --s.count;
}

// At most a sign, 18 characters of digits and zeros, a separator of up to 4 bytes and an
// exponent of "E-324": written into a buffer, then made a string once.
class WrittenReal {
public:
    void put(char c) { out_[n_++] = c; }
    void put(const char* from, int size) {
        std::memcpy(out_ + n_, from, static_cast<std::size_t>(size));
        n_ += static_cast<std::size_t>(size);
    }
    void put(const std::string& text) { put(text.data(), static_cast<int>(text.size())); }
    void zeros(int count) {
        std::memset(out_ + n_, '0', static_cast<std::size_t>(count));
        n_ += static_cast<std::size_t>(count);
    }
    void number(int value) {
        n_ = static_cast<std::size_t>(std::to_chars(out_ + n_, out_ + sizeof out_, value).ptr -
                                      out_);
    }
    std::string text() const { return std::string(out_, n_); }

private:
    char out_[48];
    std::size_t n_ = 0;
};

// Without an exponent: "0,00123", "1234500", "12,345".
void writePositional(WrittenReal& out, const Significant& s, const std::string& separator) {
    const int e = s.exponent + 1; // value = 0.d1d2... x 10^e
    if (e <= 0) {
        out.put('0');
        out.put(separator);
        out.zeros(-e);
        out.put(s.digits, s.count);
    } else if (s.count <= e) {
        out.put(s.digits, s.count);
        out.zeros(e - s.count);
    } else {
        out.put(s.digits, e);
        out.put(separator);
        out.put(s.digits + e, s.count - e);
    }
}

// With one: "1,2345E20", "1E-5".
void writeScientific(WrittenReal& out, const Significant& s, const std::string& separator) {
    out.put(s.digits[0]);
    if (s.count > 1) {
        out.put(separator);
        out.put(s.digits + 1, s.count - 1);
    }
    out.put('E');
    if (s.exponent < 0)
        out.put('-');
    out.number(s.exponent < 0 ? -s.exponent : s.exponent);
}

} // namespace

std::string RealToText(double value) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";
    Significant s = eighteenDigits(std::fabs(value));
    roundToFifteen(s);
    WrittenReal out;
    if (value < 0)
        out.put('-');
    // Positional from 0.0001 to 15 digits before the separator.
    if (s.exponent >= -4 && s.exponent <= 14)
        writePositional(out, s, DecimalSeparator());
    else
        writeScientific(out, s, DecimalSeparator());
    return out.text();
}

std::int64_t RoundHalfEven(double value) {
    if (!std::isfinite(value))
        throw EInvalidOp();
    double rounded = std::round(value); // halves away from zero
    if (std::fabs(rounded - value) == 0.5 && std::fmod(rounded, 2.0) != 0)
        rounded -= std::copysign(1.0, value);
    // The int64 range is [-2^63, 2^63); both ends are exact doubles.
    if (rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0)
        throw EInvalidOp();
    return static_cast<std::int64_t>(rounded);
}

} // namespace orbelin
