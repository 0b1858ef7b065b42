#include "web/Unit1.h"

#include "game/FieldFocus.h"
#include "game/FormLayout.h"
#include "game/NumberRules.h"
#include "web/Page.h"
#include "web/VirtualKeyCode.h"

namespace orbelin::web {

namespace {

void Place(const char* id, const layout::Place& p) {
    orbelin_page_place(id, p.left, p.top, p.width, p.height);
}

void SetText(const char* id, std::string_view text) {
    const std::string copy(text);
    orbelin_page_set_text(id, copy.c_str());
}

} // namespace

TForm1::TForm1()
    : Timer1(static_cast<int>(kGameTimerInterval.count())), DXInput1(&keyboard), landerView(Panel2),
      failureReport([this] { return game.failureContext(); }),
      game({IdHTTP1, DXInput1, landerView, Timer1, failureReport}) {
    FormCreate();
}

void TForm1::FormCreate() {
    orbelin_page_init();
    SetText("Form1", layout::kCaption);
    Place("Panel1", layout::Panel1);
    Place("Label1", {layout::Label1.left, layout::Label1.top, 0, 0}); // sized to their text
    Place("Label2", {layout::Label2.left, layout::Label2.top, 0, 0});
    Place("Edit1", layout::Edit1);
    Place("Button1", layout::Button1);
    Place("SpinEdit1", layout::SpinEdit1);
    Place("Panel2", layout::Panel2);
    SetText("Label1", layout::kLabel1);
    SetText("Label2", layout::kLabel2);
    SetText("Button1", layout::kButton1);
    // The host and port fields start with the page's own server.
    const std::string host = TakePageString(orbelin_page_host());
    const int port = orbelin_page_port();
    SetText("Edit1", host.empty() ? std::string(layout::kEdit1) : host);
    SpinEdit1.setText(port > 0 ? std::to_string(port) : std::string(layout::kSpinEdit1));
    takeDecimalSeparator();
    // The control the core names has the keyboard at opening, as in the windows.
    orbelin_page_focus(std::string(kFocusAtOpening).c_str());
}

void TForm1::Button1Click() {
    game.start(TakePageString(orbelin_page_text("Edit1")), SpinEdit1.Value());
}

void TForm1::Timer1Timer() {
    game.tick();
}

bool TForm1::keyDown(std::string_view code, FocusedControl focused) {
    const int vk = VirtualKeyCode(code);
    keyboard.press(vk);
    return game.keyReachesControl(vk, focused);
}

bool TForm1::keyUp(std::string_view code, FocusedControl focused) {
    const int vk = VirtualKeyCode(code);
    keyboard.release(vk);
    return game.keyReachesControl(vk, focused);
}

// The page lost the focus or was hidden: no key is held any more, and a held arrow lets go.
void TForm1::focusLost() {
    keyboard.releaseAll();
    SpinEdit1.cancel();
}

void TForm1::takeDecimalSeparator() {
    // The number rules keep its first character, and "." for none.
    SetDecimalSeparator(TakePageString(orbelin_page_decimal_separator()));
}

} // namespace orbelin::web
