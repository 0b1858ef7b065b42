// Holds hiredis' reply type only: the reply to CLUSTER SLOTS, as its reader gives it.
#include "server/RedisCluster.h"

#include <algorithm>
#include <charconv>

#include <hiredis/hiredis.h>

namespace orbelin::server {

namespace {

// CRC16 with the polynomial 0x1021 and no initial value (XMODEM), a byte at a time.
constexpr std::array<std::uint16_t, 256> crcTable() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        // crc is wider than 16 bits and keeps what is shifted out, but the test above looks at bit
        // 15 only, so dropping the rest here is enough. For i = 1, seven shifts give 0x8000 and
        // the eighth 0x11021, stored as 0x1021.
        t[i] = static_cast<std::uint16_t>(crc);
    }
    return t;
}

constexpr std::array<std::uint16_t, 256> kCrc = crcTable();

std::uint16_t crc16(std::string_view bytes) {
    std::uint16_t crc = 0;
    for (const char c : bytes)
        crc = static_cast<std::uint16_t>((crc << 8) ^
                                         kCrc[((crc >> 8) ^ static_cast<unsigned char>(c)) & 0xff]);
    return crc;
}

// Takes the whole text or fails: "80x" stops early and 70000 overflows a 16-bit T. out may have
// been written all the same (80 for "80x"), so it counts only when the result is true.
template <typename T> bool readNumber(std::string_view text, T& out) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// "HOST:PORT", HOST perhaps empty or an IPv6 address (its own colons before the last).
std::optional<ClusterNode> readNode(std::string_view text) {
    // The last colon splits "::1:6379" into "::1" and 6379. ":6381" passes with an empty host,
    // which is left for the caller to fill in.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    ClusterNode node{std::string(text.substr(0, colon)), 0};
    if (!readNumber(text.substr(colon + 1), node.port) || node.port == 0)
        return std::nullopt;
    return node;
}

} // namespace

std::uint16_t keySlot(std::string_view key) {
    // Only the first '{' counts: "{u1}.a" and "{u1}.b" both hash "u1", while "a{}{b}" is hashed
    // whole because its first tag is empty.
    const auto open = key.find('{');
    if (open != std::string_view::npos) {
        const auto close = key.find('}', open + 1);
        if (close != std::string_view::npos && close > open + 1)
            key = key.substr(open + 1, close - open - 1);
    }
    // The mask is the modulo only because kClusterSlots is a power of two.
    return crc16(key) & (kClusterSlots - 1);
}

std::optional<Redirect> parseRedirect(std::string_view error) {
    Redirect r;
    if (error.starts_with("MOVED "))
        error.remove_prefix(6);
    else if (error.starts_with("ASK "))
        error.remove_prefix(4), r.ask = true;
    else
        return std::nullopt;
    const auto space = error.find(' ');
    // masterOf() and move() index their array with a slot unchecked, so one above 16383 is refused
    // here.
    if (space == std::string_view::npos || !readNumber(error.substr(0, space), r.slot) ||
        r.slot >= kClusterSlots)
        return std::nullopt;
    const auto node = readNode(error.substr(space + 1));
    if (!node)
        return std::nullopt;
    r.node = *node;
    return r;
}

// One malformed range refuses the whole reply, so a caller never gets a map filled halfway. Ranges
// that are merely absent are accepted and leave their slots at kNone.
std::optional<SlotMap> SlotMap::fromClusterSlots(const redisReply* reply, std::string_view asked) {
    if (!reply || reply->type != REDIS_REPLY_ARRAY)
        return std::nullopt;
    SlotMap map;
    for (std::size_t i = 0; i < reply->elements; ++i) {
        // [first slot, last slot, [host, port, id, ...] of the master, then of each replica]
        const redisReply* range = reply->element[i];
        if (range->type != REDIS_REPLY_ARRAY || range->elements < 3)
            return std::nullopt;
        const redisReply* first = range->element[0];
        const redisReply* last = range->element[1];
        const redisReply* master = range->element[2];
        // Types are tested before the values they guard, and the bounds on first and last keep the
        // fill below inside owner_.
        if (first->type != REDIS_REPLY_INTEGER || last->type != REDIS_REPLY_INTEGER ||
            first->integer < 0 || last->integer < first->integer ||
            last->integer >= kClusterSlots || master->type != REDIS_REPLY_ARRAY ||
            master->elements < 2 || master->element[0]->type != REDIS_REPLY_STRING ||
            master->element[1]->type != REDIS_REPLY_INTEGER || master->element[1]->integer <= 0 ||
            master->element[1]->integer > 65535)
            return std::nullopt;
        ClusterNode node{std::string(master->element[0]->str, master->element[0]->len),
                         static_cast<std::uint16_t>(master->element[1]->integer)};
        // A node that knows no address of its own says "" (or "?" for no hostname).
        if (node.host.empty() || node.host == "?")
            node.host = std::string(asked);
        // Looked up only after the host has been filled in, so that several ranges of one master
        // share one entry.
        const std::uint16_t index = map.indexOf(node);
        // The two slots and the master are not replicas: a range of 5 elements lists 2. A master
        // with several ranges keeps its highest count.
        map.replicas_[index] =
            std::max(map.replicas_[index], static_cast<int>(range->elements) - 3);
        // last is inclusive, hence the + 1. Where ranges overlap, the later one wins.
        std::fill(map.owner_.begin() + first->integer, map.owner_.begin() + last->integer + 1,
                  index);
    }
    return map;
}

// Adds an unknown node to masters_ and replicas_ together, so that one index serves both. Entries
// are never removed or reordered here, which keeps the indices already in owner_ valid.
std::uint16_t SlotMap::indexOf(const ClusterNode& node) {
    const auto at = std::find(masters_.begin(), masters_.end(), node);
    if (at != masters_.end())
        return static_cast<std::uint16_t>(at - masters_.begin());
    masters_.push_back(node);
    replicas_.push_back(0);
    return static_cast<std::uint16_t>(masters_.size() - 1);
}

bool SlotMap::complete() const {
    return std::find(owner_.begin(), owner_.end(), kNone) == owner_.end();
}

std::string SlotMap::uncovered() const {
    const auto first = std::find(owner_.begin(), owner_.end(), kNone);
    if (first == owner_.end())
        return {};
    // Only the first run of free slots is reported, even if others follow. end is one past the
    // run, so with 5461 to 10922 free the text is "5461-10922", and with slot 7 alone it is "7".
    const auto end = std::find_if(first, owner_.end(), [](std::uint16_t o) { return o != kNone; });
    const auto a = first - owner_.begin();
    const auto b = end - owner_.begin() - 1;
    return a == b ? std::to_string(a) : std::to_string(a) + "-" + std::to_string(b);
}

// The former master stays in masters() even if this was its last slot, and a node new to the map
// starts with 0 replicas. slot must be below kClusterSlots.
void SlotMap::move(std::uint16_t slot, const ClusterNode& node) {
    owner_[slot] = indexOf(node);
}

} // namespace orbelin::server
