// Date tokens are separated by delimiters; the first token of each shape is the time, the day,
// the month and the year, in that order of trying.
#include "game/http/CookieDate.h"

#include "game/http/HttpText.h"

#include <array>

namespace orbelin::http {

namespace {

bool isDelimiter(unsigned char c) {
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
           (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// 1 to maxDigits digits at the start of s, followed by the end or a non-digit.
bool leadingNumber(std::string_view s, std::size_t minDigits, std::size_t maxDigits, int& value,
                   std::size_t& used) {
    std::size_t n = 0;
    value = 0;
    while (n < s.size() && isDigit(s[n]) && n < maxDigits) {
        value = value * 10 + (s[n] - '0');
        ++n;
    }
    if (n < minDigits || (n < s.size() && isDigit(s[n])))
        return false;
    used = n;
    return true;
}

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

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[static_cast<std::size_t>(m - 1)];
}

} // namespace

std::int64_t unixSeconds(int year, int month, int day, int hour, int minute, int second) {
    // Days from 1970-01-01 to the date (the civil-from-days algorithm run backwards).
    const std::int64_t y = month <= 2 ? year - 1 : year;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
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
            month = m;
        } else if (!haveYear && leadingNumber(token, 2, 4, value, used)) {
            haveYear = true;
            year = value;
        }
    }
    if (!haveTime || !haveDay || !haveMonth || !haveYear)
        return std::nullopt;
    if (year >= 70 && year <= 99)
        year += 1900;
    else if (year >= 0 && year <= 69)
        year += 2000;
    if (year < 1601 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    return unixSeconds(year, month, day, hour, minute, second);
}

} // namespace orbelin::http
