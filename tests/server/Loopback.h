// A blocking test client to 127.0.0.1 (from 127.0.0.1 or another loopback address) or to a unix
// socket: writes raw bytes, reads replies framed by Content-Length, and notices when the server
// closes, and whether with a reset. Every wait is bounded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orbelin::server::test {

struct RawReply {
    std::string bytes; // the whole reply as received
    std::string head;  // status line and headers, up to and including the empty line
    std::string body;
    int status = 0;
    std::string header(std::string_view name) const; // first header of that name, or ""
};

class Loopback {
public:
    // receiveBuffer: the socket's receive buffer in bytes, if not the system's.
    // from: the address to connect from ("127.0.0.2"), if not the system's choice.
    explicit Loopback(std::uint16_t port, int receiveBuffer = 0, const char* from = nullptr);
    // To a unix stream socket at path instead.
    explicit Loopback(const std::string& unixPath);
    ~Loopback();
    Loopback(const Loopback&) = delete;
    Loopback& operator=(const Loopback&) = delete;

    bool connected() const { return fd_ >= 0; }
    // Whether all of bytes went out; false when the connection fails, or when the server takes
    // none of them for timeoutMs (it stopped reading).
    bool send(std::string_view bytes, int timeoutMs = 10000);
    // The next reply, or nothing when the connection closes or timeoutMs passes first.
    std::optional<RawReply> readReply(int timeoutMs = 5000);
    // The next reply to a HEAD: its head alone, however long its Content-Length says the body
    // of a GET would be.
    std::optional<RawReply> readHeadReply(int timeoutMs = 5000);
    // Whether the server closes the connection (EOF or reset) within timeoutMs, with no
    // further bytes.
    bool closedWithin(int timeoutMs);
    // Whether the server's close came as a reset (which may cost the client unread replies).
    bool wasReset() const { return reset_; }

private:
    bool fill(int timeoutMs); // reads more into buffer_; false on close or timeout
    std::optional<RawReply> read(int timeoutMs, bool withBody);
    int fd_ = -1;
    bool closed_ = false;
    bool reset_ = false;
    std::string buffer_;
};

// The request bytes the Orbelin client writes for a target, with optional cookie.
std::string clientRequest(std::string_view target, std::uint16_t port,
                          std::string_view cookie = {});

// "orbelin=<token>" from a Set-Cookie value.
std::string cookiePair(const RawReply& reply);

} // namespace orbelin::server::test
