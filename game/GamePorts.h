// The game's five ports: what a front end provides and the game drives (the view, the keys, the
// HTTP client, the timer and the failure report), and GamePorts, the five handed to a session.
// The windows and the bot implement them; the tests use fakes.
#pragma once

#include "game/GameEnd.h"
#include "game/GameFields.h"
#include "game/Rgb.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace orbelin {

// The play area's four operations. Each may throw a Failure part-way (the steps before it stay).
class GameView {
public:
    virtual ~GameView() = default;
    virtual void SetUpGameView(const GameFields& fields) = 0;
    virtual void DrawMyGame(const GameFields& fields) = 0;
    // The game has ended: the banner for the outcome, and the server's reason (the end reply's
    // line 1; empty when the server sent the end word alone).
    virtual void ShowEndBanner(Outcome outcome, const std::string& reason) = 0;
    virtual void HideEndBanner() = 0;
};

// Input states of the keyboard's state set: bit n of States() for state n.
enum InputState : int {
    InputUp = 0,
    InputDown = 1,
    InputLeft = 2,
    InputRight = 3,
    InputButton1 = 4, // InputButton1 .. InputButton32 are 4 .. 35
    InputStateCount = 36,
};

// The keyboard, sampled once per state tick: Update(), then States().
class KeySource {
public:
    virtual ~KeySource() = default;
    virtual void Update() = 0;                // never blocks, never throws
    virtual std::uint64_t States() const = 0; // held input states at the last Update()
    // Whether a key (virtual-key code) is one of the thruster keys the game reads; a source
    // that reads no key table (the bot's) has none.
    virtual bool isThrusterKey(int) const { return false; }
};

// What went wrong with a request, as far as sending it again goes. The HTTP side sorts its
// failures so (http::classifyFailure); the game decides from it what waiting can mend.
enum class FailureKind {
    None,           // no failure
    Connection,     // refused, reset, closed before its reply came, or timed out
    Status,         // a failure status (status says which)
    HostNotFound,   // the host's name gives no address
    NoHost,         // the URL names no host
    PortOutOfRange, // the port is outside 1 to 65535
    BadHost,        // the host part cannot be used otherwise (a control byte, a port that is
                    // no number)
    Network,        // another socket error (no route, network down, ...)
    BadReply,       // a reply that breaks HTTP's rules or the client's limits
};

struct HttpResult {
    HttpResult() = default;
    HttpResult(bool ok, std::string text, int status = 0, FailureKind failure = FailureKind::None)
        : ok(ok), text(std::move(text)), status(status), failure(failure) {}

    bool ok = false;
    std::string text; // the reply body on success, else the failure's text
    int status = 0;   // the final reply's status code; 0 when no reply or status came
    FailureKind failure = FailureKind::None;
    // The reply's Retry-After in seconds, when it gave one as a number.
    std::optional<std::chrono::seconds> retryAfter;
};

// "Get this URL, then tell me the reply text or the failure text."
class HttpGetter {
public:
    using Done = std::function<void(const HttpResult&)>;
    virtual ~HttpGetter() = default;
    virtual void setPort(std::int32_t port) = 0; // the port field's value at a start
    // Starts a request; done is called exactly once, later, from the event loop (never from
    // inside get), unless the request is abandoned first.
    virtual void get(const std::string& url, Done done) = 0;
    virtual void abandon() = 0; // drop an outstanding request; done is not called
};

// The game timer's interval: one tick every 50 ms while it is enabled.
inline constexpr std::chrono::milliseconds kGameTimerInterval{50};

// The 50 ms game timer.
class GameTimer {
public:
    virtual ~GameTimer() = default;
    virtual void enable() = 0; // no change when already enabled: the rhythm is not restarted
    virtual void disable() = 0;
    virtual bool enabled() const = 0;
    // A monotonic clock's reading (from any origin), for the waits the game measures: a tick
    // can come late, or at once after a reply that a tick fell due during, so ticks are not
    // counted as time.
    virtual std::chrono::milliseconds now() const = 0;
};

// Shows a failure to the player; text is already in its shown form (see FailureText.h).
class FailureSink {
public:
    virtual ~FailureSink() = default;
    virtual void reportFailure(const std::string& text) = 0;
    // A request was answered and read: a report still open about earlier failures goes.
    virtual void replied() {}
};

// What a front end provides. Each must outlive the session.
struct GamePorts {
    HttpGetter& requests; // the HTTP client: one GET at a time
    KeySource& keys;      // the thruster keys, sampled at each state tick
    GameView& view;       // the play area
    GameTimer& timer;     // the 50 ms game timer; its ticks go to tick()
    FailureSink& failures;
};

} // namespace orbelin
