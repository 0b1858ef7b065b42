// The driver of http::Connection on Winsock 2 and the window thread: a non-blocking socket whose
// events arrive as window messages (WSAAsyncSelect), look-ups on a thread of their own that posts
// the address back, one SetTimer. It carries out what the connection says and tells it what
// happened; it decides nothing.
#include "net/win32/WinHttpConnection.h"

#include "game/http/Connection.h"
#include "game/http/HttpFailureTexts.h"
#include "net/win32/MessageWindow.h"
#include "net/win32/WinSocketErrors.h"

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>
#include <chrono>
#include <optional>
#include <thread>

namespace orbelin::net {

namespace {

constexpr UINT kSocketMessage = WM_USER + 1;  // WSAAsyncSelect: wParam socket, lParam event
constexpr UINT kLookupMessage = WM_USER + 2;  // a look-up's answer (LookupAnswer*)
constexpr UINT kDeliverMessage = WM_USER + 3; // a result known inside get(), for done
constexpr UINT_PTR kLimitTimer = 1;

// What the look-up thread hands back: the look-up it answers and the first IPv4 address.
struct LookupAnswer {
    std::uint64_t token = 0;
    std::string address; // dotted; empty when none was found
};

http::Time now() {
    return std::chrono::duration_cast<http::Time>(
        std::chrono::steady_clock::now().time_since_epoch());
}

std::int64_t unixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

http::SocketError socketError(int wsaError) {
    return {wsaError == WSAECONNRESET || wsaError == WSAECONNABORTED, socketErrorFromWsa(wsaError)};
}

// Winsock for as long as a connection object lives.
struct WinsockUser {
    WinsockUser() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockUser() { WSACleanup(); }
};

} // namespace

struct WinHttpConnection::Impl {
    Impl() : window([this](UINT msg, WPARAM w, LPARAM l) { return onMessage(msg, w, l); }) {}
    ~Impl() { closeSocket(); }

    WinsockUser winsock;
    http::Connection machine;
    MessageWindow window;
    SOCKET sock = INVALID_SOCKET;
    bool connecting = false;
    bool wantWrite = false;        // a write is waiting for room: FD_WRITE means writable()
    std::uint64_t lookupToken = 0; // the look-up whose answer is awaited
    std::array<char, 16384> buffer{};
    std::string server;

    Done done;
    std::uint64_t seq = 0; // numbers requests, so that a late delivery for an old one is dropped
    bool inGet = false;
    bool pumping = false;
    std::optional<HttpResult> finished; // to hand to done once the actions are carried out
    std::optional<std::pair<std::uint64_t, HttpResult>> queued; // delivered by kDeliverMessage

    LRESULT onMessage(UINT msg, WPARAM w, LPARAM l);
    void onSocketEvent(int event, int error);
    void pump();
    void perform(const http::Action& a);
    void lookUp(const std::string& host);
    void connectTo(const std::string& dotted, std::uint16_t port);
    void write(std::string_view bytes);
    void readAll();
    bool usable();
    void deliver();
    void closeSocket();
};

LRESULT WinHttpConnection::Impl::onMessage(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case kSocketMessage:
        if (static_cast<SOCKET>(w) == sock) // else an event of a socket closed since
            onSocketEvent(WSAGETSELECTEVENT(l), WSAGETSELECTERROR(l));
        pump();
        return 0;
    case kLookupMessage: {
        std::unique_ptr<LookupAnswer> answer(reinterpret_cast<LookupAnswer*>(l));
        if (answer->token != lookupToken)
            return 0; // no longer awaited
        if (answer->address.empty())
            machine.lookupFailed(now());
        else
            machine.lookedUp(answer->address, now());
        pump();
        return 0;
    }
    case kDeliverMessage:
        if (queued && queued->first == seq) {
            HttpResult result = std::move(queued->second);
            queued.reset();
            Done d = std::move(done);
            done = nullptr;
            if (d)
                d(result); // may start the next request, or even delete the connection
        }
        return 0;
    case WM_TIMER:
        if (w == kLimitTimer) {
            KillTimer(window.handle(), kLimitTimer);
            machine.timerDue(now());
            pump();
        }
        return 0;
    default:
        return DefWindowProcW(window.handle(), msg, w, l);
    }
}

void WinHttpConnection::Impl::onSocketEvent(int event, int error) {
    switch (event) {
    case FD_CONNECT:
        if (!connecting)
            return;
        connecting = false;
        if (error != 0) {
            closeSocket();
            machine.connectFailed(socketError(error), now());
        } else {
            machine.connected(now());
        }
        return;
    case FD_WRITE:
        if (wantWrite) {
            wantWrite = false;
            machine.writable(now());
        }
        return;
    case FD_READ:
        readAll();
        return;
    case FD_CLOSE:
        if (error != 0) {
            machine.failed(socketError(error), now());
            return;
        }
        readAll(); // what came before the close, and then the close itself
        if (sock != INVALID_SOCKET)
            machine.closedByPeer(now());
        return;
    default:
        return;
    }
}

// Carries out the actions until there are none; events that happen meanwhile add to them. The
// caller's done comes last, since it may start the next request or delete the connection.
void WinHttpConnection::Impl::pump() {
    if (pumping)
        return;
    pumping = true;
    while (std::optional<http::Action> a = machine.nextAction())
        perform(*a);
    pumping = false;
    if (finished)
        deliver();
}

