// The port field's arrow buttons: which events step, and when the repeat timer is due.
#include "game/PortArrows.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orbelin {
namespace {

using Timer = PortArrowsAnswer::Timer;
using namespace std::chrono_literals;

// The answer that asks for nothing: no step, the timer left as it is, no repaint. The expected
// answers below are built the same way and name only the fields that differ from these defaults.
constexpr PortArrowsAnswer kNothing{};

// One event of a scenario with the answer it must bring. Holding the call as a function lets
// events with different arguments, or with none, stand in one list; the event text serves only the
// failure message.
struct Step {
    std::string event;
    std::function<PortArrowsAnswer(PortArrows&)> feed;
    PortArrowsAnswer answer;
};

// The default answer has no step, because a press by itself does not change the port: the step
// comes with the release or with the first tick.
Step Press(PortArrow arrow,
           PortArrowsAnswer answer = {.timer = Timer::Start, .timerDue = 400ms, .repaint = true}) {
    return {"press", [arrow](PortArrows& a) { return a.press(arrow); }, answer};
}
Step Move(bool over, PortArrowsAnswer answer) {
    return {over ? "move back over" : "move off", [over](PortArrows& a) { return a.move(over); },
            answer};
}
Step Release(bool over, PortArrowsAnswer answer) {
    return {over ? "release over" : "release off",
            [over](PortArrows& a) { return a.release(over); }, answer};
}
// The tick is fed by hand, so no time passes in these tests. The 400 ms and 100 ms are checked as
// values in the answers and are not waited for.
Step Fire(PortArrowsAnswer answer) {
    return {"timer", [](PortArrows& a) { return a.timer(); }, answer};
}
Step Cancel(PortArrowsAnswer answer) {
    return {"cancel", [](PortArrows& a) { return a.cancel(); }, answer};
}

// Each scenario from a fresh pair of arrows: the events in order and the answer to each.
TEST(PortArrowsTest, ScenariosStepAndTimeAsTheButtonsDo) {
    const PortArrowsAnswer stopUp{.step = 1, .timer = Timer::Stop, .repaint = true};
    const PortArrowsAnswer stopped{.timer = Timer::Stop, .repaint = true};
    // The first tick swaps the 400 ms delay for the 100 ms repeat. There is no repaint, since the
    // arrow looks the same as before. Later ticks leave the timer alone, so a shell's timer must
    // go on firing by itself after one start.
    const PortArrowsAnswer firstRepeat{.step = 1, .timer = Timer::Start, .timerDue = 100ms};
    // A repaint is expected only where the look changes: of two moves off in a row, the second
    // answers nothing. Steps add up over a scenario: the held one has three ticks and a release,
    // so the port moves by 4 in all.
    const struct {
        std::string name;
        std::vector<Step> steps;
    } scenarios[] = {
        {"a click steps once, on the release", {Press(PortArrow::Up), Release(true, stopUp)}},
        {"the lower arrow steps down",
         {Press(PortArrow::Down),
          Release(true, {.step = -1, .timer = Timer::Stop, .repaint = true})}},
        {"released off the arrow: no step", {Press(PortArrow::Up), Release(false, stopped)}},
        {"dragged off and back, released over it: one step",
         {Press(PortArrow::Up), Move(false, {.repaint = true}), Move(false, kNothing),
          Move(true, {.repaint = true}), Release(true, stopUp)}},
        {"held: after 400 ms a step and the repeat of 100 ms, then a step each time, and one more "
         "on release",
         {Press(PortArrow::Up), Fire(firstRepeat), Fire({.step = 1}), Fire({.step = 1}),
          Release(true, stopUp)}},
        {"held but dragged off: the timer runs on, no steps until the pointer is back",
         {Press(PortArrow::Up), Move(false, {.repaint = true}),
          Fire({.timer = Timer::Start, .timerDue = 100ms}), Fire(kNothing),
          Move(true, {.repaint = true}), Fire({.step = 1}), Release(false, stopped)}},
        {"a lost capture lets go without a step; the release then is nothing",
         {Press(PortArrow::Down), Fire({.step = -1, .timer = Timer::Start, .timerDue = 100ms}),
          Cancel(stopped), Release(true, kNothing), Move(false, kNothing)}},
        {"a tick already on its way after the release stops the timer, with no step",
         {Press(PortArrow::Up), Release(true, stopUp), Fire({.timer = Timer::Stop})}},
        {"nothing held: moves, releases and cancels do nothing",
         {Move(true, kNothing), Release(true, kNothing), Cancel(kNothing)}},
        {"a second press starts the first delay again",
         {Press(PortArrow::Up), Fire(firstRepeat), Cancel(stopped), Press(PortArrow::Up),
          Fire(firstRepeat)}},
    };
    for (const auto& scenario : scenarios) {
        // Fresh arrows for each scenario, since the held arrow and the phase of the timer carry
        // over from one event to the next.
        PortArrows arrows;
        for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
            const Step& step = scenario.steps[i];
            const PortArrowsAnswer got = step.feed(arrows);
            // A wrong answer does not end the scenario, so one early fault can show up again in
            // the events after it; read the first failure first.
            EXPECT_EQ(got, step.answer)
                << scenario.name << ", event " << i << " (" << step.event << "): step " << got.step
                << ", timer " << static_cast<int>(got.timer) << " in " << got.timerDue.count()
                << " ms, repaint " << got.repaint;
        }
    }
}

