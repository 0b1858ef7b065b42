// The keys held now, from the page's keydown and keyup events, for the key assignment table: each
// key by its Windows virtual-key code, taken from the key's place on the keyboard (its code, so
// keypad 8 is keypad 8 with Num Lock on or off). The page counts as foreground while it has the
// focus and is shown; losing either releases every key.
#pragma once

#include "game/DXInput.h"

#include <string_view>

namespace orbelin::web {

// The virtual-key code of a KeyboardEvent.code ("KeyK", "ArrowUp", "Numpad8"), 0 for none.
int VirtualKeyCode(std::string_view code);

class WebKeyboard : public KeyboardReader {
public:
    void press(int code);
    void release(int code);
    void releaseAll() { held_ = {}; }

    bool isForeground() const override;
    bool readKeys(KeyDownTable& table) const override;

private:
    KeyDownTable held_{};
};

} // namespace orbelin::web
