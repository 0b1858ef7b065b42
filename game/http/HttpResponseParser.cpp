// The reply reader's state machine. Lines end in LF with a CR before it dropped; the body's
// framing is decided in one place, decideFraming(), with the reason for each rule.
#include "game/http/HttpResponseParser.h"

#include "game/http/FailureKinds.h"

#include "game/http/HttpFailureTexts.h"
#include "game/http/HttpLimits.h"
#include "game/http/HttpText.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace orbelin::http {

namespace {

// A run of decimal digits and nothing else; values beyond 64 bits saturate (they are beyond
// every limit anyway).
bool readDecimal(std::string_view s, std::uint64_t& value) {
    const char* end = s.data() + s.size();
    const auto [stop, error] = std::from_chars(s.data(), end, value);
    if (error == std::errc::invalid_argument || stop != end)
        return false;
    if (error == std::errc::result_out_of_range)
        value = std::numeric_limits<std::uint64_t>::max();
    return true;
}

// Calls each with every item of a comma-separated header value, blanks around it trimmed.
template <typename Each> void forEachListItem(std::string_view list, Each each) {
    while (true) {
        const std::size_t comma = list.find(',');
        each(trimBlanks(list.substr(0, comma)));
        if (comma == std::string_view::npos)
            return;
        list.remove_prefix(comma + 1);
    }
}

// A chunk-size line: hexadecimal digits, optional blanks, then nothing or ";" and extensions.
// A size beyond 64 bits is no size.
bool readChunkSize(std::string_view line, std::uint64_t& size) {
    line = trimBlanks(line);
    const auto [stop, error] = std::from_chars(line.data(), line.data() + line.size(), size, 16);
    if (error != std::errc())
        return false;
    std::string_view rest = trimBlanks(line.substr(static_cast<std::size_t>(stop - line.data())));
    return rest.empty() || rest.front() == ';';
}

struct FramingDecision {
    Framing framing = Framing::UntilClose;
    bool conflict = false; // the reply's end cannot be told: it fails
    bool keepOpen = true;  // whether the framing lets the connection carry on
};

// The reply corners, decided here once:
FramingDecision decideFraming(const ReplyHead& h) {
    FramingDecision d;
    // 1xx, 204 and 304 never carry a body, whatever their headers say (a 304's Content-Length
    // describes a resource, not this reply). A 1xx other than 100 is followed by a further reply
    // that nobody reads, so its connection is not reused.
    if ((h.status >= 100 && h.status <= 199) || h.status == 204 || h.status == 304) {
        d.framing = Framing::None;
        d.keepOpen = !(h.status >= 101 && h.status <= 199);
        return d;
    }
    // Transfer-Encoding wins over Content-Length, as in HTTP/1.1. Both together hint at a
    // smuggled reply, so that connection is not reused.
    if (h.haveTransferEncoding) {
        // Chunked only when it is the last coding; otherwise only the close ends the body.
        d.framing = h.lastCoding == "chunked" ? Framing::Chunked : Framing::UntilClose;
        d.keepOpen = d.framing == Framing::Chunked && !h.haveLength;
        return d;
    }
    // Two Content-Length numbers that differ leave the reply's end unknown: a failure. A value
    // that is no number is no length, and the next rule applies.
    if (h.lengthConflict) {
        d.conflict = true;
        d.keepOpen = false;
        return d;
    }
    if (h.haveLength) {
        d.framing = Framing::Length;
        return d;
    }
    // Without a length the server's close ends the body; the connection is gone after it.
    d.framing = Framing::UntilClose;
    d.keepOpen = false;
    return d;
}

// Further corners, kept in the state machine below:
// - a bare LF ends a chunk-size line and a chunk's data as it ends every other line;
// - a chunk size that is not hexadecimal or overflows 64 bits, or chunk data not followed by an
//   empty line, fails with kMalformedChunk;
// - a header line that starts with a blank continues the previous header (joined with one
//   space, the whole bounded by kMaxLineLength); one right after the status line is ignored;
// - a close inside a body of known length, a chunk or the trailers fails with
//   kConnectionClosedGracefully: a cut-off body is never taken for the reply;
// - bytes after the reply's end are dropped and the connection is not reused, since they would
//   be taken for the next request's reply;
// - trouble inside a failure reply's body (close, bad chunk, too long) ends it with the
//   failure's own text, the status line; only a timeout gives kReadTimeout.

} // namespace

