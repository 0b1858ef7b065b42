// The server's metrics: the exposition read line by line as Prometheus reads it, the counters
// as games start and end and requests are answered, counts from several threads, who may read
// /metrics, and the option that says so.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Loopback.h"
#include "ServerTesting.h"
#include "server/AddressRanges.h"
#include "server/GameService.h"
#include "server/GameStore.h"
#include "server/Metrics.h"
#include "server/Server.h"
#include "server/ServerOptions.h"

namespace orbelin::server {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

// The samples of an exposition, keyed "name{labels}" as written; fails the test on any line
// Prometheus' text format does not allow, on a sample without a TYPE line before it, and on a
// histogram whose buckets are not cumulative or do not end in +Inf with its count.
std::map<std::string, double> readExposition(const std::string& text) {
    static const std::regex help(R"(# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) [^\n]*)");
    static const std::regex type(
        R"(# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram|summary|untyped))");
    static const std::regex sample(
        R"(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{([a-zA-Z_][a-zA-Z0-9_]*="[^"\\\n]*")(,[a-zA-Z_][a-zA-Z0-9_]*="[^"\\\n]*")*\})? ([-+]?([0-9.]+([eE][-+]?[0-9]+)?|Inf)|NaN))");
    std::map<std::string, double> out;
    std::map<std::string, std::string> types;
    std::map<std::string, bool> helped;
    std::map<std::string, double> lastBucket; // per histogram series (labels less le)
    std::istringstream in(text);
    std::string line;
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, help)) {
            EXPECT_FALSE(helped[m[1]]) << "second HELP: " << line;
            helped[m[1]] = true;
            continue;
        }
        if (std::regex_match(line, m, type)) {
            EXPECT_EQ(types.count(m[1]), 0u) << "second TYPE: " << line;
            types[m[1]] = m[2];
            continue;
        }
        if (!std::regex_match(line, m, sample)) {
            ADD_FAILURE() << "not a sample: '" << line << "'";
            continue;
        }
        const std::string name = m[1];
        std::string family = name;
        for (const char* suffix : {"_bucket", "_count", "_sum"})
            if (name.size() > std::strlen(suffix) &&
                name.compare(name.size() - std::strlen(suffix), std::string::npos, suffix) == 0 &&
                types.count(name.substr(0, name.size() - std::strlen(suffix))))
                family = name.substr(0, name.size() - std::strlen(suffix));
        EXPECT_EQ(types.count(family), 1u) << "no TYPE before " << line;
        const std::string key = line.substr(0, line.rfind(' '));
        const std::string valueText = line.substr(line.rfind(' ') + 1);
        const double value = valueText == "+Inf" || valueText == "Inf"
                                 ? INFINITY
                                 : (valueText == "-Inf" ? -INFINITY : std::stod(valueText));
        EXPECT_EQ(out.count(key), 0u) << "twice: " << line;
        out[key] = value;
        if (types[family] == "counter")
            EXPECT_GE(value, 0) << line;
        if (name == family + "_bucket") {
            const std::string labels = m[2];
            const auto le = labels.find("le=\"");
            if (le == std::string::npos) {
                ADD_FAILURE() << "a bucket without le: " << line;
                continue;
            }
            std::string series = family + labels.substr(0, le);
            const bool inf = labels.compare(le, 9, "le=\"+Inf\"") == 0;
            if (lastBucket.count(series))
                EXPECT_GE(value, lastBucket[series]) << "not cumulative: " << line;
            lastBucket[series] = value;
            if (inf) {
                // The count of the same series equals its +Inf bucket.
                std::string rest = labels.substr(0, le); // "{" or "{route=\"stav\","
                rest = rest == "{" ? "" : rest.substr(0, rest.size() - 1) + "}";
                const std::string countKey = family + "_count" + rest;
                EXPECT_TRUE(out.count(countKey)) << countKey;
                EXPECT_EQ(out[countKey], value) << line;
                lastBucket.erase(series);
            }
        }
    }
    EXPECT_TRUE(lastBucket.empty()) << "a histogram without its +Inf bucket";
    for (const auto& [name, t] : types)
        EXPECT_TRUE(helped[name]) << "no HELP for " << name;
    return out;
}

