#include "ui/SpinEdit.h"
#include "TestSupport.h"
#include "game/NumberRules.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>

namespace orbelin::ui {
namespace {

class SpinEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDecimalSeparator(".");
        window.resize(200, 50);
        // The window is the parent and so owns the field, which is why nothing here deletes it.
        spin = new SpinEdit(&window);
        spin->setGeometry(10, 10, 121, 22);
        window.show();
        spin->setFocus();
        test::Settle();
    }
    void TearDown() override { SetDecimalSeparator("."); }

    // Waits (bounded) until pred holds.
    template <typename Pred> bool WaitFor(Pred pred, int ms = 10000) {
        QElapsedTimer clock;
        clock.start();
        while (!pred() && clock.elapsed() < ms)
            QTest::qWait(5);
        // Asked once more after the loop, so that a condition met during the last wait still
        // counts when the time is up.
        return pred();
    }

    QWidget window;
    SpinEdit* spin = nullptr;
};

// The limits of a TCP port, 1 to 65535, as a spin field with its limits has them: the value is
// held within them, and the text is set right when the field is left, not while it is typed.
TEST_F(SpinEditTest, ValueReadsTheTextAsAnIntegerWithinTheLimits) {
    struct Case {
        const char* text;
        int value;
        const char* left; // the text once the field has lost the focus
    };
    for (const Case c :
         {Case{"8000", 8000, "8000"}, Case{"1910219151", 65535, "65535"}, Case{"-5", 1, "1"},
          Case{"+12", 12, "+12"}, Case{"", 1, "1"}, Case{"abc", 1, "1"}, Case{"80.5", 1, "1"},
          Case{"65535", 65535, "65535"}, Case{"65536", 65535, "65535"}, Case{" 1", 1, " 1"}}) {
        spin->setFocus(Qt::TabFocusReason);
        spin->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(spin->Value(), c.value) << c.text;
        EXPECT_EQ(spin->text(), QString::fromLatin1(c.text)) << "typing is not corrected";
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(spin, &out);
        EXPECT_EQ(spin->text(), QString::fromLatin1(c.left)) << c.text;
    }
    EXPECT_EQ(spin->MinValue(), 1);
    EXPECT_EQ(spin->MaxValue(), 65535);
}

// Which characters are taken is the core's rule (PortFieldTest); here the field applies it to
// typed keys, refused ones leaving the text as it was.
TEST_F(SpinEditTest, TypingTakesDigitsSignsAndTheSeparatorOnly) {
    struct Case {
        const char* separator;
        const char* typed;
        const char* text;
    };
    // With a point as separator, "12a+-.,x 9" loses the a, the comma, the x and the space; with a
    // comma, "1.2,3" loses the point instead. Signs are taken in mid-text too, so typing alone can
    // make text that is no number.
    for (const Case c :
         {Case{".", "12a+-.,x 9", "12+-.9"}, Case{",", "1.2,3", "12,3"}, Case{".", "KHL8", "8"}}) {
        SetDecimalSeparator(c.separator);
        spin->clear();
        QTest::keyClicks(spin, QString::fromLatin1(c.typed));
        EXPECT_EQ(spin->text(), QString::fromLatin1(c.text)) << c.typed;
    }
    // Backspace is a control key and works; Enter is refused.
    SetDecimalSeparator(".");
    spin->setText("8000");
    spin->end(false);
    QSignalSpy enter(spin, &QLineEdit::returnPressed);
    QTest::keyClick(spin, Qt::Key_Backspace);
    EXPECT_EQ(spin->text(), "800");
    // Delete, with the DEL character X11 sends along with it, is a control key too.
    spin->home(false);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"));
    QApplication::sendEvent(spin, &del);
    EXPECT_EQ(spin->text(), "00");
    QTest::keyClick(spin, Qt::Key_Return);
    QTest::keyClick(spin, Qt::Key_Enter);
    EXPECT_EQ(spin->text(), "00");
    // The unchanged text would not prove that Enter was refused, since Enter adds nothing to a
    // line edit anyway; the missing signal does.
    EXPECT_EQ(enter.count(), 0);
}

TEST_F(SpinEditTest, PasteTakesAnyText) {
    QApplication::clipboard()->setText("port eighty");
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(spin->text(), "port eighty");
    EXPECT_EQ(spin->Value(), 1);
}

