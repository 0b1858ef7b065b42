// A scripted HTTP server on 127.0.0.1 for tests: it records the bytes of every request, answers
// each with a canned script (bytes in pieces, pauses, close, reset, or no answer at all) and counts
// TCP connections. It runs on its own thread with plain sockets, so a test can drive a client on
// its event loop meanwhile. POSIX sockets, or Winsock 2 in the Windows build.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orbelin::test {

using namespace std::chrono_literals;

// A socket of the platform's: a POSIX descriptor or a Winsock SOCKET, -1 for none.
using SocketHandle = std::intptr_t;

// The answer to one request: steps run in order on the request's connection. A script that ends
// without close() or reset() leaves the connection open for the next request; an empty script
// never answers.
class Script {
public:
    struct Step {
        enum Kind { Send, Pause, Close, Reset, Repeat } kind = Send;
        std::string bytes;
        std::chrono::milliseconds pause{0};
    };

    Script() = default;
    Script& send(std::string bytes);
    // The bytes written pieceSize at a time with a pause between the pieces, so that the client
    // really sees them apart.
    Script& sendInPieces(const std::string& bytes, std::size_t pieceSize,
                         std::chrono::milliseconds gap = 2ms);
    Script& pause(std::chrono::milliseconds ms);
    // The bytes sent again and again, gap apart, until the client closes the connection: a
    // server that never ends its reply. It is the script's last step.
    Script& repeat(std::string bytes, std::chrono::milliseconds gap = 0ms);
    Script& close(); // an orderly close (FIN)
    Script& reset(); // an abortive close (RST)

    const std::vector<Step>& steps() const { return steps_; }

private:
    std::vector<Step> steps_;
};

// A script that sends bytes and keeps the connection open.
Script reply(std::string bytes);

struct RecordedRequest {
    int connection = 0; // the connection it came on, counted from 0 in the order of accepting
    std::string bytes;  // every byte, up to and including the empty line
    std::chrono::steady_clock::time_point at; // when its empty line came
};

class ScriptedServer {
public:
    ScriptedServer(); // listens on 127.0.0.1, an ephemeral port
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::uint16_t port() const { return port_; }

    // Requests take the queued scripts in order, across connections; when none is left they get
    // the fallback (at first: no answer).
    void answer(Script script);
    void answerOthers(Script script);

    int connections() const;       // TCP connections accepted so far
    int closedConnections() const; // of them, closed by either side
    std::vector<RecordedRequest> requests() const;
    std::string unfinishedBytes() const; // bytes of requests that never reached their empty line

    // Bounded waits for what the server thread sees; false when the time ran out.
    bool waitForRequests(int count, std::chrono::milliseconds timeout = 10s) const;
    bool waitForClosedConnections(int count, std::chrono::milliseconds timeout = 10s) const;

private:
    struct Connection;
    void run();
    void receive(Connection& c);
    void runSteps(Connection& c);
    void closeConnection(Connection& c, bool abortive);
    void wake();

    SocketHandle listenFd_ = -1;
    SocketHandle wakeFd_ = -1; // a UDP socket that wake() sends a datagram to
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::deque<Script> queued_;
    Script fallback_;
    int accepted_ = 0;
    int closed_ = 0;
    std::vector<RecordedRequest> requests_;
    std::string unfinished_;

    std::thread thread_;
};

// A port on 127.0.0.1 that refuses connections: bound, never listening, held for the lifetime.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    std::uint16_t port() const { return port_; }

private:
    SocketHandle fd_ = -1;
    std::uint16_t port_ = 0;
};

// A port on 127.0.0.1 where connecting never completes: a listener whose backlog is full and
// which never accepts, so further connection attempts wait until the client gives up.
class UnansweredConnectPort {
public:
    UnansweredConnectPort();
    ~UnansweredConnectPort();
    std::uint16_t port() const { return port_; }

private:
    SocketHandle listenFd_ = -1;
    std::vector<SocketHandle> fillers_;
    std::uint16_t port_ = 0;
};

} // namespace orbelin::test