double sampleOf(const std::map<std::string, double>& samples, const std::string& key) {
    const auto it = samples.find(key);
    EXPECT_NE(it, samples.end()) << "no sample " << key;
    return it == samples.end() ? -1 : it->second;
}

std::map<std::string, double> scrape(GameService& games, std::size_t connections = 0) {
    return readExposition(games.metrics().exposition({games.liveGames(), connections}));
}

std::vector<std::string> lines(const std::string& body) {
    std::vector<std::string> out;
    std::istringstream in(body);
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        out.push_back(l);
    }
    return out;
}

struct Started {
    std::string id;
    std::string cookie;
};

Started startGame(GameService& games, std::int64_t now = 0) {
    const HttpReply r = games.start(now);
    EXPECT_EQ(r.status, 200);
    return {lines(r.body).at(0), r.setCookie.substr(0, r.setCookie.find(';'))};
}

// Plays a game with the main engine held or not until it ends; its end word.
std::string playToEnd(GameService& games, const Started& s, int up) {
    for (int i = 0; i < 100000; ++i) {
        const HttpReply r = games.handle(
            "GET", "/stav?id=" + s.id + "&nahoru=" + std::to_string(up) + "&doleva=0&doprava=0",
            s.cookie, 0);
        if (r.status != 200)
            return "status " + std::to_string(r.status);
        const auto ls = lines(r.body);
        if (ls.at(0) != s.id)
            return ls.at(0);
    }
    return "no end";
}

GameConfig stepGames() {
    GameConfig c;
    c.clock = ClockMode::Step;
    c.seed = 5;
    c.idleTimeoutNs = 2 * kSecond;
    return c;
}

TEST(Metrics, ExpositionOfAFreshServerParsesWithEveryFamily) {
    GameService games(stepGames(), nullptr);
    const auto samples = scrape(games, 3);
    EXPECT_EQ(sampleOf(samples, "orbelin_games_started_total"), 0);
    for (const char* outcome : {"landed", "crashed", "expired"})
        EXPECT_EQ(sampleOf(samples,
                           std::string("orbelin_games_ended_total{outcome=\"") + outcome + "\"}"),
                  0);
    EXPECT_EQ(sampleOf(samples, "orbelin_live_games"), 0);
    EXPECT_EQ(sampleOf(samples, "orbelin_connections_open"), 3);
    EXPECT_EQ(sampleOf(samples, "orbelin_connections_refused_total{reason=\"max_connections\"}"),
              0);
    EXPECT_EQ(sampleOf(samples, "orbelin_requests_total{code=\"200\",route=\"stav\"}"), 0);
    EXPECT_EQ(sampleOf(samples, "orbelin_request_duration_seconds_count{route=\"stav\"}"), 0);
    EXPECT_EQ(sampleOf(samples, "orbelin_store_request_duration_seconds_count"), 0);
    for (const char* kind : {"unavailable", "full"})
        EXPECT_EQ(
            sampleOf(samples, std::string("orbelin_store_errors_total{kind=\"") + kind + "\"}"), 0);
    // The buckets span 0.1 ms to 1 s.
    EXPECT_TRUE(samples.count("orbelin_store_request_duration_seconds_bucket{le=\"0.0001\"}"));
    EXPECT_TRUE(samples.count("orbelin_store_request_duration_seconds_bucket{le=\"1\"}"));
}

