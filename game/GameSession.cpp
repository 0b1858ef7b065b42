#include "game/GameSession.h"

namespace orbelin {

namespace {
// The four arrow keys' virtual-key codes: Left, Up, Right, Down.
constexpr int kFirstArrowKey = 0x25, kLastArrowKey = 0x28;
} // namespace

GameSession::GameSession(const GamePorts& ports)
    : keys_(ports.keys), controller_(fields_, store_, ports.requests, ports.keys, ports.view,
                                     ports.timer, ports.failures) {}

bool GameSession::keyReachesControl(int code) const {
    if (!playing())
        return true;
    const bool arrow = code >= kFirstArrowKey && code <= kLastArrowKey;
    return !arrow && !keys_.isThrusterKey(code);
}

} // namespace orbelin
