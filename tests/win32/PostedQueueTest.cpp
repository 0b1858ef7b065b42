// What the loop knows of the posted messages at a tick, and the Winsock driver's use of it: a close
// that Winsock posted before the tick is handled first, so that the tick's request may take the
// idle connection as usable without a look at the queue.
#include "net/win32/PostedQueue.h"

#include "tests/net/suite/DriverSuite.h"
#include "tests/support/ScriptedServer.h"

#include <winsock2.h>

#include <windows.h>

#include <gtest/gtest.h>

namespace orbelin::net::testing {
namespace {

using orbelin::test::reply;
using orbelin::test::ScriptedServer;

const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

TEST(PostedQueue, IsKnownEmptyOnlyWhileAFreshTimerIsDispatched) {
    struct Case {
        const char* what;
        UINT message;
        DWORD takenMsAgo;
        bool otherDispatchedWithin; // a nested loop dispatched another message meanwhile
        bool known;
    };
    for (const Case& c : {
             Case{"a WM_TIMER just taken", WM_TIMER, 0, false, true},
             Case{"a posted message", WM_USER + 5, 0, false, false},
             Case{"a WM_TIMER taken 5 ms ago", WM_TIMER, 5, false, false},
             Case{"a WM_TIMER within which another message was dispatched", WM_TIMER, 0, true,
                  false},
         }) {
        SCOPED_TRACE(c.what);
        MSG msg{};
        msg.message = c.message;
        {
            const Dispatching dispatching(msg);
            if (c.takenMsAgo != 0)
                Sleep(c.takenMsAgo);
            if (c.otherDispatchedWithin) {
                MSG other{};
                other.message = WM_USER + 5;
                const Dispatching nested(other);
            }
            EXPECT_EQ(postedQueueSeenEmpty(), c.known);
        }
        EXPECT_FALSE(postedQueueSeenEmpty()); // the dispatch is over
    }
}

// The server closes the idle connection, and Winsock tells of it (FD_CLOSE, or first FD_READ)
// before the next tick is due. The loop hands the tick out only after that, so the tick's request,
// which takes the connection as usable without a look at the queue, goes on a new connection. (Sent
// on the closed one, it would be sent once more and succeed all the same: the order is what shows.)
TEST(PostedQueue, ACloseBeforeTheTickIsHandledBeforeTheTicksRequest) {
    ScriptedServer server;
    server.answer(reply(kOk).pause(100ms).close()); // after the fetch has handled all it had
    server.answer(reply(kOk));
    const auto driver = makeDriver();
    EXPECT_TRUE(fetch(*driver, url(server.port())).ok);
    ASSERT_TRUE(server.waitForClosedConnections(1));

    std::string order; // N: a socket's FD_READ or FD_CLOSE dispatched, T: the tick
    bool done = false, knownAtTick = false;
    HttpResult result;
    const auto timer = makeTimer(10ms, [&] {
        if (order.find('T') != std::string::npos)
            return;
        order += 'T';
        knownAtTick = postedQueueSeenEmpty();
        driver->get(url(server.port()), [&](const HttpResult& r) {
            result = r;
            done = true;
        });
    });
    timer->enable();
    // No loop runs until Winsock has posted its notification (it waits, unhandled) and the tick is
    // due.
    const auto notificationWaits = [] {
        MSG waiting;
        return PeekMessageW(&waiting, nullptr, WM_USER, 0x7fff, PM_NOREMOVE | PM_QS_POSTMESSAGE) &&
               (WSAGETSELECTEVENT(waiting.lParam) & (FD_READ | FD_CLOSE)) != 0;
    };
    const Clock::time_point posted = Clock::now() + 10s;
    while (!notificationWaits() && Clock::now() < posted)
        Sleep(5);
    ASSERT_TRUE(notificationWaits()) << "Winsock told nothing of the close";
    Sleep(20);
    const Clock::time_point end = Clock::now() + 10s;
    while (!done && Clock::now() < end) {
        MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message >= WM_USER && msg.message <= 0x7fff &&
                (WSAGETSELECTEVENT(msg.lParam) & (FD_READ | FD_CLOSE)) != 0 && order.empty())
                order += 'N';
            const Dispatching dispatching(msg);
            DispatchMessageW(&msg);
        }
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(order, "NT");
    EXPECT_TRUE(knownAtTick);
    EXPECT_TRUE(result.ok) << result.text;
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(server.requests().size(), 2u);
}

} // namespace
} // namespace orbelin::net::testing
