// The connection's state machine under any order of events that a driver may report, at any
// times. A model of the driver checks what it is asked: at most one Finished per request and
// none after abandoning; never a Connect over an open socket, nor a Probe or Write without one;
// a timer always armed while a request is outstanding; no success without reply bytes since the
// request's start; and, once only the timer fires, every request ends by its start plus the
// look-up, connect and reply limits.
#include "game/http/Connection.h"
#include "game/http/HttpLimits.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

using namespace orbelin::http;

struct Model {
    Connection c;
    Time now{0};
    bool socket = false;         // a Connect was asked for and no Close since
    std::optional<Time> timerAt; // the armed timer
    bool outstanding = false;    // a request that may still finish
    Time startedAt{0};
    std::size_t lastWrite = 0;
    bool probeSaysOpen = false;
    bool receivedSinceStart = false; // reply bytes came after the last start

    void drain() {
        bool finished = false;
        while (std::optional<Action> a = c.nextAction()) {
            if (finished)
                __builtin_trap(); // Finished ends what an event asks for
            switch (a->kind) {
            case Action::LookUp:
                if (socket || a->host.empty())
                    __builtin_trap();
                break;
            case Action::Connect:
                if (socket || a->port == 0)
                    __builtin_trap();
                socket = true;
                break;
            case Action::Write:
                if (!socket || a->bytes.empty())
                    __builtin_trap();
                lastWrite = a->bytes.size();
                break;
            case Action::Probe: // answered at once, as the driver does
                if (!socket)
                    __builtin_trap();
                probeSaysOpen = !probeSaysOpen;
                c.probed(probeSaysOpen, now);
                break;
            case Action::ArmTimer:
                if (a->delay <= Time{0})
                    __builtin_trap();
                timerAt = now + a->delay;
                break;
            case Action::Close:
                socket = false;
                break;
            case Action::Finished:
                if (!outstanding || a->result.keepOpen != socket ||
                    (!a->result.ok && a->result.text.empty()) ||
                    (a->result.ok && !receivedSinceStart))
                    __builtin_trap();
                outstanding = false;
                finished = true;
                break;
            }
        }
        if (c.busy() != outstanding || (c.busy() && !timerAt))
            __builtin_trap(); // a request left without a timer would never end
    }

    void fireTimer() {
        if (!timerAt)
            return;
        if (*timerAt > now)
            now = *timerAt;
        timerAt.reset();
        c.timerDue(now);
    }
};

const char* const kPieces[] = {"HTTP/1.1 200 OK\r\n",
                               "Content-Length: 2\r\n\r\nok",
                               "HTTP/1.1 100 Continue\r\n\r\n",
                               "Connection: close\r\n",
                               "Transfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
                               "HTTP/1.1 404 Not Found\r\n"};

const char* const kUrls[] = {"http://127.0.0.1:8000/start", "http://localhost:8000/stav?id=1",
                             "http://example.test:8001/start", "http://127.0.0.1:99999/"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Model m;
    std::size_t i = 0;
    auto next = [&]() -> std::uint8_t { return i < size ? data[i++] : 0; };
    while (i < size) {
        const std::uint8_t op = next();
        m.now += Time{next() * 20};
        const std::uint8_t arg = next();
        switch (op % 15) {
        case 0:
            m.outstanding = true;
            m.receivedSinceStart = false;
            m.startedAt = m.now;
            m.c.start(kUrls[arg % 4], m.now, 1'700'000'000);
            break;
        case 1:
            m.outstanding = false;
            m.c.abandon(m.now);
            break;
        case 2:
            m.c.lookedUp(arg % 2 ? 0xC0000201 : orbelin::http::kLoopback, m.now); // 192.0.2.1
            break;
        case 3:
            m.c.lookupFailed(m.now);
            break;
        case 4:
            m.c.connected(m.now);
            break;
        case 5:
            m.c.connectFailed({arg % 2 == 0, "refused"}, m.now);
            break;
        case 6:
            m.c.wrote(arg % 2 ? m.lastWrite : arg % 40, m.now);
            break;
        case 7:
            m.c.writable(m.now);
            break;
        case 8:
            m.receivedSinceStart = true;
            m.c.received(kPieces[arg % 6], m.now);
            break;
        case 9: {
            const std::size_t n = std::min<std::size_t>(arg % 32, size - i);
            m.receivedSinceStart = m.receivedSinceStart || n > 0;
            m.c.received(std::string(reinterpret_cast<const char*>(data + i), n), m.now);
            i += n;
            break;
        }
        case 10:
            m.c.closedByPeer(m.now);
            break;
        case 11:
            m.c.failed({arg % 2 == 0, "reset"}, m.now);
            break;
        case 12:
            m.c.probed(arg % 2 == 0, m.now);
            break;
        default:
            m.fireTimer();
            break;
        }
        m.drain();
    }
    // Only the timer from now on: whatever came before, the request ends in time.
    const Time bound = kLookupLimit + kConnectLimit + kReplyDeadline;
    const Time end = std::max(m.now, m.startedAt + bound);
    for (int n = 0; n < 100 && m.outstanding; ++n) {
        if (m.c.busy() && m.timerAt == std::nullopt)
            __builtin_trap();
        m.fireTimer();
        m.drain();
    }
    if (m.outstanding || m.now > end)
        __builtin_trap();
    return 0;
}