TEST(Metrics, GamesAreCountedAsTheyStartLandCrashAndExpire) {
    // Anything that touches down on the pad lands with such limits; the pad spans the area.
    GameConfig lenient = stepGames();
    lenient.flight.landingSpeed = 1000;
    lenient.flight.lateralSpeed = 1000;
    lenient.flight.padMinWidth = lenient.flight.padMaxWidth = 200;
    GameService games(lenient, nullptr);
    EXPECT_EQ(playToEnd(games, startGame(games), 0), "Zdar!");
    EXPECT_EQ(playToEnd(games, startGame(games), 0), "Zdar!");
    startGame(games, 0);
    startGame(games, kSecond);
    EXPECT_EQ(games.sweep(2 * kSecond + 1), 1u);
    auto samples = scrape(games);
    EXPECT_EQ(sampleOf(samples, "orbelin_games_started_total"), 4);
    EXPECT_EQ(sampleOf(samples, "orbelin_games_ended_total{outcome=\"landed\"}"), 2);
    EXPECT_EQ(sampleOf(samples, "orbelin_games_ended_total{outcome=\"crashed\"}"), 0);
    EXPECT_EQ(sampleOf(samples, "orbelin_games_ended_total{outcome=\"expired\"}"), 1);
    EXPECT_EQ(sampleOf(samples, "orbelin_live_games"), 1);

    GameService strict(stepGames(), nullptr); // a free fall from 180 crashes
    const Started s = startGame(strict);
    EXPECT_EQ(playToEnd(strict, s, 0), "Krach!");
    // The ended game asked again is no second end.
    EXPECT_EQ(strict.handle("GET", "/stav?id=" + s.id + "&nahoru=0&doleva=0&doprava=0", s.cookie, 0)
                  .status,
              404);
    samples = scrape(strict);
    EXPECT_EQ(sampleOf(samples, "orbelin_games_ended_total{outcome=\"crashed\"}"), 1);
    EXPECT_EQ(sampleOf(samples, "orbelin_games_ended_total{outcome=\"landed\"}"), 0);
    EXPECT_EQ(sampleOf(samples, "orbelin_live_games"), 0);
    // Every call of the store was timed: two opens and the state requests.
    EXPECT_GE(sampleOf(samples, "orbelin_store_request_duration_seconds_count"), 3);
}

// A store that refuses: full for new games, unreachable for state requests and checks.
class FailingStore final : public GameStore {
public:
    void open(const StoredGame&, OpenDone done) override {
        done(StoreStatus::Full, 0, "too many games: try again later");
    }
    void change(std::uint32_t, std::int64_t, Change, ChangeDone done) override {
        done(StoreStatus::Unavailable, "the game store is unreachable");
    }
    void check(CheckDone done) override { done(false, "the game store is unreachable"); }
    std::size_t sweep(std::int64_t) override { return 0; }
    std::optional<std::size_t> liveGames() const override { return std::nullopt; }
};

TEST(Metrics, StoreFailuresAreCountedByKind) {
    GameService games(stepGames(), std::make_unique<FailingStore>(), nullptr);
    EXPECT_EQ(games.handle("GET", "/start", "", 0).status, 503);
    EXPECT_EQ(games.handle("GET", "/stav?id=5&nahoru=0&doleva=0&doprava=0", "orbelin=x", 0).status,
              503);
    EXPECT_EQ(games.handle("GET", "/stav?id=6&nahoru=1&doleva=0&doprava=0", "orbelin=x", 0).status,
              503);
    EXPECT_EQ(games.handle("GET", "/healthz", "", 0).status, 503);
    const auto samples = scrape(games);
    EXPECT_EQ(sampleOf(samples, "orbelin_store_errors_total{kind=\"full\"}"), 1);
    EXPECT_EQ(sampleOf(samples, "orbelin_store_errors_total{kind=\"unavailable\"}"), 3);
    EXPECT_EQ(sampleOf(samples, "orbelin_store_request_duration_seconds_count"), 4);
    EXPECT_EQ(sampleOf(samples, "orbelin_games_started_total"), 0);
    // A store that counts no games gives no live-games gauge rather than a wrong one.
    EXPECT_EQ(samples.count("orbelin_live_games"), 0u);
}

