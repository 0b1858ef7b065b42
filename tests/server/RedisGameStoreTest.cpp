// The games in Redis: the stored record, the --store text, and the store against a real
// redis-server of the test's own (a free loopback port, a folder of its own), including a write
// that meets a newer copy, expiry, the limit, and Redis gone and back with its append-only file;
// and two stores on one Redis, as two servers, each with its own copies of the games.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <hiredis/hiredis.h>

#include "DiesWithTest.h"
#include "Loopback.h"
#include "ServerTesting.h"
#include "server/GameCache.h"
#include "server/GameRecord.h"
#include "server/GameService.h"
#include "server/GameStore.h"
#include "server/RedisGameStore.h"
#include "server/Server.h"

namespace orbelin::server {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

StoredGame sampleGame() {
    StoredGame g;
    g.lander.x = 0.1 + 0.2; // not a short decimal: must come back bit for bit
    g.lander.y = 179.99999999999997;
    g.lander.vx = -1e-300;
    g.lander.vy = -3.25;
    g.lander.fuel = 97.5;
    g.lander.fuelAtStart = 100;
    g.lander.mainBurntNs = 500'000'000;
    g.lander.sideBurntNs = 5'000'000;
    g.lander.padLeft = 18.5;
    g.lander.padRight = 51;
    g.lastSeenNs = 1798162942230354222;
    g.lastAdvanceNs = -5;
    g.pendingNs = 4'999'999;
    g.ticks = 311;
    const std::string token = "0123456789abcdef0123456789abcdef";
    std::copy(token.begin(), token.end(), g.token.begin());
    return g;
}

StoredGame endedGame() {
    StoredGame g = sampleGame();
    g.lander.outcome = Outcome::Landed;
    g.lander.why = "landed at 1.31 down and 0.02 across (limits 2.00 and 1.00)";
    return g;
}

TEST(GameRecord, ReadsBackExactlyWhatItWrote) {
    for (const StoredGame& g : {sampleGame(), endedGame()}) {
        const auto back = decodeGame(encodeGame(g));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->lander.why, g.lander.why);
        EXPECT_EQ(back->lander.x, g.lander.x);
        EXPECT_EQ(back->lander.y, g.lander.y);
        EXPECT_EQ(back->lander.vx, g.lander.vx);
        EXPECT_EQ(back->lander.vy, g.lander.vy);
        EXPECT_EQ(back->lander.fuel, g.lander.fuel);
        EXPECT_EQ(back->lander.fuelAtStart, g.lander.fuelAtStart);
        EXPECT_EQ(back->lander.mainBurntNs, g.lander.mainBurntNs);
        EXPECT_EQ(back->lander.sideBurntNs, g.lander.sideBurntNs);
        EXPECT_EQ(back->lander.padLeft, g.lander.padLeft);
        EXPECT_EQ(back->lander.padRight, g.lander.padRight);
        EXPECT_EQ(back->lander.outcome, g.lander.outcome);
        EXPECT_EQ(back->lastSeenNs, g.lastSeenNs);
        EXPECT_EQ(back->lastAdvanceNs, g.lastAdvanceNs);
        EXPECT_EQ(back->pendingNs, g.pendingNs);
        EXPECT_EQ(back->ticks, g.ticks);
        EXPECT_EQ(back->token, g.token);
    }
}

TEST(GameRecord, RefusesWhatItDidNotWrite) {
    const std::string good = encodeGame(sampleGame());
    const std::string cases[] = {
        "",
        "g2" + good.substr(2),                    // another layout
        good.substr(0, good.size() - 1),          // the token cut short
        good.substr(0, good.find(' ', 10)),       // cut after a number
        good + "0",                               // a longer token
        good.substr(0, good.size() - 1) + "G",    // not a hex digit
        good.substr(0, 3) + "x" + good.substr(4), // a number garbled
        good.substr(0, 3) + " " + good.substr(3), // an empty word
        good + " ",                               // an empty line on the end
    };
    for (const std::string& text : cases)
        EXPECT_FALSE(decodeGame(text)) << text;
}

