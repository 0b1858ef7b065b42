// What the Redis store needs to know of a Redis Cluster, without any I/O: which of the 16384
// slots a key is in, which master serves each slot (from CLUSTER SLOTS), and where a MOVED or
// ASK error sends a command instead.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct redisReply;

namespace orbelin::server {

inline constexpr std::uint16_t kClusterSlots = 16384;

// The slot of a key: CRC16 (XMODEM) of the key, or of its hash tag (the text between the first
// '{' and the next '}', when that is not empty), modulo 16384.
std::uint16_t keySlot(std::string_view key);

struct ClusterNode {
    std::string host;
    std::uint16_t port = 0;
    bool operator==(const ClusterNode&) const = default;
};

// A command sent to the wrong node: MOVED (the slot lives elsewhere now) or ASK (this command
// only, on the node given, after ASKING, while the slot is being moved).
struct Redirect {
    bool ask = false;
    std::uint16_t slot = 0;
    ClusterNode node; // host empty when Redis named none: the node that answered
};

// An error reply's text ("MOVED 3999 127.0.0.1:6381"); nothing for any other error.
std::optional<Redirect> parseRedirect(std::string_view error);

// Which master serves each slot.
class SlotMap {
public:
    static constexpr std::uint16_t kNone = 0xffff;

    SlotMap() { owner_.fill(kNone); }

    // From the reply to CLUSTER SLOTS; asked: the host of the node asked, for a master that
    // names no address of its own. Nothing when the reply is not one.
    static std::optional<SlotMap> fromClusterSlots(const redisReply* reply, std::string_view asked);

    // The index in masters() of the master of slot, or kNone.
    std::uint16_t masterOf(std::uint16_t slot) const { return owner_[slot]; }
    const std::vector<ClusterNode>& masters() const { return masters_; }
    // How many replicas CLUSTER SLOTS listed with each master.
    const std::vector<int>& replicas() const { return replicas_; }
    // Whether every slot has a master.
    bool complete() const;
    // The first slots without a master, as "0-5460" (for the log and /healthz), or "".
    std::string uncovered() const;
    // Whether both give every slot to the same master.
    bool sameMasters(const SlotMap& other) const {
        return masters_ == other.masters_ && owner_ == other.owner_;
    }
    // A MOVED: slot is served by node from now on.
    void move(std::uint16_t slot, const ClusterNode& node);

private:
    std::uint16_t indexOf(const ClusterNode& node);

    std::vector<ClusterNode> masters_;
    std::vector<int> replicas_;
    std::array<std::uint16_t, kClusterSlots> owner_;
};

} // namespace orbelin::server
