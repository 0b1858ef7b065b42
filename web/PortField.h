// The port field: the page's text box with its pair of arrow buttons inside its right edge. The
// arrows' press, move, release, timer and a lost capture go to the core's PortArrows, Up, Down
// and Enter in the box to its key rule, which carry out their answers through the page's calls.
#pragma once

#include "game/PortArrows.h"
#include "game/PortField.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orbelin::web {

class PortField {
public:
    std::string text() const;
    std::int32_t Value() const { return PortFieldValue(text()); }
    void setText(const std::string& text);
    void stepBy(int delta);

    PortField();

    // The arrows' events, from the page.
    void press(PortArrow arrow) { arrows_.press(arrow); }
    void move(bool overPressedArrow) { arrows_.move(overPressedArrow); }
    void release(bool overPressedArrow) { arrows_.release(overPressedArrow); }
    void timer() { arrows_.timer(); }
    void cancel() { arrows_.cancel(); }
    // A key down in the box; false when the box must not handle it.
    bool keyDown(PortFieldKey key);
    // Whether a typed character goes in; one refused beeps.
    bool accepts(std::string_view character) const;
    // The box lost the focus: a value outside 1 to 65535, or none, is set right.
    void left();

private:
    PortArrowsDriver arrows_;
};

} // namespace orbelin::web
