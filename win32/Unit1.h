// The main window TForm1 on the Win32 API: the top bar with the host field, the start button and
// the port field, the play area below it, and the game's ports (HTTP client, timer, keys, view,
// failure report) with the game built over them. The window forwards the start button and the
// timer to the game and paints what the lander view sets.
#pragma once

#include "game/DXInput.h"
#include "game/FieldFocus.h"
#include "game/GameFields.h"
#include "game/GameSession.h"
#include "game/LanderView.h"
#include "game/ReplyStore.h"
#include "net/win32/WinTimer.h"
#include "net/win32/WinsockDriver.h"
#include "win32/FailureReport.h"
#include "win32/Fonts.h"
#include "win32/PlayArea.h"
#include "win32/PortField.h"
#include "win32/WinKeyboard.h"

#include <windows.h>

#include <string_view>

namespace orbelin::win32 {

class TForm1 {
public:
    explicit TForm1(HINSTANCE instance);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    HWND handle() const { return hwnd_; }
    void show(int how);
    // Keyboard navigation between the controls (Tab, arrows on the button) and the failure
    // report's own keys; true when the message was handled.
    bool preTranslate(MSG& msg);

private:
    HINSTANCE instance_;
    Fonts fonts_;
    HICON icon_; // the lander icon, large (Alt+Tab) and small (title bar, task bar)
    HICON smallIcon_;
    HICON dpiIcon_ = nullptr; // the same at the sizes of the window's DPI (WM_SETICON)
    HICON dpiSmallIcon_ = nullptr;
    bool ready_ = false; // every member is there: messages go to handle()
    HWND hwnd_;
    int dpi_ = 96;                // the monitor's
    HFONT controlFont_ = nullptr; // the window's font at dpi_, of the top bar's controls

public:
    // The top bar.
    HWND const Panel1;
    HWND const Label1;
    HWND const Label2;
    HWND const Edit1;
    HWND const Button1;
    PortField SpinEdit1;
    // The play area and its controls.
    PlayArea Panel2;

    void Button1Click();
    void Timer1Timer();

    const GameFields& fields() const { return game_.fields(); }
    const ReplyStore& Memo1() const { return game_.replyStore(); } // the reply's line buffer
    FailureSink& failureReport() { return failureReport_; }

private:
    // The game's ports, then the game.
    net::WinsockDriver IdHTTP1;
    net::WinTimer Timer1;
    WinKeyboard keyboard_;
    TDXInput DXInput1;
    LanderView landerView_;
    FailureReport failureReport_;
    GameSession game_;

    static constexpr UINT kGrowToLeastSize = WM_APP + 1; // posted: back to the least size

    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);
    void FormCreate();
    void takeDecimalSeparator();
    // Fonts, places and sizes at the monitor's DPI; the window where Windows suggests, if it
    // does.
    void scaleTo(int dpi, const RECT* suggested);
    void layOut(int width, int height);
    POINT minimumOuterSize() const;
    HWND controlNamed(std::string_view name) const; // of the top bar, by its name in the form
    void focusField(HWND control, FocusCause cause);

    HWND lastFocus_ = nullptr;
    bool activated_ = false;
};

} // namespace orbelin::win32
