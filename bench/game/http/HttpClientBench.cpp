// The protocol core's share of one state request: plan the URL (endpoint, cookies, request
// bytes), then read a typical kept-open reply whole and in small pieces. Goal: a few
// microseconds per request, far below a loopback round trip.
#include "game/http/HttpClient.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace orbelin::http;

const std::string kUrl = "http://localhost/stav?id=17&nahoru=1&doleva=0&doprava=0";
const std::string kReply = "HTTP/1.1 200 OK\r\nServer: orbelin-server\r\nContent-Type: "
                           "text/plain\r\nContent-Length: 36\r\n\r\n"
                           "0\r\n100.5 80.25\r\n0.5 -1.75\r\n92.5\r\n\r\n";
const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                             "24\r\n0\r\n100.5 80.25\r\n0.5 -1.75\r\n92.5\r\n\r\n\r\n0\r\n\r\n";

void BM_PlanStateRequest(benchmark::State& state) {
    HttpClient client;
    client.setNow(1'700'000'000);
    if (state.range(0) != 0) {
        client.beginReply(client.plan(kUrl));
        client.onBytes("HTTP/1.1 200 OK\r\nSet-Cookie: sid=abc123\r\nContent-Length: 0\r\n\r\n");
    }
    for (auto _ : state) {
        Plan plan = client.plan(kUrl);
        benchmark::DoNotOptimize(plan.request.data());
    }
}
BENCHMARK(BM_PlanStateRequest)->Arg(0)->Arg(1)->ArgName("cookie");

void BM_ReadReply(benchmark::State& state, const std::string* reply) {
    HttpClient client;
    const Plan plan = client.plan(kUrl);
    const auto piece = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        client.beginReply(plan);
        for (std::size_t at = 0; at < reply->size(); at += piece)
            client.onBytes(std::string_view(*reply).substr(at, piece));
        benchmark::DoNotOptimize(client.result().text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply->size()));
}
BENCHMARK_CAPTURE(BM_ReadReply, ContentLength, &kReply)->Arg(4096)->Arg(16)->Arg(1);
BENCHMARK_CAPTURE(BM_ReadReply, Chunked, &kChunked)->Arg(4096)->Arg(1);

} // namespace