void HttpResponseParser::reset() {
    *this = HttpResponseParser();
}

int HttpResponseParser::statusCode(std::string_view statusLine) {
    const std::size_t space = statusLine.find(' ');
    if (space == std::string_view::npos)
        return -1;
    std::string_view word = statusLine.substr(space + 1);
    word = word.substr(0, word.find(' '));
    std::uint64_t value = 0;
    if (!readDecimal(word, value) || value > static_cast<std::uint64_t>(1000000000))
        return -1;
    return static_cast<int>(value);
}

Wait HttpResponseParser::waitKind() const {
    return headDone_ && !success_ && phase_ != Phase::Done ? Wait::FailureBody : Wait::Reply;
}

HttpResponseParser::LineStep HttpResponseParser::nextLine(std::string_view bytes,
                                                          std::size_t& used) {
    const std::size_t lf = bytes.find('\n');
    const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
    used = lf == std::string_view::npos ? bytes.size() : lf + 1;
    // One byte more than the limit may be a CR that the LF drops.
    if (line_.size() + end > kMaxLineLength + 1)
        return LineStep::TooLong;
    line_.append(bytes.substr(0, end));
    if (lf == std::string_view::npos)
        return LineStep::More;
    if (!line_.empty() && line_.back() == '\r')
        line_.pop_back();
    return line_.size() > kMaxLineLength ? LineStep::TooLong : LineStep::Line;
}

void HttpResponseParser::fail(const std::string& text) {
    result_.ok = false;
    result_.text = text;
    result_.keepOpen = false;
    phase_ = Phase::Done;
}

void HttpResponseParser::finish() {
    result_.ok = success_;
    if (!success_)
        result_.text = failureStatusText();
    result_.keepOpen = keepAllowed_;
    phase_ = Phase::Done;
}

void HttpResponseParser::bodyTrouble(const std::string& text) {
    if (success_) {
        fail(text);
        return;
    }
    keepAllowed_ = false;
    failureBody_.clear(); // a reason is taken only from a body read to its end
    finish();
}

bool HttpResponseParser::addBody(std::string_view bytes) {
    if (bytes.size() > kMaxBodyBytes - bodyBytes_) {
        bodyTrouble(bodyTooLargeText());
        return false;
    }
    bodyBytes_ += bytes.size();
    if (success_)
        result_.text.append(bytes);
    else if (head_.plainText && failureBody_.size() < kMaxReasonBytes)
        failureBody_.append(bytes.substr(0, kMaxReasonBytes - failureBody_.size()));
    return true;
}

void HttpResponseParser::interpretPending() {
    if (!havePending_)
        return;
    havePending_ = false;
    const std::string_view line(pending_);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return; // no header at all: ignored
    const std::string_view name = trimBlanks(line.substr(0, colon));
    const std::string_view value = trimBlanks(line.substr(colon + 1));
    if (equalsNoCase(name, "content-length")) {
        forEachListItem(value, [this](std::string_view item) {
            std::uint64_t n = 0;
            if (readDecimal(item, n)) {
                if (head_.haveLength && head_.length != n)
                    head_.lengthConflict = true;
                head_.haveLength = true;
                head_.length = n;
            }
        });
    } else if (equalsNoCase(name, "transfer-encoding")) {
        head_.haveTransferEncoding = true;
        forEachListItem(value, [this](std::string_view coding) {
            if (!coding.empty())
                head_.lastCoding = lowerCase(coding);
        });
    } else if (equalsNoCase(name, "connection") || equalsNoCase(name, "proxy-connection")) {
        if (equalsNoCase(value, "close"))
            head_.connectionClose = true;
    } else if (equalsNoCase(name, "content-type")) {
        head_.plainText = isPlainText(value);
    } else if (equalsNoCase(name, "location")) {
        head_.location = true;
    } else if (equalsNoCase(name, "retry-after")) {
        head_.retryAfter = retryAfterSeconds(value);
    } else if (equalsNoCase(name, "set-cookie") || equalsNoCase(name, "set-cookie2")) {
        if (head_.cookies.size() < kMaxCookieHeadersPerReply)
            head_.cookies.push_back({name.size() == 11, std::string(value)});
    }
}

