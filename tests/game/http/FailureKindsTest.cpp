// Which kind each of the client's failures is: what the game may try again after waiting.
#include "game/http/FailureKinds.h"

#include "game/http/HttpFailureTexts.h"
#include "game/http/HttpResponseParser.h"

#include <gtest/gtest.h>

#include <string>

namespace orbelin::http {
namespace {

// The rows pin the order in which the evidence counts. Success comes first, then a failure status,
// and then the text. So connectionResetText() is Connection with status 0 or 200, but Status with
// 503. A text that matches nothing known ends as BadReply: "Socket Error # x" has no number and so
// is not Network.
TEST(FailureKindsTest, EachFailureTextAndStatusHasItsKind) {
    const struct {
        bool ok;
        // It is 0 where no status was read, as after a refused connection. A 200 beside a failure
        // means that the reply broke after its status line.
        int status;
        // For a successful row this is the reply's body, which must not be searched for failure
        // texts.
        std::string text;
        FailureKind kind;
    } rows[] = {
        {true, 200, "17\r\n1 2", FailureKind::None},
        {true, 204, "", FailureKind::None},
        {false, 0, connectionRefusedText(), FailureKind::Connection},
        {false, 0, connectionResetText(), FailureKind::Connection},
        {false, 0, connectionTimedOutText(), FailureKind::Connection},
        {false, 0, kReadTimeout, FailureKind::Connection},
        {false, 0, kConnectionClosedGracefully, FailureKind::Connection},
        {false, 200, kUndefinedSituation, FailureKind::Connection},
        {false, 200, connectionResetText(), FailureKind::Connection}, // inside a success body
        {false, 0, hostNotFoundText(), FailureKind::HostNotFound},
        {false, 0, socketErrorText(113, "No route to host"), FailureKind::Network},
        {false, 0, socketErrorText(10051, "Network is unreachable."), FailureKind::Network},
        {false, 0, kEmptyHost, FailureKind::NoHost},
        {false, 0, portOutOfRangeText(70000), FailureKind::PortOutOfRange},
        {false, 0, portOutOfRangeText(-1), FailureKind::PortOutOfRange},
        {false, 0, kControlCharacterInHost, FailureKind::BadHost},
        {false, 0, "'8x' is not a valid integer value", FailureKind::BadHost},
        {false, 404, "HTTP/1.0 404 File not found", FailureKind::Status},
        {false, 503, "HTTP/1.1 503 Service Unavailable", FailureKind::Status},
        {false, 429, "HTTP/1.1 429 Too Many Requests", FailureKind::Status},
        {false, 302, "HTTP/1.1 302 Found", FailureKind::Status},
        // A failure status decides, whatever broke while its body was read and dropped.
        {false, 404, kReadTimeout, FailureKind::Status},
        {false, 503, connectionResetText(), FailureKind::Status},
        {false, 0, notHttp1Text("SSH-2.0-OpenSSH_9.2"), FailureKind::BadReply},
        {false, 0, "HTTP/1.1 abc", FailureKind::BadReply}, // a status line without a number
        {false, 0, kMaxLineLengthExceeded, FailureKind::BadReply},
        {false, 0, headTooLargeText(), FailureKind::BadReply},
        {false, 200, bodyTooLargeText(), FailureKind::BadReply},
        {false, 200, kMalformedChunk, FailureKind::BadReply},
        {false, 200, kConflictingContentLength, FailureKind::BadReply},
        {false, 0, tooManyInterimRepliesText(), FailureKind::BadReply},
        {false, 0, "Socket Error # x", FailureKind::BadReply},
    };
    for (const auto& row : rows)
        EXPECT_EQ(classifyFailure(row.ok, row.status, row.text), row.kind)
            << row.status << " " << row.text;
}

// Blanks around the number are dropped and values above 86400, one day, are cut to it. That
// includes one too long for 64 bits, which must not wrap or count as invalid.
TEST(FailureKindsTest, RetryAfterValuesInSeconds) {
    const struct {
        const char* value;
        // -1 means no usable wait, which differs from 0, a wait of no length.
        std::int64_t seconds;
    } rows[] = {
        {"5", 5},         {" 7\t", 7},
        {"0", 0},         {"86400", 86400},
        {"86401", 86400}, {"99999999999999999999999", 86400},
        {"", -1},         {"-3", -1},
        {"1.5", -1},      {"Wed, 21 Oct 2037 07:28:00 GMT", -1},
        {"5s", -1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(retryAfterSeconds(row.value), row.seconds) << row.value;
}

// The same rules as above, but through a whole parsed reply, so the header's lookup in any letter
// case is covered as well.
TEST(FailureKindsTest, RetryAfterIsReadInSecondsOnly) {
    const struct {
        // Each text brings its own line end because it is placed between the status line and
        // Content-Length; the empty one leaves the header out.
        const char* header;
        std::int64_t seconds;
    } rows[] = {
        {"", -1},
        {"Retry-After: 5\r\n", 5},
        {"retry-after:  0 \r\n", 0},
        {"Retry-After: 999999999999\r\n", 86400},
        {"Retry-After: Wed, 21 Oct 2037 07:28:00 GMT\r\n", -1},
        {"Retry-After: -3\r\n", -1},
        {"Retry-After: 1.5\r\n", -1},
    };
    for (const auto& row : rows) {
        // A new parser for each reply, so no state of a finished one carries over.
        HttpResponseParser parser;
        // Content-Length: 0 ends the reply at the blank line, so a single feed can finish it.
        const std::string reply = std::string("HTTP/1.1 429 Too Many Requests\r\n") + row.header +
                                  "Content-Length: 0\r\n\r\n";
        // ASSERT leaves the test here if the reply is unfinished, because its result would then
        // tell nothing about the header.
        ASSERT_EQ(parser.feed(reply), Progress::Done) << row.header;
        EXPECT_EQ(parser.result().retryAfter, row.seconds) << row.header;
    }
}

} // namespace
} // namespace orbelin::http
