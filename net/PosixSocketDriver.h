// The driver of the HTTP client's connection on POSIX sockets and the Qt event loop: one IPv4 TCP
// connection kept open across requests while the server allows it. What to do when is
// http::Connection's, and the driver's common side is http::ConnectionDriver's; this carries it
// out with a non-blocking socket, Qt's notifiers and timer, and HostLookup.
#pragma once

#include "game/http/ConnectionDriver.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orbelin::net {

class PosixSocketDriver : public QObject, public http::ConnectionDriver {
    Q_OBJECT
public:
    explicit PosixSocketDriver(QObject* parent = nullptr);
    ~PosixSocketDriver() override;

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

    void onLookedUp(std::optional<http::IPv4Address> address);
    void onConnected();
    void onWritable();
    void onReadable();
    void closeSocket();
    void abortLookup();

    struct Impl; // the socket, its notifiers, the look-up and the timer
    std::unique_ptr<Impl> impl_;
};

} // namespace orbelin::net
