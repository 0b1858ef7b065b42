/*
 * Picks the failure text by switching on an errno value the caller passes in, so nothing here
 * depends on errno still holding it.
 */
#include "net/SocketErrors.h"

#include "game/http/HttpFailureTexts.h"

#include <cerrno>
#include <cstring>

namespace orbelin::net {

std::string socketErrorFromErrno(int err) {
    switch (err) {
    case ECONNREFUSED:
        return http::connectionRefusedText();
    case ETIMEDOUT:
        return http::connectionTimedOutText();
    case ECONNRESET:
        return http::connectionResetText();
    default:
        return http::socketErrorText(err, std::strerror(err));
    }
}

} // namespace orbelin::net
