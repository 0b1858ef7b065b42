#include "web/FetchResult.h"

#include "game/http/HttpFailureTexts.h"
#include "game/http/HttpLimits.h"

#include <utility>

namespace orbelin::web {

const std::chrono::milliseconds kFetchLimit = http::kReplyDeadline;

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
        result.text = "HTTP/1.1 " + std::to_string(status) + " " + statusText;
    }
    return result;
}

} // namespace orbelin::web
