// Fakes for the game controller's tests: every call they receive goes into one shared log, so a
// test can check the order of steps across the HTTP client, keys, view, timer and reports.
#pragma once

#include "game/Errors.h"
#include "game/GameController.h"
#include "game/GameFields.h"
#include "game/GamePorts.h"
#include "game/NumberRules.h"
#include "game/ReplyStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orbelin::testing {

using Log = std::vector<std::string>;

class FakeHttp : public HttpGetter {
public:
    explicit FakeHttp(Log& log) : log_(log) {}
    void setPort(std::int32_t port) override { log_.push_back("setPort " + std::to_string(port)); }
    void get(const std::string& url, Done done) override {
        EXPECT_FALSE(pending_) << "a second request while one is outstanding: " << url;
        log_.push_back("get " + url);
        urls.push_back(url);
        pending_ = std::move(done);
    }
    void abandon() override {
        log_.push_back("abandon");
        pending_ = nullptr;
    }

    bool outstanding() const { return static_cast<bool>(pending_); }
    // Completes the outstanding request, as the event loop would. A failure with a status is
    // a failure status; one without, a failure of the connection, unless told otherwise.
    void answer(bool ok, const std::string& text, int status = 0) {
        const FailureKind kind = ok            ? FailureKind::None
                                 : status != 0 ? FailureKind::Status
                                               : FailureKind::Connection;
        answer(HttpResult{ok, text, status, kind});
    }
    void answer(const HttpResult& result) {
        ASSERT_TRUE(pending_) << "no request outstanding";
        Done done = std::move(pending_);
        pending_ = nullptr;
        done(result);
    }
    // Calls a callback that was already abandoned: the controller must ignore it.
    Done takePending() {
        Done done = std::move(pending_);
        pending_ = nullptr;
        return done;
    }

    std::vector<std::string> urls;

private:
    Log& log_;
    Done pending_;
};

class FakeKeys : public KeySource {
public:
    explicit FakeKeys(Log& log) : log_(log) {}
    void Update() override {
        log_.push_back("Update");
        sampled_ = held;
    }
    std::uint64_t States() const override { return sampled_; }

    std::uint64_t held = 0; // what the next Update() samples

private:
    Log& log_;
    std::uint64_t sampled_ = 0;
};

// Throws a Failure from the named operation while throwIn names it.
class FakeView : public GameView {
public:
    explicit FakeView(Log& log) : log_(log) {}
    void SetUpGameView(const GameFields& fields) override {
        op("SetUpGameView " + fmt(fields.PadLeft) + " " + fmt(fields.PadRight) + " " +
           fmt(fields.Fuel));
    }
    void DrawMyGame(const GameFields& fields) override {
        op("DrawMyGame " + fields.Nahoru + fields.Doleva + fields.Doprava + " " +
           std::to_string(fields.PixX) + " " + std::to_string(fields.PixY));
    }
    // Logged with the banner the outcome stands for, and the reason after it when there is one.
    void ShowEndBanner(Outcome outcome, const std::string& reason) override {
        const EndBanner b = EndBannerFor(outcome);
        op("ShowEndBanner " + std::string(b.first) + "|" + std::string(b.second) + "|" +
           std::to_string(b.colour.r) + "," + std::to_string(b.colour.g) + "," +
           std::to_string(b.colour.b) + (reason.empty() ? "" : " (" + reason + ")"));
    }
    void HideEndBanner() override { op("HideEndBanner"); }

    std::string throwIn;

private:
    static std::string fmt(double v) { return RealToText(v); }
    void op(const std::string& entry) {
        const std::string name = entry.substr(0, entry.find(' '));
        if (name == throwIn) {
            log_.push_back(name + " throws");
            throw EInvalidOperation("View failed");
        }
        log_.push_back(entry);
    }
    Log& log_;
};

class FakeTimer : public GameTimer {
public:
    explicit FakeTimer(Log& log) : log_(log) {}
    void enable() override {
        log_.push_back("enable");
        on_ = true;
    }
    void disable() override {
        log_.push_back("disable");
        on_ = false;
    }
    bool enabled() const override { return on_; }
    std::chrono::milliseconds now() const override { return clock; }
    std::chrono::milliseconds clock{0}; // moved on by the test

private:
    Log& log_;
    bool on_ = false;
};

class FakeSink : public FailureSink {
public:
    explicit FakeSink(Log& log) : log_(log) {}
    void reportFailure(const std::string& text) override {
        log_.push_back("report " + text);
        texts.push_back(text);
        if (whileShown)
            whileShown();
    }
    void replied() override { ++replies; }
    std::vector<std::string> texts;
    std::function<void()> whileShown; // runs while the report is "open", like a nested loop
    int replies = 0;                  // requests answered and read

private:
    Log& log_;
};

// One controller over fakes that write into one shared log.
struct ControllerParts {
    Log log;
    GameFields fields;
    ReplyStore store;
    FakeHttp http{log};
    FakeKeys keys{log};
    FakeView view{log};
    FakeTimer timer{log};
    FakeSink sink{log};
    GameController controller{fields, store, http, keys, view, timer, sink};

    // A tick of the 50 ms timer: its clock moves on by 50 ms first.
    void timerTick() {
        timer.clock += kGameTimerInterval;
        controller.tick();
    }
};

// A test with one controller over fakes, and the regional separator "," as in the protocol's
// examples.
class ControllerRig : public ::testing::Test, protected ControllerParts {
protected:
    ControllerRig() { SetDecimalSeparator(","); }
    ~ControllerRig() override { SetDecimalSeparator("."); }

    // Click, tick, and answer the start request with a readable reply of game 17.
    void startGame(const std::string& reply = kStartReply) {
        controller.start("localhost", 8000);
        timerTick();
        http.answer(true, reply);
    }
    // Clears the log, keeping the fields.
    void mark() { log.clear(); }

    static inline const std::string kStartReply = "17\r\n100.5 180\r\n0.5 -1.75\r\n500\r\n40 80";
};

} // namespace orbelin::testing
