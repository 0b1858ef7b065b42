// The port field: an edit box with a pair of arrow buttons, 15 pixels wide, inside its right
// edge. The Up and Down keys and the arrows step it, typing goes through the core's port field
// rules (refused characters and Enter beep), and pasting takes any text.
#pragma once

#include "win32/SpinArrows.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace orbelin::win32 {

class PortField {
public:
    PortField(HINSTANCE instance, HWND parent, int id, HFONT font);

    HWND handle() const { return edit_; }
    HWND arrows() const { return arrows_.handle(); }

    std::string text() const;
    std::int32_t Value() const;
    void stepBy(int delta); // Value + delta written back as text, within 1 to 65535
    // The field's place, font and arrows at the monitor's DPI.
    void scaleTo(int dpi, HFONT font);

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                 DWORD_PTR self);

    HWND edit_ = nullptr;
    SpinArrows arrows_;
};

} // namespace orbelin::win32
