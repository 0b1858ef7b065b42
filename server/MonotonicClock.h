// The server's one clock for time-outs and ages: the steady clock in nanoseconds, from any origin.
#pragma once

#include <chrono>
#include <cstdint>

namespace orbelin::server {

inline std::int64_t monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace orbelin::server
