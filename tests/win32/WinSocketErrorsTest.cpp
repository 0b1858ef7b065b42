// The Winsock driver's failure texts: the well-known Winsock numbers worded as the core words
// them, any other with the system's own number and message.
#include "net/win32/WinSocketErrors.h"

#include <winsock2.h>

#include <gtest/gtest.h>

#include <string>

namespace orbelin::net {
namespace {

TEST(WinSocketErrors, WordTheWellKnownNumbersAndKeepAnyOther) {
    EXPECT_EQ(socketErrorFromWsa(WSAECONNREFUSED), "Socket Error # 10061\r\nConnection refused.");
    EXPECT_EQ(socketErrorFromWsa(WSAETIMEDOUT), "Socket Error # 10060\r\nConnection timed out.");
    EXPECT_EQ(socketErrorFromWsa(WSAECONNRESET),
              "Socket Error # 10054\r\nConnection reset by peer.");
    EXPECT_EQ(socketErrorFromWsa(WSAHOST_NOT_FOUND), "Socket Error # 11001\r\nHost not found.");
    const std::string other = socketErrorFromWsa(WSAENETUNREACH);
    EXPECT_EQ(other.rfind("Socket Error # 10051\r\n", 0), 0u) << other;
    EXPECT_GT(other.size(), std::string("Socket Error # 10051\r\n").size()) << other;
    EXPECT_NE(other.back(), '\n') << "the system's line end is dropped";
}

} // namespace
} // namespace orbelin::net
