// Runs one request of an HttpConnection on the event loop until its done is called, and checks
// the promises around done: called once, and never from inside get().
#pragma once

#include "net/HttpConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace orbelin::net::testing {

using namespace std::chrono_literals;

struct Fetched {
    HttpResult result;
    int calls = 0;
    bool calledInsideGet = false;
    bool inGet = false;
    QPointer<QEventLoop> loop;
};

// Returns the result; a request that never ends fails the test after guard.
inline HttpResult fetch(HttpConnection& connection, const std::string& url,
                        std::chrono::milliseconds guard = 30s) {
    auto state = std::make_shared<Fetched>();
    QEventLoop loop;
    state->loop = &loop;
    state->inGet = true;
    connection.get(url, [state](const HttpResult& r) {
        ++state->calls;
        state->calledInsideGet = state->calledInsideGet || state->inGet;
        state->result = r;
        if (state->loop)
            state->loop->quit();
    });
    state->inGet = false;
    if (state->calls == 0) {
        QTimer::singleShot(guard, &loop, [&loop] { loop.exit(1); });
        loop.exec();
    }
    QCoreApplication::processEvents(); // a second call would show here
    EXPECT_EQ(state->calls, 1) << url;
    EXPECT_FALSE(state->calledInsideGet) << url;
    return state->result;
}

// Runs the event loop until cond holds; false when timeout ran out first.
inline bool spinUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 10s) {
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        if (clock.hasExpired(timeout.count()))
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

inline std::string url(std::uint16_t port, const std::string& target = "/start",
                       const std::string& host = "127.0.0.1") {
    return "http://" + host + ":" + std::to_string(port) + target;
}

} // namespace orbelin::net::testing
