// The games behind the two requests, without sockets: reply layouts, the token, the refusals,
// the limits, idle expiry, both clocks and the seed.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "server/GameService.h"
#include "server/GameStore.h"
#include "server/RequestParts.h"

namespace orbelin::server {
namespace {

// Times given to the service are plain nanosecond counts picked by each test, so timeouts of a
// minute and clocks that go back take no waiting.
constexpr std::int64_t kSecond = 1'000'000'000;

// The "\r\n" that ends a body gives no empty last entry, and text after the last one is kept:
// "a\r\nb" and "a\r\nb\r\n" both give two entries. A count of lines therefore says nothing about
// the closing "\r\n", which the start layout test checks by itself.
std::vector<std::string> lines(const std::string& body) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < body.size()) {
        const auto end = body.find("\r\n", pos);
        if (end == std::string::npos) {
            out.push_back(body.substr(pos));
            break;
        }
        out.push_back(body.substr(pos, end - pos));
        pos = end + 2;
    }
    return out;
}

// What the client reads as a number: sign, digits with an optional "." part, an optional
// exponent. Nothing else.
bool clientNumber(const std::string& text) {
    // Static, so the pattern is compiled once for the thousands of calls. An exponent needs its
    // sign: "1e-05" passes, "1e5", "+1" and ".5" do not.
    static const std::regex number(R"([-]?(\d+(\.\d+)?)(e[-+]\d+)?)");
    return std::regex_match(text, number);
}

bool clientPair(const std::string& line) {
    // The split is at the first space. A second space would fall into the right half and fail
    // there as a number, so exactly one is accepted.
    const auto sp = line.find(' ');
    return sp != std::string::npos && clientNumber(line.substr(0, sp)) &&
           clientNumber(line.substr(sp + 1));
}

// Under this clock an accepted state request is worth one 50 ms tick whatever time is passed in,
// which is why most tests pass 0 throughout. The fixed seed gives two services the same start
// values, so their flights can be compared.
GameConfig stepConfig(std::uint64_t seed = 7) {
    GameConfig c;
    c.clock = ClockMode::Step;
    c.seed = seed;
    return c;
}

struct Started {
    std::string id;
    std::string cookie; // "orbelin=..."
    std::vector<std::string> lines;
};

// A failed start is recorded by EXPECT but does not stop the caller, which goes on with whatever
// the reply held.
Started startGame(GameService& games, std::int64_t now = 0) {
    const HttpReply r = games.start(now);
    EXPECT_EQ(r.status, 200);
    Started s;
    s.lines = lines(r.body);
    // Guards the index: a body without lines leaves the id empty instead of reading past the end
    // of the vector.
    s.id = s.lines.empty() ? "" : s.lines[0];
    // Only the name and value are kept, as a client sends them back; "; Path=/; HttpOnly" are
    // attributes for the client alone.
    s.cookie = r.setCookie.substr(0, r.setCookie.find(';'));
    return s;
}

// The id is text, not a number, so that the refusal cases can send "-5", "0x1f" or nothing at all.
std::string stavTarget(const std::string& id, int up = 0, int left = 0, int right = 0) {
    return "/stav?id=" + id + "&nahoru=" + std::to_string(up) + "&doleva=" + std::to_string(left) +
           "&doprava=" + std::to_string(right);
}

