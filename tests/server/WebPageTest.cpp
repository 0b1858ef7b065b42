// The page's files as the server serves them: the table's look-up, types, ETags and 304s, the
// cross-origin headers of the game's requests, and the same over loopback, with --no-web.
#include "server/CrossOrigin.h"
#include "server/GameService.h"
#include "server/Server.h"
#include "server/WebAssets.h"

#include "Loopback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbelin::server {
namespace {

using test::Loopback;

const WebFile kFixture[] = {
    {"/index.html", "text/html; charset=utf-8", "\"aaa\"", "<!DOCTYPE html>"},
    {"/orbelin.wasm", "application/wasm", "\"bbb\"", std::string_view("\0asm", 4)},
};

TEST(WebAssets, LooksUpFixedNamesOnly) {
    struct Row {
        std::string method, target;
        int status; // 0: not a page's file, the game's routing answers
        std::string body;
    };
    const std::vector<Row> rows = {
        {"GET", "/", 200, "<!DOCTYPE html>"},
        {"GET", "/index.html", 200, "<!DOCTYPE html>"},
        {"GET", "/?from=link", 200, "<!DOCTYPE html>"},
        {"GET", "/orbelin.wasm", 200, std::string("\0asm", 4)},
        {"POST", "/", 0, ""},
        {"HEAD", "/orbelin.wasm", 200, std::string("\0asm", 4)}, // its body left out on the wire
        {"OPTIONS", "/orbelin.wasm", 0, ""},
        {"GET", "/orbelin.wasm/", 0, ""},
        {"GET", "/ORBELIN.WASM", 0, ""},
        {"GET", "//index.html", 0, ""},
        {"GET", "/../index.html", 0, ""},
        {"GET", "/%2e%2e/index.html", 0, ""},
        {"GET", "/%69ndex.html", 0, ""},
        {"GET", std::string("/index.html\0", 12), 0, ""},
        {"GET", "/" + std::string(10000, 'a'), 0, ""},
        {"GET", "", 0, ""},
        {"GET", "index.html", 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method + " " + row.target.substr(0, 40));
        const auto reply = webFileReply(kFixture, row.method, row.target, {});
        if (row.status == 0) {
            EXPECT_FALSE(reply);
            continue;
        }
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, row.status);
        EXPECT_EQ(reply->body, row.body);
    }
}

TEST(WebAssets, RepliesCarryTypeETagAndCacheControl) {
    const auto reply = webFileReply(kFixture, "GET", "/orbelin.wasm", {});
    ASSERT_TRUE(reply);
    std::string bytes;
    serializeReply(*reply, true, bytes);
    EXPECT_EQ(bytes, std::string("HTTP/1.1 200 OK\r\n"
                                 "Content-Type: application/wasm\r\n"
                                 "Content-Length: 4\r\n"
                                 "ETag: \"bbb\"\r\n"
                                 "Cache-Control: no-cache\r\n"
                                 "\r\n\0asm",
                                 112));
}

TEST(WebAssets, IfNoneMatchGivesNotModified) {
    struct Row {
        std::string ifNoneMatch;
        int status;
    };
    const std::vector<Row> rows = {
        {"\"bbb\"", 304}, {"W/\"bbb\"", 304}, {"\"x\", \"bbb\"", 304},
        {"*", 304},       {"\"aaa\"", 200},   {"bbb", 200},
        {"\"bbb", 200},   {"", 200},          {" \"bbb\" , \"c\"", 304},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ifNoneMatch);
        const auto reply = webFileReply(kFixture, "GET", "/orbelin.wasm", row.ifNoneMatch);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, row.status);
        if (row.status == 304) {
            std::string bytes;
            serializeReply(*reply, true, bytes);
            EXPECT_EQ(bytes, "HTTP/1.1 304 Not Modified\r\n"
                             "ETag: \"bbb\"\r\n"
                             "Cache-Control: no-cache\r\n"
                             "\r\n");
        }
    }
}

