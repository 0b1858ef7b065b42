// The POSIX driver's look-up off the event loop: the answer comes on the loop, once, and an
// abandoned or superseded look-up never answers, even when its thread had already posted.
#include "net/HostLookup.h"

#include "tests/net/suite/DriverSuite.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orbelin::net::testing {
namespace {

struct Answered {
    std::string asked;
    std::optional<http::IPv4Address> address;
};

HostLookup::Answer recordInto(std::vector<Answered>& answers, std::string asked) {
    return [&answers, asked](std::optional<http::IPv4Address> address) {
        answers.push_back({asked, address});
    };
}

TEST(HostLookup, AnswersOnTheLoop) {
    struct Case {
        const char* host;
        std::optional<http::IPv4Address> address;
    };
    for (const Case& c :
         {Case{"localhost", 0x7F000001}, Case{"no..such", std::nullopt}, Case{"", std::nullopt}}) {
        SCOPED_TRACE(c.host);
        HostLookup lookup;
        std::vector<Answered> answers;
        lookup.start(c.host, recordInto(answers, c.host));
        EXPECT_TRUE(answers.empty()); // never from inside start()
        ASSERT_TRUE(runUntil([&] { return !answers.empty(); }, 5s));
        runPending();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].address, c.address);
    }
}

// The first look-up's thread has long posted its answer when the second starts: only the
// second answers. Abandoned, nothing answers.
TEST(HostLookup, SupersededOrAbandonedNeverAnswers) {
    HostLookup lookup;
    std::vector<Answered> answers;
    lookup.start("localhost", recordInto(answers, "first"));
    std::this_thread::sleep_for(200ms);
    lookup.start("localhost", recordInto(answers, "second"));
    ASSERT_TRUE(runUntil([&] { return !answers.empty(); }, 5s));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].asked, "second");

    lookup.start("localhost", recordInto(answers, "abandoned"));
    std::this_thread::sleep_for(200ms);
    lookup.abandon();
    EXPECT_FALSE(runUntil([&] { return answers.size() > 1; }, 300ms));
    EXPECT_EQ(answers.size(), 1u);
}

// Destroyed while its thread still resolves, or after the thread posted: nothing answers, and
// the late thread touches nothing that is gone (the sanitizer build watches).
TEST(HostLookup, DestroyedWhileUnderWay) {
    std::vector<Answered> answers;
    for (const auto wait : {0ms, 200ms}) {
        auto lookup = std::make_unique<HostLookup>();
        lookup->start("localhost", recordInto(answers, "gone"));
        std::this_thread::sleep_for(wait);
        lookup.reset();
    }
    EXPECT_FALSE(runUntil([&] { return !answers.empty(); }, 300ms));
}

} // namespace
} // namespace orbelin::net::testing