TEST(GameService, StartReplyLayoutAndCookie) {
    std::vector<std::string> log;
    GameService games(GameConfig{}, [&](std::string_view l) { log.emplace_back(l); });
    const HttpReply r = games.handle("GET", "/start", "", 0);
    ASSERT_EQ(r.status, 200);
    // Needed before the next line: with a shorter body, size() - 2 would wrap round and substr
    // would throw.
    ASSERT_GE(r.body.size(), 2u);
    EXPECT_EQ(r.body.substr(r.body.size() - 2), "\r\n");
    const auto ls = lines(r.body);
    ASSERT_EQ(ls.size(), 5u) << r.body;
    // Rules out 0 and leading zeros, and keeps the text short enough for stoll. Ten digits still
    // reach 9999999999, so the next line sets the real bound, 2147483647.
    EXPECT_TRUE(std::regex_match(ls[0], std::regex("[1-9][0-9]{0,9}"))) << ls[0];
    EXPECT_LE(std::stoll(ls[0]), 0x7fffffffLL);
    EXPECT_TRUE(clientPair(ls[1])) << ls[1];
    EXPECT_TRUE(clientPair(ls[2])) << ls[2];
    EXPECT_TRUE(clientNumber(ls[3])) << ls[3];
    EXPECT_EQ(ls[3], "100");
    EXPECT_TRUE(clientPair(ls[4])) << ls[4];
    // Tidy start values: X in tenths, Vx in hundredths, the pad's edges whole.
    EXPECT_TRUE(std::regex_match(ls[1], std::regex(R"(\d+(\.\d)? 180)"))) << ls[1];
    EXPECT_TRUE(std::regex_match(ls[2], std::regex(R"(-?\d(\.\d{1,2})? 0)"))) << ls[2];
    EXPECT_TRUE(std::regex_match(ls[4], std::regex(R"(\d+ \d+)"))) << ls[4];
    EXPECT_EQ(ls[1].substr(ls[1].find(' ') + 1), "180");
    EXPECT_TRUE(std::regex_match(r.setCookie, std::regex("orbelin=[0-9a-f]{32}; Path=/; HttpOnly")))
        << r.setCookie;
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("game " + ls[0] + " start ", 0), 0u) << log[0];
    EXPECT_EQ(games.liveGames(), 1u);
}

// Both games live in one service with one seed; the seed must not make the second repeat the first
// one's id or token.
TEST(GameService, IdsAndTokensDifferBetweenGames) {
    GameService games(stepConfig(), nullptr);
    const Started a = startGame(games);
    const Started b = startGame(games);
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a.cookie, b.cookie);
}

TEST(GameService, StateReplyLayout) {
    GameService games(stepConfig(), nullptr);
    const Started s = startGame(games);
    const HttpReply r = games.handle("GET", stavTarget(s.id, 1, 0, 1), s.cookie, 0);
    ASSERT_EQ(r.status, 200);
    const auto ls = lines(r.body);
    // One line fewer than the start reply: the pad's edges are sent only at the start.
    ASSERT_EQ(ls.size(), 4u) << r.body;
    EXPECT_EQ(ls[0], s.id);
    EXPECT_TRUE(clientPair(ls[1])) << ls[1];
    EXPECT_TRUE(clientPair(ls[2])) << ls[2];
    EXPECT_TRUE(clientNumber(ls[3])) << ls[3];
    EXPECT_EQ(ls[3], "99.7"); // 50 ms of main (5/s) and a side thruster (1/s)
    // The cookie is handed out once, at the start, and not renewed by state requests.
    EXPECT_TRUE(r.setCookie.empty());
}

TEST(GameService, StateRepliesGiveTheFlightToThousandths) {
    GameService games(stepConfig(), nullptr);
    const Started s = startGame(games);
    // Stricter than clientNumber: no exponent is let through, and three decimals at most.
    const std::regex thousandths(R"(-?\d+(\.\d{1,3})?)");
    // 60 ticks are 3 s. Even a free fall drops only about 7 units from 180 in that time, so the
    // game is still flying and each reply has four lines. The changing thrusters give values with
    // long fractions to round.
    for (int tick = 0; tick < 60; ++tick) {
        const HttpReply r =
            games.handle("GET", stavTarget(s.id, tick % 3 == 0, tick % 2), s.cookie, 0);
        ASSERT_EQ(r.status, 200);
        const auto ls = lines(r.body);
        ASSERT_EQ(ls.size(), 4u) << r.body;
        for (const std::string& line : {ls[1], ls[2]}) {
            const auto space = line.find(' ');
            EXPECT_TRUE(std::regex_match(line.substr(0, space), thousandths)) << line;
            EXPECT_TRUE(std::regex_match(line.substr(space + 1), thousandths)) << line;
        }
        EXPECT_TRUE(std::regex_match(ls[3], thousandths)) << ls[3];
    }
}

