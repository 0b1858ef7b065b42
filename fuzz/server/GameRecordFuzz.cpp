// Any text as a game's record read back from the shared store: decoding it either refuses it or
// gives a game that, written again, reads back as the same game, bit for bit (NaNs and negative
// zeros included), with a token of lower-case hex digits.
#include "server/GameRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

using namespace orbelin::server;

namespace {

bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameGame(const StoredGame& a, const StoredGame& b) {
    const Lander& x = a.lander;
    const Lander& y = b.lander;
    return sameBits(x.x, y.x) && sameBits(x.y, y.y) && sameBits(x.vx, y.vx) &&
           sameBits(x.vy, y.vy) && sameBits(x.fuel, y.fuel) &&
           sameBits(x.fuelAtStart, y.fuelAtStart) && x.mainBurntNs == y.mainBurntNs &&
           x.sideBurntNs == y.sideBurntNs && sameBits(x.padLeft, y.padLeft) &&
           sameBits(x.padRight, y.padRight) && x.outcome == y.outcome && x.why == y.why &&
           a.token == b.token && a.lastSeenNs == b.lastSeenNs &&
           a.lastAdvanceNs == b.lastAdvanceNs && a.pendingNs == b.pendingNs && a.ticks == b.ticks;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<StoredGame> game = decodeGame(text);
    if (!game)
        return 0;
    for (char c : game->token)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            __builtin_trap();
    const std::optional<StoredGame> again = decodeGame(encodeGame(*game));
    if (!again || !sameGame(*game, *again))
        __builtin_trap();
    return 0;
}