TEST(Metrics, CountsOfManyThreadsAddUpAtEachScrape) {
    Metrics m;
    constexpr int kThreads = 4;
    constexpr int kEach = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&m, t] {
            for (int i = 0; i < kEach; ++i) {
                m.request(MetricsRoute::Stav, i % 4 == 0 ? 404 : 200,
                          (t + 1) * 300'000); // 0.3 to 1.2 ms
                m.gameStarted();
            }
        });
    // Scrapes while they count see counts that only grow.
    double last = 0;
    for (int i = 0; i < 20; ++i) {
        const auto s = readExposition(m.exposition({}));
        const double now = sampleOf(s, "orbelin_games_started_total");
        EXPECT_GE(now, last);
        last = now;
    }
    for (auto& t : threads)
        t.join();
    const auto s = readExposition(m.exposition({}));
    EXPECT_EQ(sampleOf(s, "orbelin_games_started_total"), kThreads * kEach);
    EXPECT_EQ(sampleOf(s, "orbelin_requests_total{code=\"200\",route=\"stav\"}"),
              kThreads * kEach * 3 / 4);
    EXPECT_EQ(sampleOf(s, "orbelin_requests_total{code=\"404\",route=\"stav\"}"),
              kThreads * kEach / 4);
    EXPECT_EQ(sampleOf(s, "orbelin_request_duration_seconds_count{route=\"stav\"}"),
              kThreads * kEach);
    // 0.3 ms and 1.2 ms lie in the buckets up to 0.5 ms and above 1 ms, one thread's each.
    EXPECT_EQ(sampleOf(s, "orbelin_request_duration_seconds_bucket{route=\"stav\",le=\"0.00025\"}"),
              0);
    EXPECT_EQ(sampleOf(s, "orbelin_request_duration_seconds_bucket{route=\"stav\",le=\"0.0005\"}"),
              kEach);
    EXPECT_EQ(sampleOf(s, "orbelin_request_duration_seconds_bucket{route=\"stav\",le=\"0.001\"}"),
              3 * kEach);
    EXPECT_NEAR(sampleOf(s, "orbelin_request_duration_seconds_sum{route=\"stav\"}"),
                kEach * (0.3 + 0.6 + 0.9 + 1.2) * 1e-3, 1e-9);
    // Two servers in one process count apart, also from the same thread.
    Metrics other;
    other.gameStarted();
    m.gameStarted();
    EXPECT_EQ(sampleOf(readExposition(other.exposition({})), "orbelin_games_started_total"), 1);
    EXPECT_EQ(sampleOf(readExposition(m.exposition({})), "orbelin_games_started_total"),
              kThreads * kEach + 1);
}

TEST(Metrics, RoutesOfTargets) {
    for (const auto& [target, route] : std::vector<std::pair<std::string, MetricsRoute>>{
             {"/start", MetricsRoute::Start},
             {"/stav?id=1&nahoru=1", MetricsRoute::Stav},
             {"/stav", MetricsRoute::Stav},
             {"/healthz", MetricsRoute::Healthz},
             {"/metrics", MetricsRoute::Metrics},
             {"/metrics?x=1", MetricsRoute::Metrics},
             {"/metricsx", MetricsRoute::Other},
             {"/start/", MetricsRoute::Other},
             {"/", MetricsRoute::Other},
             {"*", MetricsRoute::Other},
         })
        EXPECT_EQ(metricsRouteOf(target), route) << target;
}

TEST(AddressRanges, WhoIsInside) {
    struct Case {
        std::string ranges; // empty: the default, loopback
        std::string address;
        bool inside;
    };
    for (const Case& c : std::vector<Case>{
             {"", "127.0.0.1", true},
             {"", "127.0.0.2", true}, // all of 127/8 is this machine's
             {"", "127.255.255.254", true},
             {"", "::1", true},
             {"", "::ffff:127.0.0.1", true}, // from a socket listening on both families
             {"", "128.0.0.1", false},
             {"", "10.1.2.3", false},
             {"", "::2", false},
             {"", "::ffff:10.0.0.1", false},
             {"127.0.0.1/32", "127.0.0.1", true},
             {"127.0.0.1/32", "127.0.0.2", false},
             {"127.0.0.1", "127.0.0.2", false}, // a bare address is that one address
             {"10.0.0.0/8,192.168.1.0/24", "10.200.3.4", true},
             {"10.0.0.0/8,192.168.1.0/24", "192.168.1.77", true},
             {"10.0.0.0/8,192.168.1.0/24", "192.168.2.1", false},
             {"10.0.0.0/8,192.168.1.0/24", "127.0.0.1", false}, // the list replaces loopback
             {"192.168.1.5/24", "192.168.1.200", true},         // host bits are ignored
             {"10.0.0.0/9", "10.127.0.1", true},
             {"10.0.0.0/9", "10.128.0.1", false},
             {"0.0.0.0/0", "203.0.113.9", true},
             {"0.0.0.0/0", "::1", false}, // an IPv4 range holds no IPv6 address
             {"fd00::/8", "fd12:3456::1", true},
             {"fd00::/8", "fe80::1", false},
             {"::/0", "2001:db8::1", true},
             {"::/0", "::ffff:10.0.0.1", false}, // that is an IPv4 peer
             {"10.0.0.0/8", "::ffff:10.0.0.1", true},
             {"", "not an address", false},
             {"", "", false},
         }) {
        const auto ranges =
            c.ranges.empty() ? AddressRanges::loopback() : AddressRanges::parse(c.ranges).value();
        EXPECT_EQ(ranges.contains(c.address), c.inside) << c.ranges << " " << c.address;
    }
}

