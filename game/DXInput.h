// The thruster keys' input component: a key assignment table over 36 input states, sampled by
// Update() into Keyboard.States from what a KeyboardReader says is held now. Standard C++ only.
#pragma once

#include "game/GamePorts.h"

#include <array>
#include <cstdint>

namespace orbelin {

// One entry per virtual-key code 0..255; a key is down when bit 7 (0x80) of its entry is set.
using KeyDownTable = std::array<std::uint8_t, 256>;

// Where the keys come from: the keys held at this moment, and whether the main window is active.
class KeyboardReader {
public:
    virtual ~KeyboardReader() = default;
    virtual bool isForeground() const = 0;
    // Fills table (handed in all-clear) with the keys down now; false when it cannot be read.
    virtual bool readKeys(KeyDownTable& table) const = 0;
};

// The keyboard device: its assignment table (three slots per input state, virtual-key codes,
// 0 for none), the key-down table and the held states of the last sampling.
struct TKeyboard {
    std::array<std::array<std::int32_t, 3>, InputStateCount> Assigns{};
    KeyDownTable Keys{};
    std::uint64_t States = 0;
};

class TDXInput : public KeySource {
public:
    // reader may be null: a keyboard that was never set up gives no keys.
    explicit TDXInput(const KeyboardReader* reader);

    void Update() override;
    std::uint64_t States() const override { return Keyboard.States; }

    // A slot of the rows InputUp, InputLeft or InputRight, whatever modifiers come with it.
    bool isThrusterKey(int code) const override;

    bool ActiveOnly = true;
    TKeyboard Keyboard;

private:
    const KeyboardReader* reader_;
};

// The window's stored key assignments: K/Up/keypad 8, J/Down/keypad 2, H/Left/keypad 4,
// L/Right/keypad 6, Z/Space, X/Enter, F2.
std::array<std::array<std::int32_t, 3>, InputStateCount> defaultAssigns();

} // namespace orbelin
