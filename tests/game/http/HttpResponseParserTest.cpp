// The reply parser: one table of replies, each run whole, split in two at every byte offset and
// fed one byte at a time, expecting the same outcome every time. Each piece is copied into a
// buffer of its own exact size, so a read past a piece's end shows under the sanitizers.
#include "game/http/HttpResponseParser.h"
#include "game/http/HttpFailureTexts.h"
#include "game/http/HttpLimits.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace orbelin::http {
namespace {

// What happens after the bytes: nothing more, the server's close, or the wait running out.
enum class End { None, Close, Timeout };

// The outcome of one run in a form that can be compared. The defaulted equality looks at all four
// fields, so an unfinished outcome must carry the same filler values wherever it is made, which is
// why run() goes through needMore() too.
struct Expect {
    bool done = true;
    bool ok = false;
    std::string text;
    bool keepOpen = false;
    // The compiler also derives != from this, which the split loops use to compare without raising
    // a failure at once.
    friend bool operator==(const Expect&, const Expect&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Expect.
// Without it a failed comparison would show raw bytes instead of the text.
void PrintTo(const Expect& e, std::ostream* os) {
    // The other fields mean nothing before the reply is done, so they are not shown.
    if (!e.done) {
        *os << "{need more}";
        return;
    }
    *os << "{" << (e.ok ? "ok" : "failure") << " \"" << e.text << "\" keepOpen " << e.keepOpen
        << "}";
}

// keepOpen is the expected answer to whether the connection may carry another request. The numeric
// status is no part of Expect; ResultStatusIsTheFinalRepliesCode checks it.
Expect success(std::string text, bool keepOpen) {
    return {true, true, std::move(text), keepOpen};
}
// The text is the whole message the parser must give: a fixed text for a transport or framing
// error, or the status line, with or without a reason, for a reply that came but failed.
Expect failure(std::string text, bool keepOpen) {
    return {true, false, std::move(text), keepOpen};
}
// Expected when the input stops short and neither a close nor a timeout follows.
Expect needMore() {
    return {false, false, "", false};
}

// One table entry. The input is a std::string and not a C string because one row holds a NUL byte.
// The comment becomes the trace shown with a failure.
struct Row {
    std::string input;
    End end;
    Expect expect;
    std::string comment;
};

// Feeds the input to a fresh parser in pieces, then applies the end. The cuts must be ascending
// offsets no greater than the input's size: with ten bytes, {3} gives pieces of 3 and 7 bytes.
// Feeding goes on after Done, so bytes behind a complete reply reach the parser as they would from
// a socket.
Expect run(const std::string& input, const std::vector<std::size_t>& cuts, End end) {
    HttpResponseParser p;
    // This stands if nothing is fed and no end follows.
    Progress progress = Progress::NeedMore;
    std::size_t from = 0;
    auto feedPiece = [&](std::size_t to) {
        // Unsigned, so a cut lower than the one before it would wrap to a huge size.
        const std::size_t n = to - from;
        // The buffer is freed when the lambda returns. A parser that kept a view into a piece
        // instead of copying it would read freed memory on a later call, which the address
        // sanitizer reports.
        auto piece = std::make_unique<char[]>(n);
        std::copy(input.begin() + static_cast<std::ptrdiff_t>(from),
                  input.begin() + static_cast<std::ptrdiff_t>(to), piece.get());
        // Only the answer to the last call counts; the progress after earlier pieces is
        // overwritten.
        progress = p.feed(std::string_view(piece.get(), n));
        from = to;
    };
    for (std::size_t cut : cuts)
        feedPiece(cut);
    // The tail after the last cut, or the whole input when there are no cuts. Empty input is not
    // fed at all, so the row "closed before any byte" goes straight to close().
    if (from < input.size())
        feedPiece(input.size());
    // The end is applied even if the parser is already done. The row with a complete reply
    // followed by the close depends on this: its text stays "17" but keepOpen turns false.
    if (end == End::Close)
        progress = p.close();
    else if (end == End::Timeout)
        progress = p.timeout();
    if (progress == Progress::NeedMore)
        return needMore();
    // The result belongs to the parser, which dies with this function, so its fields are copied
    // into the returned value.
    const Result& r = p.result();
    return {true, r.ok, r.text, r.keepOpen};
}

// Runs one row whole, at every split in two, and byte by byte.
void checkRow(const Row& row) {
    // Adds the row's comment to every failure reported below, since all the rows of a set share
    // one test.
    SCOPED_TRACE(row.comment);
    EXPECT_EQ(run(row.input, {}, row.end), row.expect) << "whole";
    // Both pieces are non-empty, so inputs of zero or one byte have no split. The work grows with
    // the square of the input's length, which is why very long inputs have tests of their own.
    for (std::size_t cut = 1; cut < row.input.size(); ++cut) {
        const Expect got = run(row.input, {cut}, row.end);
        // Compared by hand so that only the first bad offset is reported; one fault would
        // otherwise fail at hundreds of splits.
        if (got != row.expect) {
            ADD_FAILURE() << "split at " << cut << ": " << ::testing::PrintToString(got);
            break;
        }
    }
    // Every inner offset is a cut and run() adds the tail: three bytes give the cuts {1, 2} and so
    // three pieces of one byte.
    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < row.input.size(); ++i)
        everyByte.push_back(i);
    EXPECT_EQ(run(row.input, everyByte, row.end), row.expect) << "one byte at a time";
}

// The status line alone, with the header block still open. Rows append headers and the empty line,
// so kOk + "\r\n17" is a head without headers followed by the body "17".
const std::string kOk = "HTTP/1.1 200 OK\r\n";

// How the end of a body is found. A status without a body comes first, then chunked as the last
// transfer coding, then a valid length, and otherwise the close. Rows with End::None that expect a
// finished reply prove that the framing alone ended it; a keepOpen of false marks replies whose
// end came from the close or whose framing leaves doubt about the bytes after it.
std::vector<Row> framingRows() {
    // In the first chunked row, size 4 covers "17" with its CR LF and size d, 13 in decimal,
    // covers "100.5 80.25" with its CR LF, so line ends inside chunk data stay in the text while
    // those of the framing vanish. In the row with leading zeros, 000A is 10 bytes.
    return {
        {kOk + "Content-Length: 0\r\n\r\n", End::None, success("", true), "length 0: empty text"},
        {"HTTP/1.1 204 No Content\r\n\r\n", End::None, success("", true), "204 has no body"},
        {"HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", End::None, success("", true),
         "204 has no body even with a length"},
        {kOk + "Content-Length: 13\r\n\r\n17\r\n1.5 2.5\r\n", End::None,
         success("17\r\n1.5 2.5\r\n", true), "body by its length, bytes as they are"},
        {"HTTP/1.1 200 OK\nContent-Length: 6\n\n1\n2\n3\n", End::None, success("1\n2\n3\n", true),
         "lines of the head may end in LF alone; the body keeps its LFs"},
        {kOk + "cOnTeNt-LeNgTh: 2\r\n\r\n17", End::None, success("17", true),
         "header names in any case"},
        {kOk + "Content-Length:   2  \r\n\r\n17", End::None, success("17", true),
         "blanks around a value are ignored"},
        {kOk + "Transfer-Encoding: chunked\r\n\r\n4;name=value\r\n17\r\n\r\nd\r\n100.5 "
               "80.25\r\n\r\n0\r\nX-Trailer: yes\r\n\r\n",
         End::None, success("17\r\n100.5 80.25\r\n", true), "chunked, an extension and a trailer"},
        {kOk + "Transfer-Encoding: Chunked\r\n\r\n000A\r\n0123456789\r\n0 ; last\r\n\r\n",
         End::None, success("0123456789", true), "chunk size in upper case with leading zeros"},
        {kOk + "Transfer-Encoding: chunked\n\n2\n17\n0\n\n", End::None, success("17", true),
         "decided: a bare LF ends the lines of the chunk framing too"},
        {kOk + "Transfer-Encoding: gzip, chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n", End::None,
         success("ab", true), "chunked as the last coding: chunked; the rest goes as it is"},
        {kOk + "Transfer-Encoding: chunked, gzip\r\n\r\n2\r\nab\r\n0\r\n\r\n", End::Close,
         success("2\r\nab\r\n0\r\n\r\n", false),
         "decided: a last coding other than chunked leaves only the close to end the body"},
        {kOk + "Transfer-Encoding: chunked\r\nContent-Length: 100\r\n\r\n2\r\nab\r\n0\r\n\r\n",
         End::None, success("ab", false),
         "decided: chunked wins over a length; the connection is not reused"},
        {kOk + "\r\n17\r\n100.5 80.25", End::Close, success("17\r\n100.5 80.25", false),
         "no length: the close ends the body"},
        {kOk + "\r\n17", End::None, needMore(), "no length: more until the close"},
        {kOk + "\r\n17", End::Timeout, failure(kReadTimeout, false),
         "no length and no close: the wait runs out"},
        {kOk + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n17", End::None, success("17", true),
         "two equal lengths are one length"},
        {kOk + "Content-Length: 2, 2\r\n\r\n17", End::None, success("17", true),
         "a list of equal lengths is one length"},
        {kOk + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n17x", End::None,
         failure(kConflictingContentLength, false),
         "decided: lengths that differ leave the end unknown, a failure"},
        {kOk + "Content-Length: two\r\n\r\n17", End::Close, success("17", false),
         "decided: a length that is no number is no length; the close ends the body"},
        {kOk + "Content-Length: -1\r\n\r\n17", End::Close, success("17", false),
         "a negative length is no length"},
        {kOk + "Content-Length: 99999999999999999999999\r\n\r\n", End::None,
         failure(bodyTooLargeText(), false), "a length beyond the body limit fails at once"},
        {kOk + "Content-Length: 2\r\n\r\n17HTTP/1.1 200 OK\r\n\r\n", End::None,
         success("17", false),
         "decided: bytes of a further reply are dropped and the connection is not reused"},
        {kOk + "Transfer-Encoding: chunked\r\n\r\n2\r\n17\r\n0\r\n\r\nXY", End::None,
         success("17", false), "bytes after the last chunk"},
        {kOk + "Content-Length: 2\r\n\r\n17", End::Close, success("17", false),
         "a complete reply, then the close: the connection is gone"},
    };
}

// Errors inside chunked framing. They all end with keepOpen false, because the start of a next
// reply can no longer be found.
std::vector<Row> chunkRows() {
    // Ends with the empty line, so each row begins directly at the first chunk-size line.
    const std::string chunked = kOk + "Transfer-Encoding: chunked\r\n\r\n";
    // The two huge sizes differ by one: sixteen f digits are the largest 64-bit value and fail
    // against the body limit, while 1 followed by sixteen zeros no longer fits and counts as
    // malformed. The last row stops after the line of the zero chunk, where the trailers may still
    // follow, so the reply is not yet complete.
    return {
        {chunked + "zz\r\nab\r\n0\r\n\r\n", End::None, failure(kMalformedChunk, false),
         "decided: a chunk size that is not hexadecimal fails"},
        {chunked + "\r\n", End::None, failure(kMalformedChunk, false), "an empty chunk-size line"},
        {chunked + "2x\r\nab\r\n", End::None, failure(kMalformedChunk, false),
         "something other than an extension after the size"},
        {chunked + "-2\r\nab\r\n", End::None, failure(kMalformedChunk, false),
         "a sign before the size"},
        {chunked + "0x2\r\nab\r\n", End::None, failure(kMalformedChunk, false),
         "a 0x prefix is not hexadecimal digits"},
        {chunked + "10000000000000000\r\n", End::None, failure(kMalformedChunk, false),
         "decided: a size beyond 64 bits fails as malformed"},
        {chunked + "ffffffffffffffff\r\n", End::None, failure(bodyTooLargeText(), false),
         "a size within 64 bits but beyond the body limit"},
        {chunked + "2\r\nabXY\r\n0\r\n\r\n", End::None, failure(kMalformedChunk, false),
         "chunk data not followed by its line end"},
        {chunked + "5\r\nab", End::Close, failure(kConnectionClosedGracefully, false),
         "decided: a close inside a chunk fails; a cut-off body is never the reply"},
        {chunked + "2\r\nab\r\n", End::Close, failure(kConnectionClosedGracefully, false),
         "a close before the last chunk"},
        {chunked + "2\r\nab\r\n0\r\nX-T: 1\r\n", End::Close,
         failure(kConnectionClosedGracefully, false), "a close inside the trailers"},
        {chunked + "2\r\nab\r\n0\r\n", End::None, needMore(),
         "the trailers' empty line is awaited"},
    };
}

// Which final replies fail and with what text. A failure gives its status line, and the connection
// stays reusable if the body was read to its end. Errors in a failure's body do not replace that
// text, with one exception: a timeout reports kReadTimeout.
std::vector<Row> statusRows() {
    // Headers of a 100 must not leak into the final reply: the second row's Location would
    // otherwise fail it and its Connection: close would stop the reuse. In the 304 row no body
    // bytes follow the head, so taking its length of 50 seriously would leave the parser waiting.
    return {
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\nX-A: b\r\n\r\n" + kOk +
             "Content-Length: 2\r\n\r\n17",
         End::None, success("17", true), "100 is read past as often as it comes"},
        {"HTTP/1.1 100 Continue\r\nLocation: /x\r\nConnection: close\r\n\r\n" + kOk +
             "Content-Length: 2\r\n\r\n17",
         End::None, success("17", true), "the headers of a 100 play no part"},
        {"HTTP/1.1 100 Continue\r\n\r\n", End::Close, failure(kConnectionClosedGracefully, false),
         "closed after a 100: no final status line came"},
        {"HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 3\r\n\r\nabc", End::None,
         failure("HTTP/1.1 302 Found", true), "a redirect fails; its body is read and dropped"},
        {"HTTP/1.1 301 Moved\r\nContent-Length: 0\r\n\r\n", End::None,
         failure("HTTP/1.1 301 Moved", true), "3xx fails without a Location too"},
        {"HTTP/1.1 304 Not Modified\r\nContent-Length: 50\r\n\r\n", End::None,
         failure("HTTP/1.1 304 Not Modified", true),
         "decided: 304 fails and has no body, whatever its length says"},
        {kOk + "Location: /elsewhere\r\nContent-Length: 2\r\n\r\n17", End::None,
         failure("HTTP/1.1 200 OK", true), "a Location fails any reply"},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found", End::None,
         failure("HTTP/1.1 404 Not Found", true), "the status line as received is the text"},
        {"HTTP/1.1 500 Oops\nTransfer-Encoding: chunked\n\n3\nabc\n0\n\n", End::None,
         failure("HTTP/1.1 500 Oops", true), "a chunked failure body is dropped"},
        {"HTTP/1.1 503 Busy\r\n\r\nlater", End::Close, failure("HTTP/1.1 503 Busy", false),
         "a failure body up to the close"},
        {"HTTP/1.1 503 Busy\r\n\r\nlater", End::Timeout, failure(kReadTimeout, false),
         "a failure body that stalls"},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot", End::Close,
         failure("HTTP/1.1 404 Not Found", false),
         "decided: a failure body cut by the close keeps the failure's own text"},
        {"HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", End::None,
         failure("HTTP/1.1 404 Not Found", false), "a malformed failure body: the status line"},
        {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n", End::None,
         failure("HTTP/1.1 101 Switching Protocols", false),
         "another 1xx fails; what follows it is not read, so the connection goes"},
        {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n", End::None,
         failure("HTTP/1.1 401 Unauthorized", true), "no credentials: 401 is a failure"},
        {"HTTP/1.1 OK\r\nContent-Length: 0\r\n\r\n", End::None, failure("HTTP/1.1 OK", true),
         "a status line without a number: code -1, a failure"},
        {"HTTP/1.1 200\r\nContent-Length: 2\r\n\r\n17", End::None, success("17", true),
         "no reason phrase"},
        {"\r\n" + kOk + "Content-Length: 2\r\n\r\n17", End::None,
         failure("Not an HTTP/1.x reply: \"\"", false),
         "decided: an empty first line is the status line, and no HTTP/1.x one"},
        {"HTTP/1.1 404 Not Found \r\n\r\n", End::Close, failure("HTTP/1.1 404 Not Found ", false),
         "the status line keeps its own blanks"},
    };
}

