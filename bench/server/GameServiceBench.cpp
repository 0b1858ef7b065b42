// The server's own work per request, without sockets: one state request on a live game (query,
// token, ten integration steps, reply bytes), and opening a game.
#include <benchmark/benchmark.h>

#include <string>

#include "server/GameService.h"

namespace {

using namespace orbelin::server;

GameConfig benchConfig() {
    GameConfig c;
    c.clock = ClockMode::Step;
    c.seed = 1;
    c.flight.fullFuel = 1e12; // hovers for ever
    c.maxGames = 1'000'000;
    return c;
}

void BM_StavRequest(benchmark::State& state) {
    GameService games(benchConfig(), nullptr);
    const HttpReply start = games.start(0);
    const std::string id = start.body.substr(0, start.body.find('\r'));
    const std::string cookie = start.setCookie.substr(0, start.setCookie.find(';'));
    std::string out;
    bool up = false;
    for (auto _ : state) {
        const std::string target =
            "/stav?id=" + id + (up ? "&nahoru=1" : "&nahoru=0") + "&doleva=0&doprava=0";
        const HttpReply r = games.handle("GET", target, cookie, 0);
        out.clear();
        serializeReply(r, true, out);
        benchmark::DoNotOptimize(out.data());
        up = r.body.find(" -") != std::string::npos; // hold the engine while sinking
    }
}
BENCHMARK(BM_StavRequest);

void BM_StartGame(benchmark::State& state) {
    GameService games(benchConfig(), nullptr);
    std::size_t n = 0;
    for (auto _ : state) {
        HttpReply r = games.start(0);
        benchmark::DoNotOptimize(r.body.data());
        if (++n == 900'000) {
            state.PauseTiming();
            games.sweep(1'000'000'000'000'000);
            n = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_StartGame);

} // namespace
