// The connection to one Redis node against a stand-in on a loopback port that answers as a
// script says: replies that come in pieces, long after the command, all at once beyond the
// link's read buffer, and a connection closed while replies are awaited.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <hiredis/hiredis.h>

#include "ServerTesting.h"
#include "server/RedisLink.h"

namespace orbelin::server {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// What the stand-in does once it has read `bytes` more bytes of commands: writes each piece,
// pausing between them, and then closes the connection if asked (it closes it anyway after
// the last step).
struct Step {
    std::size_t bytes;
    std::vector<std::string> pieces;
    std::chrono::milliseconds pause{0};
    bool close = false;
};

// A stand-in for Redis: one connection, served by its own thread as the steps say.
class ScriptedRedis {
public:
    explicit ScriptedRedis(std::vector<Step> steps)
        : acceptor_(context_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
          thread_([this, steps = std::move(steps)] { serve(steps); }) {}
    ~ScriptedRedis() {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        thread_.join();
    }
    tcp::endpoint endpoint() const { return acceptor_.local_endpoint(); }

private:
    void serve(const std::vector<Step>& steps) {
        boost::system::error_code ec;
        tcp::socket peer(context_);
        acceptor_.accept(peer, ec);
        if (ec)
            return;
        for (const Step& step : steps) {
            std::string in(step.bytes, '\0');
            asio::read(peer, asio::buffer(in), ec);
            if (ec)
                return;
            for (std::size_t i = 0; i < step.pieces.size(); ++i) {
                if (i > 0)
                    std::this_thread::sleep_for(step.pause);
                asio::write(peer, asio::buffer(step.pieces[i]), ec);
            }
            if (step.close) {
                peer.close(ec);
                return;
            }
        }
    } // the connection closes with the last step

    asio::io_context context_;
    tcp::acceptor acceptor_;
    std::thread thread_;
};

std::size_t commandBytes(std::initializer_list<std::string_view> args) {
    std::string out;
    appendCommand(out, args);
    return out.size();
}

// What a command got: its reply's text, or the reason it failed.
struct Answer {
    bool replied = false;
    std::string text;
};

class RedisLinkAgainstAStandIn : public ::testing::Test {
protected:
    RedisLink& link(const ScriptedRedis& redis) {
        RedisLink::Settings s;
        link_.emplace(loop_, s, 1, "redis://stand-in", std::vector{redis.endpoint()});
        return *link_;
    }
    void send(std::initializer_list<std::string_view> args) {
        const std::size_t at = answers_.size();
        answers_.emplace_back();
        link_->command(args, [this, at](const redisReply* r, std::string_view reason) {
            Answer& a = answers_[at];
            a.replied = r != nullptr;
            a.text = r ? std::string(replyText(r)) : std::string(reason);
            ++answered_;
        });
    }
    bool awaitAnswers(std::size_t n, std::chrono::milliseconds limit = 2000ms) {
        return test::runLoopUntil(
            loop_, [&] { return answered_ >= n; }, limit);
    }

    asio::io_context loop_;
    std::optional<RedisLink> link_;
    std::vector<Answer> answers_;
    std::size_t answered_ = 0;
};

TEST_F(RedisLinkAgainstAStandIn, AReplyInPiecesAndOneLongAfterItsCommand) {
    const std::size_t echo = commandBytes({"ECHO", "hello"});
    ScriptedRedis redis({
        {echo, {"$5\r\nhe", "l", "lo\r\n"}, 30ms},
        {echo, {"$5\r\nhello\r\n"}},
    });
    link(redis);
    send({"ECHO", "hello"});
    ASSERT_TRUE(awaitAnswers(1));
    EXPECT_TRUE(answers_[0].replied) << answers_[0].text;
    EXPECT_EQ(answers_[0].text, "hello");

    // Nothing awaited for a while, then a command and its reply.
    test::runLoopUntil(
        loop_, [] { return false; }, 150ms);
    send({"ECHO", "hello"});
    ASSERT_TRUE(awaitAnswers(2));
    EXPECT_TRUE(answers_[1].replied) << answers_[1].text;
    EXPECT_EQ(answers_[1].text, "hello");
}

// Replies to many commands at once, several times the link's read buffer: every one reaches
// its command, in order.
TEST_F(RedisLinkAgainstAStandIn, RepliesBeyondTheReadBufferAllArriveInOrder) {
    constexpr int kCommands = 3000;
    std::vector<std::string> values;
    std::string replies;
    std::size_t bytes = 0;
    for (int i = 0; i < kCommands; ++i) {
        values.push_back(std::to_string(i) + std::string(100, 'x'));
        bytes += commandBytes({"ECHO", values.back()});
        replies += "$" + std::to_string(values.back().size()) + "\r\n" + values.back() + "\r\n";
    }
    ASSERT_GT(replies.size(), 4u * 64 * 1024);
    ScriptedRedis redis({{bytes, {replies}}});
    link(redis);
    for (const std::string& v : values)
        send({"ECHO", v});
    ASSERT_TRUE(awaitAnswers(kCommands));
    for (int i = 0; i < kCommands; ++i) {
        ASSERT_TRUE(answers_[i].replied) << i << ": " << answers_[i].text;
        ASSERT_EQ(answers_[i].text, values[i]) << i;
    }
}

// The connection closed while a reply is awaited: the command fails at once with the reason.
TEST_F(RedisLinkAgainstAStandIn, AConnectionClosedWhileAReplyIsAwaitedFailsItsCommand) {
    const std::size_t ping = commandBytes({"PING"});
    ScriptedRedis redis({{ping, {"+PONG\r\n"}}, {ping, {}, 0ms, true}});
    link(redis);
    send({"PING"});
    ASSERT_TRUE(awaitAnswers(1));
    EXPECT_EQ(answers_[0].text, "PONG");
    const auto began = std::chrono::steady_clock::now();
    send({"PING"});
    ASSERT_TRUE(awaitAnswers(2));
    EXPECT_FALSE(answers_[1].replied);
    EXPECT_EQ(answers_[1].text, "redis://stand-in closed the connection");
    EXPECT_LT(std::chrono::steady_clock::now() - began, 200ms); // not the reply's deadline
}

} // namespace
} // namespace orbelin::server
