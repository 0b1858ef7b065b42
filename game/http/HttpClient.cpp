// The client's protocol side: the endpoint and request bytes for a URL, the reply read by the
// incremental parser, and the cookies that the reply's head sets.
#include "game/http/HttpClient.h"

#include "game/http/CookieJar.h"
#include "game/http/Endpoint.h"
#include "game/http/HttpLimits.h"
#include "game/http/HttpRequest.h"
#include "game/http/HttpResponseParser.h"

namespace orbelin::http {

struct HttpClient::State {
    std::int32_t port = 8000; // the port field's value when the window is created
    std::int64_t now = 0;
    CookieJar cookies;
    HttpResponseParser parser;
    std::string replyHost;   // the hostKey of the request being answered
    std::string replyTarget; // and its target
    bool cookiesTaken = false;

    void takeCookies() {
        if (cookiesTaken || !parser.headComplete())
            return;
        cookiesTaken = true;
        for (const CookieLine& line : parser.head().cookies)
            cookies.store(line.value, line.version2, replyHost, replyTarget, now);
    }
};

HttpClient::HttpClient() : state_(std::make_unique<State>()) {}
HttpClient::~HttpClient() = default;

void HttpClient::setPort(std::int32_t port) {
    state_->port = port;
}

std::int32_t HttpClient::port() const {
    return state_->port;
}

void HttpClient::setNow(std::int64_t unixSeconds) {
    state_->now = unixSeconds;
}

Plan HttpClient::plan(std::string_view url) {
    const Endpoint e = resolveEndpoint(url, state_->port);
    Plan p;
    if (!e.ok) {
        p.failure = e.failure;
        return p;
    }
    p.ok = true;
    p.connectHost = e.connectHost;
    p.lookup = e.lookup;
    p.address = e.address;
    p.port = e.port;
    p.hostKey = e.hostKey;
    p.target = e.target;
    // The cookies get what the head leaves, with their header's name and line end.
    const std::size_t rest =
        buildRequest(e.target, e.hostHeader, {}).size() + std::string_view("Cookie: \r\n").size();
    const std::string cookies =
        state_->cookies.cookieHeader(e.hostKey, e.target, state_->now,
                                     rest < kMaxRequestHeadBytes ? kMaxRequestHeadBytes - rest : 0);
    p.cookies = !cookies.empty();
    p.request = buildRequest(e.target, e.hostHeader, cookies);
    return p;
}

void HttpClient::forgetCookies(std::string_view host) {
    state_->cookies.forget(host);
}

void HttpClient::beginReply(const Plan& plan) {
    state_->parser.reset();
    state_->replyHost = plan.hostKey;
    state_->replyTarget = plan.target;
    state_->cookiesTaken = false;
}

Progress HttpClient::onBytes(std::string_view bytes) {
    const Progress p = state_->parser.feed(bytes);
    state_->takeCookies();
    return p;
}

Progress HttpClient::onClosed() {
    return state_->parser.close();
}

Progress HttpClient::onTimeout() {
    return state_->parser.timeout();
}

Wait HttpClient::waitKind() const {
    return state_->parser.waitKind();
}

bool HttpClient::receivedAny() const {
    return state_->parser.receivedAny();
}

int HttpClient::status() const {
    return state_->parser.result().status;
}

const Result& HttpClient::result() const {
    return state_->parser.result();
}

} // namespace orbelin::http
