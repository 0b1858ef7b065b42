// Date tokens are separated by delimiters; the first token of each shape is the time, the day,
// the month and the year, in that order of trying.
#include "game/http/CookieDate.h"

#include "game/http/HttpText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>

namespace orbelin::http {

namespace {

// Turns the text of a cookie's expiry date into seconds since 1970, or nothing when a part is
// missing or out of range. The parser cuts the text into tokens at the bytes this test accepts,
// offers each token to the readers for parts not yet found, then checks the whole date before
// converting it. The colon is no delimiter, so 10:18:14 stays one token. No state outlives a call.
bool isDelimiter(unsigned char c) {
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
           (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// minDigits to maxDigits digits at the start of s, followed by the end or a non-digit.
bool leadingNumber(std::string_view s, std::size_t minDigits, std::size_t maxDigits, int& value,
                   std::size_t& used) {
    // Counts the whole run of digits, so 2021 is refused as a day instead of being read as 20.
    // value and used change only on success.
    const std::size_t n =
        static_cast<std::size_t>(std::find_if_not(s.begin(), s.end(), isDigit) - s.begin());
    if (n < minDigits || n > maxDigits)
        return false;
    std::from_chars(s.data(), s.data() + n, value); // at most 4 digits: never out of range
    used = n;
    return true;
}

// A failed try can leave h and m changed: 10:18 sets both and then fails. The caller relies on
// them only after a success, which writes all three.
bool readTime(std::string_view token, int& h, int& m, int& s) {
    std::size_t used = 0;
    int* parts[3] = {&h, &m, &s};
    for (int p = 0; p < 3; ++p) {
        if (!leadingNumber(token, 1, 2, *parts[p], used))
            return false;
        token.remove_prefix(used);
        if (p < 2) {
            if (token.empty() || token.front() != ':')
                return false;
            token.remove_prefix(1);
        }
    }
    return true;
}

// Compares only the first three letters, in any case, so June gives 6; 0 means no month.
int readMonth(std::string_view token) {
    static constexpr std::array<std::string_view, 12> names = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() < 3)
        return 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (equalsNoCase(token.substr(0, 3), names[i]))
            return static_cast<int>(i) + 1;
    }
    return 0;
}

} // namespace

// Checks nothing itself, so the parts must form a real date. 9 June 2021 10:18:14 is day 18787,
// giving 18787 * 86400 + 37094 = 1623233894.
std::int64_t unixSeconds(int year, int month, int day, int hour, int minute, int second) {
    using namespace std::chrono;
    const sys_days date =
        year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                       std::chrono::day{static_cast<unsigned>(day)}};
    return date.time_since_epoch().count() * std::int64_t{86400} + hour * 3600 + minute * 60 +
           second;
}

std::optional<std::int64_t> parseCookieDate(std::string_view text) {
    bool haveTime = false, haveDay = false, haveMonth = false, haveYear = false;
    int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isDelimiter(static_cast<unsigned char>(text[i])))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !isDelimiter(static_cast<unsigned char>(text[i])))
            ++i;
        const std::string_view token = text.substr(start, i - start);
        // Happens only when the text ends in delimiters; the loop then stops.
        if (token.empty())
            continue;
        std::size_t used = 0;
        int value = 0;
        if (!haveTime && readTime(token, hour, minute, second)) {
            haveTime = true;
        } else if (!haveDay && leadingNumber(token, 1, 2, value, used)) {
            haveDay = true;
            day = value;
        } else if (const int m = haveMonth ? 0 : readMonth(token); m != 0) {
            haveMonth = true;
            // In "09-Jun-21" the day is already taken when 21 comes, so it falls through to the
            // year.
            month = m;
        } else if (!haveYear && leadingNumber(token, 2, 4, value, used)) {
            haveYear = true;
            year = value;
        }
    }
    if (!haveTime || !haveDay || !haveMonth || !haveYear)
        return std::nullopt;
    // Two-digit years: 94 becomes 1994 and 21 becomes 2021. Three-digit ones stay as they are and
    // fail the 1601 limit below.
    if (year >= 70 && year <= 99)
        year += 1900;
    else if (year >= 0 && year <= 69)
        year += 2000;
    const std::chrono::year_month_day date{std::chrono::year{year},
                                           std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    // date.ok() refuses days such as 31 February, which must not reach unixSeconds.
    if (year < 1601 || !date.ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return unixSeconds(year, month, day, hour, minute, second);
}

} // namespace orbelin::http
