// The lander's flight: one game's state and how it moves under gravity and its three thrusters,
// integrated in fixed small steps. Plain arithmetic; no clock, no randomness, no I/O.
#pragma once

#include <cstdint>
#include <string>

namespace orbelin::server {

// Every constant of the flight. Lengths in units (a unit is a metre), times in seconds.
struct FlightParams {
    double gravity = 1.62;     // downward acceleration
    double mainThrust = 4.0;   // upward acceleration of the main engine
    double sideThrust = 1.5;   // sideways acceleration of each side thruster
    double fullFuel = 100.0;   // fuel at the start
    double mainBurn = 5.0;     // fuel per second while the main engine is held
    double sideBurn = 1.0;     // fuel per second while a side thruster is held
    double landingSpeed = 2.0; // largest |Vy| at touchdown that still lands
    double lateralSpeed = 1.0; // largest |Vx| at touchdown that still lands
    double footSpread = 10.0;  // the feet stand this far left and right of X
    double startY = 180.0;     // Y at the start
    double startVxMax = 2.0;   // the start's Vx is uniform in [-startVxMax, startVxMax]
    double padMinWidth = 30.0; // the pad's width is uniform in [padMinWidth, padMaxWidth]
    double padMaxWidth = 60.0;
    std::int64_t stepNs = 5'000'000; // integration step: 5 ms
};

// The play area and the lander's body; fixed by the protocol's drawing, not options.
inline constexpr double kAreaWidth = 200.0;
inline constexpr double kAreaHeight = 200.0;
inline constexpr double kBodySize = 20.0;       // the body is 20 x 20 units
inline constexpr double kFeetY = kBodySize / 2; // Y of the lander's point when its feet touch

struct Thrusters {
    bool nahoru = false;  // main engine: pushes up
    bool doleva = false;  // thrust to the left: pushes the lander left (Vx decreases)
    bool doprava = false; // thrust to the right: pushes the lander right (Vx increases)
};

enum class Outcome { Flying, Landed, Crashed };

struct Lander {
    double x = 0, y = 0;   // the middle of the body
    double vx = 0, vy = 0; // units per second, Y up
    double fuel = 0;
    // Fuel is counted from the tank at the start and the time each thruster burnt, so that
    // it reads as short decimals (100, 99.75, ...) rather than a sum of many small steps.
    double fuelAtStart = 0;
    std::int64_t mainBurntNs = 0; // time the main engine burnt at full thrust
    std::int64_t sideBurntNs = 0; // the same for the side thrusters, each counted
    double padLeft = 0, padRight = 0;
    Outcome outcome = Outcome::Flying;
    std::string why; // one line on how the game ended, once it has
};

// The random draws that place a new game, each uniform in [0, 1).
struct StartDraws {
    double x = 0.5, vx = 0.5, padWidth = 0.5, padPlace = 0.5;
};

Lander startLander(const FlightParams& p, const StartDraws& d);

// One integration step of dtNs nanoseconds with the thrusters held; does nothing once the game
// has ended.
void stepLander(Lander& l, const FlightParams& p, const Thrusters& t, std::int64_t dtNs);

// Advances by whole integration steps of p.stepNs; returns the number of steps taken (it stops
// early when the game ends).
std::int64_t advanceLander(Lander& l, const FlightParams& p, const Thrusters& t,
                           std::int64_t steps);

} // namespace orbelin::server
