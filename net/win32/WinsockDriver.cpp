// The platform side of the HTTP client on Winsock 2 and the window thread: a
// non-blocking socket whose events arrive as window messages (WSAAsyncSelect),
// look-ups on a thread of their own that posts the address back, one SetTimer.
// It carries out what the connection says and tells it what happened; it
// decides nothing.
#include "net/win32/WinsockDriver.h"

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

// What the look-up thread hands back: the look-up it answers and the first IPv4
// address.
struct LookupAnswer {
    std::uint64_t token = 0;
    std::optional<http::IPv4Address> address; // none found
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

struct WinsockDriver::Impl {
    explicit Impl(WinsockDriver& owner)
        : owner(owner),
          window([this](UINT msg, WPARAM w, LPARAM l) { return onMessage(msg, w, l); }) {}

    WinsockDriver& owner;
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

LRESULT WinsockDriver::Impl::onMessage(UINT msg, WPARAM w, LPARAM l) {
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
            owner.timerDue();
            owner.pump();
        }
        return 0;
    default:
        return DefWindowProcW(window.handle(), msg, w, l);
    }
}

WinsockDriver::WinsockDriver() : impl_(std::make_unique<Impl>(*this)) {}

WinsockDriver::~WinsockDriver() {
    closeSocket();
}

http::ClockReading WinsockDriver::monotonicClock() const {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return {count.QuadPart, frequency.QuadPart};
}

http::ClockReading WinsockDriver::wallClock() const {
    // 100 ns units since 1601; 1970 came 11644473600 s later.
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    const std::int64_t since1601 = static_cast<std::int64_t>(
        static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime);
    return {since1601 - 116'444'736'000'000'000, 10'000'000};
}

void WinsockDriver::armTimer(http::Time delay) {
    SetTimer(impl_->window.handle(), kLimitTimer,
             static_cast<UINT>(std::chrono::ceil<std::chrono::milliseconds>(delay).count()),
             nullptr);
}

void WinsockDriver::close() {
    ++impl_->lookupToken; // a late answer is dropped
    closeSocket();
}

void WinsockDriver::deliverLater(std::function<void()> deliver) {
    impl_->later = std::move(deliver);
    PostMessageW(impl_->window.handle(), kDeliverMessage, 0, 0);
}

void WinsockDriver::onSocketEvent(int event, int error) {
    Impl& s = *impl_;
    switch (event) {
    case FD_CONNECT:
        if (!s.connecting)
            return;
        s.connecting = false;
        if (error != 0) {
            closeSocket();
            connectFailed(socketError(error));
        } else {
            connected();
        }
        return;
    case FD_WRITE:
        if (s.wantWrite) {
            s.wantWrite = false;
            writable();
        }
        return;
    case FD_READ:
        readAll();
        return;
    case FD_CLOSE:
        if (error != 0) {
            failed(socketError(error));
            return;
        }
        readAll(); // what came before the close, and then the close itself
        if (s.sock != INVALID_SOCKET)
            closedByPeer();
        return;
    default:
        return;
    }
}

void WinsockDriver::lookUp(const std::string& host) {
    // getaddrinfo blocks: it runs on a thread of its own and posts its answer
    // back.
    std::thread([hwnd = impl_->window.handle(), host, token = ++impl_->lookupToken] {
        auto answer = std::make_unique<LookupAnswer>();
        answer->token = token;
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found)
            answer->address =
                ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
        if (found)
            freeaddrinfo(found);
        if (PostMessageW(hwnd, kLookupMessage, 0, reinterpret_cast<LPARAM>(answer.get())))
            answer.release();
    }).detach();
}

void WinsockDriver::onLookedUp(std::optional<http::IPv4Address> address) {
    if (address)
        lookedUp(*address);
    else
        lookupFailed();
    pump();
}

void WinsockDriver::connectTo(http::IPv4Address address, std::uint16_t port) {
    closeSocket();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    Impl& s = *impl_;
    s.sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s.sock == INVALID_SOCKET) {
        connectFailed(socketError(WSAGetLastError()));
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
            connectFailed(socketError(err));
        }
    } // else FD_CONNECT tells how it went
}

void WinsockDriver::write(std::string_view bytes) {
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
    wrote(sent);
    if (err != 0)
        failed(socketError(err));
}

void WinsockDriver::readAll() {
    Impl& s = *impl_;
    while (s.sock != INVALID_SOCKET) {
        const int n = recv(s.sock, s.buffer.data(), static_cast<int>(s.buffer.size()), 0);
        if (n > 0) {
            received(std::string_view(s.buffer.data(), static_cast<std::size_t>(n)));
            if (!readingReply())
                return;
            continue;
        }
        if (n == 0)
            return; // FD_CLOSE tells of the close
        const int err = WSAGetLastError();
        if (err != WSAEWOULDBLOCK)
            failed(socketError(err));
        return;
    }
}

bool WinsockDriver::usable() {
    char c;
    const int n = recv(impl_->sock, &c, 1, MSG_PEEK);
    // Nothing waiting: still open. A close, an error, or bytes nobody asked for:
    // not usable.
    return n < 0 && WSAGetLastError() == WSAEWOULDBLOCK;
}

void WinsockDriver::closeSocket() {
    Impl& s = *impl_;
    if (s.sock != INVALID_SOCKET)
        closesocket(s.sock);
    s.sock = INVALID_SOCKET;
    s.connecting = false;
    s.wantWrite = false;
}

} // namespace orbelin::net
