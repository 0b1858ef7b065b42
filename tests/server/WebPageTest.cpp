// The page's files as the server serves them: the table's look-up, types, ETags and 304s, the
// cross-origin headers of the game's requests, and the same over loopback, with --no-web.
#include "server/AcceptEncoding.h"
#include "server/CrossOrigin.h"
#include "server/GameService.h"
#include "server/Server.h"
#include "server/WebAssets.h"

#include "Loopback.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace orbelin::server {
namespace {

using test::Loopback;

// Rows with four fields have no gzip form. The second body starts with a NUL byte, so its length
// is given; measured as a C string it would be empty.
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
    // Only the part from '?' on is cut off before the look-up. Otherwise the name must match byte
    // for byte: case is not folded, "%69" is not decoded to "i", and ".." or a doubled slash is
    // not resolved. The row with the NUL gives its length of 12, as "/index.html" has 11
    // characters and the NUL would otherwise be lost.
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
        // Cut to 40 characters, so that the target of 10,001 does not flood the failure output.
        SCOPED_TRACE(row.method + " " + row.target.substr(0, 40));
        const auto reply = webFileReply(kFixture, row.method, row.target, {});
        // No reply at all, rather than a 404, is how the look-up leaves a request to the game's
        // routing.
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
    // The length is given because the body starts with a NUL: 108 bytes of head, the blank line
    // included, and 4 of body make 112. Comparing the whole text also fixes the order of the
    // headers.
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
    // The comparison is the weak one, so a W/ prefix does not matter, and one match in a list is
    // enough. A tag counts only with both its quotes: bbb and "bbb without its closing quote match
    // nothing and get the full file. An empty value acts as no condition.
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
        // A 304 repeats the ETag and Cache-Control but has no type, no length and no body; the
        // client keeps what it stored.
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

TEST(WebAssets, AcceptEncodingTakesGzipOrNot) {
    // Gzip is chosen when its weight is above 0 and not below a weight stated for identity, so a
    // tie goes to gzip. An entry for gzip itself outranks "*": in "gzip;q=0.2, *;q=0.3,
    // identity;q=0.3" gzip has 0.2 against 0.3 and loses. Left without a weight, a coding counts
    // as 1, which is why plain identity beats gzip at 0.5. A weight above 1 or with more than
    // three decimals is malformed and refuses gzip.
    const std::pair<std::string_view, bool> rows[] = {
        {"gzip, deflate", true}, // what Chromium sends over plain HTTP
        {"gzip, deflate, br, zstd", true},
        {"GZIP", true},
        {"x-gzip", true},
        {" deflate ,gzip ", true},
        {"*", true},
        {"gzip;q=0.001", true},
        {"gzip;q=1", true},
        {"gzip;q=1.", true},
        {"gzip;q=1.000", true},
        {"gzip ; Q=0.5", true},
        {"gzip;level=9", true},
        {"identity;q=0.5, gzip", true},
        {"gzip;q=0.5, identity;q=0.5", true},
        {"*;q=0.3, identity;q=0.2", true},
        {"", false},
        {"identity", false},
        {"deflate, br", false},
        {"gzipx, xgzip", false},
        {"gzip;q=0", false},
        {"gzip;q=0.", false},
        {"gzip;q=0.000", false},
        {"gzip; q=0", false},
        {"GZIP;Q=0", false},
        {"*;q=0", false},
        {"*, gzip;q=0", false},
        {"gzip;q=0.5, identity", false}, // the file as it is is liked better
        {"gzip;q=0.2, *;q=0.3, identity;q=0.3", false},
        {"gzip;q=2", false}, // not a weight
        {"gzip;q=1.5", false},
        {"gzip;q=0.0001", false},
        {"gzip;q=", false},
        {"gzip;q=x", false},
        {"gzip;q=-1", false},
        {",,,", false},
    };
    for (const auto& [accept, gzip] : rows)
        EXPECT_EQ(acceptsGzip(accept), gzip) << accept;
}

// The last two fields are the gzip form's own tag and body. "GZ" is not real gzip data: these rows
// test which stored body is sent, and nothing here unpacks it.
const WebFile kCompressed[] = {
    {"/orbelin.js", "text/javascript; charset=utf-8", "\"plain\"", "let x = 1;", "\"gz\"", "GZ"},
};

// The gzip form to a request that takes it, else the file as it is: each with its own ETag,
// each revalidated by its own, and both saying that the form depends on Accept-Encoding.
TEST(WebAssets, EachFormWithItsOwnETag) {
    struct Row {
        std::string method, acceptEncoding, ifNoneMatch;
        std::string reply; // after "HTTP/1.1 "
    };
    const std::string js = "Content-Type: text/javascript; charset=utf-8\r\n";
    // Content-Length counts the form that is sent: 2 for "GZ" here, 10 for "let x = 1;" in the
    // plain reply below.
    const std::string gz = "200 OK\r\n" + js +
                           "Content-Length: 2\r\nETag: \"gz\"\r\n"
                           "Cache-Control: no-cache\r\nVary: Accept-Encoding\r\n"
                           "Content-Encoding: gzip\r\n\r\n";
    const std::string plain = "200 OK\r\n" + js +
                              "Content-Length: 10\r\nETag: \"plain\"\r\n"
                              "Cache-Control: no-cache\r\nVary: Accept-Encoding\r\n\r\n";
    const std::string gzNotModified = "304 Not Modified\r\nETag: \"gz\"\r\n"
                                      "Cache-Control: no-cache\r\nVary: Accept-Encoding\r\n\r\n";
    const std::string plainNotModified = "304 Not Modified\r\nETag: \"plain\"\r\n"
                                         "Cache-Control: no-cache\r\nVary: Accept-Encoding\r\n\r\n";
    // The form is chosen from Accept-Encoding first, and only then is If-None-Match compared with
    // that form's tag. So a request that takes gzip but holds the plain tag gets a full 200, and
    // one that holds both tags gets a 304 naming the gzip tag.
    const std::vector<Row> rows = {
        {"GET", "gzip, deflate", "", gz + "GZ"},
        {"HEAD", "gzip, deflate", "", gz},
        {"GET", "", "", plain + "let x = 1;"},
        {"GET", "gzip;q=0", "", plain + "let x = 1;"},
        {"HEAD", "identity", "", plain},
        {"GET", "gzip", "\"gz\"", gzNotModified},
        {"GET", "gzip", "W/\"gz\"", gzNotModified},
        {"GET", "", "\"plain\"", plainNotModified},
        {"GET", "gzip", "\"plain\"", gz + "GZ"}, // the other form's tag: that form is not this
        {"GET", "", "\"gz\"", plain + "let x = 1;"},
        {"GET", "gzip", "\"plain\", \"gz\"", gzNotModified},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method + " accept '" + row.acceptEncoding + "' if-none-match '" +
                     row.ifNoneMatch + "'");
        const auto reply = webFileReply(kCompressed, row.method, "/orbelin.js", row.ifNoneMatch,
                                        row.acceptEncoding);
        ASSERT_TRUE(reply);
        std::string bytes;
        // The last argument drops the body for HEAD, while the head still gives the length that
        // GET would send.
        serializeReply(*reply, true, bytes, {}, row.method != "HEAD");
        EXPECT_EQ(bytes, "HTTP/1.1 " + row.reply);
    }
}

