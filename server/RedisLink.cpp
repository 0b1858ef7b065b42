// Holds Boost.Asio (the connection) and hiredis' reply reader, which reads bytes handed to it
// and does no I/O of its own.
#include "server/RedisLink.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <hiredis/hiredis.h>

namespace orbelin::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kTick = std::chrono::milliseconds(50); // how often deadlines are looked at

} // namespace

// Each argument goes out with its length in bytes, so it may hold spaces, line ends or zero bytes
// without escaping. GET k becomes *2, $3, GET, $1, k, each ended by CRLF.
void appendCommand(std::string& out, std::initializer_list<std::string_view> args) {
    out += '*';
    out += std::to_string(args.size());
    out += "\r\n";
    for (std::string_view a : args) {
        out += '$';
        out += std::to_string(a.size());
        out += "\r\n";
        out += a;
        out += "\r\n";
    }
}

// A view into the reply, which onRead() frees once the handler returns: copy the text to keep it
// longer.
std::string_view replyText(const redisReply* r) {
    return {r->str, r->len};
}

RedisLink::RedisLink(asio::io_context& loop, Settings settings, int number, std::string name,
                     std::vector<tcp::endpoint> endpoints)
    : settings_(std::move(settings)), number_(number), name_(std::move(name)),
      endpoints_(std::move(endpoints)), socket_(loop), ticker_(loop) {
    connect();
    tick();
}

// Raising the generation makes handlers still queued for this connection return before they touch
// the object. Commands still pending are not answered here; abandon() does that.
RedisLink::~RedisLink() {
    ++*generation_;
    error_code ignored;
    socket_.close(ignored);
    if (reader_)
        redisReaderFree(reader_);
}

// When the link is down, done runs before this returns. While it is connecting, the command is
// queued behind the function load. Replies carry no id, so pending_ must keep the same order as
// the bytes in out_.
void RedisLink::command(std::initializer_list<std::string_view> args, Done done) {
    if (state_ == State::Down) {
        done(nullptr, lastError_);
        return;
    }
    appendCommand(out_, args);
    pending_.push_back({std::move(done), Clock::now() + answer()});
    flushSoon();
}

// encoded must hold exactly one command, since one entry in pending_ stands for one reply.
void RedisLink::send(std::string_view encoded, Done done) {
    if (state_ == State::Down) {
        done(nullptr, lastError_);
        return;
    }
    out_ += encoded;
    pending_.push_back({std::move(done), Clock::now() + answer()});
    flushSoon();
}

void RedisLink::setWanted(bool wanted) {
    if (wanted == wanted_)
        return;
    wanted_ = wanted;
    if (wanted)
        retryAt_ = Clock::now(); // connects on the next tick
    else if (state_ != State::Down)
        drop(name_ + " is no longer used");
}

// Writes once the handlers that are ready now have run: the commands of all the requests that
// arrived together go out in one write (and their replies come back in one read, mostly).
void RedisLink::flushSoon() {
    if (flushPosted_)
        return;
    flushPosted_ = true;
    // A drop raises the generation, so a flush posted before it does nothing and leaves the flags
    // of the next connection alone.
    asio::post(socket_.get_executor(), [this, gen = generation_, g = *generation_] {
        if (g != *gen)
            return;
        flushPosted_ = false;
        flush();
    });
}

void RedisLink::connect() {
    state_ = State::Connecting;
    connectDeadline_ = Clock::now() + answer();
    // The old reader may hold part of a reply from the lost connection, which would garble the
    // first reply on the new one.
    if (reader_)
        redisReaderFree(reader_);
    reader_ = redisReaderCreate();
    // The functions go first: every command after them on this connection finds them loaded.
    if (settings_.functions.empty()) {
        connectAsync();
        return;
    }
    appendCommand(out_, {"FUNCTION", "LOAD", "REPLACE", settings_.functions});
    // The load shares the connect's deadline, so both together must finish within one answer time.
    pending_.push_back(
        {[this](const redisReply* r, std::string_view reason) {
             // fail() leaves ready_ false, so a refusal does not reach the "is up" line below.
             // Without a reply the connection has already been dropped, and nothing is left to do.
             if (r && r->type == REDIS_REPLY_ERROR)
                 fail("the store refused the game functions: " + std::string(replyText(r)), true);
             else if (r)
                 ready_ = true;
             if (ready_ && !wasUp_) {
                 wasUp_ = true;
                 emit("store: connection " + std::to_string(number_) + " to " + name_ + " is up");
             }
             (void)reason;
         },
         connectDeadline_});
    connectAsync();
}

void RedisLink::connectAsync() {
    asio::async_connect(
        socket_, endpoints_,
        [this, gen = generation_, g = *generation_](error_code ec, const tcp::endpoint&) {
            if (g == *gen)
                onConnected(ec);
        });
}

void RedisLink::onConnected(error_code ec) {
    if (ec) {
        fail("cannot connect to " + name_ + ": " + ec.message());
        return;
    }
    error_code ignored;
    socket_.set_option(tcp::no_delay(true), ignored);
    state_ = State::Up;
    // Without functions there is no load reply to wait for. Otherwise ready_ waits for it, though
    // the flush below already sends the commands queued behind the load.
    if (settings_.functions.empty())
        ready_ = true;
    if (ready_ && !wasUp_) {
        wasUp_ = true;
        emit("store: connection " + std::to_string(number_) + " to " + name_ + " is up");
    }
    read();
    flush();
}

void RedisLink::read() {
    socket_.async_read_some(asio::buffer(in_), [this, gen = generation_,
                                                g = *generation_](error_code ec, std::size_t n) {
        if (g == *gen)
            onRead(ec, n);
    });
}

