// The port field's pair of arrow buttons as a state machine without a toolkit: the shell feeds it
// the mouse (press, move, release), its repeat timer and a lost capture, and does what each
// answer says: step the field, start or stop the timer, repaint the arrows.
//
// A click steps once, when the button is released over the arrow it was pressed on. Held down,
// the arrow steps again after the first delay and then at every repeat while the pointer stays
// over it, and once more on release over it. Dragged off, it stops stepping until the pointer
// comes back.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace orbelin {

// The arrow buttons' timings.
inline constexpr std::chrono::milliseconds kPortArrowFirstRepeat{400};
inline constexpr std::chrono::milliseconds kPortArrowRepeat{100};

// The upper arrow steps up (+1), the lower one down (-1).
enum class PortArrow { Up = 1, Down = -1 };

// What the shell does after an event, in this order: step, then the timer, then the repaint.
struct PortArrowsAnswer {
    int step = 0; // +1 or -1: step the field now; 0: no step
    enum class Timer { Keep, Start, Stop };
    Timer timer = Timer::Keep;
    std::chrono::milliseconds timerDue{0}; // with Start: the timer fires first in this long
    bool repaint = false;                  // which arrow looks pushed has changed

    bool operator==(const PortArrowsAnswer&) const = default;
};

class PortArrows {
public:
    // The left button goes down on an arrow (the shell captures the mouse).
    PortArrowsAnswer press(PortArrow arrow);
    // The pointer moves while the button is down: over the pressed arrow or not.
    PortArrowsAnswer move(bool overPressedArrow);
    // The left button comes up, over the pressed arrow or not.
    PortArrowsAnswer release(bool overPressedArrow);
    // The repeat timer fires.
    PortArrowsAnswer timer();
    // The mouse was taken away (the capture lost, the window hidden): let go without a step.
    PortArrowsAnswer cancel();

    std::optional<PortArrow> held() const { return held_; }
    // Whether an arrow is drawn pushed: held down with the pointer over it.
    bool pushed(PortArrow arrow) const { return held_ == arrow && over_; }

private:
    std::optional<PortArrow> held_;
    bool over_ = false;
    bool repeating_ = false; // past the first delay
};

// What a shell does for the arrows: step the field, start the repeat timer (first due in so
// long), stop it, repaint the arrows.
struct PortArrowsCalls {
    std::function<void(int delta)> step;
    std::function<void(std::chrono::milliseconds due)> startTimer;
    std::function<void()> stopTimer;
    std::function<void()> repaint;
};

// The arrows with each answer carried out through the shell's calls, in the answer's order:
// the step, then the timer, then the repaint. The shell feeds it its events and paints from
// arrows().
class PortArrowsDriver {
public:
    explicit PortArrowsDriver(PortArrowsCalls calls) : calls_(std::move(calls)) {}

    void press(PortArrow arrow) { carryOut(arrows_.press(arrow)); }
    void move(bool overPressedArrow) { carryOut(arrows_.move(overPressedArrow)); }
    void release(bool overPressedArrow) { carryOut(arrows_.release(overPressedArrow)); }
    void timer() { carryOut(arrows_.timer()); }
    void cancel() { carryOut(arrows_.cancel()); }

    const PortArrows& arrows() const { return arrows_; }

private:
    void carryOut(const PortArrowsAnswer& answer);

    PortArrows arrows_;
    PortArrowsCalls calls_;
};

} // namespace orbelin