TEST(GameService, TokenDecidesWhoMayPlay) {
    GameService games(stepConfig(), nullptr);
    // Same seed, so the twin starts with the same flight. It gets only the requests that the first
    // game should accept, and serves as the measure of how far that game may have moved.
    GameService twin(stepConfig(), nullptr);
    const Started s = startGame(games);
    const Started t = startGame(twin);
    const std::string token = s.cookie.substr(s.cookie.find('=') + 1);
    struct Case {
        std::string cookies;
        int status;
    };
    // The order matters, as all cases play on one game: the refused ones come first, so a refusal
    // that moved the game would show at the first 200. The last case has a wrong value ahead of
    // the right one under the same name, and the right one must still be found.
    const Case cases[] = {
        {"", 403},
        {"orbelin=", 403},
        {"orbelin=" + std::string(32, '0'), 403},
        {"orbelin=" + token.substr(0, 31), 403},
        {"orbelin=" + token + "0", 403},
        {"other=" + token, 403},
        {"orbelin=" + token.substr(0, 31) + (token[31] == 'a' ? "b" : "a"), 403},
        {t.cookie, 403}, // a token of another game
        {s.cookie, 200},
        {"a=1; " + s.cookie + "; b=2", 200},
        {"orbelin=stale; " + s.cookie, 200},
    };
    int played = 0;
    for (const Case& c : cases) {
        const HttpReply r = games.handle("GET", stavTarget(s.id, 1), c.cookies, 0);
        EXPECT_EQ(r.status, c.status) << "'" << c.cookies << "'";
        if (c.status == 403) {
            EXPECT_EQ(r.body, "this game's token is missing or wrong\r\n");
        } else {
            // A refused request changes nothing: the game is where its twin is after as many
            // accepted requests.
            ++played;
            const HttpReply twinReply = twin.handle("GET", stavTarget(t.id, 1), t.cookie, 0);
            // Position and fuel are compared, not the id. After the first accepted request the
            // fuel is 99.75 in both; had one refusal counted as a tick, the first game would
            // already be at 99.5.
            EXPECT_EQ(lines(r.body)[1], lines(twinReply.body)[1]) << played;
            EXPECT_EQ(lines(r.body)[3], lines(twinReply.body)[3]);
        }
    }
}

TEST(GameService, RefusalsAndTheirReasons) {
    GameService games(stepConfig(), nullptr);
    const Started s = startGame(games);
    // The game's own id is drawn by the service and could be 12345, so a neighbour is kept ready
    // to make sure that "other" names no live game.
    const std::string other = s.id == "12345" ? "12346" : "12345";
    struct Case {
        std::string method, target;
        int status;
        std::string body;
    };
    // The right cookie goes with each case, so no refusal here is down to the token. Method names
    // are case-sensitive: "HEAD" gets as far as the path, "head" does not. An id that is well
    // formed but unknown, such as 0, gives 404, while 2147483648, one above the largest id, is a
    // bad query and gives 400.
    const Case cases[] = {
        {"POST", "/start", 405, "only GET and HEAD are served\r\n"},
        {"DELETE", stavTarget(s.id), 405, "only GET and HEAD are served\r\n"},
        {"head", stavTarget(s.id), 405, "only GET and HEAD are served\r\n"},
        {"HEAD", "/", 404, "no such page\r\n"},
        {"HEAD", "/stav?id=" + s.id, 400, "bad query: missing nahoru\r\n"},
        {"GET", "/", 404, "no such page\r\n"},
        {"GET", "/start/", 404, "no such page\r\n"},
        {"GET", "/stavx?id=1", 404, "no such page\r\n"},
        {"GET", stavTarget(other), 404, "no such game\r\n"},
        {"GET", stavTarget("0"), 404, "no such game\r\n"},
        {"GET", "/stav", 400, "bad query: empty\r\n"},
        {"GET", "/stav?", 400, "bad query: empty\r\n"},
        {"GET", "/stav?id=" + s.id + "&nahoru=0&doleva=0", 400, "bad query: missing doprava\r\n"},
        {"GET", "/stav?nahoru=0&doleva=0&doprava=0", 400, "bad query: missing id\r\n"},
        {"GET", stavTarget(s.id) + "&x=1", 400, "bad query: unknown key 'x'\r\n"},
        {"GET", stavTarget(s.id) + "&nahoru=1", 400, "bad query: nahoru given twice\r\n"},
        {"GET", stavTarget(s.id) + "&", 400, "bad query: '' has no '='\r\n"},
        {"GET", "/stav?id=" + s.id + "&nahoru=2&doleva=0&doprava=0", 400,
         "bad query: nahoru must be 0 or 1\r\n"},
        {"GET", "/stav?id=" + s.id + "&nahoru=&doleva=0&doprava=0", 400,
         "bad query: nahoru must be 0 or 1\r\n"},
        {"GET", "/stav?id=" + s.id + "&nahoru=0&doleva=00&doprava=0", 400,
         "bad query: doleva must be 0 or 1\r\n"},
        {"GET", stavTarget("-5"), 400, "bad query: id must be a decimal game id\r\n"},
        {"GET", stavTarget("+5"), 400, "bad query: id must be a decimal game id\r\n"},
        {"GET", stavTarget(""), 400, "bad query: id must be a decimal game id\r\n"},
        {"GET", stavTarget("2147483648"), 400, "bad query: id must be a decimal game id\r\n"},
        {"GET", stavTarget("12345678901"), 400, "bad query: id must be a decimal game id\r\n"},
        {"GET", stavTarget("0x1f"), 400, "bad query: id must be a decimal game id\r\n"},
        {"GET", "/stav?id", 400, "bad query: 'id' has no '='\r\n"},
        {"GET", "/stav?%01=1", 400, "bad query: unknown key '%01'\r\n"},
    };
    for (const Case& c : cases) {
        const HttpReply r = games.handle(c.method, c.target, s.cookie, 0);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.target;
        EXPECT_EQ(r.body, c.body) << c.method << " " << c.target;
        // Checked in both directions: the flag is set with a 405 and with no other status.
        EXPECT_EQ(r.allowGet, c.status == 405);
    }
    // None of them touched the game: its first accepted request is a first tick.
    const HttpReply r = games.handle("GET", stavTarget(s.id, 1), s.cookie, 0);
    // One tick of the main engine burns 5 * 0.05 = 0.25 of the 100; a request above that had moved
    // the game would leave less.
    EXPECT_EQ(lines(r.body)[3], "99.75");
}