TEST(StoreChoice, ReadsMemoryAndRedisAddresses) {
    // text, what it reads as ("" for refused)
    const std::pair<std::string_view, std::string> cases[] = {
        {"memory", "memory"},
        {"redis://127.0.0.1:6379", "redis 127.0.0.1 6379"},
        {"redis://localhost:1", "redis localhost 1"},
        {"redis://[::1]:65535", "redis ::1 65535"},
        {"redis://127.0.0.1", ""},
        {"redis://127.0.0.1:", ""},
        {"redis://127.0.0.1:0", ""},
        {"redis://127.0.0.1:65536", ""},
        {"redis://127.0.0.1:63x", ""},
        {"redis://:6379", ""},
        {"redis://[]:6379", ""},
        {"redis://::1:6379", ""},
        {"redis://user@host:6379", ""},
        {"rediss://127.0.0.1:6379", ""},
        {"Memory", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        const auto got = parseStoreChoice(text);
        const std::string read = !got ? ""
                                 : !got->redis
                                     ? "memory"
                                     : "redis " + got->host + " " + std::to_string(got->port);
        EXPECT_EQ(read, expected) << text;
    }
}

std::uint16_t freePort() {
    asio::io_context io;
    asio::ip::tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
    return a.local_endpoint().port();
}

// A redis-server of the test's own, keeping its append-only file in a folder of its own.
class RedisProcess {
public:
    explicit RedisProcess(std::uint16_t port)
        : port_(port),
          dir_(std::filesystem::temp_directory_path() /
               ("orbelin-redis-test-" + std::to_string(::getpid()) + "-" + std::to_string(port))) {
        std::filesystem::create_directories(dir_);
    }
    ~RedisProcess() {
        stop(SIGKILL);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    bool start() {
        const pid_t self = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            test::dieWithTest(self);
            const std::string port = std::to_string(port_);
            const std::string dir = dir_.string();
            const std::string log = (dir_ / "redis.log").string();
            ::execlp("redis-server", "redis-server", "--port", port.c_str(), "--bind", "127.0.0.1",
                     "--save", "", "--appendonly", "yes", "--dir", dir.c_str(), "--logfile",
                     log.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 200; ++i) {
            if (redisContext* c = connect()) {
                redisReply* r = static_cast<redisReply*>(redisCommand(c, "PING"));
                const bool ok = r && r->type == REDIS_REPLY_STATUS;
                if (r)
                    freeReplyObject(r);
                redisFree(c);
                if (ok)
                    return true;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    void pause() {
        if (pid_ > 0)
            ::kill(pid_, SIGSTOP);
    }
    void resume() {
        if (pid_ > 0)
            ::kill(pid_, SIGCONT);
    }

    void stop(int signal) {
        if (pid_ > 0) {
            ::kill(pid_, signal);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    // A blocking connection of the test's own, beside the store's; null when none.
    redisContext* connect() const {
        const timeval t{1, 0};
        redisContext* c = redisConnectWithTimeout("127.0.0.1", port_, t);
        if (c && c->err) {
            redisFree(c);
            return nullptr;
        }
        return c;
    }

    // One command's reply as text (an integer in decimal, nil as "nil").
    std::string command(const std::string& a, const std::string& b = {}) const {
        redisContext* c = connect();
        if (!c)
            return "no connection";
        redisReply* r = static_cast<redisReply*>(b.empty() ? redisCommand(c, a.c_str())
                                                           : redisCommand(c, a.c_str(), b.c_str()));
        std::string out = "no reply";
        if (r) {
            if (r->type == REDIS_REPLY_INTEGER)
                out = std::to_string(r->integer);
            else if (r->type == REDIS_REPLY_NIL)
                out = "nil";
            else
                out = std::string(r->str, r->len);
            freeReplyObject(r);
        }
        redisFree(c);
        return out;
    }

    // How many times Redis has run a command ("fcall_ro", "fcall") since it started, whether sent
    // by a client or called by a function.
    long calls(const std::string& name) const {
        const std::string stats = command("INFO commandstats");
        const std::string field = "cmdstat_" + name + ":calls=";
        const auto at = stats.find(field);
        return at == std::string::npos ? 0 : std::stol(stats.substr(at + field.size()));
    }

    std::uint16_t port() const { return port_; }

private:
    std::uint16_t port_;
    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

bool haveRedisServer() {
    return std::system("command -v redis-server >/dev/null 2>&1") == 0;
}

class RedisStore : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveRedisServer())
            GTEST_SKIP() << "redis-server is not installed (scripts/deps.sh installs it)";
        redis_ = std::make_unique<RedisProcess>(freePort());
        ASSERT_TRUE(redis_->start());
    }
    void TearDown() override {
        if (store_)
            store_->loopStopped();
    }

    RedisGameStore& store(std::size_t maxGames = 100, std::int64_t idleNs = 60'000'000'000) {
        RedisGameStore::Config c;
        c.port = redis_->port();
        c.maxGames = maxGames;
        c.idleTimeoutNs = idleNs;
        store_ = std::make_unique<RedisGameStore>(
            c, [this](std::string_view line) { log_.emplace_back(line); });
        store_->loopStarted(loop_);
        return *store_;
    }

    // Runs the loop until done() holds; false after the time limit.
    template <class F> bool runUntil(F done, std::chrono::milliseconds limit = 3000ms) {
        return test::runLoopUntil(loop_, done, limit);
    }

    std::uint32_t open(const StoredGame& g) {
        std::optional<StoreStatus> status;
        std::uint32_t id = 0;
        store_->open(g, [&](StoreStatus s, std::uint32_t i, std::string_view) {
            status = s;
            id = i;
        });
        EXPECT_TRUE(runUntil([&] { return status.has_value(); }));
        EXPECT_EQ(status, StoreStatus::Ok);
        return id;
    }

    // One change; its status and reason.
    std::pair<StoreStatus, std::string> change(std::uint32_t id, GameStore::Change f) {
        std::optional<std::pair<StoreStatus, std::string>> result;
        store_->change(id, 0, std::move(f), [&](StoreStatus s, std::string_view why) {
            result.emplace(s, std::string(why));
        });
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
        return result.value_or(std::pair{StoreStatus::Unavailable, std::string("no answer")});
    }

    static GameStore::Change tick(int& runs) {
        return [&runs](StoredGame& g) {
            ++runs;
            ++g.ticks;
            g.lander.y -= 1;
            return Verdict::Keep;
        };
    }

    std::string key(std::uint32_t id) const { return "orbelin:game:" + std::to_string(id); }

    // The game as Redis holds it, one string: its version, a space, its record.
    std::pair<std::string, std::string> stored(std::uint32_t id) const {
        const std::string value = redis_->command("GET " + key(id));
        const auto space = value.find(' ');
        if (space == std::string::npos)
            return {value, ""};
        return {value.substr(0, space), value.substr(space + 1)};
    }
    std::string storedVersion(std::uint32_t id) const { return stored(id).first; }
    std::optional<StoredGame> storedGame(std::uint32_t id) const {
        return decodeGame(stored(id).second);
    }

    asio::io_context loop_;
    std::vector<std::string> log_; // the store's log lines
    std::unique_ptr<RedisProcess> redis_;
    std::unique_ptr<RedisGameStore> store_;
};

TEST_F(RedisStore, OpensChangesAndEndsGames) {
    store(100, 30'000'000'000);
    const std::uint32_t id = open(sampleGame());
    ASSERT_NE(id, 0u);
    const long first = std::stol(storedVersion(id));
    EXPECT_GT(first, 0);
    const auto ttl = std::stoll(redis_->command("PTTL " + key(id)));
    EXPECT_GT(ttl, 29'000);
    EXPECT_LE(ttl, 30'000);

    int runs = 0;
    EXPECT_EQ(change(id, tick(runs)).first, StoreStatus::Ok);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(storedVersion(id), std::to_string(first + 1));
    const auto stored = storedGame(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->ticks, 312);
    EXPECT_EQ(stored->lander.y, sampleGame().lander.y - 1);

    // A request that may not touch the game (a wrong token) writes nothing.
    EXPECT_EQ(change(id, [](StoredGame&) { return Verdict::Unknown; }).first, StoreStatus::Ok);
    EXPECT_EQ(storedVersion(id), std::to_string(first + 1));

    // An ended game stays a while, ended, for a request sent again after its reply was lost.
    const auto crash = [](StoredGame& g) {
        g.lander.outcome = Outcome::Crashed;
        g.lander.why = "touched down at 2.21 down, limit 2.00";
        return Verdict::End;
    };
    EXPECT_EQ(change(id, crash).first, StoreStatus::Ok);
    const auto kept = std::stoll(redis_->command("PTTL " + key(id)));
    EXPECT_GT(kept, 9'000);
    EXPECT_LE(kept, 10'000);
    const auto ended = storedGame(id);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->lander.outcome, Outcome::Crashed);
    EXPECT_EQ(ended->lander.why, "touched down at 2.21 down, limit 2.00");
}

// The end of a game through the games themselves: the request after the one that ended the
// game gets the same end, where a game in memory would be gone (404).
TEST_F(RedisStore, AnEndedGameAnswersItsEndAgain) {
    RedisGameStore::Config c;
    c.port = redis_->port();
    auto owned = std::make_unique<RedisGameStore>(c, nullptr);
    RedisGameStore& raw = *owned;
    GameConfig config;
    config.clock = ClockMode::Step;
    config.tickNs = 1'000'000'000; // a free fall ends within some twenty requests
    config.seed = 3;
    GameService games(config, std::move(owned), nullptr);
    raw.loopStarted(loop_);
    const auto ask = [&](std::string_view target, std::string_view cookie) {
        std::optional<HttpReply> reply;
        games.handle("GET", target, cookie, 0, [&](HttpReply r) { reply = std::move(r); });
        EXPECT_TRUE(runUntil([&] { return reply.has_value(); }));
        return reply.value_or(HttpReply{});
    };
    const HttpReply start = ask("/start", "");
    ASSERT_EQ(start.status, 200);
    const std::string id = start.body.substr(0, start.body.find('\r'));
    const std::string cookie = start.setCookie.substr(0, start.setCookie.find(';'));
    const std::string stav = "/stav?id=" + id + "&nahoru=0&doleva=0&doprava=0";
    HttpReply end;
    for (int i = 0; i < 100 && end.body.find("Krach!") != 0; ++i)
        end = ask(stav, cookie);
    ASSERT_EQ(end.body.find("Krach!\r\n"), 0u) << end.body;
    const HttpReply again = ask(stav, cookie);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, end.body);
    EXPECT_EQ(ask(stav, "orbelin=0123456789abcdef0123456789abcdef").status, 403);
    raw.loopStopped();
}

// Another server changed the game between this one's read and its write: the write is refused,
// and the change runs again on the newer copy, which is what gets stored.
TEST_F(RedisStore, AChangeThatMeetsANewerCopyRunsAgainOnIt) {
    store();
    const std::uint32_t id = open(sampleGame());
    StoredGame other = sampleGame();
    other.ticks = 1000;
    int runs = 0;
    std::vector<std::int64_t> seen;
    const auto result = change(id, [&](StoredGame& g) {
        seen.push_back(g.ticks);
        if (++runs == 1) // meanwhile, elsewhere:
            redis_->command("SET " + key(id) + " %s", "7 " + encodeGame(other));
        ++g.ticks;
        return Verdict::Keep;
    });
    EXPECT_EQ(result.first, StoreStatus::Ok);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{311, 1000}));
    EXPECT_EQ(storedVersion(id), "8");
    const auto stored = storedGame(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->ticks, 1001);
}

// A game that an older server stored, as a hash of its version (v) and record (g): played on
// from it, whether this server reads it first or finds that its own copy is old, and written
// back as the one string "VERSION RECORD", with its expiry.
TEST_F(RedisStore, AGameStoredByAnOlderServerIsPlayedOn) {
    store();
    const auto asHash = [&](std::uint32_t id, std::string_view version, const StoredGame& g) {
        redis_->command("DEL " + key(id));
        redis_->command("HSET " + key(id) + " v " + std::string(version) + " g %s", encodeGame(g));
        redis_->command("PEXPIRE " + key(id) + " 60000");
    };
    const auto playFrom = [](std::vector<std::int64_t>& seen) {
        return [&seen](StoredGame& g) {
            seen.push_back(g.ticks);
            ++g.ticks;
            return Verdict::Keep;
        };
    };

    // No copy here: read from the hash, then written.
    const std::uint32_t read = 4242;
    asHash(read, "7", sampleGame());
    const long reads = redis_->calls("fcall_ro");
    std::vector<std::int64_t> seen;
    EXPECT_EQ(change(read, playFrom(seen)).first, StoreStatus::Ok);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{311}));
    EXPECT_EQ(redis_->calls("fcall_ro"), reads + 1);
    EXPECT_EQ(redis_->command("TYPE " + key(read)), "string");
    EXPECT_EQ(storedVersion(read), "8");
    ASSERT_TRUE(storedGame(read));
    EXPECT_EQ(storedGame(read)->ticks, 312);
    EXPECT_GT(std::stoll(redis_->command("PTTL " + key(read))), 59'000);

    // This server's copy is old: the hash's version refuses the write and sends the hash's
    // game, which the change runs on again and writes over the hash's version.
    const std::uint32_t id = open(sampleGame());
    StoredGame other = sampleGame();
    other.ticks = 1000;
    asHash(id, "20", other);
    seen.clear();
    EXPECT_EQ(change(id, playFrom(seen)).first, StoreStatus::Ok);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{311, 1000}));
    EXPECT_EQ(redis_->command("TYPE " + key(id)), "string");
    EXPECT_EQ(storedVersion(id), "21");
    ASSERT_TRUE(storedGame(id));
    EXPECT_EQ(storedGame(id)->ticks, 1001);
}

// While a cluster's servers are upgraded one by one, an older server's connections load its own
// functions, with FUNCTION LOAD REPLACE, as this server's do: neither takes the other's away,
// and this server plays on through every reload of theirs.
TEST_F(RedisStore, AnOlderServersFunctionsLeaveThisServersAlone) {
    constexpr std::string_view olderFunctions = R"(#!lua name=orbelin
redis.register_function('orbelin_open', function(keys, args)
  if redis.call('DBSIZE') >= tonumber(args[3]) then return 0 end
  if redis.call('EXISTS', keys[1]) == 1 then return -1 end
  redis.call('HSET', keys[1], 'v', args[4] or '1', 'g', args[1])
  redis.call('PEXPIRE', keys[1], args[2])
  return 1
end)
redis.register_function('orbelin_change', function(keys, args)
  local v = redis.call('HGET', keys[1], 'v')
  if v ~= args[1] then return {v, redis.call('HGET', keys[1], 'g')} end
  redis.call('HSET', keys[1], 'v', tostring(tonumber(v) + 1), 'g', args[2])
  redis.call('PEXPIRE', keys[1], args[3])
  return 1
end)
)";
    const auto olderServerConnects = [&] {
        EXPECT_EQ(redis_->command("FUNCTION LOAD REPLACE %s", std::string(olderFunctions)),
                  "orbelin");
    };
    olderServerConnects();
    store();
    const std::uint32_t id = open(sampleGame());
    olderServerConnects();
    int runs = 0;
    EXPECT_EQ(change(id, tick(runs)).first, StoreStatus::Ok);
    olderServerConnects();
    EXPECT_EQ(change(id, tick(runs)).first, StoreStatus::Ok);
    EXPECT_EQ(runs, 2);
    ASSERT_TRUE(storedGame(id));
    EXPECT_EQ(storedGame(id)->ticks, sampleGame().ticks + 2);
}

// A key of the games that holds no game (written by hand, or by another program): the request
// finds no such game, the log says so, and the key is left as it is.
TEST_F(RedisStore, AKeyThatHoldsNoGameIsNoGame) {
    store();
    const std::string values[] = {"garbage", "12 not a record", "x " + encodeGame(sampleGame()),
                                  " " + encodeGame(sampleGame())};
    std::uint32_t id = 100;
    for (const std::string& value : values) {
        ++id;
        redis_->command("SET " + key(id) + " %s", value);
        int runs = 0;
        log_.clear();
        EXPECT_EQ(change(id, tick(runs)).first, StoreStatus::NoSuchGame) << value;
        EXPECT_EQ(runs, 0) << value;
        EXPECT_EQ(log_, (std::vector<std::string>{"store: " + key(id) +
                                                  " holds no game record; left as it is"}))
            << value;
        EXPECT_EQ(redis_->command("GET " + key(id)), value);
    }
}

TEST_F(RedisStore, GamesExpireAfterTheIdleTimeoutAndTheDatabaseHasALimit) {
    store(2, 200'000'000);
    const std::uint32_t first = open(sampleGame());
    open(sampleGame());
    std::optional<StoreStatus> status;
    std::string reason;
    store_->open(sampleGame(), [&](StoreStatus s, std::uint32_t, std::string_view why) {
        status = s;
        reason = why;
    });
    ASSERT_TRUE(runUntil([&] { return status.has_value(); }));
    EXPECT_EQ(status, StoreStatus::Full);
    EXPECT_EQ(reason, "too many games: try again later");

    std::this_thread::sleep_for(300ms);
    int runs = 0;
    EXPECT_EQ(change(first, tick(runs)).first, StoreStatus::NoSuchGame);
    EXPECT_EQ(runs, 0);
}

// Redis stopped mid-game: requests fail within a second, the check says so; started again
// on its append-only file, the game goes on where it was.
TEST_F(RedisStore, RedisGoneAndBackWithItsGames) {
    store();
    const std::uint32_t id = open(sampleGame());
    int runs = 0;
    ASSERT_EQ(change(id, tick(runs)).first, StoreStatus::Ok);

    redis_->stop(SIGTERM);
    for (int i = 0; i < 3; ++i) {
        const auto began = std::chrono::steady_clock::now();
        const auto [status, reason] = change(id, tick(runs));
        EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
        EXPECT_EQ(status, StoreStatus::Unavailable);
        EXPECT_EQ(reason, "the game store does not answer: try again shortly");
    }
    std::optional<bool> ok;
    store_->check([&](bool good, std::string_view) { ok = good; });
    ASSERT_TRUE(runUntil([&] { return ok.has_value(); }));
    EXPECT_FALSE(*ok);

    ASSERT_TRUE(redis_->start());
    StoreStatus status = StoreStatus::Unavailable;
    ASSERT_TRUE(runUntil(
        [&] {
            std::optional<StoreStatus> got;
            store_->change(id, 0, tick(runs), [&](StoreStatus s, std::string_view) { got = s; });
            runUntil([&] { return got.has_value(); });
            status = got.value_or(StoreStatus::Unavailable);
            if (status != StoreStatus::Unavailable)
                return true;
            std::this_thread::sleep_for(20ms);
            return false;
        },
        5000ms));
    EXPECT_EQ(status, StoreStatus::Ok);
    const auto stored = storedGame(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->ticks, 313); // 311 at the start, one change before and one after
}

// A Redis that answers but refuses the games' writes (here: full, with no room left; a read-only
// replica is the same): requests fail at once with a reason that says so, not that Redis is
// silent, and the log says why once, and again once the writes are taken.
TEST_F(RedisStore, ARefusingRedisFailsRequestsAndTheLogSaysWhy) {
    store();
    const std::uint32_t id = open(sampleGame());
    ASSERT_EQ(redis_->command("CONFIG SET maxmemory 1"), "OK");
    const std::string refused = "the game store refuses: try again shortly";

    std::optional<std::pair<StoreStatus, std::string>> opened;
    store_->open(sampleGame(), [&](StoreStatus s, std::uint32_t, std::string_view why) {
        opened.emplace(s, std::string(why));
    });
    ASSERT_TRUE(runUntil([&] { return opened.has_value(); }));
    EXPECT_EQ(*opened, std::pair(StoreStatus::Unavailable, refused));
    int runs = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(change(id, tick(runs)), std::pair(StoreStatus::Unavailable, refused));
    ASSERT_EQ(log_.size(), 1u) << ::testing::PrintToString(log_);
    EXPECT_EQ(log_[0].rfind("store: connection 1: redis://127.0.0.1:" +
                                std::to_string(redis_->port()) + " refuses the games' writes (OOM",
                            0),
              0u)
        << log_[0];
    EXPECT_NE(log_[0].find("); /start and state requests get 503 until it takes them"),
              std::string::npos)
        << log_[0];

    ASSERT_EQ(redis_->command("CONFIG SET maxmemory 0"), "OK");
    EXPECT_EQ(change(id, tick(runs)).first, StoreStatus::Ok);
    EXPECT_EQ(change(id, tick(runs)).first, StoreStatus::Ok);
    ASSERT_EQ(log_.size(), 2u) << ::testing::PrintToString(log_);
    EXPECT_EQ(log_[1], "store: connection 1: redis://127.0.0.1:" + std::to_string(redis_->port()) +
                           " takes the games' writes again");
}

// A Redis that already refuses writes when the store connects (a read-only replica, or full)
// refuses the games' functions too: requests get the refusal's 503 all the same, not that Redis
// does not answer; once it takes writes again, the store's next connection plays.
TEST_F(RedisStore, ARedisThatRefusesWritesFromTheStartSaysSo) {
    const std::pair<std::string, std::string> refusals[] = {
        {"REPLICAOF 127.0.0.1 " + std::to_string(freePort()), "REPLICAOF NO ONE"},
        {"CONFIG SET maxmemory 1", "CONFIG SET maxmemory 0"},
    };
    for (const auto& row : refusals) {
        const std::string& refuse = row.first;
        const std::string& takeAgain = row.second;
        ASSERT_EQ(redis_->command(refuse), "OK");
        store();
        const auto tryOpen = [&] {
            std::optional<std::pair<StoreStatus, std::string>> opened;
            store_->open(sampleGame(), [&](StoreStatus s, std::uint32_t, std::string_view why) {
                opened.emplace(s, std::string(why));
            });
            EXPECT_TRUE(runUntil([&] { return opened.has_value(); })) << row.first;
            return opened.value_or(std::pair(StoreStatus::Unavailable, std::string()));
        };
        std::this_thread::sleep_for(100ms);
        loop_.run_for(100ms); // connected, and the functions refused
        loop_.restart();
        EXPECT_EQ(tryOpen(), std::pair(StoreStatus::Unavailable,
                                       std::string("the game store refuses: try again shortly")))
            << refuse;
        ASSERT_EQ(redis_->command(takeAgain), "OK");
        EXPECT_TRUE(runUntil([&] { return tryOpen().first == StoreStatus::Ok; })) << takeAgain;
        store_->loopStopped();
    }
}

// The loop stops while requests wait for a Redis that does not answer: each is answered then as
// unavailable, not dropped unanswered (a server's connection that waits for its reply would be
// kept for good, with its socket).
TEST_F(RedisStore, RequestsStillWaitingWhenTheLoopStopsAreAnswered) {
    store();
    const std::uint32_t id = open(sampleGame());
    redis_->pause();
    std::optional<StoreStatus> opened, changed;
    store_->open(sampleGame(), [&](StoreStatus s, std::uint32_t, std::string_view) { opened = s; });
    store_->change(
        id, 0, [](StoredGame&) { return Verdict::Keep; },
        [&](StoreStatus s, std::string_view) { changed = s; });
    loop_.run_for(50ms); // written, and no reply
    loop_.restart();
    EXPECT_FALSE(opened || changed);
    store_->loopStopped();
    EXPECT_EQ(opened, StoreStatus::Unavailable);
    EXPECT_EQ(changed, StoreStatus::Unavailable);
    redis_->resume();
}

// A server stopped while a connection waits for a Redis that does not answer: the request gets
// its 503 as the server stops, instead of the connection being kept, unanswered, for good.
TEST_F(RedisStore, AServerStoppedWhileARequestWaitsAnswersIt) {
    RedisGameStore::Config c;
    c.port = redis_->port();
    GameService games(GameConfig{}, std::make_unique<RedisGameStore>(c, nullptr), nullptr);
    ServerConfig sc;
    sc.port = 0;
    sc.threads = 1;
    Server server(sc, games, nullptr);
    const std::uint16_t port = server.start();
    test::Loopback client(port);
    ASSERT_TRUE(client.send(test::clientRequest("/start", port)));
    const auto started = client.readReply();
    ASSERT_TRUE(started);
    ASSERT_EQ(started->status, 200); // the store is up
    redis_->pause();
    ASSERT_TRUE(client.send(test::clientRequest("/start", port)));
    std::this_thread::sleep_for(100ms); // read, and its write sent to Redis
    server.stop();
    server.wait();
    const auto stopped = client.readReply(2000);
    redis_->resume();
    ASSERT_TRUE(stopped) << "no reply";
    EXPECT_EQ(stopped->status, 503);
}

// A Redis that takes connections but does not answer (stopped): each request gives up within
// a second. Back, it runs the writes it had been sent, whose replies nobody waits for any more:
// the next request plays on from the game as Redis holds it, not from this server's copy.
TEST_F(RedisStore, ASilentRedisFailsRequestsWithinASecond) {
    store();
    const std::uint32_t id = open(sampleGame());
    redis_->pause();
    int runs = 0;
    for (int i = 0; i < 3; ++i) {
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(change(id, tick(runs)).first, StoreStatus::Unavailable);
        EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
    }
    EXPECT_EQ(runs, 1); // on this server's copy, then never again without a reply

    redis_->resume();
    std::this_thread::sleep_for(300ms); // a reconnection
    std::vector<std::int64_t> seen;
    std::pair<StoreStatus, std::string> result;
    ASSERT_TRUE(runUntil([&] {
        result = change(id, [&](StoredGame& g) {
            seen.push_back(g.ticks);
            ++g.ticks;
            return Verdict::Keep;
        });
        return result.first != StoreStatus::Unavailable;
    }));
    EXPECT_EQ(result.first, StoreStatus::Ok);
    const auto stored = storedGame(id);
    ASSERT_TRUE(stored);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(stored->ticks, seen.back() + 1);
}

// /healthz of a server on this Redis while Redis refuses writes (a read-only replica, then full
// under maxmemory with noeviction): 503 with Redis' reason, and 200 again within 2 s once it
// takes them. A burst of probes costs Redis one check, not one each.
TEST_F(RedisStore, HealthSaysWhetherRedisTakesWrites) {
    RedisGameStore::Config c;
    c.port = redis_->port();
    GameService games(GameConfig{}, std::make_unique<RedisGameStore>(c, nullptr), nullptr);
    ServerConfig sc;
    sc.port = 0;
    sc.threads = 2;
    Server server(sc, games, nullptr);
    const std::uint16_t port = server.start();
    test::Loopback client(port);
    const auto health = [&]() -> std::pair<int, std::string> {
        if (!client.send(test::clientRequest("/healthz", port)))
            return {0, "not sent"};
        const auto r = client.readReply(3000);
        return r ? std::pair(r->status, r->body) : std::pair(0, std::string("no reply"));
    };
    // The time until /healthz answers status, asked every 20 ms; 10 s when it never does.
    const auto timeUntil = [&](int status) {
        const auto began = std::chrono::steady_clock::now();
        while (health().first != status && std::chrono::steady_clock::now() - began < 10s)
            std::this_thread::sleep_for(20ms);
        return std::chrono::steady_clock::now() - began;
    };
    ASSERT_LT(timeUntil(200), 2s);

    const long before = redis_->calls("eval");
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(health().first, 200);
    EXPECT_LE(redis_->calls("eval") - before, 2);

    struct Row {
        std::string refuse, takeAgain, reason;
    };
    const Row rows[] = {
        {"REPLICAOF 127.0.0.1 " + std::to_string(freePort()), "REPLICAOF NO ONE",
         "the game store refuses: READONLY"},
        {"CONFIG SET maxmemory 1", "CONFIG SET maxmemory 0", "the game store refuses: OOM"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.refuse);
        ASSERT_EQ(redis_->command(row.refuse), "OK");
        EXPECT_LT(timeUntil(503), 2s);
        const auto [status, body] = health();
        EXPECT_EQ(status, 503);
        EXPECT_EQ(body.rfind(row.reason, 0), 0u) << body;
        ASSERT_EQ(redis_->command(row.takeAgain), "OK");
        EXPECT_LT(timeUntil(200), 2s);
    }
}

// Another store on the same Redis, on a thread and loop of its own: another server.
class OtherServer {
public:
    explicit OtherServer(std::uint16_t port) : store_(config(port), nullptr) {
        thread_ = std::thread([this] {
            store_.loopStarted(loop_);
            loop_.run();
            store_.loopStopped();
        });
    }
    ~OtherServer() {
        work_.reset();
        loop_.stop();
        thread_.join();
    }

    StoreStatus change(std::uint32_t id, GameStore::Change f) {
        std::promise<StoreStatus> done;
        asio::post(loop_, [&] {
            store_.change(id, 0, std::move(f),
                          [&](StoreStatus s, std::string_view) { done.set_value(s); });
        });
        auto result = done.get_future();
        if (result.wait_for(3s) != std::future_status::ready)
            return StoreStatus::Unavailable; // (the test then fails on what it expected)
        return result.get();
    }

private:
    static RedisGameStore::Config config(std::uint16_t port) {
        RedisGameStore::Config c;
        c.port = port;
        return c;
    }

    RedisGameStore store_;
    asio::io_context loop_;
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(loop_);
    std::thread thread_;
};

// A request whose server's copy of the game is current sends only the write; one whose copy is
// old (another server played the game since) has its write refused, and plays again from the
// newer copy that the refusal carries: two round trips, as without a copy, and the right game.
TEST_F(RedisStore, TwoServersPlayOneGameFromTheirCopies) {
    store();
    OtherServer other(redis_->port());
    const std::uint32_t id = open(sampleGame()); // this server's copy: 311 ticks

    const auto playFrom = [](std::vector<std::int64_t>& seen) {
        return [&seen](StoredGame& g) {
            seen.push_back(g.ticks);
            ++g.ticks;
            return Verdict::Keep;
        };
    };
    // (this server or the other, the ticks each run began from, the reads it sent)
    struct Step {
        bool here;
        std::vector<std::int64_t> seen;
        long reads;
    };
    const Step steps[] = {
        {true, {311}, 0},       // this server's copy from the start
        {true, {312}, 0},       // and from its own write
        {false, {313}, 1},      // the other server has no copy: reads, then writes
        {false, {314}, 0},      // now it has one
        {true, {313, 315}, 0},  // this server's is old: refused, and again on the newer copy
        {true, {316}, 0},       // current again
        {false, {315, 317}, 0}, // and the other server's is old
    };
    for (const Step& step : steps) {
        const long readsBefore = redis_->calls("fcall_ro");
        std::vector<std::int64_t> seen;
        const StoreStatus status =
            step.here ? change(id, playFrom(seen)).first : other.change(id, playFrom(seen));
        EXPECT_EQ(status, StoreStatus::Ok);
        EXPECT_EQ(seen, step.seen) << (step.here ? "here" : "other") << " from " << step.seen[0];
        EXPECT_EQ(redis_->calls("fcall_ro") - readsBefore, step.reads) << "from " << step.seen[0];
    }
    const auto stored = storedGame(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->ticks, 318);
}

// This server's copy says flying, but the game has ended elsewhere, or gone: the request gets
// what Redis holds (the end, or no game), and the copy is forgotten.
TEST_F(RedisStore, AnOldCopyOfAGameEndedOrGoneElsewhere) {
    store();
    OtherServer other(redis_->port());
    const auto play = [](StoredGame& g) {
        if (g.lander.outcome != Outcome::Flying)
            return Verdict::Unknown; // the end again
        ++g.ticks;
        return Verdict::Keep;
    };
    const auto crash = [](StoredGame& g) {
        g.lander.outcome = Outcome::Crashed;
        g.lander.why = "touched down at 2.21 down, limit 2.00";
        return Verdict::End;
    };

    const std::uint32_t ended = open(sampleGame());
    ASSERT_EQ(other.change(ended, crash), StoreStatus::Ok);
    const std::string endedVersion = storedVersion(ended);
    EXPECT_EQ(change(ended, play).first, StoreStatus::Ok);
    EXPECT_EQ(storedVersion(ended), endedVersion); // not written over
    const long reads = redis_->calls("fcall_ro");
    EXPECT_EQ(change(ended, play).first, StoreStatus::Ok); // the copy was forgotten: a read
    EXPECT_EQ(redis_->calls("fcall_ro"), reads + 1);

    // Gone (expired, or ended and then expired): no game, whichever way the request goes.
    const std::uint32_t gone = open(sampleGame());
    redis_->command("DEL " + key(gone));
    int runs = 0;
    EXPECT_EQ(change(gone, tick(runs)).first, StoreStatus::NoSuchGame);
    const std::uint32_t goneToo = open(sampleGame());
    redis_->command("DEL " + key(goneToo));
    // A request that may not touch the game (a wrong token), said from the copy, is said again
    // from Redis: there is no game to refuse.
    EXPECT_EQ(change(goneToo, [](StoredGame&) { return Verdict::Unknown; }).first,
              StoreStatus::NoSuchGame);
}

// The copies stay within their number, the least recently written going first, and within the
// idle timeout; a late reply's older version does not replace a newer one.
TEST(GameCache, KeepsItsNumberAndAgeAndTheNewestVersion) {
    GameCache cache(32, 1000);
    StoredGame g = sampleGame();
    std::int64_t version = 0;
    StoredGame out;
    for (std::uint32_t id = 1; id <= 1000; ++id) {
        g.ticks = id;
        cache.put(id, 5, g, id % 500); // every id lands in the same few shards in turn
    }
    EXPECT_LE(cache.size(), 32u);
    EXPECT_TRUE(cache.find(1000, 500, version, out));
    EXPECT_EQ(out.ticks, 1000);
    EXPECT_FALSE(cache.find(1, 500, version, out));

    cache.put(7, 9, g, 0);
    cache.put(7, 8, sampleGame(), 1);
    ASSERT_TRUE(cache.find(7, 1, version, out));
    EXPECT_EQ(version, 9);
    StoredGame another = sampleGame(); // the same id, opened again after the first had gone
    another.token[0] = 'f';
    cache.put(7, 3, another, 2);
    ASSERT_TRUE(cache.find(7, 2, version, out));
    EXPECT_EQ(version, 3);
    EXPECT_EQ(out.token, another.token);

    EXPECT_FALSE(cache.find(7, 1002, version, out)); // older than the idle timeout
    cache.prune(10'000);
    EXPECT_EQ(cache.size(), 0u);
    cache.put(8, 1, g, 0);
    cache.drop(8);
    EXPECT_FALSE(cache.find(8, 0, version, out));
}

} // namespace
} // namespace orbelin::server
