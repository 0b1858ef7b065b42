// The limits per client address with a clock of the test's own, and the PROXY protocol's header
// that tells the server who the client behind a balancer is.
#include <gtest/gtest.h>

#include <string>

#include "server/AddressLimits.h"
#include "server/ProxyHeader.h"

namespace orbelin::server {
namespace {

// Times in these tests are plain nanosecond counts handed to each call, so a test moves time by
// changing a number and nothing sleeps.
constexpr std::int64_t kSecond = 1'000'000'000;

// Builds the IPv4-mapped IPv6 form, ten zero bytes, two of 0xff, then the four given ones, and
// turns it into the key the limits count by.
ClientAddress v4(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
    AddressBytes bytes{};
    bytes[10] = bytes[11] = 0xff;
    bytes[12] = a;
    bytes[13] = b;
    bytes[14] = c;
    bytes[15] = d;
    return clientAddress(bytes);
}

// A zero for games or rate switches that limit off, so each test meets only the limits it names. A
// live game counts as idle after 60 s in every test here.
AddressLimitsConfig only(std::size_t connections, std::size_t games, double rate, double burst) {
    AddressLimitsConfig c;
    c.connections = connections;
    c.liveGames = games;
    c.startsPerSecond = rate;
    c.startBurst = burst;
    c.gameIdleNs = 60 * kSecond;
    return c;
}

TEST(AddressLimits, ConnectionsCountPerAddressAndComeFreeWhenClosed) {
    AddressLimits limits(only(2, 0, 0, 1));
    const auto a = v4(127, 0, 0, 2);
    const auto b = v4(127, 0, 0, 3);
    EXPECT_TRUE(limits.openConnection(a, 0).allowed());
    EXPECT_TRUE(limits.openConnection(a, 0).allowed());
    // The third connection exceeds the two allowed. The refusal names its limit and asks for a
    // wait of at least a second.
    const LimitDecision refused = limits.openConnection(a, 0);
    EXPECT_EQ(refused.limit, Limit::Connections);
    EXPECT_GE(refused.retryAfterNs, kSecond);
    EXPECT_TRUE(limits.openConnection(b, 0).allowed());
    limits.closeConnection(a);
    EXPECT_TRUE(limits.openConnection(a, 0).allowed());
}

TEST(AddressLimits, NewGamesComeInBurstsThenAtTheRate) {
    AddressLimits limits(only(0, 0, 2, 3)); // 2 a second, 3 at once
    const auto a = v4(10, 0, 0, 1);
    std::int64_t now = 100 * kSecond;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(limits.startGame(a, now).allowed()) << i;
        limits.gameOpened(a, 100 + i, now);
    }
    // Three starts emptied the bucket, and at 2 tokens a second the next one is 500 ms away.
    const LimitDecision refused = limits.startGame(a, now);
    EXPECT_EQ(refused.limit, Limit::StartRate);
    EXPECT_EQ(refused.retryAfterNs, kSecond); // half a second, said in whole seconds' terms
    // Each address has its own bucket, so one that has used up its burst does not hold back
    // another.
    EXPECT_TRUE(limits.startGame(v4(10, 0, 0, 2), now).allowed());
    now += kSecond / 2; // one token back
    EXPECT_TRUE(limits.startGame(a, now).allowed());
    EXPECT_FALSE(limits.startGame(a, now).allowed());
    now += 10 * kSecond; // refilled to the burst, not beyond it
    // Ten seconds at 2 a second would bring 20 tokens, but the bucket holds 3, so the fourth start
    // is refused.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(limits.startGame(a, now).allowed()) << i;
    EXPECT_FALSE(limits.startGame(a, now).allowed());
}

TEST(AddressLimits, LiveGamesCountUntilTheyEndOrGoIdle) {
    AddressLimits limits(only(0, 2, 0, 1));
    const auto a = v4(192, 0, 2, 1);
    std::int64_t now = 5 * kSecond;
    ASSERT_TRUE(limits.startGame(a, now).allowed());
    limits.gameOpened(a, 1, now);
    // An allowed start reserves a place at once: one live game and one reserved make two, so the
    // next start is refused. The caller settles each reservation with gameOpened or gameNotOpened,
    // or the place would stay taken.
    ASSERT_TRUE(limits.startGame(a, now).allowed()); // held while it opens
    LimitDecision full = limits.startGame(a, now);
    EXPECT_EQ(full.limit, Limit::LiveGames);
    limits.gameNotOpened(a); // the store was full: the place comes free
    ASSERT_TRUE(limits.startGame(a, now).allowed());
    limits.gameOpened(a, 2, now);
    EXPECT_EQ(limits.liveGames(a), 2u);
    // Both games were last seen at 5 s and go idle at 65 s. Asked at 6 s, the wait is 59 s.
    full = limits.startGame(a, now + kSecond);
    EXPECT_EQ(full.limit, Limit::LiveGames);
    EXPECT_EQ(full.retryAfterNs, 59 * kSecond); // when the least recently played goes idle

    limits.gameEnded(a, 1);
    EXPECT_EQ(limits.liveGames(a), 1u);
    ASSERT_TRUE(limits.startGame(a, now).allowed());
    limits.gameOpened(a, 3, now);

    // Game 2 is played on, game 3 is left: only 3 goes once idle.
    limits.gameSeen(a, 2, now + 50 * kSecond);
    // Game 3 has been idle for 61 s and goes. Game 2, seen at +50 s, has been idle for only 11 s
    // and stays until the sweep at +111 s.
    limits.sweep(now + 61 * kSecond);
    EXPECT_EQ(limits.liveGames(a), 1u);
    limits.sweep(now + 111 * kSecond);
    EXPECT_EQ(limits.liveGames(a), 0u);
}

TEST(AddressLimits, ARefusalIsLoggedOncePerAddressLimitAndMinute) {
    AddressLimits limits(only(1, 0, 0, 1));
    const auto a = v4(127, 0, 0, 2);
    const auto b = v4(127, 0, 0, 3);
    ASSERT_TRUE(limits.openConnection(a, 0).allowed());
    ASSERT_TRUE(limits.openConnection(b, 0).allowed());
    // The first refusal, at 1 s, starts this address's minute, and those at 2 s and 59 s fall
    // inside it. The one at 61 s comes exactly 60 s later and counts as first again.
    EXPECT_TRUE(limits.openConnection(a, kSecond).firstThisMinute);
    EXPECT_FALSE(limits.openConnection(a, 2 * kSecond).firstThisMinute);
    EXPECT_FALSE(limits.openConnection(a, 59 * kSecond).firstThisMinute);
    // The other address has a minute of its own, so its first refusal is reported although the
    // first address was refused earlier.
    EXPECT_TRUE(limits.openConnection(b, 30 * kSecond).firstThisMinute);
    limits.sweep(40 * kSecond); // an address whose refusals are not logged is kept
    EXPECT_TRUE(limits.openConnection(a, 61 * kSecond).firstThisMinute);
}

// A sweep drops an address only when it has no connection, no live game and a full bucket. A new
// address starts with a full burst, so dropping one sooner would hand back spent tokens.
TEST(AddressLimits, AnAddressWithNothingLeftIsForgotten) {
    AddressLimits limits(only(4, 4, 1, 2));
    const auto a = v4(127, 0, 0, 2);
    ASSERT_TRUE(limits.openConnection(a, 0).allowed());
    ASSERT_TRUE(limits.startGame(a, 0).allowed());
    limits.gameOpened(a, 7, 0);
    limits.closeConnection(a);
    limits.sweep(kSecond / 2);
    EXPECT_EQ(limits.addresses(), 1u); // a live game
    limits.gameEnded(a, 7);
    // The start left 1 of 2 tokens. At one a second the bucket holds 1.9 after 0.9 s and is full
    // at exactly 1 s.
    limits.sweep(kSecond * 9 / 10); // the bucket not full again yet
    EXPECT_EQ(limits.addresses(), 1u);
    limits.sweep(kSecond);
    EXPECT_EQ(limits.addresses(), 0u);
}

TEST(AddressLimits, IPv6CountsByItsSlash64AndIPv4MappedByItsAddress) {
    AddressBytes one{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    AddressBytes other = one;
    // Bytes 0 to 7 are the /64 prefix. Changes in bytes 9 and 15 keep the same client, while the
    // change in byte 7 below makes another one.
    other[15] = 2;
    other[9] = 7;
    AddressBytes elsewhere = one;
    elsewhere[7] = 2;
    EXPECT_EQ(clientAddress(one), clientAddress(other));
    EXPECT_NE(clientAddress(one), clientAddress(elsewhere));
    // Mapped IPv4 addresses share eight leading zero bytes, so counting them by /64 too would put
    // all IPv4 clients under one limit.
    EXPECT_NE(v4(127, 0, 0, 2), v4(127, 0, 0, 3));
    AddressLimits limits(only(1, 0, 0, 1));
    EXPECT_TRUE(limits.openConnection(clientAddress(one), 0).allowed());
    EXPECT_FALSE(limits.openConnection(clientAddress(other), 0).allowed());
    EXPECT_TRUE(limits.openConnection(clientAddress(elsewhere), 0).allowed());
}

// A PROXY protocol v2 header: command (0x20 local, 0x21 proxied), family, then its addresses.
std::string proxyHeader(unsigned char command, unsigned char family, const std::string& rest) {
    // The length is given because the signature contains a NUL, at which a plain literal would be
    // cut off.
    std::string h("\r\n\r\n\0\r\nQUIT\n", 12);
    h += static_cast<char>(command);
    h += static_cast<char>(family);
    // The length of what follows goes high byte first: 216 bytes become 0x00 0xd8.
    h += static_cast<char>(rest.size() >> 8);
    h += static_cast<char>(rest.size() & 0xff);
    return h + rest;
}

TEST(ProxyHeader, ReadsTheClientsAddressOrRefuses) {
    // Source address, destination address, then the two ports: 4 + 4 + 2 + 2 = 12 bytes.
    const std::string v4Addresses("\xc0\x00\x02\x07"
                                  "\x7f\x00\x00\x01"
                                  "\x30\x39"
                                  "\x1f\x40",
                                  12);
    // The IPv6 layout is the same with 16-byte addresses: 16 + 16 + 2 + 2 = 36.
    std::string v6Addresses(36, '\0');
    v6Addresses[0] = '\x20';
    v6Addresses[1] = '\x01';
    v6Addresses[15] = '\x05';
    AddressBytes v4Source{};
    v4Source[10] = v4Source[11] = 0xff;
    v4Source[12] = 192;
    v4Source[14] = 2;
    v4Source[15] = 7;
    AddressBytes v6Source{};
    v6Source[0] = 0x20;
    v6Source[1] = 0x01;
    v6Source[15] = 0x05;
    // One type byte, a two-byte length of 1 and one value byte. These 4 bytes count towards the
    // header's length, so used grows from 28 to 32.
    const std::string tlv("\x04\x00\x01x", 4);
    struct Case {
        const char* what;
        std::string bytes;
        ProxyHeader::Status status;
        // The bytes the header takes up, 16 fixed ones plus the stated length. In the first case
        // 16 + 12 = 28, which leaves "GET /" for the HTTP parser.
        std::size_t used;
        AddressBytes source;
    };
    const Case cases[] = {
        {"IPv4", proxyHeader(0x21, 0x11, v4Addresses) + "GET /", ProxyHeader::Proxied, 28,
         v4Source},
        {"IPv4 with a TLV", proxyHeader(0x21, 0x11, v4Addresses + tlv), ProxyHeader::Proxied, 32,
         v4Source},
        {"IPv6", proxyHeader(0x21, 0x21, v6Addresses), ProxyHeader::Proxied, 52, v6Source},
        {"local (a health check)", proxyHeader(0x20, 0x00, ""), ProxyHeader::Local, 16, {}},
        {"unspecified family", proxyHeader(0x21, 0x00, ""), ProxyHeader::Local, 16, {}},
        {"an HTTP request", "GET / HTTP/1.1\r\n\r\n", ProxyHeader::Invalid, 0, {}},
        {"version 1", "PROXY TCP4 192.0.2.7 127.0.0.1 12345 8000\r\n", ProxyHeader::Invalid, 0, {}},
        {"version 3", proxyHeader(0x31, 0x11, v4Addresses), ProxyHeader::Invalid, 0, {}},
        {"unknown command", proxyHeader(0x22, 0x11, v4Addresses), ProxyHeader::Invalid, 0, {}},
        {"IPv4 too short",
         proxyHeader(0x21, 0x11, v4Addresses.substr(0, 8)),
         ProxyHeader::Invalid,
         0,
         {}},
        {"a UNIX socket's",
         proxyHeader(0x21, 0x31, std::string(216, 'a')),
         ProxyHeader::Invalid,
         0,
         {}},
        {"too long", proxyHeader(0x21, 0x11, std::string(2000, 'a')), ProxyHeader::Invalid, 0, {}},
    };
    for (const Case& c : cases) {
        const ProxyHeader h = readProxyHeader(c.bytes);
        EXPECT_EQ(h.status, c.status) << c.what;
        EXPECT_EQ(h.used, c.used) << c.what;
        // Only a proxied header carries a client address, so source is not compared for the other
        // outcomes.
        if (c.status == ProxyHeader::Proxied)
            EXPECT_EQ(h.source, c.source) << c.what;
    }
    // Every part of a good header but the whole is not enough yet.
    const std::string whole = proxyHeader(0x21, 0x11, v4Addresses);
    // Cuts the 28-byte header at 0 to 27 bytes. Even empty input asks for more instead of being
    // refused, since a header may arrive in several reads.
    for (std::size_t n = 0; n < whole.size(); ++n)
        EXPECT_EQ(readProxyHeader(whole.substr(0, n)).status, ProxyHeader::NeedMore) << n;
}

} // namespace
} // namespace orbelin::server
