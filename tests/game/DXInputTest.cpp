// The input component on its own: the assignment table and one sampling, with a scripted reader.
#include "game/DXInput.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace orbelin {
namespace {

// Scripted key bytes go through one sampling of TDXInput, and the tests compare the state mask
// that comes out. A test fills the reader's table, calls Update, and reads States or the raw
// Keyboard.Keys. The input component holds a pointer to the reader, so a change to the table, the
// foreground answer or the readable flag takes effect at the next Update. The other tests check
// the default assignments and the thruster keys, which need no reader at all.
class ScriptedReader : public KeyboardReader {
public:
    bool foreground = true;
    bool readable = true;
    // Indexed by key code. hold() adds to this table and never clears it, so a test that releases
    // keys must assign an empty table first.
    KeyDownTable down{};
    mutable int reads = 0;

    // The codes are used as indexes without a range check, so they must be valid for the table.
    // The default value sets bit 7 alone, the bit that means down.
    void hold(std::initializer_list<int> codes, std::uint8_t value = 0x80) {
        for (int code : codes)
            down[static_cast<std::size_t>(code)] = value;
    }
    bool isForeground() const override { return foreground; }
    bool readKeys(KeyDownTable& table) const override {
        ++reads;
        if (!readable) {
            table[0x26] = 0x80; // a failed read may leave rubbish behind; it must not count
            return false;
        }
        table = down;
        return true;
    }
};

// The shift is done in 64 bits because states go beyond 31: bit(35) would overflow a 32-bit int.
constexpr std::uint64_t bit(int state) {
    return std::uint64_t{1} << state;
}

TEST(DefaultAssigns, HoldsTheWindowsKeyTable) {
    const auto assigns = defaultAssigns();
    using Row = std::array<std::int32_t, 3>;
    // The slots of a direction are letter, arrow and keypad digit: here K, Up and keypad 8.
    EXPECT_EQ(assigns[InputUp], (Row{0x4B, 0x26, 0x68}));
    EXPECT_EQ(assigns[InputDown], (Row{0x4A, 0x28, 0x62}));
    EXPECT_EQ(assigns[InputLeft], (Row{0x48, 0x25, 0x64}));
    EXPECT_EQ(assigns[InputRight], (Row{0x4C, 0x27, 0x66}));
    EXPECT_EQ(assigns[4], (Row{0x5A, 0x20, 0})); // InputButton1
    EXPECT_EQ(assigns[5], (Row{0x58, 0x0D, 0})); // InputButton2
    EXPECT_EQ(assigns[12], (Row{0x71, 0, 0}));   // InputButton9
    // States without a default key keep 0 in all three slots, and 0 never matches a key.
    for (int state : {6, 7, 8, 9, 10, 11, 13, 20, 35})
        EXPECT_EQ(assigns[static_cast<std::size_t>(state)], (Row{0, 0, 0})) << state;
    EXPECT_EQ(TDXInput(nullptr).Keyboard.Assigns, assigns);
}

struct SamplingCase {
    const char* name;
    std::initializer_list<int> held;
    std::uint64_t states;
};

TEST(TDXInputKeys, TheNineThrusterKeys) {
    // No reader is needed: the answer depends on the key code, not on what is held down.
    const TDXInput input(nullptr);
    struct Case {
        int code;
        bool thruster;
    };
    // The Down keys are assigned but are not thrusters. The last three codes are the empty-slot
    // value 0 and the neighbours of the valid range, -1 and 256.
    for (const Case c : {Case{0x4B, true},  Case{0x26, true},  Case{0x68, true},  Case{0x48, true},
                         Case{0x25, true},  Case{0x64, true},  Case{0x4C, true},  Case{0x27, true},
                         Case{0x66, true}, // K Up kp8, H Left kp4, L Right kp6
                         Case{0x4A, false}, Case{0x28, false}, Case{0x62, false}, // J Down kp2
                         Case{0x20, false}, Case{0x0D, false}, Case{0x71, false}, // Space Enter F2
                         Case{0x09, false}, Case{0x38, false}, Case{0x41, false}, // Tab 8 A
                         Case{0, false},    Case{-1, false},   Case{256, false}}) {
        EXPECT_EQ(input.isThrusterKey(c.code), c.thruster) << c.code;
    }
}

TEST(TDXInputUpdate, GivesTheStatesOfTheKeysDownNow) {
    const SamplingCase cases[] = {
        {"nothing", {}, 0},
        {"K", {0x4B}, bit(InputUp)},
        {"Up arrow", {0x26}, bit(InputUp)},
        {"keypad 8", {0x68}, bit(InputUp)},
        {"Up arrow and keypad 8", {0x26, 0x68}, bit(InputUp)},
        {"K and L", {0x4B, 0x4C}, bit(InputUp) | bit(InputRight)},
        {"Left and Right", {0x25, 0x27}, bit(InputLeft) | bit(InputRight)},
        {"Shift and H", {0x10, 0x48}, bit(InputLeft)},
        {"Ctrl, Alt and keypad 6", {0x11, 0x12, 0x66}, bit(InputRight)},
        {"J", {0x4A}, bit(InputDown)},
        {"Down arrow and keypad 2", {0x28, 0x62}, bit(InputDown)},
        {"Space", {0x20}, bit(4)},
        {"Z", {0x5A}, bit(4)},
        {"Enter and X", {0x0D, 0x58}, bit(5)},
        {"F2", {0x71}, bit(12)},
        {"keys outside the table", {0x41, 0x38, 0x1B, 0x70, 0x72, 0x10}, 0},
        {"all nine thruster keys",
         {0x4B, 0x26, 0x68, 0x48, 0x25, 0x64, 0x4C, 0x27, 0x66},
         bit(InputUp) | bit(InputLeft) | bit(InputRight)},
    };
    for (const SamplingCase& c : cases) {
        // A new reader per case, since keys held for one case would otherwise stay down in the
        // next.
        ScriptedReader reader;
        reader.hold(c.held);
        TDXInput input(&reader);
        input.Update();
        EXPECT_EQ(input.States(), c.states) << c.name;
        EXPECT_EQ(input.Keyboard.States, c.states) << c.name;
    }
}

TEST(TDXInputUpdate, CountsOnlyBitSeven) {
    ScriptedReader reader;
    // 0x7F has every bit but bit 7, and 0x81 has bit 7 with a low bit. A test for non-zero would
    // wrongly accept the first, a test for equality with 0x80 would wrongly refuse the second.
    reader.hold({0x26}, 0x7F); // toggled or otherwise marked, but not down
    reader.hold({0x25}, 0x81);
    TDXInput input(&reader);
    input.Update();
    EXPECT_EQ(input.States(), bit(InputLeft));
}

TEST(TDXInputUpdate, RebuildsEverythingFromEmptyAtEachSampling) {
    ScriptedReader reader;
    TDXInput input(&reader);
    reader.hold({0x4B, 0x27});
    input.Update();
    EXPECT_EQ(input.States(), bit(InputUp) | bit(InputRight));
    EXPECT_EQ(input.Keyboard.Keys[0x4B], 0x80);

    reader.down = {};
    reader.hold({0x25});
    input.Update();
    EXPECT_EQ(input.States(), bit(InputLeft));
    EXPECT_EQ(input.Keyboard.Keys[0x4B], 0);

    reader.down = {};
    input.Update();
    EXPECT_EQ(input.States(), 0u);
}

TEST(TDXInputUpdate, SlotsOutsideTheKeyCodesNeverMatch) {
    ScriptedReader reader;
    reader.down.fill(0x80); // every entry down, entry 0 included
    TDXInput input(&reader);
    input.Keyboard.Assigns = {};
    // Entry 0 is down too, yet this state must stay clear: the codes that can match run from 1 to
    // 255.
    input.Keyboard.Assigns[InputUp] = {0, -1, 256};
    input.Keyboard.Assigns[InputLeft] = {0, 0, 255};
    // The middle value is 2147483647, the largest a slot can hold. Slots out of range are passed
    // over without ending the search, so code 1 in the last slot still matches.
    input.Keyboard.Assigns[InputRight] = {1000, 0x80000000 - 1, 1};
    input.Keyboard.Assigns[35] = {0x20, 0, 0};
    input.Update();
    EXPECT_EQ(input.States(), bit(InputLeft) | bit(InputRight) | bit(35));
}

TEST(TDXInputUpdate, AnyOfTheThreeSlotsMatches) {
    for (int slot = 0; slot < 3; ++slot) {
        ScriptedReader reader;
        // Holds one key of the Right row at a time: L, then the right arrow, then keypad 6.
        reader.hold({defaultAssigns()[InputRight][static_cast<std::size_t>(slot)]});
        TDXInput input(&reader);
        input.Update();
        EXPECT_EQ(input.States(), bit(InputRight)) << "slot " << slot;
    }
}

TEST(TDXInputUpdate, GivesNoKeysWhileTheWindowIsNotInFront) {
    ScriptedReader reader;
    reader.hold({0x26, 0x25});
    TDXInput input(&reader);
    input.Update();
    ASSERT_EQ(input.States(), bit(InputUp) | bit(InputLeft));

    reader.foreground = false;
    // The reader still holds both keys, so the empty result comes from the foreground answer
    // alone, and the earlier sampling is not kept.
    input.Update();
    EXPECT_EQ(input.States(), 0u);
    EXPECT_EQ(input.Keyboard.Keys[0x26], 0);

    input.ActiveOnly = false; // the rule belongs to ActiveOnly
    input.Update();
    EXPECT_EQ(input.States(), bit(InputUp) | bit(InputLeft));
}

TEST(TDXInputUpdate, AKeyboardThatCannotBeReadGivesNoKeys) {
    ScriptedReader reader;
    reader.hold({0x26});
    TDXInput input(&reader);
    input.Update();
    ASSERT_EQ(input.States(), bit(InputUp));

    reader.readable = false;
    input.Update();
    EXPECT_EQ(input.States(), 0u);
    // The failed read wrote 0x80 into this very entry, so a 0 here means the table is emptied
    // after the failure, not just before the read.
    EXPECT_EQ(input.Keyboard.Keys[0x26], 0);

    TDXInput unset(nullptr); // never set up
    unset.Update();
    EXPECT_EQ(unset.States(), 0u);
}

} // namespace
} // namespace orbelin
