// Qt's own messages while the window's command line is read: held back, so that a usage error or
// the answer to --help is all the program prints (Qt warns of a missing XDG_RUNTIME_DIR, say,
// while it starts), and passed on once the window is to open. Where Qt would abort, for a display
// that cannot be opened or a platform plugin that it does not find, the program ends with one
// line of its own and status 1 instead.
#pragma once

namespace orbelin::ui {

// From now on Qt's messages are held. displayName: what the X display is called when it cannot
// be opened (-display's value, else DISPLAY).
void holdQtMessages(const char* displayName);

// The messages held so far are passed on to Qt's usual output, and from then on Qt prints its
// messages as usual. A program that ends before (a usage error, --help) prints none of them.
void releaseQtMessages();

} // namespace orbelin::ui