// What the build embedded: each file's gzip form, where it has one, is the file itself.
TEST(WebAssets, EmbeddedGzipFormsGiveTheFilesBack) {
    // A build without the page has nothing to compare, so the test is skipped rather than passed.
    if (embeddedWebFiles().empty())
        GTEST_SKIP() << "built without the web build's page";
    const std::string dir = ::testing::TempDir();
    std::size_t plain = 0;
    std::size_t compressed = 0;
    for (const WebFile& file : embeddedWebFiles()) {
        SCOPED_TRACE(std::string(file.path));
        // Such a file goes out plain to every client, so its full size counts in both sums.
        if (file.gzipBody.empty()) { // not smaller gzipped
            plain += file.body.size();
            compressed += file.body.size();
            continue;
        }
        // With one tag for both forms, a client holding one of them could be told that the other
        // is unchanged.
        EXPECT_NE(file.gzipEtag, file.etag);
        EXPECT_LT(file.gzipBody.size(), file.body.size());
        // The process id keeps parallel test processes apart. The name can serve for every file,
        // as it is removed at the end of each round.
        const std::string path = dir + "/orbelin-embedded-" + std::to_string(::getpid()) + ".gz";
        {
            // The inner block closes the stream, which flushes it, before gzip opens the file by
            // name.
            std::ofstream out(path, std::ios::binary);
            out.write(file.gzipBody.data(), static_cast<std::streamsize>(file.gzipBody.size()));
        }
        std::string back;
        // If the command cannot be started, back stays empty and the comparison below fails.
        if (FILE* in = ::popen(("gzip -dc " + path).c_str(), "r")) {
            char buf[65536];
            // fread gives 0 at the end of the output, which may hold NUL bytes, so each piece is
            // appended by its length.
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;)
                back.append(buf, n);
            // pclose gives the command's exit status; gzip ends with an error when the data or its
            // checksum is damaged.
            EXPECT_EQ(::pclose(in), 0);
        }
        std::remove(path.c_str());
        // Compared with == inside EXPECT_TRUE, so a mismatch prints the two sizes and not the
        // whole contents.
        EXPECT_TRUE(back == file.body)
            << back.size() << " bytes back, " << file.body.size() << " in the file";
        plain += file.body.size();
        compressed += file.gzipBody.size();
    }
    // Caps what a browser that takes gzip downloads if it fetches each embedded file once, so
    // growth of the page shows up here.
    EXPECT_LT(compressed, 100'000u) << "a first visit's bodies, of " << plain << " plain";
}

