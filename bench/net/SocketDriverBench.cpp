// The socket drivers side by side in one run, on the same workload (DriverWorkload.h: state
// requests over one kept-open loopback connection) against the same responder, a thread of this
// program: the POSIX driver on the Qt event loop, and the Winsock driver on a Win32 message loop
// under Wine (build-win/bench_WinsockDriver.exe, started through scripts/wine-run.sh; the rows
// are skipped when the Windows build is not there). Each with its floor, a blocking socket
// ping-pong of the same bytes, and curl for comparison. gap:0 starts each request from the
// previous one's done; gap:5 waits 5 ms between them, so that the idle connection is probed
// before it is used again, as at the window's ticks. named:1 asks for a name of this machine from
// /etc/hosts of a responder that closes the connection after each reply ("Connection: close"),
// as an HTTP/1.0 server does: every request is looked up and connected anew.
//
// Counters: p50_us and p99_us, the round trip of one request from get() to its done;
// per_request, the wall time per request (gaps included); connections, TCP connections opened
// per round; server_round_trips, under Wine, the requests the wineserver served per request of
// the workload (WineserverReads.h). The Windows build's folder is ORBELIN_WINDOWS_BUILD
// (environment), else build-win/ beside build/. With ORBELIN_WINDOWS_BASELINE=DIR, the Winsock rows
// run a second time, named BM_BaselineWinsockDriverUnderWine, with the bench_WinsockDriver.exe and
// prefix of that folder: an earlier driver side by side with this one.
#include "bench/net/DriverWorkload.h"
#include "bench/net/WineserverReads.h"
#include "game/http/HttpClient.h"
#include "net/PosixSocketDriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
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
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace orbelin;
using bench::kReply;
const std::string kClosingReply = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                                  std::to_string(bench::kBody.size()) + "\r\n\r\n" + bench::kBody;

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
// request (up to its empty line) with the same reply in one write; when closeEach, the reply
// says "Connection: close" and the connection is closed after it.
class Responder {
public:
    explicit Responder(bool closeEach) : closeEach_(closeEach) {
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

private:
    void run() {
        while (!stop_) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0 || stop_) {
                if (fd >= 0)
                    ::close(fd);
                return;
            }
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
                    const std::string& reply = closeEach_ ? kClosingReply : kReply;
                    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
                }
                if (closeEach_)
                    break;
            }
            ::close(fd);
        }
    }

    bool closeEach_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

Responder& responder() {
    static Responder r(false);
    return r;
}

Responder& closingResponder() {
    static Responder r(true);
    return r;
}

