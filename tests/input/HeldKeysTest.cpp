// The held-key table fed from synthetic key events sent to a control of a test window, sampled
// by the input component into the three thruster flags.
#include "input/HeldKeys.h"
#include "input/DXInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orbelin {
namespace {

struct Key {
    int qtKey;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text = {};
    quint32 scanCode = 0;
};

const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;

void sendKey(QWidget* to, QEvent::Type type, const Key& key, bool autoRepeat = false) {
    QKeyEvent event(type, key.qtKey, key.modifiers, key.scanCode, 0, 0, key.text, autoRepeat);
    QApplication::sendEvent(to, &event);
}
void press(QWidget* to, const Key& key) {
    sendKey(to, QEvent::KeyPress, key);
}
void release(QWidget* to, const Key& key) {
    sendKey(to, QEvent::KeyRelease, key);
}

// The flags as the game's key step writes them: Nahoru, Doleva, Doprava.
std::string flagsOf(std::uint64_t states) {
    std::string flags;
    for (InputState state : {InputUp, InputLeft, InputRight})
        flags += ((states >> state) & 1u) ? '1' : '0';
    return flags;
}

bool activate(QWidget& window) {
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window, 5000);
}

class HeldKeysTest : public testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->setWindowTitle("main");
        host = new QLineEdit("localhost", window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(host);
        other = std::make_unique<QWidget>();
        other->setWindowTitle("other");
        keys = std::make_unique<HeldKeys>(window.get());
        input = std::make_unique<TDXInput>(keys.get());
        window->show();
        ASSERT_TRUE(activate(*window));
        host->setFocus();
    }

    std::string sample() {
        input->Update();
        return flagsOf(input->States());
    }

    std::unique_ptr<QWidget> window;
    QLineEdit* host = nullptr;
    std::unique_ptr<QWidget> other;
    std::unique_ptr<HeldKeys> keys;
    std::unique_ptr<TDXInput> input;
};

struct Row {
    const char* name;
    std::vector<Key> held; // pressed in this order, released in the reverse order
    const char* flags;     // Nahoru, Doleva, Doprava
};

const Key shift{Qt::Key_Shift, Qt::ShiftModifier};

