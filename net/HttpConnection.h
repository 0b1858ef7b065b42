// The HTTP client on the event loop: one IPv4 TCP connection kept open across requests while the
// server allows it. What to do when is http::Connection's; this carries it out with POSIX
// sockets and Qt's notifiers, look-ups and timer.
#pragma once

#include "game/GameInterfaces.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>

namespace orbelin::net {

class HttpConnection : public QObject, public orbelin::HttpGetter {
    Q_OBJECT
public:
    explicit HttpConnection(QObject* parent = nullptr);
    ~HttpConnection() override;

    void setPort(std::int32_t port) override;
    void get(const std::string& url, Done done) override;
    void abandon() override;

    int connectionsOpened() const; // TCP connections made so far (tests and benchmarks)

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace orbelin::net
