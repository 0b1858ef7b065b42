// An incremental reader of one HTTP/1.1 reply, with no I/O: bytes in pieces of any size, the
// server's close and the caller's timeout go in; "need more" or the outcome comes out. The same
// bytes give the same outcome however they are divided into pieces.
#pragma once

#include "game/http/HttpTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orbelin::http {

struct CookieLine {
    bool version2 = false; // from Set-Cookie2 rather than Set-Cookie
    std::string value;
};

// What the header block of the final reply (not a 100) said, as far as the client cares.
struct ReplyHead {
    std::string statusLine; // as received, without its line end
    int status = -1;        // the word after the first space, decimal; -1 when unreadable
    bool location = false;  // a Location header came
    bool connectionClose = false;
    std::int64_t retryAfter = -1; // a Retry-After in seconds (digits only); -1: none
    std::vector<CookieLine> cookies;
    bool haveLength = false; // a Content-Length value that is a number came
    std::uint64_t length = 0;
    bool lengthConflict = false; // two Content-Length numbers differ
    bool haveTransferEncoding = false;
    std::string lastCoding; // the last transfer coding named, lower case
    bool plainText = false; // the Content-Type is text/plain
};

// How the body's end is found.
enum class Framing { None, Length, Chunked, UntilClose };

class HttpResponseParser {
public:
    void reset(); // ready for a new reply

    Progress feed(std::string_view bytes); // bytes after the reply's end are dropped
    Progress close();                      // the server closed the connection
    Progress timeout();                    // a wait ran out

    bool headComplete() const { return headDone_; } // head() is the final reply's
    const ReplyHead& head() const { return head_; }
    Wait waitKind() const;
    bool receivedAny() const { return receivedAny_; }
    bool done() const { return phase_ == Phase::Done; }
    const Result& result() const { return result_; }

    // The status code of a status line: the word after its first space, read as a decimal
    // number; -1 when there is none.
    static int statusCode(std::string_view statusLine);
    // Whether the status line's protocol word (before its first space) is HTTP/1.x.
    static bool isHttp1(std::string_view statusLine);

private:
    enum class Phase {
        StatusLine,
        Headers,
        Body,       // a body of known length
        UntilClose, // a body that ends with the connection
        ChunkSize,
        ChunkData,
        ChunkEnd, // the line end after a chunk's data
        Trailers,
        Done,
    };
    enum class LineStep { Line, More, TooLong };

    // Each takes bytes from the start of what is left and returns how many it used.
    std::size_t takeLine(std::string_view bytes);
    std::size_t takeBody(std::string_view bytes);
    LineStep nextLine(std::string_view bytes, std::size_t& used); // the line collects in line_
    void onLine(const std::string& line);
    void statusLine(const std::string& line);
    void headerLine(const std::string& line);
    void chunkSizeLine(const std::string& line);
    std::string failureStatusText() const;
    void interpretPending();
    void endOfHead();
    bool addBody(std::string_view bytes);
    void bodyTrouble(const std::string& text);
    void fail(const std::string& text);
    void finish();

    Phase phase_ = Phase::StatusLine;
    std::string line_;    // the line being collected
    std::string pending_; // the latest header line, kept until no continuation can follow
    bool havePending_ = false;
    ReplyHead head_;
    bool headDone_ = false;
    bool success_ = false;     // the final reply's status is a success
    bool keepAllowed_ = false; // the head allows the connection to carry on
    std::uint64_t remaining_ = 0;
    std::uint64_t bodyBytes_ = 0;
    bool receivedAny_ = false;
    std::size_t headBytes_ = 0; // of every head of this reply, interim ones included
    int interimReplies_ = 0;
    std::string failureBody_; // a failure reply's first body bytes, for its reason
    Result result_;
};

} // namespace orbelin::http
