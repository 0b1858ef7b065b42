// The socket drivers' benchmark workload, the same for every driver: state requests over one
// kept-open loopback connection to a responder that answers each with the same reply, each
// request started from the previous one's done (gap 0, as the bot's --interval 0), or a gap after
// it (as the window's ticks, where the idle connection is probed before it is used again); to
// 127.0.0.1, or to a name the resolver finds in the hosts file, looked up for every connection.
// A round measures the wall time and each request's round trip from get() to its done.
#pragma once

#include "game/http/ConnectionDriver.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orbelin::bench {

constexpr int kRequests = 2000;     // per round without a gap
constexpr int kPacedRequests = 200; // per round with a gap, or a connection per request
const std::string kBody = "0\r\n100.5 79.75\r\n0.5 -1.75\r\n92\r\n";
const std::string kReply =
    "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBody.size()) + "\r\n\r\n" + kBody;

inline std::vector<std::string> stateUrls(std::uint16_t port, int count,
                                          const std::string& host = "127.0.0.1") {
    std::vector<std::string> urls;
    for (int i = 0; i < count; ++i)
        urls.push_back("http://" + host + ":" + std::to_string(port) + "/stav?id=17&nahoru=" +
                       std::to_string(i % 2) + "&doleva=" + std::to_string(i / 2 % 2) +
                       "&doprava=" + std::to_string(i / 4 % 2));
    return urls;
}

struct Round {
    bool ok = false;
    double seconds = 0;    // wall time of the round, gaps included
    double p50us = 0;      // the median request's round trip
    double p99us = 0;      // the 99th percentile's
    int connections = 0;   // opened by the driver during the round
    std::string text = {}; // when !ok: the first unexpected result
};

inline void summarize(Round& round, std::vector<double> us) {
    if (us.empty())
        return;
    std::sort(us.begin(), us.end());
    round.p50us = us[us.size() / 2];
    round.p99us = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// The platform's event loop: runs until done() holds or the limit ran out (false then); a call
// after a delay.
struct Loop {
    std::function<bool(const std::function<bool()>& done, std::chrono::milliseconds limit)>
        runUntil;
    std::function<void(std::chrono::milliseconds delay, std::function<void()> call)> later;
};

// One round of urls.size() requests on driver.
inline Round runRound(http::ConnectionDriver& driver, const std::vector<std::string>& urls,
                      std::chrono::milliseconds gap, const Loop& loop) {
    using Clock = std::chrono::steady_clock;
    Round round;
    std::vector<double> us;
    us.reserve(urls.size());
    const int connectionsBefore = driver.connectionsOpened();
    std::size_t next = 0;
    bool over = false;
    Clock::time_point sentAt;
    std::function<void()> send;
    std::function<void(const HttpResult&)> done = [&](const HttpResult& r) {
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sentAt).count());
        if (!r.ok || r.text != kBody) {
            round.text = r.text;
            over = true;
        } else if (++next == urls.size()) {
            round.ok = true;
            over = true;
        } else if (gap.count() == 0) {
            send();
        } else {
            loop.later(gap, send);
        }
    };
    send = [&] {
        sentAt = Clock::now();
        driver.get(urls[next], done);
    };
    const Clock::time_point start = Clock::now();
    send();
    if (!loop.runUntil([&] { return over; }, std::chrono::milliseconds(120000)) && !over)
        round.text = "no reply within 120 s";
    round.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    round.connections = driver.connectionsOpened() - connectionsBefore;
    summarize(round, std::move(us));
    return round;
}

} // namespace orbelin::bench
