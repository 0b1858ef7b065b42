// The loops' takeMessage hands out what GetMessage would, whether or not a reply is awaited (when
// it first looks at the queue without sleeping): a message queued already, one posted by another
// thread while it looks or only after it has gone to sleep, and WM_QUIT with its exit code.
#include "net/win32/MessageWait.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace orbelin::net::testing {
namespace {

using namespace std::chrono_literals;

TEST(MessageWait, TakesWhatGetMessageWould) {
    constexpr UINT kMessage = WM_USER + 7;
    struct Case {
        const char* what;
        std::optional<std::chrono::microseconds> postedLater; // by another thread; none: now
        UINT message;
        bool taken; // takeMessage's answer
    };
    const DWORD thread = GetCurrentThreadId();
    MSG peeked;
    PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE); // this thread's queue exists
    for (const bool awaited : {false, true}) {
        for (const Case& c : {
                 Case{"a message queued already", std::nullopt, kMessage, true},
                 Case{"a message posted while it looks", 300us, kMessage, true},
                 Case{"a message posted once it sleeps", 30ms, kMessage, true},
                 Case{"WM_QUIT", std::nullopt, WM_QUIT, false},
             }) {
            SCOPED_TRACE(std::string(c.what) + (awaited ? ", a reply awaited" : ""));
            std::optional<AwaitedReply> reply;
            if (awaited)
                reply.emplace();
            std::thread poster;
            if (c.postedLater)
                poster = std::thread([&] {
                    std::this_thread::sleep_for(*c.postedLater);
                    PostThreadMessageW(thread, c.message, 42, 0);
                });
            else if (c.message == WM_QUIT)
                PostQuitMessage(42);
            else
                PostThreadMessageW(thread, c.message, 42, 0);
            MSG msg{};
            EXPECT_EQ(takeMessage(msg), c.taken);
            EXPECT_EQ(msg.message, c.message);
            EXPECT_EQ(msg.wParam, 42u);
            if (poster.joinable())
                poster.join();
        }
    }
}

} // namespace
} // namespace orbelin::net::testing
