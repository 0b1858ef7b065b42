#include "win32/PortField.h"

#include "game/FormLayout.h"
#include "game/PortField.h"
#include "win32/Dpi.h"
#include "win32/Utf8Utf16.h"

#include <commctrl.h>

namespace orbelin::win32 {

namespace {

HWND CreateEdit(HINSTANCE instance, HWND parent, int id, HFONT font) {
    const layout::Place& p = layout::SpinEdit1;
    // Without WS_CLIPCHILDREN: the edit class draws with its parent's clipping (CS_PARENTDC), so
    // its repaints cover the arrows whatever its style says; without the style, each repaint of
    // the field invalidates the arrows too, and they are drawn again over it.
    HWND edit = CreateWindowExW(
        WS_EX_CLIENTEDGE, L"EDIT", Widen(layout::kSpinEdit1).c_str(),
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, p.left, p.top, p.width, p.height,
        parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(edit, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, layout::kSpinButtonWidth));
    return edit;
}

// The arrows inside the frame at the right, as a child of the edit box.
RECT ArrowsPlace(HWND edit, int dpi = kLayoutDpi) {
    RECT client;
    GetClientRect(edit, &client);
    return {client.right - Scaled(layout::kSpinButtonWidth, dpi), 0, client.right, client.bottom};
}

} // namespace

PortField::PortField(HINSTANCE instance, HWND parent, int id, HFONT font)
    : edit_(CreateEdit(instance, parent, id, font)),
      arrows_(instance, edit_, ArrowsPlace(edit_), [this](int delta) { stepBy(delta); }) {
    SetWindowSubclass(edit_, Proc, 1, reinterpret_cast<DWORD_PTR>(this));
}

void PortField::scaleTo(int dpi, HFONT font) {
    const layout::Place p = Scaled(layout::SpinEdit1, dpi);
    SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SendMessageW(edit_, EM_SETMARGINS, EC_RIGHTMARGIN,
                 MAKELPARAM(0, Scaled(layout::kSpinButtonWidth, dpi)));
    SetWindowPos(edit_, nullptr, p.left, p.top, p.width, p.height, SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT arrows = ArrowsPlace(edit_, dpi);
    SetWindowPos(arrows_.handle(), nullptr, arrows.left, arrows.top, arrows.right - arrows.left,
                 arrows.bottom - arrows.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string PortField::text() const {
    return WindowText(edit_);
}

std::int32_t PortField::Value() const {
    return PortFieldValue(text());
}

void PortField::stepBy(int delta) {
    SetWindowTextW(edit_, Widen(PortFieldStep(text(), delta)).c_str());
}

LRESULT CALLBACK PortField::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR data) {
    auto* self = reinterpret_cast<PortField*>(data);
    switch (msg) {
    case WM_GETDLGCODE:
        // Enter comes to the field (to be refused) instead of pressing a default button.
        if (lParam && reinterpret_cast<const MSG*>(lParam)->message == WM_KEYDOWN &&
            reinterpret_cast<const MSG*>(lParam)->wParam == VK_RETURN)
            return DefSubclassProc(hwnd, msg, wParam, lParam) | DLGC_WANTALLKEYS;
        break;
    case WM_KEYDOWN: {
        // Enter comes as its WM_CHAR, refused there with the other characters.
        const PortFieldKeyAnswer answer =
            PortFieldKeyDown(wParam == VK_UP     ? PortFieldKey::Up
                             : wParam == VK_DOWN ? PortFieldKey::Down
                                                 : PortFieldKey::Other);
        if (answer.step)
            self->stepBy(answer.step);
        if (!answer.passOn)
            return 0;
        break;
    }
    case WM_CHAR: {
        const std::wstring typed(1, static_cast<wchar_t>(wParam));
        if (!PortFieldAccepts(Narrow(typed))) {
            MessageBeep(MB_OK);
            return 0;
        }
        break;
    }
    case WM_KILLFOCUS:
        // A value outside 1 to 65535, or none, is set right as the field is left.
        if (const auto shown = PortFieldLeft(self->text()))
            SetWindowTextW(hwnd, Widen(*shown).c_str());
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(hwnd, Proc, 1);
        break;
    default:
        break;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

} // namespace orbelin::win32
