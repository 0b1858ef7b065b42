// The HTTP client on the browser's fetch: the URL goes where the client's URL rules send it,
// the browser keeps the cookies, and what comes back becomes a result (FetchResult.h).
#pragma once

#include "game/GamePorts.h"
#include "web/FetchResult.h"

#include <cstdint>
#include <string>

namespace orbelin::web {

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
