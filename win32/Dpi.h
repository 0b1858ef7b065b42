// The window at its monitor's DPI: the shared layout's sizes are pixels at 96 DPI, and the
// window scales them by the DPI of the monitor it is on (the manifest makes it per-monitor
// aware). The calls of Windows 10 come from user32 when it has them.
#pragma once

#include "game/FormLayout.h"

#include <windows.h>

namespace orbelin::win32 {

inline constexpr int kLayoutDpi = 96; // the DPI the layout's pixels are given at

// The DPI of the monitor the window is on; the system's on Windows before 10.
int WindowDpi(HWND hwnd);
// A length of the layout at this DPI.
int Scaled(int pixels, int dpi);
layout::Place Scaled(const layout::Place& place, int dpi);
// Pixels at this DPI as the layout's, rounded up.
int Unscaled(int pixels, int dpi);
// The window's outer size for this client area, frame and caption at this DPI.
SIZE OuterSize(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, int dpi);
// A system metric (SM_CXICON, ...) at this DPI.
int SystemMetric(int index, int dpi);

} // namespace orbelin::win32
