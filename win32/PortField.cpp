#include "win32/PortField.h"

#include "game/FormLayout.h"
#include "game/PortField.h"
#include "win32/Text.h"

#include <commctrl.h>

namespace orbelin::win32 {

PortField::PortField(HINSTANCE instance, HWND parent, int id, HFONT font) {
    const layout::Place& p = layout::SpinEdit1;
    edit_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", Widen(layout::kSpinEdit1).c_str(),
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPCHILDREN | ES_AUTOHSCROLL,
                            p.left, p.top, p.width, p.height, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(edit_, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, layout::kSpinButtonWidth));
    // The arrows inside the frame at the right, as a child of the edit box: their notices come
    // here, and the value is never the up-down control's own (it has no range to keep).
    RECT client;
    GetClientRect(edit_, &client);
    arrows_ = CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE,
                              client.right - layout::kSpinButtonWidth, 0, layout::kSpinButtonWidth,
                              client.bottom, edit_, nullptr, instance, nullptr);
    SendMessageW(arrows_, UDM_SETRANGE32, 0, 100);
    SendMessageW(arrows_, UDM_SETPOS32, 0, 50);
    SetWindowSubclass(edit_, Proc, 1, reinterpret_cast<DWORD_PTR>(this));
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
    case WM_KEYDOWN:
        if (wParam == VK_UP || wParam == VK_DOWN) {
            self->stepBy(wParam == VK_UP ? 1 : -1);
            return 0;
        }
        break;
    case WM_CHAR: {
        const std::wstring typed(1, static_cast<wchar_t>(wParam));
        if (!PortFieldAccepts(Narrow(typed))) {
            MessageBeep(MB_OK);
            return 0;
        }
        break;
    }
    case WM_NOTIFY: {
        const auto* notice = reinterpret_cast<const NMUPDOWN*>(lParam);
        if (notice->hdr.hwndFrom == self->arrows_ && notice->hdr.code == UDN_DELTAPOS) {
            SetFocus(hwnd);
            self->stepBy(notice->iDelta > 0 ? 1 : -1);
            return TRUE; // the up-down control keeps its own position
        }
        break;
    }
    case WM_VSCROLL:
        if (reinterpret_cast<HWND>(lParam) == self->arrows_)
            return 0;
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
