// Replies of every framing and status, from the scripted server, through the driver and the
// protocol core: the text the caller gets, and whether the connection carries the next request.
#include "tests/net/suite/DriverSuite.h"

#include "tests/support/ScriptedServer.h"

#include <gtest/gtest.h>

namespace orbelin::net::testing {
namespace {

using orbelin::test::reply;
using orbelin::test::Script;
using orbelin::test::ScriptedServer;

// The body differs from the text of every case below, so a second fetch that returns it was
// answered by this script and not by leftovers of the first reply.
const std::string kNext = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nnext";

// One scripted reply and what the caller must see of it. The fields are filled by position, so
// wineText stays last with a default and rows that need no special text leave it out.
struct ReplyCase {
    const char* name;
    Script script;
    // Not the same as a 200 status: OkWithLocation and HeaderBlockCutOff both carry 200 and still
    // fail.
    bool ok;
    // The body when ok; otherwise the status line or the text of the transport or protocol error.
    std::string text;
    int status; // the final reply's status code, 0 for none
    bool kept;  // the next request goes on the same connection
    // Under Wine, where its Winsock differs from Windows': Wine reports a reset that comes
    // while no recv() waits as an orderly close (FD_CLOSE without WSAECONNRESET, recv() 0).
    std::string wineText = {};
};

// Test names and failure messages show the case by its name, not by its bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<ReplyCase> replyCases() {
    // With "X-Long: " before it the line has 17008 characters, which must stay above the driver's
    // line limit for OverLongHeaderLine to fail as expected.
    const std::string longLine(17000, 'a');
    // Sizes are hexadecimal and count the line ends inside the data: 4 covers "17\r\n", d (13)
    // covers "100.5 80.25\r\n". The decoded body is those 17 bytes, without the extension or the
    // trailer. Two rows share it, sent whole and byte by byte.
    std::string chunkedStart = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                               "4;name=value\r\n17\r\n\r\n"
                               "d\r\n100.5 80.25\r\n\r\n"
                               "0\r\nX-Trailer: yes\r\n\r\n";
    // A connection is kept only where the reply's end is known and reached, even if the request
    // failed: Redirect302 is kept, though its body "abc" never reaches the caller. A reply without
    // a length ends with the close, which is success for CloseDelimited but failure while the
    // header block is still open. In ResetInsideBody the pause lets the head and 2 of the 10 bytes
    // arrive first, since a reset can discard unread data and the row expects status 200.
    return {
        {"ContentLengthZero", reply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), true, "", 200,
         true},
        {"NoContent204", reply("HTTP/1.1 204 No Content\r\n\r\n"), true, "", 204, true},
        {"ChunkedWithExtensionAndTrailer", reply(chunkedStart), true, "17\r\n100.5 80.25\r\n", 200,
         true},
        {"CloseDelimited", reply("HTTP/1.1 200 OK\r\n\r\n17\r\n100.5 80.25").close(), true,
         "17\r\n100.5 80.25", 200, false},
        {"ContinueThenOk",
         reply("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\nX-A: b\r\n\r\n"
               "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n17"),
         true, "17", 200, true},
        {"Redirect302",
         reply("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 3\r\n\r\nabc"), false,
         "HTTP/1.1 302 Found", 302, true},
        {"OkWithLocation",
         reply("HTTP/1.1 200 OK\r\nLocation: /elsewhere\r\nContent-Length: 2\r\n\r\n17"), false,
         "HTTP/1.1 200 OK", 200, true},
        {"NotFoundStatusLine",
         reply("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"), false,
         "HTTP/1.1 404 Not Found", 404, true},
        {"BodyWithLfLineEnds", reply("HTTP/1.1 200 OK\nContent-Length: 13\n\n17\n1 2\n3 4\n5\n"),
         true, "17\n1 2\n3 4\n5\n", 200, true},
        {"ConnectionCloseHeader",
         reply("HTTP/1.1 200 OK\r\nConnection:  Close \r\nContent-Length: 2\r\n\r\n17"), true, "17",
         200, false},
        {"OverLongHeaderLine", reply("HTTP/1.1 200 OK\r\nX-Long: " + longLine + "\r\n\r\n"), false,
         "Max line length exceeded.", 200, false},
        {"StatusLineWithoutNumber", reply("HTTP/1.1 OK\r\nContent-Length: 0\r\n\r\n"), false,
         "HTTP/1.1 OK", 0, true},
        {"HeaderBlockCutOff", reply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n").close(), false,
         "Undefined situation", 200, false},
        {"ClosedBeforeStatusLine", reply("HTTP/1.1 20").close(), false,
         "Connection Closed Gracefully.", 0, false},
        {"ClosedWithoutAnswer", Script().close(), false, "Connection Closed Gracefully.", 0, false},
        {"ResetInsideBody",
         reply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n17").pause(50ms).reset(), false,
         "Socket Error # 10054\r\nConnection reset by peer.", 200, false,
         "Connection Closed Gracefully."},
        {"OneBytePieces", Script().sendInPieces(chunkedStart, 1, 1ms), true,
         "17\r\n100.5 80.25\r\n", 200, true},
        {"LargeBodyInManyReads",
         reply("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + std::string(1000000, 'x')),
         true, std::string(1000000, 'x'), 200, true},
    };
}

class DriverReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(DriverReplies, GiveTheirTextAndKeepTheConnectionByTheRule) {
    const ReplyCase& c = GetParam();
    ScriptedServer server;
    server.answer(c.script);
    // Queued before the first fetch because scripts go to requests in order, on whichever
    // connection the second request comes.
    server.answer(reply(kNext));
    // Both fetches must share this driver; a new one would have no connection to reuse.
    const auto connection = makeDriver();