TEST(CrossOrigin, OnlyTheGameRequestsAnswerTheAskingOrigin) {
    // The origin is echoed rather than answered with "*", since browsers refuse "*" for requests
    // with credentials. The reply then differs by origin, which Vary tells to caches.
    const std::string allowed = "Access-Control-Allow-Origin: http://localhost:9000\r\n"
                                "Access-Control-Allow-Credentials: true\r\n"
                                "Access-Control-Expose-Headers: Retry-After\r\n"
                                "Vary: Origin\r\n";
    EXPECT_EQ(crossOriginHeaders("/start", "http://localhost:9000"), allowed);
    // The query plays no part in choosing the path. The match is on the whole path and not a
    // prefix, as the /startx line below shows.
    EXPECT_EQ(crossOriginHeaders("/stav?id=1&nahoru=0&doleva=0&doprava=0", "http://localhost:9000"),
              allowed);
    // Without an Origin there is nobody to answer, so no header is added at all.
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
        // The configuration asks for port 0, so the number really bound is known only from what
        // start returns.
        port = server.start();
    }
    // Static because the constructor's initializer list calls it while the object's members are
    // still being built.
    static ServerConfig config(bool web) {
        ServerConfig c;
        c.port = 0;
        c.threads = 1;
        c.web = web;
        return c;
    }
    // Declared before server, which is built with a reference to it. Members are destroyed in
    // reverse order, so the server goes first and cannot outlive the games it uses.
    GameService games;
    Server server;
    std::uint16_t port = 0;
};

// Whatever is passed as more must be complete header lines, each ending in \r\n, because the blank
// line that closes the head comes straight after it. The target is copied by its length, so a NUL
// inside it is sent.
std::string get(std::string_view target, std::string_view more = {}) {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: localhost\r\n" + std::string(more) +
           "\r\n";
}

TEST(HttpServerWeb, ServesTheEmbeddedPageAndNotModified) {
    if (embeddedWebFiles().empty())
        GTEST_SKIP() << "built without the web build's page";
    PageServer s(true);
    // One connection carries every request of the test, so a reply with a wrong length would also
    // upset the reading of the next one.
    Loopback c(s.port);
    for (const WebFile& file : embeddedWebFiles()) {
        SCOPED_TRACE(std::string(file.path));
        // Sent without Accept-Encoding, so the plain body and the plain tag are expected even
        // where a gzip form exists.
        ASSERT_TRUE(c.send(get(file.path)));
        const auto reply = c.readReply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->header("Content-Type"), file.contentType);
        EXPECT_EQ(reply->header("ETag"), file.etag);
        EXPECT_EQ(reply->header("Cache-Control"), "no-cache");
        EXPECT_EQ(reply->body, file.body);
        // The same request with the tag just received must give a 304 with no body.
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
    // Makes sure that the embedded set holds a WebAssembly file, which the loop above would not
    // notice missing.
    bool wasm = false;
    for (const WebFile& file : embeddedWebFiles())
        wasm = wasm || file.contentType == "application/wasm";
    EXPECT_TRUE(wasm);
}

