// The keys held now, from the Windows key state (GetAsyncKeyState), and whether the main window
// (or a window it owns) is the foreground window. It only looks: every key still reaches the
// focused control.
#pragma once

#include "game/DXInput.h"

#include <windows.h>

namespace orbelin::win32 {

class WinKeyboard : public KeyboardReader {
public:
    explicit WinKeyboard(const HWND& mainWindow) : mainWindow_(mainWindow) {}

    // The main window in front, or a window it owns (the failure report, when the player has
    // clicked it): the held thrusters go on steering.
    bool isForeground() const override {
        HWND front = GetForegroundWindow();
        return mainWindow_ && front &&
               (front == mainWindow_ || GetWindow(front, GW_OWNER) == mainWindow_);
    }
    bool readKeys(KeyDownTable& table) const override {
        for (int vk = 1; vk < 256; ++vk)
            if (GetAsyncKeyState(vk) & 0x8000)
                table[static_cast<std::size_t>(vk)] = 0x80;
        return true;
    }

private:
    const HWND& mainWindow_;
};

} // namespace orbelin::win32
