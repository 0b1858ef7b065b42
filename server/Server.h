// The network side of the game server: an asynchronous HTTP/1.1 listener with kept-open
// connections and the limits that keep one client from exhausting it (AddressLimits.h). It
// hands each request to the GameService and writes the replies in one piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/AddressLimits.h"
#include "server/AddressRanges.h"
#include "server/GameService.h"

namespace orbelin::server {

struct ServerConfig {
    std::string listen = "127.0.0.1";
    std::uint16_t port = 8000; // 0: any free port, see Server::start
    // Also a unix stream socket at this path, when not empty (for a balancer on this machine).
    // Only the server's own user may connect to it; a peer there counts as 127.0.0.1.
    std::string unixPath;
    unsigned threads = 1;
    std::size_t maxConnections = 1024;           // further connections are closed at once
    std::int64_t connTimeoutNs = 30'000'000'000; // for a whole request to arrive, or a reply
                                                 // to be taken
    std::size_t maxHeaderBytes = 8192;           // request line and headers together
    // While a connection's replies not yet taken pass this, it reads no further request.
    std::size_t maxPendingReplyBytes = 32 * 1024;
    // The kernel's buffer for what a connection has not taken yet; 0: the system's own, which
    // grows to megabytes for a client that never reads.
    std::size_t sendBufferBytes = 256 * 1024;
    // Past three quarters of maxConnections, a connection that has not sent a whole request
    // this long after its previous reply (or its start) is closed.
    std::int64_t busyRequestTimeoutNs = 5'000'000'000;
    AddressLimitsConfig perAddress; // its gameIdleNs is the games' idle timeout
    // Connections from these begin with a PROXY protocol header (ProxyHeader.h); with
    // proxyOnUnix, so do those on the unix socket.
    std::optional<AddressRanges> proxyFrom;
    bool proxyOnUnix = false;
    std::int64_t spinNs = 50'000;                          // how long a thread with nothing to do
                                                           // looks for work before it sleeps
    bool verbose = false;                                  // a log line per request
    bool web = true;                                       // serves the page (WebAssets.h)
    bool handleSignals = false;                            // SIGINT and SIGTERM stop the server
    AddressRanges metricsFrom = AddressRanges::loopback(); // who may read /metrics
};

// Whether text is an address the server can listen on: an IPv4 or IPv6 literal ("::1", not
// "[::1]" nor a host name).
bool isListenAddress(const std::string& text);

// Whether this build can listen on a unix stream socket (not on Windows).
bool hasUnixSockets();
// The longest path a unix socket takes, in bytes.
constexpr std::size_t kMaxUnixPathBytes = 107;

class Server {
public:
    using LogSink = std::function<void(std::string_view line)>;

    Server(ServerConfig config, GameService& games, LogSink log);
    ~Server(); // stops and joins
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and listens (on the unix socket too: a socket file left there by a server that
    // has ended is replaced, anything else there is refused), starts the threads, and returns
    // the bound port. Throws std::runtime_error when an address cannot be used.
    std::uint16_t start();
    void stop(); // from any thread; returns at once, wait() returns once all has stopped
    void wait();

    std::size_t connections() const;
    const AddressLimits& limits() const;

    struct Impl; // defined in Server.cpp, with the connections it serves

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace orbelin::server