void WinHttpConnection::Impl::perform(const http::Action& a) {
    switch (a.kind) {
    case http::Action::LookUp:
        lookUp(a.host);
        return;
    case http::Action::Connect:
        connectTo(a.host, a.port);
        return;
    case http::Action::Write:
        write(a.bytes);
        return;
    case http::Action::Probe:
        machine.probed(usable(), now());
        return;
    case http::Action::ArmTimer:
        SetTimer(window.handle(), kLimitTimer,
                 static_cast<UINT>(std::chrono::ceil<std::chrono::milliseconds>(a.delay).count()),
                 nullptr);
        return;
    case http::Action::Close:
        ++lookupToken; // a late answer is dropped
        closeSocket();
        return;
    case http::Action::Finished:
        finished = HttpResult{a.result.ok, a.result.text};
        return;
    }
}

void WinHttpConnection::Impl::lookUp(const std::string& host) {
    // getaddrinfo blocks: it runs on a thread of its own and posts its answer back.
    std::thread([hwnd = window.handle(), host, token = ++lookupToken] {
        auto answer = std::make_unique<LookupAnswer>();
        answer->token = token;
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found) {
            char dotted[INET_ADDRSTRLEN] = {};
            const auto* sa = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
            if (inet_ntop(AF_INET, &sa->sin_addr, dotted, sizeof dotted))
                answer->address = dotted;
        }
        if (found)
            freeaddrinfo(found);
        if (PostMessageW(hwnd, kLookupMessage, 0, reinterpret_cast<LPARAM>(answer.get())))
            answer.release();
    }).detach();
}

void WinHttpConnection::Impl::connectTo(const std::string& dotted, std::uint16_t port) {
    closeSocket();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (inet_pton(AF_INET, dotted.c_str(), &sa.sin_addr) != 1) {
        machine.connectFailed({false, http::hostNotFoundText()}, now());
        return;
    }
    sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (sock == INVALID_SOCKET) {
        machine.connectFailed(socketError(WSAGetLastError()), now());
        return;
    }
    const BOOL one = TRUE;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    // Non-blocking from here on: every event comes to the window as a message.
    WSAAsyncSelect(sock, window.handle(), kSocketMessage,
                   FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE);
    connecting = true;
    if (connect(sock, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        const int err = WSAGetLastError();
        if (err != WSAEWOULDBLOCK) {
            closeSocket();
            machine.connectFailed(socketError(err), now());
        }
    } // else FD_CONNECT tells how it went
}

void WinHttpConnection::Impl::write(std::string_view bytes) {
    std::size_t sent = 0;
    int err = 0;
    while (sent < bytes.size()) {
        const int n = send(sock, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        err = n == 0 ? WSAECONNRESET : WSAGetLastError();
        if (err == WSAEWOULDBLOCK)
            err = 0;
        break;
    }
    wantWrite = err == 0 && sent < bytes.size(); // FD_WRITE comes when there is room again
    machine.wrote(sent, now());
    if (err != 0)
        machine.failed(socketError(err), now());
}

void WinHttpConnection::Impl::readAll() {
    while (sock != INVALID_SOCKET) {
        const int n = recv(sock, buffer.data(), static_cast<int>(buffer.size()), 0);
        if (n > 0) {
            machine.received(std::string_view(buffer.data(), static_cast<std::size_t>(n)), now());
            if (!machine.busy() || !machine.open())
                return;
            continue;
        }
        if (n == 0)
            return; // FD_CLOSE tells of the close
        const int err = WSAGetLastError();
        if (err != WSAEWOULDBLOCK)
            machine.failed(socketError(err), now());
        return;
    }
}

bool WinHttpConnection::Impl::usable() {
    char c;
    const int n = recv(sock, &c, 1, MSG_PEEK);
    // Nothing waiting: still open. A close, an error, or bytes nobody asked for: not usable.
    return n < 0 && WSAGetLastError() == WSAEWOULDBLOCK;
}

void WinHttpConnection::Impl::deliver() {
    HttpResult result = std::move(*finished);
    finished.reset();
    if (inGet) {
        // Never from inside get(): the caller hears of it from the message loop.
        queued.emplace(seq, std::move(result));
        PostMessageW(window.handle(), kDeliverMessage, 0, 0);
        return;
    }
    Done d = std::move(done);
    done = nullptr;
    if (d)
        d(result); // may start the next request, or even delete the connection
}

void WinHttpConnection::Impl::closeSocket() {
    if (sock != INVALID_SOCKET)
        closesocket(sock);
    sock = INVALID_SOCKET;
    connecting = false;
    wantWrite = false;
}

WinHttpConnection::WinHttpConnection() : impl_(std::make_unique<Impl>()) {}

WinHttpConnection::~WinHttpConnection() = default;

void WinHttpConnection::setPort(std::int32_t port) {
    impl_->machine.setPort(port);
}

void WinHttpConnection::get(const std::string& url, Done done) {
    Impl& d = *impl_;
    ++d.seq; // also cancels a result queued for delivery
    d.done = std::move(done);
    d.inGet = true;
    d.machine.start(url, now(), unixSeconds());
    d.pump();
    d.inGet = false;
}

void WinHttpConnection::abandon() {
    Impl& d = *impl_;
    ++d.seq;
    d.done = nullptr;
    d.machine.abandon(now());
    d.pump();
}

} // namespace orbelin::net
