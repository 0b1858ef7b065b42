// The page's program: builds the window once and hands the page's events to it. The window lives
// as long as the page; main returns and the browser's event loop runs it.
#include "web/Unit1.h"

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

EMSCRIPTEN_KEEPALIVE int orbelin_key(const char* code, int down) {
    return down ? form->keyDown(code) : form->keyUp(code);
}

EMSCRIPTEN_KEEPALIVE void orbelin_focus_lost() {
    form->focusLost();
}

EMSCRIPTEN_KEEPALIVE void orbelin_port_step(int delta) {
    form->stepPort(delta);
}

EMSCRIPTEN_KEEPALIVE int orbelin_port_accepts(const char* character) {
    return form->portAccepts(character);
}

EMSCRIPTEN_KEEPALIVE void orbelin_language_changed() {
    form->takeDecimalSeparator();
}

EMSCRIPTEN_KEEPALIVE int orbelin_running() {
    return form->game.running();
}

EMSCRIPTEN_KEEPALIVE void orbelin_fetch_done(int id, int outcome, int status,
                                             const char* statusText, const char* body,
                                             int bodyLength) {
    form->IdHTTP1.finished(
        id, orbelin::web::FetchResult(static_cast<orbelin::web::FetchOutcome>(outcome), status,
                                      statusText ? statusText : "",
                                      std::string(body ? body : "", body ? bodyLength : 0)));
}

} // extern "C"

int main() {
    form = new orbelin::web::TForm1;
    return 0;
}
