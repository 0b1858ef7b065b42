// Cookies: what is kept from Set-Cookie and Set-Cookie2, and which go back to which request, by
// domain, path and expiry; and the cookie date rules.
#include "game/http/CookieJar.h"
#include "game/http/CookieDate.h"
#include "game/http/HttpLimits.h"

#include <gtest/gtest.h>

#include <string>

namespace orbelin::http {
namespace {

// The jar is handed its time with each call, so expiry here depends on this constant and not on
// the machine's clock. The 1970 dates below lie before it and the 2100 date after it.
constexpr std::int64_t kNow = 1'700'000'000; // 2023-11-14 22:13:20 UTC

// One later request and the whole Cookie header expected for it. An empty cookie means that
// nothing may be sent; since the comparison is exact, a stray extra cookie fails the row too.
struct Sent {
    std::string host;
    std::string target;
    std::string cookie;
};

struct Row {
    const char* setBy;  // the host that set the cookie
    const char* target; // the request the reply answered
    // The header's value alone, without the "Set-Cookie:" name.
    const char* setCookie;
    std::vector<Sent> later; // what later requests carry (now + 10 s)
    const char* comment;
};

// Where two rules could give the same answer, a row is built so that they differ. "Max-Age=+60"
// comes with an Expires in 1970: were +60 read as a number, Max-Age would win and the cookie would
// be sent, so the empty result shows that it was passed over. In the same way xgame.example ends
// in the letters of game.example but has no dot before them, and /gamex/stav begins with the
// letters of /game but has no slash after them.
TEST(CookieJarTest, DomainPathAndExpiryRules) {
    const Row rows[] = {
        {"localhost",
         "/start",
         "sid=abc",
         {{"localhost", "/stav?id=1", "sid=abc"}, {"127.0.0.1", "/stav", ""}},
         "sent back to the host that set it, not to another name"},
        {"localhost",
         "/start",
         "  sid = abc  ; Path=/",
         {{"localhost", "/x", "sid=abc"}},
         "blanks around name and value are dropped"},
        {"localhost", "/start", "sid=", {{"localhost", "/x", "sid="}}, "an empty value"},
        {"localhost", "/start", "novalue", {{"localhost", "/x", ""}}, "no '=': ignored"},
        {"localhost", "/start", "=abc", {{"localhost", "/x", ""}}, "an empty name: ignored"},
        {"a.example",
         "/start",
         "d=1; Domain=example",
         {{"a.example", "/", ""}},
         "a single-label domain is never a cookie's"},
        {"a.game.example",
         "/start",
         "d=1; Domain=.game.example",
         {{"a.game.example", "/", "d=1"},
          {"b.game.example", "/", "d=1"},
          {"game.example", "/", "d=1"},
          {"xgame.example", "/", ""}},
         "a domain cookie goes to the hosts inside the domain"},
        {"a.game.example",
         "/start",
         "d=1; Domain=other.example",
         {{"a.game.example", "/", ""}},
         "a domain the host does not lie in: ignored"},
        {"a.game.example",
         "/start",
         "d=1",
         {{"b.game.example", "/", ""}},
         "without Domain only the host itself"},
        {"127.0.0.1",
         "/start",
         "d=1; Domain=0.0.1",
         {{"127.0.0.1", "/", ""}},
         "no domain suffix of an address"},
        {"127.0.0.1",
         "/start",
         "d=1; Domain=127.0.0.1",
         {{"127.0.0.1", "/", "d=1"}},
         "an address as its own domain"},
        {"Game.Example",
         "/start",
         "d=1; Domain=GAME.example",
         {{"game.example", "/", "d=1"}},
         "host and domain in any case"},
        {"localhost",
         "/game/start",
         "p=1",
         {{"localhost", "/game/stav?id=1", "p=1"},
          {"localhost", "/stav", ""},
          {"localhost", "/gamex/stav", ""},
          {"localhost", "/game", "p=1"}},
         "the default path is the request's directory"},
        {"localhost",
         "/a/b/start",
         "p=1; Path=/a",
         {{"localhost", "/a/x", "p=1"}, {"localhost", "/ab", ""}},
         "a path matches itself and what lies under it"},
        {"localhost",
         "/a/b/start",
         "p=1; Path=/a/",
         {{"localhost", "/a/x", "p=1"}, {"localhost", "/a", ""}},
         "a path ending in a slash"},
        {"localhost",
         "/a/b/start",
         "p=1; Path=relative",
         {{"localhost", "/a/b/x", "p=1"}, {"localhost", "/a/x", ""}},
         "a path not starting with / gives the default path"},
        {"localhost",
         "/start",
         "e=1; Max-Age=5",
         {{"localhost", "/", ""}},
         "Max-Age 5 has run out 10 s later"},
        {"localhost",
         "/start",
         "e=1; Max-Age=60",
         {{"localhost", "/", "e=1"}},
         "Max-Age 60 has not"},
        {"localhost",
         "/start",
         "e=1; Max-Age=60; Expires=Thu, 01 Jan 1970 00:00:00 GMT",
         {{"localhost", "/", "e=1"}},
         "Max-Age wins over Expires"},
        {"localhost",
         "/start",
         "e=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT",
         {{"localhost", "/", ""}},
         "an Expires in the past"},
        {"localhost",
         "/start",
         "e=1; Expires=Fri, 01 Jan 2100 00:00:00 GMT",
         {{"localhost", "/", "e=1"}},
         "an Expires in the future"},
        {"localhost",
         "/start",
         "e=1; Expires=someday",
         {{"localhost", "/", "e=1"}},
         "an Expires that is no date is ignored: kept for the run"},
        {"localhost",
         "/start",
         "e=1; Max-Age=soon",
         {{"localhost", "/", "e=1"}},
         "a Max-Age that is no number is ignored"},
        {"localhost",
         "/start",
         "e=1; Max-Age=-5",
         {{"localhost", "/", ""}},
         "a negative Max-Age has run out already"},
        {"localhost",
         "/start",
         "e=1; Max-Age=+60; Expires=Thu, 01 Jan 1970 00:00:00 GMT",
         {{"localhost", "/", ""}},
         "a Max-Age with a plus sign is no number: the Expires applies"},
        {"localhost",
         "/start",
         "e=1; Max-Age=99999999999999999999999",
         {{"localhost", "/", "e=1"}},
         "a Max-Age beyond 64 bits lasts for the run"},
        {"localhost",
         "/start",
         "s=1; Secure",
         {{"localhost", "/", ""}},
         "decided: a secure cookie is never sent over plain HTTP, so it is not kept"},
        {"localhost",
         "/start",
         "h=1; HttpOnly; SameSite=Lax; Unknown",
         {{"localhost", "/", "h=1"}},
         "other attributes change nothing"},
        {"localhost",
         "/start",
         "c=a\rX-Evil: 1",
         {{"localhost", "/", ""}},
         "mend: a control byte in a cookie would corrupt later requests"},
        {"localhost",
         "/start",
         "c=\"quoted value\"",
         {{"localhost", "/", "c=\"quoted value\""}},
         "quotes belong to the value"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.comment);
        // A new jar for each row: many rows use localhost and expect an empty header, which a
        // cookie left over from an earlier row would spoil.
        CookieJar jar;
        // The false marks the value as Set-Cookie, not Set-Cookie2. The target supplies the
        // default path when the cookie names no usable one: /game/start gives /game, and /start
        // gives /.
        jar.store(row.setCookie, false, row.setBy, row.target, kNow);
        // Asking 10 s after storing falls between the two short lifetimes in the table: Max-Age=5
        // ended at kNow + 5, while Max-Age=60 runs to kNow + 60.
        for (const Sent& s : row.later)
            EXPECT_EQ(jar.cookieHeader(s.host, s.target, kNow + 10), s.cookie)
                << s.host << s.target;
    }
}

// One jar is carried through all the steps, so each expectation rests on the stores before it and
// the steps can't be reordered.
TEST(CookieJarTest, ReplacingDeletingAndOrder) {
    CookieJar jar;
    jar.store("a=1", false, "localhost", "/start", kNow);
    jar.store("b=2", false, "localhost", "/start", kNow);
    // Stored last but expected first, because /game is longer than the / that a and b got by
    // default from /start.
    jar.store("deep=3; Path=/game", false, "localhost", "/start", kNow);
    EXPECT_EQ(jar.cookieHeader("localhost", "/game/stav", kNow), "deep=3; a=1; b=2")
        << "longer paths first, then the order of first storing";
    // Same name, host and path as the first a, so it overwrites that entry. Removing it and adding
    // it anew would give "b=2; a=9".
    jar.store("a=9", false, "localhost", "/start", kNow);
    EXPECT_EQ(jar.cookieHeader("localhost", "/stav", kNow), "a=9; b=2")
        << "a new value keeps the cookie's place";
    // The deletion reaches b because name, host and default path all match the stored cookie; the
    // value "gone" plays no part.
    jar.store("b=gone; Max-Age=0", false, "localhost", "/start", kNow);
    EXPECT_EQ(jar.cookieHeader("localhost", "/stav", kNow), "a=9") << "Max-Age 0 deletes";
    jar.store("a=x; Path=/other", false, "localhost", "/start", kNow);
    EXPECT_EQ(jar.cookieHeader("localhost", "/other/y", kNow), "a=x; a=9")
        << "the same name with another path is another cookie";
    // Left are deep on /game, a on / and a on /other. The deleted b must be gone from the count,
    // not merely held back from the header.
    EXPECT_EQ(jar.size(), 3u);
}

TEST(CookieJarTest, SetCookie2ListsSeveralCookies) {
    CookieJar jar;
    // With true, a comma separates cookies unless it stands inside quotes: this gives a=1 and
    // b="x,y", not a third piece starting at y. Version is read as an attribute and isn't sent
    // back.
    jar.store("a=1; Version=1, b=\"x,y\"; Version=1; Path=/", true, "localhost", "/start", kNow);
    EXPECT_EQ(jar.cookieHeader("localhost", "/", kNow), "a=1; b=\"x,y\"");
    // The same kind of list as plain Set-Cookie is a single cookie named a, whose value is "1,
    // b=2".
    CookieJar plain;
    plain.store("a=1, b=2", false, "localhost", "/start", kNow);
    EXPECT_EQ(plain.cookieHeader("localhost", "/", kNow), "a=1, b=2")
        << "Set-Cookie is never split at commas (dates hold them)";
}

TEST(CookieJarTest, BoundedInCountAndSize) {
    CookieJar jar;
    // Ten more than fit, under distinct names, so c0 to c9 have to make room and c10 is the oldest
    // one left.
    for (std::size_t i = 0; i < kMaxCookies + 10; ++i)
        jar.store("c" + std::to_string(i) + "=v", false, "localhost", "/start", kNow);
    EXPECT_EQ(jar.size(), kMaxCookies);
    const std::string header = jar.cookieHeader("localhost", "/", kNow);
    // The "=" in the searched text keeps c9 from matching c90, and c10 from matching c100.
    EXPECT_EQ(header.find("c9="), std::string::npos) << "the oldest went first";
    EXPECT_NE(header.find("c10="), std::string::npos);

    // A jar of its own, since the first is full and its size would stay the same whether or not a
    // cookie was taken.
    CookieJar sized;
    // The limit counts name and value without the "=": 1 + (kMaxCookieBytes - 1) is exactly the
    // limit and is kept, while m on the next line comes to one byte more.
    sized.store("n=" + std::string(kMaxCookieBytes - 1, 'v'), false, "localhost", "/", kNow);
    sized.store("m=" + std::string(kMaxCookieBytes, 'v'), false, "localhost", "/", kNow);
    EXPECT_EQ(sized.size(), 1u) << "a cookie beyond the size limit is ignored";
}

TEST(CookieDateTest, TheUsualFormsAndTheInvalidOnes) {
    const std::int64_t june9 = unixSeconds(2021, 6, 9, 10, 18, 14);
    // Checks unixSeconds against a literal first, because the rows below use its result as their
    // expected value.
    EXPECT_EQ(june9, 1623233894);
    // nullopt stands for text that is no date, which must stay distinct from 0, the valid first
    // second of 1970. Two-digit years 21 and 00 are read as 2021 and 2000, so the 00 row is one
    // second after the 1999 row. 29 February exists in 2000 but not in 2001. The weekday may be
    // absent and the month may be written out in capitals, but a missing time or month makes the
    // date invalid.
    const struct {
        const char* text;
        std::optional<std::int64_t> value;
    } rows[] = {
        {"Wed, 09 Jun 2021 10:18:14 GMT", june9},
        {"Wednesday, 09-Jun-21 10:18:14 GMT", june9},
        {"Wed Jun  9 10:18:14 2021", june9},
        {"09 JUNE 2021 10:18:14", june9},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Fri, 31 Dec 1999 23:59:59 GMT", 946684799},
        {"Sat, 01 Jan 00 00:00:00 GMT", 946684800},
        {"Tue, 29 Feb 2000 00:00:00 GMT", 951782400},
        {"Wed, 29 Feb 2001 00:00:00 GMT", std::nullopt},
        {"Wed, 32 Jan 2021 00:00:00 GMT", std::nullopt},
        {"Wed, 09 Jun 2021 24:00:00 GMT", std::nullopt},
        {"Wed, 09 Jun 1600 10:18:14 GMT", std::nullopt},
        {"Wed, 09 Jun 2021 GMT", std::nullopt},
        {"Wed, 09 2021 10:18:14 GMT", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(parseCookieDate(row.text), row.value) << row.text;
}

} // namespace
} // namespace orbelin::http
