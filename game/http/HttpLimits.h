// The bounds the HTTP client puts on what a server may send and on how long it waits, in one
// place.
#pragma once

#include <chrono>
#include <cstddef>

namespace orbelin::http {

// A status, header, chunk-size or trailer line longer than this (its CR LF not counted) fails.
inline constexpr std::size_t kMaxLineLength = 16384;

// The status lines, headers and empty lines of one reply, interim ones included, beyond this
// many bytes fail: a real head is under 200 bytes, and endless header lines end here.
inline constexpr std::size_t kMaxHeadBytes = 64 * 1024;

// Interim "100 Continue" replies before the final one; one more fails: a real server sends at
// most one, and endless ones end here.
inline constexpr int kMaxInterimReplies = 8;

// An unreadable status line is shown in the failure text cut to this many characters, so that
// a server's garbage cannot fill the report.
inline constexpr std::size_t kMaxShownStatusLine = 80;

// A reply body beyond this many bytes fails; a real reply is under 200 bytes.
inline constexpr std::size_t kMaxBodyBytes = 4 * 1024 * 1024;

// Set-Cookie and Set-Cookie2 headers taken from one reply; further ones are ignored.
inline constexpr std::size_t kMaxCookieHeadersPerReply = 50;

// Cookies kept for the run, in all and for one domain (a host, or the Domain a cookie names):
// a new one beyond either bound pushes out the cookie of that kind least recently set or sent.
inline constexpr std::size_t kMaxCookies = 3000;
inline constexpr std::size_t kMaxCookiesPerDomain = 50;

// A cookie whose name and value together are longer than this is ignored.
inline constexpr std::size_t kMaxCookieBytes = 4096;

// A request's head (request line, headers and the empty line) is never longer than this, so
// neither is its Cookie header: the cookies that would take it further stay out of the request,
// those stored longest ago first. Servers commonly refuse longer heads with 431 (and a 431 to a
// request with cookies drops the host's cookies: http::Connection).
inline constexpr std::size_t kMaxRequestHeadBytes = 8192;

// A name server that does not answer within this fails the request as "Host not found.".
inline constexpr std::chrono::milliseconds kLookupLimit{5000};

// A connect that does not complete within this fails as "Connection timed out." instead of
// waiting minutes for the system's own limit.
inline constexpr std::chrono::milliseconds kConnectLimit{5000};

// Each wait for reply data (or for the socket to take more of the request): a server that says
// nothing for this long fails the request with "Read Timeout".
inline constexpr std::chrono::milliseconds kReadWaitLimit{5000};

// Each wait for the body of a failure reply, which is read only to be dropped.
inline constexpr std::chrono::milliseconds kFailureBodyWaitLimit{2000};

// The whole reply, from the first sending of the request (a resend included): a server that
// trickles bytes just within each wait fails with "Read Timeout" here. Look-up and connect
// have their own limits before it, so no request takes longer than their sum.
inline constexpr std::chrono::milliseconds kReplyDeadline{10000};

// A kept-open connection picked up again within this time after its last reply is not probed
// for a close: the server can hardly have closed it meanwhile, and if it has, the request is
// sent once more on a new connection anyway.
inline constexpr std::chrono::milliseconds kFreshIdle{1};

} // namespace orbelin::http
