#include "server/FlightModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orbelin::server {

namespace {

// A number for the end line: two decimals, always with ".".
std::string fixed2(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, std::abs(v) < 0.005 ? 0.0 : v,
                           std::chars_format::fixed, 2);
    return std::string(buf, r.ptr);
}

void touchDown(Lander& l, const FlightParams& p) {
    l.y = kFeetY;
    const double down = -l.vy;
    const double across = std::abs(l.vx);
    const bool onPad = l.padLeft <= l.x - p.footSpread && l.x + p.footSpread <= l.padRight;
    const std::string speeds = fixed2(down) + " down and " + fixed2(across) + " across";
    if (!onPad) {
        l.outcome = Outcome::Crashed;
        l.why = "touched down beside the pad at " + speeds;
    } else if (std::abs(l.vy) > p.landingSpeed) {
        l.outcome = Outcome::Crashed;
        l.why = "touched down at " + fixed2(down) + " down, limit " + fixed2(p.landingSpeed);
    } else if (across > p.lateralSpeed) {
        l.outcome = Outcome::Crashed;
        l.why = "touched down at " + fixed2(across) + " across, limit " + fixed2(p.lateralSpeed);
    } else {
        l.outcome = Outcome::Landed;
        l.why = "landed at " + speeds + " (limits " + fixed2(p.landingSpeed) + " and " +
                fixed2(p.lateralSpeed) + ")";
    }
    l.vx = 0;
    l.vy = 0;
}

} // namespace

Lander startLander(const FlightParams& p, const StartDraws& d) {
    Lander l;
    const double half = kBodySize / 2;
    l.x = half + d.x * (kAreaWidth - kBodySize);
    l.y = p.startY;
    l.vx = (2 * d.vx - 1) * p.startVxMax;
    l.vy = 0;
    l.fuel = p.fullFuel;
    const double width =
        std::min(kAreaWidth, p.padMinWidth + d.padWidth * (p.padMaxWidth - p.padMinWidth));
    l.padLeft = d.padPlace * (kAreaWidth - width);
    l.padRight = l.padLeft + width;
    return l;
}

void stepLander(Lander& l, const FlightParams& p, const Thrusters& t, double dt) {
    if (l.outcome != Outcome::Flying)
        return;
    // Fuel this step would burn; with less left, every held thruster gets the same share.
    const double need =
        ((t.nahoru ? p.mainBurn : 0) + (t.doleva ? p.sideBurn : 0) + (t.doprava ? p.sideBurn : 0)) *
        dt;
    double share = 0;
    if (need > 0 && l.fuel > 0) {
        share = std::min(1.0, l.fuel / need);
        l.fuel = share < 1.0 ? 0.0 : std::max(0.0, l.fuel - need);
    }
    double ax = 0;
    double ay = -p.gravity;
    if (t.nahoru)
        ay += share * p.mainThrust;
    if (t.doleva)
        ax -= share * p.sideThrust;
    if (t.doprava)
        ax += share * p.sideThrust;
    // Semi-implicit Euler: speeds first, then positions with the new speeds.
    l.vx += ax * dt;
    l.vy += ay * dt;
    l.x += l.vx * dt;
    l.y += l.vy * dt;

    if (l.y <= kFeetY) {
        touchDown(l, p);
    } else if (l.x < -kBodySize || l.x > kAreaWidth + kBodySize || l.y > kAreaHeight + kBodySize) {
        l.outcome = Outcome::Crashed;
        l.why = "left the area at X " + fixed2(l.x) + ", Y " + fixed2(l.y);
    }
}

std::int64_t advanceLander(Lander& l, const FlightParams& p, const Thrusters& t,
                           std::int64_t steps) {
    const double dt = static_cast<double>(p.stepNs) * 1e-9;
    std::int64_t done = 0;
    while (done < steps && l.outcome == Outcome::Flying) {
        stepLander(l, p, t, dt);
        ++done;
    }
    return done;
}

} // namespace orbelin::server
