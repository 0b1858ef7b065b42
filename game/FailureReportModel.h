// The failure report as every front end shows it: one box at a time, with an error icon, the
// failure's text and an OK button, captioned with the program's title. It is modeless: the window
// stays usable while it is open. A failure while it is open updates it instead of opening a
// second one. Under the text it says how many failures came since it opened, the server the game
// was talking to and, while a start is failing, when it is tried again. It beeps when it opens,
// on every platform, and not at an update. A reply closes it by itself; a failure of another
// server than the last one's begins a new count.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace orbelin {

// What the game says about a failure besides its text.
struct FailureContext {
    std::string server;                   // "localhost:8166"
    std::chrono::milliseconds retryIn{0}; // a failing start is sent again in this long; 0: none
};

// What the box shows, and what the shell does with it now.
struct FailureReportShown {
    bool open = false; // the box is closed: open it (else update the open one)
    bool beep = false; // sound the error beep
    std::string caption;
    std::string text;    // the failure's text in its shown form (FailureText.h)
    std::string details; // the lines under it
};

class FailureReportModel {
public:
    // A failure to show; text already in its shown form.
    FailureReportShown failure(std::string_view text, const FailureContext& context);
    // The player closed the box (OK, Escape or its close box), or the window closed it.
    void closed();
    // A request was answered: true when a box is open, which the shell then closes (the model
    // already counts it closed).
    bool replied();

    bool isOpen() const { return open_; }
    int failuresSinceOpened() const { return count_; }

private:
    bool open_ = false;
    int count_ = 0;
    std::string server_; // of the failures counted
};

// The lines under the failure: "Failures since this report opened: 3", "Server: localhost:8166",
// and while a start is failing "Trying localhost:8166 again in 2 s."; the server's name as typed,
// shown as a failure's text is (FailureText.h), at most kMaxShownServerLength characters.
inline constexpr std::size_t kMaxShownServerLength = 100;
std::string FailureReportDetails(int failuresSinceOpened, const FailureContext& context);

// A wait as the report says it: "50 ms" below a second, else seconds to a tenth ("1.6 s", "2 s").
std::string SpokenDelay(std::chrono::milliseconds delay);

} // namespace orbelin
