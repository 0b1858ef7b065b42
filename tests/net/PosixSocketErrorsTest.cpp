// The POSIX driver's failure texts: the well-known error numbers worded with the numbers players
// know from Windows, any other with the system's own number and text.
#include "game/http/HttpFailureTexts.h"
#include "net/SocketErrors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace orbelin::net {
namespace {

TEST(PosixSocketErrors, KnownErrorsHaveTheirNumbersOthersTheSystemsOwn) {
    EXPECT_EQ(socketErrorFromErrno(ECONNREFUSED), "Socket Error # 10061\r\nConnection refused.");
    EXPECT_EQ(socketErrorFromErrno(ETIMEDOUT), "Socket Error # 10060\r\nConnection timed out.");
    EXPECT_EQ(socketErrorFromErrno(ECONNRESET),
              "Socket Error # 10054\r\nConnection reset by peer.");
    EXPECT_EQ(http::hostNotFoundText(), "Socket Error # 11001\r\nHost not found.");
    EXPECT_EQ(socketErrorFromErrno(EHOSTUNREACH), "Socket Error # " + std::to_string(EHOSTUNREACH) +
                                                      "\r\n" + std::strerror(EHOSTUNREACH));
}

} // namespace
} // namespace orbelin::net