// A failure's plain-text body gives its reason, after the status line: its first line, trimmed,
// from a body read to its end, within kMaxReasonBytes.
std::vector<Row> reasonRows() {
    // Only this media type lets a body supply a reason; the rows without it show that the body is
    // then dropped.
    const std::string plain = "Content-Type: text/plain\r\n";
    // In the chunked row the pieces "  slow" and " down\nx" join to "  slow down\nx". The first
    // line is cut off at the LF and then trimmed, which leaves "slow down". The reason is thus
    // taken from the decoded body, not from a single chunk.
    return {
        {"HTTP/1.1 503 Service Unavailable\r\n" + plain +
             "Content-Length: 51\r\n\r\nthe game store does not answer: try again shortly\r\n",
         End::None,
         failure("HTTP/1.1 503 Service Unavailable: the game store does not answer: try again "
                 "shortly",
                 true),
         "the server's own reason"},
        {"HTTP/1.1 429 Too Many Requests\r\nContent-Type: Text/Plain; charset=utf-8\r\n"
         "Transfer-Encoding: chunked\r\n\r\n6\r\n  slow\r\n7\r\n down\nx\r\n0\r\n\r\n",
         End::None, failure("HTTP/1.1 429 Too Many Requests: slow down", true),
         "chunked, its media type in any case, the first line only, trimmed"},
        {"HTTP/1.1 503 Busy\r\n" + plain + "\r\nlater on\r\n", End::Close,
         failure("HTTP/1.1 503 Busy: later on", false), "a body up to the close"},
        {"HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 23\r\n\r\n"
         "<h1>File not found</h1>",
         End::None, failure("HTTP/1.1 404 Not Found", true), "a page is no reason"},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\nnope\n", End::None,
         failure("HTTP/1.1 404 Not Found", true), "no media type: no reason"},
        {"HTTP/1.1 500 Oops\r\n" + plain + "Content-Length: 4\r\n\r\n\r\nxy", End::None,
         failure("HTTP/1.1 500 Oops", true), "an empty first line: no reason"},
        {"HTTP/1.1 404 Not Found\r\n" + plain + "Content-Length: 9\r\n\r\nnot", End::Close,
         failure("HTTP/1.1 404 Not Found", false), "a body cut by the close gives none"},
        {"HTTP/1.1 500 Oops\r\n" + plain + "Content-Length: 400\r\n\r\n" + std::string(400, 'r'),
         End::None, failure("HTTP/1.1 500 Oops: " + std::string(kMaxReasonBytes, 'r'), true),
         "at most kMaxReasonBytes of it"},
        {"HTTP/1.1 100 Continue\r\n" + plain +
             "\r\nHTTP/1.1 500 Oops\r\nContent-Length: 3\r\n\r\n"
             "abc",
         End::None, failure("HTTP/1.1 500 Oops", true),
         "an interim reply's media type is not the reply's"},
    };
}

