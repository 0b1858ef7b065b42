// The platform side of the HTTP client on Winsock 2 and the window thread: a non-blocking socket
// whose events arrive as window messages (WSAAsyncSelect), look-ups on a thread of their own
// that posts the address back, one SetTimer. It carries out what the connection says and tells
// it what happened; it decides nothing.
#include "net/win32/WinHttpConnection.h"

#include "game/http/HttpFailureTexts.h"
#include "net/win32/MessageWindow.h"
#include "net/win32/WinSocketErrors.h"

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>
#include <chrono>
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
    explicit Impl(WinHttpConnection& owner)
        : owner(owner),
          window([this](UINT msg, WPARAM w, LPARAM l) { return onMessage(msg, w, l); }) {}

    WinHttpConnection& owner;
    WinsockUser winsock;
    MessageWindow window;
    SOCKET sock = INVALID_SOCKET;
    bool connecting = false;
    bool wantWrite = false;        // a write is waiting for room: FD_WRITE means writable()
    std::uint64_t lookupToken = 0; // the look-up whose answer is awaited
    std::array<char, 16384> buffer{};
    std::function<void()> later; // run by kDeliverMessage

    LRESULT onMessage(UINT msg, WPARAM w, LPARAM l);
};

LRESULT WinHttpConnection::Impl::onMessage(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case kSocketMessage:
        if (static_cast<SOCKET>(w) == sock) // else an event of a socket closed since
            owner.onSocketEvent(WSAGETSELECTEVENT(l), WSAGETSELECTERROR(l));
        owner.pump();
        return 0;
    case kLookupMessage: {
        std::unique_ptr<LookupAnswer> answer(reinterpret_cast<LookupAnswer*>(l));
        if (answer->token == lookupToken) // else no longer awaited
            owner.onLookedUp(answer->address);
        return 0;
    }
    case kDeliverMessage: {
        std::function<void()> deliver = std::move(later);
        later = nullptr;
        if (deliver)
            deliver(); // may start the next request, or even delete the connection
        return 0;
    }
    case WM_TIMER:
        if (w == kLimitTimer) {
            KillTimer(window.handle(), kLimitTimer);
            owner.machine().timerDue(owner.now());
            owner.pump();
        }
        return 0;
    default:
        return DefWindowProcW(window.handle(), msg, w, l);
    }
}

WinHttpConnection::WinHttpConnection() : impl_(std::make_unique<Impl>(*this)) {}

WinHttpConnection::~WinHttpConnection() {
    closeSocket();
}

http::Time WinHttpConnection::now() const {
    return std::chrono::duration_cast<http::Time>(
        std::chrono::steady_clock::now().time_since_epoch());
}

std::int64_t WinHttpConnection::unixSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void WinHttpConnection::armTimer(http::Time delay) {
    SetTimer(impl_->window.handle(), kLimitTimer,
             static_cast<UINT>(std::chrono::ceil<std::chrono::milliseconds>(delay).count()),
             nullptr);
}

void WinHttpConnection::close() {
    ++impl_->lookupToken; // a late answer is dropped
    closeSocket();
}

void WinHttpConnection::deliverLater(std::function<void()> deliver) {
    impl_->later = std::move(deliver);
    PostMessageW(impl_->window.handle(), kDeliverMessage, 0, 0);
}

void WinHttpConnection::onSocketEvent(int event, int error) {
    Impl& s = *impl_;
    switch (event) {
    case FD_CONNECT:
        if (!s.connecting)
            return;
        s.connecting = false;
        if (error != 0) {
            closeSocket();
            machine().connectFailed(socketError(error), now());
        } else {
            machine().connected(now());
        }
        return;
    case FD_WRITE:
        if (s.wantWrite) {
            s.wantWrite = false;
            machine().writable(now());
        }
        return;
    case FD_READ:
        readAll();
        return;
    case FD_CLOSE:
        if (error != 0) {
            machine().failed(socketError(error), now());
            return;
        }
        readAll(); // what came before the close, and then the close itself
        if (s.sock != INVALID_SOCKET)
            machine().closedByPeer(now());
        return;
    default:
        return;
    }
}

void WinHttpConnection::lookUp(const std::string& host) {
    // getaddrinfo blocks: it runs on a thread of its own and posts its answer back.
    std::thread([hwnd = impl_->window.handle(), host, token = ++impl_->lookupToken] {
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

void WinHttpConnection::onLookedUp(const std::string& address) {
    if (address.empty())
        machine().lookupFailed(now());
    else
        machine().lookedUp(address, now());
    pump();
}

void WinHttpConnection::connectTo(const std::string& dotted, std::uint16_t port) {
    closeSocket();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (inet_pton(AF_INET, dotted.c_str(), &sa.sin_addr) != 1) {
        machine().connectFailed({false, http::hostNotFoundText()}, now());
        return;
    }
    Impl& s = *impl_;
    s.sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s.sock == INVALID_SOCKET) {
        machine().connectFailed(socketError(WSAGetLastError()), now());
        return;
    }
    const BOOL one = TRUE;
    setsockopt(s.sock, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    // Non-blocking from here on: every event comes to the window as a message.
    WSAAsyncSelect(s.sock, s.window.handle(), kSocketMessage,
                   FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE);
    s.connecting = true;
    if (connect(s.sock, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        const int err = WSAGetLastError();
        if (err != WSAEWOULDBLOCK) {
            closeSocket();
            machine().connectFailed(socketError(err), now());
        }
    } // else FD_CONNECT tells how it went
}

void WinHttpConnection::write(std::string_view bytes) {
    Impl& s = *impl_;
    std::size_t sent = 0;
    int err = 0;
    while (sent < bytes.size()) {
        const int n = send(s.sock, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        err = n == 0 ? WSAECONNRESET : WSAGetLastError();
        if (err == WSAEWOULDBLOCK)
            err = 0;
        break;
    }
    s.wantWrite = err == 0 && sent < bytes.size(); // FD_WRITE comes when there is room again
    machine().wrote(sent, now());
    if (err != 0)
        machine().failed(socketError(err), now());
}

void WinHttpConnection::readAll() {
    Impl& s = *impl_;
    while (s.sock != INVALID_SOCKET) {
        const int n = recv(s.sock, s.buffer.data(), static_cast<int>(s.buffer.size()), 0);
        if (n > 0) {
            machine().received(std::string_view(s.buffer.data(), static_cast<std::size_t>(n)),
                               now());
            if (!machine().busy() || !machine().open())
                return;
            continue;
        }
        if (n == 0)
            return; // FD_CLOSE tells of the close
        const int err = WSAGetLastError();
        if (err != WSAEWOULDBLOCK)
            machine().failed(socketError(err), now());
        return;
    }
}

bool WinHttpConnection::usable() {
    char c;
    const int n = recv(impl_->sock, &c, 1, MSG_PEEK);
    // Nothing waiting: still open. A close, an error, or bytes nobody asked for: not usable.
    return n < 0 && WSAGetLastError() == WSAEWOULDBLOCK;
}

void WinHttpConnection::closeSocket() {
    Impl& s = *impl_;
    if (s.sock != INVALID_SOCKET)
        closesocket(s.sock);
    s.sock = INVALID_SOCKET;
    s.connecting = false;
    s.wantWrite = false;
}

} // namespace orbelin::net
