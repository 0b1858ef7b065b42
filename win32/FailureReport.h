// The failure report: one box at a time, with an error icon, the failure's text and an OK button,
// captioned with the program's title. It is modeless: the window stays usable while it is open.
// A failure while it is open updates its text; under the text it says how many failures came
// since it opened and the server the game was talking to.
#pragma once

#include "game/GameInterfaces.h"

#include <windows.h>

#include <functional>
#include <string>

namespace orbelin::win32 {

class FailureReport : public FailureSink {
public:
    // server gives the server of the game at the moment of a failure, e.g. "localhost:8166".
    FailureReport(HINSTANCE instance, const HWND& owner, std::function<std::string()> server)
        : instance_(instance), owner_(owner), server_(std::move(server)) {}
    ~FailureReport() override;

    void reportFailure(const std::string& text) override;
    HWND box() const { return box_; } // the open box, or null
    void close();

private:
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HINSTANCE instance_;
    const HWND& owner_;
    std::function<std::string()> server_;
    HWND box_ = nullptr;
    int count_ = 0;
};

} // namespace orbelin::win32
