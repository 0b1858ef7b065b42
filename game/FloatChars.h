// The floating-point conversions the number rules need from the platform: the two of <charconv>,
// with a fallback on the C library's strtod and snprintf (both correctly rounded) where the
// standard library has none (emscripten's libc++), and the extended range; the results are the
// same everywhere, digit for digit.
#pragma once

#include <cstddef>

namespace orbelin {

// Reads the whole of [first, last) ("[-]DIGITSe[-]EXP", no decimal point) as a double, correctly
// rounded; false when the value is out of range or the text not read to its end.
bool ReadDoubleChars(const char* first, const char* last, double& value);

// Whether a normalised text (NUL-terminated) lies beyond the 80-bit extended range, as an x87
// long double reads it; computed the same where long double is of another size (wasm's is
// 128-bit, with a larger range).
bool BeyondExtendedRange(const char* text);

// Writes a finite positive value with 17 digits after the point in scientific form,
// "d.ddddddddddddddddde[+-]xx", to out (at least 40 bytes); returns the end of what it wrote.
char* WriteScientific17(char* out, std::size_t size, double value);

} // namespace orbelin
