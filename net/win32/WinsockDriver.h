// The driver of the HTTP client's connection on Winsock 2, on the window thread: one IPv4 TCP
// connection kept open across requests while the server allows it, non-blocking, its events
// delivered as window messages (WSAAsyncSelect); host names are looked up on the system's thread
// pool, which posts the address back. The protocol and every decision of the connection are the
// core's (http::Connection, and http::ConnectionDriver for the driver's common side).
#pragma once

#include "game/http/ConnectionDriver.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orbelin::net {

class WinsockDriver : public http::ConnectionDriver {
public:
    WinsockDriver();
    ~WinsockDriver() override;

private:
    void lookUp(const std::string& host) override;
    void connectTo(http::IPv4Address address, std::uint16_t port) override;
    void write(std::string_view bytes) override;
    bool usable() override;
    void armTimer(http::Time delay) override;
    void close() override;
    http::ClockReading monotonicClock() const override;
    http::ClockReading wallClock() const override;
    void deliverLater(std::function<void()> deliver) override;

    void onSocketEvent(int event, int error);
    void onLookedUp(std::optional<http::IPv4Address> address); // none found
    bool readOnce();                                           // false: nothing more to read now
    void readAll();
    void closeSocket();

    struct Impl; // Winsock, the socket and the message window its events come to
    std::unique_ptr<Impl> impl_;
};

} // namespace orbelin::net
