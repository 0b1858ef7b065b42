// The port field's rules, for every front end: its value is its text read as a 32-bit integer
// (0 when that fails, with no range), a step writes the value plus or minus one back as text
// (wrapping at 32 bits), and typing takes only some characters.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace orbelin {

// The field's text read by the integer rule; 0 (the field's MinValue) when it cannot be read.
std::int32_t PortFieldValue(std::string_view text);

// The text after one step up (delta 1) or down (delta -1) from the text's value.
std::string PortFieldStep(std::string_view text, int delta);

// Whether one typed character (UTF-8) goes into the field: the digits, "+", "-", the current
// decimal separator, and the control characters other than Enter (CR or LF). Anything else is
// refused with a beep. Pasting is no typing: it takes any text.
bool PortFieldAccepts(std::string_view character);

// An arrow button steps once when the mouse button is released over it; held down, it steps
// after the first delay and then at every repeat while the pointer stays over it.
inline constexpr std::chrono::milliseconds kPortArrowFirstRepeat{400};
inline constexpr std::chrono::milliseconds kPortArrowRepeat{100};

} // namespace orbelin
