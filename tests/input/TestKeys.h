// Synthetic key events for the thruster-key tests, and the table of held keys with the flags
// each row must give.
#pragma once

#include "game/GamePorts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

namespace orbelin::testkeys {

// Sends hand-made Qt key events straight to a widget and pairs sets of held keys with the thruster
// flags they must give. A test picks a row from thrusterRows, passes its keys to press and
// release, and both go through sendKey. flagsOf turns the game's state bits into a string of the
// same form as a row's flags, so the two compare directly. Where keyboard focus matters, activate
// has to succeed before the keys are sent.
struct Key {
    int qtKey;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text = {};
    quint32 scanCode = 0;
};

inline const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;

// Delivery is synchronous: the widget's handler has finished when this returns, which is why the
// event can live on the stack. Nothing tracks held modifiers, so a key pressed under Shift must
// carry ShiftModifier itself.
inline void sendKey(QWidget* to, QEvent::Type type, const Key& key, bool autoRepeat = false) {
    QKeyEvent event(type, key.qtKey, key.modifiers, key.scanCode, 0, 0, key.text, autoRepeat);
    QApplication::sendEvent(to, &event);
}
inline void press(QWidget* to, const Key& key) {
    sendKey(to, QEvent::KeyPress, key);
}
// The release repeats the press's modifiers and text, so letting go of shift still reports
// ShiftModifier.
inline void release(QWidget* to, const Key& key) {
    sendKey(to, QEvent::KeyRelease, key);
}

// The flags as the game's key step writes them: Nahoru, Doleva, Doprava.
inline std::string flagsOf(std::uint64_t states) {
    std::string flags;
    // The enumerators serve as bit positions, not masks, and the list order fixes the character
    // order: with only the InputUp and InputRight bits set the result is "101".
    for (InputState state : {InputUp, InputLeft, InputRight})
        flags += ((states >> state) & 1u) ? '1' : '0';
    return flags;
}

// Returns false if the window is still not active after 5 seconds.
inline bool activate(QWidget& window) {
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window, 5000);
}

struct Row {
    const char* name;
    std::vector<Key> held; // pressed in this order, released in the reverse order
    const char* flags;     // Nahoru, Doleva, Doprava
};

inline const Key shift{Qt::Key_Shift, Qt::ShiftModifier};

inline const std::vector<Row>& thrusterRows() {
    // Keypad 8 comes as Key_8 or Key_Up, each with the keypad modifier; main-row 8 lacks it and
    // must give "000". Ctrl with L carries a control character as text yet expects "001", so text
    // alone cannot identify the key.
    static const std::vector<Row> rows = {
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
    return rows;
}

} // namespace orbelin::testkeys
