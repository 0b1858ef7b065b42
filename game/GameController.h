// The game's states, the start button and the 50 ms tick. Requests run on the event loop: at most
// one is outstanding, ticks that fall due meanwhile collapse into one, and a click waits for the
// tick in progress to end. A start that fails in a way waiting may mend is sent again after a
// growing wait (StartRetry.h), measured on the timer's clock from the failed try; any other
// failure ends the start: the timer stops and the report says what to change. A game whose state
// requests the server answers 404 three times in a row, or 403 once, is lost (LostGameWatch.h)
// and ends.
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
    // The state is "Start" (and the start has not stopped) or "Run".
    bool running() const;
    bool playing() const;                       // the state is "Run": state requests are sent
    std::int32_t port() const { return port_; } // the port field's value at the last start
    // Failed starts in a row since the last click or start reply, and the wait before the next
    // try (0 while the start is not failing, and once it has stopped).
    int startFailures() const { return startFailures_; }
    std::chrono::milliseconds startRetryDelay() const;
    // The last start failed in a way that waiting cannot mend: it is not sent again until the
    // next click.
    bool startStopped() const { return startStopped_; }
    // The server of the last start as typed, host and port: "localhost:8166".
    std::string server() const;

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
    void startFailed(const HttpResult& result, const char* text);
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
    bool startStopped_ = false;               // the last start failed for good
    std::chrono::milliseconds startSentAt_{}; // when the last start was sent (timer's clock)
    LostGameWatch lost_;                      // the state requests' 404 and 403 replies
    std::optional<Click> pendingClick_;       // a click during a tick, applied when it ends
    std::uint64_t requestSerial_ = 0;         // tells a stale reply from the one awaited
    // The last failed start's Retry-After.
    std::optional<std::chrono::seconds> retryAfter_;
    // Replies that arrive after the controller is gone find this expired.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

} // namespace orbelin
