/*
 * Ties a window to a C++ object: the constructor hands its own pointer to CreateWindowExW, Proc
 * stores it in the window's user data at WM_NCCREATE, and later messages find the handler through
 * it.
 */
#include "net/win32/MessageWindow.h"

namespace orbelin::net {

namespace {
const wchar_t kClassName[] = L"OrbelinMessageWindow";
}

MessageWindow::MessageWindow(Handler handler) : handler_(std::move(handler)) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // A class name registers only once per process, so the static runs this for the first window
    // alone.
    static const bool registered = [instance] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = instance;
        wc.lpszClassName = kClassName;
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    hwnd_ =
        CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
}

MessageWindow::~MessageWindow() {
    if (hwnd_) {
        // DestroyWindow still sends messages to Proc; with the pointer cleared they go to
        // DefWindowProcW instead of the handler.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

LRESULT CALLBACK MessageWindow::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && msg >= WM_USER)
        return self->handler_(msg, wParam, lParam);
    // WM_TIMER (0x0113) lies below WM_USER (0x0400), so the test above misses it.
    if (self && msg == WM_TIMER)
        return self->handler_(msg, wParam, lParam);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace orbelin::net