void RedisLink::onRead(error_code ec, std::size_t n) {
    if (ec) {
        fail(ec == asio::error::eof ? name_ + " closed the connection"
                                    : name_ + ": " + ec.message());
        return;
    }
    // One read may bring several replies or part of one. The reader keeps an unfinished reply
    // until more bytes come, and the loop below then stops on a null r.
    if (redisReaderFeed(reader_, in_.data(), n) != REDIS_OK) {
        fail(name_ + ": a reply that cannot be read");
        return;
    }
    const unsigned g = *generation_;
    for (;;) {
        void* r = nullptr;
        if (redisReaderGetReply(reader_, &r) != REDIS_OK) {
            fail(name_ + ": a reply that cannot be read");
            return;
        }
        if (!r)
            break;
        auto* reply = static_cast<redisReply*>(r);
        if (pending_.empty()) {
            freeReplyObject(reply);
            fail(name_ + ": a reply to no command");
            return;
        }
        // Taken off the queue before its handler runs, because the handler may queue new commands
        // or drop the connection, which empties pending_.
        Pending p = std::move(pending_.front());
        pending_.pop_front();
        // A reply later than its deadline is not used: its request has had its 503 by now, or
        // this process was stopped meanwhile, and its read is stale.
        if (Clock::now() > p.deadline)
            p.done(nullptr, lateReason());
        else
            p.done(reply, {});
        freeReplyObject(reply);
        if (g != *generation_)
            return; // the reply's handler failed the connection
    }
    read();
}

// Logs only when the store starts or stops refusing, not for each write. No reply leaves refusing_
// as it was, and then gives kStoreRefused only if the functions themselves were refused. A good
// reply returns kStoreUnavailable too, so the result means something only for a failed write.
std::string_view RedisLink::noteWrite(const redisReply* reply) {
    const bool refused = reply && reply->type == REDIS_REPLY_ERROR;
    if (reply && refused != refusing_) {
        refusing_ = refused;
        const std::string link = "store: connection " + std::to_string(number_) + ": " + name_;
        emit(refused ? link + " refuses the games' writes (" + std::string(replyText(reply)) +
                           "); /start and state requests get 503 until it takes them"
                     : link + " takes the games' writes again");
    }
    return refused || (!reply && functionsRefused_) ? kStoreRefused : kStoreUnavailable;
}

std::string RedisLink::lateReason() const {
    return name_ + " did not answer within " + std::to_string(settings_.answerNs / 1'000'000) +
           " ms";
}

// One write at a time: commands that come meanwhile gather in out_ and leave together when it
// completes. Before the connection is up they simply wait there.
void RedisLink::flush() {
    if (state_ != State::Up || writeBusy_ || out_.empty())
        return;
    writeBusy_ = true;
    // async_write reads writing_ until it completes, so new commands must go to the other buffer.
    // Without the clear, the swap would put the bytes already sent back into out_.
    writing_.clear();
    std::swap(writing_, out_);
    asio::async_write(socket_, asio::buffer(writing_),
                      [this, gen = generation_, g = *generation_](error_code ec, std::size_t) {
                          if (g != *gen)
                              return;
                          writeBusy_ = false;
                          if (ec) {
                              fail(name_ + ": " + ec.message());
                              return;
                          }
                          flush();
                      });
}

// Deadlines and reconnection, looked at a few times a tenth of a second: a store that takes
// longer than its answer time is given up on, and every command waiting on it fails.
void RedisLink::tick() {
    ticker_.expires_after(kTick);
    ticker_.async_wait([this](error_code ec) {
        if (ec)
            return;
        const auto now = Clock::now();
        // At most one action per tick. pending_ is in sending order, so its front has waited
        // longest and is the only one to check. With an answer time of 400 ms, a silent store is
        // noticed up to about a tick later.
        if (state_ == State::Down && wanted_ && now >= retryAt_)
            connect();
        else if (state_ == State::Connecting && now >= connectDeadline_)
            fail("no connection to " + name_ + " within " +
                 std::to_string(settings_.answerNs / 1'000'000) + " ms");
        else if (!pending_.empty() && now >= pending_.front().deadline)
            fail(lateReason());
        tick();
    });
}

// Drops the connection and fails every command on it; a new one is tried after a pause.
void RedisLink::fail(const std::string& why, bool refused) {
    // Set before drop() runs the failed commands' handlers, so that noteWrite() called from one of
    // them gives the right reason.
    functionsRefused_ = refused;
    retryAt_ = Clock::now() + std::chrono::nanoseconds(settings_.retryNs);
    // Only the first failure after a working connection is logged; failed attempts to reconnect
    // stay quiet until one succeeds.
    if (wasUp_) {
        wasUp_ = false;
        emit("store: connection " + std::to_string(number_) + ": " + why +
             (refused ? "; requests get 503 until it takes them"
                      : "; requests get 503 until it answers"));
    }
    drop(why);
}

// Answers the commands still waiting, which the destructor would not. wanted_ and retryAt_ stay as
// they are, so a link that is kept and goes on ticking would connect again.
void RedisLink::abandon() {
    drop("the server stops");
}

void RedisLink::drop(const std::string& why) {
    ++*generation_;
    error_code ignored;
    socket_.close(ignored);
    state_ = State::Down;
    ready_ = false;
    lastError_ = why;
    // Unsent commands must not go out on the next connection: their handlers are failed below, and
    // their replies would be matched to other commands.
    out_.clear();
    writeBusy_ = false;
    flushPosted_ = false;
    std::deque<Pending> failed;
    // The handlers run last and from a separate queue: one that sends again finds the link down
    // and is refused at once, without changing the list being walked.
    failed.swap(pending_);
    for (Pending& p : failed)
        p.done(nullptr, why);
}

} // namespace orbelin::server
