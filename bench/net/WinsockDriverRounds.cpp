// The Windows half of bench/net/SocketDriverBench.cpp, run by it under Wine against its
// responder: rounds of the drivers' workload (DriverWorkload.h) on the Winsock driver and a Win32
// message loop, or on a blocking Winsock socket (the floor); or, with --round-trip, the cost of one
// round trip to the wineserver: a look at the empty message queue, as many times as the workload
// has requests, a gap before each. One line per round on standard output: ok seconds p50_us p99_us
// connections.
//
//   bench_WinsockDriver.exe --port N [--rounds R] [--gap-ms G] [--host NAME] [--floor|--round-trip]
#include "bench/net/DriverWorkload.h"
#include "game/http/HttpClient.h"
#include "net/win32/MessageWait.h"
#include "net/win32/MessageWindow.h"
#include "net/win32/PostedQueue.h"
#include "net/win32/WinsockDriver.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

namespace {

using namespace orbelin;
using Clock = std::chrono::steady_clock;

bool dispatchUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const Clock::time_point end = Clock::now() + limit;
    MSG msg;
    while (!done()) {
        if (Clock::now() >= end)
            return false;
        if (!net::takeMessage(msg))
            return false;
        TranslateMessage(&msg);
        const net::Dispatching dispatching(msg);
        DispatchMessageW(&msg);
    }
    return true;
}

// A call after a delay on the loop: SetTimer on a window of its own.
class Later {
public:
    Later()
        : window_([this](UINT msg, WPARAM id, LPARAM) -> LRESULT {
              if (msg == WM_TIMER) {
                  KillTimer(window_.handle(), id);
                  std::function<void()> call = std::move(calls_.front());
                  calls_.pop_front();
                  call();
              }
              return 0;
          }) {}
    void after(std::chrono::milliseconds delay, std::function<void()> call) {
        calls_.push_back(std::move(call));
        SetTimer(window_.handle(), ++id_, static_cast<UINT>(delay.count()), nullptr);
    }

private:
    std::deque<std::function<void()>> calls_;
    UINT_PTR id_ = 0;
    net::MessageWindow window_;
};

bench::Round driverRound(net::WinsockDriver& driver, const std::vector<std::string>& urls,
                         std::chrono::milliseconds gap, Later& later) {
    const bench::Loop loop{dispatchUntil,
                           [&later](std::chrono::milliseconds delay, std::function<void()> call) {
                               later.after(delay, std::move(call));
                           }};
    return bench::runRound(driver, urls, gap, loop);
}

// The floor: the same request bytes on a blocking socket, read until the whole reply is in.
bench::Round floorRound(SOCKET s, const std::vector<std::string>& requests) {
    bench::Round round;
    std::vector<double> us;
    char buf[4096];
    const Clock::time_point start = Clock::now();
    for (const std::string& request : requests) {
        const Clock::time_point sent = Clock::now();
        send(s, request.data(), static_cast<int>(request.size()), 0);
        std::size_t got = 0;
        while (got < bench::kReply.size()) {
            const int n = recv(s, buf, sizeof buf, 0);
            if (n <= 0) {
                round.text = "connection lost";
                return round;
            }
            got += static_cast<std::size_t>(n);
        }
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
    }
    round.ok = true;
    round.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    bench::summarize(round, std::move(us));
    return round;
}

// One PeekMessage on an empty queue: under Wine one request to the wineserver, nothing else.
bench::Round roundTripRound(int count, std::chrono::milliseconds gap) {
    bench::Round round;
    std::vector<double> us;
    MSG msg;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i) {
        if (gap.count() != 0)
            Sleep(static_cast<DWORD>(gap.count()));
        const Clock::time_point looked = Clock::now();
        PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - looked).count());
    }
    round.ok = true;
    round.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    bench::summarize(round, std::move(us));
    return round;
}

void print(const bench::Round& r) {
    std::printf("%d %.9f %.3f %.3f %d\n", r.ok ? 1 : 0, r.seconds, r.p50us, r.p99us, r.connections);
    if (!r.ok)
        std::fprintf(stderr, "bench_WinsockDriver: %s\n", r.text.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    int port = 0, rounds = 5, gapMs = 0;
    std::string host = "127.0.0.1";
    bool floor = false, roundTrip = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--port" && i + 1 < argc)
            port = std::atoi(argv[++i]);
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (a == "--gap-ms" && i + 1 < argc)
            gapMs = std::atoi(argv[++i]);
        else if (a == "--host" && i + 1 < argc)
            host = argv[++i];
        else if (a == "--floor")
            floor = true;
        else if (a == "--round-trip")
            roundTrip = true;
    }
    if (port <= 0 || port > 65535) {
        std::fprintf(stderr, "usage: bench_WinsockDriver.exe --port N [--rounds R] [--gap-ms G] "
                             "[--host NAME] [--floor|--round-trip]\n");
        return 2;
    }
    const bool paced = gapMs != 0 || host != "127.0.0.1";
    const std::vector<std::string> urls = bench::stateUrls(
        static_cast<std::uint16_t>(port), paced ? bench::kPacedRequests : bench::kRequests, host);
    if (roundTrip) {
        for (int i = 0; i < rounds; ++i)
            print(roundTripRound(static_cast<int>(urls.size()), std::chrono::milliseconds(gapMs)));
        return 0;
    }
    if (floor) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        std::vector<std::string> requests;
        http::HttpClient core;
        for (const std::string& url : urls)
            requests.push_back(core.plan(url).request);
        const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        const BOOL one = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(static_cast<u_short>(port));
        if (connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
            std::fprintf(stderr, "bench_WinsockDriver: connect failed\n");
            return 1;
        }
        for (int i = 0; i < rounds; ++i)
            print(floorRound(s, requests));
        closesocket(s);
        return 0;
    }
    net::WinsockDriver driver;
    Later later;
    for (int i = 0; i < rounds; ++i)
        print(driverRound(driver, urls, std::chrono::milliseconds(gapMs), later));
    return 0;
}