TEST(GameService, HealthRequestTouchesNoGame) {
    std::vector<std::string> log;
    GameService games(stepConfig(), [&](std::string_view l) { log.emplace_back(l); });
    const Started s = startGame(games);
    // No cookie is sent, and a query after the path makes no difference; a slash after it does, as
    // the 404 below shows.
    for (const char* target : {"/healthz", "/healthz?from=haproxy"}) {
        const HttpReply r = games.handle("GET", target, "", 0);
        EXPECT_EQ(r.status, 200) << target;
        EXPECT_EQ(r.body, "ok\r\n") << target;
        EXPECT_TRUE(r.setCookie.empty()) << target;
    }
    EXPECT_EQ(games.handle("POST", "/healthz", "", 0).status, 405);
    EXPECT_EQ(games.handle("GET", "/healthz/", "", 0).status, 404);
    EXPECT_EQ(games.liveGames(), 1u);
    EXPECT_EQ(log.size(), 1u) << "only the start is logged";
    const HttpReply r = games.handle("GET", stavTarget(s.id, 1), s.cookie, 0);
    EXPECT_EQ(lines(r.body)[3], "99.75") << "the game did not move";
}

// A store whose check the test answers, when it likes, with the answer it likes.
class CheckedStore : public GameStore {
public:
    // Answers inside the call, so a start request made through the service has its 503 by the time
    // handle returns.
    void open(const StoredGame&, OpenDone done) override {
        done(StoreStatus::Unavailable, 0, "the game store does not answer: try again shortly");
    }
    void change(std::uint32_t, std::int64_t, Change, ChangeDone done) override {
        done(StoreStatus::NoSuchGame, "no such game");
    }
    void check(CheckDone done) override {
        ++checks;
        // The callback is kept instead of called, which leaves the check under way until answer().
        // Several can wait at once when the service gives up on one and begins another.
        waiting.push_back(std::move(done));
    }
    std::size_t sweep(std::int64_t) override { return 0; }
    std::optional<std::size_t> liveGames() const override { return std::nullopt; }

    void answer(bool ok) {
        // The list is taken out before any callback runs, so a callback that leads to a new check
        // adds to a fresh list and not to the one being walked. The clear() puts the moved-from
        // vector in a known state.
        auto all = std::move(waiting);
        waiting.clear();
        for (auto& done : all)
            done(ok, ok ? "ok" : "the game store refuses: READONLY");
    }

