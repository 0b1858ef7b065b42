// The port field's pair of arrow buttons, the upper one over the lower, in a small child window
// of the field. It feeds the mouse, its timer and a lost capture to the arrows' rules
// (game/PortArrows.h), which carry out their answers through its calls.
#pragma once

#include "game/PortArrows.h"

#include <windows.h>

#include <functional>

namespace orbelin::win32 {

class SpinArrows {
public:
    // step(1) for the upper arrow, step(-1) for the lower one.
    SpinArrows(HINSTANCE instance, HWND field, const RECT& place, std::function<void(int)> step);
    ~SpinArrows();
    SpinArrows(const SpinArrows&) = delete;
    SpinArrows& operator=(const SpinArrows&) = delete;

    HWND handle() const { return hwnd_; }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    RECT arrow(PortArrow which) const; // the upper or lower button's rectangle
    bool overHeld(POINT at) const;     // whether the pointer is over the arrow held down
    void paint(HDC dc) const;

    HWND hwnd_ = nullptr;
    PortArrowsDriver arrows_;
};

} // namespace orbelin::win32
