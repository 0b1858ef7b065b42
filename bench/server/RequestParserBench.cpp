// Reading a request as wrk and the client send it: a state request with its cookie.
#include <benchmark/benchmark.h>

#include <string>

#include "server/RequestParser.h"

namespace {

using namespace orbelin::server;

void BM_ParseStateRequest(benchmark::State& state) {
    const std::string bytes = "GET /stav?id=1846251807&nahoru=1&doleva=0&doprava=0 HTTP/1.1\r\n"
                              "Host: 127.0.0.1:8000\r\n"
                              "Cookie: orbelin=0123456789abcdef0123456789abcdef\r\n\r\n";
    ParsedRequest request;
    for (auto _ : state) {
        const ParseResult r = parseRequest(bytes, 8192, request);
        benchmark::DoNotOptimize(r.used);
        benchmark::DoNotOptimize(request.cookies.data());
    }
}
BENCHMARK(BM_ParseStateRequest);

} // namespace
