/*
 * Picks a connection for each store command and keeps the picture of the cluster that the choice
 * rests on. With a single Redis, commands go straight to the one link. On a cluster a command is
 * encoded once, routed by its key's slot to a master's link, and its reply is either handed back
 * or, for a redirect, sends the same bytes to another node. Failures on the way mark the slot map
 * stale, and a repeating timer then reads it again from a node that is up. All state is touched
 * from the loop's thread alone, so there are no locks.
 */
#include "server/RedisRouter.h"

#include <algorithm>

#include <boost/asio/io_context.hpp>

#include <hiredis/hiredis.h>

#include "server/HostAndPort.h"

namespace orbelin::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kTick = std::chrono::milliseconds(50);
// The map is read again at most this often while a master does not answer.
constexpr auto kRefreshGap = std::chrono::milliseconds(200);
// And this often anyway: a node's map names the replicas it has heard of (a new game waits for
// one only when its master has one), and a slot moved meanwhile costs no MOVED.
constexpr auto kMapAge = std::chrono::seconds(2);
constexpr int kRedirects = 5; // MOVED and ASK followed for one command at most
// A script that declares no flags may write, so Redis refuses it as it would refuse the games'
// writes (a read-only replica, full under maxmemory with noeviction), yet it writes nothing,
// and no key of its own counts against the games' limit.
constexpr std::string_view kWriteProbe = "#!lua\nreturn 1";

// The endpoints for a node as the cluster names it. A literal address needs no lookup; a name is
// resolved synchronously, so the calling thread waits for the answer. A failed lookup gives an
// empty list, not an exception.
std::vector<tcp::endpoint> endpointsOf(const ClusterNode& node) {
    error_code ec;
    const auto address = asio::ip::make_address(node.host, ec);
    if (!ec)
        return {tcp::endpoint(address, node.port)};
    // A node known by name (cluster-announce-hostname): looked up once, here.
    asio::io_context resolving;
    tcp::resolver resolver(resolving);
    std::vector<tcp::endpoint> out;
    for (const auto& r : resolver.resolve(node.host, std::to_string(node.port), ec))
        out.push_back(r.endpoint());
    return out;
}

std::string hostOf(const std::vector<tcp::endpoint>& endpoints) {
    return endpoints.empty() ? std::string() : endpoints.front().address().to_string();
}

} // namespace

// One command on its way through a cluster. It is shared with the link's callback and owns its
// encoded bytes, because a redirect sends them again after the caller's argument views may have
// gone.
struct RedisRouter::Routed {
    std::string bytes; // the command in Redis' form
    Done done;
    bool write = false;
    std::uint16_t slot = 0;
    int hops = 0;
};

RedisRouter::RedisRouter(asio::io_context& loop, const Settings& settings, int number)
    : settings_(settings), loop_(loop), number_(number), ticker_(loop),
      maxGamesPerNode_(std::to_string(settings.maxGames)) {
    if (!settings_.cluster) {
        const Node& n = settings_.nodes.front();
        links_.push_back(
            std::make_unique<RedisLink>(loop, settings_.link, number, n.name, n.endpoints));
        return;
    }
    // The seeds load no functions: a node named in the settings may be a replica, which would
    // refuse the load, and a link whose functions are refused does not come up to be asked for the
    // map.
    RedisLink::Settings plain = settings_.link;
    plain.functions = {};
    for (const Node& n : settings_.nodes) {
        seeds_.push_back(std::make_unique<RedisLink>(loop, plain, number, n.name, n.endpoints));
        seedHosts_.push_back(hostOf(n.endpoints));
    }
    tick();
}

RedisRouter::~RedisRouter() = default;

// Without a cluster the key is not looked at. A write's reason is replaced by the one noteWrite
// gives, while a read's passes through as the link gave it. On a cluster without a master for the
// slot, done runs before this call returns.
void RedisRouter::command(std::string_view key, std::initializer_list<std::string_view> args,
                          Done done, bool write) {
    if (!settings_.cluster) {
        RedisLink& link = *links_.front();
        if (!write) {
            link.command(args, std::move(done));
            return;
        }
        link.command(args, [&link, done = std::move(done)](const redisReply* r, std::string_view) {
            done(r, link.noteWrite(r));
        });
        return;
    }
    auto c = std::make_shared<Routed>();
    appendCommand(c->bytes, args);
    c->done = std::move(done);
    c->write = write;
    c->slot = keySlot(key);
    route(c, nullptr, false);
}

RedisLink* RedisRouter::masterOf(std::uint16_t slot) const {
    if (!map_)
        return nullptr;
    const std::uint16_t m = map_->masterOf(slot);
    return m == SlotMap::kNone ? nullptr : masters_[m];
}

