// The driver's common side against a fake platform: when the caller's done runs (never from
// inside get(), never for a request given up since), and that done may start the next request or
// delete the driver.
#include "game/http/ConnectionDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orbelin::http {
namespace {

const std::string kUrl = "http://127.0.0.1:8000/start";
const std::string kUnsendable = "http://127.0.0.1:99999/start"; // fails before any socket
const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// A platform whose socket connects and takes every write at once. The server's reply comes with
// answer(), or, when answerAtOnce is set, while the request is being written.
class FakeDriver : public ConnectionDriver {
public:
    std::vector<std::string> calls; // what the driver was asked to do, in order
    std::vector<std::function<void()>> later;
    std::string answerAtOnce; // a reply

    void answer(std::string_view reply) {
        received(reply);
        pump(); // may delete this
    }
    void runLater() {
        std::vector<std::function<void()>> due = std::move(later);
        later.clear();
        for (const auto& f : due)
            f(); // may delete this
    }

private:
    void lookUp(const std::string& host) override { calls.push_back("look up " + host); }
    void connectTo(IPv4Address address, std::uint16_t port) override {
        calls.push_back("connect " + dottedText(address) + ":" + std::to_string(port));
        connected();
    }
    void write(std::string_view bytes) override {
        calls.push_back("write");
        wrote(bytes.size());
        if (!answerAtOnce.empty())
            received(answerAtOnce);
    }
    bool usable() override {
        calls.push_back("probe");
        return true;
    }
    void armTimer(Time delay) override {
        calls.push_back("timer " + std::to_string(delay.count()));
    }
    void close() override { calls.push_back("close"); }
    ClockReading monotonicClock() const override { return {0, 1000}; }
    ClockReading wallClock() const override { return {1'700'000'000, 1}; }
    void deliverLater(std::function<void()> deliver) override {
        calls.push_back("later");
        later.push_back(std::move(deliver));
    }
};

// Records the results that reach the caller.
struct Results {
    std::vector<HttpResult> got;
    HttpGetter::Done done() {
        return [this](const HttpResult& r) { got.push_back(r); };
    }
};

TEST(ConnectionDriverTest, DoneNeverRunsFromInsideGet) {
    struct Row {
        const char* what;
        std::string url;
        std::string answerAtOnce; // on a connection that a first request left open
        HttpResult expected;
    };
    const Row rows[] = {
        {"a URL that cannot be sent",
         kUnsendable,
         "",
         {false, "Port 99999 is outside 1 to 65535", 0, FailureKind::PortOutOfRange}},
        {"a reply while the request is written", kUrl, kOk, {true, "ok", 200}},
        {"a failure status while the request is written",
         kUrl,
         "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n",
         {false, "HTTP/1.1 404 Not Found", 404, FailureKind::Status}},
        {"a server over its limit says when to come back",
         kUrl,
         "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 3\r\nContent-Length: 0\r\n\r\n",
         {false, "HTTP/1.1 429 Too Many Requests", 429, FailureKind::Status}},
    };
    for (const Row& row : rows) {
        FakeDriver driver;
        Results results;
        if (!row.answerAtOnce.empty()) {
            driver.get(kUrl, results.done());
            driver.answer(kOk);
            results.got.clear();
            driver.answerAtOnce = row.answerAtOnce;
        }
        driver.get(row.url, results.done());
        EXPECT_TRUE(results.got.empty()) << row.what;
        driver.runLater();
        ASSERT_EQ(results.got.size(), 1u) << row.what;
        EXPECT_EQ(results.got[0].ok, row.expected.ok) << row.what;
        EXPECT_EQ(results.got[0].text, row.expected.text) << row.what;
        EXPECT_EQ(results.got[0].status, row.expected.status) << row.what;
        EXPECT_EQ(results.got[0].failure, row.expected.failure) << row.what;
        EXPECT_EQ(results.got[0].retryAfter, row.expected.status == 429
                                                 ? std::optional(std::chrono::seconds(3))
                                                 : std::nullopt)
            << row.what;
    }
}

TEST(ConnectionDriverTest, AQueuedResultIsDroppedWhenItsRequestIsGivenUp) {
    struct Row {
        const char* what;
        std::function<void(FakeDriver&, Results&)> giveUp;
        std::size_t results; // that reach the caller in the end
    };
    const Row rows[] = {
        {"by the next get",
         [](FakeDriver& d, Results& next) {
             d.get(kUrl, next.done());
             d.answer(kOk);
         },
         1},
        {"by abandon", [](FakeDriver& d, Results&) { d.abandon(); }, 0},
    };
    for (const Row& row : rows) {
        FakeDriver driver;
        Results first, next;
        driver.get(kUnsendable, first.done());
        row.giveUp(driver, next);
        driver.runLater();
        EXPECT_TRUE(first.got.empty()) << row.what;
        EXPECT_EQ(next.got.size(), row.results) << row.what;
    }
}

TEST(ConnectionDriverTest, DoneMayStartTheNextRequest) {
    FakeDriver driver;
    Results second;
    bool firstDone = false;
    driver.get(kUrl, [&](const HttpResult& r) {
        firstDone = true;
        EXPECT_TRUE(r.ok);
        driver.get(kUnsendable, second.done());
        EXPECT_TRUE(second.got.empty()); // not from inside this get either
    });
    driver.answer(kOk);
    EXPECT_TRUE(firstDone);
    driver.runLater();
    ASSERT_EQ(second.got.size(), 1u);
    EXPECT_FALSE(second.got[0].ok);
    // The write that the connect brought waits for the actions asked for before it.
    EXPECT_EQ(driver.calls,
              (std::vector<std::string>{"connect 127.0.0.1:8000", "timer 5000", "write", "later"}));
}

// Under the address sanitizer, any use of the driver after its done deleted it fails the test.
TEST(ConnectionDriverTest, DoneMayDeleteTheDriver) {
    struct Row {
        const char* what;
        std::string url;
        bool queued; // the result comes by deliverLater
    };
    const Row rows[] = {
        {"done from an event", kUrl, false},
        {"done from the event loop", kUnsendable, true},
    };
    for (const Row& row : rows) {
        auto driver = std::make_unique<FakeDriver>();
        FakeDriver* d = driver.get();
        bool called = false;
        d->get(row.url, [&](const HttpResult&) {
            called = true;
            driver.reset();
        });
        if (row.queued)
            d->runLater();
        else
            d->answer(kOk);
        EXPECT_TRUE(called) << row.what;
        EXPECT_EQ(driver, nullptr) << row.what;
    }
}

// The platforms' clock readings in the connection's milliseconds and the cookies' seconds: whole
// units, rounded down, for counts near the end of their range too.
TEST(ConnectionDriverTest, ClockReadingsInMillisecondsAndSeconds) {
    const struct {
        ClockReading reading;
        std::int64_t ms;
        std::int64_t s;
        const char* what;
    } rows[] = {
        {{1'234'567'891, 1'000'000'000}, 1234, 1, "clock_gettime's nanoseconds"},
        {{10'000'019, 10'000'000}, 1000, 1, "QueryPerformanceCounter at 10 MHz"},
        {{3'579'545 * 7 + 3'579, 3'579'545}, 7000, 7, "a counter of 3.579545 MHz"},
        {{9'223'372'036'854'775'807, 1'000'000'000},
         9'223'372'036'854,
         9'223'372'036,
         "the largest count: no overflow"},
        {{17'000'000'000, 10'000'000}, 1'700'000, 1700, "a FILETIME's 100 ns units"},
        {{1'700'000'000, 1}, 1'700'000'000'000, 1'700'000'000, "whole seconds"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(inMilliseconds(row.reading).count(), row.ms) << row.what;
        EXPECT_EQ(inSeconds(row.reading), row.s) << row.what;
    }
}

} // namespace
} // namespace orbelin::http
