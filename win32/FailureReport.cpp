#include "win32/FailureReport.h"

#include "game/FailureText.h"
#include "win32/Resources.h"
#include "win32/Text.h"

namespace orbelin::win32 {

FailureReport::~FailureReport() {
    close();
}

void FailureReport::reportFailure(const std::string& text) {
    const bool opening = box_ == nullptr;
    if (opening) {
        box_ = CreateDialogParamW(instance_, MAKEINTRESOURCEW(IDD_FAILURE), owner_, Proc,
                                  reinterpret_cast<LPARAM>(this));
        if (!box_)
            return;
        SetWindowTextW(box_, Widen(kFailureCaption).c_str());
        count_ = 0;
    }
    ++count_;
    SetDlgItemTextW(box_, IDC_FAILURE_TEXT, Widen(text).c_str());
    const std::string details = FailureReportDetails(count_, server_ ? server_() : std::string());
    SetDlgItemTextW(box_, IDC_FAILURE_COUNT, Widen(details).c_str());
    if (opening) {
        ShowWindow(box_, SW_SHOW);
        MessageBeep(MB_ICONHAND);
    }
}

void FailureReport::close() {
    if (box_ && IsWindow(box_))
        DestroyWindow(box_);
    box_ = nullptr;
    count_ = 0;
}

INT_PTR CALLBACK FailureReport::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        SendDlgItemMessageW(hwnd, IDC_FAILURE_ICON, STM_SETICON,
                            reinterpret_cast<WPARAM>(LoadIconW(nullptr, MAKEINTRESOURCEW(32513))),
                            0); // IDI_ERROR
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            if (auto* self = reinterpret_cast<FailureReport*>(GetWindowLongPtrW(hwnd, DWLP_USER)))
                self->close();
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace orbelin::win32
