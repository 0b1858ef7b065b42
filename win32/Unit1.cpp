#include "win32/Unit1.h"

#include "game/FieldFocus.h"
#include "game/FormLayout.h"
#include "game/NumberRules.h"
#include "win32/Dpi.h"
#include "win32/Resources.h"
#include "win32/Utf8Utf16.h"
#include "win32/WindowClass.h"

#include <algorithm>
#include <tuple>

namespace orbelin::win32 {

namespace {

const wchar_t kFormClass[] = L"OrbelinForm";
const wchar_t kPanelClass[] = L"OrbelinPanel";

// The top bar: the face colour with a raised one-pixel bevel; what its controls tell it goes on
// to the window.
LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_COMMAND:
    case WM_NOTIFY:
        return SendMessageW(GetParent(hwnd), msg, wParam, lParam);
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

void RegisterClasses(HINSTANCE instance, HICON icon, HICON smallIcon, WNDPROC formProc) {
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = formProc;
    form.hInstance = instance;
    form.hIcon = icon;
    form.hIconSm = smallIcon;
    form.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    form.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    form.lpszClassName = kFormClass;
    RegisterClassExW(&form);

    WNDCLASSW panel{};
    panel.lpfnWndProc = PanelProc;
    panel.hInstance = instance;
    panel.hCursor = form.hCursor;
    panel.lpszClassName = kPanelClass;
    RegisterClassW(&panel);
}

// The lander icon of the program's resources (assets/icons/orbelin.ico), at the size of a system
// metric (SM_CXICON, SM_CXSMICON) at this DPI.
HICON LanderIcon(HINSTANCE instance, int metric, int dpi) {
    const int size = SystemMetric(metric, dpi);
    return static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(IDI_ORBELIN), IMAGE_ICON, size, size, 0));
}

// The form, tied to its object as every window of ours is (WindowOwner).
HWND CreateForm(HINSTANCE instance, HICON icon, HICON smallIcon, WNDPROC proc, void* owner) {
    RegisterClasses(instance, icon, smallIcon, proc);
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT r{0, 0, layout::kClientWidth, layout::kClientHeight};
    AdjustWindowRectEx(&r, style, FALSE, 0);
    return CreateWindowExW(0, kFormClass, Widen(layout::kCaption).c_str(), style, layout::kFormLeft,
                           layout::kFormTop, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                           instance, owner);
}

