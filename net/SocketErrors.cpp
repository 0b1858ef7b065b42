#include "net/SocketErrors.h"

#include "game/http/HttpFailureTexts.h"

#include <cerrno>
#include <cstring>

namespace orbelin::net {

std::string socketErrorFromErrno(int err) {
    switch (err) {
    case ECONNREFUSED:
        return http::socketErrorText(http::kConnectionRefused, "Connection refused.");
    case ETIMEDOUT:
        return http::connectionTimedOutText();
    case ECONNRESET:
        return http::socketErrorText(http::kConnectionReset, "Connection reset by peer.");
    default:
        return http::socketErrorText(err, std::strerror(err));
    }
}

} // namespace orbelin::net
