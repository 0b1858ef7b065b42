// The Winsock driver of the HTTP connection against a loopback server of the test's own: the
// request bytes, a reply, a kept-open connection used again, and the Winsock failure numbers.
#include "net/win32/WinHttpConnection.h"
#include "net/win32/WinSocketErrors.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orbelin::net {
namespace {

struct Winsock {
    Winsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { WSACleanup(); }
};

// Runs the thread's messages until done() or the time is up.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    return true;
}

// A listening socket on 127.0.0.1; each connection it accepts is served by `serve` on a thread
// of its own, with blocking calls.
class LoopbackServer {
public:
    using Serve = std::function<void(SOCKET)>;
    explicit LoopbackServer(Serve serve) : serve_(std::move(serve)) {
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        listen(listener_, 4);
        int len = sizeof sa;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                SOCKET s = accept(listener_, nullptr, nullptr);
                if (s == INVALID_SOCKET)
                    return;
                ++accepted;
                serve_(s);
            }
        });
    }
    ~LoopbackServer() {
        closesocket(listener_);
        thread_.join();
    }
    int port() const { return port_; }
    std::atomic<int> accepted{0};

private:
    Serve serve_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::thread thread_;
};

// Reads one request head (up to the blank line); empty when the peer closed first.
std::string ReadHead(SOCKET s) {
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (recv(s, &c, 1, 0) != 1)
            return {};
        head += c;
    }
    return head;
}

// Wine's recv() gives 0, an orderly close, on a connection the peer reset; Windows gives
// WSAECONNRESET. Where the two differ the test expects what Windows documents, and Wine's result
// only when it runs under Wine.
bool UnderWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

struct Fetch {
    std::optional<HttpResult> result;
    bool calledInsideGet = false;
};

HttpResult Get(WinHttpConnection& http, const std::string& url) {
    Fetch fetch;
    bool inside = true;
    http.get(url, [&](const HttpResult& r) {
        fetch.result = r;
        fetch.calledInsideGet = inside;
    });
    inside = false;
    EXPECT_TRUE(RunUntil([&] { return fetch.result.has_value(); }, std::chrono::seconds(15)))
        << url;
    EXPECT_FALSE(fetch.calledInsideGet) << url;
    return fetch.result.value_or(HttpResult{false, "no result"});
}

const char kReply[] = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";

TEST(WinHttpConnection, SendsTheRequestInOnePieceAndKeepsTheConnectionForTheNext) {
    Winsock winsock;
    std::vector<std::string> heads;
    std::atomic<int> served{0};
    LoopbackServer server([&](SOCKET s) {
        for (;;) {
            std::string head = ReadHead(s);
            if (head.empty())
                break;
            heads.push_back(std::move(head));
            send(s, kReply, sizeof kReply - 1, 0);
            ++served;
        }
        closesocket(s);
    });
    WinHttpConnection http;
    http.setPort(server.port());
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    for (const char* target : {"/start", "/stav?id=17&nahoru=1&doleva=0&doprava=0"}) {
        const HttpResult r = Get(http, "http://127.0.0.1" + std::string(target));
        EXPECT_TRUE(r.ok) << r.text;
        EXPECT_EQ(r.text, "hello");
    }
    ASSERT_EQ(served.load(), 2);
    EXPECT_EQ(heads[0], "GET /start HTTP/1.1\r\nContent-Type: text/html\r\nHost: " + host +
                            "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; "
                            "Indy Library)\r\n\r\n");
    EXPECT_EQ(server.accepted.load(), 1) << "the kept-open connection was not used again";
}

TEST(WinHttpConnection, FailuresCarryTheWinsockNumbers) {
    Winsock winsock;
    // A port nobody listens on: bound for a moment, then closed again.
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    int len = sizeof sa;
    getsockname(probe, reinterpret_cast<sockaddr*>(&sa), &len);
    const int closedPort = ntohs(sa.sin_port);
    closesocket(probe);

    // A server that takes the request and resets the connection.
    LoopbackServer resetting([](SOCKET s) {
        ReadHead(s);
        const linger abort{1, 0};
        setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
        closesocket(s);
    });

    struct Case {
        std::string url;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/start",
         "Socket Error # 10061\r\nConnection refused."},
        {"http://127.0.0.1:" + std::to_string(resetting.port()) + "/start",
         UnderWine() ? "Connection Closed Gracefully."
                     : "Socket Error # 10054\r\nConnection reset by peer."},
        {"http://no-such-host.invalid/start", "Socket Error # 11001\r\nHost not found."},
    };
    for (const Case& c : cases) {
        WinHttpConnection http;
        const HttpResult r = Get(http, c.url);
        EXPECT_FALSE(r.ok) << c.url;
        EXPECT_EQ(r.text, c.text) << c.url;
    }
}

TEST(WinSocketErrors, WordTheWellKnownNumbersAndKeepAnyOther) {
    EXPECT_EQ(socketErrorFromWsa(WSAECONNREFUSED), "Socket Error # 10061\r\nConnection refused.");
    EXPECT_EQ(socketErrorFromWsa(WSAETIMEDOUT), "Socket Error # 10060\r\nConnection timed out.");
    EXPECT_EQ(socketErrorFromWsa(WSAECONNRESET),
              "Socket Error # 10054\r\nConnection reset by peer.");
    EXPECT_EQ(socketErrorFromWsa(WSAHOST_NOT_FOUND), "Socket Error # 11001\r\nHost not found.");
    const std::string other = socketErrorFromWsa(WSAENETUNREACH);
    EXPECT_EQ(other.rfind("Socket Error # 10051\r\n", 0), 0u) << other;
    EXPECT_GT(other.size(), std::string("Socket Error # 10051\r\n").size()) << other;
    EXPECT_NE(other.back(), '\n') << "the system's line end is dropped";
}

} // namespace
} // namespace orbelin::net
