// Which Windows virtual-key code a Qt key event stands for, so that the held keys can be looked
// up in the key assignment table. Letters go by the letter the keyboard layout gives.
#pragma once

#include <Qt>

namespace orbelin {

// The virtual-key code (1..255) of a key, or 0 for a key that has none. Modifier keys held with it
// change nothing, except that keypad keys are told apart by Qt::KeypadModifier: keypad 8 is 0x68
// with Num Lock on (Qt::Key_8) and the Up arrow's 0x26 with Num Lock off (Qt::Key_Up).
int virtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers);

} // namespace orbelin
