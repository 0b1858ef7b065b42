// The flight model against the physics it stands for: free fall, thrust and fuel, and the
// table of touchdowns at and around the limits.
#include <gtest/gtest.h>

#include <cmath>

#include "server/FlightModel.h"

namespace orbelin::server {
namespace {

constexpr std::int64_t kStepsPerTick = 10; // 50 ms ticks of 5 ms steps
constexpr double kTick = 0.05;

Lander hovering(double x, double y, double fuel) {
    Lander l;
    l.x = x;
    l.y = y;
    l.fuel = fuel;
    l.fuelAtStart = fuel;
    l.padLeft = 80;
    l.padRight = 120;
    return l;
}

// Ticks of 50 ms until the game ends, at most limit.
int ticksToEnd(Lander& l, const FlightParams& p, const Thrusters& t, int limit = 100000) {
    int ticks = 0;
    while (l.outcome == Outcome::Flying && ticks < limit) {
        advanceLander(l, p, t, kStepsPerTick);
        ++ticks;
    }
    return ticks;
}

TEST(FlightModel, FreeFallTakesTheTimePhysicsSays) {
    struct Case {
        double gravity, startY;
    };
    for (const Case c :
         {Case{1.62, 180}, Case{1.62, 100}, Case{1.62, 10.5}, Case{9.81, 200}, Case{0.5, 60}}) {
        FlightParams p;
        p.gravity = c.gravity;
        Lander l = hovering(100, c.startY, 0);
        const int ticks = ticksToEnd(l, p, {});
        const double expected = std::sqrt(2 * (c.startY - kFeetY) / c.gravity);
        SCOPED_TRACE(testing::Message() << "g " << c.gravity << " from Y " << c.startY);
        // The tick that ends the fall is the one during which the feet reach the ground.
        EXPECT_NEAR(ticks * kTick, expected, kTick);
        EXPECT_NE(l.outcome, Outcome::Flying);
    }
}

TEST(FlightModel, TouchdownSpeedOfAFallDecidesTheOutcome) {
    FlightParams p;
    // From 10 + h the fall ends at sqrt(2 g h): up to about 1.23 units it lands, above crashes.
    for (const auto& [h, outcome] : {std::pair{1.0, Outcome::Landed},
                                     {1.2, Outcome::Landed},
                                     {1.3, Outcome::Crashed},
                                     {50.0, Outcome::Crashed}}) {
        Lander l = hovering(100, kFeetY + h, 0);
        double lastVy = 0;
        while (l.outcome == Outcome::Flying) {
            lastVy = l.vy;
            advanceLander(l, p, {}, 1);
        }
        EXPECT_NEAR(-lastVy, std::sqrt(2 * p.gravity * h), p.gravity * 0.005 * 2) << h;
        EXPECT_EQ(l.outcome, outcome) << "from " << h << ": " << l.why;
    }
}

TEST(FlightModel, ThrustAndFuelUseOverOneSecond) {
    FlightParams p; // main 4 up, side 1.5, burns 5 and 1 per second
    struct Case {
        Thrusters held;
        double vx, vy, fuelUsed;
    };
    const Case cases[] = {
        {{}, 0, -1.62, 0},
        {{true, false, false}, 0, 4 - 1.62, 5},
        {{false, true, false}, -1.5, -1.62, 1}, // doleva pushes left
        {{false, false, true}, 1.5, -1.62, 1},  // doprava pushes right
        {{false, true, true}, 0, -1.62, 2},     // both: no net push, both burn
        {{true, true, false}, -1.5, 4 - 1.62, 6},
    };
    for (const Case& c : cases) {
        Lander l = hovering(100, 150, 50);
        EXPECT_EQ(advanceLander(l, p, c.held, 200), 200);
        SCOPED_TRACE(testing::Message() << c.held.nahoru << c.held.doleva << c.held.doprava);
        EXPECT_NEAR(l.vx, c.vx, 1e-9);
        EXPECT_NEAR(l.vy, c.vy, 1e-9);
        EXPECT_EQ(l.fuel, 50 - c.fuelUsed); // counted from burn times: no drift
    }
}

TEST(FlightModel, MainEngineBeatsGravity) {
    FlightParams p;
    Lander l = hovering(100, 100, 100);
    advanceLander(l, p, {true, false, false}, 400); // 2 s
    EXPECT_GT(l.vy, 0);
    EXPECT_GT(l.y, 100);
}

TEST(FlightModel, FuelRunsOutAndThrustStopsWithIt) {
    FlightParams p;
    struct Case {
        double fuel;
        double thrustSeconds; // how long the main engine can push
    };
    for (const Case c : {Case{0, 0}, Case{1, 0.2}, Case{0.012, 0.0024}, Case{2.5, 0.5}}) {
        Lander l = hovering(100, 190, c.fuel);
        advanceLander(l, p, {true, false, false}, 200); // 1 s held
        SCOPED_TRACE(testing::Message() << "fuel " << c.fuel);
        EXPECT_EQ(l.fuel, 0);
        EXPECT_NEAR(l.vy, -1.62 + 4 * c.thrustSeconds, 1e-9);
        // Holding on with an empty tank changes nothing but gravity's pull.
        const double vy = l.vy;
        advanceLander(l, p, {true, true, true}, 200);
        EXPECT_NEAR(l.vy, vy - 1.62, 1e-9);
        EXPECT_EQ(l.vx, 0);
        EXPECT_EQ(l.fuel, 0);
    }
}

TEST(FlightModel, LandingAndCrashTable) {
    FlightParams p;
    p.gravity = 0; // the speed at touchdown is then exactly the one set
    struct Case {
        double x, vx, vy;
        Outcome outcome;
        const char* why; // start of the end line
    };
    // Pad 80..120, feet 10 either side of X: X from 90 to 110 stands on it.
    const Case cases[] = {
        {100, 0, -1.0, Outcome::Landed, "landed at 1.00 down and 0.00 across"},
        {100, 0, -2.0, Outcome::Landed, "landed"},
        {100, 0, -2.01, Outcome::Crashed, "touched down at 2.01 down, limit 2.00"},
        {100, 1.0, -1.0, Outcome::Landed, "landed"},
        {100, -1.0, -1.0, Outcome::Landed, "landed"},
        {100, 1.01, -1.0, Outcome::Crashed, "touched down at 1.01 across, limit 1.00"},
        {100, -1.01, -1.0, Outcome::Crashed, "touched down at 1.01 across"},
        {100, 3, -5, Outcome::Crashed, "touched down at 5.00 down"},
        {90, 0, -1.0, Outcome::Landed, "landed"},
        {110, 0, -1.0, Outcome::Landed, "landed"},
        {89.99, 0, -1.0, Outcome::Crashed, "touched down beside the pad"},
        {110.01, 0, -1.0, Outcome::Crashed, "touched down beside the pad"},
        {30, 0, -0.5, Outcome::Crashed, "touched down beside the pad"},
    };
    for (const Case& c : cases) {
        Lander l = hovering(c.x, kFeetY + 1e-9, 10);
        l.vx = c.vx;
        l.vy = c.vy;
        advanceLander(l, p, {}, 1);
        SCOPED_TRACE(testing::Message() << "X " << c.x << " Vx " << c.vx << " Vy " << c.vy);
        EXPECT_EQ(l.outcome, c.outcome);
        EXPECT_EQ(l.why.rfind(c.why, 0), 0u) << l.why;
        EXPECT_EQ(l.y, kFeetY);
    }
}

TEST(FlightModel, LeavingTheAreaByMoreThanABodyIsACrash) {
    FlightParams p;
    p.gravity = 0;
    struct Case {
        double x, y, vx, vy;
        int stepsInside; // steps that stay within the margin
    };
    // 1 unit/s is 0.005 units per step; the margin is 20 units past each edge.
    for (const Case c : {Case{-19.9025, 100, -1, 0, 19}, Case{219.9025, 100, 1, 0, 19},
                         Case{100, 219.9025, 0, 1, 19}}) {
        Lander l = hovering(c.x, c.y, 0);
        l.vx = c.vx;
        l.vy = c.vy;
        EXPECT_EQ(advanceLander(l, p, {}, c.stepsInside), c.stepsInside);
        EXPECT_EQ(l.outcome, Outcome::Flying);
        EXPECT_EQ(advanceLander(l, p, {}, 100), 1);
        EXPECT_EQ(l.outcome, Outcome::Crashed);
        EXPECT_EQ(l.why.rfind("left the area", 0), 0u) << l.why;
    }
}

TEST(FlightModel, StartStaysInsideTheAreaAtTheDrawsExtremes) {
    FlightParams p;
    const double top = std::nextafter(1.0, 0.0);
    for (const StartDraws d :
         {StartDraws{0, 0, 0, 0}, StartDraws{top, top, top, top}, StartDraws{0.5, 0.5, 0.5, 0.5}}) {
        const Lander l = startLander(p, d);
        EXPECT_GE(l.x - kBodySize / 2, 0);
        EXPECT_LE(l.x + kBodySize / 2, kAreaWidth);
        EXPECT_EQ(l.y, p.startY);
        EXPECT_LE(std::abs(l.vx), p.startVxMax);
        EXPECT_EQ(l.vy, 0);
        EXPECT_EQ(l.fuel, p.fullFuel);
        EXPECT_GE(l.padLeft, 0);
        EXPECT_LE(l.padRight, kAreaWidth);
        EXPECT_GE(l.padRight - l.padLeft, p.padMinWidth - 1e-9);
        EXPECT_LE(l.padRight - l.padLeft, p.padMaxWidth + 1e-9);
    }
}

} // namespace
} // namespace orbelin::server
