// The keys held now, from the page's keydown and keyup events, for the key assignment table: each
// key by its virtual-key code (VirtualKeyCode.h). The page counts as foreground while it has the
// focus and is shown; losing either releases every key.
#pragma once

#include "game/DXInput.h"

namespace orbelin::web {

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
