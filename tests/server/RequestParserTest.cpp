// The request reader: one table of requests and what each gives, every one read whole and from
// every shorter piece (which must give "need more" or the same result), with its last byte
// right before an unreadable page where the system has one, so that reading past the end
// crashes instead of passing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "server/RequestParser.h"

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace orbelin::server {
namespace {

// A copy of some bytes that ends where readable memory ends.
class Fenced {
public:
    // Maps whole pages, makes the last one unreadable and copies the bytes so that they end
    // exactly where it begins. A read one byte past the end then faults at once, where in an
    // ordinary buffer it could go unnoticed. Where no mapping can be had, a plain copy takes its
    // place.
    explicit Fenced(std::string_view bytes) {
#ifndef _WIN32
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        // The size rounded up to whole pages, plus one for the fence. With 4096-byte pages, 30
        // bytes give (30 + 4095) / 4096 + 1 = 2 pages, and no bytes give 1, the fence alone.
        pages_ = (bytes.size() + page - 1) / page + 1;
        void* p = mmap(nullptr, pages_ * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                       -1, 0);
        if (p != MAP_FAILED) {
            base_ = static_cast<char*>(p);
            // Protection works on whole pages, so it is the data that is moved up to the fence,
            // not the fence to the data.
            mprotect(base_ + (pages_ - 1) * page, page, PROT_NONE);
            // Counts back from the fence: 30 bytes on 4096-byte pages start at offset 4066. With
            // no bytes the start is the fence itself, so reading even one byte of an empty piece
            // faults.
            char* start = base_ + (pages_ - 1) * page - bytes.size();
            std::memcpy(start, bytes.data(), bytes.size());
            view_ = std::string_view(start, bytes.size());
            return;
        }
#endif
        // Reached on Windows or when mmap fails. The parser's results are checked all the same,
        // but a read past the end is no longer certain to crash.
        copy_ = bytes;
        view_ = copy_;
    }
    ~Fenced() {
#ifndef _WIN32
        // base_ stays null when the bytes went into copy_, which frees itself; only a mapping has
        // to be returned, at the full length it was made with, fence included.
        if (base_)
            munmap(base_, pages_ * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
#endif
    }
    // A copy would unmap the same pages a second time, and its view_ would still point into the
    // first object's memory.
    Fenced(const Fenced&) = delete;
    Fenced& operator=(const Fenced&) = delete;
    // Valid only while this object lives, as must be whatever a parse leaves pointing into it.
    std::string_view view() const {
        return view_;
    }

private:
    char* base_ = nullptr;
    std::size_t pages_ = 0;
    std::string copy_;
    std::string_view view_;
};

// Above the length of every request here that must be accepted, and small enough for one long
// header to pass it: the 25 bytes of kGet, "X: " and 200 letters make 228 before the head has even
// ended.
constexpr std::size_t kLimit = 200;

// The fenced copy is gone when this returns, so a caller must not read those parts of request that
// point into the bytes. The table's test reads only keepAlive and cookies; the tests that look at
// the target keep a Fenced of their own.
ParseResult parseFenced(std::string_view bytes, ParsedRequest& request) {
    const Fenced fenced(bytes);
    return parseRequest(fenced.view(), kLimit, request);
}

// One row of the table. cookies is compared only for Done rows, and comment serves only to name
// the row when a check fails.
struct Case {
    std::string bytes;
    ParseResult::Status status;
    int refusal; // Refused: the status; Done: 1 with keep-alive, 0 without
    std::string cookies = {};
    const char* comment = "";
};

// Has to stay above kCases, whose rows are built from it: objects at namespace scope in one file
// are initialized in the order they are defined.
const std::string kGet = "GET /stav?id=1 HTTP/1.1\r\n";

// A row is either Done or Refused, since the test takes whatever is not Done for a refusal with a
// code and a reason. A Done row must hold exactly one request with nothing after it, because used
// is compared with the row's whole length.
const Case kCases[] = {
    // Well-formed requests, and what they keep.
    {kGet + "Host: x\r\n\r\n", ParseResult::Done, 1, "", "the client's request"},
    {"GET /healthz HTTP/1.0\r\n\r\n", ParseResult::Done, 0, "", "1.0 closes by default"},
    {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", ParseResult::Done, 1, "", "1.0 kept"},
    {kGet + "Connection: foo, close\r\n\r\n", ParseResult::Done, 0, "", "close among options"},
    {"GET / HTTP/1.0\r\nConnection: close, keep-alive\r\n\r\n", ParseResult::Done, 0, "",
     "close wins over keep-alive in 1.0"},
    {kGet + "Cookie: a=1\r\ncookie:orbelin=ab \r\n\r\n", ParseResult::Done, 1, "a=1; orbelin=ab",
     "cookie lines joined, blanks trimmed, any case"},
    {kGet + "X-Any: caf\xc3\xa9\t!\r\n\r\n", ParseResult::Done, 1, "", "obs-text, tab in a value"},
    {kGet + "Content-Length: 000\r\n\r\n", ParseResult::Done, 1, "", "a length of zero"},
    {kGet + "Transfer-Encoding: Chunked\r\n\r\n0\r\n\r\n", ParseResult::Done, 1, "",
     "only the last chunk"},
    {kGet + "Transfer-Encoding: chunked\r\n\r\n000;x=y\r\nT: 1\r\n\r\n", ParseResult::Done, 1, "",
     "an extension and a trailer"},
    {kGet + "Transfer-Encoding: chunked,\r\n\r\n0\r\n\r\n", ParseResult::Done, 1, "",
     "an empty list element"},

    // Refused: not a request.
    {"GARBAGE\r\n\r\n", ParseResult::Refused, 400, "", "no request line"},
    {"GET  / HTTP/1.1\r\n\r\n", ParseResult::Refused, 400, "", "two spaces"},
    {"GET / HTTP/2.0\r\n\r\n", ParseResult::Refused, 400, "", "another version"},
    {"G@T / HTTP/1.1\r\n\r\n", ParseResult::Refused, 400, "", "method not a token"},
    {"GET /a\x01 HTTP/1.1\r\n\r\n", ParseResult::Refused, 400, "", "control in the target"},
    {"\r\nGET / HTTP/1.1\r\n\r\n", ParseResult::Refused, 400, "", "an empty line first"},
    {"GET / HTTP/1.1\n\n", ParseResult::Refused, 400, "", "bare LF"},
    {kGet + "Host: x\n\r\n", ParseResult::Refused, 400, "", "bare LF in the headers"},
    {kGet + "Host : x\r\n\r\n", ParseResult::Refused, 400, "", "blank before the colon"},
    {kGet + ": x\r\n\r\n", ParseResult::Refused, 400, "", "no name"},
    {kGet + "Host x\r\n\r\n", ParseResult::Refused, 400, "", "no colon"},
    {kGet + "X: a\x7f\r\n\r\n", ParseResult::Refused, 400, "", "DEL in a value"},
    {kGet + "X: a\rb\r\n\r\n", ParseResult::Refused, 400, "", "bare CR in a value"},
    {kGet + "X: a\r\n b\r\n\r\n", ParseResult::Refused, 400, "", "obs-fold"},
    {kGet + "X: a\r\n\tb\r\n\r\n", ParseResult::Refused, 400, "", "obs-fold with a tab"},
    {kGet + "Transfer-Encoding:\r\n chunked\r\n\r\n0\r\n\r\n", ParseResult::Refused, 400, "",
     "chunked folded onto an empty Transfer-Encoding"},

    // Refused: the request's end is uncertain.
    {kGet + "Transfer-Encoding: xchunked\r\n\r\n", ParseResult::Refused, 400, "", ""},
    {kGet + "Transfer-Encoding: chunked, identity\r\n\r\n", ParseResult::Refused, 400, "", ""},
    {kGet + "Transfer-Encoding: gzip\r\n\r\n", ParseResult::Refused, 400, "", ""},
    {kGet + "Transfer-Encoding: identity\r\n\r\n", ParseResult::Refused, 400, "", ""},
    {kGet + "Transfer-Encoding: chunked, chunked\r\n\r\n", ParseResult::Refused, 400, "", ""},
    {kGet + "Transfer-Encoding: chunked;a=b\r\n\r\n", ParseResult::Refused, 400, "",
     "chunked takes no parameters"},
    {kGet + "Transfer-Encoding: \r\n\r\n", ParseResult::Refused, 400, "", "empty"},
    {kGet + "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n",
     ParseResult::Refused, 400, "", "two lines, identity last"},
    {kGet + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", ParseResult::Refused, 501, "",
     "a coding before chunked"},
    {kGet + "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
     ParseResult::Refused, 501, "", "the same on two lines"},
    {"GET / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", ParseResult::Refused, 400, "",
     "HTTP/1.0"},
    {kGet + "Transfer-Encoding: chunked\r\nContent-Length: 0\r\n\r\n0\r\n\r\n",
     ParseResult::Refused, 400, "", "both framings"},
    {kGet + "Content-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
     ParseResult::Refused, 400, "", "both framings, length first"},
    {kGet + "Content-Length: 0\r\nContent-Length: 0\r\n\r\n", ParseResult::Refused, 400, "",
     "two equal lengths"},
    {kGet + "Content-Length: 0, 0\r\n\r\n", ParseResult::Refused, 400, "", "a list of lengths"},
    {kGet + "Content-Length: ,\r\n\r\n", ParseResult::Refused, 400, "", "an empty list"},
    {kGet + "Content-Length:\r\n\r\n", ParseResult::Refused, 400, "", "no length"},
    {kGet + "Content-Length: +0\r\n\r\n", ParseResult::Refused, 400, "", "a sign"},
    {kGet + "Content-Length: -0\r\n\r\n", ParseResult::Refused, 400, "", "a minus"},
    {kGet + "Content-Length: 0x0\r\n\r\n", ParseResult::Refused, 400, "", "hexadecimal"},
    {kGet + "Content-Length: 0 0\r\n\r\n", ParseResult::Refused, 400, "", "a blank inside"},
    {kGet + "Content-Length: 99999999999999999999\r\n\r\n", ParseResult::Refused, 400, "",
     "beyond 64 bits"},
    {kGet + "Transfer-Encoding: chunked\r\n\r\nx\r\n\r\n", ParseResult::Refused, 400, "",
     "a chunk size that is not hexadecimal"},
    {kGet + "Transfer-Encoding: chunked\r\n\r\n0 x\r\n\r\n", ParseResult::Refused, 400, "",
     "junk after the chunk size"},
    {kGet + "Transfer-Encoding: chunked\r\n\r\n0\r\n bad\r\n\r\n", ParseResult::Refused, 400, "",
     "a folded trailer"},

    // Refused: a body, or too long.
    {kGet + "Content-Length: 5\r\n\r\n", ParseResult::Refused, 413, "", "a length, no body yet"},
    {kGet + "Transfer-Encoding: chunked\r\n\r\n5\r\n", ParseResult::Refused, 413, "",
     "a chunk, before its data"},
    {kGet + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffffffffffff\r\n", ParseResult::Refused,
     413, "", "a chunk size beyond 64 bits"},
    {kGet + "X: " + std::string(kLimit, 'a') + "\r\n\r\n", ParseResult::Refused, 431, "",
     "a head beyond the limit"},
    {kGet + "X: " + std::string(kLimit, 'a'), ParseResult::Refused, 431, "",
     "beyond the limit before its end"},
};

// Leaves out reason, so a piece may be refused in other words than the whole, but not with another
// code or another used.
bool same(const ParseResult& a, const ParseResult& b) {
    return a.status == b.status && a.used == b.used && a.refusal == b.refusal;
}

// Each piece is parsed from its first byte into a fresh ParsedRequest, so the result depends on
// the bytes alone and not on an earlier call.
TEST(RequestParser, EveryCaseWholeAndInEveryPiece) {
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.comment);
        SCOPED_TRACE(k.bytes);
        ParsedRequest request;
        const ParseResult whole = parseFenced(k.bytes, request);
        // Stops the whole test, not just this row: the checks below make sense only once the
        // status is right.
        ASSERT_EQ(whole.status, k.status);
        if (k.status == ParseResult::Done) {
            EXPECT_EQ(whole.used, k.bytes.size());
            EXPECT_EQ(request.keepAlive, k.refusal == 1);
            EXPECT_EQ(request.cookies, k.cookies);
        } else {
            EXPECT_EQ(whole.refusal, k.refusal) << whole.reason;
            EXPECT_FALSE(whole.reason.empty());
        }
        // A piece gives "need more" until the bytes that decide have come; then the same.
        bool decided = false;
        // In a Done row whole.used is the full length, so a piece that ended early with a smaller
        // used would fail the comparison; such a request completes only with its last byte. A
        // Refused row may be decided at any length.
        for (std::size_t n = 0; n < k.bytes.size(); ++n) {
            ParsedRequest partial;
            // The view is cut without copying, and Fenced then copies just those n bytes. Parsing
            // the cut view directly would leave the row's remaining bytes readable behind it and
            // hide a read too far.
            const ParseResult r = parseFenced(std::string_view(k.bytes).substr(0, n), partial);
            if (r.status == ParseResult::NeedMore) {
                // The pieces only grow, so asking for more after a result would mean that later
                // bytes had undone it.
                EXPECT_FALSE(decided) << "need more after a result, at " << n;
            } else {
                decided = true;
                EXPECT_TRUE(same(r, whole)) << "at " << n << ": " << r.reason;
            }
        }
    }
}

TEST(RequestParser, ARequestEndsWhereTheNextBegins) {
    const std::string first = kGet + "Cookie: orbelin=1\r\n\r\n";
    const std::string second = "GET /start HTTP/1.1\r\n\r\n";
    ParsedRequest request;
    // The joined string is a temporary that dies at the end of this line; Fenced has copied it by
    // then.
    const Fenced both(first + second); // the parts point into it
    const ParseResult r = parseRequest(both.view(), kLimit, request);
    ASSERT_EQ(r.status, ParseResult::Done);
    // 25 bytes of request line, 19 of the cookie line and 2 of the empty line: 46, which is where
    // the second request starts.
    EXPECT_EQ(r.used, first.size());
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/stav?id=1");
    EXPECT_EQ(request.cookies, "orbelin=1");
    // Read again from the second: the parts of the first are forgotten.
    const ParseResult r2 = parseRequest(both.view().substr(r.used), kLimit, request);
    ASSERT_EQ(r2.status, ParseResult::Done);
    EXPECT_EQ(request.target, "/start");
    // The second request has no Cookie line and is read into the same object, so a value left over
    // from the first would show here.
    EXPECT_EQ(request.cookies, "");
}

// The two lines differ in case, have another header between them and carry extra blanks, yet give
// one list, joined with a comma where cookies are joined with a semicolon.
TEST(RequestParser, AcceptEncodingLinesAreJoinedAndForgottenWithTheRequest) {
    const std::string first =
        kGet + "Accept-Encoding: gzip;q=0\r\nX: 1\r\naccept-encoding:  deflate \r\n\r\n";
    const std::string second = "GET /start HTTP/1.1\r\n\r\n";
    ParsedRequest request;
    const Fenced both(first + second);
    const ParseResult r = parseRequest(both.view(), kLimit, request);
    ASSERT_EQ(r.status, ParseResult::Done);
    EXPECT_EQ(request.acceptEncoding, "gzip;q=0, deflate");
    // The second request names no encodings, so the list has to come back empty and not keep the
    // first one's.
    ASSERT_EQ(parseRequest(both.view().substr(r.used), kLimit, request).status, ParseResult::Done);
    EXPECT_EQ(request.acceptEncoding, "");
}

} // namespace
} // namespace orbelin::server
