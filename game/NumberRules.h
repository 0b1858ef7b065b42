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
