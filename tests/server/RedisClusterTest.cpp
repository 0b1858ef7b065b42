// The games on a Redis Cluster: key slots, the slot map read from CLUSTER SLOTS and the
// redirects, without a Redis; then the store against a cluster of three masters of the test's
// own (free loopback ports, a folder of its own): the games spread over the masters, a slot moved
// (MOVED) and one being moved (ASK) while its game is played, a write lost with its master,
// and a master gone, whose games alone get 503 while /healthz says why.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <hiredis/hiredis.h>

#include "DiesWithTest.h"
#include "ServerTesting.h"
#include "server/GameRecord.h"
#include "server/GameStore.h"
#include "server/RedisCluster.h"
#include "server/RedisGameStore.h"

namespace orbelin::server {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

struct ReplyFree {
    void operator()(redisReply* r) const { freeReplyObject(r); }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;

// A reply as hiredis' reader reads it from Redis' bytes.
Reply readReply(const std::string& bytes) {
    redisReader* reader = redisReaderCreate();
    void* r = nullptr;
    if (redisReaderFeed(reader, bytes.data(), bytes.size()) != REDIS_OK ||
        redisReaderGetReply(reader, &r) != REDIS_OK)
        r = nullptr;
    redisReaderFree(reader);
    return Reply(static_cast<redisReply*>(r));
}

std::string bulk(const std::string& s) {
    return "$" + std::to_string(s.size()) + "\r\n" + s + "\r\n";
}

// One range of CLUSTER SLOTS: [first, last, [host, port, id], one [host, port, id] a replica].
std::string range(int first, int last, const std::string& host, int port,
                  std::vector<int> replicas = {}) {
    std::string out = "*" + std::to_string(3 + replicas.size()) + "\r\n:" + std::to_string(first) +
                      "\r\n:" + std::to_string(last) + "\r\n";
    out += "*3\r\n" + bulk(host) + ":" + std::to_string(port) + "\r\n" + bulk("id");
    for (int p : replicas)
        out += "*3\r\n" + bulk(host) + ":" + std::to_string(p) + "\r\n" + bulk("id");
    return out;
}

TEST(RedisCluster, KeySlotsAsRedisComputesThem) {
    // key, CLUSTER KEYSLOT of a Redis 7 node
    const std::pair<std::string_view, int> cases[] = {
        {"123456789", 12739},
        {"foo", 12182},
        {"bar", 5061},
        {"hello", 866},
        {"orbelin:game:1", 945},
        {"{user1000}.following", 3443}, // the tag alone
        {"foo{}{bar}", 8363},           // an empty first tag: the whole key
        {"foo{{bar}}zap", 4015},        // the tag is "{bar"
        {"foo{bar}{zap}", 5061},        // the first tag only: "bar"
        {"{}", 15257},
        {"a{b", 13340}, // no closing brace: the whole key
        {"", 0},
    };
    for (const auto& [key, slot] : cases)
        EXPECT_EQ(keySlot(key), slot) << key;
}

TEST(RedisCluster, ReadsRedirects) {
    // error text, what it reads as ("" for none)
    const std::pair<std::string_view, std::string> cases[] = {
        {"MOVED 3999 127.0.0.1:6381", "moved 3999 127.0.0.1 6381"},
        {"ASK 3999 127.0.0.1:6381", "ask 3999 127.0.0.1 6381"},
        {"MOVED 0 redis-7.example:1", "moved 0 redis-7.example 1"},
        {"MOVED 16383 ::1:7000", "moved 16383 ::1 7000"},
        {"MOVED 12 :7000", "moved 12  7000"}, // no address: the node that answered
        {"MOVED 16384 127.0.0.1:6381", ""},
        {"MOVED -1 127.0.0.1:6381", ""},
        {"MOVED x 127.0.0.1:6381", ""},
        {"MOVED 3999 127.0.0.1", ""},
        {"MOVED 3999 127.0.0.1:0", ""},
        {"MOVED 3999 127.0.0.1:65536", ""},
        {"MOVED 3999", ""},
        {"MOVED", ""},
        {"moved 3999 127.0.0.1:6381", ""},
        {"ERR unknown command", ""},
        {"CLUSTERDOWN The cluster is down", ""},
    };
    for (const auto& [text, expected] : cases) {
        const auto r = parseRedirect(text);
        const std::string read = !r ? ""
                                    : std::string(r->ask ? "ask " : "moved ") +
                                          std::to_string(r->slot) + " " + r->node.host + " " +
                                          std::to_string(r->node.port);
        EXPECT_EQ(read, expected) << text;
    }
}

TEST(RedisCluster, ASlotMapFromClusterSlots) {
    const Reply reply =
        readReply("*4\r\n" + range(0, 5460, "127.0.0.1", 7001, {7004}) +
                  range(5461, 10922, "127.0.0.1", 7002, {7005}) +
                  range(10923, 16000, "", 7003) + // a master that knows no address of its own
                  range(16001, 16383, "127.0.0.1", 7001, {7004}));
    ASSERT_TRUE(reply);
    const auto map = SlotMap::fromClusterSlots(reply.get(), "10.0.0.9");
    ASSERT_TRUE(map);
    ASSERT_EQ(map->masters().size(), 3u);
    EXPECT_EQ(map->masters()[0], (ClusterNode{"127.0.0.1", 7001}));
    EXPECT_EQ(map->masters()[2], (ClusterNode{"10.0.0.9", 7003}));
    EXPECT_EQ(map->replicas(), (std::vector<int>{1, 1, 0}));
    EXPECT_TRUE(map->complete());
    EXPECT_EQ(map->uncovered(), "");
    EXPECT_EQ(map->masterOf(0), 0);
    EXPECT_EQ(map->masterOf(5460), 0);
    EXPECT_EQ(map->masterOf(5461), 1);
    EXPECT_EQ(map->masterOf(16000), 2);
    EXPECT_EQ(map->masterOf(16383), 0);

    SlotMap moved = *map;
    EXPECT_TRUE(moved.sameMasters(*map));
    moved.move(5461, {"127.0.0.1", 7003});
    moved.move(5462, {"127.0.0.1", 7009}); // a master not seen before
    EXPECT_FALSE(moved.sameMasters(*map));
    EXPECT_EQ(moved.masters()[moved.masterOf(5461)], (ClusterNode{"127.0.0.1", 7003}));
    EXPECT_EQ(moved.masters()[moved.masterOf(5462)], (ClusterNode{"127.0.0.1", 7009}));
    EXPECT_EQ(moved.masterOf(5463), 1);
}

TEST(RedisCluster, ASlotMapWithSlotsWithoutAMaster) {
    const Reply reply = readReply("*2\r\n" + range(0, 99, "127.0.0.1", 7001) +
                                  range(200, 16383, "127.0.0.1", 7002));
    const auto map = SlotMap::fromClusterSlots(reply.get(), "127.0.0.1");
    ASSERT_TRUE(map);
    EXPECT_FALSE(map->complete());
    EXPECT_EQ(map->uncovered(), "100-199");
    EXPECT_EQ(map->masterOf(150), SlotMap::kNone);

    const Reply none = readReply("*0\r\n"); // a node in no cluster yet
    const auto empty = SlotMap::fromClusterSlots(none.get(), "127.0.0.1");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->uncovered(), "0-16383");
}

TEST(RedisCluster, RefusesWhatIsNoSlotMap) {
    const std::string cases[] = {
        "-ERR This instance has cluster support disabled\r\n",
        ":1\r\n",
        "*1\r\n:1\r\n",                                         // a range not an array
        "*1\r\n*2\r\n:0\r\n:5\r\n",                             // no master
        "*1\r\n*3\r\n:5\r\n:4\r\n*2\r\n$1\r\nh\r\n:1\r\n",      // last before first
        "*1\r\n*3\r\n:0\r\n:16384\r\n*2\r\n$1\r\nh\r\n:1\r\n",  // past the last slot
        "*1\r\n*3\r\n:0\r\n:5\r\n*2\r\n$1\r\nh\r\n:0\r\n",      // port 0
        "*1\r\n*3\r\n:0\r\n:5\r\n*2\r\n$1\r\nh\r\n:65536\r\n",  // port too big
        "*1\r\n*3\r\n:0\r\n:5\r\n*2\r\n:1\r\n:1\r\n",           // host not a string
        "*1\r\n*3\r\n:0\r\n:5\r\n*1\r\n$1\r\nh\r\n",            // no port
        "*1\r\n*3\r\n$1\r\n0\r\n:5\r\n*2\r\n$1\r\nh\r\n:1\r\n", // slot not an integer
    };
    for (const std::string& bytes : cases) {
        const Reply r = readReply(bytes);
        ASSERT_TRUE(r) << bytes;
        EXPECT_FALSE(SlotMap::fromClusterSlots(r.get(), "127.0.0.1")) << bytes;
    }
    EXPECT_FALSE(SlotMap::fromClusterSlots(nullptr, "127.0.0.1"));
}

TEST(StoreChoice, ReadsRedisClusterNodes) {
    // text, what it reads as ("" for refused)
    const std::pair<std::string_view, std::string> cases[] = {
        {"redis-cluster://127.0.0.1:7001", "127.0.0.1 7001"},
        {"redis-cluster://127.0.0.1:7001,127.0.0.1:7002,[::1]:7003,redis-3:7004",
         "127.0.0.1 7001, 127.0.0.1 7002, ::1 7003, redis-3 7004"},
        {"redis-cluster://", ""},
        {"redis-cluster://127.0.0.1:7001,", ""},
        {"redis-cluster://,127.0.0.1:7001", ""},
        {"redis-cluster://127.0.0.1:7001,,127.0.0.1:7002", ""},
        {"redis-cluster://127.0.0.1", ""},
        {"redis-cluster://127.0.0.1:0", ""},
        {"redis-cluster://127.0.0.1:7001;127.0.0.1:7002", ""},
        {"redis-cluster://user@127.0.0.1:7001", ""},
        {"redis://127.0.0.1:7001,127.0.0.1:7002", ""}, // one Redis takes one address
    };
    for (const auto& [text, expected] : cases) {
        const auto got = parseStoreChoice(text);
        std::string read;
        if (got) {
            for (const auto& [host, port] : got->clusterNodes)
                read += (read.empty() ? "" : ", ") + host + " " + std::to_string(port);
            EXPECT_TRUE(got->redis) << text;
            EXPECT_EQ(got->host + " " + std::to_string(got->port), read.substr(0, read.find(',')))
                << text;
        }
        EXPECT_EQ(read, expected) << text;
    }
}

std::vector<std::uint16_t> freePorts(int n) {
    asio::io_context io;
    std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> held;
    std::vector<std::uint16_t> ports;
    for (int i = 0; i < n; ++i) {
        held.push_back(std::make_unique<asio::ip::tcp::acceptor>(
            io, asio::ip::tcp::endpoint{asio::ip::make_address("127.0.0.1"), 0}));
        ports.push_back(held.back()->local_endpoint().port());
    }
    return ports;
}

// A blocking connection of the test's own to one node.
class NodeClient {
public:
    explicit NodeClient(std::uint16_t port) {
        const timeval t{1, 0};
        c_ = redisConnectWithTimeout("127.0.0.1", port, t);
    }
    ~NodeClient() {
        if (c_)
            redisFree(c_);
    }
    bool ok() const { return c_ && !c_->err; }

