#include "web/WebHttp.h"

#include "game/http/Endpoint.h"
#include "game/http/HttpFailureTexts.h"
#include "game/http/HttpLimits.h"
#include "web/Page.h"

#include <emscripten.h>

#include <utility>

namespace orbelin::web {

namespace {

// The most a request waits, from sending: the socket clients' deadline for the whole reply. The
// browser does not say when it has looked up the host or connected, so those limits are not
// told apart from it.
constexpr int kRequestLimitMs = static_cast<int>(http::kReplyDeadline.count());

struct Later {
    WebHttp* http;
    int id;
    HttpResult result;
};

void DeliverLater(void* arg) {
    Later* later = static_cast<Later*>(arg);
    later->http->finished(later->id, later->result);
    delete later;
}

} // namespace

HttpResult FetchResult(FetchOutcome outcome, int status, const std::string& statusText,
                       std::string body) {
    HttpResult result;
    switch (outcome) {
    case FetchOutcome::NetworkFailure:
        result.text = http::connectionRefusedText();
        return result;
    case FetchOutcome::TimedOut:
        result.text = http::kReadTimeout;
        return result;
    case FetchOutcome::Reply:
        break;
    }
    result.status = status;
    if (status >= 200 && status <= 299) {
        result.ok = true;
        result.text = std::move(body);
    } else {
        // The status line as the server sent it; the browser keeps its protocol word to itself.
        result.text = "HTTP/1.1 " + std::to_string(status) + " " + statusText;
    }
    return result;
}

void WebHttp::get(const std::string& url, Done done) {
    done_ = std::move(done);
    id_ = ++lastId_;
    const http::Endpoint endpoint = http::resolveEndpoint(url, port_);
    if (!endpoint.ok) {
        HttpResult failure;
        failure.text = endpoint.failure;
        emscripten_async_call(DeliverLater, new Later{this, id_, failure}, 0);
        return;
    }
    const std::string target = "http://" + endpoint.hostHeader + endpoint.target;
    orbelin_fetch(id_, target.c_str(), kRequestLimitMs);
}

void WebHttp::abandon() {
    if (id_ != 0)
        orbelin_fetch_abort(id_);
    id_ = 0;
    done_ = nullptr;
}

void WebHttp::finished(int id, const HttpResult& result) {
    if (id != id_ || !done_)
        return; // given up since
    id_ = 0;
    Done done = std::move(done_);
    done_ = nullptr;
    done(result);
}

} // namespace orbelin::web
