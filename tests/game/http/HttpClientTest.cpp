// The protocol core as the socket layer drives it: plan a URL, feed the reply, and the cookies
// that one reply sets going out with the next requests.
#include "game/http/HttpClient.h"
#include "game/http/HttpFailureTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace orbelin::http {
namespace {

// A fixed time in seconds, so that cookie expiry does not depend on the clock of the machine
// running the tests.
constexpr std::int64_t kNow = 1'700'000'000;

// Spells the expected request out by hand instead of calling buildRequest, so a change in the real
// bytes shows up here. The result is compared as one string, which makes the order of the headers
// count too.
std::string requestFor(const std::string& target, const std::string& host,
                       const std::string& cookie = "") {
    std::string r = "GET " + target + " HTTP/1.1\r\nContent-Type: text/html\r\nHost: " + host +
                    "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy "
                    "Library)\r\n";
    // No cookies means no Cookie header at all, not an empty one.
    if (!cookie.empty())
        r += "Cookie: " + cookie + "\r\n";
    return r + "\r\n";
}

// Plans url, then feeds reply in pieces of the given size; returns the plan.
Plan exchange(HttpClient& client, const std::string& url, const std::string& reply,
              std::size_t piece = 1 << 20) {
    // Set before the reply is fed, so a Max-Age in it counts from kNow.
    client.setNow(kNow);
    Plan plan = client.plan(url);
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and this
    // function returns the plan.
    EXPECT_TRUE(plan.ok) << plan.failure;
    client.beginReply(plan);
    Progress p = Progress::NeedMore;
    // Feeding stops at Done, so bytes after the reply's end would not reach the client. substr
    // shortens the last piece to what is left.
    for (std::size_t at = 0; at < reply.size() && p == Progress::NeedMore; at += piece)
        p = client.onBytes(std::string_view(reply).substr(at, piece));
    // No close is signalled here, so the reply must end by its own framing; one without a length
    // would still need more.
    EXPECT_EQ(p, Progress::Done);
    return plan;
}

TEST(HttpClientTest, PortPropertyStartsAt8000) {
    HttpClient client;
    EXPECT_EQ(client.port(), 8000);
    const Plan plan = client.plan("http://localhost/start");
    EXPECT_TRUE(plan.ok);
    EXPECT_EQ(plan.connectHost, "127.0.0.1");
    EXPECT_FALSE(plan.lookup);
    EXPECT_EQ(plan.port, 8000);
    EXPECT_EQ(plan.hostKey, "localhost");
    EXPECT_EQ(plan.target, "/start");
    EXPECT_EQ(plan.request, requestFor("/start", "localhost:8000"));
    // The property keeps the 443 it was given; only planning turns it into port 80, hence the Host
    // header without a port.
    client.setPort(443);
    EXPECT_EQ(client.port(), 443);
    EXPECT_EQ(client.plan("http://localhost/start").request, requestFor("/start", "localhost"));
}

TEST(HttpClientTest, PlanFailureSendsNothing) {
    HttpClient client;
    const Plan plan = client.plan("http://example:x/start");
    EXPECT_FALSE(plan.ok);
    EXPECT_EQ(plan.failure, "'x' is not a valid integer value");
    EXPECT_TRUE(plan.request.empty());
}

TEST(HttpClientTest, CookieSetIsSentBackOnlyToItsHost) {
    // One byte, seven bytes and everything at once: a cookie header cut anywhere must still be
    // stored whole.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
        SCOPED_TRACE(piece);
        HttpClient client;
        exchange(client, "http://localhost/start",
                 "HTTP/1.1 200 OK\r\nSet-Cookie: sid=42; Path=/\r\nSet-Cookie2: v=2\r\n"
                 "Content-Length: 2\r\n\r\n17",
                 piece);
        EXPECT_TRUE(client.result().ok);
        EXPECT_EQ(client.result().text, "17");
        // Only name and value go out, without the Path attribute, and the cookie from Set-Cookie2
        // follows in the same header.
        EXPECT_EQ(client.plan("http://localhost/stav?id=17").request,
                  requestFor("/stav?id=17", "localhost:8000", "sid=42; v=2"));
        EXPECT_EQ(client.plan("http://LOCALHOST:9000/stav?id=17").request,
                  requestFor("/stav?id=17", "LOCALHOST:9000", "sid=42; v=2"))
            << "the same host name on another port";
        EXPECT_EQ(client.plan("http://127.0.0.1/stav?id=17").request,
                  requestFor("/stav?id=17", "127.0.0.1:8000"))
            << "another host name for the same address";
    }
}

