// orbelin-server: the companion game server of the Orbelin client.
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "game/CommandLine.h"
#include "server/GameService.h"
#include "server/MemoryGameStore.h"
#ifdef ORBELIN_REDIS_STORE
#include "server/RedisGameStore.h"
#endif
#include "server/Server.h"
#include "server/ServerOptions.h"
#include "server/StartLine.h"
#include "server/WebAssets.h"

namespace {

// One line on standard error, written in one call so lines of threads never mix.
void logLine(std::string_view line) {
    // The newline joins the text before the write, so both leave in the same call.
    std::string out(line);
    out += '\n';
#ifdef _WIN32
    const int ignored = ::_write(2, out.data(), static_cast<unsigned>(out.size()));
#else
    const ssize_t ignored = ::write(STDERR_FILENO, out.data(), out.size());
#endif
    (void)ignored;
}

} // namespace

// Exit codes: 0 for help, version or a normal stop, 2 for bad options or a store this build lacks,
// 1 for an exception while setting up or serving.
int main(int argc, char** argv) {
    using namespace orbelin::server;
    // The views point into argv, which lasts as long as the program, so nothing needs copying.
    std::vector<std::string_view> args(argv + 1, argv + argc);
    const OptionsResult parsed = parseServerOptions(args);
    if (!parsed.options) {
        std::fputs(orbelin::cmdline::usageError("orbelin-server", parsed.error).c_str(), stderr);
        return 2;
    }
    const ServerOptions& o = *parsed.options;
    // Help is tested first, so it wins when both flags are set, and neither one creates a store or
    // a server.
    if (o.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::puts("orbelin-server " ORBELIN_VERSION);
        return 0;
    }
    try {
        std::unique_ptr<GameStore> store;
        if (o.store.redis) {
#ifdef ORBELIN_REDIS_STORE
            RedisGameStore::Config c;
            c.host = o.store.host;
            c.port = o.store.port;
            c.maxGames = o.game.maxGames;
            c.idleTimeoutNs = o.game.idleTimeoutNs;
            c.cachedGames = o.game.maxGames; // never more than the database holds
            c.clusterNodes = o.store.clusterNodes;
            c.waitEveryWrite = o.store.waitEveryWrite;
            store = std::make_unique<RedisGameStore>(c, logLine);
#else
            std::fputs("orbelin-server: this build has no Redis store\n", stderr);
            return 2;
#endif
        } else {
            store =
                std::make_unique<MemoryGameStore>(o.game.maxGames, o.game.idleTimeoutNs, logLine);
        }
        // Declared before the server, which is given a reference to it: locals are destroyed in
        // reverse order, so the service outlives the server. The store's ownership moves in here,
        // leaving the local pointer null.
        GameService games(o.game, std::move(store), logLine);
        Server server(o.server, games, logLine);
        // The port printed below is the one start() returns, not one read back from the options.
        const std::uint16_t port = server.start();
        const bool servesPage = o.server.web && !embeddedWebFiles().empty();
        std::printf("%s\n", startLine(o.server.listen, port, servesPage).c_str());
        // Output to a pipe is normally buffered in full, so without the flush a script reading the
        // port could wait while wait() blocks.
        std::fflush(stdout);
        server.wait();
        logLine("stopped");
    } catch (const std::exception& e) {
        // By now the server, the service and the store have been destroyed by unwinding.
        std::fprintf(stderr, "orbelin-server: %s\n", e.what());
        return 1;
    }
    return 0;
}
