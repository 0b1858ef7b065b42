// How a game tells that the server no longer knows it: its state requests answered "404 Not
// Found" several times in a row (the server was restarted, or dropped the game).
#pragma once

#include "game/GamePorts.h"

#include <string_view>

namespace orbelin {

inline constexpr int kNotFoundInARow = 3; // state requests answered 404 that lose the game

// What the reason line says when the game is lost: short enough for the line's 401 pixels in
// its 13-pixel bold face.
inline constexpr std::string_view kLostGameReason =
    "The server no longer knows this game. Start a new one.";

// Watches one game's state requests by their replies' status codes. A reply other than 404
// starts the count again; a failure that brought no reply (refused, timed out, closed) leaves it
// as it is, so that a server that is down for a moment and then answers 404 loses the game all
// the same.
class LostGameWatch {
public:
    // One state request's result; true from the moment kNotFoundInARow of them in a row were
    // 404.
    bool stateResult(const HttpResult& result);
    void reset() { notFound_ = 0; } // a new game

private:
    int notFound_ = 0;
};

} // namespace orbelin
