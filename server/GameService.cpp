#include "server/GameService.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "server/MemoryGameStore.h"
#include "server/MeteredGameStore.h"
#include "server/Metrics.h"
#include "server/RecyclingPool.h"
#include "server/RequestParts.h"
#include "server/SecureRandom.h"

namespace orbelin::server {

namespace {

constexpr double kReplyScale = 1000; // replies give numbers to the nearest thousandth

std::uint64_t splitMix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

double unitDraw(std::uint64_t bits) {
    return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

bool sameToken(std::string_view given, const std::array<char, kTokenChars>& token) {
    if (given.size() != kTokenChars)
        return false;
    unsigned diff = 0;
    for (std::size_t i = 0; i < kTokenChars; ++i)
        diff |= static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(token[i]);
    return diff == 0;
}

// The longest text writeThousandths gives: numberText's longest, "-1.7976931348623157e+308".
constexpr std::size_t kNumberChars = 24;

// Writes v to the nearest thousandth at p (kNumberChars at most) and returns the end. Replies
// give the flight so: the player's read-outs stay short ("159.968", not "159.968000000004"),
// while the game itself keeps full precision.
//
// Below 10,000 the shortest text of a whole number of thousandths is that number's decimals
// without trailing zeros: the quotient k / 1000 is the double nearest to the decimal, and no
// shorter decimal lies as near. Written from the integer, it skips the general search.
char* writeThousandths(char* p, double v) {
    const double x = v * kReplyScale;
    if (!(std::fabs(x) < 1e7)) {
        const std::string text = numberText(std::round(x) / kReplyScale);
        return std::copy(text.begin(), text.end(), p);
    }
    // Rounded half away from zero, as std::round: the truncation and its remainder are exact.
    auto n = static_cast<std::int64_t>(x);
    if (std::fabs(x - static_cast<double>(n)) >= 0.5)
        n += x < 0 ? -1 : 1;
    if (n == 0) {
        *p++ = '0';
        return p;
    }
    if (n < 0) {
        *p++ = '-';
        n = -n;
    }
    p = std::to_chars(p, p + kNumberChars, n / 1000).ptr;
    const int frac = static_cast<int>(n % 1000);
    if (frac != 0) {
        *p++ = '.';
        *p++ = static_cast<char>('0' + frac / 100);
        if (frac % 100 != 0) {
            *p++ = static_cast<char>('0' + frac / 10 % 10);
            if (frac % 10 != 0)
                *p++ = static_cast<char>('0' + frac % 10);
        }
    }
    return p;
}

char* writeLineEnd(char* p) {
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

// Appends the body of a state reply to body, written in one piece.
void appendStateBody(std::string& body, std::uint32_t id, const Lander& l, bool withPad) {
    char buf[16 + 7 * (kNumberChars + 2)];
    char* p = std::to_chars(buf, buf + 16, id).ptr;
    p = writeLineEnd(p);
    p = writeThousandths(p, l.x);
    *p++ = ' ';
    p = writeLineEnd(writeThousandths(p, l.y));
    p = writeThousandths(p, l.vx);
    *p++ = ' ';
    p = writeLineEnd(writeThousandths(p, l.vy));
    p = writeLineEnd(writeThousandths(p, l.fuel));
    if (withPad) {
        p = writeThousandths(p, l.padLeft);
        *p++ = ' ';
        p = writeLineEnd(writeThousandths(p, l.padRight));
    }
    body.append(buf, p);
}

// One state request while the store runs it: what it asked, and what the last run of the
// change decided (a shared store may run it more than once, and complete it later). Finished
// ones are kept for the next request of the thread, with the room their strings have grown, so
// that a state request allocates nothing once a thread has served a few. The change and the
// completion hold it by a plain pointer: a std::function keeps a trivially copyable pointer in
// itself, but allocates for anything that counts references.
struct StavWork {
    const GameConfig* config = nullptr;
    StavQuery q;
    std::int64_t nowNs = 0;
    std::string cookies;
    HttpReply reply;
    std::string logLine;
    std::optional<GameEnd> ended; // when this request ended the game
    GameService::ReplyDone done;
};

thread_local RecyclingPool<StavWork> stavWorks;

// The reply of a game that has ended: its end word and how it ended.
std::string endBody(const Lander& l) {
    return std::string(l.outcome == Outcome::Landed ? "Zdar!" : "Krach!") + "\r\n" + l.why + "\r\n";
}

// Whether the Cookie header carries the game's token (among other cookies of that name).
bool holdsToken(std::string_view cookies, const StoredGame& g) {
    bool tokenOk = false;
    forEachCookie(cookies, kTokenCookie,
                  [&](std::string_view v) { tokenOk = tokenOk || sameToken(v, g.token); });
    return tokenOk;
}

// Advances a flying game by the time of one state request (the real time since its previous
// one, or one tick), in whole steps, carrying the rest to the next request.
void advanceGame(const GameConfig& config, const StavQuery& q, std::int64_t nowNs, StoredGame& g) {
    std::int64_t elapsed = config.tickNs;
    if (config.clock == ClockMode::Real) {
        elapsed = std::clamp<std::int64_t>(nowNs - g.lastAdvanceNs, 0, config.maxAdvanceNs);
        g.lastAdvanceNs = nowNs;
    }
    g.pendingNs += elapsed;
    const std::int64_t steps = g.pendingNs / config.flight.stepNs;
    g.pendingNs -= steps * config.flight.stepNs;
    advanceLander(g.lander, config.flight, q.thrusters, steps);
    ++g.ticks;
    g.lastSeenNs = nowNs;
}

// The reply to the game as advanced: its state while it flies, else its end (to be logged).
Verdict answerAdvanced(StavWork& w, const StoredGame& g) {
    const Lander& l = g.lander;
    HttpReply& reply = w.reply;
    reply.status = 200;
    reply.body.clear();
    reply.setCookie.clear();
    reply.headers.clear();
    if (l.outcome == Outcome::Flying) {
        appendStateBody(reply.body, w.q.id, l, false);
        return Verdict::Keep;
    }
    const char* word = l.outcome == Outcome::Landed ? "Zdar!" : "Krach!";
    reply.body = endBody(l);
    w.ended = l.outcome == Outcome::Landed ? GameEnd::Landed : GameEnd::Crashed;
    w.logLine = "game " + std::to_string(w.q.id) + " end " + word +
                " ticks=" + std::to_string(g.ticks) + " " + l.why;
    return Verdict::End;
}

// What a state request does to its game, in the store (which may run it again on a fresher
// copy): only with the token, and only to a game still flying.
Verdict changeForStav(StavWork& w, StoredGame& g) {
    w.logLine.clear();
    w.ended.reset();
    if (!holdsToken(w.cookies, g)) {
        w.reply = textReply(403, "this game's token is missing or wrong");
        return Verdict::Unknown;
    }
    if (g.lander.outcome != Outcome::Flying) {
        // Ended already (a shared store keeps an ended game for a while): the same end, for a
        // request sent again after its reply was lost.
        w.reply = HttpReply{};
        w.reply.body = endBody(g.lander);
        return Verdict::Unknown;
    }
    advanceGame(*w.config, w.q, w.nowNs, g);
    return answerAdvanced(w, g);
}

} // namespace

std::string numberText(double v) {
    if (v == 0 || !std::isfinite(v))
        return "0"; // no "-0", and never a word the client cannot read
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

void appendThousandths(std::string& out, double v) {
    char buf[kNumberChars];
    out.append(buf, writeThousandths(buf, v));
}

namespace {

// A check that has not answered in this time (the store answers or gives up within a second) no
// longer holds the next one back.
constexpr std::int64_t kCheckGivenUpNs = 5'000'000'000;

} // namespace

struct GameService::Impl {
    // The last answer of /healthz, shared by the server's threads.
    struct Health {
        std::mutex mutex;
        bool known = false;    // a check has answered
        bool checking = false; // one is under way, since checkedNs
        std::int64_t checkedNs = 0;
        HttpReply reply;
    };

    std::atomic<std::uint64_t> started{0};
    LogSink log;
    Health health;
    // A game's request found the store unavailable since the last health check: a 200 kept
    // from before is then checked again at once.
    std::atomic<bool> storeFailed{false};

    void noteStore(StoreStatus status) {
        if (status == StoreStatus::Unavailable)
            storeFailed.store(true, std::memory_order_relaxed);
    }

    void emit(const std::string& line) {
        if (log)
            log(line);
    }
};

GameService::GameService(GameConfig config, LogSink log)
    : GameService(config,
                  std::make_unique<MemoryGameStore>(config.maxGames, config.idleTimeoutNs, log),
                  log) {}

GameService::GameService(GameConfig config, std::unique_ptr<GameStore> store, LogSink log)
    : config_(std::move(config)), metrics_(std::make_unique<Metrics>()),
      store_(std::make_unique<MeteredGameStore>(std::move(store), *metrics_)),
      impl_(std::make_unique<Impl>()) {
    impl_->log = std::move(log);
}

GameService::~GameService() = default;

std::optional<std::size_t> GameService::liveGames() const {
    return store_->liveGames();
}

std::size_t GameService::sweep(std::int64_t nowNs) {
    const std::size_t removed = store_->sweep(nowNs);
    metrics_->gameEnded(GameEnd::Expired, removed);
    return removed;
}

void GameService::handle(std::string_view method, std::string_view target, std::string_view cookies,
                         std::int64_t nowNs, ReplyDone done) {
    // HEAD runs as GET does (a HEAD /start opens a game): only its body is left out, on the wire.
    if (method != "GET" && method != "HEAD") {
        HttpReply reply = textReply(405, "only GET and HEAD are served");
        reply.allowGet = true;
        done(std::move(reply));
        return;
    }
    const auto q = target.find('?');
    const std::string_view path = target.substr(0, q);
    if (path == "/start")
        start(nowNs, std::move(done));
    else if (path == "/healthz")
        healthz(nowNs, std::move(done));
    else if (path == "/stav")
        stav(q == std::string_view::npos ? std::string_view{} : target.substr(q + 1), cookies,
             nowNs, std::move(done));
    else
        done(textReply(404, "no such page"));
}

// For load balancers: touches no game, but says whether the store takes writes. One request
// checks when the last check is old, or was good and a game's request has found the store
// unavailable since; those that come while it waits get the last answer.
void GameService::healthz(std::int64_t nowNs, ReplyDone done) {
    Impl::Health& h = impl_->health;
    std::optional<HttpReply> last;
    {
        std::lock_guard lock(h.mutex);
        const std::int64_t age = nowNs - h.checkedNs; // below zero: the wall clock went back
        const bool failedSince =
            h.reply.status == 200 && impl_->storeFailed.exchange(false, std::memory_order_relaxed);
        if (h.known && age >= 0 && !failedSince &&
            (age < kHealthCheckedNs || (h.checking && age < kCheckGivenUpNs))) {
            last = h.reply;
        } else {
            h.checking = true;
            h.checkedNs = nowNs;
            impl_->storeFailed.store(false, std::memory_order_relaxed); // this check sees it
        }
    }
    if (last) {
        done(*last);
        return;
    }
    store_->check([&h, done = std::move(done)](bool ok, std::string_view reason) {
        const HttpReply reply = ok ? textReply(200, "ok") : textReply(503, reason);
        {
            std::lock_guard lock(h.mutex);
            h.known = true;
            h.checking = false;
            h.reply = reply;
        }
        done(reply);
    });
}

void GameService::start(std::int64_t nowNs, ReplyDone done) {
    Impl& im = *impl_;
    const std::uint64_t n = im.started.fetch_add(1);

    // Placement of the game: from the seed when there is one, else from the kernel.
    std::array<std::uint64_t, 4> bits{};
    if (config_.seed) {
        std::uint64_t state = *config_.seed ^ (n * 0xd1b54a32d192ed03ull);
        for (auto& b : bits)
            b = splitMix64(state);
    } else {
        secureRandom(bits.data(), sizeof bits);
    }
    StartDraws draws{unitDraw(bits[0]), unitDraw(bits[1]), unitDraw(bits[2]), unitDraw(bits[3])};

    StoredGame game;
    game.lander = startLander(config_.flight, draws);
    game.lastSeenNs = nowNs;
    game.lastAdvanceNs = nowNs;
    unsigned char raw[kTokenChars / 2];
    secureRandom(raw, sizeof raw);
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < kTokenChars / 2; ++i) {
        game.token[2 * i] = kHex[raw[i] >> 4];
        game.token[2 * i + 1] = kHex[raw[i] & 15];
    }
    const Lander l = game.lander;
    const std::string cookie = std::string(kTokenCookie) + "=" +
                               std::string(game.token.data(), game.token.size()) +
                               "; Path=/; HttpOnly";
    store_->open(game, [this, l, cookie, done = std::move(done)](
                           StoreStatus status, std::uint32_t id, std::string_view reason) {
        impl_->noteStore(status);
        if (status != StoreStatus::Ok) {
            done(textReply(503, reason));
            return;
        }
        HttpReply reply;
        appendStateBody(reply.body, id, l, true);
        reply.setCookie = cookie;
        metrics_->gameStarted();
        impl_->emit("game " + std::to_string(id) + " start x=" + numberText(l.x) +
                    " y=" + numberText(l.y) + " vx=" + numberText(l.vx) +
                    " pad=" + numberText(l.padLeft) + ".." + numberText(l.padRight));
        done(std::move(reply));
    });
}

void GameService::stav(std::string_view query, std::string_view cookies, std::int64_t nowNs,
                       ReplyDone done) {
    const StavQueryResult parsed = parseStavQuery(query);
    if (!parsed.query) {
        done(textReply(400, parsed.error));
        return;
    }
    StavWork* out = stavWorks.take(); // given back by the completion, which comes exactly once
    out->config = &config_;
    out->q = *parsed.query;
    out->nowNs = nowNs;
    out->cookies = cookies;
    out->done = std::move(done);
    const std::uint32_t id = out->q.id;
    store_->change(
        id, nowNs, [out](StoredGame& g) { return changeForStav(*out, g); },
        [this, out](StoreStatus status, std::string_view reason) {
            impl_->noteStore(status);
            if (status == StoreStatus::Ok) {
                if (!out->logLine.empty())
                    impl_->emit(out->logLine);
                if (out->ended)
                    metrics_->gameEnded(*out->ended);
                out->done(out->reply);
            } else {
                out->done(textReply(status == StoreStatus::NoSuchGame ? 404 : 503, reason));
            }
            stavWorks.give(out);
        });
}

namespace {

// Runs one asynchronous call of a store that completes at once, and gives its reply.
template <class Call> HttpReply replyNow(Call&& call) {
    std::optional<HttpReply> reply;
    call([&reply](const HttpReply& r) { reply = r; });
    if (!reply)
        return textReply(500, "the game store did not answer at once");
    return std::move(*reply);
}

} // namespace

HttpReply GameService::handle(std::string_view method, std::string_view target,
                              std::string_view cookies, std::int64_t nowNs) {
    return replyNow(
        [&](ReplyDone done) { handle(method, target, cookies, nowNs, std::move(done)); });
}

HttpReply GameService::start(std::int64_t nowNs) {
    return replyNow([&](ReplyDone done) { start(nowNs, std::move(done)); });
}

HttpReply GameService::stav(std::string_view query, std::string_view cookies, std::int64_t nowNs) {
    return replyNow([&](ReplyDone done) { stav(query, cookies, nowNs, std::move(done)); });
}

} // namespace orbelin::server
