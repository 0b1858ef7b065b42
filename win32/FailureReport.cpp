#include "win32/FailureReport.h"

#include "game/FailureText.h"
#include "win32/Dpi.h"
#include "win32/Resources.h"
#include "win32/Utf8Utf16.h"
#include "win32/WindowClass.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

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

// A text in lines broken as the core's rule breaks them, at a static control's font and width,
// each line after the first following a CR LF.
std::wstring WrappedFor(HWND control, const std::string& text) {
    // A few pixels short of the control's edge: under Wine the static control cut off the last
    // letter of a line measured to end there.
    constexpr int kEdge = 8;
    RECT r;
    GetClientRect(control, &r);
    HDC dc = GetDC(control);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    const std::vector<std::string> lines =
        WrapLines(text, r.right - r.left - kEdge, [dc](std::string_view piece) {
            // Measured as the control draws it.
            const std::wstring wide = Widen(piece);
            RECT line{0, 0, 0, 0};
            DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &line,
                      DT_LEFT | DT_EXPANDTABS | DT_NOPREFIX | DT_SINGLELINE | DT_CALCRECT);
            return static_cast<int>(line.right - line.left);
        });
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    std::wstring joined;
    for (std::size_t i = 0; i < lines.size(); ++i)
        joined += (i > 0 ? L"\r\n" : L"") + Widen(lines[i]);
    return joined;
}

// The box's place at opening: centred over the game window, as a message box is over its
// owner, and moved into that monitor's work area where it would stand out of it.
void PlaceOverOwner(HWND box, HWND owner) {
    RECT frame, over;
    GetWindowRect(box, &frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const HMONITOR monitor =
        owner ? MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST) : MonitorFromRect(&frame, 0);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info))
        return;
    if (!owner || !GetWindowRect(owner, &over))
        over = info.rcWork;
    const RECT& work = info.rcWork;
    int left = over.left + (over.right - over.left - width) / 2;
    int top = over.top + (over.bottom - over.top - height) / 2;
    left =
        std::max(static_cast<int>(work.left), std::min(left, static_cast<int>(work.right) - width));
    top =
        std::max(static_cast<int>(work.top), std::min(top, static_cast<int>(work.bottom) - height));
    SetWindowPos(box, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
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
        if (!box_) {
            model_.closed();
            return;
        }
        SetWindowTextW(box_, Widen(shown.caption).c_str());
        // Not activated when it appears: a window manager gives the focus to a new window that
        // can take it, whatever the window was shown with (Wine under openbox does). The
        // player's first click on it lifts this (WM_MOUSEACTIVATE).
        SetWindowLongPtrW(box_, GWL_EXSTYLE,
                          GetWindowLongPtrW(box_, GWL_EXSTYLE) | WS_EX_NOACTIVATE);
        // The program's icon in its title, at the sizes of the window's DPI.
        const UINT dpi = WindowDpi(box_);
        for (const auto& [which, metric, icon] :
             {std::tuple{ICON_BIG, SM_CXICON, &icon_},
              std::tuple{ICON_SMALL, SM_CXSMICON, &smallIcon_}}) {
            const int size = SystemMetric(metric, static_cast<int>(dpi));
            *icon = static_cast<HICON>(
                LoadImageW(instance_, MAKEINTRESOURCEW(IDI_ORBELIN), IMAGE_ICON, size, size, 0));
            SendMessageW(box_, WM_SETICON, which, reinterpret_cast<LPARAM>(*icon));
        }
    }
    for (const auto& [id, text] :
         {std::pair{IDC_FAILURE_TEXT, &shown.text}, std::pair{IDC_FAILURE_COUNT, &shown.details}}) {
        HWND control = GetDlgItem(box_, id);
        SetWindowTextW(control, WrappedFor(control, *text).c_str());
    }
    FitToTexts(box_);
    if (shown.open) {
        // The keyboard stays where the player has it (the game window, steering): the box is
        // placed and shown without being activated, and never brought to the foreground.
        PlaceOverOwner(box_, owner_);
        ShowWindow(box_, SW_SHOWNOACTIVATE);
    }
    if (shown.beep)
        MessageBeep(MB_ICONHAND);
}

void FailureReport::close() {
    if (box_ && IsWindow(box_))
        DestroyWindow(box_);
    box_ = nullptr;
    for (HICON* icon : {&icon_, &smallIcon_}) {
        if (*icon)
            DestroyIcon(*icon);
        *icon = nullptr;
    }
    model_.closed();
}

void FailureReport::replied() {
    if (model_.replied())
        close();
}

INT_PTR CALLBACK FailureReport::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = WindowOwner<FailureReport>(hwnd, msg, lParam);
    switch (msg) {
    case WM_INITDIALOG:
        SendDlgItemMessageW(hwnd, IDC_FAILURE_ICON, STM_SETICON,
                            reinterpret_cast<WPARAM>(LoadIconW(nullptr, MAKEINTRESOURCEW(32513))),
                            0); // IDI_ERROR
        return FALSE;           // no control takes the focus: that would activate the box
    case WM_MOUSEACTIVATE:
        // Its close box closes it without taking the keyboard from the game window, even for the
        // moment before it goes (Wine asks this of a window manager's close request too).
        if (LOWORD(lParam) == HTCLOSE) {
            SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, MA_NOACTIVATE);
            return TRUE;
        }
        // Clicked: from now on it is an ordinary window, which Escape and Enter reach.
        SetWindowLongPtrW(hwnd, GWL_EXSTYLE,
                          GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & ~LONG_PTR{WS_EX_NOACTIVATE});
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, MA_ACTIVATE);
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
