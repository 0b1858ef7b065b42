#include "server/GameService.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "server/RequestParts.h"
#include "server/SecureRandom.h"

namespace orbelin::server {

namespace {

constexpr std::size_t kShards = 64;
constexpr std::size_t kTokenChars = 32; // 128 bits in hex
constexpr double kReplyScale = 1000;    // replies give numbers to the nearest thousandth

std::uint64_t splitMix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

double unitDraw(std::uint64_t bits) {
    return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

struct Game {
    Lander lander;
    std::array<char, kTokenChars> token{};
    std::int64_t lastSeenNs = 0;    // the last request that changed or read it
    std::int64_t lastAdvanceNs = 0; // real clock: the time the game has been advanced to
    std::int64_t pendingNs = 0;     // time not yet integrated (less than one step)
    std::int64_t ticks = 0;         // state requests served
};

struct alignas(64) Shard {
    std::mutex mutex;
    std::unordered_map<std::uint32_t, Game> games;
};

bool sameToken(std::string_view given, const std::array<char, kTokenChars>& token) {
    if (given.size() != kTokenChars)
        return false;
    unsigned diff = 0;
    for (std::size_t i = 0; i < kTokenChars; ++i)
        diff |= static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(token[i]);
    return diff == 0;
}

// Replies give the flight to the nearest thousandth of a unit: the player's read-outs stay short
// ("159.968", not "159.968000000004"), while the game itself keeps full precision.
void appendNumber(std::string& out, double v) {
    out += numberText(std::round(v * kReplyScale) / kReplyScale);
}

std::string stateBody(std::uint32_t id, const Lander& l, bool withPad) {
    std::string body;
    body.reserve(96);
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, id);
    body.append(buf, r.ptr);
    body += "\r\n";
    appendNumber(body, l.x);
    body += ' ';
    appendNumber(body, l.y);
    body += "\r\n";
    appendNumber(body, l.vx);
    body += ' ';
    appendNumber(body, l.vy);
    body += "\r\n";
    appendNumber(body, l.fuel);
    body += "\r\n";
    if (withPad) {
        appendNumber(body, l.padLeft);
        body += ' ';
        appendNumber(body, l.padRight);
        body += "\r\n";
    }
    return body;
}

// A division, not a product with 1e-9: 60 s must read "60", not "60.00000000000001".
std::string secondsText(std::int64_t ns) {
    return numberText(static_cast<double>(ns) / 1e9);
}

// The log line of a game removed for being idle too long.
std::string expiredLine(std::uint32_t id, const Game& g, std::int64_t idleTimeoutNs) {
    return "game " + std::to_string(id) + " end expired ticks=" + std::to_string(g.ticks) +
           " idle for more than " + secondsText(idleTimeoutNs) + " s";
}

} // namespace

std::string numberText(double v) {
    if (v == 0 || !std::isfinite(v))
        return "0"; // no "-0", and never a word the client cannot read
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

struct GameService::Impl {
    std::array<Shard, kShards> shards;
    std::atomic<std::size_t> live{0};
    std::atomic<std::uint64_t> started{0};
    LogSink log;

    Shard& shardOf(std::uint32_t id) { return shards[id % kShards]; }

    void emit(const std::string& line) {
        if (log)
            log(line);
    }
};

GameService::GameService(GameConfig config, LogSink log)
    : config_(std::move(config)), impl_(std::make_unique<Impl>()) {
    impl_->log = std::move(log);
}

GameService::~GameService() = default;

std::size_t GameService::liveGames() const {
    return impl_->live.load();
}

HttpReply GameService::handle(std::string_view method, std::string_view target,
                              std::string_view cookies, std::int64_t nowNs) {
    if (method != "GET") {
        HttpReply reply = textReply(405, "only GET is served");
        reply.allowGet = true;
        return reply;
    }
    const auto q = target.find('?');
    const std::string_view path = target.substr(0, q);
    if (path == "/start")
        return start(nowNs);
    if (path == "/healthz")
        return textReply(200, "ok"); // for load balancers: touches no game
    if (path == "/stav")
        return stav(q == std::string_view::npos ? std::string_view{} : target.substr(q + 1),
                    cookies, nowNs);
    return textReply(404, "no such page");
}

HttpReply GameService::start(std::int64_t nowNs) {
    Impl& im = *impl_;
    if (im.live.fetch_add(1) >= config_.maxGames) {
        im.live.fetch_sub(1);
        return textReply(503, "too many games: try again later");
    }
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

    Game game;
    game.lander = startLander(config_.flight, draws);
    game.lastSeenNs = nowNs;
    game.lastAdvanceNs = nowNs;

    std::uint32_t id = 0;
    for (int attempt = 0;; ++attempt) {
        unsigned char raw[4 + kTokenChars / 2];
        secureRandom(raw, sizeof raw);
        std::uint32_t candidate;
        std::memcpy(&candidate, raw, 4);
        candidate &= 0x7fffffffu;
        static constexpr char kHex[] = "0123456789abcdef";
        for (std::size_t i = 0; i < kTokenChars / 2; ++i) {
            game.token[2 * i] = kHex[raw[4 + i] >> 4];
            game.token[2 * i + 1] = kHex[raw[4 + i] & 15];
        }
        if (candidate == 0)
            continue;
        Shard& shard = im.shardOf(candidate);
        std::lock_guard lock(shard.mutex);
        if (shard.games.try_emplace(candidate, game).second) {
            id = candidate;
            break;
        }
        if (attempt > 64) {
            im.live.fetch_sub(1);
            return textReply(503, "no free game id");
        }
    }

    const Lander& l = game.lander;
    HttpReply reply;
    reply.body = stateBody(id, l, true);
    reply.setCookie = std::string(kTokenCookie) + "=" +
                      std::string(game.token.data(), game.token.size()) + "; Path=/; HttpOnly";
    im.emit("game " + std::to_string(id) + " start x=" + numberText(l.x) + " y=" + numberText(l.y) +
            " vx=" + numberText(l.vx) + " pad=" + numberText(l.padLeft) + ".." +
            numberText(l.padRight));
    return reply;
}

HttpReply GameService::stav(std::string_view query, std::string_view cookies, std::int64_t nowNs) {
    const StavQueryResult parsed = parseStavQuery(query);
    if (!parsed.query)
        return textReply(400, parsed.error);
    const StavQuery& q = *parsed.query;
    Impl& im = *impl_;
    Shard& shard = im.shardOf(q.id);
    std::string logLine;
    HttpReply reply;
    {
        std::lock_guard lock(shard.mutex);
        const auto it = shard.games.find(q.id);
        if (it == shard.games.end())
            return textReply(404, "no such game");
        Game& g = it->second;
        if (nowNs - g.lastSeenNs > config_.idleTimeoutNs) {
            logLine = expiredLine(q.id, g, config_.idleTimeoutNs);
            shard.games.erase(it);
            im.live.fetch_sub(1);
            reply = textReply(404, "no such game");
        } else {
            bool tokenOk = false;
            forEachCookie(cookies, kTokenCookie,
                          [&](std::string_view v) { tokenOk = tokenOk || sameToken(v, g.token); });
            if (!tokenOk)
                return textReply(403, "this game's token is missing or wrong");

            std::int64_t elapsed = config_.tickNs;
            if (config_.clock == ClockMode::Real) {
                elapsed =
                    std::clamp<std::int64_t>(nowNs - g.lastAdvanceNs, 0, config_.maxAdvanceNs);
                g.lastAdvanceNs = nowNs;
            }
            g.pendingNs += elapsed;
            const std::int64_t steps = g.pendingNs / config_.flight.stepNs;
            g.pendingNs -= steps * config_.flight.stepNs;
            advanceLander(g.lander, config_.flight, q.thrusters, steps);
            ++g.ticks;
            g.lastSeenNs = nowNs;

            const Lander& l = g.lander;
            if (l.outcome == Outcome::Flying) {
                reply.body = stateBody(q.id, l, false);
            } else {
                const char* word = l.outcome == Outcome::Landed ? "Zdar!" : "Krach!";
                reply.body = std::string(word) + "\r\n" + l.why + "\r\n";
                logLine = "game " + std::to_string(q.id) + " end " + word +
                          " ticks=" + std::to_string(g.ticks) + " " + l.why;
                shard.games.erase(it);
                im.live.fetch_sub(1);
            }
        }
    }
    if (!logLine.empty())
        im.emit(logLine);
    return reply;
}

std::size_t GameService::sweep(std::int64_t nowNs) {
    Impl& im = *impl_;
    std::size_t removed = 0;
    std::vector<std::string> lines;
    for (Shard& shard : im.shards) {
        {
            std::lock_guard lock(shard.mutex);
            for (auto it = shard.games.begin(); it != shard.games.end();) {
                if (nowNs - it->second.lastSeenNs > config_.idleTimeoutNs) {
                    lines.push_back(expiredLine(it->first, it->second, config_.idleTimeoutNs));
                    it = shard.games.erase(it);
                    im.live.fetch_sub(1);
                    ++removed;
                } else {
                    ++it;
                }
            }
        }
        for (const auto& line : lines)
            im.emit(line);
        lines.clear();
    }
    return removed;
}

} // namespace orbelin::server
