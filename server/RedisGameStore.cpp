// The games' records and their compare-and-set; the connections are RedisLink's, and which one a
// command takes is RedisRouter's.
#include "server/RedisGameStore.h"

#include <charconv>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <hiredis/hiredis.h>

#include "server/GameCache.h"
#include "server/GameRecord.h"
#include "server/HostAndPort.h"
#include "server/MonotonicClock.h"
#include "server/RedisRouter.h"
#include "server/SecureRandom.h"

namespace orbelin::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kKeyPrefix = "orbelin:game:";
constexpr std::string_view kUnavailable = kStoreUnavailable;
constexpr int kIdAttempts = 8;     // fresh ids tried for a /start (a clash is rare)
constexpr int kChangeAttempts = 8; // writes tried for a state request that keeps clashing
// How long an ended game is kept (at most the idle timeout): longer than HAProxy takes to send a
// request again after its server failed to answer (4 s, twice).
constexpr std::int64_t kEndedKeepNs = 10'000'000'000;

// The functions every connection loads first (FUNCTION LOAD REPLACE: the same code again is
// harmless, and a restarted Redis that lost them gets them back).
//
// A game is one string, "VERSION RECORD", so that a write is one SET with its expiry: Redis
// appends that one command to its file and streams it to a replica, where a hash and its
// expiry took a transaction of three. A game written by an older server is a hash (fields v
// and g), which GET refuses (WRONGTYPE): it is read as such, and written as a string.
// The library and its functions carry the layout's number: older servers load theirs, the
// library "orbelin" with orbelin_open and orbelin_change, under those names, so that while a
// cluster's servers are upgraded one by one neither replaces the other's functions.
//
// orbelin2_open KEY RECORD TTL_MS MAX VERSION: 1 stored, 0 the database is full, -1 the id is
// taken. A game's first version is drawn at random, so that a game opened under the id of one
// that has gone never has a version that a server's copy of the old one still carries.
// orbelin2_change KEY VERSION RECORD TTL_MS: writes RECORD only if the game is still at
// VERSION, and answers 1 (the game is then at VERSION + 1); else it answers the game as it is
// now, [version, record], both nil when the game is gone.
// orbelin2_read KEY: the game as it is, [version, record], both nil when it is gone.
constexpr std::string_view kFunctions = R"(#!lua name=orbelin2
local function game(key, value)
  if type(value) == 'table' then return redis.call('HMGET', key, 'v', 'g') end
  if not value then return {false, false} end
  local space = string.find(value, ' ', 1, true) or 0
  return {string.sub(value, 1, space - 1), string.sub(value, space + 1)}
end
redis.register_function('orbelin2_open', function(keys, args)
  if redis.call('DBSIZE') >= tonumber(args[3]) then return 0 end
  if not redis.call('SET', keys[1], args[4] .. ' ' .. args[1], 'NX', 'PX', args[2]) then
    return -1
  end
  return 1
end)
redis.register_function('orbelin2_change', function(keys, args)
  local value = redis.pcall('GET', keys[1])
  local version
  if type(value) == 'string' then
    version = string.sub(value, 1, (string.find(value, ' ', 1, true) or 0) - 1)
  elseif type(value) == 'table' then
    version = redis.call('HGET', keys[1], 'v')
  end
  if version ~= args[1] then return game(keys[1], value) end
  redis.call('SET', keys[1], tostring(tonumber(version) + 1) .. ' ' .. args[2], 'PX', args[3])
  return 1
end)
redis.register_function{function_name = 'orbelin2_read', flags = {'no-writes'},
  callback = function(keys) return game(keys[1], redis.pcall('GET', keys[1])) end}
)";

std::string keyOf(std::uint32_t id) {
    return std::string(kKeyPrefix) + std::to_string(id);
}

// Versions stay below 2^40 plus the writes of a game, well within the integers that Redis' Lua
// writes back in full (below 10^14).
std::int64_t freshVersion() {
    std::uint64_t bits = 0;
    secureRandom(&bits, sizeof bits);
    return static_cast<std::int64_t>(bits >> 24) + 1;
}

std::optional<std::int64_t> readVersion(std::string_view v) {
    std::int64_t n = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
    if (r.ec != std::errc{} || r.ptr != v.data() + v.size())
        return std::nullopt;
    return n;
}

} // namespace

struct RedisGameStore::Impl {
    Config config;
    LogSink log;
    // Each game's record as this server last read or wrote it: a state request that finds its
    // game here sends only the write.
    std::unique_ptr<GameCache> cache;
    RedisRouter::Settings routing;
    std::string waitMs; // WAIT's timeout
    std::mutex mutex;
    std::vector<std::unique_ptr<RedisRouter>> routers; // one per loop; freed by their own threads

    void emit(const std::string& line) {
        if (log)
            log(line);
    }
    std::string ttlMs() const {
        return std::to_string(std::max<std::int64_t>(1, config.idleTimeoutNs / 1'000'000));
    }
    std::string endedTtlMs() const {
        return std::to_string(
            std::max<std::int64_t>(1, std::min(config.idleTimeoutNs, kEndedKeepNs) / 1'000'000));
    }
};

