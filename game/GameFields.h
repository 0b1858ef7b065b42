// The values of one game, as the window holds them: written by the start button, the tick and the
// reply reader, read by the requests and the view. Nothing resets them between games.
#pragma once

#include <cstdint>
#include <string>

namespace orbelin {

struct GameFields {
    std::string ServerHost;  // the host field's text at the last start, unchanged
    std::int32_t GameId = 0; // the server's id of the current game
    std::string GameState;   // "Start", "Run" or "Konec"; empty before the first start
    std::string Nahoru;      // "1" while the main engine is held, else "0"; empty at first
    std::string Doleva;      // "1" while the thrust to the left is held
    std::string Doprava;     // "1" while the thrust to the right is held
    double PosX = 0;         // lander X in server units
    double PosY = 0;         // lander Y in server units, upward
    std::int32_t PixX = 0;   // X in play-area pixels (2 per unit)
    std::int32_t PixY = 0;   // Y in play-area pixels (2 per unit), upward
    double VelX = 0;         // horizontal speed as sent
    double VelY = 0;         // vertical speed as sent
    double Fuel = 0;         // fuel left as sent
    double PadLeft = 0;      // landing pad's left edge in server units
    double PadRight = 0;     // landing pad's right edge in server units

    bool operator==(const GameFields&) const = default;
};

} // namespace orbelin
