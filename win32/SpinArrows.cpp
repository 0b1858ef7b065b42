#include "win32/SpinArrows.h"

#include "game/PortField.h"
#include "win32/WindowClass.h"

#include <windowsx.h>

#include <utility>

namespace orbelin::win32 {
namespace {

constexpr wchar_t kClassName[] = L"OrbelinSpinArrows";
constexpr UINT_PTR kRepeatTimer = 1;

UINT Milliseconds(std::chrono::milliseconds delay) {
    return static_cast<UINT>(delay.count());
}

POINT At(LPARAM lParam) {
    return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

} // namespace

SpinArrows::SpinArrows(HINSTANCE instance, HWND field, const RECT& place,
                       std::function<void(int)> step)
    : step_(std::move(step)) {
    static const bool registered = RegisterChildClass(instance, kClassName, Proc);
    (void)registered;
    hwnd_ = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE, place.left, place.top,
                            place.right - place.left, place.bottom - place.top, field, nullptr,
                            instance, this);
}

SpinArrows::~SpinArrows() {
    if (hwnd_)
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
}

RECT SpinArrows::arrow(int direction) const {
    RECT r;
    GetClientRect(hwnd_, &r);
    const LONG middle = r.bottom / 2;
    if (direction > 0)
        r.bottom = middle;
    else
        r.top = middle;
    return r;
}

void SpinArrows::press(POINT at) {
    const RECT upper = arrow(1);
    held_ = PtInRect(&upper, at) ? 1 : -1;
    over_ = true;
    repeating_ = false;
    SetFocus(GetParent(hwnd_));
    SetCapture(hwnd_);
    SetTimer(hwnd_, kRepeatTimer, Milliseconds(kPortArrowFirstRepeat), nullptr);
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void SpinArrows::move(POINT at) {
    if (!held_)
        return;
    const RECT r = arrow(held_);
    const bool over = PtInRect(&r, at) != FALSE;
    if (over != over_) {
        over_ = over;
        InvalidateRect(hwnd_, nullptr, FALSE);
    }
}

void SpinArrows::release(POINT at) {
    if (!held_)
        return;
    const int direction = held_;
    const RECT r = arrow(direction);
    cancel();
    if (PtInRect(&r, at))
        step_(direction);
}

void SpinArrows::repeat() {
    if (!repeating_) { // from the first delay on to the repeat
        repeating_ = true;
        SetTimer(hwnd_, kRepeatTimer, Milliseconds(kPortArrowRepeat), nullptr);
    }
    if (held_ && over_)
        step_(held_);
}

// Lets go of the arrow without a step (after a release, or when the capture is taken away).
void SpinArrows::cancel() {
    held_ = 0;
    over_ = false;
    KillTimer(hwnd_, kRepeatTimer);
    if (GetCapture() == hwnd_)
        ReleaseCapture(); // its WM_CAPTURECHANGED finds nothing held
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void SpinArrows::paint(HDC dc) const {
    for (const int direction : {1, -1}) {
        RECT r = arrow(direction);
        UINT state = direction > 0 ? DFCS_SCROLLUP : DFCS_SCROLLDOWN;
        if (held_ == direction && over_)
            state |= DFCS_PUSHED;
        DrawFrameControl(dc, &r, DFC_SCROLL, state);
    }
}

LRESULT CALLBACK SpinArrows::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = WindowOwner<SpinArrows>(hwnd, msg, lParam);
    if (!self)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_ERASEBKGND:
        return 1; // the two buttons cover every pixel
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        self->paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
        self->press(At(lParam));
        return 0;
    case WM_MOUSEMOVE:
        self->move(At(lParam));
        return 0;
    case WM_LBUTTONUP:
        self->release(At(lParam));
        return 0;
    case WM_TIMER:
        if (wParam == kRepeatTimer)
            self->repeat();
        return 0;
    case WM_CAPTURECHANGED:
        if (self->held_ && reinterpret_cast<HWND>(lParam) != hwnd)
            self->cancel();
        return 0;
    case WM_NCDESTROY:
        KillTimer(hwnd, kRepeatTimer);
        self->hwnd_ = nullptr;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace orbelin::win32
