// Holds Boost.Asio (the connections) and hiredis' reply reader, which reads bytes handed to it
// and does no I/O of its own.
#include "server/RedisGameStore.h"

#include <charconv>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <hiredis/hiredis.h>

#include "server/GameCache.h"
#include "server/GameRecord.h"
#include "server/HostAndPort.h"
#include "server/MonotonicClock.h"
#include "server/SecureRandom.h"

namespace orbelin::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kKeyPrefix = "orbelin:game:";
constexpr std::string_view kUnavailable = "the game store does not answer: try again shortly";
// Redis answered a write with an error (full, a read-only replica, ...).
constexpr std::string_view kRefused = "the game store refuses: try again shortly";
constexpr int kIdAttempts = 8;     // fresh ids tried for a /start (a clash is rare)
constexpr int kChangeAttempts = 8; // writes tried for a state request that keeps clashing
constexpr auto kTick = std::chrono::milliseconds(50); // how often deadlines are looked at
// How long an ended game is kept (at most the idle timeout): longer than HAProxy takes to send a
// request again after its server failed to answer (4 s, twice).
constexpr std::int64_t kEndedKeepNs = 10'000'000'000;

// The functions every connection loads first (FUNCTION LOAD REPLACE: the same code again is
// harmless, and a restarted Redis that lost them gets them back).
//
// orbelin_open KEY RECORD TTL_MS MAX VERSION: 1 stored, 0 the database is full, -1 the id is
// taken. A game's first version is drawn at random, so that a game opened under the id of one
// that has gone never has a version that a server's copy of the old one still carries.
// orbelin_change KEY VERSION RECORD TTL_MS: writes RECORD only if the game is still at
// VERSION, and answers 1 (the game is then at VERSION + 1); else it answers the game as it is
// now, [version, record], both nil when the game is gone.
constexpr std::string_view kFunctions = R"(#!lua name=orbelin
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

// A command in Redis' request form: an array of bulk strings.
void appendCommand(std::string& out, std::initializer_list<std::string_view> args) {
    out += '*';
    out += std::to_string(args.size());
    out += "\r\n";
    for (std::string_view a : args) {
        out += '$';
        out += std::to_string(a.size());
        out += "\r\n";
        out += a;
        out += "\r\n";
    }
}

std::string keyOf(std::uint32_t id) {
    return std::string(kKeyPrefix) + std::to_string(id);
}

