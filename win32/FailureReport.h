// The failure report as a modeless dialog box: it shows what the report's rules say
// (game/FailureReportModel.h), opening the box (centred over the game window, with the program's
// icon, and without taking the keyboard from the game window) or updating the open one, its lines
// broken by the core's rule; a reply closes it, and it tells the rules when the player closes it.
#pragma once

#include "game/FailureReportModel.h"
#include "game/GamePorts.h"

#include <windows.h>

#include <functional>
#include <string>

namespace orbelin::win32 {

class FailureReport : public FailureSink {
public:
    // context gives what the game says at the moment of a failure (its server, its next try).
    FailureReport(HINSTANCE instance, const HWND& owner, std::function<FailureContext()> context)
        : instance_(instance), owner_(owner), context_(std::move(context)) {}
    ~FailureReport() override;

    void reportFailure(const std::string& text) override;
    void replied() override;
    HWND box() const { return box_; } // the open box, or null
    void close();

private:
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HINSTANCE instance_;
    const HWND& owner_;
    std::function<FailureContext()> context_;
    FailureReportModel model_;
    HWND box_ = nullptr;
    HICON icon_ = nullptr; // the box's own, large and small
    HICON smallIcon_ = nullptr;
};

} // namespace orbelin::win32