TEST(CrossOrigin, OnlyTheGameRequestsAnswerTheAskingOrigin) {
    const std::string allowed = "Access-Control-Allow-Origin: http://localhost:9000\r\n"
                                "Access-Control-Allow-Credentials: true\r\n"
                                "Vary: Origin\r\n";
    EXPECT_EQ(crossOriginHeaders("/start", "http://localhost:9000"), allowed);
    EXPECT_EQ(crossOriginHeaders("/stav?id=1&nahoru=0&doleva=0&doprava=0", "http://localhost:9000"),
              allowed);
    EXPECT_EQ(crossOriginHeaders("/start", ""), "");
    EXPECT_EQ(crossOriginHeaders("/healthz", "http://localhost:9000"), "");
    EXPECT_EQ(crossOriginHeaders("/", "http://localhost:9000"), "");
    EXPECT_EQ(crossOriginHeaders("/startx", "http://localhost:9000"), "");
    // A sandboxed frame or a file: page: no page of any server may play with the cookies.
    EXPECT_EQ(crossOriginHeaders("/start", "null"), "");
    EXPECT_EQ(crossOriginHeaders("/stav?id=1&nahoru=0&doleva=0&doprava=0", "null"), "");
}

// A server on a free port, with or without the page.
struct PageServer {
    explicit PageServer(bool web)
        : games(GameConfig{}, nullptr), server(config(web), games, nullptr) {
        port = server.start();
    }
    static ServerConfig config(bool web) {
        ServerConfig c;
        c.port = 0;
        c.threads = 1;
        c.web = web;
        return c;
    }
    GameService games;
    Server server;
    std::uint16_t port = 0;
};

std::string get(std::string_view target, std::string_view more = {}) {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: localhost\r\n" + std::string(more) +
           "\r\n";
}

TEST(HttpServerWeb, ServesTheEmbeddedPageAndNotModified) {
    if (embeddedWebFiles().empty())
        GTEST_SKIP() << "built without the web build's page";
    PageServer s(true);
    Loopback c(s.port);
    for (const WebFile& file : embeddedWebFiles()) {
        SCOPED_TRACE(std::string(file.path));
        ASSERT_TRUE(c.send(get(file.path)));
        const auto reply = c.readReply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->header("Content-Type"), file.contentType);
        EXPECT_EQ(reply->header("ETag"), file.etag);
        EXPECT_EQ(reply->header("Cache-Control"), "no-cache");
        EXPECT_EQ(reply->body, file.body);
        ASSERT_TRUE(c.send(get(file.path, "If-None-Match: " + std::string(file.etag) + "\r\n")));
        const auto again = c.readReply();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 304);
        EXPECT_EQ(again->body, "");
    }
    ASSERT_TRUE(c.send(get("/")));
    const auto index = c.readReply();
    ASSERT_TRUE(index);
    EXPECT_EQ(index->header("Content-Type"), "text/html; charset=utf-8");
    bool wasm = false;
    for (const WebFile& file : embeddedWebFiles())
        wasm = wasm || file.contentType == "application/wasm";
    EXPECT_TRUE(wasm);
}

TEST(HttpServerWeb, OtherPathsAndNoWebGive404) {
    for (bool web : {true, false}) {
        SCOPED_TRACE(web);
        PageServer s(web);
        Loopback c(s.port);
        std::vector<std::string> targets = {"/..",
                                            "/%2e%2e/etc/passwd",
                                            "/../../etc/passwd",
                                            "/index.html/..",
                                            "/orbelin.js.map",
                                            "/assets/Modul.bmp"};
        if (!web)
            targets.insert(targets.end(), {"/", "/index.html", "/orbelin.wasm"});
        for (const std::string& target : targets) {
            SCOPED_TRACE(target);
            ASSERT_TRUE(c.send(get(target)));
            const auto reply = c.readReply();
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->status, 404);
            EXPECT_EQ(reply->body, "no such page\r\n");
        }
    }
}

TEST(HttpServerWeb, ALongPathOrANulIsRefused) {
    PageServer s(true);
    {
        Loopback c(s.port);
        ASSERT_TRUE(c.send(get("/" + std::string(9000, 'a'))));
        const auto reply = c.readReply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 431);
    }
    {
        Loopback c(s.port);
        ASSERT_TRUE(c.send(get(std::string("/index.html\0", 12))));
        const auto reply = c.readReply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 400);
    }
}

