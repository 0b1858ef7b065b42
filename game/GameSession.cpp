#include "game/GameSession.h"

namespace orbelin {

namespace {
// The four arrow keys' virtual-key codes: Left, Up, Right, Down.
constexpr int kFirstArrowKey = 0x25, kLastArrowKey = 0x28;
// The keys that press a focused button: Space and Enter (either Enter key).
constexpr int kSpaceKey = 0x20, kEnterKey = 0x0D;
} // namespace

GameSession::GameSession(const GamePorts& ports)
    : keys_(ports.keys), controller_(fields_, store_, ports.requests, ports.keys, ports.view,
                                     ports.timer, ports.failures) {}

bool GameSession::keyReachesControl(int code, FocusedControl focused) const {
    if (!playing())
        return true;
    const bool arrow = code >= kFirstArrowKey && code <= kLastArrowKey;
    const bool pressesButton = code == kSpaceKey || code == kEnterKey;
    if (focused == FocusedControl::StartButton && pressesButton)
        return false;
    return !arrow && !keys_.isThrusterKey(code);
}

} // namespace orbelin
