// The port field's pair of arrow buttons, the upper one over the lower, in a small child window
// of the field. A click steps once, when the button is released over the arrow; held, an arrow
// steps again after the first delay and then at every repeat while the pointer stays over it,
// and once more on release (timings from game/PortField.h).
#pragma once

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
    RECT arrow(int direction) const; // the upper (1) or lower (-1) button's rectangle
    void press(POINT at);
    void move(POINT at);
    void release(POINT at);
    void repeat();
    void cancel();
    void paint(HDC dc) const;

    HWND hwnd_ = nullptr;
    std::function<void(int)> step_;
    int held_ = 0; // the direction of the arrow held down, 0 when none is
    bool over_ = false;
    bool repeating_ = false; // past the first delay
};

} // namespace orbelin::win32
