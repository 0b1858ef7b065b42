// What counting one request costs: the server's Metrics (a block per thread, added up at a
// scrape) against prometheus-cpp's own Histogram and Counter shared by every thread (a mutex
// and a compare-and-swap loop per observation), at 1, 2 and 4 threads counting at once; and
// a scrape of the exposition; and the clock reading that timing adds.
#include <benchmark/benchmark.h>

#include <prometheus/counter.h>
#include <prometheus/histogram.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "server/Metrics.h"
#include "server/MonotonicClock.h"

namespace {

using namespace orbelin::server;

// A request's time that varies a little, as real ones do, within the first buckets.
std::int64_t durationOf(std::uint64_t i) {
    return 5'000 + static_cast<std::int64_t>(i % 7) * 40'000;
}

Metrics& sharedMetrics() {
    static Metrics m;
    return m;
}

void BM_MetricsRequest(benchmark::State& state) {
    Metrics& m = sharedMetrics();
    std::uint64_t i = 0;
    for (auto _ : state) {
        m.request(MetricsRoute::Stav, 200, durationOf(i++));
    }
}
BENCHMARK(BM_MetricsRequest)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

// The same two observations with prometheus-cpp's types, one of each for the whole server as
// its Family hands out per label set.
struct PrometheusCounting {
    prometheus::Histogram histogram{
        std::vector<double>(std::begin(kMetricsBuckets), std::end(kMetricsBuckets))};
    prometheus::Counter counter;
};

PrometheusCounting& sharedPrometheus() {
    static PrometheusCounting p;
    return p;
}

void BM_PrometheusCppRequest(benchmark::State& state) {
    PrometheusCounting& p = sharedPrometheus();
    std::uint64_t i = 0;
    for (auto _ : state) {
        p.counter.Increment();
        p.histogram.Observe(static_cast<double>(durationOf(i++)) * 1e-9);
    }
}
BENCHMARK(BM_PrometheusCppRequest)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

// The clock reading that each request's time and each store call's time add (three in all).
void BM_MonotonicClock(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(monotonicNs());
}
BENCHMARK(BM_MonotonicClock);

void BM_Scrape(benchmark::State& state) {
    Metrics m;
    for (int i = 0; i < 1000; ++i)
        m.request(MetricsRoute::Stav, 200, durationOf(static_cast<std::uint64_t>(i)));
    for (auto _ : state) {
        const std::string text = m.exposition({std::size_t{100}, std::size_t{64}});
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_Scrape);

} // namespace