// Status lines that cannot be read: the text always names what came, printable and cut.
std::vector<Row> statusLineRows() {
    // A valid length and body. If a bad status line were wrongly accepted, the row would end as
    // the success "ok", so the failure can only come from the status line.
    const std::string length2 = "Content-Length: 2\r\n\r\nok";
    // 207 characters, well over what is shown. The expected text keeps kMaxShownStatusLine - 3 of
    // them and adds three dots, so the cut line has exactly kMaxShownStatusLine characters.
    const std::string garbage = "GARBAGE" + std::string(200, 'g');
    std::string interim;
    // Exactly as many interim replies as are allowed. One row puts the final reply right behind
    // them and succeeds; the next adds one more and must fail although a good reply follows.
    for (int i = 0; i < kMaxInterimReplies; ++i)
        interim += "HTTP/1.1 100 Continue\r\n\r\n";
    // The NUL row passes its length, 18, to the constructor: one NUL, 15 characters and CR LF.
    // Without the length the string would end at the NUL and be empty. The doubled backslashes in
    // the expected texts stand for the visible escape, not for the control byte.
    return {
        {std::string("\0HTTP/1.1 200 OK\r\n", 18) + length2, End::None,
         failure("Not an HTTP/1.x reply: \"\\x00HTTP/1.1 200 OK\"", false),
         "decided: a status line that starts with a NUL fails, the NUL shown as \\x00"},
        {"SPDY/9 200 OK\r\n" + length2, End::None,
         failure("Not an HTTP/1.x reply: \"SPDY/9 200 OK\"", false),
         "decided: a protocol word other than HTTP/1.x is no 200 but a failure"},
        {"HTTP/2 200\r\n" + length2, End::None,
         failure("Not an HTTP/1.x reply: \"HTTP/2 200\"", false), "HTTP/2 is not HTTP/1.x"},
        {"http/1.1 200 OK\r\n" + length2, End::None,
         failure("Not an HTTP/1.x reply: \"http/1.1 200 OK\"", false),
         "decided: the protocol word is matched with its case"},
        {"HTTP/1.0 200 OK\r\n" + length2, End::None, success("ok", true), "HTTP/1.0 is HTTP/1.x"},
        {"HTTP/1.1 \x01\x02 odd\r\nContent-Length: 0\r\n\r\n", End::None,
         failure("HTTP/1.1 \\x01\\x02 odd", true),
         "a code that cannot be read: the status line, its control bytes shown as \\xNN"},
        {garbage + "\r\n\r\n", End::None,
         failure("Not an HTTP/1.x reply: \"" + garbage.substr(0, kMaxShownStatusLine - 3) + "...\"",
                 false),
         "what came is cut to 80 characters"},
        {interim + kOk + length2, End::None, success("ok", true),
         "8 interim replies are read past"},
        {interim + "HTTP/1.1 100 Continue\r\n\r\n" + kOk + length2, End::None,
         failure(tooManyInterimRepliesText(), false), "a ninth fails"},
    };
}

