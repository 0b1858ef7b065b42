// Cookies: what is kept from Set-Cookie and Set-Cookie2, and which go back to which request, by
// domain, path and expiry; and the cookie date rules.
#include "game/http/CookieJar.h"
#include "game/http/CookieDate.h"
#include "game/http/HttpLimits.h"

#include <gtest/gtest.h>

#include <string>

namespace orbelin::http {
namespace {

// Every store call in these tests passes this time, and lookups pass it or ten seconds more, so
// the results never depend on the day the tests run. The Expires rows need it to lie between 1970
// and 2100.
constexpr std::int64_t kNow = 1'700'000'000; // 2023-11-14 22:13:20 UTC

// One later request and the exact Cookie header text expected for it.
struct Sent {
    std::string host;
    std::string target;
    // Compared as a whole string, so order, quotes and separators count. An empty string means
    // that nothing may be sent to this request.
    std::string cookie;
};

// One stored header line and the requests then asked of the same jar. setBy and target are what
// store gets as the replying host and request target; the default path is taken from that target.
struct Row {
    const char* setBy;  // the host that set the cookie
    const char* target; // the request the reply answered
    const char* setCookie;
    std::vector<Sent> later; // what later requests carry (now + 10 s)
    const char* comment;
};

// Each row stores one line in a new jar and asks for headers ten seconds later. With Max-Age=5 the
// cookie ends at kNow + 5, before the lookup, and with Max-Age=60 at kNow + 60, after it. An
// attribute that can't be read counts as absent, so Max-Age=+60 leaves the 1970 Expires in force,
// while a valid Max-Age=60 overrides that same Expires.
TEST(CookieJarTest, DomainPathAndExpiryRules) {
    // Path rows: a cookie set by /game/start gets the path /game. It matches /game itself and
    // /game/stav, but not /gamex/stav, where the next character after the prefix is no slash.
    // Path=/a/ matches /a/x but not the shorter /a. Domain rows follow the same idea with dots:
    // xgame.example ends in game.example, yet no dot stands before that ending, so it is a
    // different domain.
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
        // The assertion below prints just host and target, which many rows share; the trace adds
        // the row's own comment to a failure.
        SCOPED_TRACE(row.comment);
        // A new jar for each row, since most rows use localhost and a cookie left from an earlier
        // row would show up in the next header.
        CookieJar jar;
        // The false marks the line as Set-Cookie; true would mean Set-Cookie2, which is split into
        // several cookies.
        jar.store(row.setCookie, false, row.setBy, row.target, kNow);
        for (const Sent& s : row.later)
            EXPECT_EQ(jar.cookieHeader(s.host, s.target, kNow + 10), s.cookie)
                << s.host << s.target;
    }
}

// The steps share one jar and build on each other, so moving or removing one changes what the
// later lines expect.
TEST(CookieJarTest, ReplacingDeletingAndOrder) {
    CookieJar jar;
    jar.store("a=1", false, "localhost", "/start", kNow);
    jar.store("b=2", false, "localhost", "/start", kNow);
    // The path need not contain the request that sets it: /start may set a cookie for /game. It is
    // stored last but sent first, because /game is longer than the default path / of a and b.
    jar.store("deep=3; Path=/game", false, "localhost", "/start", kNow);
    EXPECT_EQ(jar.cookieHeader("localhost", "/game/stav", kNow), "deep=3; a=1; b=2")
        << "longer paths first, then the order of first storing";
    // Name, domain and path / equal those of the first a, so this replaces the value. Were it
    // removed and added anew, the header would read b=2; a=9.
    jar.store("a=9", false, "localhost", "/start", kNow);
    EXPECT_EQ(jar.cookieHeader("localhost", "/stav", kNow), "a=9; b=2")
        << "a new value keeps the cookie's place";
    // The deletion works because b was stored under the same default path /; the value sent along
    // with it does not matter.
    jar.store("b=gone; Max-Age=0", false, "localhost", "/start", kNow);
    EXPECT_EQ(jar.cookieHeader("localhost", "/stav", kNow), "a=9") << "Max-Age 0 deletes";
    // Both a cookies match /other/y, and the one with the longer path comes first.
    jar.store("a=x; Path=/other", false, "localhost", "/start", kNow);
    EXPECT_EQ(jar.cookieHeader("localhost", "/other/y", kNow), "a=x; a=9")
        << "the same name with another path is another cookie";
    // Left are deep under /game, a under / and a under /other; the deleted b must not be counted.
    EXPECT_EQ(jar.size(), 3u);
}

TEST(CookieJarTest, SetCookie2ListsSeveralCookies) {
    CookieJar jar;
    // The comma after the first Version=1 ends cookie a, while the one inside the quotes stays in
    // the value of b. Version is read as an attribute and not sent back.
    jar.store("a=1; Version=1, b=\"x,y\"; Version=1; Path=/", true, "localhost", "/start", kNow);
    EXPECT_EQ(jar.cookieHeader("localhost", "/", kNow), "a=1; b=\"x,y\"");
    // A second jar, so that the a and b stored above can't mix with the unsplit line.
    CookieJar plain;
    // With false the first = splits name from value and the rest is kept whole: one cookie a with
    // the value "1, b=2".
    plain.store("a=1, b=2", false, "localhost", "/start", kNow);
    EXPECT_EQ(plain.cookieHeader("localhost", "/", kNow), "a=1, b=2")
        << "Set-Cookie is never split at commas (dates hold them)";
}

// One step of a bounds case: cookies stored, a request's Cookie header (by the names it
// carries), or a host's cookies forgotten.
struct JarStep {
    // The kind decides which of the fields below are read; the others hold fillers.
    enum Kind { Store, Send, Forget } kind;
    std::string host;
    std::string name;       // Store: the name, or its prefix when count > 1 (name0, name1, ...)
    // With a count of 1 the name is used bare, which lets a step store "c0" again after a series
    // c0, c1 and so on.
    int count = 1;          // Store: how many cookies
    std::size_t bytes = 1;  // Store: each value's length
    // For Store the text is put unchanged after "; Path=", so "/; Domain=game.example" adds a
    // Domain attribute as well.
    std::string path = "/"; // Store: the Path attribute; Send: the request target
    // The order of the names is compared too, so this also checks the order of sending.
    std::string sent = "";  // Send: the names the header carries, joined by " "
    std::size_t room = kMaxRequestHeadBytes; // Send: the header's room
};

JarStep stored(std::string host, std::string name, int count = 1, std::size_t bytes = 1,
               std::string path = "/") {
    // The values are given by position, here and in the two helpers below, so a field added or
    // moved in JarStep must be followed in all three. The room of 0 is never read for a Store
    // step.
    return {JarStep::Store, std::move(host), std::move(name), count, bytes, std::move(path), "", 0};
}

JarStep sends(std::string host, std::string target, std::string names,
              std::size_t room = kMaxRequestHeadBytes) {
    // The target goes into the path field, and the empty name and the two ones are fillers.
    return {JarStep::Send, std::move(host), "", 1, 1, std::move(target), std::move(names), room};
}

JarStep forgets(std::string host) {
    return {JarStep::Forget, std::move(host), "", 1, 1, "/", "", 0};
}

// "a b c" for "a=1; b=2; c=3".
std::string namesIn(const std::string& header) {
    std::string names;
    // In "a=1; b=2" the first pass finds = at 1 and the separator at 3, adds "a" and goes on at 5.
    // An empty header skips the loop and gives an empty string, which is how a Send step expects
    // no cookies.
    for (std::size_t at = 0; at < header.size();) {
        const std::size_t eq = header.find('=', at);
        names += (names.empty() ? "" : " ") + header.substr(at, eq - at);
        // The search starts at this cookie's =, so it finds the separator that ends this cookie.
        // That holds as long as no value contains "; "; the bounds rows use runs of v.
        const std::size_t next = header.find("; ", eq);
        // Without a further separator, at becomes the header's size and the loop ends; otherwise 2
        // skips the semicolon and the blank.
        at = next == std::string::npos ? header.size() : next + 2;
    }
    return names;
}

// "n0 n1 ... n(count-1)" from first on.
std::string numbered(const std::string& prefix, int first, int count) {
    std::string names;
    // The third argument is a number of names, not the last index: numbered("b", 10, 50) gives b10
    // to b59.
    for (int i = first; i < first + count; ++i)
        names += (names.empty() ? "" : " ") + prefix + std::to_string(i);
    return names;
}

// Each row plays its steps in order on one jar, because both storing and sending change which
// cookie was used least recently. In the second row, 49 c cookies and k fill the 50 places.
// Sending to / uses the c cookies but not k, whose path is /keep, so storing n pushes out k.
TEST(CookieJarTest, BoundsOnSizeNumberAndHeader) {
    // Storing c0 again makes c1 the oldest, so "new" pushes out c1, while c0 still leads the
    // header. In the 8 KiB row, s, b14 and b13 need 3 + 2 + 4004 + 2 + 4004 = 8015 bytes, and b12
    // would add 4006 more. In the 4096 row the limit counts name and value without the =: n has 1
    // + 4095 bytes and stays, m has 1 + 4096 and is refused.
    const struct {
        const char* comment;
        std::vector<JarStep> steps;
        std::size_t size; // cookies kept at the end
    } rows[] = {
        {"a host keeps 50: the 51st pushes out the least recently used, here the first",
         {stored("localhost", "c", 51), sends("localhost", "/", numbered("c", 1, 50))},
         50},
        {"sending a cookie uses it: the one never sent goes first, though set last",
         {stored("localhost", "c", 49), stored("localhost", "k", 1, 1, "/keep"),
          sends("localhost", "/", numbered("c", 0, 49)), stored("localhost", "n"),
          sends("localhost", "/keep", numbered("c", 0, 49) + " n")},
         50},
        {"storing a cookie again uses it too",
         {stored("localhost", "c", 50), stored("localhost", "c0"), stored("localhost", "new"),
          sends("localhost", "/", "c0 " + numbered("c", 2, 48) + " new")},
         50},
        {"the bound of a host leaves other hosts' cookies alone",
         {stored("a.example", "a", 10), stored("b.example", "b", 60),
          sends("a.example", "/", numbered("a", 0, 10)),
          sends("b.example", "/", numbered("b", 10, 50))},
         60},
        {"a domain cookie counts for its domain, not for the host that set it",
         {stored("www.game.example", "h", 50),
          {JarStep::Store, "www.game.example", "d", 1, 1, "/; Domain=game.example", ""},
          sends("www.game.example", "/", numbered("h", 0, 50) + " d"),
          sends("game.example", "/", "d")},
         51},
        // Cookies named "bN", "=" and 4000 bytes: 4003 bytes, then "; " and the next.
        {"15 cookies of 4000 bytes: within 8 KiB the header takes the newest that fit",
         {stored("localhost", "b", 15, 4000), stored("localhost", "s"),
          sends("localhost", "/", "b13 b14 s")},
         16},
        // "a=" and 4000 bytes, "; ", "z=" and 1000 bytes: 5006.
        {"a header that just fits its room is sent whole",
         {stored("localhost", "a", 1, 4000), stored("localhost", "z", 1, 1000),
          sends("localhost", "/", "a z", 5006)},
         2},
        {"one byte less, and the older cookie stays out",
         {stored("localhost", "a", 1, 4000), stored("localhost", "z", 1, 1000),
          sends("localhost", "/", "z", 5005)},
         2},
        {"a cookie over 4096 bytes is never kept",
         {stored("localhost", "n", 1, kMaxCookieBytes - 1),
          stored("localhost", "m", 1, kMaxCookieBytes), sends("localhost", "/", "n")},
         1},
        {"forgetting a host drops what it would be sent, whatever the path, and nothing else",
         {stored("www.game.example", "h", 2, 1, "/deep"),
          {JarStep::Store, "www.game.example", "d", 1, 1, "/; Domain=game.example", ""},
          stored("other.game.example", "o"),
          stored("localhost", "l"),
          forgets("WWW.game.example"),
          sends("www.game.example", "/deep", ""),
          sends("other.game.example", "/", "o"),
          sends("localhost", "/", "l")},
         2},
    };
    for (const auto& row : rows) {
        // Use order and counts must start from nothing in each row.
        CookieJar jar;
        for (const JarStep& step : row.steps) {
            switch (step.kind) {
            case JarStep::Store:
                for (int i = 0; i < step.count; ++i) {
                    const std::string name =
                        step.count == 1 ? step.name : step.name + std::to_string(i);
                    // The value is a run of v of the wanted length, so a row can set a cookie's
                    // size to the byte. Nothing here expires, so a missing cookie was pushed out,
                    // refused or forgotten.
                    jar.store(name + "=" + std::string(step.bytes, 'v') + "; Path=" + step.path,
                              false, step.host, "/start", kNow);
                }
                break;
            case JarStep::Send:
                // Names are compared instead of the full header, since values run to thousands of
                // bytes. The lookup is also a step in itself: it marks the cookies it sends as
                // used, which decides later evictions.
                EXPECT_EQ(namesIn(jar.cookieHeader(step.host, step.path, kNow, step.room)),
                          step.sent)
                    << row.comment << ": " << step.host << step.path;
                break;
            case JarStep::Forget:
                jar.forget(step.host);
                break;
            }
        }
        // The headers can't show a cookie that is kept but not sent: in the 8 KiB row the header
        // carries 3 cookies while the jar holds 16.
        EXPECT_EQ(jar.size(), row.size) << row.comment;
    }
}

TEST(CookieJarTest, ThreeThousandInAllTheLeastRecentlyUsedGoesFirst) {
    CookieJar jar;
    // The total must be a multiple of the bound per domain, or the loops would end short of
    // kMaxCookies. With 3000 and 50 it is 60 hosts.
    const std::size_t hosts = kMaxCookies / kMaxCookiesPerDomain;
    // Host by host, so that all of h0's cookies are older than those of h1. No host goes over its
    // own bound, which leaves the total as the one limit tested.
    for (std::size_t h = 0; h < hosts; ++h)
        for (std::size_t i = 0; i < kMaxCookiesPerDomain; ++i)
            jar.store("c" + std::to_string(i) + "=v", false, "h" + std::to_string(h) + ".example",
                      "/start", kNow);
    EXPECT_EQ(jar.size(), kMaxCookies);
    // The first host's cookies are the oldest; sending them makes the second host's the least
    // recently used.
    EXPECT_EQ(jar.cookieHeader("h0.example", "/", kNow).substr(0, 10), "c0=v; c1=v");
    // One cookie over the total. h0's cookies were just sent, so the least recently used is now c0
    // of h1, though h0's were stored earlier.
    jar.store("new=v", false, "fresh.example", "/start", kNow);
    EXPECT_EQ(jar.size(), kMaxCookies);
    // "c1=v; c2=v" is ten characters, so comparing the first ten shows which cookie leads without
    // spelling out the whole header.
    EXPECT_EQ(jar.cookieHeader("h1.example", "/", kNow).substr(0, 10), "c1=v; c2=v")
        << "h1's c0 went";
    EXPECT_EQ(jar.cookieHeader("h0.example", "/", kNow).substr(0, 10), "c0=v; c1=v");
    // The newcomer must not be the one that is pushed out.
    EXPECT_EQ(jar.cookieHeader("fresh.example", "/", kNow), "new=v");
}

TEST(CookieDateTest, TheUsualFormsAndTheInvalidOnes) {
    // Months count from 1, so 6 is June.
    const std::int64_t june9 = unixSeconds(2021, 6, 9, 10, 18, 14);
    // Checked against a fixed number first, since the rows below use june9 as their expected value
    // and an error shared by unixSeconds and the parser would otherwise go unseen.
    EXPECT_EQ(june9, 1623233894);
    // Two-digit years 21 and 00 mean 2021 and 2000. The end of 1999 and the start of 2000 lie one
    // second apart, 946684799 and 946684800. 29 February exists in 2000 but not in 2001. The other
    // refused texts have a day of 32, an hour of 24, the year 1600, no time, no month, or nothing
    // at all.
    const struct {
        const char* text;
        // Optional because 0 is a real result, the start of 1970, and must differ from a text that
        // is no date.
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