TEST(HttpServerWeb, GameRequestsAnswerTheAskingOrigin) {
    PageServer s(true);
    Loopback c(s.port);
    ASSERT_TRUE(c.send(get("/start", "Origin: http://127.0.0.1:9\r\n")));
    const auto start = c.readReply();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->status, 200);
    EXPECT_EQ(start->header("Access-Control-Allow-Origin"), "http://127.0.0.1:9");
    EXPECT_EQ(start->header("Access-Control-Allow-Credentials"), "true");
    EXPECT_EQ(start->header("Vary"), "Origin");
    ASSERT_TRUE(c.send(get("/healthz", "Origin: http://127.0.0.1:9\r\n")));
    const auto health = c.readReply();
    ASSERT_TRUE(health);
    EXPECT_EQ(health->header("Access-Control-Allow-Origin"), "");
}

TEST(HttpServerWeb, TheNullOriginGetsNoCrossOriginAnswer) {
    PageServer s(true);
    Loopback c(s.port);
    ASSERT_TRUE(c.send(get("/start", "Origin: null\r\n")));
    const auto start = c.readReply();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->status, 200); // played as from no page at all: the browser keeps the reply
    EXPECT_EQ(start->header("Access-Control-Allow-Origin"), "");
    EXPECT_EQ(start->header("Access-Control-Allow-Credentials"), "");
}

// A reply's head with the values of the named headers blanked out.
std::string headWithout(std::string head, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        const std::string line = "\r\n" + std::string(name) + ": ";
        const auto at = head.find(line);
        if (at != std::string::npos)
            head.erase(at + line.size(), head.find("\r\n", at + 2) - at - line.size());
    }
    return head;
}

// HEAD against GET on one kept-open connection, each pair pipelined: the same head, no body, and
// the next reply framed right after it.
TEST(HttpServerWeb, HeadAnswersAsGetDoesWithoutTheBody) {
    PageServer s(true);
    Loopback c(s.port);
    ASSERT_TRUE(c.send(get("/start")));
    const auto started = c.readReply();
    ASSERT_TRUE(started);
    const std::string id = started->body.substr(0, started->body.find('\r'));
    const std::string cookie = "Cookie: " + test::cookiePair(*started) + "\r\n";
    const std::string stav = "/stav?id=" + id + "&nahoru=0&doleva=0&doprava=0";
    struct Row {
        std::string target, more;
        int status;
        bool varies; // Content-Length and Set-Cookie differ from one reply to the next
    };
    std::vector<Row> rows = {
        {"/healthz", "", 200, false}, {"/start", "", 200, true},      {stav, cookie, 200, true},
        {stav, "", 403, false},       {"/stav?id=1", "", 400, false}, {"/nowhere", "", 404, false},
    };
    for (const WebFile& file : embeddedWebFiles()) {
        rows.push_back({std::string(file.path), "", 200, false});
        rows.push_back({std::string(file.path), "If-None-Match: " + std::string(file.etag) + "\r\n",
                        304, false});
    }
    if (!embeddedWebFiles().empty())
        rows.push_back({"/", "", 200, false});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target + " " + row.more);
        std::string head = get(row.target, row.more);
        head.replace(0, 3, "HEAD");
        ASSERT_TRUE(c.send(get(row.target, row.more) + head + get("/healthz")));
        const auto got = c.readReply();
        const auto headOnly = c.readHeadReply();
        const auto after = c.readReply();
        ASSERT_TRUE(got && headOnly && after);
        EXPECT_EQ(got->status, row.status);
        EXPECT_EQ(headOnly->bytes, headOnly->head) << "no body";
        if (row.varies)
            EXPECT_EQ(headWithout(headOnly->head, {"Content-Length", "Set-Cookie"}),
                      headWithout(got->head, {"Content-Length", "Set-Cookie"}));
        else
            EXPECT_EQ(headOnly->head, got->head);
        if (row.status == 200)
            EXPECT_NE(headOnly->header("Content-Length"), "0");
        EXPECT_EQ(after->bytes, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                                "Content-Length: 4\r\n\r\nok\r\n");
    }
    // A HEAD that closes the connection: its head, then the close, nothing more.
    ASSERT_TRUE(c.send("HEAD /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    const auto last = c.readHeadReply();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->header("Connection"), "close");
    EXPECT_EQ(last->header("Content-Length"), "4");
    EXPECT_TRUE(c.closedWithin(2000));
}

} // namespace
} // namespace orbelin::server
