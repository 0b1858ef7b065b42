// The HTTP client on Winsock 2, on the window thread: one IPv4 TCP connection kept open across
// requests while the server allows it, non-blocking, its events delivered as window messages
// (WSAAsyncSelect); host names are looked up on a thread of their own that posts the address
// back. The protocol and every decision of the connection are the core's (http::Connection).
#pragma once

#include "game/GameInterfaces.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orbelin::net {

class WinHttpConnection : public orbelin::HttpGetter {
public:
    WinHttpConnection();
    ~WinHttpConnection() override;

    void setPort(std::int32_t port) override;
    void get(const std::string& url, Done done) override;
    void abandon() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace orbelin::net
