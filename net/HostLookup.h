// A host name's first IPv4 address from the system's resolver (getaddrinfo), looked up on a
// thread of its own and answered on the event loop of the object's thread. A look-up can be
// abandoned at any time: its answer, however late, is dropped.
#pragma once

#include "game/http/Endpoint.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orbelin::net {

class HostLookup : public QObject {
public:
    // The address, or nothing when the name has no IPv4 address or the look-up failed.
    using Answer = std::function<void(std::optional<http::IPv4Address>)>;

    explicit HostLookup(QObject* parent = nullptr);
    ~HostLookup() override;

    void start(const std::string& host, Answer answer); // abandons the one under way
    void abandon();

private:
    struct Pending; // what the resolving thread and this object share
    void deliver(const std::shared_ptr<Pending>& pending, std::optional<http::IPv4Address> address);
    std::shared_ptr<Pending> pending_;
    Answer answer_;
};

} // namespace orbelin::net
