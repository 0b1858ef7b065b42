// How a game tells that it is over on the server's side although no end word came: its state
// requests answered "404 Not Found" several times in a row (the server was restarted, or dropped
// the game), or one answered "403 Forbidden": the game's cookie did not match. After a state
// reply, another window or tab with the same cookies started a game on the server in this one's
// place; before any, the cookie never reached the server (a browser sends none to another site).
#pragma once

#include "game/GamePorts.h"

#include <string_view>

namespace orbelin {

inline constexpr int kNotFoundInARow = 3; // state requests answered 404 that lose the game

// What the reason line says when the game is lost: short enough for the line's 401 pixels in
// its 13-pixel bold face.
inline constexpr std::string_view kLostGameReason =
    "The server no longer knows this game. Start a new one.";
// ... when another game took its place (two lines in the reason's width) ...
inline constexpr std::string_view kTakenOverReason =
    "Another window or tab started a game on this server; this one has ended.";
// ... and when the server never got the game's cookie.
inline constexpr std::string_view kNoCookieReason =
    "The server got no cookie for this game; it has ended.";

// Watches one game's state requests by their replies' status codes. A reply other than 404
// starts the count again; a failure that brought no reply (refused, timed out, closed) leaves it
// as it is, so that a server that is down for a moment and then answers 404 loses the game all
// the same. A 403 loses it at once.
class LostGameWatch {
public:
    // One state request's result; true from the moment the game is lost.
    bool stateResult(const HttpResult& result);
    void reset() { *this = LostGameWatch(); } // a new game
    // Why the game was lost, for the reason line.
    std::string_view reason() const;

private:
    int notFound_ = 0;
    bool forbidden_ = false; // a 403 came
    bool answered_ = false;  // a state reply came before it
};

} // namespace orbelin