void HttpResponseParser::headerLine(const std::string& line) {
    if (line.empty()) {
        interpretPending();
        endOfHead();
        return;
    }
    if (isBlank(line.front())) {
        if (!havePending_)
            return; // nothing to continue
        const std::string_view more = trimBlanks(line);
        if (pending_.size() + 1 + more.size() > kMaxLineLength) {
            fail(kMaxLineLengthExceeded);
            return;
        }
        pending_ += ' ';
        pending_.append(more);
        return;
    }
    interpretPending();
    pending_ = line;
    havePending_ = true;
}

void HttpResponseParser::endOfHead() {
    if (head_.status == 100) {
        // An interim reply: its headers are read past, and the next status line follows.
        head_ = ReplyHead();
        phase_ = Phase::StatusLine;
        return;
    }
    headDone_ = true;
    result_.retryAfter = head_.retryAfter;
    const int s = head_.status;
    const bool redirect = (s >= 300 && s <= 399 && s != 304) || head_.location;
    success_ = !redirect && s >= 200 && s <= 299;
    const FramingDecision d = decideFraming(head_);
    keepAllowed_ = d.keepOpen && !head_.connectionClose;
    if (d.conflict) {
        bodyTrouble(kConflictingContentLength);
        return;
    }
    switch (d.framing) {
    case Framing::None:
        finish();
        return;
    case Framing::Length:
        if (head_.length > kMaxBodyBytes) {
            bodyTrouble(bodyTooLargeText());
            return;
        }
        remaining_ = head_.length;
        if (remaining_ == 0)
            finish();
        else
            phase_ = Phase::Body;
        return;
    case Framing::Chunked:
        phase_ = Phase::ChunkSize;
        return;
    case Framing::UntilClose:
        phase_ = Phase::UntilClose;
        return;
    }
}

Progress HttpResponseParser::feed(std::string_view bytes) {
    if (!bytes.empty())
        receivedAny_ = true;
    if (phase_ == Phase::Done) {
        if (!bytes.empty())
            result_.keepOpen = false; // bytes nobody asked for
        return Progress::Done;
    }
    std::size_t used = 0;
    while (phase_ != Phase::Done && used < bytes.size()) {
        const std::string_view rest = bytes.substr(used);
        const bool body =
            phase_ == Phase::Body || phase_ == Phase::ChunkData || phase_ == Phase::UntilClose;
        used += body ? takeBody(rest) : takeLine(rest);
    }
    if (phase_ != Phase::Done)
        return Progress::NeedMore;
    if (used < bytes.size())
        result_.keepOpen = false; // bytes of a further reply: they would be taken for the next
    return Progress::Done;
}

std::size_t HttpResponseParser::takeLine(std::string_view bytes) {
    const bool inHead = phase_ == Phase::StatusLine || phase_ == Phase::Headers;
    // No further than the byte that would cross the head's limit: where a line grows too long
    // before that byte, that is the failure, whatever the pieces.
    if (inHead)
        bytes = bytes.substr(0, kMaxHeadBytes - headBytes_ + 1);
    std::size_t used = 0;
    const LineStep step = nextLine(bytes, used);
    if (step == LineStep::TooLong) {
        // Over-long lines of the head always fail; inside a failure's body, its status.
        if (inHead)
            fail(kMaxLineLengthExceeded);
        else
            bodyTrouble(kMaxLineLengthExceeded);
        return used;
    }
    if (inHead && (headBytes_ += used) > kMaxHeadBytes) {
        fail(headTooLargeText());
        return used;
    }
    if (step == LineStep::Line) {
        onLine(line_);
        line_.clear();
    }
    return used;
}

