// Windows of our own classes: registering a child class (the arrow cursor, no background of the
// system's), and the one way every window of ours (the form, its children, the report's dialog)
// is tied to the object it belongs to: handed over at its creation, kept in GWLP_USERDATA.
#pragma once

#include <windows.h>

namespace orbelin::win32 {

inline bool RegisterChildClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    wc.lpszClassName = name;
    return RegisterClassW(&wc) != 0;
}

// The object given as CreateWindowExW's last argument, kept from WM_NCCREATE on (for a dialog
// box: CreateDialogParamW's, from WM_INITDIALOG on); null before, and after the object has let
// go of its window.
template <class Owner> Owner* WindowOwner(HWND hwnd, UINT msg, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
    }
    return reinterpret_cast<Owner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

} // namespace orbelin::win32
