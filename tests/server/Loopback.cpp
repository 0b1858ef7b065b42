#include "Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <strings.h>

namespace orbelin::server::test {

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped because poll() takes a negative timeout as no limit; 0 still picks up data already
    // there.
    return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

std::string RawReply::header(std::string_view name) const {
    std::size_t pos = head.find("\r\n");
    // pos is the line break before the next line to look at, so the status line is skipped.
    while (pos != std::string::npos && pos + 2 < head.size()) {
        const std::size_t start = pos + 2;
        const std::size_t end = head.find("\r\n", start);
        if (end == std::string::npos)
            break;
        const std::string_view line(head.data() + start, end - start);
        const auto colon = line.find(':');
        // The colon's position must equal the name's length (14 for "Content-Length"), so a mere
        // prefix doesn't match and the comparison stays within the line.
        if (colon != std::string_view::npos && colon == name.size() &&
            ::strncasecmp(line.data(), name.data(), name.size()) == 0) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            return std::string(value);
        }
        pos = end;
    }
    return {};
}

Loopback::Loopback(std::uint16_t port, int receiveBuffer, const char* from) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    if (receiveBuffer > 0)
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (from) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from, &source.sin_addr) != 1 ||
            ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

Loopback::Loopback(const std::string& unixPath) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (unixPath.size() >= sizeof addr.sun_path)
        return;
    unixPath.copy(addr.sun_path, unixPath.size());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

Loopback::~Loopback() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool Loopback::send(std::string_view bytes, int timeoutMs) {
    while (!bytes.empty()) {
        // MSG_DONTWAIT leaves the waiting to the bounded poll() below; MSG_NOSIGNAL makes a closed
        // peer an error instead of a SIGPIPE that ends the process.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            pollfd p{fd_, POLLOUT, 0};
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ::poll(&p, 1, timeoutMs) > 0)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool Loopback::fill(int timeoutMs) {
    if (closed_ || fd_ < 0)
        return false;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready <= 0)
        return false;
    char chunk[16384];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
        closed_ = true;
        reset_ = n < 0 && errno == ECONNRESET;
        return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

std::optional<RawReply> Loopback::readReply(int timeoutMs) {
    return read(timeoutMs, true);
}

std::optional<RawReply> Loopback::readHeadReply(int timeoutMs) {
    return read(timeoutMs, false);
}

std::optional<RawReply> Loopback::read(int timeoutMs, bool withBody) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t headEnd;
    while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos)
        if (!fill(msLeft(deadline)))
            return std::nullopt;
    RawReply reply;
    reply.head = buffer_.substr(0, headEnd + 4);
    const auto sp = reply.head.find(' ');
    reply.status = sp == std::string::npos ? -1 : std::atoi(reply.head.c_str() + sp + 1);
    const std::string length = reply.header("Content-Length");
    const std::size_t bodyLength = length.empty() || !withBody ? 0 : std::stoul(length);
    while (buffer_.size() < headEnd + 4 + bodyLength)
        if (!fill(msLeft(deadline)))
            return std::nullopt;
    reply.body = buffer_.substr(headEnd + 4, bodyLength);
    reply.bytes = buffer_.substr(0, headEnd + 4 + bodyLength);
    buffer_.erase(0, headEnd + 4 + bodyLength);
    return reply;
}

bool Loopback::closedWithin(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!closed_) {
        const std::size_t before = buffer_.size();
        if (!fill(msLeft(deadline)))
            return closed_;
        if (buffer_.size() != before)
            return false; // bytes arrived instead
    }
    return buffer_.empty();
}

std::string clientRequest(std::string_view target, std::uint16_t port, std::string_view cookie) {
    std::string r = "GET " + std::string(target) + " HTTP/1.1\r\n";
    r += "Content-Type: text/html\r\n";
    r += "Host: localhost:" + std::to_string(port) + "\r\n";
    r += "Accept: text/html, */*\r\n";
    r += "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
    if (!cookie.empty())
        r += "Cookie: " + std::string(cookie) + "\r\n";
    r += "\r\n";
    return r;
}

std::string cookiePair(const RawReply& reply) {
    const std::string value = reply.header("Set-Cookie");
    // "orbelin=ab; Path=/" gives "orbelin=ab"; without a semicolon the whole value is kept.
    return value.substr(0, value.find(';'));
}

} // namespace orbelin::server::test
