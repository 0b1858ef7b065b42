// The held-key table fed from synthetic key events sent to a control of a test window, sampled
// by the input component into the three thruster flags.
#include "input/HeldKeys.h"
#include "game/DXInput.h"
#include "tests/input/TestKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace orbelin {
namespace {

using namespace testkeys;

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

TEST_F(HeldKeysTest, EachRowOfHeldKeysGivesItsFlags) {
    for (const Row& row : thrusterRows()) {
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

TEST_F(HeldKeysTest, WhileAGameRunsTheThrusterKeysOnlySteer) {
    bool running = true;
    keys->setKeyFilter([&](int code) { return running && input->isThrusterKey(code); });
    auto type = [&](std::initializer_list<Key> typed) {
        host->setText("localhost");
        host->setCursorPosition(4);
        for (const Key& key : typed) {
            press(host, key);
            release(host, key);
        }
        return std::make_pair(host->text(), host->cursorPosition());
    };
    const std::initializer_list<Key> mixed = {
        {Qt::Key_K, {}, "k"},     {Qt::Key_Left},       {Qt::Key_H, Qt::ShiftModifier, "H"},
        {Qt::Key_8, keypad, "8"}, {Qt::Key_J, {}, "j"}, {Qt::Key_8, {}, "8"},
        {Qt::Key_Right},          {Qt::Key_L, {}, "l"}, {Qt::Key_Space, {}, " "}};
    // During a game only J, the main 8 and Space reach the field; the caret moves for no arrow.
    EXPECT_EQ(type(mixed), std::make_pair(QString("locaj8 lhost"), 7));
    // The kept keys still steer.
    host->setText("localhost");
    press(host, {Qt::Key_Up});
    press(host, {Qt::Key_L, {}, "l"});
    EXPECT_EQ(sample(), "101");
    EXPECT_EQ(host->text(), "localhost");
    release(host, {Qt::Key_Up});
    release(host, {Qt::Key_L, {}, "l"});
    EXPECT_EQ(sample(), "000");
    // Once the game has ended every key reaches the field again.
    running = false;
    EXPECT_EQ(type(mixed), std::make_pair(QString("locaH8j8kl lhost"), 11));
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

// The failure report is the main window's own: with it in front (the player clicked it), a key
// held since before goes on counting, and keys pressed there count too.
TEST_F(HeldKeysTest, KeysCountWhileAWindowOfTheMainWindowsIsInFront) {
    QWidget report(window.get(), Qt::Dialog);
    report.setWindowTitle("report");
    press(host, {Qt::Key_Up});
    ASSERT_EQ(sample(), "100");
    report.show();
    ASSERT_TRUE(activate(report));
    EXPECT_TRUE(keys->isForeground());
    EXPECT_EQ(sample(), "100") << "the held key was let go as the report took the focus";
    press(&report, {Qt::Key_Left});
    EXPECT_EQ(sample(), "110");
    release(&report, {Qt::Key_Up});
    release(&report, {Qt::Key_Left});
    EXPECT_EQ(sample(), "000");
    press(&report, {Qt::Key_Right});
    ASSERT_TRUE(activate(*window));
    EXPECT_EQ(sample(), "001");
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
