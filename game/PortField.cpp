/*
 * Stateless rules for the field: a step reads the text as a number, adds the delta and returns new
 * text, while keys and typed characters are each judged on their own.
 */
#include "game/PortField.h"

#include "game/Errors.h"
#include "game/NumberRules.h"

namespace orbelin {

std::int32_t PortFieldValue(std::string_view text) {
    try {
        return TextToInteger(text);
    } catch (const Failure&) {
        return 0;
    }
}

std::string PortFieldStep(std::string_view text, int delta) {
    // Unsigned addition wraps where signed overflow would be undefined: 2147483647 plus 1 gives
    // -2147483648. Unreadable text counts as 0, so a step up from it gives 1.
    const auto next =
        static_cast<std::uint32_t>(PortFieldValue(text)) + static_cast<std::uint32_t>(delta);
    return std::to_string(static_cast<std::int32_t>(next));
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
    // Compared whole, so a separator of several bytes matches too; empty input is refused.
    return !character.empty() && character == DecimalSeparator();
}

} // namespace orbelin
