// The HTTP client on the browser's fetch: the URL goes where the client's URL rules send it,
// the browser keeps the cookies, and what comes back (a reply, a network failure, the time
// limit) becomes the same result and failure texts as the socket clients give. A browser tells
// refused, reset and unknown hosts apart to nobody: all of them are a network failure.
#pragma once

#include "game/GamePorts.h"

#include <cstdint>
#include <string>

namespace orbelin::web {

// What the page tells of one request.
enum class FetchOutcome { Reply = 0, NetworkFailure = 1, TimedOut = 2 };

// The result for it: a 2xx reply gives its body, another status its status line.
HttpResult FetchResult(FetchOutcome outcome, int status, const std::string& statusText,
                       std::string body);

class WebHttp : public HttpGetter {
public:
    void setPort(std::int32_t port) override { port_ = port; }
    void get(const std::string& url, Done done) override;
    void abandon() override;

    // From the page: request id finished.
    void finished(int id, const HttpResult& result);

private:
    std::int32_t port_ = 80;
    int id_ = 0; // of the outstanding request, 0 for none
    int lastId_ = 0;
    Done done_;
    HttpResult pending_; // a failure found before sending, handed over later
};

} // namespace orbelin::web