// A name other than localhost for 127.0.0.1 in /etc/hosts, or "".
std::string loopbackName() {
    std::ifstream hosts("/etc/hosts");
    std::string line;
    while (std::getline(hosts, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string address, name;
        if (words >> address && address == "127.0.0.1")
            while (words >> name)
                if (name != "localhost")
                    return name;
    }
    return {};
}

// The workload of a row: gap (ms) and named (0 or 1) from its arguments.
struct Workload {
    std::int64_t gapMs = 0;
    bool named = false;
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;
    int requests = 0;
};

bool workload(benchmark::State& state, Workload& w) {
    w.gapMs = state.range(0);
    w.named = state.range(1) != 0;
    w.port = w.named ? closingResponder().port() : responder().port();
    w.requests = w.gapMs != 0 || w.named ? bench::kPacedRequests : bench::kRequests;
    if (w.named) {
        w.host = loopbackName();
        if (w.host.empty()) {
            state.SkipWithError("no name other than localhost for 127.0.0.1 in /etc/hosts");
            return false;
        }
    }
    return true;
}

// The rounds of a row, reported when the row is done.
class Rows {
public:
    void add(const bench::Round& r, int requests) {
        p50_.push_back(r.p50us);
        p99_.push_back(r.p99us);
        seconds_ += r.seconds;
        requests_ += requests;
        connections_ += r.connections;
        ++rounds_;
    }
    void report(benchmark::State& state) const {
        if (rounds_ == 0)
            return;
        state.counters["p50_us"] = median(p50_);
        state.counters["p99_us"] = median(p99_);
        state.counters["per_request_us"] = seconds_ * 1e6 / requests_;
        state.counters["connections"] = static_cast<double>(connections_) / rounds_;
    }

private:
    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    std::vector<double> p50_, p99_;
    double seconds_ = 0;
    long requests_ = 0;
    int connections_ = 0;
    int rounds_ = 0;
};

// The native floor: the same request bytes on a blocking socket, read until the whole reply is
// in.
void BM_BlockingPingPong(benchmark::State& state) {
    std::vector<std::string> requests;
    http::HttpClient core;
    for (const std::string& url : bench::stateUrls(responder().port(), bench::kRequests))
        requests.push_back(core.plan(url).request);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    noDelay(fd);
    sockaddr_in sa = loopback(responder().port());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    Rows rows;
    char buf[4096];
    for (auto _ : state) {
        bench::Round round;
        std::vector<double> us;
        QElapsedTimer wall;
        wall.start();
        for (const std::string& request : requests) {
            QElapsedTimer one;
            one.start();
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
            us.push_back(static_cast<double>(one.nsecsElapsed()) / 1000);
        }
        round.seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        bench::summarize(round, std::move(us));
        rows.add(round, bench::kRequests);
    }
    ::close(fd);
    rows.report(state);
}

// The POSIX driver on the Qt event loop.
void BM_PosixSocketDriver(benchmark::State& state) {
    Workload w;
    if (!workload(state, w)) {
        for (auto _ : state) {
        }
        return;
    }
    const std::vector<std::string> urls = bench::stateUrls(w.port, w.requests, w.host);
    net::PosixSocketDriver driver;
    const bench::Loop loop{
        [](const std::function<bool()>& done, std::chrono::milliseconds limit) {
            QElapsedTimer clock;
            clock.start();
            QTimer heartbeat; // wakes the wait below, so that the limit is looked at
            heartbeat.start(100);
            while (!done() && !clock.hasExpired(limit.count()))
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            return done();
        },
        [](std::chrono::milliseconds delay, std::function<void()> call) {
            QTimer::singleShot(delay, Qt::PreciseTimer, std::move(call));
        }};
    Rows rows;
    for (auto _ : state) {
        const bench::Round round =
            bench::runRound(driver, urls, std::chrono::milliseconds(w.gapMs), loop);
        if (!round.ok) {
            state.SkipWithError(("a request failed: " + round.text).c_str());
            return;
        }
        rows.add(round, static_cast<int>(urls.size()));
    }
    rows.report(state);
}

QString windowsBuild() {
    if (const char* dir = std::getenv("ORBELIN_WINDOWS_BUILD"))
        return QString::fromLocal8Bit(dir);
    return QStringLiteral(ORBELIN_SOURCE_DIR "/build-win");
}

// Runs bench_WinsockDriver.exe under Wine for rounds of the workload; false with the reason.
// serverReads gets, for each round after the first, the requests the wineserver of the prefix
// served during it (WineserverReads.h): its count is taken as each round's line arrives, so the
// first round, which also holds the program's start, is left out.
bool roundsUnderWine(const QString& build, const QStringList& args, std::uint16_t port, int rounds,
                     std::vector<bench::Round>& out, std::vector<std::int64_t>& serverReads,
                     std::string& why) {
    const QString exe = build + "/bench_WinsockDriver.exe";
    if (!QFileInfo::exists(exe)) {
        why = "no " + exe.toStdString() + " (cmake --build --preset windows)";
        return false;
    }
    const QString prefix = build + "/wineprefix";
    QProcess wine;
    wine.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    wine.start(QStringLiteral(ORBELIN_SOURCE_DIR "/scripts/wine-run.sh"),
               QStringList{prefix, exe, "--port", QString::number(port), "--rounds",
                           QString::number(rounds)} +
                   args);
    std::optional<int> server;
    std::optional<std::int64_t> readsBefore;
    QElapsedTimer limit;
    limit.start();
    while (static_cast<int>(out.size()) < rounds && limit.elapsed() < 600000) {
        if (!wine.canReadLine()) {
            if (wine.state() == QProcess::NotRunning && !wine.waitForReadyRead(0))
                break;
            wine.waitForReadyRead(1000);
            continue;
        }
        if (!server) // it runs once the program has written a line
            server = bench::wineserverOf(QFileInfo(prefix).absoluteFilePath().toStdString());
        const std::optional<std::int64_t> reads =
            server ? bench::readsOf(*server) : std::optional<std::int64_t>();
        if (reads && readsBefore)
            serverReads.push_back(*reads - *readsBefore);
        readsBefore = reads;
        std::istringstream line(wine.readLine().toStdString());
        bench::Round r;
        int ok = 0;
        if (!(line >> ok >> r.seconds >> r.p50us >> r.p99us >> r.connections))
            continue;
        r.ok = ok == 1;
        if (!r.ok) {
            why = "a request failed under Wine";
            return false;
        }
        out.push_back(r);
    }
    if (!wine.waitForFinished(60000) || wine.exitCode() != 0) {
        why = "bench_WinsockDriver.exe failed";
        return false;
    }
    if (static_cast<int>(out.size()) != rounds) {
        why = "bench_WinsockDriver.exe gave too few rounds";
        return false;
    }
    return true;
}

// A row of rounds measured under Wine: each iteration is one round, timed by the Windows
// program itself.
void underWine(benchmark::State& state, const QStringList& args, std::uint16_t port, int requests,
               const QString& build = windowsBuild()) {
    const int rounds = static_cast<int>(state.max_iterations);
    std::vector<bench::Round> measured;
    std::vector<std::int64_t> serverReads;
    std::string why;
    if (!roundsUnderWine(build, args, port, rounds, measured, serverReads, why)) {
        state.SkipWithError(why.c_str());
        for (auto _ : state) {
        }
        return;
    }
    Rows rows;
    std::size_t i = 0;
    for (auto _ : state) {
        state.SetIterationTime(measured[i].seconds);
        rows.add(measured[i], requests);
        ++i;
    }
    rows.report(state);
    if (!serverReads.empty()) {
        std::int64_t reads = 0;
        for (const std::int64_t n : serverReads)
            reads += n;
        state.counters["server_round_trips"] =
            static_cast<double>(reads) / static_cast<double>(serverReads.size() * requests);
    }
}

void BM_BlockingPingPongUnderWine(benchmark::State& state) {
    underWine(state, {"--floor"}, responder().port(), bench::kRequests);
}

// One round trip to the wineserver (a look at the empty message queue), back to back (gap:0) or
// each after 5 ms asleep (gap:5): what each of a request's round trips costs.
void BM_WineserverRoundTrip(benchmark::State& state) {
    const int gapMs = static_cast<int>(state.range(0));
    underWine(state, {"--round-trip", "--gap-ms", QString::number(gapMs)}, responder().port(),
              gapMs == 0 ? bench::kRequests : bench::kPacedRequests);
}

// The Winsock driver on a Win32 message loop, under Wine, of the Windows build in build.
void winsockDriverUnderWine(benchmark::State& state, const QString& build) {
    Workload w;
    if (!workload(state, w)) {
        for (auto _ : state) {
        }
        return;
    }
    underWine(state,
              {"--gap-ms", QString::number(w.gapMs), "--host", QString::fromStdString(w.host)},
              w.port, w.requests, build);
}

void BM_WinsockDriverUnderWine(benchmark::State& state) {
    winsockDriverUnderWine(state, windowsBuild());
}

// curl fetching the same 2000 URLs in one invocation (it keeps the connection open).
void BM_Curl(benchmark::State& state) {
    const QString curl = QStandardPaths::findExecutable("curl");
    if (curl.isEmpty()) {
        state.SkipWithError("curl is not installed");
        return;
    }
    QTemporaryFile config;
    if (!config.open()) {
        state.SkipWithError("no temporary file");
        return;
    }
    for (const std::string& url : bench::stateUrls(responder().port(), bench::kRequests))
        config.write(("url = \"" + url + "\"\noutput = \"/dev/null\"\n").c_str());
    config.flush();
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state) {
        QProcess process;
        process.start(curl, {"-s", "-K", config.fileName()});
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.counters["per_request_us"] = static_cast<double>(wall.nsecsElapsed()) / 1000 /
                                       static_cast<double>(state.iterations() * bench::kRequests);
}

// The rows in the order they run: the floors, then for each workload the drivers one after the
// other, so that what the machine does meanwhile weighs on both alike.
void registerRows(const char* baseline) {
    benchmark::RegisterBenchmark("BM_BlockingPingPong", BM_BlockingPingPong)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("BM_BlockingPingPongUnderWine", BM_BlockingPingPongUnderWine)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    for (const std::int64_t gap : {0, 5})
        benchmark::RegisterBenchmark("BM_WineserverRoundTrip", BM_WineserverRoundTrip)
            ->ArgName("gap")
            ->Arg(gap)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    for (const std::vector<std::int64_t>& args :
         {std::vector<std::int64_t>{0, 0}, {5, 0}, {0, 1}}) {
        benchmark::RegisterBenchmark("BM_PosixSocketDriver", BM_PosixSocketDriver)
            ->ArgNames({"gap", "named"})
            ->Args(args)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        benchmark::RegisterBenchmark("BM_WinsockDriverUnderWine", BM_WinsockDriverUnderWine)
            ->ArgNames({"gap", "named"})
            ->Args(args)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        if (baseline) {
            const QString build = QString::fromLocal8Bit(baseline);
            benchmark::RegisterBenchmark(
                "BM_BaselineWinsockDriverUnderWine",
                [build](benchmark::State& state) { winsockDriverUnderWine(state, build); })
                ->ArgNames({"gap", "named"})
                ->Args(args)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(5);
        }
    }
    benchmark::RegisterBenchmark("BM_Curl", BM_Curl)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    registerRows(std::getenv("ORBELIN_WINDOWS_BASELINE"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
