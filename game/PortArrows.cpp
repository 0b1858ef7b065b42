/*
 * Turns mouse and timer events into answers, which the driver carries out as calls to the shell.
 * The state is the held arrow, whether the pointer is over it, and whether the first delay has
 * passed. A press sets all three, and cancel clears them, also on behalf of release.
 */
#include "game/PortArrows.h"

namespace orbelin {

namespace {

using Timer = PortArrowsAnswer::Timer;

int Direction(PortArrow arrow) {
    return static_cast<int>(arrow);
}

} // namespace

PortArrowsAnswer PortArrows::press(PortArrow arrow) {
    const bool wasPushed = held_ && over_;
    held_ = arrow;
    over_ = true;
    repeating_ = false;
    return {.timer = Timer::Start, .timerDue = kPortArrowFirstRepeat, .repaint = !wasPushed};
}

PortArrowsAnswer PortArrows::move(bool overPressedArrow) {
    if (!held_ || overPressedArrow == over_)
        return {};
    over_ = overPressedArrow;
    return {.repaint = true};
}

PortArrowsAnswer PortArrows::release(bool overPressedArrow) {
    if (!held_)
        return {};
    const int step = overPressedArrow ? Direction(*held_) : 0;
    // The step is worked out before this call, because cancel empties held_, which Direction
    // needs.
    PortArrowsAnswer answer = cancel();
    answer.step = step;
    return answer;
}

PortArrowsAnswer PortArrows::timer() {
    if (!held_)
        return {.timer = Timer::Stop}; // a tick that was on its way when the arrow was let go
    PortArrowsAnswer answer;
    // Only the first tick changes the interval, from 400 ms to 100 ms. Later ticks leave the timer
    // alone, so it must keep firing by itself.
    if (!repeating_) { // from the first delay on to the repeat
        repeating_ = true;
        answer.timer = Timer::Start;
        answer.timerDue = kPortArrowRepeat;
    }
    if (over_)
        answer.step = Direction(*held_);
    return answer;
}

PortArrowsAnswer PortArrows::cancel() {
    const bool wasPushed = held_ && over_;
    const bool wasHeld = held_.has_value();
    held_.reset();
    over_ = false;
    repeating_ = false;
    return {.timer = wasHeld ? Timer::Stop : Timer::Keep, .repaint = wasPushed};
}

void PortArrowsDriver::carryOut(const PortArrowsAnswer& answer) {
    if (answer.step)
        calls_.step(answer.step);
    if (answer.timer == Timer::Start)
        calls_.startTimer(answer.timerDue);
    else if (answer.timer == Timer::Stop)
        calls_.stopTimer();
    if (answer.repaint)
        calls_.repaint();
}

} // namespace orbelin
