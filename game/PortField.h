// The port field's rules, for every front end. It is a spin field with the limits of a TCP port,
// 1 to 65535: its value is its text read as an integer and held within them (the least when the
// text cannot be read), a step writes the value plus or minus one back as text and stops at the
// limits, the text is set right when the field loses the focus, the Up and Down keys step it and
// Enter is refused, and typing takes only some characters. Its arrow buttons are PortArrows.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orbelin {

inline constexpr std::int32_t kPortFieldMinValue = 1;
inline constexpr std::int32_t kPortFieldMaxValue = 65535;

// The field's text read by the integer rule and held within the limits; kPortFieldMinValue when
// it cannot be read.
std::int32_t PortFieldValue(std::string_view text);

// The text after one step up (delta 1) or down (delta -1) from the text's value, within the
// limits.
std::string PortFieldStep(std::string_view text, int delta);

// The text the field shows once it loses the focus: its value's, where the text cannot be read
// or lies outside the limits ("70000" becomes "65535", "" becomes "1"); none where it stays as it
// is ("08000" is 8000 already).
std::optional<std::string> PortFieldLeft(std::string_view text);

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