TEST_F(HeldKeysTest, EachRowOfHeldKeysGivesItsFlags) {
    const Row rows[] = {
        {"no key", {}, "000"},
        {"Up arrow", {{Qt::Key_Up}}, "100"},
        {"K", {{Qt::Key_K, {}, "k"}}, "100"},
        {"keypad 8, Num Lock on", {{Qt::Key_8, keypad, "8"}}, "100"},
        {"keypad 8, Num Lock off", {{Qt::Key_Up, keypad}}, "100"},
        {"K and L", {{Qt::Key_K, {}, "k"}, {Qt::Key_L, {}, "l"}}, "101"},
        {"Up arrow and keypad 8", {{Qt::Key_Up}, {Qt::Key_8, keypad, "8"}}, "100"},
        {"Left and Right arrows", {{Qt::Key_Left}, {Qt::Key_Right}}, "011"},
        {"Shift with H", {shift, {Qt::Key_H, Qt::ShiftModifier, "H"}}, "010"},
        {"Ctrl with L",
         {{Qt::Key_Control, Qt::ControlModifier}, {Qt::Key_L, Qt::ControlModifier, "\x0c"}},
         "001"},
        {"Alt with K", {{Qt::Key_Alt, Qt::AltModifier}, {Qt::Key_K, Qt::AltModifier, "k"}}, "100"},
        {"Shift with keypad 8 (reported as keypad Up)",
         {shift, {Qt::Key_Up, Qt::ShiftModifier | keypad}},
         "100"},
        {"H", {{Qt::Key_H, {}, "h"}}, "010"},
        {"keypad 4, Num Lock on", {{Qt::Key_4, keypad, "4"}}, "010"},
        {"keypad 4, Num Lock off", {{Qt::Key_Left, keypad}}, "010"},
        {"L", {{Qt::Key_L, {}, "l"}}, "001"},
        {"keypad 6, Num Lock on", {{Qt::Key_6, keypad, "6"}}, "001"},
        {"keypad 6, Num Lock off", {{Qt::Key_Right, keypad}}, "001"},
        {"all nine",
         {{Qt::Key_K, {}, "k"},
          {Qt::Key_Up},
          {Qt::Key_8, keypad, "8"},
          {Qt::Key_H, {}, "h"},
          {Qt::Key_Left},
          {Qt::Key_4, keypad, "4"},
          {Qt::Key_L, {}, "l"},
          {Qt::Key_Right},
          {Qt::Key_6, keypad, "6"}},
         "111"},
        {"J", {{Qt::Key_J, {}, "j"}}, "000"},
        {"Down arrow", {{Qt::Key_Down}}, "000"},
        {"keypad 2, Num Lock on", {{Qt::Key_2, keypad, "2"}}, "000"},
        {"keypad 2, Num Lock off", {{Qt::Key_Down, keypad}}, "000"},
        {"Z", {{Qt::Key_Z, {}, "z"}}, "000"},
        {"X", {{Qt::Key_X, {}, "x"}}, "000"},
        {"Space", {{Qt::Key_Space, {}, " "}}, "000"},
        {"Enter", {{Qt::Key_Return, {}, "\r"}}, "000"},
        {"keypad Enter", {{Qt::Key_Enter, keypad, "\r"}}, "000"},
        {"F2", {{Qt::Key_F2}}, "000"},
        {"main-row 8 (not the keypad)", {{Qt::Key_8, {}, "8"}}, "000"},
        {"main-row 4 and 6", {{Qt::Key_4, {}, "4"}, {Qt::Key_6, {}, "6"}}, "000"},
        {"A, Escape, Tab", {{Qt::Key_A, {}, "a"}, {Qt::Key_Escape}, {Qt::Key_Tab}}, "000"},
        {"Shift, Ctrl and Alt alone",
         {shift,
          {Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier},
          {Qt::Key_Alt, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier}},
         "000"},
        {"a letter outside A..Z", {{0xC4, {}, "\u00e4"}}, "000"},
    };
    for (const Row& row : rows) {
        for (const Key& key : row.held)
            press(host, key);
        EXPECT_EQ(sample(), row.flags) << row.name;
        EXPECT_EQ(sample(), row.flags) << row.name << ", sampled again";
        for (auto it = row.held.rbegin(); it != row.held.rend(); ++it)
            release(host, *it);
        EXPECT_EQ(sample(), "000") << row.name << ", all released";
    }
}

TEST_F(HeldKeysTest, ReleasingOneKeyKeepsTheOthersOfItsThruster) {
    press(host, {Qt::Key_Up});
    press(host, {Qt::Key_K, {}, "k"});
    release(host, {Qt::Key_Up});
    EXPECT_EQ(sample(), "100");
    release(host, {Qt::Key_K, {}, "k"});
    EXPECT_EQ(sample(), "000");
}

TEST_F(HeldKeysTest, OnlyKeysHeldAtTheSamplingCount) {
    // Pressed and released between two samplings: never seen.
    press(host, {Qt::Key_Left});
    release(host, {Qt::Key_Left});
    EXPECT_EQ(sample(), "000");
    // Held across a sampling, however briefly: seen at that one.
    press(host, {Qt::Key_Left});
    EXPECT_EQ(sample(), "010");
    release(host, {Qt::Key_Left});
    EXPECT_EQ(sample(), "000");
}

TEST_F(HeldKeysTest, AutoRepeatNeitherEndsNorStartsAHoldOfItsOwn) {
    press(host, {Qt::Key_Right});
    for (int i = 0; i < 5; ++i) { // X11 repeats a held key as release-press pairs
        sendKey(host, QEvent::KeyRelease, {Qt::Key_Right}, true);
        EXPECT_EQ(sample(), "001");
        sendKey(host, QEvent::KeyPress, {Qt::Key_Right}, true);
        EXPECT_EQ(sample(), "001");
    }
    release(host, {Qt::Key_Right});
    EXPECT_EQ(sample(), "000");
}

