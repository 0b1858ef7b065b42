// A simple pilot for the bot: at each key step it looks at the lander's last known position and
// speed and the pad, and holds the thrusters that bring it down slowly over the pad.
#pragma once

#include "game/GameFields.h"
#include "game/GamePorts.h"

#include <cstdint>

namespace orbelin::bot {

// The key states that hold the thrusters given.
inline std::uint64_t thrusterStates(bool up, bool left, bool right) {
    return (up ? 1u << InputUp : 0u) | (left ? 1u << InputLeft : 0u) |
           (right ? 1u << InputRight : 0u);
}

class Autopilot : public KeySource {
public:
    explicit Autopilot(const GameFields& fields) : fields_(fields) {}
    void Update() override;
    std::uint64_t States() const override { return states_; }

private:
    const GameFields& fields_;
    std::uint64_t states_ = 0;
};

// Thruster flags that hold still: the same three flags at every key step.
class FixedKeys : public KeySource {
public:
    FixedKeys(bool up, bool left, bool right) : states_(thrusterStates(up, left, right)) {}
    void Update() override {}
    std::uint64_t States() const override { return states_; }

private:
    std::uint64_t states_;
};

} // namespace orbelin::bot