TEST(AddressRanges, TheOptionTakesRangesAndRefusesAnythingElse) {
    for (const char* good : {"127.0.0.1/32", "10.0.0.0/8,::1", "::/0", "192.168.0.1",
                             "fd00::/8,127.0.0.0/8", "0.0.0.0/0"}) {
        const OptionsResult r = parseServerOptions({"--metrics-from", good});
        EXPECT_TRUE(r.options) << good << ": " << r.error;
    }
    for (const char* bad :
         {"", "127.0.0.1/33", "::1/129", "10.0.0.0/", "10.0.0.0/8,", ",10.0.0.0/8", "localhost",
          "[::1]", "10.0.0.0/8 ", "10.0.0.0/-1", "fe80::1%eth0", "10.0.0.0/8;10.0.0.1", "127.1"}) {
        const OptionsResult r = parseServerOptions({"--metrics-from", bad});
        EXPECT_FALSE(r.options) << "'" << bad << "'";
        if (!r.options)
            EXPECT_NE(r.error.find("for --metrics-from (IPv4 or IPv6 addresses"), std::string::npos)
                << r.error;
    }
    const OptionsResult given = parseServerOptions({"--metrics-from=10.0.0.0/8"});
    ASSERT_TRUE(given.options);
    EXPECT_TRUE(given.options->server.metricsFrom.contains("10.9.9.9"));
    EXPECT_FALSE(given.options->server.metricsFrom.contains("127.0.0.1"));
    const OptionsResult none = parseServerOptions({});
    ASSERT_TRUE(none.options);
    EXPECT_TRUE(none.options->server.metricsFrom.contains("127.0.0.1"));
}

// Over loopback.

// One request from the local address from (127.0.0.2, say) over a connection of its own; the
// whole reply, read until the server closes (the request asks it to).
std::string requestFrom(const char* from, std::uint16_t port, const std::string& target,
                        const std::string& method = "GET") {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return "no socket";
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    std::string out;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return "no connection";
    }
    const std::string request =
        method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return "not sent";
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    char buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

int statusOf(const std::string& reply) {
    return reply.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(reply.c_str() + 9) : 0;
}

std::string bodyOf(const std::string& reply) {
    const auto end = reply.find("\r\n\r\n");
    return end == std::string::npos ? "" : reply.substr(end + 4);
}

class Serving {
public:
    explicit Serving(ServerConfig server = test::quickServer())
        : games_(stepGames(), nullptr), server_(server, games_, nullptr) {
        port_ = server_.start();
    }
    std::uint16_t port() const { return port_; }
    Server& server() { return server_; }

private:
    GameService games_;
    Server server_;
    std::uint16_t port_ = 0;
};

