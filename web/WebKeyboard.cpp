/*
 * Records held keys in a table by virtual-key code and copies it out whole when the keys are read.
 */
#include "web/WebKeyboard.h"

#include "web/Page.h"

namespace orbelin::web {

void WebKeyboard::press(int code) {
    // Code 0 stands for no key.
    if (code > 0 && code < 256)
        held_[static_cast<std::size_t>(code)] = 0x80;
}

void WebKeyboard::release(int code) {
    if (code > 0 && code < 256)
        held_[static_cast<std::size_t>(code)] = 0;
}

bool WebKeyboard::isForeground() const {
    return orbelin_page_focused() != 0;
}

bool WebKeyboard::readKeys(KeyDownTable& table) const {
    table = held_;
    return true;
}

} // namespace orbelin::web
