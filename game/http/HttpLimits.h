// The bounds the HTTP client puts on what a server may send and on how long it waits, in one
// place.
#pragma once

#include <chrono>
#include <cstddef>

namespace orbelin::http {

// A status, header, chunk-size or trailer line longer than this (its CR LF not counted) fails.
inline constexpr std::size_t kMaxLineLength = 16384;

// A reply body beyond this many bytes fails; a real reply is under 200 bytes.
inline constexpr std::size_t kMaxBodyBytes = 4 * 1024 * 1024;

// Set-Cookie and Set-Cookie2 headers taken from one reply; further ones are ignored.
inline constexpr std::size_t kMaxCookieHeadersPerReply = 50;

// Cookies kept for the run; the oldest one goes when a new one would exceed this.
inline constexpr std::size_t kMaxCookies = 300;

// A cookie whose name and value together are longer than this is ignored.
inline constexpr std::size_t kMaxCookieBytes = 4096;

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

// A kept-open connection picked up again within this time after its last reply is not probed
// for a close: the server can hardly have closed it meanwhile, and if it has, the request is
// sent once more on a new connection anyway.
inline constexpr std::chrono::milliseconds kFreshIdle{1};

} // namespace orbelin::http
