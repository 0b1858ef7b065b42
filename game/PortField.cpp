/*
 * Reads the port text as a number held within the limits, and builds the step, the correction on
 * leaving and the key rules around that. Nothing is stored here: each call works from the text it
 * is given, and unreadable text counts as the least port.
 */
#include "game/PortField.h"

#include "game/Errors.h"
#include "game/NumberRules.h"

#include <algorithm>

namespace orbelin {

namespace {

// The text read by the integer rule; none when it cannot be.
std::optional<std::int32_t> ReadPort(std::string_view text) {
    try {
        return TextToInteger(text);
    } catch (const Failure&) {
        return std::nullopt;
    }
}

std::int32_t WithinLimits(std::int64_t value) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(value, kPortFieldMinValue, kPortFieldMaxValue));
}

} // namespace

std::int32_t PortFieldValue(std::string_view text) {
    return WithinLimits(ReadPort(text).value_or(kPortFieldMinValue));
}

std::string PortFieldStep(std::string_view text, int delta) {
    // The old value is held within the limits before the step: "70000" steps down to "65534", and
    // "" steps up to "2".
    return std::to_string(WithinLimits(std::int64_t{PortFieldValue(text)} + delta));
}

std::optional<std::string> PortFieldLeft(std::string_view text) {
    const std::optional<std::int32_t> read = ReadPort(text);
    const std::int32_t value = PortFieldValue(text);
    // Numbers are compared, not spellings, so leading zeros survive. Unreadable text is always
    // replaced, though its value is 1.
    if (read && *read == value)
        return std::nullopt;
    return std::to_string(value);
}

PortFieldKeyAnswer PortFieldKeyDown(PortFieldKey key) {
    switch (key) {
    case PortFieldKey::Up:
        return {.step = 1, .passOn = false};
    case PortFieldKey::Down:
        return {.step = -1, .passOn = false};
    case PortFieldKey::Enter:
        return {.beep = true, .passOn = false};
    case PortFieldKey::Other:
        break;
    }
    return {};
}

bool PortFieldAccepts(std::string_view character) {
    if (character.size() == 1) {
        const char c = character[0];
        // Control characters, Enter excepted; Delete comes as DEL on some platforms.
        if (static_cast<unsigned char>(c) < 32 || c == 0x7f)
            return c != '\r' && c != '\n';
        if ((c >= '0' && c <= '9') || c == '+' || c == '-')
            return true;
    }
    // Compared as a whole string, since the separator may take several bytes.
    return !character.empty() && character == DecimalSeparator();
}

} // namespace orbelin