// What decides keepOpen, and how header lines are put together. The Connection value is compared
// as a whole after trimming, so "keep-alive, close" does not close.
std::vector<Row> connectionRows() {
    // A continued line joins the header before it: "Connection:" and " close" make the value
    // close. Right after the status line there is no header to join, so " Content-Length: 2" is
    // dropped, and that row needs the close to end its body.
    return {
        {kOk + "Connection:  Close \r\nContent-Length: 2\r\n\r\n17", End::None,
         success("17", false), "Connection close in any case, blanks ignored"},
        {kOk + "Proxy-Connection: close\r\nContent-Length: 2\r\n\r\n17", End::None,
         success("17", false), "Proxy-Connection close"},
        {kOk + "Connection: keep-alive\r\nContent-Length: 2\r\n\r\n17", End::None,
         success("17", true), "keep-alive"},
        {kOk + "Connection: keep-alive, close\r\nContent-Length: 2\r\n\r\n17", End::None,
         success("17", true), "only the value close closes"},
        {"HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", End::None,
         failure("HTTP/1.1 404 Not Found", false), "after a failure the same rule"},
        {kOk + "Connection:\r\n close\r\nContent-Length: 2\r\n\r\n17", End::None,
         success("17", false),
         "decided: a line starting with a blank continues the header before it"},
        {kOk + "Content-Length:\r\n\t2\r\n\r\n17", End::None, success("17", true),
         "a continued length"},
        {kOk + " Content-Length: 2\r\n\r\n17", End::Close, success("17", false),
         "a continuation right after the status line is ignored"},
        {kOk + "no colon here\r\nContent-Length: 2\r\n\r\n17", End::None, success("17", true),
         "a header line without a colon is ignored"},
    };
}

