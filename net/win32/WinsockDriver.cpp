// The platform side of the HTTP client on Winsock 2 and the window thread: a non-blocking socket
// whose events arrive as window messages (WSAAsyncSelect), look-ups on the system's thread pool
// that post the address back, one SetTimer. It carries out what the connection says and tells it
// what happened; it decides nothing.
//
// Under Wine every Winsock call and every wait for a message is a round trip to the wineserver
// process, so the driver makes as few as Windows' documented behaviour allows (bench/net/README.md
// has the measurements): one recv() per FD_READ, which Winsock posts again while data remains; a
// probe that looks for a notification Winsock has posted but the loop has not handled yet, where
// a peeking recv() costs two round trips, and none at a tick just taken from the queue; look-ups
// on pool threads, where a new thread costs more than a millisecond; and while a reply is
// awaited, loops that look at the queue a moment before they sleep (MessageWait.h).
#include "net/win32/WinsockDriver.h"

#include "net/win32/MessageWait.h"
#include "net/win32/MessageWindow.h"
#include "net/win32/PostedQueue.h"
#include "net/win32/WinSocketErrors.h"

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>
#include <chrono>
#include <optional>

namespace orbelin::net {

namespace {

constexpr UINT kLookupMessage = WM_USER + 1;  // a look-up's answer (Lookup*)
constexpr UINT kDeliverMessage = WM_USER + 2; // a result known inside get(), for done
// WSAAsyncSelect's messages (wParam the socket, lParam the event): one number per socket, taken in
// turn from this range, so that an event still queued for a socket closed since is not taken for
// its successor, which Windows may give the same handle.
constexpr UINT kFirstSocketMessage = WM_USER + 16;
constexpr UINT kSocketMessages = 256;
constexpr UINT_PTR kLimitTimer = 1;

// Winsock for as long as a connection object, or a look-up of its, lives.
struct WinsockUser {
    WinsockUser() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockUser() { WSACleanup(); }
    WinsockUser(const WinsockUser&) = delete;
    WinsockUser& operator=(const WinsockUser&) = delete;
};

// One look-up on a pool thread: the name, where the answer goes, and the answer.
struct Lookup {
    WinsockUser winsock;
    HWND window = nullptr;
    std::uint64_t token = 0; // the look-up it answers
    std::string host;
    std::optional<http::IPv4Address> address; // the first IPv4 address; none found
};

// getaddrinfo() blocks: it runs on a thread of the system's pool and posts its answer back.
VOID CALLBACK lookUpOnPool(PTP_CALLBACK_INSTANCE, PVOID context) {
    std::unique_ptr<Lookup> lookup(static_cast<Lookup*>(context));
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(lookup->host.c_str(), nullptr, &hints, &found) == 0 && found)
        lookup->address =
            ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    if (found)
        freeaddrinfo(found);
    // A window destroyed meanwhile takes no message: the answer goes with the Lookup.
    if (PostMessageW(lookup->window, kLookupMessage, 0, reinterpret_cast<LPARAM>(lookup.get())))
        lookup.release();
}

http::SocketError socketError(int wsaError) {
    return {wsaError == WSAECONNRESET || wsaError == WSAECONNABORTED, socketErrorFromWsa(wsaError)};
}

} // namespace

struct WinsockDriver::Impl {
    explicit Impl(WinsockDriver& owner)
        : owner(owner),
          window([this](UINT msg, WPARAM w, LPARAM l) { return onMessage(msg, w, l); }) {}

    WinsockDriver& owner;
    WinsockUser winsock;
    MessageWindow window;
    SOCKET sock = INVALID_SOCKET;
    UINT socketMessage = kFirstSocketMessage; // the current socket's WSAAsyncSelect message
    bool connecting = false;
    bool wantWrite = false;        // a write is waiting for room: FD_WRITE means writable()
    std::uint64_t lookupToken = 0; // the look-up whose answer is awaited
    std::array<char, 16384> buffer{};
    std::function<void()> later;              // run by kDeliverMessage
    std::optional<AwaitedReply> awaitedReply; // from a request's write to its reply's first bytes

