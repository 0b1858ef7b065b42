// Which Windows virtual-key code a browser's key stands for, so that the held keys can be looked
// up in the key assignment table: by KeyboardEvent.code, the key's place on the keyboard, so keypad
// 8 is 0x68 with Num Lock on or off and K is 0x4B under every layout.
#pragma once

#include <string_view>

namespace orbelin::web {

// The virtual-key code of a KeyboardEvent.code ("KeyK", "ArrowUp", "Numpad8"), 0 for none.
int VirtualKeyCode(std::string_view code);

} // namespace orbelin::web
