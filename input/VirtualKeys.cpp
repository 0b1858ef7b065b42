/*
 * Turns a Qt key and the modifiers reported with it into a Windows virtual-key code. A keypad key
 * is tried in the keypad table first; when that has no entry, it goes through the same ranges and
 * switch as a main-block key. Letters, digits and function keys are computed by offset, the rest
 * listed singly. Neither function keeps state, and both return 0 for no match.
 */
#include "input/VirtualKeys.h"

namespace orbelin {

namespace {

int keypadCode(int qtKey) {
    // Qt numbers these keys consecutively, so keypad 5 gives 0x60 + 5 = 0x65, while the main
    // block's 5 gives 0x35.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 0x60 + (qtKey - Qt::Key_0); // VK_NUMPAD0 .. VK_NUMPAD9
    switch (qtKey) {
    case Qt::Key_Asterisk:
        return 0x6A; // VK_MULTIPLY
    case Qt::Key_Plus:
        return 0x6B; // VK_ADD
    case Qt::Key_Minus:
        return 0x6D; // VK_SUBTRACT
    // The decimal key yields a period or a comma depending on the layout.
    case Qt::Key_Period:
    case Qt::Key_Comma:
        return 0x6E; // VK_DECIMAL
    case Qt::Key_Slash:
        return 0x6F; // VK_DIVIDE
    default:
        return 0; // keypad arrows, Home, Enter ... share the codes of their main-block keys
    }
}

} // namespace

int virtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers) {
    // A 0 here is not final: keypad Enter has no entry there and gets 0x0D from the switch below.
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        if (int code = keypadCode(qtKey); code != 0)
            return code;
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 0x41 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 0x30 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Key_Backtab, so without this case Tab would lose its code while
    // Shift is down.
    case Qt::Key_Backtab:
        return 0x09;
    case Qt::Key_Clear:
        return 0x0C; // keypad 5 with Num Lock off
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Shift:
        return 0x10;
    case Qt::Key_Control:
        return 0x11;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return 0x12;
    case Qt::Key_Pause:
        return 0x13;
    case Qt::Key_CapsLock:
        return 0x14;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Print:
        return 0x2C;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_Meta:
        return 0x5B; // VK_LWIN
    case Qt::Key_Menu:
        return 0x5D; // VK_APPS
    case Qt::Key_NumLock:
        return 0x90;
    case Qt::Key_ScrollLock:
        return 0x91;
    default:
        return 0; // punctuation and letters outside A..Z: no code, so never a thruster
    }
}

} // namespace orbelin