TEST(HttpServerWeb, ABrowserThatTakesGzipGetsTheFilesCompressed) {
    if (embeddedWebFiles().empty())
        GTEST_SKIP() << "built without the web build's page";
    PageServer s(true);
    Loopback c(s.port);
    const std::string gzip = "Accept-Encoding: gzip, deflate\r\n";
    for (const WebFile& file : embeddedWebFiles()) {
        // Files that gzip did not make smaller have no second form to check.
        if (file.gzipBody.empty())
            continue;
        SCOPED_TRACE(std::string(file.path));
        ASSERT_TRUE(c.send(get(file.path, gzip)));
        const auto reply = c.readReply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->header("Content-Type"), file.contentType);
        EXPECT_EQ(reply->header("Content-Encoding"), "gzip");
        EXPECT_EQ(reply->header("Vary"), "Accept-Encoding");
        EXPECT_EQ(reply->header("ETag"), file.gzipEtag);
        EXPECT_TRUE(reply->body == file.gzipBody);
        ASSERT_TRUE(
            c.send(get(file.path, gzip + "If-None-Match: " + std::string(file.gzipEtag) + "\r\n")));
        const auto again = c.readReply();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 304);
        EXPECT_EQ(again->header("ETag"), file.gzipEtag);
        std::string head = get(file.path, gzip);
        // Swaps the first three characters, "GET", for "HEAD" and leaves the rest of the request
        // as it is.
        head.replace(0, 3, "HEAD");
        ASSERT_TRUE(c.send(head));
        // The reply to a HEAD names a Content-Length but sends no body, so it is read with the
        // call meant for that.
        const auto headOnly = c.readHeadReply();
        ASSERT_TRUE(headOnly);
        EXPECT_EQ(headOnly->header("Content-Length"), std::to_string(file.gzipBody.size()));
        // A client that says nothing of codings gets the file as it is, with the other tag.
        ASSERT_TRUE(
            c.send(get(file.path, "If-None-Match: " + std::string(file.gzipEtag) + "\r\n")));
        const auto plain = c.readReply();
        ASSERT_TRUE(plain);
        // The tag sent belongs to the gzip form and this request gets the plain one, so the
        // condition does not hold and the full file comes back.
        EXPECT_EQ(plain->status, 200);
        EXPECT_EQ(plain->header("Content-Encoding"), "");
        // The plain form needs Vary too, or a shared cache could hand it to clients that would
        // have got gzip, and the other way round.
        EXPECT_EQ(plain->header("Vary"), "Accept-Encoding");
        EXPECT_EQ(plain->header("ETag"), file.etag);
        EXPECT_TRUE(plain->body == file.body);
    }
}

TEST(HttpServerWeb, OtherPathsAndNoWebGive404) {
    for (bool web : {true, false}) {
        SCOPED_TRACE(web);
        PageServer s(web);
        Loopback c(s.port);
        // These must fail with and without the page: paths that climb out of the root, plain or
        // percent-encoded, and names that the page does not have.
        std::vector<std::string> targets = {"/..",
                                            "/%2e%2e/etc/passwd",
                                            "/../../etc/passwd",
                                            "/index.html/..",
                                            "/orbelin.js.map",
                                            "/assets/Modul.bmp"};
        // With the page off, even its own names are unknown. With it on they may exist, so they
        // are tried only here.
        if (!web)
            targets.insert(targets.end(), {"/", "/index.html", "/orbelin.wasm"});
        for (const std::string& target : targets) {
            SCOPED_TRACE(target);
            ASSERT_TRUE(c.send(get(target)));
            const auto reply = c.readReply();
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->status, 404);
            // The body is compared as well, so each of these targets gets the same answer and none
            // tells more than another.
            EXPECT_EQ(reply->body, "no such page\r\n");
        }
    }
}

TEST(HttpServerWeb, ALongPathOrANulIsRefused) {
    PageServer s(true);
    {
        Loopback c(s.port);
        // A target of 9001 bytes is refused with 431 for its size, not with the 404 of an unknown
        // name.
        ASSERT_TRUE(c.send(get("/" + std::string(9000, 'a'))));
        const auto reply = c.readReply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 431);
    }
    {
        // Each refused request has a connection of its own, so the test does not depend on whether
        // the server keeps one open after a refusal.
        Loopback c(s.port);
        // The 12 bytes include the closing NUL. It must give 400, not the page and not a plain
        // 404.
        ASSERT_TRUE(c.send(get(std::string("/index.html\0", 12))));
        const auto reply = c.readReply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 400);
    }
}

