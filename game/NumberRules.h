// The one way the client reads numbers from text, writes them as text and rounds them, with the
// regional decimal separator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orbelin {

// Reads a real number; throws EConvertError "'<text>' is not a valid floating point value", or
// EOverflow when the value lies beyond the largest double but within the 80-bit extended range.
double TextToReal(std::string_view text);

// How ReadReal ended: a double was read, or the text is valid but its value lies beyond the
// largest double (within the 80-bit extended range).
enum class RealReading { Value, BeyondDouble };

// TextToReal without the overflow failure: the reply reader tells an X or Y beyond the largest
// double (which cannot be rounded to pixels) from the other fields. Throws EConvertError.
RealReading ReadReal(std::string_view text, double& value);

// Reads a 32-bit integer (decimal or hexadecimal); throws EConvertError
// "'<text>' is not a valid integer value".
std::int32_t TextToInteger(std::string_view text);

// Writes a real number with 15 significant digits, general format, the current separator.
std::string RealToText(double value);

// Nearest integer, halves to even; throws EInvalidOp when the result is outside 64 bits.
std::int64_t RoundHalfEven(double value);

// The current regional decimal separator: one character (UTF-8); "." until it is set.
void SetDecimalSeparator(std::string_view separator);
const std::string& DecimalSeparator();

} // namespace orbelin
