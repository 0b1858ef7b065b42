/*
 * Carries out the core's answers for the port field on the page's SpinEdit1 box. The text is not
 * kept here: a step reads it from the page, has the core work out the new one and writes it back.
 * Arrows reach stepBy through the callbacks given to arrows_, keys through keyDown.
 */
#include "web/PortField.h"

#include "web/Page.h"

namespace orbelin::web {

// The callbacks hold this, so the object must stay where it was built.
PortField::PortField()
    : arrows_({.step = [this](int delta) { stepBy(delta); },
               .startTimer =
                   [](std::chrono::milliseconds due) {
                       orbelin_port_timer(static_cast<int>(due.count()));
                   },
               .stopTimer = [] { orbelin_port_timer(0); },
               .repaint =
                   [this] {
                       orbelin_port_pushed(arrows_.arrows().pushed(PortArrow::Up),
                                           arrows_.arrows().pushed(PortArrow::Down));
                   }}) {}

std::string PortField::text() const {
    return TakePageString(orbelin_page_text("SpinEdit1"));
}

void PortField::setText(const std::string& text) {
    orbelin_page_set_text("SpinEdit1", text.c_str());
}

void PortField::stepBy(int delta) {
    setText(PortFieldStep(text(), delta));
}

bool PortField::keyDown(PortFieldKey key) {
    const PortFieldKeyAnswer answer = PortFieldKeyDown(key);
    if (answer.step)
        stepBy(answer.step);
    if (answer.beep)
        orbelin_page_beep();
    return answer.passOn;
}

bool PortField::accepts(std::string_view character) const {
    if (PortFieldAccepts(character))
        return true;
    orbelin_page_beep();
    return false;
}

void PortField::left() {
    // An empty answer leaves the box untouched.
    if (const auto shown = PortFieldLeft(text()))
        setText(*shown);
}

} // namespace orbelin::web
