// What reading one HTTP reply tells its caller: whether to feed more, how long to wait for it,
// and the outcome (reply text or failure text, the status code, and whether the connection
// carries on).
#pragma once

#include <cstdint>
#include <string>

namespace orbelin::http {

enum class Progress {
    NeedMore, // feed more bytes, or the close, or the timeout
    Done,     // result() holds the outcome
};

// How long the caller may wait for the next piece of the reply.
enum class Wait {
    Reply,       // an ordinary wait for reply data
    FailureBody, // the body of a failure reply is being read and dropped
};

struct Result {
    bool ok = false;
    std::string text;             // the reply body on success, else the failure's text
    int status = 0;               // the final reply's status code; 0 when no reply or status came
    bool keepOpen = false;        // the connection may carry the next request
    std::int64_t retryAfter = -1; // the final reply's Retry-After in seconds; -1: none
};

} // namespace orbelin::http
