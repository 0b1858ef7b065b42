/*
 * Turns what the page reports of one fetch into an HttpResult in two steps: Outcome chooses the
 * text and sets ok, then Classified derives the failure kind from the finished ok, status and
 * text. An outcome without a reply returns early, before any status is stored.
 */
#include "web/FetchResult.h"

#include "game/http/FailureKinds.h"
#include "game/http/HttpFailureTexts.h"
#include "game/http/HttpLimits.h"

#include <utility>

namespace orbelin::web {

const std::chrono::milliseconds kFetchLimit = http::kReplyDeadline;
const std::size_t kFetchBodyLimit = http::kMaxBodyBytes;

namespace {

HttpResult Classified(HttpResult result) {
    result.failure = http::classifyFailure(result.ok, result.status, result.text);
    return result;
}

HttpResult Outcome(FetchOutcome outcome, int status, const std::string& statusText,
                   std::string body, const std::string& contentType) {
    HttpResult result;
    switch (outcome) {
    case FetchOutcome::NetworkFailure:
        result.text = http::connectionRefusedText();
        return result;
    case FetchOutcome::TimedOut:
        result.text = http::kReadTimeout;
        return result;
    case FetchOutcome::HostNotUsable:
        result.text = http::hostNotFoundText();
        return result;
    // Both have a status from the server, so they share the code below.
    case FetchOutcome::Reply:
    case FetchOutcome::BodyTooLarge:
        break;
    }
    result.status = status;
    const bool success = status >= 200 && status <= 299;
    // Tested before plain success, so a 200 with too large a body gets the failure text and does
    // not set ok.
    if (success && outcome == FetchOutcome::BodyTooLarge) {
        result.text = http::bodyTooLargeText();
    } else if (success) {
        result.ok = true;
        result.text = std::move(body);
    } else {
        const std::string line = "HTTP/1.1 " + std::to_string(status) + " " + statusText;
        // The body is used for a complete Reply alone; a 500 whose body was too large gives just
        // its status line.
        result.text = outcome == FetchOutcome::Reply
                          ? http::failureReplyText(line, http::isPlainText(contentType), body)
                          : line;
    }
    return result;
}

} // namespace

HttpResult FetchResult(FetchOutcome outcome, int status, const std::string& statusText,
                       std::string body, const std::string& contentType) {
    return Classified(Outcome(outcome, status, statusText, std::move(body), contentType));
}

} // namespace orbelin::web
