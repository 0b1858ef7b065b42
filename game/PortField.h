// The port field's rules, for every front end: its value is its text read as a 32-bit integer
// (0 when that fails, with no range), a step writes the value plus or minus one back as text
// (wrapping at 32 bits), the Up and Down keys step it and Enter is refused, and typing takes only
// some characters. Its arrow buttons are PortArrows.h.
#pragma once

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

// A key pressed in the field: Up and Down step it, Enter is refused with a beep, and every other
// key is the edit box's own (moving the caret, deleting, typing as PortFieldAccepts says).
enum class PortFieldKey { Up, Down, Enter, Other };
struct PortFieldKeyAnswer {
    int step = 0;       // +1 or -1: step the field, and the key goes no further
    bool beep = false;  // refused: a beep, and the key goes no further
    bool passOn = true; // the edit box handles the key itself
    bool operator==(const PortFieldKeyAnswer&) const = default;
};
PortFieldKeyAnswer PortFieldKeyDown(PortFieldKey key);

} // namespace orbelin