TEST(HttpServerWeb, GameRequestsAnswerTheAskingOrigin) {
    PageServer s(true);
    Loopback c(s.port);
    // A port other than the server's own makes this a foreign origin, which the reply has to echo
    // exactly.
    ASSERT_TRUE(c.send(get("/start", "Origin: http://127.0.0.1:9\r\n")));
    const auto start = c.readReply();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->status, 200);
    EXPECT_EQ(start->header("Access-Control-Allow-Origin"), "http://127.0.0.1:9");
    EXPECT_EQ(start->header("Access-Control-Allow-Credentials"), "true");
    EXPECT_EQ(start->header("Access-Control-Expose-Headers"), "Retry-After");
    EXPECT_EQ(start->header("Vary"), "Origin");
    // Same origin and same connection, but not a game request, so the permission must not carry
    // over from the reply before.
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
    // The game does start. What is held back is only the permission for the asking page to read
    // the reply.
    EXPECT_EQ(start->status, 200); // played as from no page at all: the browser keeps the reply
    EXPECT_EQ(start->header("Access-Control-Allow-Origin"), "");
    EXPECT_EQ(start->header("Access-Control-Allow-Credentials"), "");
}

// A reply's head with the values of the named headers blanked out.
std::string headWithout(std::string head, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        // The leading line break ties the name to the start of a line, so it cannot match inside
        // another header's value.
        const std::string line = "\r\n" + std::string(name) + ": ";
        // The search for the value's end starts at + 2, past the line break that leads the match.
        // From "\r\nContent-Length: 17\r\n" the two digits go and "Content-Length: " stays, so the
        // test still sees that the header is there. Only the first header of each name is blanked,
        // and a name not found changes nothing.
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
    // The first line of the /start reply is the game's id. Together with the cookie from the same
    // reply it makes a request the game accepts.
    const std::string id = started->body.substr(0, started->body.find('\r'));
    const std::string cookie = "Cookie: " + test::cookiePair(*started) + "\r\n";
    const std::string stav = "/stav?id=" + id + "&nahoru=0&doleva=0&doprava=0";
    struct Row {
        std::string target, more;
        int status;
        bool varies; // Content-Length and Set-Cookie differ from one reply to the next
    };
    // The same stav is tried with its cookie (200) and without (403), and one lacking its other
    // parameters gives 400, so error replies are covered too. Where varies is true, two replies to
    // the same request may rightly differ.
    std::vector<Row> rows = {
        {"/healthz", "", 200, false}, {"/metrics", "", 200, true}, {"/start", "", 200, true},
        {stav, cookie, 200, true},    {stav, "", 403, false},      {"/stav?id=1", "", 400, false},
        {"/nowhere", "", 404, false},
    };
    for (const WebFile& file : embeddedWebFiles()) {
        // Each file is asked for twice, in full and with its own tag, so the 304 is compared for
        // HEAD as well.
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
        // Three requests go out in one send, and the replies must come back in the same order. The
        // /healthz at the end is the probe: a stray body byte after the HEAD reply would be read
        // as the start of its answer.
        ASSERT_TRUE(c.send(get(row.target, row.more) + head + get("/healthz")));
        const auto got = c.readReply();
        const auto headOnly = c.readHeadReply();
        const auto after = c.readReply();
        ASSERT_TRUE(got && headOnly && after);
        EXPECT_EQ(got->status, row.status);
        // Everything received for the HEAD is its head, so no body byte was taken in with it.
        EXPECT_EQ(headOnly->bytes, headOnly->head) << "no body";
        // GET and HEAD are two separate requests, so a /start, for one, can set another cookie the
        // second time. Those values are blanked, and the rest must still agree.
        if (row.varies)
            EXPECT_EQ(headWithout(headOnly->head, {"Content-Length", "Set-Cookie"}),
                      headWithout(got->head, {"Content-Length", "Set-Cookie"}));
        else
            EXPECT_EQ(headOnly->head, got->head);
        // A HEAD must state the length of the body it leaves out, so 0 would mean that the length
        // was taken from the empty output.
        if (row.status == 200)
            EXPECT_NE(headOnly->header("Content-Length"), "0");
        // Compared down to the last byte; the length of 4 is "ok" and its line break.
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
