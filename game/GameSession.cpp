#include "game/GameSession.h"

namespace orbelin {

GameSession::GameSession(const GamePorts& ports)
    : controller_(fields_, store_, ports.requests, ports.keys, ports.view, ports.timer,
                  ports.failures) {}

} // namespace orbelin
