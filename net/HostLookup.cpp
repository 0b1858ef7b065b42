// getaddrinfo blocks and cannot be interrupted, so each look-up runs on a detached thread of its
// own, which shares a small state with the object that asked. The thread posts its answer to the
// object under the state's lock unless the look-up was abandoned meanwhile; abandoning takes the
// same lock, so once it returns no answer can be posted any more, and one posted earlier is
// dropped on the loop (the object no longer waits for that state) or removed with the object.
#include "net/HostLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace orbelin::net {

namespace {

std::optional<http::IPv4Address> resolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_IDN;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return std::nullopt;
    std::optional<http::IPv4Address> address;
    for (const addrinfo* a = found; a && !address; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr)
            address = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
    }
    ::freeaddrinfo(found);
    return address;
}

} // namespace

struct HostLookup::Pending {
    std::mutex mutex;
    HostLookup* asker = nullptr; // null once abandoned
};

HostLookup::HostLookup(QObject* parent) : QObject(parent) {}

HostLookup::~HostLookup() {
    abandon();
}

void HostLookup::start(const std::string& host, Answer answer) {
    abandon();
    auto pending = std::make_shared<Pending>();
    pending->asker = this;
    pending_ = pending;
    answer_ = std::move(answer);
    try {
        std::thread([pending, host] {
            const std::optional<http::IPv4Address> address = resolve(host);
            const std::lock_guard lock(pending->mutex);
            if (HostLookup* asker = pending->asker)
                QMetaObject::invokeMethod(
                    asker, [asker, pending, address] { asker->deliver(pending, address); },
                    Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error&) { // no thread to be had: the look-up fails
        QMetaObject::invokeMethod(
            this, [this, pending] { deliver(pending, std::nullopt); }, Qt::QueuedConnection);
    }
}

void HostLookup::abandon() {
    if (!pending_)
        return;
    {
        const std::lock_guard lock(pending_->mutex);
        pending_->asker = nullptr;
    }
    pending_.reset();
    answer_ = nullptr;
}

void HostLookup::deliver(const std::shared_ptr<Pending>& pending,
                         std::optional<http::IPv4Address> address) {
    if (pending != pending_)
        return; // abandoned after the answer was posted
    pending_.reset();
    const Answer answer = std::exchange(answer_, nullptr);
    answer(address);
}

} // namespace orbelin::net