TEST(MetricsOverHttp, RequestsAreCountedByRouteAndCode) {
    Serving s;
    test::Loopback c(s.port());
    const auto get = [&](const std::string& target, const std::string& cookie = {}) {
        EXPECT_TRUE(c.send(test::clientRequest(target, s.port(), cookie)));
        auto r = c.readReply();
        EXPECT_TRUE(r);
        return r ? *r : test::RawReply{};
    };
    const test::RawReply start = get("/start");
    ASSERT_EQ(start.status, 200);
    const std::string id = lines(start.body).at(0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(
            get("/stav?id=" + id + "&nahoru=1&doleva=0&doprava=0", test::cookiePair(start)).status,
            200);
    EXPECT_EQ(get("/stav?id=" + id + "&nahoru=1&doleva=0&doprava=0").status, 403); // no token
    EXPECT_EQ(get("/nothing-here").status, 404);
    EXPECT_EQ(get("/healthz").status, 200);
    const test::RawReply m = get("/metrics");
    ASSERT_EQ(m.status, 200);
    EXPECT_EQ(m.header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    auto samples = readExposition(m.body);
    EXPECT_EQ(sampleOf(samples, "orbelin_requests_total{code=\"200\",route=\"start\"}"), 1);
    EXPECT_EQ(sampleOf(samples, "orbelin_requests_total{code=\"200\",route=\"stav\"}"), 3);
    EXPECT_EQ(sampleOf(samples, "orbelin_requests_total{code=\"403\",route=\"stav\"}"), 1);
    EXPECT_EQ(sampleOf(samples, "orbelin_requests_total{code=\"404\",route=\"other\"}"), 1);
    EXPECT_EQ(sampleOf(samples, "orbelin_requests_total{code=\"200\",route=\"healthz\"}"), 1);
    EXPECT_EQ(sampleOf(samples, "orbelin_request_duration_seconds_count{route=\"stav\"}"), 4);
    EXPECT_EQ(sampleOf(samples, "orbelin_games_started_total"), 1);
    EXPECT_EQ(sampleOf(samples, "orbelin_live_games"), 1);
    EXPECT_EQ(sampleOf(samples, "orbelin_connections_open"), 1);
    // A scrape counts itself once it is answered.
    samples = readExposition(get("/metrics").body);
    EXPECT_EQ(sampleOf(samples, "orbelin_requests_total{code=\"200\",route=\"metrics\"}"), 1);
    // An unreadable request counts as well, before its connection closes.
    EXPECT_TRUE(c.send("GET /start HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: "
                       "2\r\n\r\n"));
    const auto refused = c.readReply();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    samples = readExposition(bodyOf(requestFrom("127.0.0.1", s.port(), "/metrics")));
    EXPECT_EQ(sampleOf(samples, "orbelin_requests_total{code=\"400\",route=\"other\"}"), 1);
    // A method other than GET is refused as on the game's routes.
    const std::string post = requestFrom("127.0.0.1", s.port(), "/metrics", "POST");
    EXPECT_EQ(statusOf(post), 405);
    EXPECT_EQ(bodyOf(post), "only GET and HEAD are served\r\n");
    const std::string head = requestFrom("127.0.0.1", s.port(), "/metrics", "HEAD");
    EXPECT_EQ(statusOf(head), 200);
    EXPECT_EQ(bodyOf(head), "");
    EXPECT_TRUE(c.closedWithin(5000));
}

TEST(MetricsOverHttp, OnlyLoopbackReadsMetricsUnlessTheRangesSayOtherwise) {
    struct Case {
        std::string ranges; // empty: the default
        const char* from;
        int status;
    };
    for (const Case& c : std::vector<Case>{
             {"", "127.0.0.1", 200},
             {"", "127.0.0.2", 200},
             {"127.0.0.1/32", "127.0.0.1", 200},
             {"127.0.0.1/32", "127.0.0.2", 403},
             {"10.0.0.0/8", "127.0.0.1", 403},
             {"10.0.0.0/8,127.0.0.2", "127.0.0.2", 200},
         }) {
        ServerConfig cfg = test::quickServer();
        if (!c.ranges.empty())
            cfg.metricsFrom = AddressRanges::parse(c.ranges).value();
        Serving s(cfg);
        const std::string reply = requestFrom(c.from, s.port(), "/metrics");
        ASSERT_EQ(statusOf(reply), c.status) << c.ranges << " from " << c.from << ": " << reply;
        if (c.status == 403) {
            EXPECT_EQ(bodyOf(reply),
                      "metrics are not served to this address (see --metrics-from)\r\n");
            // The game itself is served to that address all the same.
            EXPECT_EQ(statusOf(requestFrom(c.from, s.port(), "/start")), 200);
        } else {
            EXPECT_NE(bodyOf(reply).find("# TYPE orbelin_games_started_total counter\n"),
                      std::string::npos);
        }
    }
}

TEST(MetricsOverHttp, ConnectionsBeyondTheLimitAreCountedAsRefused) {
    ServerConfig cfg = test::quickServer();
    cfg.maxConnections = 1;
    Serving s(cfg);
    test::Loopback held(s.port());
    ASSERT_TRUE(held.send(test::clientRequest("/healthz", s.port())));
    ASSERT_TRUE(held.readReply());
    for (int i = 0; i < 2; ++i) {
        test::Loopback extra(s.port());
        const auto refused = extra.readReply();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 503);
        EXPECT_TRUE(extra.closedWithin(5000));
    }
    ASSERT_TRUE(held.send(test::clientRequest("/metrics", s.port())));
    const auto m = held.readReply();
    ASSERT_TRUE(m);
    const auto samples = readExposition(m->body);
    EXPECT_EQ(sampleOf(samples, "orbelin_connections_refused_total{reason=\"max_connections\"}"),
              2);
    EXPECT_EQ(sampleOf(samples, "orbelin_connections_open"), 1);
}

TEST(MetricsOverHttp, RefusalsByTheLimitsPerAddressAreCountedByLimit) {
    struct Case {
        std::size_t connections, games;
        double rate, burst;
        const char* limit;
        int status; // of the refused request (or connection)
    };
    for (const Case& c : std::vector<Case>{{1, 0, 0, 1, "connections", 503},
                                           {0, 1, 0, 1, "live_games", 429},
                                           {0, 0, 0.001, 1, "start_rate", 429}}) {
        ServerConfig cfg = test::quickServer();
        cfg.perAddress.connections = c.connections;
        cfg.perAddress.liveGames = c.games;
        cfg.perAddress.startsPerSecond = c.rate;
        cfg.perAddress.startBurst = c.burst;
        Serving s(cfg);
        test::Loopback first(s.port(), 0, "127.0.0.2");
        ASSERT_TRUE(first.send(test::clientRequest("/start", s.port())));
        const auto ok = first.readReply();
        ASSERT_TRUE(ok);
        ASSERT_EQ(ok->status, 200);
        for (int i = 0; i < 2; ++i) {
            if (c.connections) {
                test::Loopback more(s.port(), 0, "127.0.0.2");
                more.send(test::clientRequest("/start", s.port()));
                const auto r = more.readReply();
                ASSERT_TRUE(r) << c.limit;
                EXPECT_EQ(r->status, c.status) << c.limit;
            } else {
                ASSERT_TRUE(first.send(test::clientRequest("/start", s.port())));
                const auto r = first.readReply();
                ASSERT_TRUE(r) << c.limit;
                EXPECT_EQ(r->status, c.status) << c.limit;
            }
        }
        // Another address reads the counts.
        const auto samples = readExposition(bodyOf(requestFrom("127.0.0.1", s.port(), "/metrics")));
        for (const char* limit : {"connections", "live_games", "start_rate"})
            EXPECT_EQ(
                sampleOf(samples, std::string("orbelin_limits_hit_total{limit=\"") + limit + "\"}"),
                std::string(limit) == c.limit ? 2 : 0)
                << c.limit << " " << limit;
        EXPECT_EQ(sampleOf(samples, "orbelin_connections_refused_total{reason=\"per_address\"}"),
                  c.connections ? 2 : 0);
        if (!c.connections)
            EXPECT_EQ(sampleOf(samples, "orbelin_requests_total{code=\"429\",route=\"start\"}"), 2);
    }
}

// A PROXY protocol v2 header of a proxied IPv4 connection from source.
std::string proxiedFrom(const unsigned char (&source)[4]) {
    std::string h("\r\n\r\n\0\r\nQUIT\n\x21\x11\x00\x0c", 16);
    h.append(reinterpret_cast<const char*>(source), 4);
    h += std::string("\x7f\x00\x00\x01\x30\x39\x1f\x40", 8);
    return h;
}

TEST(MetricsOverHttp, ThroughABalancerTheClientsOwnAddressDecides) {
    ServerConfig cfg = test::quickServer();
    cfg.proxyFrom = AddressRanges::parse("127.0.0.5").value();
    Serving s(cfg);
    const unsigned char outside[4] = {192, 0, 2, 7};
    const unsigned char local[4] = {127, 0, 0, 9};
    for (const auto& [header, status] : std::vector<std::pair<std::string, int>>{
             {proxiedFrom(outside), 403},
             {proxiedFrom(local), 200},
             // The balancer speaking for itself (a health check): its own address.
             {std::string("\r\n\r\n\0\r\nQUIT\n\x20\x00\x00\x00", 16), 200},
         }) {
        test::Loopback c(s.port(), 0, "127.0.0.5");
        ASSERT_TRUE(c.send(header + test::clientRequest("/metrics", s.port())));
        const auto r = c.readReply();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, status);
    }
}

} // namespace
} // namespace orbelin::server