    const HttpResult first = fetch(*connection, url(server.port()));
    EXPECT_EQ(first.ok, c.ok);
    // An empty wineText means that Wine is held to the same text as Windows.
    EXPECT_EQ(first.text, underWine() && !c.wineText.empty() ? c.wineText : c.text);
    EXPECT_EQ(first.status, c.status);

    // Runs after failures too. On a kept connection it also proves that the first reply was read
    // to its end: an unread "abc" from Redirect302 would stand before this status line.
    const HttpResult next = fetch(*connection, url(server.port()));
    EXPECT_TRUE(next.ok) << next.text;
    EXPECT_EQ(next.text, "next");
    // The server's count and the driver's own must agree, so a surplus connection shows on either
    // side.
    EXPECT_EQ(server.connections(), c.kept ? 1 : 2);
    EXPECT_EQ(connection->connectionsOpened(), c.kept ? 1 : 2);
    // Exactly one request per fetch: a driver that quietly sent again after ClosedWithoutAnswer
    // would use up the second script and show here.
    EXPECT_EQ(server.requests().size(), 2u);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DriverReplies, ::testing::ValuesIn(replyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DriverRequestBytes, AreTheGetWithItsFourHeadersInOneWrite) {
    ScriptedServer server;
    server.answer(reply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    const auto connection = makeDriver();
    // The URL below names no port, so the request reaches the scripted server only through this
    // setting, which has to come before the fetch.
    connection->setPort(server.port());
    const HttpResult r =
        fetch(*connection, "http://127.0.0.1/stav?id=17&nahoru=1&doleva=0&doprava=1");
    EXPECT_TRUE(r.ok) << r.text;
    // ASSERT, because the next check indexes the first request and must not run on an empty list.
    ASSERT_EQ(server.requests().size(), 1u);
    // Compared byte for byte, so the order and spelling of the headers count too. Host carries the
    // port although the URL does not.
    EXPECT_EQ(server.requests()[0].bytes,
              "GET /stav?id=17&nahoru=1&doleva=0&doprava=1 HTTP/1.1\r\n"
              "Content-Type: text/html\r\n"
              "Host: 127.0.0.1:" +
                  std::to_string(server.port()) +
                  "\r\n"
                  "Accept: text/html, */*\r\n"
                  "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                  "\r\n");
    EXPECT_TRUE(server.unfinishedBytes().empty());
}

// A failure body that stops coming is given up after the failure body's own bound (2 s),
// well before the ordinary read bound (5 s).
TEST(DriverFailureBody, ThatStallsEndsInReadTimeout) {
    ScriptedServer server;
    // Sends 3 of the 100 announced bytes and then stays silent with the connection open, so only a
    // timeout can end the request.
    server.answer(reply("HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\n\r\nabc"));
    server.answer(reply(kNext));
    const auto connection = makeDriver();
    const Clock::time_point start = Clock::now();
    const HttpResult r = fetch(*connection, url(server.port()));
    const auto elapsed = msSince(start);
    EXPECT_FALSE(r.ok);
    // The timeout replaces the status line, which a 404 gives as its text when its body arrives
    // whole, as in NotFoundStatusLine.
    EXPECT_EQ(r.text, "Read Timeout");
    // Allows 100 ms below the 2 s bound for timer slack; the upper limit stays under 5 s, so
    // falling back to the ordinary read bound fails the test.
    EXPECT_GE(elapsed, 1900);
    EXPECT_LT(elapsed, 4500);

    // The half-read connection is not reused.
    EXPECT_TRUE(fetch(*connection, url(server.port())).ok);
    // On the old connection the next reply would be taken for the 97 bytes still owed.
    EXPECT_EQ(server.connections(), 2);
}

} // namespace
} // namespace orbelin::net::testing