// A close gives a different text depending on how far the reply got: before a complete status line
// it is kConnectionClosedGracefully, inside a success's head kUndefinedSituation, inside a
// failure's head the status line, and inside a success body of known length
// kConnectionClosedGracefully again. A timeout gives kReadTimeout in each of the rows here.
std::vector<Row> closeRows() {
    return {
        {"", End::Close, failure(kConnectionClosedGracefully, false), "closed before any byte"},
        {"HTTP/1.1 20", End::Close, failure(kConnectionClosedGracefully, false),
         "closed inside the status line"},
        {"HTTP/1.1 200 OK", End::Close, failure(kConnectionClosedGracefully, false),
         "a status line without its line end is not complete"},
        {kOk + "Content-Length: 5\r\n", End::Close, failure(kUndefinedSituation, false),
         "a success's header block cut off"},
        {kOk + "Content-Len", End::Close, failure(kUndefinedSituation, false),
         "cut off inside a header line"},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n", End::Close,
         failure("HTTP/1.1 404 Not Found", false), "a failure's header block cut off"},
        {kOk + "Content-Length: 10\r\n\r\n17", End::Close,
         failure(kConnectionClosedGracefully, false),
         "decided: a close inside a body of known length fails"},
        {kOk + "Content-Length: 10\r\n\r\n17", End::None, needMore(), "the rest is awaited"},
        {kOk + "Content-Length: 10\r\n\r\n17", End::Timeout, failure(kReadTimeout, false),
         "a success body that stalls"},
        {kOk, End::Timeout, failure(kReadTimeout, false), "a head that stalls"},
    };
}

// The limit counts a line's bytes without its line end, and holds for status lines, header lines
// and chunk-size lines alike.
std::vector<Row> lineLengthRows() {
    // Builds a header line of exactly the given length, without a line end. The prefix takes 3
    // bytes, so a length below 3 would wrap.
    const auto header = [](std::size_t length) { return "X: " + std::string(length - 3, 'a'); };
    const std::string atLimit = header(kMaxLineLength);
    const std::string overLimit = header(kMaxLineLength + 1);
    // The prefix "HTTP/1.1 200 " is 13 characters, so the line is exactly at the limit; a row adds
    // one more k to go over it.
    const std::string statusAtLimit = "HTTP/1.1 200 " + std::string(kMaxLineLength - 13, 'k');
    // A CR behind a line at the limit may be half of its line end, so the parser must wait and not
    // count it yet. In the continued row neither line is too long by itself: "X: a" is 4 bytes and
    // the second kMaxLineLength - 3, together one over the limit.
    return {
        {kOk + atLimit + "\r\nContent-Length: 0\r\n\r\n", End::None, success("", true),
         "a header line of exactly the limit, CR LF not counted"},
        {kOk + atLimit + "\nContent-Length: 0\n\n", End::None, success("", true),
         "the same with LF alone"},
        {kOk + overLimit + "\r\n\r\n", End::None, failure(kMaxLineLengthExceeded, false),
         "a header line one over the limit"},
        {kOk + overLimit + "\n\n", End::None, failure(kMaxLineLengthExceeded, false),
         "one over the limit, LF alone"},
        {kOk + header(kMaxLineLength + 2), End::None, failure(kMaxLineLengthExceeded, false),
         "an over-long line fails before its end comes"},
        {kOk + atLimit + "\r", End::None, needMore(),
         "a line at the limit and a CR still awaits its LF"},
        {statusAtLimit + "\r\nContent-Length: 0\r\n\r\n", End::None, success("", true),
         "a status line of exactly the limit"},
        {statusAtLimit + "k\r\n\r\n", End::None, failure(kMaxLineLengthExceeded, false),
         "an over-long status line"},
        {"HTTP/1.1 404 Not Found\r\n" + overLimit + "\r\n\r\n", End::None,
         failure(kMaxLineLengthExceeded, false), "an over-long line in a failure's head"},
        {kOk + "Transfer-Encoding: chunked\r\n\r\n1;" + std::string(kMaxLineLength, 'e') + "\r\n",
         End::None, failure(kMaxLineLengthExceeded, false), "an over-long chunk-size line"},
        {kOk + "X: a\r\n " + std::string(kMaxLineLength - 4, 'b') + "\r\n\r\n", End::None,
         failure(kMaxLineLengthExceeded, false), "a continued header is one line for the limit"},
    };
}

