/*
 * Flies one lander from its start to its end. startLander places craft and pad from the draws;
 * advanceLander then calls stepLander at the fixed step until the steps run out or the outcome
 * leaves Flying. Each step burns fuel, turns thrust into speed and position, then tests for the
 * ground and the area's limits, with touchDown judging a landing. The outcome and its text are
 * kept in the Lander, and an ended one no longer moves.
 */
#include "server/FlightModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orbelin::server {

namespace {

// A number for the end line: two decimals, always with ".".
std::string fixed2(double v) {
    char buf[64];
    // Values that would round to zero become plain 0, so -0.003 reads "0.00" and not "-0.00".
    auto r = std::to_chars(buf, buf + sizeof buf, std::abs(v) < 0.005 ? 0.0 : v,
                           std::chars_format::fixed, 2);
    return std::string(buf, r.ptr);
}

void touchDown(Lander& l, const FlightParams& p) {
    l.y = kFeetY;
    const double down = -l.vy;
    const double across = std::abs(l.vx);
    // Both feet must stand within the pad, edges included: with a pad from 77 to 122 and feet 10
    // out, X from 87 to 112 counts.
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
    // Cleared last, since the tests and texts above need the speeds at impact.
    l.vx = 0;
    l.vy = 0;
}

} // namespace

Lander startLander(const FlightParams& p, const StartDraws& d) {
    Lander l;
    const double half = kBodySize / 2;
    // Start values in tenths and hundredths, pad edges in whole units: tidy read-outs.
    l.x = std::round((half + d.x * (kAreaWidth - kBodySize)) * 10) / 10;
    l.y = p.startY;
    // Rounding to hundredths can pass a limit with more decimals (0.126 becomes 0.13), so the
    // clamp comes after it.
    l.vx = std::clamp(std::round((2 * d.vx - 1) * p.startVxMax * 100) / 100, -p.startVxMax,
                      p.startVxMax);
    l.vy = 0;
    l.fuel = p.fullFuel;
    l.fuelAtStart = p.fullFuel;
    const double width =
        std::clamp(std::round(p.padMinWidth + d.padWidth * (p.padMaxWidth - p.padMinWidth)),
                   p.padMinWidth, std::min(kAreaWidth, p.padMaxWidth));
    // A width of 45 and a draw of 0.5 give 77.5, so the pad spans 77 to 122; rounding down keeps
    // its right edge inside the area.
    l.padLeft = std::floor(d.padPlace * (kAreaWidth - width));
    l.padRight = l.padLeft + width;
    return l;
}

void stepLander(Lander& l, const FlightParams& p, const Thrusters& t, std::int64_t dtNs) {
    if (l.outcome != Outcome::Flying)
        return;
    const double dt = static_cast<double>(dtNs) * 1e-9;
    const double rate =
        (t.nahoru ? p.mainBurn : 0) + (t.doleva ? p.sideBurn : 0) + (t.doprava ? p.sideBurn : 0);
    double share = 0; // of each held thruster's thrust this step
    if (rate > 0 && l.fuel > 0) {
        const std::int64_t mainNs = l.mainBurntNs + (t.nahoru ? dtNs : 0);
        const std::int64_t sideNs = l.sideBurntNs + (t.doleva ? dtNs : 0) + (t.doprava ? dtNs : 0);
        const double left = l.fuelAtStart - (p.mainBurn * static_cast<double>(mainNs) +
                                             p.sideBurn * static_cast<double>(sideNs)) /
                                                1e9;
        if (left >= 0) {
            share = 1;
            l.fuel = left;
            l.mainBurntNs = mainNs;
            l.sideBurntNs = sideNs;
        } else {
            // Less left than a whole step burns: every held thruster gets the same share.
            share = l.fuel / (rate * dt);
            // With 0.01 left and the main engine needing 0.025 for 5 ms, the share is 0.4. Fuel at
            // 0 keeps this block from running again, so the burn times need no update.
            l.fuel = 0;
        }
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

    // The ground is tested first, so a step that ends both below it and past a side counts as a
    // touchdown.
    if (l.y <= kFeetY) {
        touchDown(l, p);
    } else if (l.x < -kBodySize || l.x > kAreaWidth + kBodySize || l.y > kAreaHeight + kBodySize) {
        l.outcome = Outcome::Crashed;
        l.why = "left the area at X " + fixed2(l.x) + ", Y " + fixed2(l.y);
    }
}

std::int64_t advanceLander(Lander& l, const FlightParams& p, const Thrusters& t,
                           std::int64_t steps) {
    std::int64_t done = 0;
    while (done < steps && l.outcome == Outcome::Flying) {
        stepLander(l, p, t, p.stepNs);
        ++done;
    }
    return done;
}

} // namespace orbelin::server