    // One command, its words given apart; the reply as text (an integer in decimal, nil as
    // "nil", an array's elements one a line, "no reply" for none).
    std::string operator()(std::vector<std::string> words) {
        if (!ok())
            return "no connection";
        std::vector<const char*> argv;
        std::vector<std::size_t> lens;
        for (const auto& w : words) {
            argv.push_back(w.data());
            lens.push_back(w.size());
        }
        auto* r = static_cast<redisReply*>(
            redisCommandArgv(c_, static_cast<int>(argv.size()), argv.data(), lens.data()));
        if (!r)
            return "no reply";
        const std::string out = show(r);
        freeReplyObject(r);
        return out;
    }

private:
    static std::string show(const redisReply* r) {
        switch (r->type) {
        case REDIS_REPLY_INTEGER:
            return std::to_string(r->integer);
        case REDIS_REPLY_NIL:
            return "nil";
        case REDIS_REPLY_ARRAY: {
            std::string out;
            for (std::size_t i = 0; i < r->elements; ++i)
                out += show(r->element[i]) + "\n";
            return out;
        }
        default:
            return std::string(r->str, r->len);
        }
    }

    redisContext* c_ = nullptr;
};

// Three redis-servers of the test's own made into a cluster of three masters, no replicas.
class ThreeMasters {
public:
    ThreeMasters()
        : dir_(std::filesystem::temp_directory_path() /
               ("orbelin-redis-cluster-test-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        const auto ports = freePorts(6);
        for (int i = 0; i < 3; ++i) {
            ports_.push_back(ports[i]);
            const auto node = dir_ / ("node-" + std::to_string(i));
            std::filesystem::create_directories(node);
            pids_.push_back(startNode(node, ports[i], ports[i + 3]));
        }
    }
    ~ThreeMasters() {
        for (pid_t& p : pids_)
            stop(p);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Made into one cluster, and every node sees it whole; false when it did not come up.
    bool create() {
        for (std::uint16_t p : ports_)
            if (!waitFor(p, {"PING"}, "PONG"))
                return false;
        std::string command = "redis-cli --cluster create";
        for (std::uint16_t p : ports_)
            command += " 127.0.0.1:" + std::to_string(p);
        command +=
            " --cluster-replicas 0 --cluster-yes >" + (dir_ / "create.log").string() + " 2>&1";
        if (std::system(command.c_str()) != 0)
            return false;
        for (std::uint16_t p : ports_)
            if (!waitFor(p, {"CLUSTER", "INFO"}, "cluster_state:ok"))
                return false;
        return true;
    }

    std::uint16_t port(int i) const { return ports_[i]; }
    std::string on(int i, std::vector<std::string> words) {
        return NodeClient(ports_[i])(std::move(words));
    }
    std::string id(int i) { return trimmed(on(i, {"CLUSTER", "MYID"})); }
    // The node that holds slot, by its number here.
    int nodeOf(std::uint16_t slot) {
        // CLUSTER NODES: "ID HOST:PORT@BUS FLAGS MASTER PING PONG EPOCH STATE SLOTS..."
        const std::string nodes = on(0, {"CLUSTER", "NODES"});
        std::size_t at = 0;
        while (at < nodes.size()) {
            const auto end = nodes.find('\n', at);
            const std::string line = nodes.substr(at, end - at);
            at = end == std::string::npos ? nodes.size() : end + 1;
            std::vector<std::string> words;
            for (std::size_t w = 0; w < line.size();) {
                const auto space = line.find(' ', w);
                words.push_back(line.substr(w, space - w));
                w = space == std::string::npos ? line.size() : space + 1;
            }
            for (std::size_t k = 8; k < words.size(); ++k) {
                const auto dash = words[k].find('-');
                if (words[k].starts_with('['))
                    continue;
                const int first = std::stoi(words[k].substr(0, dash));
                const int last =
                    dash == std::string::npos ? first : std::stoi(words[k].substr(dash + 1));
                if (slot >= first && slot <= last)
                    for (int i = 0; i < 3; ++i)
                        if (words[1].starts_with("127.0.0.1:" + std::to_string(ports_[i]) + "@"))
                            return i;
            }
        }
        return -1;
    }

    // Starts moving slot from node from to node to, with key (the slot's only key): from then
    // answers ASK for it.
    void beginMove(std::uint16_t slot, int from, int to, const std::string& key) {
        const std::string s = std::to_string(slot);
        on(to, {"CLUSTER", "SETSLOT", s, "IMPORTING", id(from)});
        on(from, {"CLUSTER", "SETSLOT", s, "MIGRATING", id(to)});
        on(from,
           {"MIGRATE", "127.0.0.1", std::to_string(ports_[to]), "", "0", "5000", "KEYS", key});
    }
    // Ends the move: every node gives slot to node to, from then answers MOVED for it.
    void endMove(std::uint16_t slot, int to) {
        const std::string owner = id(to);
        for (int i = 0; i < 3; ++i)
            on(i, {"CLUSTER", "SETSLOT", std::to_string(slot), "NODE", owner});
    }

    void kill(int i) { stop(pids_[i]); }

private:
    static std::string trimmed(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        return s;
    }

    pid_t startNode(const std::filesystem::path& node, std::uint16_t port, std::uint16_t bus) {
        const pid_t self = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            test::dieWithTest(self);
            const std::string p = std::to_string(port), b = std::to_string(bus);
            const std::string conf = (node / "nodes.conf").string();
            const std::string dir = node.string(), log = (node / "redis.log").string();
            ::execlp("redis-server", "redis-server", "--port", p.c_str(), "--bind", "127.0.0.1",
                     "--cluster-enabled", "yes", "--cluster-port", b.c_str(),
                     "--cluster-config-file", conf.c_str(), "--cluster-node-timeout", "2000",
                     "--cluster-require-full-coverage", "no", "--save", "", "--appendonly", "no",
                     "--dir", dir.c_str(), "--logfile", log.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }

    static bool waitFor(std::uint16_t port, std::vector<std::string> words,
                        std::string_view expected) {
        for (int i = 0; i < 500; ++i) {
            NodeClient c(port);
            if (c.ok() && c(words).find(expected) != std::string::npos)
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    static void stop(pid_t& pid) {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            pid = -1;
        }
    }

    std::filesystem::path dir_;
    std::vector<std::uint16_t> ports_;
    std::vector<pid_t> pids_;
};

class RedisClusterStore : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v redis-server >/dev/null 2>&1") != 0 ||
            std::system("command -v redis-cli >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "redis-server is not installed (scripts/deps.sh installs it)";
        cluster_ = std::make_unique<ThreeMasters>();
        ASSERT_TRUE(cluster_->create());
    }
    void TearDown() override {
        for (auto& s : stores_)
            s->loopStopped();
    }

    // A store (a server) that knows only the first node: it finds the others in the map.
    RedisGameStore& store() {
        RedisGameStore::Config c;
        c.clusterNodes = {{"127.0.0.1", cluster_->port(0)}};
        c.maxGames = 300;
        stores_.push_back(std::make_unique<RedisGameStore>(
            c, [this](std::string_view line) { log_.emplace_back(line); }));
        stores_.back()->loopStarted(loop_);
        EXPECT_TRUE(runUntil([&] { return check(*stores_.back()).first; }));
        return *stores_.back();
    }

    template <class F> bool runUntil(F done, std::chrono::milliseconds limit = 5000ms) {
        return test::runLoopUntil(loop_, done, limit);
    }

    std::pair<bool, std::string> check(RedisGameStore& s) {
        std::optional<std::pair<bool, std::string>> result;
        s.check([&](bool ok, std::string_view why) { result.emplace(ok, std::string(why)); });
        runUntil([&] { return result.has_value(); });
        return result.value_or(std::pair{false, std::string("no answer")});
    }

    std::uint32_t open(RedisGameStore& s, const StoredGame& g) {
        std::optional<StoreStatus> status;
        std::uint32_t id = 0;
        s.open(g, [&](StoreStatus st, std::uint32_t i, std::string_view) {
            status = st;
            id = i;
        });
        EXPECT_TRUE(runUntil([&] { return status.has_value(); }));
        EXPECT_EQ(status, StoreStatus::Ok);
        return id;
    }

    // One change that counts a tick and records the ticks it ran on.
    StoreStatus tick(RedisGameStore& s, std::uint32_t id, std::vector<std::int64_t>* seen = {}) {
        std::optional<StoreStatus> result;
        s.change(
            id, 0,
            [seen](StoredGame& g) {
                if (seen)
                    seen->push_back(g.ticks);
                ++g.ticks;
                return Verdict::Keep;
            },
            [&](StoreStatus st, std::string_view) { result = st; });
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
        return result.value_or(StoreStatus::Unavailable);
    }

    static std::string key(std::uint32_t id) { return "orbelin:game:" + std::to_string(id); }

    // The game's ticks as the node holding it has them (a slot being moved there too); -1 when
    // it has none.
    std::int64_t storedTicks(int node, std::uint32_t id) {
        NodeClient c(cluster_->port(node));
        c({"ASKING"});
        const std::string value = c({"GET", key(id)}); // "VERSION RECORD"
        const auto space = value.find(' ');
        const auto g =
            space == std::string::npos ? std::nullopt : decodeGame(value.substr(space + 1));
        return g ? g->ticks : -1;
    }

    StoredGame game() const {
        StoredGame g;
        g.ticks = 100;
        const std::string token = "0123456789abcdef0123456789abcdef";
        std::copy(token.begin(), token.end(), g.token.begin());
        return g;
    }

    asio::io_context loop_;
    std::vector<std::string> log_;
    std::unique_ptr<ThreeMasters> cluster_;
    std::vector<std::unique_ptr<RedisGameStore>> stores_;
};

TEST_F(RedisClusterStore, GamesOnEveryMasterEachInItsSlot) {
    RedisGameStore& s = store();
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 30; ++i)
        ids.push_back(open(s, game()));
    int perNode[3] = {0, 0, 0};
    for (std::uint32_t id : ids) {
        EXPECT_EQ(tick(s, id), StoreStatus::Ok);
        const int node = cluster_->nodeOf(keySlot(key(id)));
        ASSERT_GE(node, 0);
        EXPECT_EQ(storedTicks(node, id), 101) << id;
        ++perNode[node];
    }
    for (int n : perNode)
        EXPECT_GT(n, 0);
    for (int i = 0; i < 3; ++i) // the games' functions on every master
        EXPECT_NE(NodeClient(cluster_->port(i))({"FUNCTION", "LIST"}).find("orbelin2_change"),
                  std::string::npos);
}

TEST_F(RedisClusterStore, ASlotBeingMovedAndMovedIsFollowed) {
    RedisGameStore& s = store();
    const std::uint32_t asked = open(s, game());
    std::uint32_t moved = open(s, game());
    while (keySlot(key(moved)) == keySlot(key(asked)))
        moved = open(s, game());

    // While its slot is being moved, the node that had the game answers ASK: the write goes to
    // the node the game is on now, after ASKING.
    const std::uint16_t slot = keySlot(key(asked));
    const int from = cluster_->nodeOf(slot), to = (from + 1) % 3;
    cluster_->beginMove(slot, from, to, key(asked));
    EXPECT_EQ(storedTicks(to, asked), 100);
    EXPECT_EQ(tick(s, asked), StoreStatus::Ok);
    EXPECT_EQ(storedTicks(to, asked), 101);
    cluster_->endMove(slot, to);

    // Once the slot has moved, MOVED: the store takes the new master for it.
    const std::uint16_t slot2 = keySlot(key(moved));
    const int from2 = cluster_->nodeOf(slot2), to2 = (from2 + 2) % 3;
    cluster_->beginMove(slot2, from2, to2, key(moved));
    cluster_->endMove(slot2, to2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tick(s, moved), StoreStatus::Ok);
    EXPECT_EQ(storedTicks(to2, moved), 103);
    EXPECT_EQ(tick(s, asked), StoreStatus::Ok);
    EXPECT_EQ(storedTicks(to, asked), 102);
}

// What a failover may do to a game: its master's last write, answered, may not have reached the
// replica that takes its place. The next request then runs on the copy before that write: the
// last step is played again, once, and the game goes on; nothing older is lost.
TEST_F(RedisClusterStore, AWriteLostWithItsMasterRepeatsOneStep) {
    RedisGameStore& s = store();
    const std::uint32_t id = open(s, game());
    std::vector<std::int64_t> seen;
    EXPECT_EQ(tick(s, id, &seen), StoreStatus::Ok); // 100 -> 101
    const std::uint16_t slot = keySlot(key(id));
    const int from = cluster_->nodeOf(slot), to = (from + 1) % 3;
    NodeClient old(cluster_->port(from));
    const std::string copy = old({"GET", key(id)});
    EXPECT_EQ(tick(s, id, &seen), StoreStatus::Ok); // 101 -> 102: the write that is lost

    // The game as the replica had it, now on another master.
    old({"SET", key(id), copy});
    cluster_->beginMove(slot, from, to, key(id));
    cluster_->endMove(slot, to);
    EXPECT_EQ(tick(s, id, &seen), StoreStatus::Ok);
    EXPECT_EQ(tick(s, id, &seen), StoreStatus::Ok);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{100, 101, 102, 101, 102}));
    EXPECT_EQ(storedTicks(to, id), 103);
}

// A master gone: the games of its slots get 503, the others are played on, and /healthz
// says which master does not answer.
TEST_F(RedisClusterStore, AMasterGoneFailsItsGamesAloneAndTheCheckSaysWhich) {
    RedisGameStore& s = store();
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 20; ++i)
        ids.push_back(open(s, game()));
    EXPECT_EQ(check(s), (std::pair<bool, std::string>{true, "ok"}));
    cluster_->kill(1);
    const auto began = std::chrono::steady_clock::now();
    int failed = 0, played = 0;
    for (std::uint32_t id : ids) {
        const StoreStatus st = tick(s, id);
        const bool onGone = cluster_->nodeOf(keySlot(key(id))) == 1;
        EXPECT_EQ(st, onGone ? StoreStatus::Unavailable : StoreStatus::Ok) << id;
        (onGone ? failed : played)++;
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(played, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
    const auto [ok, why] = check(s);
    EXPECT_FALSE(ok);
    EXPECT_NE(why.find("redis://127.0.0.1:" + std::to_string(cluster_->port(1))), std::string::npos)
        << why;
}

} // namespace
} // namespace orbelin::server
