// The request bytes, exactly as they go on the wire.
#include "game/http/HttpRequest.h"

#include <gtest/gtest.h>

namespace orbelin::http {
namespace {

// The whole request is compared at once, so header order, every CR LF and the closing empty line
// are all fixed. An empty cookie argument must leave no Cookie header behind.
TEST(HttpRequestTest, RequestLineAndTheFourHeadersInOrder) {
    EXPECT_EQ(buildRequest("/stav?id=17&nahoru=1&doleva=0&doprava=1", "localhost:8000", ""),
              "GET /stav?id=17&nahoru=1&doleva=0&doprava=1 HTTP/1.1\r\n"
              "Content-Type: text/html\r\n"
              "Host: localhost:8000\r\n"
              "Accept: text/html, */*\r\n"
              "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
              "\r\n");
}

// The cookie text is passed in ready joined and written unchanged, between User-Agent and the
// empty line.
TEST(HttpRequestTest, CookieHeaderLastWhenThereAreCookies) {
    EXPECT_EQ(buildRequest("/start", "example", "a=1; b=2"),
              "GET /start HTTP/1.1\r\n"
              "Content-Type: text/html\r\n"
              "Host: example\r\n"
              "Accept: text/html, */*\r\n"
              "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
              "Cookie: a=1; b=2\r\n"
              "\r\n");
}

} // namespace
} // namespace orbelin::http