    LRESULT onMessage(UINT msg, WPARAM w, LPARAM l);
};

LRESULT WinsockDriver::Impl::onMessage(UINT msg, WPARAM w, LPARAM l) {
    if (msg >= kFirstSocketMessage && msg < kFirstSocketMessage + kSocketMessages) {
        if (msg == socketMessage && static_cast<SOCKET>(w) == sock) // else a socket closed since
            owner.onSocketEvent(WSAGETSELECTEVENT(l), WSAGETSELECTERROR(l));
        owner.pump();
        return 0;
    }
    switch (msg) {
    case kLookupMessage: {
        std::unique_ptr<Lookup> answer(reinterpret_cast<Lookup*>(l));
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
        readOnce();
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
    auto lookup = std::make_unique<Lookup>();
    lookup->window = impl_->window.handle();
    lookup->token = ++impl_->lookupToken;
    lookup->host = host;
    if (TrySubmitThreadpoolCallback(lookUpOnPool, lookup.get(), nullptr)) {
        lookup.release();
        return;
    }
    lookupFailed(); // no pool thread to be had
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
    // Non-blocking from here on: every event comes to the window as a message of this socket's.
    s.socketMessage =
        kFirstSocketMessage + (s.socketMessage - kFirstSocketMessage + 1) % kSocketMessages;
    WSAAsyncSelect(s.sock, s.window.handle(), s.socketMessage,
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
    s.awaitedReply.reset();
    if (err == 0)
        s.awaitedReply.emplace(); // the loop looks for its FD_READ a moment before it sleeps
    wrote(sent);
    if (err != 0)
        failed(socketError(err));
}

// One recv() per FD_READ: Winsock posts FD_READ again while data remains after it.
bool WinsockDriver::readOnce() {
    Impl& s = *impl_;
    const int n = recv(s.sock, s.buffer.data(), static_cast<int>(s.buffer.size()), 0);
    if (n > 0) {
        s.awaitedReply.reset();
        received(std::string_view(s.buffer.data(), static_cast<std::size_t>(n)));
        return true;
    }
    if (n < 0) {
        const int err = WSAGetLastError();
        if (err != WSAEWOULDBLOCK)
            failed(socketError(err));
    }
    return false; // 0: FD_CLOSE tells of the close
}

// At FD_CLOSE, what came before the close: FD_READ is not posted again after it.
void WinsockDriver::readAll() {
    while (impl_->sock != INVALID_SOCKET && readOnce() && readingReply()) {
    }
}

// Winsock tells of bytes and of a close on the idle connection by posting FD_READ or FD_CLOSE,
// and the connection closes the socket at either when the loop handles it. So it is usable unless
// such a notification waits in the queue; one that arrives later the connection meets as a close
// crossing its request, which it sends once more. A look at the queue alone (PM_QS_POSTMESSAGE:
// no sent message is handled meanwhile) is one round trip to the wineserver under Wine, a peeking
// recv() two; within a WM_TIMER just taken from the queue, as at the game's ticks, the loop knows
// already that no posted message waited (PostedQueue.h), and none is needed.
bool WinsockDriver::usable() {
    if (postedQueueSeenEmpty())
        return true;
    const Impl& s = *impl_;
    MSG waiting;
    if (!PeekMessageW(&waiting, s.window.handle(), s.socketMessage, s.socketMessage,
                      PM_NOREMOVE | PM_QS_POSTMESSAGE))
        return true;
    return static_cast<SOCKET>(waiting.wParam) == s.sock &&
           (WSAGETSELECTEVENT(waiting.lParam) & (FD_READ | FD_CLOSE)) == 0;
}

void WinsockDriver::closeSocket() {
    Impl& s = *impl_;
    if (s.sock != INVALID_SOCKET)
        closesocket(s.sock);
    s.sock = INVALID_SOCKET;
    s.connecting = false;
    s.wantWrite = false;
    s.awaitedReply.reset();
}

} // namespace orbelin::net
