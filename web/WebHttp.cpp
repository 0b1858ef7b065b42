/*
 * Runs one current request, known by its id. A get either starts the page's fetch or, when the URL
 * does not resolve, queues the failure; both ways come back through finished, which drops an
 * answer whose id is no longer current.
 */
#include "web/WebHttp.h"

#include "game/http/Endpoint.h"
#include "game/http/FailureKinds.h"
#include "web/Page.h"

#include <emscripten.h>

#include <utility>

namespace orbelin::web {

namespace {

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

void WebHttp::get(const std::string& url, Done done) {
    done_ = std::move(done);
    id_ = ++lastId_;
    const http::Endpoint endpoint = http::resolveEndpoint(url, port_);
    if (!endpoint.ok) {
        HttpResult failure;
        failure.text = endpoint.failure;
        failure.failure = http::classifyFailure(false, 0, failure.text);
        // Handed over from the event loop, so done is not called while get is still running.
        emscripten_async_call(DeliverLater, new Later{this, id_, failure}, 0);
        return;
    }
    const std::string target = "http://" + endpoint.hostHeader + endpoint.target;
    orbelin_fetch(id_, target.c_str(), static_cast<int>(kFetchLimit.count()),
                  static_cast<int>(kFetchBodyLimit));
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
    // Cleared before the call, because done may start the next get, whose id and callback would
    // otherwise be wiped.
    id_ = 0;
    Done done = std::move(done_);
    done_ = nullptr;
    done(result);
}

} // namespace orbelin::web
