// One game as a front end runs it: the game fields, the reply store and the controller, wired
// to the five ports the front end provides. A window or a bot builds one and forwards its start
// button, its timer and its closing to it.
#pragma once

#include "game/GameController.h"
#include "game/GameFields.h"
#include "game/GameInterfaces.h"
#include "game/ReplyStore.h"

#include <cstdint>
#include <string>

namespace orbelin {

// What a front end provides. Each must outlive the session.
struct GamePorts {
    HttpGetter& requests; // the HTTP client: one GET at a time
    KeySource& keys;      // the thruster keys, sampled at each state tick
    GameView& view;       // the play area
    GameTimer& timer;     // the 50 ms game timer; its ticks go to tick()
    FailureSink& failures;
};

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
    // A game is under way: the state is "Start" or "Run".
    bool running() const { return controller_.running(); }
    // The start reply has come and the game is played: the state is "Run". Its requests are
    // state requests.
    bool playing() const { return controller_.playing(); }
    bool requestOutstanding() const { return controller_.requestOutstanding(); }
    // The server of the last start as typed, host and port: "localhost:8166".
    std::string server() const {
        return fields_.ServerHost + ":" + std::to_string(controller_.port());
    }

private:
    GameFields fields_;
    ReplyStore store_;
    GameController controller_;
};

} // namespace orbelin