// Sends c to the given link, or to the master of its slot when to is null. With neither, the
// command fails at once and is not queued until a map comes.
void RedisRouter::route(const std::shared_ptr<Routed>& c, RedisLink* to, bool asking) {
    RedisLink* link = to ? to : masterOf(c->slot);
    if (!link) {
        stale_ = true;
        c->done(nullptr, kStoreUnavailable);
        return;
    }
    // ASKING holds only for the next command on the same connection. The link keeps commands in
    // order, so sending the two back to back here leaves nothing between them.
    if (asking)
        link->command({"ASKING"}, [](const redisReply*, std::string_view) {});
    link->send(c->bytes, [this, c, link](const redisReply* r, std::string_view reason) {
        onReply(c, *link, r, reason);
    });
}

void RedisRouter::onReply(const std::shared_ptr<Routed>& c, RedisLink& link, const redisReply* r,
                          std::string_view reason) {
    if (!r) {
        stale_ = true; // its master may have failed
    } else if (r->type == REDIS_REPLY_ERROR) {
        const std::string_view error = replyText(r);
        std::optional<Redirect> redirect = parseRedirect(error);
        // Counts redirects per command, so that nodes pointing at each other cannot keep it going
        // round: the sixth redirect is not followed, and its error goes to the caller as the
        // reply.
        if (redirect && ++c->hops <= kRedirects) {
            // A redirect without a host means the node that sent it, with another port.
            if (redirect->node.host.empty())
                redirect->node.host = hostOf(link.endpoints());
            RedisLink& target = linkTo(redirect->node);
            // Only MOVED changes the map. ASK concerns this one command while the slot is being
            // migrated, and the slot's owner stays as it was.
            if (!redirect->ask && map_) {
                map_->move(redirect->slot, redirect->node);
                // The map goes through useMap even for one moved slot, so that masters_, the
                // wanted links and the limit per node are worked out again with it.
                useMap(std::move(*map_));
                // One moved slot suggests that others have moved too, so the whole map is read
                // again.
                stale_ = true;
                if (settings_.mapChanged)
                    settings_.mapChanged();
            }
            route(c, &target, redirect->ask);
            return;
        }
        if (error.starts_with("CLUSTERDOWN") || error.starts_with("TRYAGAIN") ||
            error.starts_with("MOVED") || error.starts_with("ASK"))
            stale_ = true;
    }
    c->done(r, c->write ? link.noteWrite(r) : reason);
}

// Finds or makes the link to a node. links_ and linkNodes_ grow together and share their indexes.
// Links are not removed while the router lives, and each is held by its own pointer, so references
// stay valid when the vector grows.
RedisLink& RedisRouter::linkTo(const ClusterNode& node) {
    for (std::size_t i = 0; i < linkNodes_.size(); ++i)
        if (linkNodes_[i] == node)
            return *links_[i];
    links_.push_back(std::make_unique<RedisLink>(loop_, settings_.link, number_,
                                                 "redis://" + hostAndPort(node.host, node.port),
                                                 endpointsOf(node)));
    linkNodes_.push_back(node);
    return *links_.back();
}

void RedisRouter::tick() {
    ticker_.expires_after(kTick);
    ticker_.async_wait([this](error_code ec) {
        // A cancelled wait ends the chain of ticks. This has to come before any member is used,
        // since the wait is also cancelled when the router is destroyed.
        if (ec)
            return;
        // Notices a lost master even when no command is being sent to it.
        for (RedisLink* m : masters_)
            if (!m->up())
                stale_ = true;
        const auto age = Clock::now() - lastRefresh_;
        // One request for the map at a time. A stale map is read again after 200 ms, a good one
        // after 2 s.
        if (!refreshing_ && ((stale_ && age >= kRefreshGap) || age >= kMapAge))
            refresh();
        tick();
    });
}

// Asks a node that answers for the map: each time the next one, masters first, then the nodes
// named on the command line.
void RedisRouter::refresh() {
    std::vector<std::pair<RedisLink*, std::string>> candidates;
    for (std::size_t i = 0; i < links_.size(); ++i)
        if (links_[i]->up())
            candidates.emplace_back(links_[i].get(), linkNodes_[i].host);
    for (std::size_t i = 0; i < seeds_.size(); ++i)
        if (seeds_[i]->up())
            candidates.emplace_back(seeds_[i].get(), seedHosts_[i]);
    if (candidates.empty())
        return;
    // The counter runs on while the list may change in length: with three masters and two seeds
    // up, the indexes go 0 to 4 and then start at 0 again. A node that gives no usable map is thus
    // not asked twice running while others are up.
    const auto& [via, host] = candidates[nextAsked_++ % candidates.size()];
    refreshing_ = true;
    lastRefresh_ = Clock::now();
    // The host is copied into the callback because candidates ends with this call, before the
    // reply comes.
    via->command({"CLUSTER", "SLOTS"}, [this, host = host](const redisReply* r, std::string_view) {
        refreshing_ = false;
        onMap(r, host);
    });
}

