#include "game/GameController.h"

#include "game/Errors.h"
#include "game/FailureText.h"
#include "game/ReplyReader.h"
#include "game/StartRetry.h"

#include <utility>

namespace orbelin {

namespace {

const char* const kStateStart = "Start";
const char* const kStateRun = "Run";
const char* const kStateEnd = "Konec";

const char* flag(std::uint64_t states, InputState state) {
    return (states >> state) & 1u ? "1" : "0";
}

} // namespace

GameController::GameController(GameFields& fields, ReplyStore& store, HttpGetter& http,
                               KeySource& keys, GameView& view, GameTimer& timer,
                               FailureSink& failures)
    : fields_(fields), store_(store), http_(http), keys_(keys), view_(view), timer_(timer),
      failures_(failures) {}

void GameController::start(const std::string& hostText, std::int32_t portValue) {
    if (shutDown_)
        return;
    // A tick's steps form one unit: a click during one takes effect when it ends.
    if (inTick_) {
        pendingClick_ = Click{hostText, portValue};
        return;
    }
    applyClick(Click{hostText, portValue});
}

void GameController::applyClick(const Click& click) {
    try {
        http_.setPort(click.portValue);
        port_ = click.portValue;
        fields_.ServerHost = click.hostText;
        view_.HideEndBanner();
        timer_.enable();
        fields_.GameState = kStateStart;
        startFailures_ = 0;
        startStopped_ = false;
        retryAfter_.reset();
        lost_.reset();
    } catch (const Failure& failure) {
        report(failure.what());
    }
}

void GameController::tick() {
    if (shutDown_)
        return;
    // Ticks falling due during a tick collapse into one, run when it ends.
    if (inTick_) {
        tickDue_ = true;
        return;
    }
    runTick();
}

void GameController::runTick() {
    if (fields_.GameState == kStateRun)
        stateTick();
    else if (fields_.GameState == kStateStart)
        startTick();
}

void GameController::startTick() {
    // A failed start waits before it is sent again, from the time the failed one was sent.
    if (startStopped_)
        return;
    const std::chrono::milliseconds now = timer_.now();
    if (startFailures_ > 0 && now < startSentAt_ + startRetryDelay())
        return;
    inTick_ = true;
    startSentAt_ = now;
    // The state becomes "Run" only once the start reply's game id has been read, so a start
    // that fails before that is tried again at the next tick instead of steering an old game.
    store_.clear();
    send("http://" + fields_.ServerHost + "/start", Request::Start);
}

void GameController::stateTick() {
    inTick_ = true;
    keys_.Update();
    const std::uint64_t states = keys_.States();
    fields_.Doprava = flag(states, InputRight);
    fields_.Doleva = flag(states, InputLeft);
    fields_.Nahoru = flag(states, InputUp);
    store_.clear();
    send("http://" + fields_.ServerHost + "/stav?id=" + std::to_string(fields_.GameId) +
             "&nahoru=" + fields_.Nahoru + "&doleva=" + fields_.Doleva +
             "&doprava=" + fields_.Doprava,
         Request::State);
}

void GameController::send(const std::string& url, Request kind) {
    outstanding_ = true;
    const std::uint64_t serial = ++requestSerial_;
    std::weak_ptr<char> alive = alive_;
    http_.get(url, [this, alive, serial, kind](const HttpResult& result) {
        if (alive.expired() || !outstanding_ || serial != requestSerial_)
            return;
        onReply(result, kind);
    });
}

void GameController::onReply(const HttpResult& result, Request kind) {
    outstanding_ = false;
    try {
        // The reply that loses the game is reported too, once the game has ended.
        if (kind == Request::State && lost_.stateResult(result))
            endGame(Outcome::Lost, std::string(lost_.reason()));
        if (!result.ok)
            throw Failure(result.text);
        if (kind == Request::Start)
            readStartReply(result);
        else
            readStateReply(result);
        failures_.replied();
    } catch (const Failure& failure) {
        if (kind == Request::Start && fields_.GameState == kStateStart)
            startFailed(result, failure.what());
        else
            report(failure.what());
    }
    finishTick();
}

void GameController::startFailed(const HttpResult& result, const char* text) {
    if (!result.ok && MayMendByWaiting(result)) {
        // Counted before the report, so that it can say when the next try comes.
        ++startFailures_;
        retryAfter_ = result.retryAfter;
        report(text);
        return;
    }
    // Waiting cannot mend it: nothing more is sent until the player changes something and
    // clicks again.
    startStopped_ = true;
    timer_.disable();
    report(result.ok ? NoGameIdText(server(), text).c_str()
                     : StartStoppedText(result, server(), text).c_str());
}

std::chrono::milliseconds GameController::startRetryDelay() const {
    if (startStopped_)
        return std::chrono::milliseconds{0};
    return StartRetryDelay(startFailures_, retryAfter_);
}

std::string GameController::server() const {
    return fields_.ServerHost + ":" + std::to_string(port_);
}

void GameController::readStartReply(const HttpResult& result) {
    store_.put(result.text);
    ConvertDecimalPoints(store_);
    GetStartText(store_, fields_, [this] {
        fields_.GameState = kStateRun;
        startFailures_ = 0;
    });
    view_.SetUpGameView(fields_);
    view_.DrawMyGame(fields_);
}

void GameController::readStateReply(const HttpResult& result) {
    store_.put(result.text);
    // The end words are compared exactly, on the reply as received.
    if (const auto outcome = EndWordOutcome(store_.lineView(0))) {
        endGame(*outcome, store_.line(1));
        return;
    }
    ConvertDecimalPoints(store_);
    GetText(store_, fields_);
    view_.DrawMyGame(fields_);
}

void GameController::endGame(Outcome outcome, const std::string& reason) {
    fields_.GameState = kStateEnd;
    view_.ShowEndBanner(outcome, reason);
    timer_.disable();
}

void GameController::finishTick() {
    if (shutDown_)
        return;
    // A timer the tick switched off has no tick pending any more.
    bool due = tickDue_ && timer_.enabled();
    tickDue_ = false;
    while (pendingClick_) {
        const Click click = std::move(*pendingClick_);
        pendingClick_.reset();
        applyClick(click);
        if (shutDown_)
            return;
    }
    // A tick that fell due while the click was reported counts too.
    due = due || tickDue_;
    tickDue_ = false;
    inTick_ = false;
    if (due && timer_.enabled())
        runTick();
}

void GameController::report(const char* text) {
    failures_.reportFailure(ShownFailureText(text));
}

void GameController::shutdown() {
    if (shutDown_)
        return;
    shutDown_ = true;
    pendingClick_.reset();
    tickDue_ = false;
    if (outstanding_) {
        outstanding_ = false;
        http_.abandon();
    }
}

bool GameController::requestOutstanding() const {
    return outstanding_;
}

bool GameController::playing() const {
    return fields_.GameState == kStateRun;
}

bool GameController::running() const {
    return (fields_.GameState == kStateStart && !startStopped_) || fields_.GameState == kStateRun;
}

} // namespace orbelin
