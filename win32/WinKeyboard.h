// The keys held now, from the Windows key state (GetAsyncKeyState), and whether the main window
// is the foreground window. It only looks: every key still reaches the focused control.
#pragma once

#include "game/DXInput.h"

#include <windows.h>

namespace orbelin::win32 {

class WinKeyboard : public KeyboardReader {
public:
    explicit WinKeyboard(const HWND& mainWindow) : mainWindow_(mainWindow) {}

    bool isForeground() const override {
        return mainWindow_ && GetForegroundWindow() == mainWindow_;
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