std::string_view text(const redisReply* r) {
    return {r->str, r->len};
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

// One connection to Redis, owned by one loop and used only from its thread. Commands are
// written as they come (all that came while a write was under way go out in the next one) and
// their replies come back in the same order.
class RedisLink {
public:
    // reply is null when the command failed without one; reason then says why.
    using Done = std::function<void(const redisReply* reply, std::string_view reason)>;

    RedisLink(asio::io_context& loop, RedisGameStore::Impl& store, int number);
    ~RedisLink();

    void command(std::initializer_list<std::string_view> args, Done done);

    // The reply to a write of the games: an error (Redis full, a read-only replica, ...) is
    // logged when the refusals begin and when a write is taken again, not once per request.
    // Gives the reason for the request: kRefused for an error, else kUnavailable.
    std::string_view noteWrite(const redisReply* reply);

    // The loop has stopped: the requests still waiting for a reply get none now, and are
    // answered as unavailable before the link goes (a caller may hold itself until then).
    void abandon();

private:
    enum class State { Down, Connecting, Up };
    struct Pending {
        Done done;
        Clock::time_point deadline;
    };

    void connect();
    void onConnected(error_code ec);
    void read();
    void onRead(error_code ec, std::size_t n);
    void flush();
    void flushSoon();
    std::string lateReason() const;
    void tick();
    // refused: Redis answered, but refused the game functions (it takes no writes).
    void fail(const std::string& why, bool refused = false);
    // Closes the connection and answers every command on it as failed, with why.
    void drop(const std::string& why);

    RedisGameStore::Impl& store_;
    int number_;
    tcp::socket socket_;
    asio::steady_timer ticker_;
    State state_ = State::Down;
    // Counts connections: a handler of an earlier one (or of a freed link) finds a newer number
    // here. Shared with the handlers, which may run after the link has gone.
    std::shared_ptr<unsigned> generation_ = std::make_shared<unsigned>(0);
    Clock::time_point connectDeadline_{};
    Clock::time_point retryAt_{};
    bool wasUp_ = true;     // whether the last state logged was "up" (so the first failure logs)
    bool refusing_ = false; // whether the last write's reply logged was an error
    bool functionsRefused_ = false; // the link is down because Redis refused the functions
    std::string lastError_ = "not connected yet";
    std::deque<Pending> pending_; // in the order of their replies
    std::string out_;             // commands not yet written
    std::string writing_;         // the commands of the write under way
    bool writeBusy_ = false;
    bool flushPosted_ = false;
    redisReader* reader_ = nullptr;
    std::vector<char> in_ = std::vector<char>(64 * 1024);
};

struct RedisGameStore::Impl {
    Config config;
    LogSink log;
    // Each game's record as this server last read or wrote it: a state request that finds its
    // game here sends only the write.
    std::unique_ptr<GameCache> cache;
    std::vector<tcp::endpoint> endpoints;
    std::string name; // "redis://HOST:PORT", for the log
    std::mutex mutex;
    std::vector<std::unique_ptr<RedisLink>> links; // one per loop; freed by their own threads

    void emit(const std::string& line) {
        if (log)
            log(line);
    }
    std::chrono::nanoseconds answer() const { return std::chrono::nanoseconds(config.answerNs); }
    std::string ttlMs() const {
        return std::to_string(std::max<std::int64_t>(1, config.idleTimeoutNs / 1'000'000));
    }
    std::string endedTtlMs() const {
        return std::to_string(
            std::max<std::int64_t>(1, std::min(config.idleTimeoutNs, kEndedKeepNs) / 1'000'000));
    }
};

namespace {

thread_local RedisLink* threadLink = nullptr;

} // namespace

RedisLink::RedisLink(asio::io_context& loop, RedisGameStore::Impl& store, int number)
    : store_(store), number_(number), socket_(loop), ticker_(loop) {
    connect();
    tick();
}

RedisLink::~RedisLink() {
    ++*generation_;
    error_code ignored;
    socket_.close(ignored);
    if (reader_)
        redisReaderFree(reader_);
}

void RedisLink::command(std::initializer_list<std::string_view> args, Done done) {
    if (state_ == State::Down) {
        done(nullptr, lastError_);
        return;
    }
    appendCommand(out_, args);
    pending_.push_back({std::move(done), Clock::now() + store_.answer()});
    flushSoon();
}

// Writes once the handlers that are ready now have run: the commands of all the requests that
// arrived together go out in one write (and their replies come back in one read, mostly).
void RedisLink::flushSoon() {
    if (flushPosted_)
        return;
    flushPosted_ = true;
    asio::post(socket_.get_executor(), [this, gen = generation_, g = *generation_] {
        if (g != *gen)
            return;
        flushPosted_ = false;
        flush();
    });
}

void RedisLink::connect() {
    state_ = State::Connecting;
    connectDeadline_ = Clock::now() + store_.answer();
    if (reader_)
        redisReaderFree(reader_);
    reader_ = redisReaderCreate();
    // The functions go first: every command after them on this connection finds them loaded.
    appendCommand(out_, {"FUNCTION", "LOAD", "REPLACE", kFunctions});
    pending_.push_back(
        {[this](const redisReply* r, std::string_view reason) {
             if (r && r->type == REDIS_REPLY_ERROR)
                 fail("the store refused the game functions: " + std::string(text(r)), true);
             else if (r && !wasUp_) {
                 wasUp_ = true;
                 store_.emit("store: connection " + std::to_string(number_) + " to " + store_.name +
                             " is up");
             }
             (void)reason;
         },
         connectDeadline_});
    asio::async_connect(
        socket_, store_.endpoints,
        [this, gen = generation_, g = *generation_](error_code ec, const tcp::endpoint&) {
            if (g == *gen)
                onConnected(ec);
        });
}

void RedisLink::onConnected(error_code ec) {
    if (ec) {
        fail("cannot connect to " + store_.name + ": " + ec.message());
        return;
    }
    error_code ignored;
    socket_.set_option(tcp::no_delay(true), ignored);
    state_ = State::Up;
    read();
    flush();
}

void RedisLink::read() {
    socket_.async_read_some(asio::buffer(in_), [this, gen = generation_,
                                                g = *generation_](error_code ec, std::size_t n) {
        if (g == *gen)
            onRead(ec, n);
    });
}

void RedisLink::onRead(error_code ec, std::size_t n) {
    if (ec) {
        fail(ec == asio::error::eof ? store_.name + " closed the connection"
                                    : store_.name + ": " + ec.message());
        return;
    }
    if (redisReaderFeed(reader_, in_.data(), n) != REDIS_OK) {
        fail(store_.name + ": a reply that cannot be read");
        return;
    }
    const unsigned g = *generation_;
    for (;;) {
        void* r = nullptr;
        if (redisReaderGetReply(reader_, &r) != REDIS_OK) {
            fail(store_.name + ": a reply that cannot be read");
            return;
        }
        if (!r)
            break;
        auto* reply = static_cast<redisReply*>(r);
        if (pending_.empty()) {
            freeReplyObject(reply);
            fail(store_.name + ": a reply to no command");
            return;
        }
        Pending p = std::move(pending_.front());
        pending_.pop_front();
        // A reply later than its deadline is not used: its request has had its 503 by now, or
        // this process was stopped meanwhile, and its read is stale.
        if (Clock::now() > p.deadline)
            p.done(nullptr, lateReason());
        else
            p.done(reply, {});
        freeReplyObject(reply);
        if (g != *generation_)
            return; // the reply's handler failed the connection
    }
    read();
}

std::string_view RedisLink::noteWrite(const redisReply* reply) {
    const bool refused = reply && reply->type == REDIS_REPLY_ERROR;
    if (reply && refused != refusing_) {
        refusing_ = refused;
        const std::string link =
            "store: connection " + std::to_string(number_) + ": " + store_.name;
        store_.emit(refused ? link + " refuses the games' writes (" + std::string(text(reply)) +
                                  "); /start and state requests get 503 until it takes them"
                            : link + " takes the games' writes again");
    }
    return refused || (!reply && functionsRefused_) ? kRefused : kUnavailable;
}

std::string RedisLink::lateReason() const {
    return store_.name + " did not answer within " +
           std::to_string(store_.config.answerNs / 1'000'000) + " ms";
}

void RedisLink::flush() {
    if (state_ != State::Up || writeBusy_ || out_.empty())
        return;
    writeBusy_ = true;
    writing_.clear();
    std::swap(writing_, out_);
    asio::async_write(socket_, asio::buffer(writing_),
                      [this, gen = generation_, g = *generation_](error_code ec, std::size_t) {
                          if (g != *gen)
                              return;
                          writeBusy_ = false;
                          if (ec) {
                              fail(store_.name + ": " + ec.message());
                              return;
                          }
                          flush();
                      });
}

// Deadlines and reconnection, looked at a few times a tenth of a second: a store that takes
// longer than its answer time is given up on, and every command waiting on it fails.
void RedisLink::tick() {
    ticker_.expires_after(kTick);
    ticker_.async_wait([this](error_code ec) {
        if (ec)
            return;
        const auto now = Clock::now();
        if (state_ == State::Down && now >= retryAt_)
            connect();
        else if (state_ == State::Connecting && now >= connectDeadline_)
            fail("no connection to " + store_.name + " within " +
                 std::to_string(store_.config.answerNs / 1'000'000) + " ms");
        else if (!pending_.empty() && now >= pending_.front().deadline)
            fail(lateReason());
        tick();
    });
}

// Drops the connection and fails every command on it; a new one is tried after a pause.
void RedisLink::fail(const std::string& why, bool refused) {
    functionsRefused_ = refused;
    retryAt_ = Clock::now() + std::chrono::nanoseconds(store_.config.retryNs);
    if (wasUp_) {
        wasUp_ = false;
        store_.emit("store: connection " + std::to_string(number_) + ": " + why +
                    (refused ? "; requests get 503 until it takes them"
                             : "; requests get 503 until it answers"));
    }
    drop(why);
}

void RedisLink::abandon() {
    drop("the server stops");
}

void RedisLink::drop(const std::string& why) {
    ++*generation_;
    error_code ignored;
    socket_.close(ignored);
    state_ = State::Down;
    lastError_ = why;
    out_.clear();
    writeBusy_ = false;
    flushPosted_ = false;
    std::deque<Pending> failed;
    failed.swap(pending_);
    for (Pending& p : failed)
        p.done(nullptr, why);
}

RedisGameStore::RedisGameStore(Config config, LogSink log) : impl_(std::make_unique<Impl>()) {
    impl_->config = std::move(config);
    impl_->log = std::move(log);
    impl_->name = "redis://" + hostAndPort(impl_->config.host, impl_->config.port);
    impl_->cache =
        std::make_unique<GameCache>(impl_->config.cachedGames, impl_->config.idleTimeoutNs);
    asio::io_context resolving;
    tcp::resolver resolver(resolving);
    error_code ec;
    const auto results =
        resolver.resolve(impl_->config.host, std::to_string(impl_->config.port), ec);
    if (ec || results.empty())
        throw std::runtime_error("cannot resolve the store's host '" + impl_->config.host +
                                 "': " + ec.message());
    for (const auto& r : results)
        impl_->endpoints.push_back(r.endpoint());
}

RedisGameStore::~RedisGameStore() = default;

void RedisGameStore::loopStarted(asio::io_context& loop) {
    std::lock_guard lock(impl_->mutex);
    impl_->links.push_back(
        std::make_unique<RedisLink>(loop, *impl_, static_cast<int>(impl_->links.size()) + 1));
    threadLink = impl_->links.back().get();
}

void RedisGameStore::loopStopped() {
    if (threadLink)
        threadLink->abandon(); // outside the lock: the answers may come back to the store
    std::lock_guard lock(impl_->mutex);
    std::erase_if(impl_->links, [](const auto& l) { return l.get() == threadLink; });
    threadLink = nullptr;
}

void RedisGameStore::check(CheckDone done) {
    if (!threadLink) {
        done(false, "no connection to the game store on this thread");
        return;
    }
    // A script that declares no flags may write, so Redis refuses it as it would refuse the
    // games' writes (a read-only replica, full under maxmemory with noeviction), yet it writes
    // nothing, and no key of its own counts against the games' limit.
    threadLink->command({"EVAL", "#!lua\nreturn 1", "0"},
                        [done = std::move(done)](const redisReply* r, std::string_view reason) {
                            if (!r)
                                done(false,
                                     "the game store does not answer: " + std::string(reason));
                            else if (r->type == REDIS_REPLY_ERROR)
                                done(false, "the game store refuses: " + std::string(text(r)));
                            else
                                done(true, "ok");
                        });
}

void RedisGameStore::open(const StoredGame& game, OpenDone done) {
    if (!threadLink) {
        done(StoreStatus::Unavailable, 0, kUnavailable);
        return;
    }
    struct Attempt {
        Impl& store;
        StoredGame game;
        std::string record;
        OpenDone done;
        int tries = 0;

        static void run(std::shared_ptr<Attempt> a) {
            const std::uint32_t id = freshGameId();
            const std::string key = keyOf(id);
            const std::string max = std::to_string(a->store.config.maxGames);
            const std::int64_t version = freshVersion();
            threadLink->command({"FCALL", "orbelin_open", "1", key, a->record, a->store.ttlMs(),
                                 max, std::to_string(version)},
                                [a, id, version](const redisReply* r, std::string_view) {
                                    const std::string_view failed =
                                        threadLink ? threadLink->noteWrite(r) : kUnavailable;
                                    if (!r || r->type != REDIS_REPLY_INTEGER) {
                                        a->done(StoreStatus::Unavailable, 0, failed);
                                    } else if (r->integer == 1) {
                                        a->store.cache->put(id, version, a->game, monotonicNs());
                                        a->done(StoreStatus::Ok, id, {});
                                    } else if (r->integer == 0) {
                                        a->done(StoreStatus::Full, 0,
                                                "too many games: try again later");
                                    } else if (++a->tries >= kIdAttempts || !threadLink) {
                                        a->done(StoreStatus::Full, 0, "no free game id");
                                    } else {
                                        run(a);
                                    }
                                });
        }
    };
    Attempt::run(
        std::make_shared<Attempt>(Attempt{*impl_, game, encodeGame(game), std::move(done)}));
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
        threadLink->command(
            {"HMGET", key_, "v", "g"},
            [a = shared_from_this()](const redisReply* r, std::string_view) { a->onCopy(r); });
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
            version = readVersion(text(v));
            game = decodeGame(text(g));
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
        threadLink->command(
            {"FCALL", "orbelin_change", "1", key_, version, record, ttl},
            [a = shared_from_this(), verdict](const redisReply* r, std::string_view) {
                a->onWritten(verdict, r);
            });
    }

    void onWritten(Verdict verdict, const redisReply* r) {
        const std::string_view failed = threadLink ? threadLink->noteWrite(r) : kUnavailable;
        if (r && r->type == REDIS_REPLY_INTEGER && r->integer == 1) {
            if (verdict == Verdict::End)
                store_.cache->drop(id_);
            else
                store_.cache->put(id_, version_ + 1, game_, monotonicNs());
            done_(StoreStatus::Ok, {});
        } else if (r && r->type == REDIS_REPLY_ARRAY && ++tries_ < kChangeAttempts && threadLink) {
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
    if (!threadLink) {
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
