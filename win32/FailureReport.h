// The failure report: one box at a time, with an error icon, the failure's text and an OK button,
// captioned with the program's title. A failure while it is open updates its text and counts.
// While it is open the main window takes no input.
#pragma once

#include "game/GameInterfaces.h"

#include <windows.h>

namespace orbelin::win32 {

class FailureReport : public FailureSink {
public:
    FailureReport(HINSTANCE instance, const HWND& owner) : instance_(instance), owner_(owner) {}
    ~FailureReport() override;

    void reportFailure(const std::string& text) override;
    HWND box() const { return box_; } // the open box, or null
    void close();

private:
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HINSTANCE instance_;
    const HWND& owner_;
    HWND box_ = nullptr;
    int count_ = 0;
};

} // namespace orbelin::win32
