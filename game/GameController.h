// The game's states, the start button and the 50 ms tick. Requests run on the event loop: at most
// one is outstanding, ticks that fall due meanwhile collapse into one, and a click waits for the
// tick in progress to end. A failing start is sent again after a growing wait (StartRetry.h),
// measured on the timer's clock from the failed try; a game whose state requests the server answers
// 404 three times in a row is lost (LostGameWatch.h) and ends.
#pragma once

#include "game/GameFields.h"
#include "game/GamePorts.h"
#include "game/LostGameWatch.h"
#include "game/ReplyStore.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orbelin {

class GameController {
public:
    GameController(GameFields& fields, ReplyStore& store, HttpGetter& http, KeySource& keys,
                   GameView& view, GameTimer& timer, FailureSink& failures);
    GameController(const GameController&) = delete;
    GameController& operator=(const GameController&) = delete;

    // The start button: host field text and port field value as they are now.
    void start(const std::string& hostText, std::int32_t portValue);
    // One tick of the game timer.
    void tick();
    // The window closes: an outstanding request is abandoned and nothing more is sent.
    void shutdown();

    bool requestOutstanding() const;
    bool running() const;                       // the state is "Start" or "Run"
    bool playing() const;                       // the state is "Run": state requests are sent
    std::int32_t port() const { return port_; } // the port field's value at the last start
    // Failed starts in a row since the last click or start reply, and the wait before the next
    // try (0 while the start is not failing).
    int startFailures() const { return startFailures_; }
    std::chrono::milliseconds startRetryDelay() const;

private:
    enum class Request { Start, State };
    struct Click {
        std::string hostText;
        std::int32_t portValue = 0;
    };

    void applyClick(const Click& click);
    void runTick();
    void startTick();
    void stateTick();
    void send(const std::string& url, Request kind);
    void onReply(const HttpResult& result, Request kind);
    void readStartReply(const HttpResult& result);
    void readStateReply(const HttpResult& result);
    void endGame(Outcome outcome, const std::string& reason);
    void finishTick();
    void report(const char* text);

    GameFields& fields_;
    ReplyStore& store_;
    HttpGetter& http_;
    KeySource& keys_;
    GameView& view_;
    GameTimer& timer_;
    FailureSink& failures_;

    bool inTick_ = false;      // a tick has begun and not yet ended (its request may be out)
    bool outstanding_ = false; // a request has been sent and its reply not yet handled
    bool tickDue_ = false;     // the timer fired during a tick: one tick runs when it ends
    bool shutDown_ = false;
    std::int32_t port_ = 0;
    int startFailures_ = 0;                   // failed starts in a row
    std::chrono::milliseconds startSentAt_{}; // when the last start was sent (timer's clock)
    LostGameWatch lost_;                      // the state requests' 404 replies
    std::optional<Click> pendingClick_;       // a click during a tick, applied when it ends
    std::uint64_t requestSerial_ = 0;         // tells a stale reply from the one awaited
    // Replies that arrive after the controller is gone find this expired.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

} // namespace orbelin
