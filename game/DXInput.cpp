#include "game/DXInput.h"

namespace orbelin {

namespace {

constexpr std::uint8_t keyDownBit = 0x80;

bool isVirtualKeyCode(std::int32_t code) {
    return code >= 1 && code <= 255;
}

} // namespace

TDXInput::TDXInput(const KeyboardReader* reader) : reader_(reader) {
    Keyboard.Assigns = defaultAssigns();
}

void TDXInput::Update() {
    // Nothing carries over from the last sampling: the set says what is held now.
    Keyboard.Keys.fill(0);
    Keyboard.States = 0;
    if (reader_ == nullptr)
        return;
    if (ActiveOnly && !reader_->isForeground())
        return;
    KeyDownTable now{};
    if (!reader_->readKeys(now))
        return; // a keyboard that cannot be read gives no keys
    Keyboard.Keys = now;

    for (int state = 0; state < InputStateCount; ++state) {
        for (std::int32_t code : Keyboard.Assigns[static_cast<std::size_t>(state)]) {
            if (isVirtualKeyCode(code) &&
                (Keyboard.Keys[static_cast<std::size_t>(code)] & keyDownBit) != 0) {
                Keyboard.States |= std::uint64_t{1} << state;
                break;
            }
        }
    }
}

bool TDXInput::isThrusterKey(int code) const {
    if (!isVirtualKeyCode(code))
        return false;
    for (const InputState state : {InputUp, InputLeft, InputRight})
        for (const std::int32_t slot : Keyboard.Assigns[static_cast<std::size_t>(state)])
            if (slot == code)
                return true;
    return false;
}

std::array<std::array<std::int32_t, 3>, InputStateCount> defaultAssigns() {
    std::array<std::array<std::int32_t, 3>, InputStateCount> assigns{};
    assigns[InputUp] = {0x4B, 0x26, 0x68};       // K, Up arrow, keypad 8
    assigns[InputDown] = {0x4A, 0x28, 0x62};     // J, Down arrow, keypad 2
    assigns[InputLeft] = {0x48, 0x25, 0x64};     // H, Left arrow, keypad 4
    assigns[InputRight] = {0x4C, 0x27, 0x66};    // L, Right arrow, keypad 6
    assigns[InputButton1] = {0x5A, 0x20, 0};     // Z, Space
    assigns[InputButton1 + 1] = {0x58, 0x0D, 0}; // X, Enter (InputButton2)
    assigns[InputButton1 + 8] = {0x71, 0, 0};    // F2 (InputButton9)
    return assigns;
}

} // namespace orbelin
