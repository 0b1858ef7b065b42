/*
 * Turns a Winsock error number into failure text, asking the system for a message only when the
 * switch has no fixed wording.
 */
#include "net/win32/WinSocketErrors.h"

#include "game/http/HttpFailureTexts.h"

#include <windows.h>
#include <winsock2.h>

namespace orbelin::net {

std::string socketErrorFromWsa(int wsaError) {
    switch (wsaError) {
    case WSAECONNREFUSED:
        return http::connectionRefusedText();
    case WSAETIMEDOUT:
        return http::connectionTimedOutText();
    case WSAECONNRESET:
        return http::connectionResetText();
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA:
        return http::hostNotFoundText();
    default:
        break;
    }
    char* message = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and writes its address into message,
    // hence the cast of a char**.
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(wsaError), 0, reinterpret_cast<char*>(&message), 0, nullptr);
    std::string text = n && message ? std::string(message, n) : std::string("Unknown error.");
    // The text is copied by now; after a failed call the pointer is still null, which LocalFree
    // accepts.
    LocalFree(message);
    // System messages usually end in a line break: "Failed.\r\n" becomes "Failed."
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return http::socketErrorText(wsaError, text);
}

} // namespace orbelin::net