namespace {

thread_local RedisRouter* threadRouter = nullptr;

} // namespace

namespace {

RedisRouter::Node resolved(const std::string& host, std::uint16_t port) {
    asio::io_context resolving;
    tcp::resolver resolver(resolving);
    error_code ec;
    const auto results = resolver.resolve(host, std::to_string(port), ec);
    if (ec || results.empty())
        throw std::runtime_error("cannot resolve the store's host '" + host + "': " + ec.message());
    RedisRouter::Node node{"redis://" + hostAndPort(host, port), {}};
    for (const auto& r : results)
        node.endpoints.push_back(r.endpoint());
    return node;
}

} // namespace

RedisGameStore::RedisGameStore(Config config, LogSink log) : impl_(std::make_unique<Impl>()) {
    impl_->config = std::move(config);
    impl_->log = std::move(log);
    const Config& c = impl_->config;
    impl_->cache = std::make_unique<GameCache>(c.cachedGames, c.idleTimeoutNs);
    impl_->waitMs = std::to_string(std::max<std::int64_t>(1, c.replicaWaitNs / 1'000'000));
    RedisRouter::Settings& r = impl_->routing;
    r.link.answerNs = c.answerNs;
    r.link.retryNs = c.retryNs;
    r.link.functions = kFunctions;
    r.link.log = impl_->log;
    r.maxGames = c.maxGames;
    r.cluster = !c.clusterNodes.empty();
    if (r.cluster) {
        for (const auto& [host, port] : c.clusterNodes)
            r.nodes.push_back(resolved(host, port));
    } else {
        r.nodes.push_back(resolved(c.host, c.port));
    }
    r.mapChanged = [cache = impl_->cache.get()] { cache->clear(); };
}

RedisGameStore::~RedisGameStore() = default;

void RedisGameStore::loopStarted(asio::io_context& loop) {
    std::lock_guard lock(impl_->mutex);
    impl_->routers.push_back(std::make_unique<RedisRouter>(
        loop, impl_->routing, static_cast<int>(impl_->routers.size()) + 1));
    threadRouter = impl_->routers.back().get();
}

void RedisGameStore::loopStopped() {
    if (threadRouter)
        threadRouter->abandon(); // outside the lock: the answers may come back to the store
    std::lock_guard lock(impl_->mutex);
    std::erase_if(impl_->routers, [](const auto& r) { return r.get() == threadRouter; });
    threadRouter = nullptr;
}

void RedisGameStore::check(CheckDone done) {
    if (!threadRouter) {
        done(false, "no connection to the game store on this thread");
        return;
    }
    threadRouter->check(std::move(done));
}

namespace {

// A /start: the new game stored under a fresh id, another id tried when the one drawn is taken.
// On a Redis Cluster the game is answered once a replica of its master has it too, so that a
// failover loses no game that a player has been told of.
class OpenAttempt : public std::enable_shared_from_this<OpenAttempt> {
public:
    OpenAttempt(RedisGameStore::Impl& store, const StoredGame& game, GameStore::OpenDone done)
        : store_(store), game_(game), record_(encodeGame(game)), done_(std::move(done)) {}

    void run() {
        id_ = freshGameId();
        key_ = keyOf(id_);
        version_ = freshVersion();
        threadRouter->command(
            key_,
            {"FCALL", "orbelin2_open", "1", key_, record_, store_.ttlMs(),
             threadRouter->maxGamesPerNode(), std::to_string(version_)},
            [a = shared_from_this()](const redisReply* r, std::string_view failed) {
                a->onOpened(r, failed);
            },
            true);
    }

private:
    void onOpened(const redisReply* r, std::string_view failed) {
        if (!r || r->type != REDIS_REPLY_INTEGER) {
            done_(StoreStatus::Unavailable, 0, failed);
        } else if (r->integer == 1) {
            store_.cache->put(id_, version_, game_, monotonicNs());
            threadRouter->replicated(key_, store_.waitMs, [a = shared_from_this()] {
                a->done_(StoreStatus::Ok, a->id_, {});
            });
        } else if (r->integer == 0) {
            done_(StoreStatus::Full, 0, "too many games: try again later");
        } else if (++tries_ >= kIdAttempts || !threadRouter) {
            done_(StoreStatus::Full, 0, "no free game id");
        } else {
            run();
        }
    }

    RedisGameStore::Impl& store_;
    StoredGame game_;
    std::string record_;
    GameStore::OpenDone done_;
    std::uint32_t id_ = 0;
    std::string key_;
    std::int64_t version_ = 0;
    int tries_ = 0;
};

} // namespace

void RedisGameStore::open(const StoredGame& game, OpenDone done) {
    if (!threadRouter) {
        done(StoreStatus::Unavailable, 0, kUnavailable);
        return;
    }
    std::make_shared<OpenAttempt>(*impl_, game, std::move(done))->run();
}

namespace {

// One state request's change of its game: run on this server's copy when it has one, else on
// the store's, then written back with a compare-and-set on the copy's version. A write that
// meets a newer copy (another server was first, or this copy was old) runs the change again on
// the copy that the refusal carries, up to kChangeAttempts writes.
class ChangeAttempt : public std::enable_shared_from_this<ChangeAttempt> {
public:
    using Change = GameStore::Change;
    using ChangeDone = GameStore::ChangeDone;