// Holds a function and not the rows themselves, so the rows are built when the test runs and kOk
// is initialized by then.
struct RowSet {
    // Also the suffix of the test's name, so it must be unique and made of letters, digits or
    // underscores, as GoogleTest demands.
    const char* name;
    std::vector<Row> (*rows)();
};

// Test names show the set by its name.
void PrintTo(const RowSet& set, std::ostream* os) {
    *os << set.name;
}

// Has no state of its own; checkRow() makes a new parser for each run.
class HttpResponseParserTable : public ::testing::TestWithParam<RowSet> {};

// The checks do not abort, so one failing row does not hide those after it.
TEST_P(HttpResponseParserTable, SameOutcomeWholeInEverySplitAndByteByByte) {
    for (const Row& row : GetParam().rows())
        checkRow(row);
}

// A set runs only if it is listed here. The last argument names each test after its set, as in
// Rows/HttpResponseParserTable.SameOutcomeWholeInEverySplitAndByteByByte/Framing.
INSTANTIATE_TEST_SUITE_P(
    Rows, HttpResponseParserTable,
    ::testing::Values(RowSet{"Framing", &framingRows}, RowSet{"Chunks", &chunkRows},
                      RowSet{"Status", &statusRows}, RowSet{"StatusLine", &statusLineRows},
                      RowSet{"Connection", &connectionRows}, RowSet{"Close", &closeRows},
                      RowSet{"LineLength", &lineLengthRows}, RowSet{"Reason", &reasonRows}),
    [](const auto& info) { return std::string(info.param.name); });

// A head of exactly n bytes: the status line, header lines of up to 1000 bytes, a length of 2.
std::string headOfSize(std::size_t n) {
    // These are 21 bytes and kOk is 17, so n must be 38, or at least 45 to leave room for one
    // filler line. HeadLimit relies on the 21: from a head built 100 bytes short of the limit it
    // keeps kMaxHeadBytes - 121 bytes, which cuts off just this part.
    const std::string last = "Content-Length: 2\r\n\r\n";
    std::string head = kOk;
    while (head.size() + last.size() < n) {
        // The size of the next filler line with its name and line end, at most what is still
        // needed.
        std::size_t line = std::min<std::size_t>(1000, n - head.size() - last.size());
        // A filler line takes at least 7 bytes, so a smaller rest could not be filled. With 1003
        // bytes to go, a line of 1000 would leave 3; shortened to 993 it leaves 10, which the next
        // round fills exactly. A line of 500 or less is only chosen when it is the whole rest, so
        // it needs no shortening.
        if (n - head.size() - last.size() - line < 7 && line > 500)
            line -= 7; // leave room for a last filler line "X-F: \r\n" at least
        // The 7 bytes are "X-F: " and CR LF; a line size below 7 would wrap here.
        head += "X-F: " + std::string(line - 7, 'a') + "\r\n";
    }
    return head + last;
}

