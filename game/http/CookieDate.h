// The date of a cookie's Expires attribute, read by the lenient cookie date rules (any of the
// usual forms: "Wed, 09 Jun 2021 10:18:14 GMT", "Wednesday, 09-Jun-21 10:18:14 GMT", ...).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orbelin::http {

// Seconds since 1970 (UTC), or nothing when the text is no date.
std::optional<std::int64_t> parseCookieDate(std::string_view text);

// Seconds since 1970 of a date and time in UTC (proleptic Gregorian calendar).
std::int64_t unixSeconds(int year, int month, int day, int hour, int minute, int second);

} // namespace orbelin::http
