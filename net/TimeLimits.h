// The client's time limits, all in one place.
#pragma once

#include <chrono>

namespace orbelin::net {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds kLookupTimeout = 5000ms;      // then error 11001
inline constexpr std::chrono::milliseconds kConnectTimeout = 5000ms;     // then error 10060
inline constexpr std::chrono::milliseconds kReadTimeout = 5000ms;        // each wait for reply data
inline constexpr std::chrono::milliseconds kFailureBodyTimeout = 2000ms; // each wait, failure body

} // namespace orbelin::net
