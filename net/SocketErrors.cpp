#include "net/SocketErrors.h"

#include <cerrno>
#include <cstring>

namespace orbelin::net {

std::string socketErrorText(int number, const std::string& text) {
    return "Socket Error # " + std::to_string(number) + "\r\n" + text;
}

std::string socketErrorFromErrno(int err) {
    switch (err) {
    case ECONNREFUSED:
        return socketErrorText(kConnectionRefused, "Connection refused.");
    case ETIMEDOUT:
        return connectionTimedOutText();
    case ECONNRESET:
        return socketErrorText(kConnectionReset, "Connection reset by peer.");
    default:
        return socketErrorText(err, std::strerror(err));
    }
}

std::string hostNotFoundText() {
    return socketErrorText(kHostNotFound, "Host not found.");
}

std::string connectionTimedOutText() {
    return socketErrorText(kConnectionTimedOut, "Connection timed out.");
}

} // namespace orbelin::net