    ChangeAttempt(RedisGameStore::Impl& store, std::uint32_t id, Change change, ChangeDone done)
        : store_(store), id_(id), key_(keyOf(id)), change_(std::move(change)),
          done_(std::move(done)) {}

    void start() {
        if (store_.cache->find(id_, monotonicNs(), version_, game_))
            run(true);
        else
            read();
    }

private:
    void read() {
        threadRouter->command(
            key_, {"FCALL_RO", "orbelin2_read", "1", key_},
            [a = shared_from_this()](const redisReply* r, std::string_view) { a->onCopy(r); },
            false);
    }

    // copy: [version, record] as Redis sent it, from a read or a refused write.
    void onCopy(const redisReply* copy) {
        if (!copy || copy->type != REDIS_REPLY_ARRAY || copy->elements != 2) {
            finish(StoreStatus::Unavailable, kUnavailable);
            return;
        }
        const redisReply* v = copy->element[0];
        const redisReply* g = copy->element[1];
        if (v->type == REDIS_REPLY_NIL || g->type == REDIS_REPLY_NIL) {
            finish(StoreStatus::NoSuchGame, "no such game"); // ended, expired or never opened
            return;
        }
        std::optional<StoredGame> game;
        std::optional<std::int64_t> version;
        if (v->type == REDIS_REPLY_STRING && g->type == REDIS_REPLY_STRING) {
            version = readVersion(replyText(v));
            game = decodeGame(replyText(g));
        }
        if (!game || !version) {
            store_.emit("store: " + key_ + " holds no game record; left as it is");
            finish(StoreStatus::NoSuchGame, "no such game");
            return;
        }
        version_ = *version;
        game_ = std::move(*game);
        run(false);
    }

    // Runs the change on the copy (this server's own when cached) and writes what it decided.
    void run(bool cached) {
        const Verdict verdict = change_(game_);
        if (verdict != Verdict::Unknown) {
            write(verdict);
            return;
        }
        // Said from this server's copy, it might be about a game that has gone or ended
        // meanwhile: said again from the store's.
        if (cached) {
            read();
            return;
        }
        if (game_.lander.outcome == Outcome::Flying)
            store_.cache->put(id_, version_, game_, monotonicNs());
        else
            store_.cache->drop(id_);
        done_(StoreStatus::Ok, {});
    }

    // An ended game stays a while, ended: a request whose reply was lost on the way (its
    // server died, and HAProxy sent it again) gets the end again, not a 404.
    void write(Verdict verdict) {
        const std::string record = encodeGame(game_);
        const std::string ttl = verdict == Verdict::End ? store_.endedTtlMs() : store_.ttlMs();
        char buf[24];
        const auto end = std::to_chars(buf, buf + sizeof buf, version_).ptr;
        const std::string_view version(buf, static_cast<std::size_t>(end - buf));
        threadRouter->command(
            key_, {"FCALL", "orbelin2_change", "1", key_, version, record, ttl},
            [a = shared_from_this(), verdict](const redisReply* r, std::string_view failed) {
                a->onWritten(verdict, r, failed);
            },
            true);
    }

    void onWritten(Verdict verdict, const redisReply* r, std::string_view failed) {
        if (r && r->type == REDIS_REPLY_INTEGER && r->integer == 1) {
            if (verdict == Verdict::End)
                store_.cache->drop(id_);
            else
                store_.cache->put(id_, version_ + 1, game_, monotonicNs());
            if (store_.config.waitEveryWrite)
                threadRouter->replicated(key_, store_.waitMs, [a = shared_from_this()] {
                    a->done_(StoreStatus::Ok, {});
                });
            else
                done_(StoreStatus::Ok, {});
        } else if (r && r->type == REDIS_REPLY_ARRAY && ++tries_ < kChangeAttempts &&
                   threadRouter) {
            onCopy(r); // another server was first (or this copy was old): again
        } else {
            // Whether a write that got no reply was made is not known here.
            finish(StoreStatus::Unavailable, failed);
        }
    }

    void finish(StoreStatus status, std::string_view reason) {
        if (status != StoreStatus::Ok)
            store_.cache->drop(id_);
        done_(status, reason);
    }

    RedisGameStore::Impl& store_;
    std::uint32_t id_;
    std::string key_;
    Change change_;
    ChangeDone done_;
    std::int64_t version_ = 0;
    StoredGame game_; // the copy at version_ that the change runs on
    int tries_ = 0;
};

} // namespace

void RedisGameStore::change(std::uint32_t id, std::int64_t, Change change, ChangeDone done) {
    if (!threadRouter) {
        done(StoreStatus::Unavailable, kUnavailable);
        return;
    }
    std::make_shared<ChangeAttempt>(*impl_, id, std::move(change), std::move(done))->start();
}

std::size_t RedisGameStore::sweep(std::int64_t) {
    impl_->cache->prune(monotonicNs());
    return 0; // Redis expires the games themselves
}

} // namespace orbelin::server
