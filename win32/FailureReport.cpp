/*
 * Shows a failure in a modeless dialog box, opened or refilled as the model answers. reportFailure
 * asks the model first, then creates the box if needed, fills its two texts and has FitToTexts
 * size it to them before it is shown. The button, Escape and the destructor all end in close(),
 * which destroys the window and tells the model, so that box_ and the model agree on whether a box
 * is open.
 */
#include "win32/FailureReport.h"

#include "win32/Resources.h"
#include "win32/Utf8Utf16.h"
#include "win32/WindowClass.h"

#include <algorithm>
#include <string>

namespace orbelin::win32 {

namespace {

// The height in pixels that a static text control needs for its text at its width, wrapped as
// the control wraps it.
int TextHeight(HWND control, int width) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(control, text.data(), length + 1);
    HDC dc = GetDC(control);
    // A DC from GetDC starts with the system font; measured in that, the lines would break at
    // other words than in the control.
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT r{0, 0, width, 0};
    // DT_CALCRECT draws nothing: it keeps the width and moves r.bottom to the end of the last
    // line.
    DrawTextW(dc, text.c_str(), length, &r,
              DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return r.bottom - r.top;
}

// The box's two texts get as many lines as they need (a long host name wraps onto more), never
// fewer than the box's layout gives them, and the button and the box's bottom edge move under
// them, the layout's gaps kept.
void FitToTexts(HWND box) {
    RECT unit{0, 0, 4, 8}; // pixels per 4 horizontal and 8 vertical dialog units
    MapDialogRect(box, &unit);
    const auto dluY = [&unit](int d) { return MulDiv(d, unit.bottom, 8); };
    const auto placeOf = [box](HWND control) {
        RECT r;
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    // With 16 pixels to 8 units, the first text starts at 20 and takes at least 60, the second
    // starts at 84 and takes at least 54, and the button lands at 148. A first text of 80 pixels
    // moves the rest down by 20, the button to 168.
    int top = dluY(FAILURE_TEXT_TOP);
    for (const auto& [id, designed] : {std::pair{IDC_FAILURE_TEXT, FAILURE_TEXT_HEIGHT},
                                       {IDC_FAILURE_COUNT, FAILURE_COUNT_HEIGHT}}) {
        HWND control = GetDlgItem(box, id);
        const RECT r = placeOf(control);
        const int height = std::max(dluY(designed), TextHeight(control, r.right - r.left));
        SetWindowPos(control, nullptr, r.left, top, r.right - r.left, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        top += height + dluY(FAILURE_TEXT_GAP);
    }
    HWND ok = GetDlgItem(box, IDOK);
    const RECT okPlace = placeOf(ok);
    // The loop has added a gap after the second text too; it is taken back for the button's own.
    const int okTop = top - dluY(FAILURE_TEXT_GAP) + dluY(FAILURE_BUTTON_GAP);
    SetWindowPos(ok, nullptr, okPlace.left, okTop, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client, frame;
    GetClientRect(box, &client);
    GetWindowRect(box, &frame);
    const int clientHeight = okTop + (okPlace.bottom - okPlace.top) + dluY(FAILURE_BOTTOM_MARGIN);
    // Window height less client height is the caption and borders, which stay as they are around
    // the new client height.
    SetWindowPos(box, nullptr, 0, 0, frame.right - frame.left,
                 frame.bottom - frame.top - client.bottom + clientHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

FailureReport::~FailureReport() {
    close();
}

void FailureReport::reportFailure(const std::string& text) {
    const FailureReportShown shown = model_.failure(text, context_ ? context_() : FailureContext{});
    if (shown.open || !box_) {
        box_ = CreateDialogParamW(instance_, MAKEINTRESOURCEW(IDD_FAILURE), owner_, Proc,
                                  reinterpret_cast<LPARAM>(this));
        // The model has already counted on a box, so it must hear that there is none.
        if (!box_) {
            model_.closed();
            return;
        }
        SetWindowTextW(box_, Widen(shown.caption).c_str());
    }
    SetDlgItemTextW(box_, IDC_FAILURE_TEXT, Widen(shown.text).c_str());
    SetDlgItemTextW(box_, IDC_FAILURE_COUNT, Widen(shown.details).c_str());
    // The texts must be in the controls by now, as it measures what they hold.
    FitToTexts(box_);
    if (shown.open)
        ShowWindow(box_, SW_SHOW);
    if (shown.beep)
        MessageBeep(MB_ICONHAND);
}

void FailureReport::close() {
    // Windows destroys an owned box along with its owner, so the handle kept here may already be
    // dead.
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
        // Escape and the caption's close button arrive as IDCANCEL.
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
