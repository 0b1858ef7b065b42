// Where a URL goes: host, port, Host header and target by the URL rules, and the URLs that fail
// before anything is sent.
#include "game/http/Endpoint.h"
#include "game/http/HttpFailureTexts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orbelin::http {
namespace {

struct Row {
    std::string url;
    // Signed and wider than a port, so a row can hold a value such as 70000, which is no port at
    // all.
    std::int32_t portProperty;
    std::string connectHost;
    // True when connectHost is a name still to be resolved, false when it already is a dotted
    // address.
    bool lookup;
    int port;
    std::string hostHeader;
    std::string target;
    // Handed to SCOPED_TRACE, so a failed check says which rule broke.
    const char* comment;
};

TEST(EndpointTest, HostPortHostHeaderAndTarget) {
    const Row rows[] = {
        {"http://localhost/start", 8000, "127.0.0.1", false, 8000, "localhost:8000", "/start",
         "localhost is 127.0.0.1, not looked up; the port property"},
        {"http://LocalHost/start", 8000, "127.0.0.1", false, 8000, "LocalHost:8000", "/start",
         "localhost in any case; the Host header keeps it as typed"},
        {"http://localhost/start", 0, "127.0.0.1", false, 80, "localhost", "/start",
         "port 0 means 80; no port in the Host header"},
        {"http://localhost/start", 80, "127.0.0.1", false, 80, "localhost", "/start", "port 80"},
        {"http://localhost/start", 443, "127.0.0.1", false, 80, "localhost", "/start",
         "port 443 means 80"},
        {"http://example:9000/start", 8000, "example", true, 9000, "example:9000", "/start",
         "a port in the host part wins; another name is looked up"},
        {"http://example:9000/start", 70000, "example", true, 9000, "example:9000", "/start",
         "a typed port wins even over a port property out of range"},
        {"http://example:80/start", 8000, "example", true, 80, "example", "/start",
         "a typed port 80 leaves the Host header without a port"},
        {"http://example:443/start", 8000, "example", true, 443, "example:443", "/start",
         "decided: 0/80/443 is the port property's rule; a typed port is used as it is"},
        {"http://example:$1F40/start", 1, "example", true, 8000, "example:8000", "/start",
         "the typed port is read by the integer rule (hexadecimal too)"},
        {"http://example: 8001/start", 1, "example", true, 8001, "example:8001", "/start",
         "leading spaces are allowed by the integer rule"},
        {"http://localhost:/start", 8000, "127.0.0.1", false, 8000, "localhost:8000", "/start",
         "decided: a colon with no port after it names none"},
        {"http://192.168.1.20/start", 8000, "192.168.1.20", false, 8000, "192.168.1.20:8000",
         "/start", "a dotted address is used directly"},
        {"http://010.0.0.1/start", 8000, "10.0.0.1", false, 8000, "010.0.0.1:8000", "/start",
         "a dotted address with leading zeros connects in plain form"},
        {"http://256.0.0.1/start", 8000, "256.0.0.1", true, 8000, "256.0.0.1:8000", "/start",
         "not an address: a part above 255"},
        {"http://1.2.3/start", 8000, "1.2.3", true, 8000, "1.2.3:8000", "/start",
         "not an address: three parts"},
        {"http://localhost/game/start", 8000, "127.0.0.1", false, 8000, "localhost:8000",
         "/game/start", "a path after the host stays in front of the target"},
        {"http://localhost/game/stav?id=17&nahoru=1&doleva=0&doprava=1", 8000, "127.0.0.1", false,
         8000, "localhost:8000", "/game/stav?id=17&nahoru=1&doleva=0&doprava=1",
         "the query goes out as built"},
        {"http://localhost\\game\\start", 8000, "127.0.0.1", false, 8000, "localhost:8000",
         "/game/start", "backslashes count as slashes"},
        {"http://localhost:8001\\start", 8000, "127.0.0.1", false, 8001, "localhost:8001", "/start",
         "a backslash ends the host part"},
        {"http://host/a:b/start", 8000, "host", true, 8000, "host:8000", "/a:b/start",
         "a colon after the first slash belongs to the target"},
        {"http://localhost", 8000, "127.0.0.1", false, 8000, "localhost:8000", "/",
         "no target at all: /"},
        {"http://ex%41mple/start", 8000, "ex%41mple", true, 8000, "ex%41mple:8000", "/start",
         "nothing is decoded"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.comment);
        const Endpoint e = resolveEndpoint(row.url, row.portProperty);
        // The other fields mean nothing without ok, so the test stops here; the rows after the
        // failing one are then not run.
        ASSERT_TRUE(e.ok) << e.failure;
        EXPECT_EQ(e.connectHost, row.connectHost);
        EXPECT_EQ(e.lookup, row.lookup);
        EXPECT_EQ(e.port, row.port);
        EXPECT_EQ(e.hostHeader, row.hostHeader);
        EXPECT_EQ(e.target, row.target);
    }
}

// hostKey is lower-cased and has no port, so one host shares its cookies across ports and
// spellings, while hostHeader keeps the spelling.
TEST(EndpointTest, CookiesBelongToTheHostNameInLowerCaseWithoutPort) {
    EXPECT_EQ(resolveEndpoint("http://Game.Example:9000/start", 1).hostKey, "game.example");
    EXPECT_EQ(resolveEndpoint("http://LOCALHOST/start", 1).hostKey, "localhost");
}

// The control character check comes before the port is read: the last row has both a 0x1F byte and
// the port "abc", and must report the control character.
TEST(EndpointTest, FailuresBeforeAnythingIsSent) {
    const struct {
        // A std::string, so that a row can carry a NUL. That row gives the length 23 itself, since
        // building from the literal alone would end at the NUL.
        std::string url;
        std::int32_t portProperty;
        // Compared in full, so the quoted part must be the port text exactly as typed, a trailing
        // blank included.
        std::string failure;
        const char* comment;
    } rows[] = {
        {"http://example:abc/start", 8000, "'abc' is not a valid integer value",
         "a typed port that is no integer"},
        {"http://example:8000 /start", 8000, "'8000 ' is not a valid integer value",
         "nothing may follow the digits"},
        {"http://example:80:90/start", 8000, "'80:90' is not a valid integer value",
         "the port is all after the first colon"},
        {"http:///start", 8000, kEmptyHost, "decided: an empty host fails"},
        {"http://:8000/start", 8000, kEmptyHost, "a port but no host"},
        {"http://localhost/start", 70000, portOutOfRangeText(70000),
         "decided: a port property beyond 65535 fails, naming the port"},
        {"http://localhost/start", -1, portOutOfRangeText(-1), "a negative port property"},
        {"http://localhost:0/start", 8000, portOutOfRangeText(0), "a typed port 0"},
        {"http://localhost:65536/start", 8000, portOutOfRangeText(65536), "a typed port 65536"},
        {"http://local\r\nX-Evil: 1\r\nhost/start", 8000, kControlCharacterInHost,
         "mend: CR LF in the host field would split the request"},
        {"http://localhost/ga\tme/start", 8000, kControlCharacterInHost,
         "a tab in the path typed after the host"},
        {std::string("http://local\0host/start", 23), 8000, kControlCharacterInHost, "a NUL"},
        {"http://local\x7Fhost/start", 8000, kControlCharacterInHost, "DEL (127)"},
        {"http://local\x1Fhost:abc/start", 8000, kControlCharacterInHost,
         "the control character is found first"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.comment);
        const Endpoint e = resolveEndpoint(row.url, row.portProperty);
        EXPECT_FALSE(e.ok);
        EXPECT_EQ(e.failure, row.failure);
    }
    // The rows above build their expected text with portOutOfRangeText itself, so its wording is
    // checked only by this literal.
    EXPECT_EQ(portOutOfRangeText(70000), "Port 70000 is outside 1 to 65535");
    // 65535 and 1 are the ends of the accepted range; the rows above fail the neighbours 65536 and
    // 0.
    EXPECT_TRUE(resolveEndpoint("http://localhost:65535/start", 8000).ok);
    EXPECT_TRUE(resolveEndpoint("http://localhost:1/start", 8000).ok);
    // Where char is signed these bytes are negative, so a plain "less than 32" test in the control
    // character check would wrongly refuse them.
    EXPECT_TRUE(resolveEndpoint("http://h\xC3\xA9/start", 8000).ok) << "bytes above 127 pass";
}

TEST(EndpointTest, AnAddressReachesTheDriverAsANumber) {
    EXPECT_EQ(resolveEndpoint("http://localhost/start", 8000).address, kLoopback);
    // The first part is the highest byte: 192 is C0, 168 is A8, 1 is 01 and 20 is 14.
    EXPECT_EQ(resolveEndpoint("http://192.168.1.20/start", 8000).address, 0xC0A80114u);
    EXPECT_EQ(resolveEndpoint("http://example/start", 8000).address, 0u) << "looked up instead";
}

// An address is four parts of one to three digits, each at most 255, with nothing before or after.
// "001" is therefore a part, but "0001" is not, though its value would fit.
TEST(EndpointTest, DottedAddressForm) {
    const struct {
        const char* text;
        std::optional<IPv4Address> address;
    } rows[] = {
        {"127.0.0.1", 0x7F000001},
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFF},
        {"001.002.003.004", 0x01020304},
        {"1.2.3.4.", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1..3.4", std::nullopt},
        {"0001.2.3.4", std::nullopt},
        {"1.2.3.256", std::nullopt},
        {"a.b.c.d", std::nullopt},
        {"", std::nullopt},
        {" 1.2.3.4", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(parseIPv4(row.text), row.address) << row.text;
    EXPECT_EQ(dottedText(0x01020304), "1.2.3.4");
    EXPECT_EQ(dottedText(0xFFFFFFFF), "255.255.255.255");
    EXPECT_EQ(dottedText(0), "0.0.0.0");
}

} // namespace
} // namespace orbelin::http
