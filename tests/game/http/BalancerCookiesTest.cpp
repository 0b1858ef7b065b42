// Replies as they come through a load balancer that pins each game to its server with a cookie
// of its own (HAProxy's "cookie SRV insert"): header names in lower case, two Set-Cookie lines
// in either order, a Cache-Control line between. Both cookies must go back with every request,
// and a new game's reply must replace both.
#include "game/http/HttpClient.h"

#include <gtest/gtest.h>

#include <string>

namespace orbelin::http {
namespace {

constexpr std::int64_t kNow = 1'700'000'000;

// The Cookie header of the request planned for target, or "" without one.
std::string cookieSent(HttpClient& client, const std::string& target) {
    const Plan plan = client.plan("http://localhost" + target);
    EXPECT_TRUE(plan.ok) << plan.failure;
    const auto at = plan.request.find("\r\nCookie: ");
    if (at == std::string::npos)
        return "";
    const auto start = at + 10;
    return plan.request.substr(start, plan.request.find("\r\n", start) - start);
}

std::string startReply(const std::string& cookieLines) {
    const std::string body = "17\r\n100 180\r\n0 0\r\n100\r\n60 100\r\n";
    return "HTTP/1.1 200 OK\r\ncontent-type: text/plain\r\ncontent-length: " +
           std::to_string(body.size()) + "\r\n" + cookieLines + "\r\n" + body;
}

void receive(HttpClient& client, const std::string& reply) {
    client.setNow(kNow);
    const Plan plan = client.plan("http://localhost/start");
    client.beginReply(plan);
    EXPECT_EQ(client.onBytes(reply), Progress::Done);
    EXPECT_TRUE(client.result().ok) << client.result().text;
}

TEST(BalancerCookies, BothAreKeptSentAndReplacedByTheNextGame) {
    const std::string game = "set-cookie: orbelin=0123abcd; Path=/; HttpOnly\r\n";
    const std::string pin = "set-cookie: SRV=s2; path=/; HttpOnly\r\n";
    const std::string noCache = "cache-control: private\r\n";
    struct Case {
        const char* name;
        std::string cookieLines;
    };
    const Case cases[] = {
        {"the server's first", game + pin},
        {"the balancer's first", pin + game},
        {"with Cache-Control between", game + noCache + pin},
        {"names capitalised", "Set-Cookie: orbelin=0123abcd; Path=/; HttpOnly\r\n"
                              "Set-Cookie: SRV=s2; path=/; HttpOnly\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpClient client;
        receive(client, startReply(c.cookieLines));
        const std::string sent = cookieSent(client, "/stav?id=17&nahoru=0&doleva=0&doprava=0");
        EXPECT_NE(sent.find("orbelin=0123abcd"), std::string::npos) << sent;
        EXPECT_NE(sent.find("SRV=s2"), std::string::npos) << sent;
        EXPECT_EQ(sent.size(), std::string("orbelin=0123abcd; SRV=s2").size()) << sent;

        // The next game, placed on another server.
        receive(client, startReply("set-cookie: orbelin=4567ef; Path=/; HttpOnly\r\n"
                                   "set-cookie: SRV=s3; path=/; HttpOnly\r\n"));
        const std::string next = cookieSent(client, "/stav?id=18&nahoru=0&doleva=0&doprava=0");
        EXPECT_NE(next.find("orbelin=4567ef"), std::string::npos) << next;
        EXPECT_NE(next.find("SRV=s3"), std::string::npos) << next;
        EXPECT_EQ(next.size(), std::string("orbelin=4567ef; SRV=s3").size()) << next;
    }
}

} // namespace
} // namespace orbelin::http