TEST_F(HeldKeysTest, AReleaseMatchesItsPressByPlaceWhenItsMeaningChanged) {
    // Keypad 8 goes down with Num Lock on and comes up after Num Lock was switched off.
    press(host, {Qt::Key_8, keypad, "8", 88});
    EXPECT_EQ(sample(), "100");
    release(host, {Qt::Key_Up, keypad, {}, 88});
    EXPECT_EQ(sample(), "000");
    // Shift let go before the letter: same place, same key.
    press(host, shift);
    press(host, {Qt::Key_H, Qt::ShiftModifier, "H", 43});
    release(host, shift);
    EXPECT_EQ(sample(), "010");
    release(host, {Qt::Key_H, {}, "h", 43});
    EXPECT_EQ(sample(), "000");
}

TEST_F(HeldKeysTest, EveryKeyStillReachesTheFocusedControl) {
    // The same keys, typed with and without the held-key table watching, edit the host field
    // the same way.
    auto type = [&] {
        host->setText("localhost");
        host->selectAll();
        const Key keysTyped[] = {{Qt::Key_K, {}, "k"},
                                 {Qt::Key_Space, {}, " "},
                                 {Qt::Key_L, {}, "l"},
                                 {Qt::Key_Left},
                                 {Qt::Key_Left},
                                 {Qt::Key_H, Qt::ShiftModifier, "H"},
                                 {Qt::Key_8, keypad, "8"},
                                 {Qt::Key_Right},
                                 {Qt::Key_Return, {}, "\r"},
                                 {Qt::Key_F2}};
        for (const Key& key : keysTyped) {
            press(host, key);
            release(host, key);
        }
        return std::make_pair(host->text(), host->cursorPosition());
    };
    const auto watched = type();
    EXPECT_EQ(watched.first, "kH8 l");
    EXPECT_EQ(watched.second, 4);
    keys.reset();
    input = std::make_unique<TDXInput>(nullptr);
    EXPECT_EQ(type(), watched);
}

TEST_F(HeldKeysTest, NoKeyCountsWhileAnotherWindowIsInFront) {
    press(host, {Qt::Key_Up});
    ASSERT_EQ(sample(), "100");

    other->show();
    ASSERT_TRUE(activate(*other));
    EXPECT_FALSE(keys->isForeground());
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_EQ(sample(), "000") << tick;

    // The release happened in front of the other window, out of our sight: it must not stick.
    ASSERT_TRUE(activate(*window));
    EXPECT_TRUE(keys->isForeground());
    EXPECT_EQ(sample(), "000");
    press(host, {Qt::Key_Up});
    EXPECT_EQ(sample(), "100");
}

TEST_F(HeldKeysTest, TheApplicationGoingInactiveLetsEveryKeyGo) {
    press(host, {Qt::Key_K, {}, "k"});
    press(host, {Qt::Key_L, {}, "l"});
    ASSERT_EQ(sample(), "101");
    QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
    QApplication::sendEvent(qApp, &inactive);
    EXPECT_EQ(sample(), "000");

    press(host, {Qt::Key_K, {}, "k"});
    QApplicationStateChangeEvent active(Qt::ApplicationActive);
    QApplication::sendEvent(qApp, &active);
    EXPECT_EQ(sample(), "100");
}

TEST_F(HeldKeysTest, TheMouseChangesNoFlag) {
    const QPointF at(5, 5);
    QMouseEvent click(QEvent::MouseButtonPress, at, host->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(host, &click);
    EXPECT_EQ(sample(), "000");
    press(host, {Qt::Key_H, {}, "h"});
    QApplication::sendEvent(host, &click);
    EXPECT_EQ(sample(), "010");
}

TEST_F(HeldKeysTest, AClosedWindowIsNeverInFront) {
    press(host, {Qt::Key_Up});
    window.reset();
    EXPECT_FALSE(keys->isForeground());
    EXPECT_EQ(sample(), "000");
}

} // namespace
} // namespace orbelin
