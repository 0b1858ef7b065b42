// The main window TForm1 as a web page: the top bar's host field, start button and port field
// (HTML controls placed by the shared layout), the play area on a canvas, and the game's ports
// (fetch, timer, keys, view, failure box) with the game built over them. The page forwards its
// clicks, keys, focus and timer here; the game says what to paint.
#pragma once

#include "game/DXInput.h"
#include "game/GameSession.h"
#include "game/LanderView.h"
#include "web/FailureReport.h"
#include "web/PlayArea.h"
#include "web/PortField.h"
#include "web/WebHttp.h"
#include "web/WebKeyboard.h"
#include "web/WebTimer.h"

#include <string>

namespace orbelin::web {

class TForm1 {
public:
    TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    void Button1Click();
    void Timer1Timer();
    // A key went down or up (KeyboardEvent.code) in the focused control; false when it must not
    // reach the page's controls (a thruster key during a game, or Space and Enter on the start
    // button).
    bool keyDown(std::string_view code, FocusedControl focused);
    bool keyUp(std::string_view code, FocusedControl focused);
    void focusLost();
    void takeDecimalSeparator();

    PortField SpinEdit1;
    PlayArea Panel2;
    WebHttp IdHTTP1;
    WebTimer Timer1;
    WebKeyboard keyboard;
    TDXInput DXInput1;
    LanderView landerView;
    FailureReport failureReport;
    GameSession game;

private:
    void FormCreate();
};

} // namespace orbelin::web
