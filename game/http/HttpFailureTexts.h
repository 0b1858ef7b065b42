// Every failure text of the HTTP client, byte for byte, in one place. Which system error gives
// which socket failure is each platform's driver's (net/SocketErrors for POSIX).
#pragma once

#include "game/http/HttpLimits.h"
#include "game/http/HttpText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orbelin::http {

// The server closed the connection before a complete status line (or inside a body).
inline constexpr const char* kConnectionClosedGracefully = "Connection Closed Gracefully.";
// A status, header, chunk-size or trailer line longer than kMaxLineLength.
inline constexpr const char* kMaxLineLengthExceeded = "Max line length exceeded.";
// A wait for reply data ran out.
inline constexpr const char* kReadTimeout = "Read Timeout";
// A success status whose header block the server cut off by closing the connection.
inline constexpr const char* kUndefinedSituation = "Undefined situation";
// The host part of the URL is empty.
inline constexpr const char* kEmptyHost = "No host name given";
// The URL holds a byte below 32 or 127; it would split or corrupt the request.
inline constexpr const char* kControlCharacterInHost = "Host name holds a control character";
// Two Content-Length values that differ: the reply's end cannot be told.
inline constexpr const char* kConflictingContentLength =
    "Reply has conflicting Content-Length values";
// A chunk size that is not hexadecimal or overflows, or a chunk not followed by its line end.
inline constexpr const char* kMalformedChunk = "Reply has a malformed chunk";

// A reply body beyond kMaxBodyBytes.
inline std::string bodyTooLargeText() {
    return "Reply body larger than " + std::to_string(kMaxBodyBytes) + " bytes";
}

// A reply head beyond kMaxHeadBytes.
inline std::string headTooLargeText() {
    return "Reply header larger than " + std::to_string(kMaxHeadBytes) + " bytes";
}

// More interim replies than kMaxInterimReplies.
inline std::string tooManyInterimRepliesText() {
    return "Reply has more than " + std::to_string(kMaxInterimReplies) + " interim replies";
}

// A status line whose protocol word is not HTTP/1.x (an empty line, a NUL, another protocol):
// what came, printable and cut.
inline std::string notHttp1Text(std::string_view statusLine) {
    return "Not an HTTP/1.x reply: \"" + printableExcerpt(statusLine, kMaxShownStatusLine) + "\"";
}

// A TCP port outside 1 to 65535 (after 0, 80 and 443 have become 80). FailureKinds.cpp knows
// its form.
inline std::string portOutOfRangeText(std::int64_t port) {
    return "Port " + std::to_string(port) + " is outside 1 to 65535";
}

// The most bytes of a failure reply's body that are read for its reason.
inline constexpr std::size_t kMaxReasonBytes = 300;

// Whether a Content-Type value names plain text ("text/plain; charset=utf-8").
inline bool isPlainText(std::string_view contentType) {
    return equalsNoCase(trimBlanks(contentType.substr(0, contentType.find(';'))), "text/plain");
}

// A failure status's text, followed by the short reason that a plain-text body gives on its first
// line: "HTTP/1.1 503 Service Unavailable: the game store does not answer: try again shortly".
// The status alone when the body is another kind (a server's HTML page) or its first line is
// empty.
inline std::string failureReplyText(std::string_view status, bool plainText,
                                    std::string_view body) {
    std::string text(status);
    if (!plainText)
        return text;
    body = body.substr(0, std::min(body.size(), kMaxReasonBytes));
    const std::string_view reason = trimBlanks(body.substr(0, body.find_first_of("\r\n")));
    if (!reason.empty())
        text.append(": ").append(reason);
    return text;
}

// Socket failures carry the numbers that players know from Windows, whatever the platform.
inline constexpr int kConnectionRefused = 10061;
inline constexpr int kHostNotFound = 11001;
inline constexpr int kConnectionTimedOut = 10060;
inline constexpr int kConnectionReset = 10054;

// "Socket Error # <number>", CR LF, then what went wrong.
inline std::string socketErrorText(int number, std::string_view text) {
    return "Socket Error # " + std::to_string(number) + "\r\n" + std::string(text);
}

// The host's address cannot be found, or the look-up ran out of time.
inline std::string hostNotFoundText() {
    return socketErrorText(kHostNotFound, "Host not found.");
}

// Connecting failed or ran out of time.
inline std::string connectionTimedOutText() {
    return socketErrorText(kConnectionTimedOut, "Connection timed out.");
}

// Nothing listens on the port.
inline std::string connectionRefusedText() {
    return socketErrorText(kConnectionRefused, "Connection refused.");
}

// The server reset the connection.
inline std::string connectionResetText() {
    return socketErrorText(kConnectionReset, "Connection reset by peer.");
}

} // namespace orbelin::http