    int checks = 0;
    std::vector<CheckDone> waiting;
};

// Probes at any rate cost the store one check a second: the answers in between are the last
// check's, and those that come while a check is under way get the one before it. A store that
// refuses writes gives 503 with its reason, and 200 again at the first check after it takes them.
TEST(GameService, HealthFollowsTheStoresLastCheck) {
    auto owned = std::make_unique<CheckedStore>();
    // Taken before the pointer is moved into the service, which owns the store from then on; the
    // reference holds as long as games lives.
    CheckedStore& store = *owned;
    GameService games(stepConfig(), std::move(owned), nullptr);
    std::vector<std::pair<int, std::string>> replies;
    // Uses the handle that takes a callback, since a health reply may come only once the store has
    // answered. Replies land in the order they are given, which need not be the order of the
    // probes.
    const auto probe = [&](std::int64_t nowNs) {
        games.handle("GET", "/healthz", "", nowNs,
                     [&](const HttpReply& r) { replies.emplace_back(r.status, r.body); });
    };
    const std::int64_t t0 = 7 * kSecond;
    probe(t0);
    EXPECT_EQ(store.checks, 1);
    // There is no earlier answer to give in its place yet.
    EXPECT_TRUE(replies.empty()) << "the first waits for its check";
    store.answer(true);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies.back(), std::pair(200, std::string("ok\r\n")));
    // Ten probes, from t0 to t0 + 0.9 s, each answered at once from the kept result: with the
    // first reply that makes eleven.
    for (std::int64_t t = t0; t < t0 + kSecond; t += kSecond / 10)
        probe(t);
    EXPECT_EQ(store.checks, 1);
    EXPECT_EQ(replies.size(), 11u);

    probe(t0 + kSecond); // a second on: checks again, and meanwhile the others get the last answer
    EXPECT_EQ(store.checks, 2);
    // This one gets the kept 200 at once, while the probe that began the check still waits. That
    // earlier probe is the one answered with 503 below.
    probe(t0 + kSecond + 1);
    EXPECT_EQ(store.checks, 2);
    EXPECT_EQ(replies.back(), std::pair(200, std::string("ok\r\n")));
    store.answer(false);
    EXPECT_EQ(replies.back(), std::pair(503, std::string("the game store refuses: READONLY\r\n")));
    // A kept refusal is reused within its second just as a kept "ok" is.
    probe(t0 + kSecond + 2);
    EXPECT_EQ(replies.back().first, 503);
    EXPECT_EQ(store.checks, 2);

    probe(t0 + 2 * kSecond + 1);
    EXPECT_EQ(store.checks, 3);
    store.answer(true);
    EXPECT_EQ(replies.back().first, 200);

    // A check that never answers holds the next ones back for a while, not for good; a wall clock
    // that went back checks at once.
    probe(t0 + 4 * kSecond);
    EXPECT_EQ(store.checks, 4);
    // Check 4, begun at t0 + 4 s, is still unanswered. Four seconds on it still blocks a new one;
    // five seconds on, at t0 + 9 s, it no longer does.
    probe(t0 + 8 * kSecond);
    EXPECT_EQ(store.checks, 4);
    probe(t0 + 9 * kSecond);
    EXPECT_EQ(store.checks, 5);
    // Answers both the abandoned check 4 and check 5, so a late answer to an old check has to be
    // harmless too.
    store.answer(true);
    // Nine seconds before the last probe: the kept answer now lies in the future, and waiting for
    // the clock to catch up with it would leave it standing for too long.
    probe(t0);
    EXPECT_EQ(store.checks, 6);
    store.answer(true);
    EXPECT_EQ(replies.back().first, 200);

    // A game's request that finds the store unavailable: the 200 kept is checked again at once,
    // a 503 kept is not.
    const std::int64_t t1 = t0 + 20 * kSecond;
    probe(t1);
    store.answer(true);
    EXPECT_EQ(store.checks, 7);
    // The store's open refuses, which contradicts the kept 200. One nanosecond later the next
    // probe therefore checks again, long before the second is over.
    EXPECT_EQ(games.handle("GET", "/start", "", t1).status, 503);
    probe(t1 + 1);
    EXPECT_EQ(store.checks, 8);
    store.answer(false);
    EXPECT_EQ(replies.back().first, 503);
    // The kept answer is already 503, so this failure tells nothing new and the count stays at 8.
    // Otherwise every failing request would cost the store another check.
    EXPECT_EQ(games.handle("GET", "/start", "", t1).status, 503);
    probe(t1 + 2);
    EXPECT_EQ(store.checks, 8);
    EXPECT_EQ(replies.back().first, 503);
}

