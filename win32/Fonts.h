// The window's fonts, made once by name and pixel height at 96 DPI: the window's own for every
// control, the gauge's bold one (never smoothed, so its exclusive-or text stays exact), the
// banner's and that of the reason line under it.
#pragma once

#include <windows.h>

namespace orbelin::win32 {

// The window's font at a DPI, for the controls (the play area draws at 96 DPI, scaled).
HFONT ControlFont(int dpi);

struct Fonts {
    Fonts();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    HFONT window;
    HFONT gauge;
    HFONT banner;
    HFONT reason;
};

} // namespace orbelin::win32
