/*
 * Matches the code's text against the regular families first, computing letters, digits, keypad
 * digits and function keys from their characters, then looks the rest up in a short table.
 */
#include "web/VirtualKeyCode.h"

#include <array>
#include <utility>

namespace orbelin::web {

int VirtualKeyCode(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return code[3]; // 0x41..0x5A
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
        return code[5]; // 0x30..0x39
    if (code.size() == 7 && code.substr(0, 6) == "Numpad" && code[6] >= '0' && code[6] <= '9')
        return 0x60 + (code[6] - '0');
    if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F' && code[1] >= '1' &&
        code[1] <= '9') {
        // "F5" gives 5 and "F12" gives 1 * 10 + 2 = 12, so 0x6F + 12 = 0x7B; "F25" is out of range
        // and gives 0.
        const int n = code.size() == 2 ? code[1] - '0' : (code[1] - '0') * 10 + (code[2] - '0');
        return n >= 1 && n <= 24 ? 0x6F + n : 0;
    }
    static constexpr std::array<std::pair<std::string_view, int>, 12> kNamed{{
        {"ArrowLeft", 0x25},
        {"ArrowUp", 0x26},
        {"ArrowRight", 0x27},
        {"ArrowDown", 0x28},
        {"Space", 0x20},
        {"Enter", 0x0D},
        {"NumpadEnter", 0x0D},
        {"Tab", 0x09},
        {"Escape", 0x1B},
        {"Backspace", 0x08},
        {"ShiftLeft", 0x10},
        {"ShiftRight", 0x10},
    }};
    for (const auto& [name, vk] : kNamed)
        if (name == code)
            return vk;
    // WebKeyboard ignores 0, so an unlisted key is never recorded as held.
    return 0;
}

} // namespace orbelin::web
