// Where a thread of the Redis store sends each command: to its one Redis, or, on a Redis
// Cluster, to the master of the slot of the key that the command names. On a cluster it reads
// the slot map (CLUSTER SLOTS) from any node it knows, follows MOVED and ASK, and reads the map
// again while a master does not answer, until its replica has taken over. One per thread and
// event loop, used only from its thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "server/RedisCluster.h"
#include "server/RedisLink.h"

namespace orbelin::server {

class RedisRouter {
public:
    using Done = RedisLink::Done;
    using CheckDone = std::function<void(bool ok, std::string_view reason)>;

    struct Node {
        std::string name; // "redis://HOST:PORT"
        std::vector<boost::asio::ip::tcp::endpoint> endpoints;
    };
    struct Settings {
        RedisLink::Settings link;
        bool cluster = false;
        // The single Redis, or the cluster's nodes that the map is first read from.
        std::vector<Node> nodes;
        std::size_t maxGames = 10000; // in the whole database
        // Called when the cluster's map gives a slot to another master than before: a copy of
        // a game that this server wrote may then be newer than the game (a master's last
        // writes may not have reached the replica that took its place).
        std::function<void()> mapChanged;
    };

    RedisRouter(boost::asio::io_context& loop, const Settings& settings, int number);
    ~RedisRouter();

    // Sends a command that names key. write: a write of the games, whose reason on failure is
    // then one for the player (the refusal is logged once, see RedisLink::noteWrite).
    void command(std::string_view key, std::initializer_list<std::string_view> args, Done done,
                 bool write);
    // Once the master of key's slot has passed its last write to a replica (WAIT 1), or at once
    // when it has none; done runs either way, after at most waitMs.
    void replicated(std::string_view key, std::string_view waitMs, std::function<void()> done);
    // Whether the single Redis, or the master of every slot, answers and takes writes.
    void check(CheckDone done);
    // The DBSIZE limit of each node: the whole database's divided among the masters.
    const std::string& maxGamesPerNode() const { return maxGamesPerNode_; }
    void abandon();

private:
    struct Routed;

    void route(const std::shared_ptr<Routed>& c, RedisLink* to, bool asking);
    void onReply(const std::shared_ptr<Routed>& c, RedisLink& link, const redisReply* r,
                 std::string_view reason);
    RedisLink& linkTo(const ClusterNode& node);
    RedisLink* masterOf(std::uint16_t slot) const;
    void tick();
    void refresh();
    void onMap(const redisReply* r, const std::string& askedHost);
    void useMap(SlotMap map);

    const Settings& settings_;
    boost::asio::io_context& loop_;
    int number_;
    boost::asio::steady_timer ticker_;
    std::vector<std::unique_ptr<RedisLink>> links_; // the single one, or every master seen
    std::vector<ClusterNode> linkNodes_;            // each link's node, on a cluster
    std::vector<std::unique_ptr<RedisLink>> seeds_; // for the map only: no functions
    std::vector<std::string> seedHosts_;
    std::optional<SlotMap> map_;
    std::vector<RedisLink*> masters_; // the link of each of map_'s masters
    bool stale_ = true;               // the map is to be read again
    bool refreshing_ = false;
    std::size_t nextAsked_ = 0; // rotates the node asked for the map
    std::chrono::steady_clock::time_point lastRefresh_{};
    std::string maxGamesPerNode_;
    std::string noMap_ = "the game store's cluster has no slot map yet";
};

} // namespace orbelin::server
