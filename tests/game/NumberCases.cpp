// Prints what the number rules give for 8,000 generated cases, one line each: the same program
// built natively and for WebAssembly must print the same lines (number_rules_match_native).
#include "game/Errors.h"
#include "game/NumberRules.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace orbelin;

// splitmix64: the same sequence on every platform.
std::uint64_t next(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t bitsOf(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The value's bits, or the kind of failure.
std::string readReal(const std::string& text) {
    try {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%016" PRIx64, bitsOf(TextToReal(text)));
        return buf;
    } catch (const EConvertError&) {
        return "EConvertError";
    } catch (const EOverflow&) {
        return "EOverflow";
    }
}

std::string readInteger(const std::string& text) {
    try {
        return std::to_string(TextToInteger(text));
    } catch (const EConvertError&) {
        return "EConvertError";
    }
}

std::string digits(std::uint64_t& state, int count) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += static_cast<char>('0' + next(state) % 10);
    return s;
}

// A decimal text: digits around the separator, now and then an exponent from far below the
// smallest double to beyond the extended range, now and then a stray character.
std::string decimalText(std::uint64_t& state, const std::string& separator) {
    std::string text;
    if (next(state) % 4 == 0)
        text += next(state) % 2 ? "-" : "+";
    text += digits(state, static_cast<int>(next(state) % 25));
    if (next(state) % 3 != 0)
        text += separator + digits(state, static_cast<int>(next(state) % 25));
    if (next(state) % 2 == 0) {
        text += next(state) % 2 ? "E" : "e";
        const int ranges[] = {10, 400, 5000};
        const int range = ranges[next(state) % 3];
        text += std::to_string(static_cast<int>(next(state) % (2 * range + 1)) - range);
    }
    if (next(state) % 40 == 0)
        text.insert(next(state) % (text.size() + 1), 1, "x. ,"[next(state) % 4]);
    return text;
}

std::string integerText(std::uint64_t& state) {
    std::string text;
    if (next(state) % 3 == 0)
        text += next(state) % 2 ? "-" : "+";
    if (next(state) % 2 == 0) {
        const char* prefixes[] = {"$", "x", "0x", "0X"};
        text += prefixes[next(state) % 4];
        const int count = static_cast<int>(next(state) % 10);
        for (int i = 0; i < count; ++i)
            text += "0123456789abcdefABCDEF"[next(state) % 22];
    } else {
        text += digits(state, static_cast<int>(next(state) % 12));
    }
    return text;
}

} // namespace

int main() {
    std::uint64_t state = 20261224;
    for (const char* separator : {".", ","}) {
        SetDecimalSeparator(separator);
        // Doubles of every magnitude, written and read back.
        for (int i = 0; i < 1000; ++i) {
            double value = 0;
            const std::uint64_t bits = next(state);
            std::memcpy(&value, &bits, sizeof value);
            const std::string text = RealToText(value);
            std::printf("write %016" PRIx64 " %s %s\n", bits, text.c_str(), readReal(text).c_str());
        }
        // Decimal texts, read.
        for (int i = 0; i < 1500; ++i) {
            const std::string text = decimalText(state, separator);
            std::printf("read %s %s\n", text.c_str(), readReal(text).c_str());
        }
        // Integer texts, read; halves and near-halves, rounded.
        for (int i = 0; i < 1000; ++i) {
            const std::string text = integerText(state);
            std::printf("integer %s %s\n", text.c_str(), readInteger(text).c_str());
        }
        for (int i = 0; i < 500; ++i) {
            const double value =
                static_cast<double>(static_cast<std::int64_t>(next(state) % 2000001) - 1000000) /
                    2 +
                (next(state) % 4 == 0 ? 1e-9 : 0);
            std::printf("round %s %lld\n", RealToText(value).c_str(),
                        static_cast<long long>(RoundHalfEven(value)));
        }
    }
    return 0;
}