TEST(GameService, KeysInAnyOrderAreAccepted) {
    // Calls the parser directly, with an order that stavTarget never writes.
    const auto q = parseStavQuery("doprava=1&id=42&doleva=0&nahoru=1");
    ASSERT_TRUE(q.query) << q.error;
    EXPECT_EQ(q.query->id, 42u);
    EXPECT_TRUE(q.query->thrusters.nahoru);
    EXPECT_FALSE(q.query->thrusters.doleva);
    EXPECT_TRUE(q.query->thrusters.doprava);
}

// Plays a game with the main engine held until it ends; returns the end reply.
HttpReply playToEnd(GameService& games, const Started& s, int up, int limit = 100000) {
    HttpReply r;
    for (int i = 0; i < limit; ++i) {
        r = games.handle("GET", stavTarget(s.id, up), s.cookie, 0);
        // A running game's reply begins with its id and the end reply with a word such as
        // "Krach!", so the first line tells them apart. A refusal stops the loop as well.
        if (r.status != 200 || lines(r.body)[0] != s.id)
            break;
    }
    return r;
}

TEST(GameService, EndedGameIsGoneAndLogged) {
    std::vector<std::string> log;
    GameService games(stepConfig(), [&](std::string_view l) { log.emplace_back(l); });
    const Started s = startGame(games);
    // The fall of 170 units to touchdown takes sqrt(2 * 170 / 1.62), about 14.5 s, so some 290
    // requests.
    const HttpReply end = playToEnd(games, s, 0);
    ASSERT_EQ(end.status, 200);
    const auto ls = lines(end.body);
    ASSERT_EQ(ls.size(), 2u) << end.body;
    EXPECT_EQ(ls[0], "Krach!"); // a free fall from 180 is far beyond the landing speed
    EXPECT_EQ(ls[1].rfind("touched down", 0), 0u) << ls[1];
    EXPECT_EQ(games.liveGames(), 0u);
    // The end reply was the last one for this game: its id is unknown afterwards, even with the
    // right token.
    EXPECT_EQ(games.handle("GET", stavTarget(s.id), s.cookie, 0).status, 404);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(std::regex_match(
        log[1], std::regex("game " + s.id + " end Krach! ticks=[0-9]+ " + "touched down .*")))
        << log[1];
}

TEST(GameService, LiveGamesAreBounded) {
    GameConfig c = stepConfig();
    c.maxGames = 2;
    GameService games(c, nullptr);
    const Started a = startGame(games);
    // Only fills the second place; its reply is not needed.
    startGame(games);
    const HttpReply full = games.handle("GET", "/start", "", 0);
    EXPECT_EQ(full.status, 503);
    EXPECT_EQ(full.body, "too many games: try again later\r\n");
    EXPECT_TRUE(full.setCookie.empty());
    // Ending a game gives its place back at once, without a sweep.
    playToEnd(games, a, 0);
    EXPECT_EQ(games.handle("GET", "/start", "", 0).status, 200);
    EXPECT_EQ(games.liveGames(), 2u);
}

TEST(GameService, IdleGamesExpire) {
    std::vector<std::string> log;
    GameConfig c = stepConfig();
    c.idleTimeoutNs = 2 * kSecond;
    GameService games(c, [&](std::string_view l) { log.emplace_back(l); });
    const Started a = startGame(games, 0);
    const Started b = startGame(games, 0);
    // b keeps playing; a does not.
    EXPECT_EQ(games.handle("GET", stavTarget(b.id), b.cookie, kSecond + kSecond / 2).status, 200);
    // Idle for exactly the timeout is still allowed; one nanosecond more is not.
    EXPECT_EQ(games.sweep(2 * kSecond), 0u);
    EXPECT_EQ(games.sweep(2 * kSecond + 1), 1u);
    EXPECT_EQ(games.liveGames(), 1u);
    EXPECT_EQ(games.handle("GET", stavTarget(a.id), a.cookie, 2 * kSecond + 2).status, 404);
    // Past its time a game is gone at its next request even before a sweep.
    EXPECT_EQ(games.handle("GET", stavTarget(b.id), b.cookie, 4 * kSecond).status, 404);
    EXPECT_EQ(games.liveGames(), 0u);
    // Two starts, then the two ends in the order the games expired. b's single tick is its request
    // at 1.5 s.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "game " + a.id + " end expired ticks=0 idle for more than 2 s");
    EXPECT_EQ(log[3], "game " + b.id + " end expired ticks=1 idle for more than 2 s");
}

