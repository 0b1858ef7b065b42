// The network side of the game server: an asynchronous HTTP/1.1 listener with kept-open
// connections and the limits that keep one client from exhausting it. It hands each request to
// the GameService and writes the reply in one piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/AddressRanges.h"
#include "server/GameService.h"

namespace orbelin::server {

struct ServerConfig {
    std::string listen = "127.0.0.1";
    std::uint16_t port = 8000; // 0: any free port, see Server::start
    unsigned threads = 1;
    std::size_t maxConnections = 1024;           // further connections are closed at once
    std::int64_t connTimeoutNs = 30'000'000'000; // for a whole request to arrive, or a reply
                                                 // to be taken
    std::size_t maxHeaderBytes = 8192;           // request line and headers together
    std::int64_t spinNs = 50'000;                // how long a thread with nothing to do
                                                 // looks for work before it sleeps
    bool verbose = false;                        // a log line per request
    bool web = true;                             // serves the page (WebAssets.h)
    bool handleSignals = false;                  // SIGINT and SIGTERM stop the server
    AddressRanges metricsFrom = AddressRanges::loopback(); // who may read /metrics
};

// Whether text is an address the server can listen on: an IPv4 or IPv6 literal ("::1", not
// "[::1]" nor a host name).
bool isListenAddress(const std::string& text);

class Server {
public:
    using LogSink = std::function<void(std::string_view line)>;

    Server(ServerConfig config, GameService& games, LogSink log);
    ~Server(); // stops and joins
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and listens, starts the threads, and returns the bound port. Throws
    // std::runtime_error when the address cannot be used.
    std::uint16_t start();
    void stop(); // from any thread; returns at once, wait() returns once all has stopped
    void wait();

    std::size_t connections() const;

    struct Impl; // defined in Server.cpp, with the connections it serves

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace orbelin::server
