// The HTTP client on Winsock 2, on the window thread: one IPv4 TCP connection kept open across
// requests while the server allows it, non-blocking, its events delivered as window messages
// (WSAAsyncSelect); host names are looked up on a thread of their own that posts the address
// back. The protocol and every decision of the connection are the core's (http::Connection,
// and http::ConnectionDriver for the driver's common side).
#pragma once

#include "game/http/ConnectionDriver.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orbelin::net {

class WinHttpConnection : public http::ConnectionDriver {
public:
    WinHttpConnection();
    ~WinHttpConnection() override;

private:
    void lookUp(const std::string& host) override;
    void connectTo(const std::string& dottedAddress, std::uint16_t port) override;
    void write(std::string_view bytes) override;
    bool usable() override;
    void armTimer(http::Time delay) override;
    void close() override;
    http::Time now() const override;
    std::int64_t unixSeconds() const override;
    void deliverLater(std::function<void()> deliver) override;

    void onSocketEvent(int event, int error);
    void onLookedUp(const std::string& address); // empty: none found
    void readAll();
    void closeSocket();

    struct Impl; // Winsock, the socket and the message window its events come to
    std::unique_ptr<Impl> impl_;
};

} // namespace orbelin::net