// The limit of the whole head, interim replies included. These inputs are too long to split at
// every byte; they run whole, one byte at a time, and split in two every 997 bytes and at every
// byte around the limit.
TEST(HttpResponseParserTest, HeadLimit) {
    // The cases at the limit and one byte over it mean something only if headOfSize() is exact,
    // hence the assertion that follows.
    const std::string atLimit = headOfSize(kMaxHeadBytes);
    ASSERT_EQ(atLimit.size(), kMaxHeadBytes);
    // Never reaches an empty line, so the parser must give up on the size alone instead of storing
    // header lines without end.
    std::string endless = kOk;
    while (endless.size() < 2 * kMaxHeadBytes)
        endless += "X-Filler: " + std::string(80, 'f') + "\r\n";
    // Each interim reply is 10030 bytes, so their sum must pass the head limit before their number
    // passes kMaxInterimReplies, which would give another text.
    std::string interims;
    while (interims.size() < kMaxHeadBytes)
        interims += "HTTP/1.1 100 Continue\r\nX: " + std::string(10000, 'c') + "\r\n\r\n";
    // A line that would grow too long only after the head's limit, and one before it.
    const std::string longLineAtTheLimit =
        headOfSize(kMaxHeadBytes - 100).substr(0, kMaxHeadBytes - 121) +
        "X: " + std::string(kMaxLineLength, 'l');
    // The same over-long line as in the input before it, but right after the status line, so the
    // line limit is met first. There the line starts 121 bytes below the head limit, and the head
    // limit is met first.
    const std::string longLineBeforeTheLimit = kOk + "X: " + std::string(kMaxLineLength, 'l');
    // No end is listed, since each of these inputs must finish without a close or a timeout.
    const struct {
        std::string input;
        Expect expect;
        const char* comment;
    } cases[] = {
        {atLimit + "ok", success("ok", true), "a head of exactly the limit"},
        {headOfSize(kMaxHeadBytes + 1) + "ok", failure(headTooLargeText(), false), "one byte over"},
        {endless, failure(headTooLargeText(), false), "endless header lines"},
        {interims, failure(headTooLargeText(), false), "interim heads count together"},
        {longLineAtTheLimit, failure(headTooLargeText(), false), "a long line crossing the limit"},
        {longLineBeforeTheLimit, failure(kMaxLineLengthExceeded, false),
         "a line too long before the limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comment);
        EXPECT_EQ(run(c.input, {}, End::None), c.expect) << "whole";
        // All offsets in a single run, so the cost grows only linearly with the input, unlike one
        // run per split.
        std::vector<std::size_t> everyByte;
        for (std::size_t i = 1; i < c.input.size(); ++i)
            everyByte.push_back(i);
        EXPECT_EQ(run(c.input, everyByte, End::None), c.expect) << "one byte at a time";
        // Each offset is used alone, as the only cut of its own run. Order and duplicates
        // therefore do not matter, though run() wants several cuts in ascending order.
        std::vector<std::size_t> cuts;
        for (std::size_t cut = 1; cut < c.input.size(); cut += 997)
            cuts.push_back(cut);
        // Forty offsets, from 20 below the limit to 19 above it, where an error of one byte in
        // counting across pieces would show.
        for (std::size_t cut = kMaxHeadBytes - 20; cut < kMaxHeadBytes + 20; ++cut)
            cuts.push_back(cut);
        for (std::size_t cut : cuts) {
            // The window around the limit may lie beyond a shorter input, and run() would then
            // copy past its end.
            if (cut >= c.input.size())
                continue;
            const Expect got = run(c.input, {cut}, End::None);
            if (got != c.expect) {
                ADD_FAILURE() << "split at " << cut << ": " << ::testing::PrintToString(got);
                // Leaves only the loop over the splits; the remaining cases still run.
                break;
            }
        }
    }
}

// Calls the static function directly. It does not look at the protocol word, so "x 301 y" gives
// 301; refusing another protocol is a separate step of the parser. Two spaces make the word empty,
// a tab does not end it, and a number too large for int gives -1 instead of wrapping. Leading
// zeros do not mean octal: 0404 is 404.
TEST(HttpResponseParserTest, StatusCodeIsTheDecimalWordAfterTheFirstSpace) {
    const struct {
        const char* line;
        int code;
    } rows[] = {
        {"HTTP/1.1 200 OK", 200},
        {"HTTP/1.1 200", 200},
        {"HTTP/1.0 0404 X", 404},
        {"HTTP/1.1 OK", -1},
        {"HTTP/1.1  200 OK", -1},
        {"HTTP/1.1 2OO OK", -1},
        {"HTTP/1.1 -200 OK", -1},
        {"HTTP/1.1 +200 OK", -1},
        {"HTTP/1.1", -1},
        {"", -1},
        {"HTTP/1.1 99999999999", -1},
        {"HTTP/1.1 200\tOK", -1},
        {"x 301 y", 301},
    };
    for (const auto& row : rows)
        EXPECT_EQ(HttpResponseParser::statusCode(row.line), row.code) << row.line;
}

// The result's status is the final reply's code, however the reply ended; an interim reply's,
// an unreadable one's, or none at all give 0.
TEST(HttpResponseParserTest, ResultStatusIsTheFinalRepliesCode) {
    // The status is known as soon as the final status line is complete, so a close inside the
    // head, a cut-off body or a timeout still reports it. A code that statusCode() gives as -1
    // appears here as 0.
    const struct {
        const char* what;
        std::string input;
        End end;
        int status;
    } rows[] = {
        {"a success", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", End::None, 200},
        {"a failure status", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", End::None, 404},
        {"no reason phrase, closed", "HTTP/1.0 404\r\n\r\n", End::Close, 404},
        {"after an interim reply",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n",
         End::None, 403},
        {"an interim reply, then the close", "HTTP/1.1 100 Continue\r\n\r\n", End::Close, 0},
        {"a close inside the head", "HTTP/1.1 404 Not Found\r\nServ", End::Close, 404},
        {"a body cut off", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nok", End::Close, 200},
        {"a timeout inside a failure's body", "HTTP/1.1 503 Busy\r\nContent-Length: 9\r\n\r\nx",
         End::Timeout, 503},
        {"an unreadable code", "HTTP/1.1 abc Nope\r\n\r\n", End::Close, 0},
        {"another protocol", "HTTP/2 404 Not Found\r\n\r\n", End::None, 0},
        {"nothing came", "", End::Timeout, 0},
    };
    for (const auto& row : rows) {
        // Both ways of feeding must agree, so a status kept only when its line arrives in one
        // piece would be caught.
        for (const bool byteByByte : {false, true}) {
            HttpResponseParser p;
            if (byteByByte) {
                // The view points at the loop's own copy of the character, which the next round
                // replaces, so the parser must take the byte during the call.
                for (char c : row.input)
                    p.feed(std::string_view(&c, 1));
            } else {
                p.feed(row.input);
            }
            if (row.end == End::Close)
                p.close();
            else if (row.end == End::Timeout)
                p.timeout();
            // The result counts only once the reply is done. A failure here ends the test, so the
            // rows after it do not run.
            ASSERT_TRUE(p.done()) << row.what;
            EXPECT_EQ(p.result().status, row.status)
                << row.what << (byteByByte ? ", byte by byte" : "");
        }
    }
}

// Follows one parser through a failure reply, a reset and a success reply; each step builds on the
// state left by the one before.
TEST(HttpResponseParserTest, WaitKindIsFailureBodyOnlyWhileAFailureBodyIsRead) {
    HttpResponseParser p;
    EXPECT_EQ(p.waitKind(), Wait::Reply);
    EXPECT_FALSE(p.receivedAny());
    // The 404 is already known here, but the empty line that ends the head has not come.
    p.feed("HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n");
    EXPECT_TRUE(p.receivedAny());
    EXPECT_EQ(p.waitKind(), Wait::Reply) << "the head is still being read";
    // The CR LF ends the head, and "ab" is 2 of the 5 body bytes, so the parser is now inside a
    // failure's body.
    p.feed("\r\nab");
    EXPECT_EQ(p.waitKind(), Wait::FailureBody);
    // These 3 bytes complete the length of 5; once the reply is done the wait kind falls back to
    // Reply.
    EXPECT_EQ(p.feed("cde"), Progress::Done);
    EXPECT_EQ(p.waitKind(), Wait::Reply);

    // Makes the same parser ready for another reply: the bytes seen so far are forgotten, so
    // receivedAny() is false again.
    p.reset();
    EXPECT_FALSE(p.receivedAny());
    // Also stops at 2 of 5 body bytes, so only the status differs from the failure above.
    p.feed(kOk + "Content-Length: 5\r\n\r\nab");
    EXPECT_EQ(p.waitKind(), Wait::Reply) << "a success body";
}

// The body limit, fed in large pieces (a table row of 4 MiB split at every offset would be slow).
TEST(HttpResponseParserTest, BodyLimit) {
    // The chunked case writes half of this size as the literal 200000, which is hexadecimal for
    // 2097152. It must be changed together with kMaxBodyBytes, or the chunk data no longer matches
    // its size.
    const std::string full(kMaxBodyBytes, 'x');
    // Head and body are kept apart so that the body can be fed in pieces. The case one over the
    // limit by length has no body, as the announced length must fail by itself; the third chunk
    // likewise fails on its size line, before any data.
    struct Case {
        std::string head;
        std::string body;
        End end;
        Expect expect;
        const char* comment;
    } cases[] = {
        {kOk + "Content-Length: " + std::to_string(kMaxBodyBytes) + "\r\n\r\n", full, End::None,
         success(full, true), "exactly the limit, by length"},
        {kOk + "Content-Length: " + std::to_string(kMaxBodyBytes + 1) + "\r\n\r\n", "", End::None,
         failure(bodyTooLargeText(), false), "one over the limit, by length"},
        {kOk + "\r\n", full, End::Close, success(full, false), "exactly the limit, to the close"},
        {kOk + "\r\n", full + "y", End::None, failure(bodyTooLargeText(), false),
         "one over the limit, to the close"},
        {kOk + "Transfer-Encoding: chunked\r\n\r\n",
         "200000\r\n" + full.substr(0, kMaxBodyBytes / 2) + "\r\n200000\r\n" +
             full.substr(0, kMaxBodyBytes / 2) + "\r\n1\r\n",
         End::None, failure(bodyTooLargeText(), false), "chunks adding up beyond the limit"},
        {"HTTP/1.1 500 Oops\r\n\r\n", full + "y", End::None, failure("HTTP/1.1 500 Oops", false),
         "a failure body beyond the limit stops the drop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comment);
        // With a body of 4194304 bytes, 16384 divides it evenly, 100000 leaves a last piece of
        // 94304, and the largest size feeds it all at once.
        for (std::size_t piece : {std::size_t{16384}, std::size_t{100000}, kMaxBodyBytes * 2}) {
            HttpResponseParser p;
            // A length over the limit is already Done here, so the loop below does not run for it.
            Progress progress = p.feed(c.head);
            // Unlike run(), this stops feeding once the parser is done. substr() shortens the last
            // piece to what is left.
            for (std::size_t at = 0; at < c.body.size() && progress == Progress::NeedMore;
                 at += piece)
                progress = p.feed(std::string_view(c.body).substr(at, piece));
            if (c.end == End::Close)
                progress = p.close();
            // Must hold before the result is read; a failure ends the whole test.
            ASSERT_EQ(progress, Progress::Done);
            const Expect got{true, p.result().ok, p.result().text, p.result().keepOpen};
            // EXPECT_EQ would print both outcomes when they differ, with texts of up to the whole
            // body limit.
            EXPECT_TRUE(got == c.expect) << "pieces of " << piece;
        }
    }
}

// Sends three cookie headers and then as many as the limit allows, so three too many arrive. The
// first ones are kept and the surplus is dropped without failing the reply.
TEST(HttpResponseParserTest, HeadKeepsTheCookieHeadersInOrderUpToTheirLimit) {
    HttpResponseParser p;
    // Names match in any case, and the form with a 2 sets version2. The value "b=2, c=3" must stay
    // one entry, since splitting it at the comma is not done at this stage.
    std::string reply = kOk + "Set-Cookie: a=1\r\nset-cookie2: b=2, c=3\r\nSET-COOKIE: d=4\r\n";
    for (std::size_t i = 0; i < kMaxCookieHeadersPerReply; ++i)
        reply += "Set-Cookie: more=" + std::to_string(i) + "\r\n";
    p.feed(reply + "Content-Length: 0\r\n\r\n");
    // The head is read only after it is complete.
    ASSERT_TRUE(p.headComplete());
    const auto& cookies = p.head().cookies;
    // An assertion, because the lines below index the first three entries.
    ASSERT_EQ(cookies.size(), kMaxCookieHeadersPerReply);
    EXPECT_FALSE(cookies[0].version2);
    EXPECT_EQ(cookies[0].value, "a=1");
    EXPECT_TRUE(cookies[1].version2);
    EXPECT_EQ(cookies[1].value, "b=2, c=3");
    EXPECT_EQ(cookies[2].value, "d=4");
}

// Checks what a finished parser still accepts. The timeout comes before the extra byte, so the
// test can show that the timeout leaves the success as it was and that the byte is what ends the
// reuse.
TEST(HttpResponseParserTest, MoreBytesOrACloseAfterTheEndOnlyStopTheReuse) {
    HttpResponseParser p;
    ASSERT_EQ(p.feed(kOk + "Content-Length: 2\r\n\r\n17"), Progress::Done);
    EXPECT_TRUE(p.result().keepOpen);
    EXPECT_EQ(p.timeout(), Progress::Done);
    EXPECT_TRUE(p.result().ok) << "a timeout after the end changes nothing";
    // The byte belongs to no request of ours, so it is not added to the text, but the connection
    // can no longer be trusted to start cleanly at the next reply.
    EXPECT_EQ(p.feed("x"), Progress::Done);
    EXPECT_EQ(p.result().text, "17");
    EXPECT_FALSE(p.result().keepOpen);
}

} // namespace
} // namespace orbelin::http
