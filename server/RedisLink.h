// One connection to one Redis node, owned by one event loop and used only from its thread:
// commands are written as they come (all that came while a write was under way go out in the
// next one), their replies come back in the same order, each within a deadline, and a lost
// connection is made again after a pause. Used by the Redis store (RedisGameStore.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

struct redisReply;
struct redisReader;

namespace orbelin::server {

inline constexpr std::string_view kStoreUnavailable =
    "the game store does not answer: try again shortly";
// Redis answered a write with an error (full, a read-only replica, ...).
inline constexpr std::string_view kStoreRefused = "the game store refuses: try again shortly";

// A command in Redis' request form: an array of bulk strings.
void appendCommand(std::string& out, std::initializer_list<std::string_view> args);

std::string_view replyText(const redisReply* r);

class RedisLink {
public:
    // reply is null when the command failed without one; reason then says why.
    using Done = std::function<void(const redisReply* reply, std::string_view reason)>;
    using LogSink = std::function<void(std::string_view line)>;

    struct Settings {
        std::int64_t answerNs = 400'000'000; // for each command's reply, and for a connect
        std::int64_t retryNs = 250'000'000;  // between attempts to reconnect
        // Loaded first on every connection (FUNCTION LOAD REPLACE), when not empty.
        std::string_view functions;
        LogSink log;
    };

    // name: "redis://HOST:PORT", for the log; number: the link's in the log.
    RedisLink(boost::asio::io_context& loop, Settings settings, int number, std::string name,
              std::vector<boost::asio::ip::tcp::endpoint> endpoints);
    ~RedisLink();

    void command(std::initializer_list<std::string_view> args, Done done);
    // A command already in Redis' request form.
    void send(std::string_view encoded, Done done);

    // The reply to a write of the games: an error (Redis full, a read-only replica, ...) is
    // logged when the refusals begin and when a write is taken again, not once per request.
    // Gives the reason for the request: kStoreRefused for an error, else kStoreUnavailable.
    std::string_view noteWrite(const redisReply* reply);

    // The loop has stopped: the requests still waiting for a reply get none now, and are
    // answered as unavailable before the link goes (a caller may hold itself until then).
    void abandon();

    // Whether the connection is made (and its functions loaded, when it loads any).
    bool up() const { return ready_; }
    // A link no longer wanted closes its connection and makes none until wanted again.
    void setWanted(bool wanted);
    const std::string& name() const { return name_; }
    const std::vector<boost::asio::ip::tcp::endpoint>& endpoints() const { return endpoints_; }

private:
    enum class State { Down, Connecting, Up };
    struct Pending {
        Done done;
        std::chrono::steady_clock::time_point deadline;
    };

    std::chrono::nanoseconds answer() const { return std::chrono::nanoseconds(settings_.answerNs); }
    void emit(const std::string& line) {
        if (settings_.log)
            settings_.log(line);
    }
    void connect();
    void connectAsync();
    void onConnected(boost::system::error_code ec);
    void read();
    void onRead(boost::system::error_code ec, std::size_t n);
    void flush();
    void flushSoon();
    std::string lateReason() const;
    void tick();
    // refused: Redis answered, but refused the game functions (it takes no writes).
    void fail(const std::string& why, bool refused = false);
    // Closes the connection and answers every command on it as failed, with why.
    void drop(const std::string& why);

    Settings settings_;
    int number_;
    std::string name_;
    std::vector<boost::asio::ip::tcp::endpoint> endpoints_;
    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer ticker_;
    State state_ = State::Down;
    bool wanted_ = true;
    bool ready_ = false; // connected, and the functions loaded
    // Counts connections: a handler of an earlier one (or of a freed link) finds a newer number
    // here. Shared with the handlers, which may run after the link has gone.
    std::shared_ptr<unsigned> generation_ = std::make_shared<unsigned>(0);
    std::chrono::steady_clock::time_point connectDeadline_{};
    std::chrono::steady_clock::time_point retryAt_{};
    bool wasUp_ = true;     // whether the last state logged was "up" (so the first failure logs)
    bool refusing_ = false; // whether the last write's reply logged was an error
    bool functionsRefused_ = false; // the link is down because Redis refused the functions
    std::string lastError_ = "not connected yet";
    std::deque<Pending> pending_; // in the order of their replies
    std::string out_;             // commands not yet written
    std::string writing_;         // the commands of the write under way
    bool writeBusy_ = false;
    bool flushPosted_ = false;
    redisReader* reader_ = nullptr;
    std::vector<char> in_ = std::vector<char>(64 * 1024);
};

} // namespace orbelin::server