TEST_F(SpinEditTest, UpAndDownKeysStepAndStopAtTheLimits) {
    struct Case {
        const char* text;
        Qt::Key key;
        const char* after;
    };
    for (const Case c : {Case{"8000", Qt::Key_Up, "8001"}, Case{"8000", Qt::Key_Down, "7999"},
                         Case{"abc", Qt::Key_Up, "2"}, Case{"", Qt::Key_Down, "1"},
                         Case{"65535", Qt::Key_Up, "65535"}, Case{"1", Qt::Key_Down, "1"},
                         Case{"70000", Qt::Key_Up, "65535"}}) {
        spin->setText(QString::fromLatin1(c.text));
        QTest::keyClick(spin, c.key);
        EXPECT_EQ(spin->text(), QString::fromLatin1(c.after)) << c.text;
    }
    // Auto-repeated presses step each time.
    spin->setText("10");
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(spin, &repeat);
    }
    EXPECT_EQ(spin->text(), "13");
}

TEST_F(SpinEditTest, ArrowButtonsSitInsideTheRightEdge) {
    for (SpinButton* button : {spin->upButton(), spin->downButton()}) {
        EXPECT_EQ(button->width(), 15);
        // With the field 121 wide, the button's left edge is at 103 or beyond, which leaves up to
        // 3 pixels for a frame at its right.
        EXPECT_GE(button->x(), spin->width() - 15 - 3);
        EXPECT_LE(button->geometry().right(), spin->width() - 1);
        EXPECT_FALSE(button->focusPolicy() & Qt::TabFocus);
    }
    EXPECT_LT(spin->upButton()->y(), spin->downButton()->y());
}

TEST_F(SpinEditTest, ArrowClickStepsOnReleaseOverTheButton) {
    spin->setText("8000");
    SpinButton* up = spin->upButton();
    const QPoint middle = up->rect().center();
    QTest::mousePress(up, Qt::LeftButton, {}, middle);
    EXPECT_EQ(spin->text(), "8000") << "nothing on the press";
    QTest::mouseRelease(up, Qt::LeftButton, {}, middle);
    EXPECT_EQ(spin->text(), "8001");
    QTest::mouseClick(spin->downButton(), Qt::LeftButton, {}, spin->downButton()->rect().center());
    EXPECT_EQ(spin->text(), "8000");
    // Released away from the button: no step.
    QTest::mousePress(up, Qt::LeftButton, {}, middle);
    QTest::mouseRelease(up, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_EQ(spin->text(), "8000");
}

TEST_F(SpinEditTest, HeldArrowRepeatsThenStepsOnceMoreOnRelease) {
    spin->setText("100");
    SpinButton* up = spin->upButton();
    QElapsedTimer held;
    QTest::mousePress(up, Qt::LeftButton, {}, up->rect().center());
    held.start();
    ASSERT_TRUE(WaitFor([&] { return spin->Value() >= 101; }));
    EXPECT_GE(held.elapsed(), 390) << "the first repeat waits 400 ms";
    ASSERT_TRUE(WaitFor([&] { return spin->Value() >= 103; }));
    // Then one each 100 ms: three repeats need 600 ms (less the moment before the clock began).
    EXPECT_GE(held.elapsed(), 590);
    // Read just before the release with no wait between, so that the difference of one is the
    // release's own step and not a further repeat.
    const int before = spin->Value();
    QTest::mouseRelease(up, Qt::LeftButton, {}, up->rect().center());
    EXPECT_EQ(spin->Value(), before + 1);
    EXPECT_FALSE(up->held());
    // Nothing steps once released.
    QTest::qWait(250);
    EXPECT_EQ(spin->Value(), before + 1);
}

TEST_F(SpinEditTest, FocusOtherThanByMouseSelectsTheWholeText) {
    // This field is on the stack and is destroyed before the window, taking itself out of the
    // window's children, so it is not deleted twice.
    QLineEdit other(&window);
    other.show();
    other.setFocus();
    spin->setText("8000");
    // Clears any selection first, so that the one found below must come from the focus change.
    spin->deselect();
    spin->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(spin->selectedText(), "8000");
    other.setFocus();
    spin->deselect();
    spin->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(spin->selectedText(), "");
}

} // namespace
} // namespace orbelin::ui
