// The bounds the HTTP client puts on what a server may send, in one place.
#pragma once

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

} // namespace orbelin::http