void HttpResponseParser::onLine(const std::string& line) {
    switch (phase_) {
    case Phase::StatusLine:
        statusLine(line);
        return;
    case Phase::Headers:
        headerLine(line);
        return;
    case Phase::ChunkSize:
        chunkSizeLine(line);
        return;
    case Phase::ChunkEnd:
        if (!line.empty())
            bodyTrouble(kMalformedChunk);
        else
            phase_ = Phase::ChunkSize;
        return;
    case Phase::Trailers:
        if (line.empty())
            finish(); // the empty line after the trailers
        return;
    case Phase::Body:
    case Phase::UntilClose:
    case Phase::ChunkData:
    case Phase::Done:
        return;
    }
}

// The protocol word must be HTTP/1.x: anything else (an empty line, a NUL, another protocol)
// cannot be framed or trusted, so it fails at once and names what came.
void HttpResponseParser::statusLine(const std::string& line) {
    if (!isHttp1(line)) {
        fail(notHttp1Text(line));
        return;
    }
    head_.statusLine = line;
    head_.status = statusCode(line);
    // An interim reply's code is not the reply's; an unreadable one is no code at all.
    result_.status = head_.status == 100 || head_.status < 0 ? 0 : head_.status;
    if (head_.status == 100 && ++interimReplies_ > kMaxInterimReplies) {
        fail(tooManyInterimRepliesText());
        return;
    }
    phase_ = Phase::Headers;
}

bool HttpResponseParser::isHttp1(std::string_view statusLine) {
    const std::string_view word = statusLine.substr(0, statusLine.find(' '));
    return word.size() == 8 && word.substr(0, 7) == "HTTP/1." && word[7] >= '0' && word[7] <= '9';
}

// A failure status's text is its status line as received; one whose code cannot be read is
// shown printable and cut. A plain-text body's first line follows it as the reason.
std::string HttpResponseParser::failureStatusText() const {
    return failureReplyText(head_.status == -1
                                ? printableExcerpt(head_.statusLine, kMaxShownStatusLine)
                                : head_.statusLine,
                            head_.plainText, failureBody_);
}

void HttpResponseParser::chunkSizeLine(const std::string& line) {
    std::uint64_t size = 0;
    if (!readChunkSize(line, size)) {
        bodyTrouble(kMalformedChunk);
    } else if (size == 0) {
        phase_ = Phase::Trailers;
    } else if (size > kMaxBodyBytes - bodyBytes_) {
        bodyTrouble(bodyTooLargeText());
    } else {
        remaining_ = size;
        phase_ = Phase::ChunkData;
    }
}

// Body bytes: the rest of a body of known length or of a chunk, or all of a body that ends with
// the connection.
std::size_t HttpResponseParser::takeBody(std::string_view bytes) {
    if (phase_ == Phase::UntilClose)
        return addBody(bytes) ? bytes.size() : 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size()));
    if (!addBody(bytes.substr(0, n)))
        return 0;
    remaining_ -= n;
    if (remaining_ == 0) {
        if (phase_ == Phase::Body)
            finish();
        else
            phase_ = Phase::ChunkEnd;
    }
    return n;
}

Progress HttpResponseParser::close() {
    switch (phase_) {
    case Phase::Done:
        result_.keepOpen = false;
        break;
    case Phase::StatusLine:
        fail(kConnectionClosedGracefully);
        break;
    case Phase::Headers:
        if (head_.status == 100)
            fail(kConnectionClosedGracefully); // no final status line came
        else if (head_.status >= 200 && head_.status <= 299)
            fail(kUndefinedSituation);
        else
            fail(failureStatusText());
        break;
    case Phase::UntilClose:
        keepAllowed_ = false;
        finish();
        break;
    case Phase::Body:
    case Phase::ChunkSize:
    case Phase::ChunkData:
    case Phase::ChunkEnd:
    case Phase::Trailers:
        bodyTrouble(kConnectionClosedGracefully);
        break;
    }
    return Progress::Done;
}

Progress HttpResponseParser::timeout() {
    if (phase_ != Phase::Done)
        fail(kReadTimeout);
    return Progress::Done;
}

} // namespace orbelin::http
