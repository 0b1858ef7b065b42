// One game as a front end runs it: the game fields, the reply store and the controller, wired
// to the five ports the front end provides. A window or a bot builds one and forwards its start
// button, its timer and its closing to it.
#pragma once

#include "game/FailureReportModel.h"
#include "game/GameController.h"
#include "game/GameFields.h"
#include "game/GamePorts.h"
#include "game/ReplyStore.h"

#include <cstdint>
#include <string>

namespace orbelin {

// The control that has the keyboard focus, as far as the keys' rule goes.
enum class FocusedControl { Field, StartButton };

class GameSession {
public:
    explicit GameSession(const GamePorts& ports);
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // The start button, with the host field's text and the port field's value.
    void start(const std::string& host, std::int32_t port) { controller_.start(host, port); }
    // One tick of the game timer.
    void tick() { controller_.tick(); }
    // The front end closes: an outstanding request is dropped and nothing more is sent.
    void shutdown() { controller_.shutdown(); }

    const GameFields& fields() const { return fields_; }
    const ReplyStore& replyStore() const { return store_; }
    // A game is under way: the state is "Start" (and the start has not stopped) or "Run".
    bool running() const { return controller_.running(); }
    // The start reply has come and the game is played: the state is "Run". Its requests are
    // state requests.
    bool playing() const { return controller_.playing(); }
    bool requestOutstanding() const { return controller_.requestOutstanding(); }
    // Whether a key (virtual-key code) goes on to the focused control. Every key does, except
    // that while a game is played (from the start reply on) the thruster keys only steer and
    // none of the four arrow keys edits a field; and, with the start button focused, Space and
    // Enter do not press it (a click still does), so that one key never throws a game away.
    bool keyReachesControl(int code, FocusedControl focused = FocusedControl::Field) const;
    // The server of the last start as typed, host and port: "localhost:8166".
    std::string server() const { return controller_.server(); }
    // A start that fails is sent again after a growing wait: the failed starts in a row since
    // the last click or start reply, and the wait before the next try (0 when none is failing).
    int startFailures() const { return controller_.startFailures(); }
    std::chrono::milliseconds startRetryDelay() const { return controller_.startRetryDelay(); }
    // The last start failed in a way that waiting cannot mend (StartRetry.h): it is not sent
    // again until the next start.
    bool startStopped() const { return controller_.startStopped(); }
    // What a failure report says besides the failure's text.
    FailureContext failureContext() const { return {server(), startRetryDelay()}; }

private:
    const KeySource& keys_;
    GameFields fields_;
    ReplyStore store_;
    GameController controller_;
};

} // namespace orbelin
