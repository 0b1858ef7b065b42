// 2000 state requests over one kept-open loopback connection, three ways in one run: through
// the socket layer and the protocol core; a blocking-socket ping-pong of the same bytes (the
// floor); and curl fetching the same URLs in one invocation. per_request is the time per
// request (wall clock).
#include "game/http/HttpClient.h"
#include "net/HttpConnection.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRequests = 2000;
const std::string kBody = "0\r\n100.5 79.75\r\n0.5 -1.75\r\n92\r\n";
const std::string kReply =
    "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBody.size()) + "\r\n\r\n" + kBody;

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    return sa;
}

void noDelay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// The minimal responder: one thread, blocking sockets, one connection at a time; answers every
// request (up to its empty line) with the same reply in one write.
class Responder {
public:
    Responder() {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa = loopback(0);
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        ::listen(listenFd_, 8);
        thread_ = std::thread([this] { run(); });
    }
    ~Responder() {
        stop_ = true;
        ::shutdown(listenFd_, SHUT_RDWR);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0); // wakes accept() where shutdown does not
        sockaddr_in sa = loopback(port_);
        ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::close(fd);
        thread_.join();
        ::close(listenFd_);
    }
    std::uint16_t port() const { return port_; }
    int connections() const { return connections_; }

private:
    void run() {
        while (!stop_) {
            const int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd < 0 || stop_) {
                if (fd >= 0)
                    ::close(fd);
                return;
            }
            ++connections_;
            noDelay(fd);
            std::string in;
            char buf[4096];
            for (;;) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                in.append(buf, static_cast<std::size_t>(n));
                std::size_t end;
                while ((end = in.find("\r\n\r\n")) != std::string::npos) {
                    in.erase(0, end + 4);
                    ::send(fd, kReply.data(), kReply.size(), MSG_NOSIGNAL);
                }
            }
            ::close(fd);
        }
    }

    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

std::vector<std::string> stateUrls(std::uint16_t port) {
    std::vector<std::string> urls;
    for (int i = 0; i < kRequests; ++i)
        urls.push_back("http://127.0.0.1:" + std::to_string(port) + "/stav?id=17&nahoru=" +
                       std::to_string(i % 2) + "&doleva=" + std::to_string(i / 2 % 2) +
                       "&doprava=" + std::to_string(i / 4 % 2));
    return urls;
}

// per_request: wall time per request. connections: TCP connections the responder took per run
// of 2000 requests (the floor and the client keep theirs across runs, so theirs is below 1).
void report(benchmark::State& state, const Responder& responder) {
    state.counters["per_request"] = benchmark::Counter(
        kRequests, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["connections"] =
        static_cast<double>(responder.connections()) / static_cast<double>(state.iterations());
}

// The floor: the same request bytes, a blocking socket, read until the whole reply is in.
void BM_BlockingPingPong(benchmark::State& state) {
    Responder responder;
    std::vector<std::string> requests;
    orbelin::http::HttpClient core;
    for (const std::string& url : stateUrls(responder.port()))
        requests.push_back(core.plan(url).request);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    noDelay(fd);
    sockaddr_in sa = loopback(responder.port());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    char buf[4096];
    for (auto _ : state) {
        for (const std::string& request : requests) {
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            std::size_t got = 0;
            while (got < kReply.size()) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    state.SkipWithError("connection lost");
                    ::close(fd);
                    return;
                }
                got += static_cast<std::size_t>(n);
            }
        }
    }
    ::close(fd);
    report(state, responder);
}

// The client: HttpConnection on the event loop, each request started from the previous one's
// done, as the game's ticks would if they came back to back.
void BM_HttpConnection(benchmark::State& state) {
    Responder responder;
    const std::vector<std::string> urls = stateUrls(responder.port());
    orbelin::net::HttpConnection connection;
    for (auto _ : state) {
        QEventLoop loop;
        int next = 0;
        bool failed = false;
        std::function<void(const orbelin::HttpResult&)> done = [&](const orbelin::HttpResult& r) {
            if (!r.ok || r.text != kBody) {
                failed = true;
                loop.quit();
            } else if (++next < kRequests) {
                connection.get(urls[next], done);
            } else {
                loop.quit();
            }
        };
        connection.get(urls[0], done);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        if (failed || next < kRequests) {
            state.SkipWithError("a request failed");
            return;
        }
    }
    report(state, responder);
}

// curl fetching the same 2000 URLs in one invocation (it keeps the connection open).
void BM_Curl(benchmark::State& state) {
    const QString curl = QStandardPaths::findExecutable("curl");
    if (curl.isEmpty()) {
        state.SkipWithError("curl is not installed");
        return;
    }
    Responder responder;
    QTemporaryFile config;
    if (!config.open()) {
        state.SkipWithError("no temporary file");
        return;
    }
    for (const std::string& url : stateUrls(responder.port()))
        config.write(("url = \"" + url + "\"\noutput = \"/dev/null\"\n").c_str());
    config.flush();
    for (auto _ : state) {
        QProcess process;
        process.start(curl, {"-s", "-K", config.fileName()});
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    report(state, responder);
}

BENCHMARK(BM_BlockingPingPong)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_HttpConnection)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Curl)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
