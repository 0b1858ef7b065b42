// The texts of socket failures: "Socket Error # <number>", CR LF, then what went wrong. The
// well-known cases carry the numbers players know from Windows; any other error keeps the
// system's own number and text.
#pragma once

#include <string>

namespace orbelin::net {

inline constexpr int kConnectionRefused = 10061;
inline constexpr int kHostNotFound = 11001;
inline constexpr int kConnectionTimedOut = 10060;
inline constexpr int kConnectionReset = 10054;

// "Socket Error # <number>\r\n<text>".
std::string socketErrorText(int number, const std::string& text);

// The failure text for a system error number (errno) from a socket call.
std::string socketErrorFromErrno(int err);

std::string hostNotFoundText();       // 11001 "Host not found."
std::string connectionTimedOutText(); // 10060 "Connection timed out."

} // namespace orbelin::net
