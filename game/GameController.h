// The game's states, the start button and the 50 ms tick. Requests run on the event loop: at most
// one is outstanding, ticks that fall due meanwhile collapse into one, and a click waits for the
// tick in progress to end.
#pragma once

#include "game/GameFields.h"
#include "game/GameInterfaces.h"
#include "game/ReplyStore.h"

#include <cstdint>
#include <string>

namespace orbelin {

class GameController {
public:
    GameController(GameFields& fields, ReplyStore& store, HttpGetter& http, KeySource& keys,
                   GameView& view, GameTimer& timer, FailureSink& failures);

    // The start button: host field text and port field value as they are now.
    void Button1Click(const std::string& hostText, std::int32_t portValue);
    // One tick of the game timer.
    void Timer1Timer();
    // The window closes: an outstanding request is abandoned and nothing more is sent.
    void shutdown();

    bool requestOutstanding() const;

private:
    GameFields& fields_;
    ReplyStore& store_;
    HttpGetter& http_;
    KeySource& keys_;
    GameView& view_;
    GameTimer& timer_;
    FailureSink& failures_;
    // The implementer adds the state it needs here.
};

} // namespace orbelin
