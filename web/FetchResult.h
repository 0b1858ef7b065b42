// What a browser's fetch tells of one request, as the result the socket clients give: the same
// texts for the same failures, where the browser can tell them. It tells refused, reset and
// unknown hosts apart to nobody: all of them are one network failure.
#pragma once

#include "game/GamePorts.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace orbelin::web {

enum class FetchOutcome {
    Reply = 0,
    NetworkFailure = 1,
    TimedOut = 2,
    BodyTooLarge = 3,
    HostNotUsable = 4, // the browser cannot make a URL of the host: nothing was sent
};

// The most a request waits, from sending: the socket clients' deadline for the whole reply. The
// browser does not say when it has looked up the host or connected, so those limits are not told
// apart from it.
extern const std::chrono::milliseconds kFetchLimit;
// A reply body beyond this many bytes ends the request, as it does the socket clients'.
extern const std::size_t kFetchBodyLimit;

// A 2xx reply gives its body; another status its status line, "HTTP/1.1 404 Not Found" (the
// browser does not say which HTTP/1.x came), followed by the reason of a plain-text body (of
// contentType) as the socket clients show it; only the status line when its body was too large to
// read; a network
// failure "Connection refused."; the limit "Read Timeout"; a 2xx body too large the socket
// clients' text for it; a host the browser cannot use "Host not found.".
HttpResult FetchResult(FetchOutcome outcome, int status, const std::string& statusText,
                       std::string body, const std::string& contentType = "");

} // namespace orbelin::web