HWND Child(const wchar_t* cls, std::string_view text, DWORD style, const layout::Place& p,
           HWND parent, int id, HFONT font, DWORD exStyle = 0) {
    HWND hwnd = CreateWindowExW(
        exStyle, cls, Widen(text).c_str(), WS_CHILD | WS_VISIBLE | style, p.left, p.top, p.width,
        p.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return hwnd;
}

SIZE TextSize(HWND hwnd, HFONT font, std::string_view caption) {
    const std::wstring text = Widen(caption);
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return size;
}

// A top-bar label, sized to its text, growing to the right from its left edge.
HWND TopBarLabel(std::string_view caption, const layout::Place& p, HWND parent, HFONT font) {
    const SIZE size = TextSize(parent, font, caption);
    return Child(L"STATIC", caption, SS_LEFT | SS_NOPREFIX, {p.left, p.top, size.cx, size.cy},
                 parent, -1, font);
}

void Place(HWND hwnd, const layout::Place& p) {
    SetWindowPos(hwnd, nullptr, p.left, p.top, p.width, p.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A window that would stand partly off its monitor's work area is moved into it.
void KeepOnScreen(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    const RECT& work = monitor.rcWork;
    const int width = r.right - r.left, height = r.bottom - r.top;
    const int left = std::max(work.left, std::min(r.left, work.right - width));
    const int top = std::max(work.top, std::min(r.top, work.bottom - height));
    if (left != r.left || top != r.top)
        SetWindowPos(hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

TForm1::TForm1(HINSTANCE instance)
    : instance_(instance), icon_(LanderIcon(instance, SM_CXICON, kLayoutDpi)),
      smallIcon_(LanderIcon(instance, SM_CXSMICON, kLayoutDpi)),
      hwnd_(CreateForm(instance, icon_, smallIcon_, Proc, this)),
      Panel1(Child(kPanelClass, "", WS_CLIPCHILDREN, layout::Panel1, hwnd_, -1, fonts_.window,
                   WS_EX_CONTROLPARENT)),
      Label1(TopBarLabel(layout::kLabel1, layout::Label1, Panel1, fonts_.window)),
      Label2(TopBarLabel(layout::kLabel2, layout::Label2, Panel1, fonts_.window)),
      Edit1(Child(L"EDIT", layout::kEdit1, WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, layout::Edit1,
                  Panel1, IDC_EDIT1, fonts_.window, WS_EX_CLIENTEDGE)),
      Button1(Child(L"BUTTON", layout::kButton1, WS_TABSTOP | BS_PUSHBUTTON, layout::Button1,
                    Panel1, IDC_BUTTON1, fonts_.window)),
      SpinEdit1(instance, Panel1, IDC_SPINEDIT1, fonts_.window), Panel2(instance, hwnd_, fonts_),
      Timer1(static_cast<UINT>(kGameTimerInterval.count()), [this] { Timer1Timer(); }),
      keyboard_(hwnd_), DXInput1(&keyboard_), landerView_(Panel2),
      failureReport_(instance, hwnd_, [this] { return game_.failureContext(); }),
      game_({IdHTTP1, DXInput1, landerView_, Timer1, failureReport_}) {
    SendMessageW(Edit1, EM_SETLIMITTEXT, 0, 0); // the host field has no length limit
    ready_ = true;
    scaleTo(WindowDpi(hwnd_), nullptr);
    KeepOnScreen(hwnd_);
    takeDecimalSeparator();
    FormCreate();
}

TForm1::~TForm1() {
    game_.shutdown();
    failureReport_.close();
    if (IsWindow(hwnd_)) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    for (HICON icon : {icon_, smallIcon_, dpiIcon_, dpiSmallIcon_})
        if (icon)
            DestroyIcon(icon);
    if (controlFont_)
        DeleteObject(controlFont_);
}

// The play area paints through its own off-screen bitmap; nothing more is needed at creation.
void TForm1::FormCreate() {}

void TForm1::show(int how) {
    ShowWindow(hwnd_, how);
    UpdateWindow(hwnd_);
}

bool TForm1::preTranslate(MSG& msg) {
    if (HWND box = failureReport_.box(); box && IsDialogMessageW(box, &msg))
        return true;
    // Which keys the game keeps from the controls is the game's rule.
    const bool key = msg.message == WM_KEYDOWN || msg.message == WM_KEYUP ||
                     msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP;
    if (key && (msg.hwnd == hwnd_ || IsChild(hwnd_, msg.hwnd)) &&
        !game_.keyReachesControl(static_cast<int>(msg.wParam), msg.hwnd == Button1
                                                                   ? FocusedControl::StartButton
                                                                   : FocusedControl::Field))
        return true;
    // Ctrl+A selects a field's whole text, as players expect of any text field (the system's
    // edit box leaves it to the program).
    if (msg.message == WM_KEYDOWN && msg.wParam == 'A' && GetKeyState(VK_CONTROL) < 0 &&
        (msg.hwnd == Edit1 || msg.hwnd == SpinEdit1.handle())) {
        SendMessageW(msg.hwnd, EM_SETSEL, 0, -1);
        return true;
    }
    return IsDialogMessageW(hwnd_, &msg) != 0;
}

HWND TForm1::controlNamed(std::string_view name) const {
    if (name == "Button1")
        return Button1;
    if (name == "SpinEdit1")
        return SpinEdit1.handle();
    return Edit1;
}

// The focus to a control; an edit box's whole text selected where the core's rule says so.
void TForm1::focusField(HWND control, FocusCause cause) {
    SetFocus(control);
    const bool field = control == Edit1 || control == SpinEdit1.handle();
    if (field && SelectsAllOnFocus(cause))
        SendMessageW(control, EM_SETSEL, 0, -1);
}

void TForm1::Button1Click() {
    game_.start(WindowText(Edit1), SpinEdit1.Value());
}

void TForm1::Timer1Timer() {
    game_.tick();
}

void TForm1::takeDecimalSeparator() {
    // The number rules keep its first character, and "." for none.
    wchar_t separator[8] = {};
    const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
    SetDecimalSeparator(n > 1 ? Narrow(std::wstring_view(separator, n - 1)) : std::string());
}

// The smallest outer size whose client area is the laid-out minimum, at the window's DPI.
POINT TForm1::minimumOuterSize() const {
    const SIZE outer =
        OuterSize(Scaled(layout::kMinClientWidth, dpi_), Scaled(layout::kMinClientHeight, dpi_),
                  static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
                  static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)), dpi_);
    return {outer.cx, outer.cy};
}

void TForm1::scaleTo(int dpi, const RECT* suggested) {
    // The controls get the window's font at this DPI; their places are the layout's, scaled.
    dpi_ = dpi;
    HFONT font = ControlFont(dpi);
    for (HWND control : {Label1, Label2, Edit1, Button1})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    for (const auto& [label, place, caption] :
         {std::tuple{Label1, layout::Label1, layout::kLabel1},
          std::tuple{Label2, layout::Label2, layout::kLabel2}}) {
        const SIZE size = TextSize(label, font, caption);
        Place(label, {Scaled(place.left, dpi), Scaled(place.top, dpi), size.cx, size.cy});
    }
    Place(Edit1, Scaled(layout::Edit1, dpi));
    Place(Button1, Scaled(layout::Button1, dpi));
    SpinEdit1.scaleTo(dpi, font);
    Panel2.scaleTo(dpi);
    // The icons at this DPI's sizes, picked from the icon file's 16 to 256 px.
    for (const auto& [which, metric, icon] :
         {std::tuple{ICON_BIG, SM_CXICON, &dpiIcon_},
          std::tuple{ICON_SMALL, SM_CXSMICON, &dpiSmallIcon_}}) {
        HICON fresh = LanderIcon(instance_, metric, dpi);
        SendMessageW(hwnd_, WM_SETICON, which, reinterpret_cast<LPARAM>(fresh));
        if (*icon)
            DestroyIcon(*icon);
        *icon = fresh;
    }
    if (controlFont_)
        DeleteObject(controlFont_);
    controlFont_ = font;

    // The window: where Windows suggests on a move to another monitor, else at its opening
    // place and size.
    if (suggested) {
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        const SIZE outer =
            OuterSize(Scaled(layout::kClientWidth, dpi), Scaled(layout::kClientHeight, dpi),
                      static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
                      static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)), dpi);
        SetWindowPos(hwnd_, nullptr, Scaled(layout::kFormLeft, dpi), Scaled(layout::kFormTop, dpi),
                     outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT client;
    GetClientRect(hwnd_, &client);
    layOut(client.right, client.bottom);
}

void TForm1::layOut(int width, int height) {
    // The shared rule in 96-DPI pixels; its edges scaled, the client area's last pixels included.
    const layout::PanelPlaces places =
        layout::PlacePanels(Unscaled(width, dpi_), Unscaled(height, dpi_));
    for (const auto& [panel, p] :
         {std::pair{Panel1, places.topBar}, std::pair{Panel2.handle(), places.playArea}}) {
        const int left = Scaled(p.left, dpi_), top = Scaled(p.top, dpi_);
        const int right = std::min(width, Scaled(p.left + p.width, dpi_));
        const int bottom = std::min(height, Scaled(p.top + p.height, dpi_));
        MoveWindow(panel, left, top, right - left, std::max(0, bottom - top), TRUE);
    }
}

LRESULT CALLBACK TForm1::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Until every member is there (while the window is being created), the system's own.
    auto* self = WindowOwner<TForm1>(hwnd, msg, lParam);
    return self && self->ready_ ? self->handle(msg, wParam, lParam)
                                : DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT TForm1::handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_BUTTON1 && HIWORD(wParam) == BN_CLICKED)
            Button1Click();
        return 0; // Enter and Escape (IDOK, IDCANCEL) do nothing: there is no default button
    case WM_SIZE:
        layOut(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_GETMINMAXINFO: // the player's sizing
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = minimumOuterSize();
        return 0;
    case WM_WINDOWPOSCHANGING: {
        // A size below the least that did not come through the sizing the least size bounds: a
        // window manager's, under Wine, which asks the window afterwards and keeps its own size
        // if the window only refuses it. Taken, then grown back at once to the least size.
        // On a screen smaller than the least size the manager may hold the window to the
        // screen: it is left so, rather than grown and shrunk back for ever.
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        const POINT least = minimumOuterSize();
        const auto screenHoldsIt = [&] {
            MONITORINFO monitor{};
            monitor.cbSize = sizeof monitor;
            return GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor) &&
                   monitor.rcWork.right - monitor.rcWork.left >= least.x &&
                   monitor.rcWork.bottom - monitor.rcWork.top >= least.y;
        };
        if (!(pos->flags & SWP_NOSIZE) && !IsIconic(hwnd_) &&
            (pos->cx < least.x || pos->cy < least.y) && screenHoldsIt()) {
            PostMessageW(hwnd_, kGrowToLeastSize, 0, 0);
            return 0;
        }
        return DefWindowProcW(hwnd_, msg, wParam, lParam);
    }
    case kGrowToLeastSize: {
        RECT r{};
        GetWindowRect(hwnd_, &r);
        const POINT least = minimumOuterSize();
        if (!IsIconic(hwnd_) && (r.right - r.left < least.x || r.bottom - r.top < least.y))
            SetWindowPos(hwnd_, nullptr, 0, 0, std::max<int>(r.right - r.left, least.x),
                         std::max<int>(r.bottom - r.top, least.y),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case 0x02E0: // WM_DPICHANGED: moved to a monitor of another DPI, or its DPI changed
        scaleTo(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            lastFocus_ = GetFocus();
        } else if (!activated_) {
            // The first activation: the control the core names, its whole text selected as the
            // core says.
            activated_ = true;
            focusField(controlNamed(kFocusAtOpening), FocusCause::Opening);
        } else if (lastFocus_ && IsChild(hwnd_, lastFocus_)) {
            focusField(lastFocus_, FocusCause::WindowActivated);
        }
        return 0;
    case WM_SETTINGCHANGE:
        if (lParam && std::wstring_view(reinterpret_cast<const wchar_t*>(lParam)) == L"intl")
            takeDecimalSeparator();
        return 0;
    case WM_DESTROY:
        failureReport_.close();
        game_.shutdown();
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd_, msg, wParam, lParam);
    }
}

} // namespace orbelin::win32