// Looking pushed takes two things, an arrow held and the pointer over it, while held() depends on
// the first alone. A press counts as being over the arrow, with no move needed before it.
TEST(PortArrowsTest, AnArrowLooksPushedWhileHeldWithThePointerOverIt) {
    PortArrows arrows;
    EXPECT_FALSE(arrows.pushed(PortArrow::Up));
    arrows.press(PortArrow::Up);
    EXPECT_TRUE(arrows.pushed(PortArrow::Up));
    EXPECT_FALSE(arrows.pushed(PortArrow::Down));
    EXPECT_EQ(arrows.held(), PortArrow::Up);
    arrows.move(false);
    EXPECT_FALSE(arrows.pushed(PortArrow::Up));
    EXPECT_EQ(arrows.held(), PortArrow::Up) << "still held, off the arrow";
    arrows.release(false);
    EXPECT_FALSE(arrows.held());
}

// The shells' one way of carrying the answers out: the step, then the timer, then the repaint,
// each only when the answer asks for it.
TEST(PortArrowsTest, TheDriverCarriesOutEachAnswerInItsOrder) {
    // Declared before the driver, whose callbacks write to it by reference, so it outlives them.
    std::vector<std::string> calls;
    PortArrowsDriver driver({
        .step = [&](int delta) { calls.push_back("step " + std::to_string(delta)); },
        .startTimer =
            [&](std::chrono::milliseconds due) {
                calls.push_back("timer " + std::to_string(due.count()));
            },
        .stopTimer = [&] { calls.push_back("stop"); },
        .repaint = [&] { calls.push_back("repaint"); },
    });
    driver.press(PortArrow::Down);
    EXPECT_EQ(calls, (std::vector<std::string>{"timer 400", "repaint"}));
    calls.clear();
    // The first tick steps and starts the repeat, the second only steps: three calls from two
    // ticks.
    driver.timer();
    driver.timer();
    EXPECT_EQ(calls, (std::vector<std::string>{"step -1", "timer 100", "step -1"}));
    EXPECT_TRUE(driver.arrows().pushed(PortArrow::Down));
    calls.clear();
    driver.release(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"step -1", "stop", "repaint"}));
    calls.clear();
    // The list is not cleared between these two events, so it shows both answers in a row. No step
    // is among them, as a cancel lets go without one.
    driver.press(PortArrow::Up);
    driver.cancel();
    EXPECT_EQ(calls, (std::vector<std::string>{"timer 400", "repaint", "stop", "repaint"}));
    EXPECT_FALSE(driver.arrows().held());
}

} // namespace
} // namespace orbelin