TEST(GameService, ExpiryLogGivesTheTimeoutAsTyped) {
    for (const auto& [timeoutNs, text] :
         std::vector<std::pair<std::int64_t, std::string>>{{60 * kSecond, "60"},
                                                           {kSecond / 10, "0.1"},
                                                           {kSecond / 4, "0.25"},
                                                           {7 * kSecond, "7"}}) {
        std::vector<std::string> log;
        GameConfig c = stepConfig();
        c.idleTimeoutNs = timeoutNs;
        GameService games(c, [&](std::string_view l) { log.emplace_back(l); });
        const Started a = startGame(games, 0);
        // The shortest idle time that counts as expired, so even the tenth of a second is tested
        // right at its edge.
        EXPECT_EQ(games.sweep(timeoutNs + 1), 1u);
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1],
                  "game " + a.id + " end expired ticks=0 idle for more than " + text + " s");
    }
}

// Y after one state request made dtNs after the start under the real clock. A strong gravity
// keeps one step's difference far above the thousandth that replies are rounded to.
double yAfter(std::int64_t dtNs) {
    GameConfig c;
    c.seed = 3;
    c.flight.gravity = 200;
    GameService games(c, nullptr);
    // Starting at 1000 s leaves room for a negative dtNs while the time passed in stays positive.
    const Started s = startGame(games, 1000 * kSecond);
    const auto r = games.handle("GET", stavTarget(s.id), s.cookie, 1000 * kSecond + dtNs);
    const std::string line = lines(r.body)[1];
    return std::stod(line.substr(line.find(' ') + 1));
}

TEST(GameService, RealClockAdvancesByElapsedTimeUpToTheCap) {
    // Semi-implicit Euler of n steps of dt under g: y drops by g dt^2 n (n + 1) / 2.
    const auto drop = [](int n) { return 200 * 0.005 * 0.005 * n * (n + 1) / 2; };
    const double rounding = 0.0005; // replies give thousandths; one step more is 0.1 further
    EXPECT_NEAR(180 - yAfter(100'000'000), drop(20), rounding);  // 0.1 s: 20 steps
    EXPECT_NEAR(180 - yAfter(102'000'000), drop(20), rounding);  // the rest waits
    EXPECT_NEAR(180 - yAfter(250'000'000), drop(50), rounding);  // the cap: 0.25 s
    EXPECT_NEAR(180 - yAfter(30 * kSecond), drop(50), rounding); // a long pause: still 0.25 s
    EXPECT_EQ(yAfter(0), 180);
    EXPECT_EQ(yAfter(-kSecond), 180); // time never runs backwards
}

TEST(GameService, RealClockKeepsTheRemainderForTheNextRequest) {
    GameConfig c;
    c.seed = 3;
    GameService games(c, nullptr);
    GameConfig sc = stepConfig(3);
    GameService stepped(sc, nullptr);
    const Started s = startGame(games, 0);
    const Started t = startGame(stepped, 0);
    // Three requests 16.7 ms apart make 50.1 ms: ten steps, like one 50 ms tick.
    HttpReply r;
    // The requests give 3, 3 and 4 steps, with 1.7, 3.4 and 0.1 ms left over. If the rest were
    // dropped each time, only 9 steps would be made and the positions would differ.
    for (int i = 1; i <= 3; ++i)
        r = games.handle("GET", stavTarget(s.id), s.cookie, i * 16'700'000);
    const HttpReply q = stepped.handle("GET", stavTarget(t.id), t.cookie, 0);
    EXPECT_EQ(lines(r.body)[1], lines(q.body)[1]);
}

