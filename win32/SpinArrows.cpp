/*
 * Runs a small child window split into an upper and a lower button and turns mouse input into
 * steps for its owner. Proc finds the object behind the window and hands presses, pointer moves,
 * releases, timer ticks and lost capture to arrows_, which answers through the four callbacks
 * given in the constructor: step, start timer, stop timer, repaint. Painting reads the pushed
 * state back from arrows_, so no button state is kept here.
 */
#include "win32/SpinArrows.h"

#include "game/PortField.h"
#include "win32/WindowClass.h"

#include <windowsx.h>

#include <utility>

namespace orbelin::win32 {
namespace {

constexpr wchar_t kClassName[] = L"OrbelinSpinArrows";
constexpr UINT_PTR kRepeatTimer = 1;

POINT At(LPARAM lParam) {
    return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

} // namespace

// The callbacks read hwnd_ when they are called, not when they are made, so arrows_ can be built
// before the window exists.
SpinArrows::SpinArrows(HINSTANCE instance, HWND field, const RECT& place,
                       std::function<void(int)> step)
    : arrows_({.step = std::move(step),
               .startTimer =
                   [this](std::chrono::milliseconds due) {
                       SetTimer(hwnd_, kRepeatTimer, static_cast<UINT>(due.count()), nullptr);
                   },
               .stopTimer = [this] { KillTimer(hwnd_, kRepeatTimer); },
               .repaint = [this] { InvalidateRect(hwnd_, nullptr, FALSE); }}) {
    static const bool registered = RegisterChildClass(instance, kClassName, Proc);
    (void)registered;
    hwnd_ = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE, place.left, place.top,
                            place.right - place.left, place.bottom - place.top, field, nullptr,
                            instance, this);
}

// The window is not destroyed here; clearing its pointer keeps messages that arrive later from
// reaching a dead object.
SpinArrows::~SpinArrows() {
    if (hwnd_)
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
}

RECT SpinArrows::arrow(PortArrow which) const {
    RECT r;
    GetClientRect(hwnd_, &r);
    // An odd height gives the spare row to the lower button: at height 17, rows 0 to 7 are the
    // upper one and 8 to 16 the lower.
    const LONG middle = r.bottom / 2;
    if (which == PortArrow::Up)
        r.bottom = middle;
    else
        r.top = middle;
    return r;
}

bool SpinArrows::overHeld(POINT at) const {
    // Callers check held() first, so the Up fallback is not reached from Proc.
    const RECT r = arrow(arrows_.arrows().held().value_or(PortArrow::Up));
    return PtInRect(&r, at) != FALSE;
}

void SpinArrows::paint(HDC dc) const {
    for (const PortArrow which : {PortArrow::Up, PortArrow::Down}) {
        RECT r = arrow(which);
        UINT state = which == PortArrow::Up ? DFCS_SCROLLUP : DFCS_SCROLLDOWN;
        if (arrows_.arrows().pushed(which))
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
    case WM_LBUTTONDOWN: {
        const RECT upper = self->arrow(PortArrow::Up);
        const POINT at = At(lParam);
        SetFocus(GetParent(hwnd));
        // With the capture, moves and the release arrive even outside the window, where
        // coordinates can be negative; At therefore reads them as signed.
        SetCapture(hwnd);
        self->arrows_.press(PtInRect(&upper, at) ? PortArrow::Up : PortArrow::Down);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (self->arrows_.arrows().held())
            self->arrows_.move(self->overHeld(At(lParam)));
        return 0;
    case WM_LBUTTONUP:
        if (self->arrows_.arrows().held()) {
            // Let go of the arrow before the capture: its WM_CAPTURECHANGED then finds nothing
            // held.
            self->arrows_.release(self->overHeld(At(lParam)));
            if (GetCapture() == hwnd)
                ReleaseCapture();
        }
        return 0;
    case WM_TIMER:
        if (wParam == kRepeatTimer)
            self->arrows_.timer();
        return 0;
    case WM_CAPTURECHANGED:
        // lParam is the window gaining the capture; losing it to another window, or to none, ends
        // the hold.
        if (self->arrows_.arrows().held() && reinterpret_cast<HWND>(lParam) != hwnd)
            self->arrows_.cancel();
        return 0;
    case WM_NCDESTROY:
        KillTimer(hwnd, kRepeatTimer);
        // The field can be destroyed before this object; a null handle makes the destructor leave
        // the window alone.
        self->hwnd_ = nullptr;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace orbelin::win32
