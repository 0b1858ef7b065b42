#include "bot/Autopilot.h"

#include <algorithm>
#include <cmath>

namespace orbelin::bot {

namespace {

// The flight as the bot assumes it: the point is the middle of a 20 x 20 body whose feet stand
// 10 units left and right of it and touch the ground at Y = 10; "doleva" pushes left.
constexpr double kFeetY = 10;
constexpr double kFootSpread = 10;

// Descent: the allowed sink rate grows with the height, so the engine can always brake in time,
// and ends well below the landing limit.
constexpr double kTouchdownSink = 0.8; // units/s down at the ground
constexpr double kBrakeMargin = 1.5;   // units/s² of braking the profile counts on
constexpr double kMaxSink = 9.0;       // never faster than this
constexpr double kHoldHeight = 25.0;   // height (feet) to hold while not yet over the pad

// Across: aim for the pad's middle with a speed that shrinks as the lander gets close.
constexpr double kAcrossGain = 0.5; // units/s per unit of distance
constexpr double kMaxAcross = 4.0;
constexpr double kAcrossDeadband = 0.1;

} // namespace

void Autopilot::Update() {
    const GameFields& f = fields_;
    const double height = std::max(0.0, f.PosY - kFeetY);
    const double target = (f.PadLeft + f.PadRight) / 2;
    const double dx = target - f.PosX;
    // How far the point may stray from the middle with both feet still on the pad.
    const double room = std::max(0.0, (f.PadRight - f.PadLeft) / 2 - kFootSpread);
    const bool overPad = std::abs(dx) <= room * 0.6 && std::abs(f.VelX) < 0.8;

    double sinkTarget = std::min(kMaxSink, kTouchdownSink + std::sqrt(2 * kBrakeMargin * height));
    if (!overPad && height < kHoldHeight)
        sinkTarget = height < kHoldHeight / 2 ? -0.5 : 0.0; // climb a little or hold
    const bool up = -f.VelY > sinkTarget;

    const double acrossTarget = std::clamp(kAcrossGain * dx, -kMaxAcross, kMaxAcross);
    const bool right = f.VelX < acrossTarget - kAcrossDeadband;
    const bool left = f.VelX > acrossTarget + kAcrossDeadband;

    states_ = thrusterStates(up, left, right);
}

} // namespace orbelin::bot
