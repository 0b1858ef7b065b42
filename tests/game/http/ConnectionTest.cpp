// The connection's decisions against a fake clock and no sockets: each case is a script of
// events at given times, and after each event the actions the connection asks for, in order.
// Actions read as: "connect 127.0.0.1:8000", "look up name", "write GET /start" (a whole
// request, by its request line) or "write 40 more", "probe", "timer 5000" (ms), "close",
// "done: <text>" or "failed: <text>". A request that carries a Cookie header reads
// "write GET /start with cookies".
#include "game/http/Connection.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace orbelin::http {
namespace {

using std::chrono::milliseconds;

enum class Ev {
    Get,           // arg: the URL
    Abandon,       //
    LookedUp,      // arg: the address, dotted
    LookupFailed,  //
    Connected,     //
    ConnectFailed, // arg: the text
    Wrote,         // arg: a count, or "all" for what the last write asked
    Writable,      //
    Received,      // arg: the bytes
    Closed,        // an orderly close by the server
    Reset,         // a reset (or broken pipe); its text is "reset"
    Error,         // any other socket error; arg: the text
    Probed,        // arg: "open" or "closed"
    Timer,         //
};

struct Step {
    std::int64_t at; // ms on the fake clock
    Ev ev;
    std::string arg;
    std::string expect; // the actions, joined by "; "
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    int connections = 1; // connectionsOpened() at the end
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const std::string kUrl = "http://127.0.0.1:8000/start";
const std::string kStav = "http://127.0.0.1:8000/stav?id=1&nahoru=0&doleva=0&doprava=0";
const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
const std::string kConnect = "connect 127.0.0.1:8000";

// The first request of a case: connected at 0, answered at 10. The timer is armed for 5000.
std::vector<Step> firstRequest() {
    return {
        {0, Ev::Get, kUrl, kConnect + "; timer 5000"},
        {0, Ev::Connected, "", "write GET /start"},
        {0, Ev::Wrote, "all", ""},
        {10, Ev::Received, kOk, "done: ok"},
    };
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string escaped(const std::string& s) {
    std::string out;
    for (char c : s)
        out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

std::string render(const Action& a) {
    switch (a.kind) {
    case Action::LookUp:
        return "look up " + a.host;
    case Action::Connect:
        return "connect " + dottedText(a.address) + ":" + std::to_string(a.port);
    case Action::Write:
        if (a.bytes.substr(0, 4) == "GET ")
            return "write " + std::string(a.bytes.substr(0, a.bytes.find(" HTTP/1.1"))) +
                   (a.bytes.find("\r\nCookie: ") != std::string_view::npos ? " with cookies" : "");
        return "write " + std::to_string(a.bytes.size()) + " more";
    case Action::Probe:
        return "probe";
    case Action::ArmTimer:
        return "timer " + std::to_string(a.delay.count());
    case Action::Close:
        return "close";
    case Action::Finished:
        return (a.result.ok ? "done: " : "failed: ") + escaped(a.result.text);
    }
    return "?";
}

class ConnectionCases : public ::testing::TestWithParam<Case> {};

TEST_P(ConnectionCases, AskForTheseActions) {
    Connection c;
    std::size_t lastWrite = 0;
    const Case& test = GetParam();
    for (std::size_t i = 0; i < test.steps.size(); ++i) {
        const Step& s = test.steps[i];
        const milliseconds now(s.at);
        switch (s.ev) {
        case Ev::Get:
            c.start(s.arg, now, 1'700'000'000);
            break;
        case Ev::Abandon:
            c.abandon(now);
            break;
        case Ev::LookedUp:
            c.lookedUp(parseIPv4(s.arg).value(), now);
            break;
        case Ev::LookupFailed:
            c.lookupFailed(now);
            break;
        case Ev::Connected:
            c.connected(now);
            break;
        case Ev::ConnectFailed:
            c.connectFailed({false, s.arg}, now);
            break;
        case Ev::Wrote:
            c.wrote(s.arg == "all" ? lastWrite : std::stoul(s.arg), now);
            break;
        case Ev::Writable:
            c.writable(now);
            break;
        case Ev::Received:
            c.received(s.arg, now);
            break;
        case Ev::Closed:
            c.closedByPeer(now);
            break;
        case Ev::Reset:
            c.failed({true, "reset"}, now);
            break;
        case Ev::Error:
            c.failed({false, s.arg}, now);
            break;
        case Ev::Probed:
            c.probed(s.arg == "open", now);
            break;
        case Ev::Timer:
            c.timerDue(now);
            break;
        }
        std::string actions;
        while (std::optional<Action> a = c.nextAction()) {
            if (a->kind == Action::Write)
                lastWrite = a->bytes.size();
            actions += (actions.empty() ? "" : "; ") + render(*a);
        }
        EXPECT_EQ(actions, s.expect) << "step " << i << " at " << s.at << " ms";
    }
    EXPECT_EQ(c.connectionsOpened(), test.connections);
}

std::vector<Case> reuseCases() {
    return {
        {"KeptOpenConnectionCarriesTheNextRequest",
         firstRequest() +
             std::vector<Step>{
                 {10, Ev::Get, kStav, "write GET /stav?id=1&nahoru=0&doleva=0&doprava=0"},
                 {10, Ev::Wrote, "all", ""},
                 {20, Ev::Received, kOk, "done: ok"},
                 // The timer of the first wait fires with nothing due.
                 {5000, Ev::Timer, "", ""},
             }},
        // Idle for a while: probed first; still open, so it carries the request.
        {"IdleConnectionIsProbedThenReused", firstRequest() +
                                                 std::vector<Step>{
                                                     {500, Ev::Get, kUrl, "probe"},
                                                     {500, Ev::Probed, "open", "write GET /start"},
                                                 }},
        {"IdleConnectionFoundClosedByTheProbeIsReplaced",
         firstRequest() +
             std::vector<Step>{
                 {500, Ev::Get, kUrl, "probe"},
                 {500, Ev::Probed, "closed", "close; " + kConnect},
                 {500, Ev::Connected, "", "write GET /start"},
             },
         2},
        // The server closes the idle connection and the driver hears of it first.
        {"IdleConnectionClosedByTheServerIsReplaced", firstRequest() +
                                                          std::vector<Step>{
                                                              {100, Ev::Closed, "", "close"},
                                                              {500, Ev::Get, kUrl, kConnect},
                                                          }},
        {"BytesNobodyAskedForEndTheIdleConnection",
         firstRequest() +
             std::vector<Step>{
                 {100, Ev::Received, "HTTP/1.1 200 OK\r\n", "close"},
             }},
        {"AnotherPortGetsANewConnection",
         firstRequest() +
             std::vector<Step>{
                 {10, Ev::Get, "http://127.0.0.1:8001/start", "close; connect 127.0.0.1:8001"},
             }},
        // "localhost" and "127.0.0.1" reach the same server but are different hosts.
        {"AnotherHostNameGetsANewConnection",
         firstRequest() +
             std::vector<Step>{
                 {10, Ev::Get, "http://localhost:8000/start", "close; " + kConnect},
             }},
        {"ConnectionCloseReplyClosesIt",
         {
             {0, Ev::Get, kUrl, kConnect + "; timer 5000"},
             {0, Ev::Connected, "", "write GET /start"},
             {0, Ev::Wrote, "all", ""},
             {10, Ev::Received, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
              "close; done: "},
             {10, Ev::Get, kUrl, kConnect},
         }},
        // A reply that ends before the request was all written: the rest of the request would go
        // out in front of the next one.
        {"ReplyBeforeTheRequestIsWrittenClosesTheConnection",
         {
             {0, Ev::Get, kUrl, kConnect + "; timer 5000"},
             {0, Ev::Connected, "", "write GET /start"},
             {0, Ev::Wrote, "10", ""},
             {10, Ev::Received, kOk, "close; done: ok"},
         }},
        {"ANameIsLookedUpThenItsAddressConnected",
         {
             {0, Ev::Get, "http://example.test:8000/start", "look up example.test; timer 5000"},
             {30, Ev::LookedUp, "192.0.2.7", "connect 192.0.2.7:8000"},
             {30, Ev::Connected, "", "write GET /start"},
         }},
        {"ANameThatIsNotFound",
         {
             {0, Ev::Get, "http://example.test:8000/start", "look up example.test; timer 5000"},
             {30, Ev::LookupFailed, "", "failed: Socket Error # 11001\\r\\nHost not found."},
         },
         0},
        {"ConnectRefused",
         {
             {0, Ev::Get, kUrl, kConnect + "; timer 5000"},
             {1, Ev::ConnectFailed, "refused", "close; failed: refused"},
         },
         0},
        {"AURLThatCannotBeSentFailsAtOnce",
         {
             {0, Ev::Get, "http://127.0.0.1:99999/start",
              "failed: Port 99999 is outside 1 to 65535"},
         },
         0},
        {"RequestWrittenInPieces",
         {
             {0, Ev::Get, kUrl, kConnect + "; timer 5000"},
             {0, Ev::Connected, "", "write GET /start"},
             {0, Ev::Wrote, "100", ""},
             {10, Ev::Writable, "", "write 46 more"},
             {10, Ev::Wrote, "all", ""},
             {20, Ev::Received, kOk, "done: ok"},
         }},
    };
}

// The request crossed the server's close of a reused connection: it is sent once more, on a
// new connection to the same address, and only once, and only before any reply byte.
std::vector<Case> resendCases() {
    const std::vector<Step> reused = firstRequest() + std::vector<Step>{
                                                          {10, Ev::Get, kUrl, "write GET /start"},
                                                          {10, Ev::Wrote, "all", ""},
                                                      };
    return {
        {"ClosedBeforeAnyReplyByteIsSentOnceMore",
         reused +
             std::vector<Step>{
                 {20, Ev::Closed, "", "close; " + kConnect},
                 {20, Ev::Connected, "", "write GET /start"},
                 {20, Ev::Wrote, "all", ""},
                 {30, Ev::Received, kOk, "done: ok"},
             },
         2},
        {"ResetBeforeAnyReplyByteIsSentOnceMore",
         reused +
             std::vector<Step>{
                 {20, Ev::Reset, "", "close; " + kConnect},
                 {20, Ev::Connected, "", "write GET /start"},
             },
         2},
        {"OnlyOnce",
         reused +
             std::vector<Step>{
                 {20, Ev::Closed, "", "close; " + kConnect},
                 {20, Ev::Connected, "", "write GET /start"},
                 {20, Ev::Wrote, "all", ""},
                 {30, Ev::Closed, "", "close; failed: Connection Closed Gracefully."},
             },
         2},
        {"NotOnceTheReplyHasBegun",
         reused +
             std::vector<Step>{
                 {20, Ev::Received, "HTTP/1.1 200", ""},
                 {30, Ev::Closed, "", "close; failed: Connection Closed Gracefully."},
             }},
        {"NotOnAFreshConnection",
         {
             {0, Ev::Get, kUrl, kConnect + "; timer 5000"},
             {0, Ev::Connected, "", "write GET /start"},
             {0, Ev::Wrote, "all", ""},
             {10, Ev::Reset, "", "close; failed: reset"},
         }},
        {"NotForOtherSocketErrors",
         reused +
             std::vector<Step>{
                 {20, Ev::Error, "unreachable", "close; failed: unreachable"},
             }},
    };
}

// Each wait has its limit; a timer that fires before the deadline (which moved on since it was
// armed) is armed again for the rest. After a timeout the connection is never reused.
std::vector<Case> timeLimitCases() {
    return {
        {"LookUpLimit",
         {
             {0, Ev::Get, "http://example.test:8000/start", "look up example.test; timer 5000"},
             {5000, Ev::Timer, "", "close; failed: Socket Error # 11001\\r\\nHost not found."},
             {5100, Ev::LookedUp, "192.0.2.7", ""}, // too late: dropped
         },
         0},
        {"ConnectLimit",
         {
             {0, Ev::Get, kUrl, kConnect + "; timer 5000"},
             {4999, Ev::Timer, "", "timer 1"},
             {5000, Ev::Timer, "",
              "close; failed: Socket Error # 10060\\r\\nConnection timed out."},
             {5001, Ev::Connected, "", ""},
         },
         0},
        // An event that comes after the deadline, before the timer that says so: too late.
        {"AnEventAfterTheDeadlineComesTooLate",
         {
             {0, Ev::Get, kUrl, kConnect + "; timer 5000"},
             {6000, Ev::Connected, "",
              "close; failed: Socket Error # 10060\\r\\nConnection timed out."},
             {6000, Ev::Timer, "", ""},
         },
         0},
        // The wait for reply data restarts at every byte.
        {"ReadWaitLimitThenAFreshConnection",
         {
             {0, Ev::Get, kUrl, kConnect + "; timer 5000"},
             {0, Ev::Connected, "", "write GET /start"},
             {0, Ev::Wrote, "all", ""},
             {3000, Ev::Received, "HTTP/1.1 200 OK\r\n", ""},
             {5000, Ev::Timer, "", "timer 3000"},
             {8000, Ev::Timer, "", "close; failed: Read Timeout"},
             {8000, Ev::Get, kUrl, kConnect + "; timer 5000"},
         },
         1},
        {"WriteWaitLimit",
         {
             {0, Ev::Get, kUrl, kConnect + "; timer 5000"},
             {0, Ev::Connected, "", "write GET /start"},
             {0, Ev::Wrote, "0", ""},
             {5000, Ev::Timer, "", "close; failed: Read Timeout"},
         }},
        // The body of a failure reply is read to be dropped, with a shorter wait.
        {"FailureBodyWaitLimit",
         {
             {0, Ev::Get, kUrl, kConnect + "; timer 5000"},
             {0, Ev::Connected, "", "write GET /start"},
             {0, Ev::Wrote, "all", ""},
             {100, Ev::Received, "HTTP/1.1 404 Not Found\r\nContent-Length: 10\r\n\r\nab",
              "timer 2000"},
             {2100, Ev::Timer, "", "close; failed: Read Timeout"},
         }},
        // However the server trickles, the whole reply ends 10 s after the request was sent.
        {"ReplyDeadlineHoldsAgainstATrickle",
         {
             {0, Ev::Get, kUrl, kConnect + "; timer 5000"},
             {0, Ev::Connected, "", "write GET /start"},
             {0, Ev::Wrote, "all", ""},
             {3000, Ev::Received, "H", ""},
             {5000, Ev::Timer, "", "timer 3000"},
             {6000, Ev::Received, "T", ""},
             {8000, Ev::Timer, "", "timer 2000"},
             {9000, Ev::Received, "T", ""},
             {10000, Ev::Timer, "", "close; failed: Read Timeout"},
         }},
        // A resend does not move the deadline: it counts from the first sending (at 10).
        {"ReplyDeadlineCountsFromTheFirstSending",
         firstRequest() +
             std::vector<Step>{
                 {10, Ev::Get, kUrl, "write GET /start"},
                 {10, Ev::Wrote, "all", ""},
                 {4000, Ev::Closed, "", "close; " + kConnect},
                 {5000, Ev::Timer, "", "timer 4000"},
                 {8000, Ev::Connected, "", "write GET /start"},
                 {8000, Ev::Wrote, "all", ""},
                 {9000, Ev::Timer, "", "timer 1010"},
                 {10010, Ev::Timer, "", "close; failed: Read Timeout"},
             },
         2},
        // ... and bounds the resend's connect too.
        {"ReplyDeadlineBoundsTheConnectOfAResend",
         firstRequest() +
             std::vector<Step>{
                 {10, Ev::Get, kUrl, "write GET /start"},
                 {10, Ev::Wrote, "10", ""},
                 {4000, Ev::Writable, "", "write 136 more"},
                 {4000, Ev::Wrote, "10", ""},
                 {5000, Ev::Timer, "", "timer 4000"},
                 {8000, Ev::Reset, "", "close; " + kConnect},
                 {9000, Ev::Timer, "", "timer 1010"},
                 {10010, Ev::Timer, "", "close; failed: Read Timeout"},
             }},
        {"ReusedConnectionTimesOutToo",
         firstRequest() +
             std::vector<Step>{
                 {10, Ev::Get, kUrl, "write GET /start"},
                 {10, Ev::Wrote, "all", ""},
                 {5000, Ev::Timer, "", "timer 10"},
                 {5010, Ev::Timer, "", "close; failed: Read Timeout"},
                 {5010, Ev::Get, kUrl, kConnect + "; timer 5000"},
             },
         1},
    };
}

// Abandoning gives up the request silently (no Finished); the socket of a request under way is
// closed, an idle kept-open one stays.
std::vector<Case> abandonCases() {
    return {
        {"WhileLookingUp",
         {
             {0, Ev::Get, "http://example.test:8000/start", "look up example.test; timer 5000"},
             {10, Ev::Abandon, "", "close"},
             {20, Ev::LookedUp, "192.0.2.7", ""},
             {5000, Ev::Timer, "", ""},
         },
         0},
        {"WhileConnecting",
         {
             {0, Ev::Get, kUrl, kConnect + "; timer 5000"},
             {10, Ev::Abandon, "", "close"},
             {20, Ev::Connected, "", ""},
             {5000, Ev::Timer, "", ""},
         },
         0},
        {"WhileReading",
         {
             {0, Ev::Get, kUrl, kConnect + "; timer 5000"},
             {0, Ev::Connected, "", "write GET /start"},
             {0, Ev::Wrote, "all", ""},
             {10, Ev::Abandon, "", "close"},
             {20, Ev::Received, kOk, ""},
             {30, Ev::Get, kUrl, kConnect},
         },
         1},
        {"WhileIdleKeepsTheConnection", firstRequest() +
                                            std::vector<Step>{
                                                {10, Ev::Abandon, "", ""},
                                                {10, Ev::Get, kUrl, "write GET /start"},
                                            }},
        // A new request while one is outstanding gives the old one up the same way.
        {"ByTheNextRequest",
         {
             {0, Ev::Get, kUrl, kConnect + "; timer 5000"},
             {0, Ev::Connected, "", "write GET /start"},
             {0, Ev::Wrote, "all", ""},
             {10, Ev::Get, kStav, "close; " + kConnect},
         },
         1},
    };
}

// A reply that sets a cookie, and the server's refusal of a head that large.
const std::string kOkWithCookie =
    "HTTP/1.1 200 OK\r\nSet-Cookie: big=1\r\nContent-Length: 2\r\n\r\nok";
const std::string k431 = "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\n"
                         "Connection: close\r\n\r\n";
const std::string k431KeptOpen =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\n\r\n";
const std::string kStavWithCookies =
    "write GET /stav?id=1&nahoru=0&doleva=0&doprava=0 with cookies";
const std::string kStavWithout = "write GET /stav?id=1&nahoru=0&doleva=0&doprava=0";

std::vector<Case> tooLargeCases() {
    const std::vector<Step> cookieSet = {
        {0, Ev::Get, kUrl, kConnect + "; timer 5000"},
        {0, Ev::Connected, "", "write GET /start"},
        {0, Ev::Wrote, "all", ""},
        {10, Ev::Received, kOkWithCookie, "done: ok"},
        {10, Ev::Get, kStav, kStavWithCookies},
        {10, Ev::Wrote, "all", ""},
    };
    return {
        // The cookies go, and the same request is sent again without them on a new connection.
        {"DropsTheHostsCookiesAndTriesAgain",
         cookieSet +
             std::vector<Step>{
                 {20, Ev::Received, k431, "close; " + kConnect},
                 {20, Ev::Connected, "", kStavWithout},
                 {20, Ev::Wrote, "all", ""},
                 {30, Ev::Received, kOk, "done: ok"},
                 {30, Ev::Get, kStav, kStavWithout},
             },
         2},
        {"OnTheSameConnectionWhenItStaysOpen",
         cookieSet +
             std::vector<Step>{
                 {20, Ev::Received, k431KeptOpen, kStavWithout},
                 {20, Ev::Wrote, "all", ""},
                 {30, Ev::Received, kOk, "done: ok"},
             }},
        {"ASecondOneInARowFails",
         cookieSet +
             std::vector<Step>{
                 {20, Ev::Received, k431, "close; " + kConnect},
                 {20, Ev::Connected, "", kStavWithout},
                 {20, Ev::Wrote, "all", ""},
                 {30, Ev::Received, k431,
                  "close; failed: HTTP/1.1 431 Request Header Fields Too Large"},
             },
         2},
        // A server that resets the connection after its refusal (the rest of the request
        // unread) refused it all the same.
        {"AlsoWhenTheServerResetsAfterIt",
         cookieSet +
             std::vector<Step>{
                 {20, Ev::Received,
                  "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 9\r\n"
                  "\r\n",
                  "timer 2000"},
                 {20, Ev::Reset, "", "close; " + kConnect},
                 {20, Ev::Connected, "", kStavWithout},
             },
         2},
        // Without cookies there is nothing to drop: the 431 is an ordinary failure.
        {"WithoutCookiesItFailsAtOnce",
         firstRequest() +
             std::vector<Step>{
                 {10, Ev::Get, kStav, kStavWithout},
                 {10, Ev::Wrote, "all", ""},
                 {20, Ev::Received, k431,
                  "close; failed: HTTP/1.1 431 Request Header Fields Too Large"},
             }},
    };
}

auto caseName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Reuse, ConnectionCases, ::testing::ValuesIn(reuseCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Resend, ConnectionCases, ::testing::ValuesIn(resendCases()), caseName);
INSTANTIATE_TEST_SUITE_P(TimeLimits, ConnectionCases, ::testing::ValuesIn(timeLimitCases()),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Abandon, ConnectionCases, ::testing::ValuesIn(abandonCases()), caseName);
INSTANTIATE_TEST_SUITE_P(TooLarge, ConnectionCases, ::testing::ValuesIn(tooLargeCases()), caseName);

} // namespace
} // namespace orbelin::http
