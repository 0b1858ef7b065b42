/*
 * Converts between layout pixels and a window's pixels and asks Windows for sizes at a given DPI.
 * The per-DPI functions are looked up at run time, so the program does not need user32 to have
 * them; each caller then falls back to an older system-wide call.
 */
#include "win32/Dpi.h"

namespace orbelin::win32 {

namespace {

// user32's function of that name when the system has it (Windows 10, version 1607 and later).
template <typename Function> Function User32(const char* name) {
    static HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
               : nullptr;
}

int SystemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kLayoutDpi;
}

} // namespace

int WindowDpi(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = User32<GetDpiForWindowFn>("GetDpiForWindow");
    // A 0 from GetDpiForWindow, as for an invalid window, also leads to the system's DPI.
    const int dpi = getDpiForWindow ? static_cast<int>(getDpiForWindow(hwnd)) : 0;
    return dpi > 0 ? dpi : SystemDpi();
}

int Scaled(int pixels, int dpi) {
    // MulDiv rounds to the nearest: if kLayoutDpi is 96, 13 pixels at 144 DPI are 19.5 and become
    // 20.
    return MulDiv(pixels, dpi, kLayoutDpi);
}

layout::Place Scaled(const layout::Place& place, int dpi) {
    return {Scaled(place.left, dpi), Scaled(place.top, dpi), Scaled(place.width, dpi),
            Scaled(place.height, dpi)};
}

int Unscaled(int pixels, int dpi) {
    // Rounds up for pixels of 0 or more: with the same 96, 20 at 144 is 13.3 and becomes 14. dpi
    // must not be 0.
    return (pixels * kLayoutDpi + dpi - 1) / dpi;
}

SIZE OuterSize(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, int dpi) {
    using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = User32<AdjustForDpiFn>("AdjustWindowRectExForDpi");
    RECT r{0, 0, clientWidth, clientHeight};
    if (!adjustForDpi || !adjustForDpi(&r, style, FALSE, exStyle, static_cast<UINT>(dpi)))
        AdjustWindowRectEx(&r, style, FALSE, exStyle);
    // The frame moves left and top below 0, so the size is the difference, not right and bottom
    // alone.
    return {r.right - r.left, r.bottom - r.top};
}

int SystemMetric(int index, int dpi) {
    using MetricsForDpiFn = int(WINAPI*)(int, UINT);
    static const auto metricsForDpi = User32<MetricsForDpiFn>("GetSystemMetricsForDpi");
    return metricsForDpi ? metricsForDpi(index, static_cast<UINT>(dpi)) : GetSystemMetrics(index);
}

} // namespace orbelin::win32