std::vector<std::string> recordGame(std::uint64_t seed) {
    GameService games(stepConfig(seed), nullptr);
    const Started s = startGame(games);
    // The first entry holds the start position, speed and pad, and leaves out the id, so that it
    // depends on the seed alone.
    std::vector<std::string> bodies{s.lines[1] + "|" + s.lines[2] + "|" + s.lines[4]};
    for (int i = 0; i < 2000; ++i) {
        const HttpReply r =
            games.handle("GET", stavTarget(s.id, i % 3 == 0, i % 7 == 0, i % 5 == 0), s.cookie, 0);
        std::string body = r.body;
        // Cuts the first line. In the end reply that is the outcome word, but the reason after it
        // stays in the record; the entry is added before the loop stops, so the ending is compared
        // too.
        bodies.push_back(body.substr(body.find("\r\n"))); // all but the id
        if (lines(r.body)[0] != s.id)
            break;
    }
    return bodies;
}

TEST(GameService, StepClockWithASeedReplaysTheSameGame) {
    const auto a = recordGame(11);
    EXPECT_EQ(a, recordGame(11));
    // Compares only the start values, so another seed has to show from the first reply and not
    // just somewhere in the flight.
    EXPECT_NE(a.front(), recordGame(12).front());
    // Keeps the comparison from passing on two equally short records of requests that failed.
    EXPECT_GT(a.size(), 10u);
}

TEST(GameService, NumbersAreShortestAndReadBackExactly) {
    struct Case {
        double v;
        const char* text;
    };
    for (const Case c :
         {Case{0, "0"}, Case{-0.0, "0"}, Case{100, "100"}, Case{-12.5, "-12.5"}, Case{0.1, "0.1"},
          Case{1e-5, "1e-05"}, Case{180.00000000000003, "180.00000000000003"}}) {
        EXPECT_EQ(numberText(c.v), c.text);
    }
    std::mt19937_64 gen(5);
    std::uniform_real_distribution<double> any(-300, 300);
    for (int i = 0; i < 2000; ++i) {
        // Every other value is scaled down to at most 0.00003, where the shortest text needs an
        // exponent.
        const double v = any(gen) * (i % 2 ? 1 : 1e-7);
        const std::string text = numberText(v);
        EXPECT_TRUE(clientNumber(text)) << text;
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        // Exact equality on purpose: the shortest text must still give back the very same double.
        EXPECT_EQ(back, v) << text;
    }
}

// The state reply's numbers, written from whole thousandths, as numberText writes the rounded
// value: every thousandth up to 1,000 either way, random ones further out, and the edges where
// the shortest text switches to an exponent.
TEST(GameService, ThousandthsAreWrittenAsTheRoundedNumber) {
    // std::round takes halves away from zero, so 0.0005 becomes 0.001 and -0.0005 becomes -0.001.
    auto expected = [](double v) { return numberText(std::round(v * 1000) / 1000); };
    auto written = [](double v) {
        // Starts with a character already in place to show that the text is added after it; a
        // function that replaced the string would lose its own first character below.
        std::string out = "x";
        appendThousandths(out, v);
        return out.substr(1);
    };
    for (int k = -1'000'000; k <= 1'000'000; ++k) {
        const double v = k / 1000.0;
        // ASSERT stops at the first miss, where EXPECT could report up to two million.
        ASSERT_EQ(written(v), expected(v)) << k;
    }
    std::mt19937_64 gen(9);
    std::uniform_real_distribution<double> any(-20000, 20000);
    for (int i = 0; i < 200'000; ++i) {
        const double v = any(gen);
        ASSERT_EQ(written(v), expected(v)) << v;
    }
    // -0.0 and -0.0004 must both come out as "0" without a sign, and 9999.9995 rounds up into a
    // fifth digit. Comparing texts lets NaN be checked as well, which as a number equals nothing,
    // not even itself.
    for (double v : {-0.0, 0.0004, -0.0004, 0.0005, -0.0005, 9999.9995, 9999.9994, 10000.0, 99999.0,
                     100000.0, 1e6, -1e6, 1e300, -1e300, std::nan(""), HUGE_VAL})
        EXPECT_EQ(written(v), expected(v)) << v;
}

} // namespace
} // namespace orbelin::server