// The 302 makes the result a failure, but its cookies are stored all the same and go out with the
// next plan.
TEST(HttpClientTest, CookiesOfAFailureReplyAreKeptToo) {
    HttpClient client;
    exchange(client, "http://localhost/start",
             "HTTP/1.1 302 Found\r\nLocation: /x\r\nSet-Cookie: r=1\r\nContent-Length: 0\r\n\r\n");
    EXPECT_FALSE(client.result().ok);
    EXPECT_EQ(client.result().text, "HTTP/1.1 302 Found");
    EXPECT_EQ(client.plan("http://localhost/start").request,
              requestFor("/start", "localhost:8000", "r=1"));
}

TEST(HttpClientTest, CookieExpiryFollowsTheTimeGiven) {
    HttpClient client;
    exchange(client, "http://localhost/start",
             "HTTP/1.1 200 OK\r\nSet-Cookie: t=1; Max-Age=60\r\nContent-Length: 0\r\n\r\n");
    // With Max-Age=60 the cookie is sent at 59 seconds and gone at exactly 60. The time is looked
    // at when a request is planned, so setNow must come before plan.
    client.setNow(kNow + 59);
    EXPECT_EQ(client.plan("http://localhost/x").request, requestFor("/x", "localhost:8000", "t=1"));
    client.setNow(kNow + 60);
    EXPECT_EQ(client.plan("http://localhost/x").request, requestFor("/x", "localhost:8000"));
}

TEST(HttpClientTest, ReceivedAnyTellsAnUnansweredRequestFromACutReply) {
    HttpClient client;
    const Plan plan = client.plan("http://localhost/stav?id=1");
    client.beginReply(plan);
    EXPECT_FALSE(client.receivedAny());
    EXPECT_EQ(client.waitKind(), Wait::Reply);
    // A close before any byte and one after "H" give the same text, so only receivedAny tells the
    // caller which it was.
    EXPECT_EQ(client.onClosed(), Progress::Done);
    EXPECT_FALSE(client.receivedAny()) << "the server had closed: the caller may retry";
    EXPECT_EQ(client.result().text, kConnectionClosedGracefully);

    // The same plan may serve again for a retry; beginReply clears what the first attempt left.
    client.beginReply(plan);
    EXPECT_FALSE(client.receivedAny()) << "a new reply starts afresh";
    client.onBytes("H");
    EXPECT_TRUE(client.receivedAny());
    client.onClosed();
    EXPECT_EQ(client.result().text, kConnectionClosedGracefully);
}

TEST(HttpClientTest, FailureBodyWaitAndTimeout) {
    HttpClient client;
    client.beginReply(client.plan("http://localhost/start"));
    // With no length the body runs to the close, so after "partial" the client is still waiting.
    EXPECT_EQ(client.onBytes("HTTP/1.1 404 Not Found\r\n\r\npartial"), Progress::NeedMore);
    EXPECT_EQ(client.waitKind(), Wait::FailureBody);
    EXPECT_EQ(client.onTimeout(), Progress::Done);
    EXPECT_FALSE(client.result().ok);
    // The timeout text replaces the 404 status line.
    EXPECT_EQ(client.result().text, kReadTimeout);
    EXPECT_FALSE(client.result().keepOpen);
}

} // namespace
} // namespace orbelin::http
