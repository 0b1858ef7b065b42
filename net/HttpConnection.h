// The HTTP client on the event loop: one IPv4 TCP connection kept open across requests while the
// server allows it. What to do when is http::Connection's, and the driver's common side is
// http::ConnectionDriver's; this carries it out with POSIX sockets and Qt's notifiers, look-ups
// and timer.
#pragma once

#include "game/http/ConnectionDriver.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QHostInfo;

namespace orbelin::net {

class HttpConnection : public QObject, public http::ConnectionDriver {
    Q_OBJECT
public:
    explicit HttpConnection(QObject* parent = nullptr);
    ~HttpConnection() override;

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

    void onLookedUp(const QHostInfo& info);
    void onConnected();
    void onWritable();
    void onReadable();
    void closeSocket();
    void abortLookup();

    struct Impl; // the socket, its notifiers, the look-up and the timer
    std::unique_ptr<Impl> impl_;
};

} // namespace orbelin::net
