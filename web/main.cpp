// The page's program: builds the window once and hands the page's events to it. The window lives
// as long as the page; main returns and the browser's event loop runs it.
#include "game/FieldFocus.h"
#include "web/Unit1.h"

#include "game/http/FailureKinds.h"

#include <emscripten.h>

#include <string>

namespace {
orbelin::web::TForm1* form = nullptr;
}

extern "C" {

EMSCRIPTEN_KEEPALIVE void orbelin_click() {
    form->Button1Click();
}

EMSCRIPTEN_KEEPALIVE void orbelin_tick() {
    form->Timer1Timer();
}

EMSCRIPTEN_KEEPALIVE void orbelin_paint() {
    form->Panel2.paint();
}

EMSCRIPTEN_KEEPALIVE int orbelin_key(const char* code, int down, int onStartButton) {
    using orbelin::FocusedControl;
    const FocusedControl focused =
        onStartButton ? FocusedControl::StartButton : FocusedControl::Field;
    return down ? form->keyDown(code, focused) : form->keyUp(code, focused);
}

EMSCRIPTEN_KEEPALIVE void orbelin_focus_lost() {
    form->focusLost();
}

// The port field's arrows and keys. kind 0: pressed (arg 1 the upper arrow, -1 the lower), 1:
// moved and 2: released (arg: over the pressed arrow), 3: the repeat timer, 4: let go; 5: a key
// down in the box (arg 0 Up, 1 Down, 2 Enter), answering whether the box may handle it; 6: a
// character typed (text), answering whether the box takes it; 7: the box lost the focus.
EMSCRIPTEN_KEEPALIVE int orbelin_port_event(int kind, int arg, const char* text) {
    orbelin::web::PortField& field = form->SpinEdit1;
    switch (kind) {
    case 0:
        field.press(arg > 0 ? orbelin::PortArrow::Up : orbelin::PortArrow::Down);
        return 1;
    case 1:
        field.move(arg != 0);
        return 1;
    case 2:
        field.release(arg != 0);
        return 1;
    case 3:
        field.timer();
        return 1;
    case 4:
        field.cancel();
        return 1;
    case 5:
        return field.keyDown(arg == 0   ? orbelin::PortFieldKey::Up
                             : arg == 1 ? orbelin::PortFieldKey::Down
                                        : orbelin::PortFieldKey::Enter);
    case 6:
        return field.accepts(text ? text : "");
    case 7:
        field.left();
        return 1;
    default:
        return 0;
    }
}

EMSCRIPTEN_KEEPALIVE void orbelin_report_closed() {
    form->failureReport.closed();
}

// A field of the top bar got the focus (cause as orbelin::FocusCause): whether it selects its
// whole text.
EMSCRIPTEN_KEEPALIVE int orbelin_field_focused(int cause) {
    return orbelin::SelectsAllOnFocus(static_cast<orbelin::FocusCause>(cause)) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void orbelin_report_relayout() {
    form->failureReport.relayout();
}

EMSCRIPTEN_KEEPALIVE void orbelin_language_changed() {
    form->takeDecimalSeparator();
}

EMSCRIPTEN_KEEPALIVE void orbelin_fetch_done(int id, int outcome, int status,
                                             const char* statusText, const char* body,
                                             int bodyLength, const char* contentType,
                                             const char* retryAfter) {
    orbelin::HttpResult result = orbelin::web::FetchResult(
        static_cast<orbelin::web::FetchOutcome>(outcome), status, statusText ? statusText : "",
        std::string(body ? body : "", body ? bodyLength : 0), contentType ? contentType : "");
    // A server over a limit may say when to come back (where the browser lets the page read it).
    if (const std::int64_t seconds = orbelin::http::retryAfterSeconds(retryAfter ? retryAfter : "");
        seconds >= 0)
        result.retryAfter = std::chrono::seconds(seconds);
    form->IdHTTP1.finished(id, result);
}

} // extern "C"

int main() {
    form = new orbelin::web::TForm1;
    return 0;
}