// Without a usable map the old one stays in use and stale_ is left as it is. An error reply is
// remembered in noMap_, which logs a repeated reason once and is what check reports while there is
// no map.
void RedisRouter::onMap(const redisReply* r, const std::string& askedHost) {
    std::optional<SlotMap> map = SlotMap::fromClusterSlots(r, askedHost);
    if (!map) {
        if (r && r->type == REDIS_REPLY_ERROR) {
            const std::string why =
                "the game store's cluster gives no slot map (" + std::string(replyText(r)) + ")";
            if (why != noMap_ && settings_.link.log)
                settings_.link.log("store: connection " + std::to_string(number_) + ": " + why);
            noMap_ = why;
        }
        return;
    }
    // Both are worked out before useMap, which replaces map_ and takes the contents of the new
    // map.
    const bool changed = !map_ || !map_->sameMasters(*map);
    const bool first = !map_;
    useMap(std::move(*map));
    // A map with uncovered slots stays stale, so it is read again at the short interval until
    // every slot has a master.
    stale_ = !map_->complete();
    if (!changed)
        return;
    if (!first && settings_.mapChanged)
        settings_.mapChanged();
    if (settings_.link.log) {
        std::string line = "store: connection " + std::to_string(number_) + ": the cluster's " +
                           std::to_string(map_->masters().size()) + " masters:";
        for (const ClusterNode& m : map_->masters())
            line += " " + hostAndPort(m.host, m.port);
        if (!map_->complete())
            line += "; slots " + map_->uncovered() + " have no master";
        settings_.link.log(line);
    }
}

// Takes map as the map, links to its masters, and closes the links to nodes that are masters
// no longer.
void RedisRouter::useMap(SlotMap map) {
    map_ = std::move(map);
    // masters_ follows the order of map_->masters(), because masterOf gives an index that is used
    // for both.
    masters_.clear();
    for (const ClusterNode& m : map_->masters())
        masters_.push_back(&linkTo(m));
    for (const auto& link : links_)
        link->setWanted(std::find(masters_.begin(), masters_.end(), link.get()) != masters_.end());
    // Rounded up, so that the shares together are not below the whole limit: 10000 games on 3
    // masters give (10000 + 2) / 3 = 3334 each. A map without masters counts as one.
    const std::size_t n = std::max<std::size_t>(1, map_->masters().size());
    maxGamesPerNode_ = std::to_string((settings_.maxGames + n - 1) / n);
}

void RedisRouter::replicated(std::string_view key, std::string_view waitMs,
                             std::function<void()> done) {
    if (!settings_.cluster || !map_) {
        done();
        return;
    }
    const std::uint16_t m = map_->masterOf(keySlot(key));
    // Without a replica WAIT could only run out its time, so done runs at once.
    if (m == SlotMap::kNone || map_->replicas()[m] == 0) {
        done();
        return;
    }
    // WAIT covers the writes made on its own connection, so it has to go over the master's link
    // that carries the games' writes. Its reply is not looked at: done does not learn whether a
    // replica has the write.
    masters_[m]->command({"WAIT", "1", waitMs},
                         [done = std::move(done)](const redisReply*, std::string_view) { done(); });
}

void RedisRouter::check(CheckDone done) {
    if (!settings_.cluster) {
        links_.front()->command(
            {"EVAL", kWriteProbe, "0"},
            [done = std::move(done)](const redisReply* r, std::string_view reason) {
                if (!r)
                    done(false, "the game store does not answer: " + std::string(reason));
                else if (r->type == REDIS_REPLY_ERROR)
                    done(false, "the game store refuses: " + std::string(replyText(r)));
                else
                    done(true, "ok");
            });
        return;
    }
    if (!map_) {
        done(false, noMap_);
        return;
    }
    if (!map_->complete()) {
        done(false, "the game store's slots " + map_->uncovered() + " have no master");
        return;
    }
    // Every master asked; the answer once all have replied or failed.
    struct Round {
        CheckDone done;
        std::size_t left;
        std::string failed;
    };
    // The count is set in full before the first probe goes out, so that an early answer cannot
    // finish the round while masters are still to be asked.
    auto round = std::make_shared<Round>(Round{std::move(done), masters_.size(), {}});
    for (RedisLink* m : masters_) {
        m->command({"EVAL", kWriteProbe, "0"}, [round, m](const redisReply* r,
                                                          std::string_view reason) {
            // The first failure to arrive is the one reported; later ones only count down.
            if (round->failed.empty()) {
                if (!r)
                    round->failed = "the game store's master " + m->name() +
                                    " does not answer: " + std::string(reason);
                else if (r->type == REDIS_REPLY_ERROR)
                    round->failed = "the game store's master " + m->name() +
                                    " refuses: " + std::string(replyText(r));
            }
            if (--round->left == 0)
                round->done(round->failed.empty(), round->failed.empty() ? "ok" : round->failed);
        });
    }
}

// The timer is stopped first, so that no new map request is started on links that are being given
// up. The links then answer what still waits, including a map request under way.
void RedisRouter::abandon() {
    ticker_.cancel();
    for (const auto& link : links_)
        link->abandon();
    for (const auto& link : seeds_)
        link->abandon();
}

} // namespace orbelin::server
