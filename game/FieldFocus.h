// Where the keyboard is when the window opens, and when a text field selects its whole text on
// taking the focus: one rule that the three shells follow, each telling how the focus came.
#pragma once

#include <string_view>

namespace orbelin {

// How a control got the focus, in the shells' terms mapped onto these.
enum class FocusCause {
    Opening,         // the window opened, and gave it the keyboard
    Keyboard,        // Tab or Shift+Tab
    WindowActivated, // the window came to the front again, the focus back where it was
    Mouse,           // a click into the field
    Other,           // a menu or pop-up closing, or the program moving it
};

// The control that has the keyboard at opening, by its name in the form (the host field).
inline constexpr std::string_view kFocusAtOpening = "Edit1";

// Whether a text field selects its whole text as it takes the focus, so that what is typed
// replaces it: yes at opening, by Tab and when the window comes back; a click puts the caret
// where it clicked, and a menu or pop-up closing leaves the selection as it was.
bool SelectsAllOnFocus(FocusCause cause);

} // namespace orbelin
