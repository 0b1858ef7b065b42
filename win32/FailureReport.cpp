#include "win32/FailureReport.h"

#include "win32/Resources.h"
#include "win32/Utf8Utf16.h"
#include "win32/WindowClass.h"

namespace orbelin::win32 {

FailureReport::~FailureReport() {
    close();
}

void FailureReport::reportFailure(const std::string& text) {
    const FailureReportShown shown = model_.failure(text, context_ ? context_() : FailureContext{});
    if (shown.open || !box_) {
        box_ = CreateDialogParamW(instance_, MAKEINTRESOURCEW(IDD_FAILURE), owner_, Proc,
                                  reinterpret_cast<LPARAM>(this));
        if (!box_) {
            model_.closed();
            return;
        }
        SetWindowTextW(box_, Widen(shown.caption).c_str());
    }
    SetDlgItemTextW(box_, IDC_FAILURE_TEXT, Widen(shown.text).c_str());
    SetDlgItemTextW(box_, IDC_FAILURE_COUNT, Widen(shown.details).c_str());
    if (shown.open)
        ShowWindow(box_, SW_SHOW);
    if (shown.beep)
        MessageBeep(MB_ICONHAND);
}

void FailureReport::close() {
    if (box_ && IsWindow(box_))
        DestroyWindow(box_);
    box_ = nullptr;
    model_.closed();
}

INT_PTR CALLBACK FailureReport::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = WindowOwner<FailureReport>(hwnd, msg, lParam);
    switch (msg) {
    case WM_INITDIALOG:
        SendDlgItemMessageW(hwnd, IDC_FAILURE_ICON, STM_SETICON,
                            reinterpret_cast<WPARAM>(LoadIconW(nullptr, MAKEINTRESOURCEW(32513))),
                            0); // IDI_ERROR
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            if (self)
                self->close();
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace orbelin::win32
