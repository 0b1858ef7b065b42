/*
 * Counts events per thread and, where prometheus-cpp is built in, turns the sums into its text
 * format. The counting methods get the calling thread's own counters from block() and add to them
 * without a lock; the mutex guards the list of blocks. exposition() adds the blocks up into Totals
 * under that mutex and builds the metric families from them, and metricsReply() decides who gets
 * the result. Names and counters are matched by position, so the enums, the name tables and the
 * arrays must keep one order.
 */
#include "server/Metrics.h"

#include <limits>
#include <thread>

#include "server/AddressLimits.h"

#ifdef ORBELIN_PROMETHEUS
#include <prometheus/metric_family.h>
#include <prometheus/text_serializer.h>
#endif

namespace orbelin::server {

namespace {

// A count that one thread adds to and any thread reads: a plain load and store, no locked
// instruction, as only its own thread ever writes it.
struct Count {
    std::atomic<std::uint64_t> v{0};
    void add(std::uint64_t n = 1) {
        v.store(v.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
    }
    std::uint64_t get() const { return v.load(std::memory_order_relaxed); }
};

// The bucket bounds in nanoseconds, for the comparisons on the hot path.
constexpr std::int64_t kBucketNs[] = {
    100'000,    250'000,    500'000,     1'000'000,   2'500'000,   5'000'000,    10'000'000,
    25'000'000, 50'000'000, 100'000'000, 250'000'000, 500'000'000, 1'000'000'000};
// Compares the lengths only. The values must be kept equal by hand too: observe() sorts by these,
// while histogram() gives kMetricsBuckets as the bounds.
static_assert(std::size(kBucketNs) == kMetricsBucketCount);

struct Times {
    Count buckets[kMetricsBucketCount + 1]; // each its own, not cumulative; the last: above 1 s
    Count sumNs;

    void observe(std::int64_t ns) {
        // A negative time, cast to unsigned below, would add a huge number to the sum.
        if (ns < 0)
            ns = 0;
        std::size_t i = 0;
        // Bounds are inclusive, as Prometheus' le label means them: 250'000 ns passes the first
        // bound but not the second and lands in bucket 1, while 2 s passes all 13 and lands in the
        // last, bucket 13.
        while (i < kMetricsBucketCount && ns > kBucketNs[i])
            ++i;
        buckets[i].add();
        sumNs.add(static_cast<std::uint64_t>(ns));
    }
};

// Count stands last in each of these enums, so its value is the number of real values before it.
// It must not be passed to the counting methods, as it would index past the arrays.
constexpr std::size_t kRoutes = static_cast<std::size_t>(MetricsRoute::Count);
constexpr std::size_t kEnds = static_cast<std::size_t>(GameEnd::Count);
constexpr std::size_t kStoreErrors = static_cast<std::size_t>(StoreError::Count);
constexpr std::size_t kRefusals = static_cast<std::size_t>(ConnectionRefusal::Count);
// Limit's values but None, in its order.
constexpr std::string_view kLimitNames[] = {"connections", "live_games", "start_rate"};
constexpr std::size_t kLimits = std::size(kLimitNames);
static_assert(static_cast<std::size_t>(Limit::StartRate) == kLimits);

// In the enums' order, since the value serves as the index. A table that is too short still
// compiles and leaves empty names at its end.
constexpr std::string_view kRouteNames[kRoutes] = {"start",   "stav", "healthz",
                                                   "metrics", "page", "other"};
constexpr std::string_view kEndNames[kEnds] = {"landed", "crashed", "expired"};
constexpr std::string_view kStoreErrorNames[kStoreErrors] = {"unavailable", "full"};
constexpr std::string_view kRefusalNames[kRefusals] = {"max_connections", "per_address"};

// 404 gives 4, its place in kMetricsCodes; 418 is not there and gives 13, the extra place that
// kMetricsCodeCount adds.
std::size_t codeIndex(int status) {
    std::size_t i = 0;
    while (i < std::size(kMetricsCodes) && kMetricsCodes[i] != status)
        ++i;
    return i; // the last index is "other"
}

// Starts at 1 because 0 is the owner in a thread's cache that has not been filled yet, so no
// Metrics may have it.
std::atomic<std::uint64_t> nextMetricsId{1};

} // namespace

// Aligned to 64 bytes, the usual size of a cache line, so that two threads' blocks do not share
// one and slow each other down.
struct alignas(64) Metrics::Block {
    std::thread::id thread;
    Count gamesStarted;
    Count gamesEnded[kEnds];
    Count requests[kRoutes][kMetricsCodeCount];
    Times requestTimes[kRoutes];
    Times storeTimes;
    Count storeErrors[kStoreErrors];
    Count refused[kRefusals];
    Count limitsHit[kLimits];
};

MetricsRoute metricsRouteOf(std::string_view target) {
    // Without a '?' find gives npos and substr takes the whole target; "/stav?x=1" counts as
    // "/stav".
    const std::string_view path = target.substr(0, target.find('?'));
    if (path == "/stav")
        return MetricsRoute::Stav;
    if (path == "/start")
        return MetricsRoute::Start;
    if (path == "/healthz")
        return MetricsRoute::Healthz;
    if (path == "/metrics")
        return MetricsRoute::Metrics;
    return MetricsRoute::Other;
}

Metrics::Metrics() : id_(nextMetricsId.fetch_add(1)) {}
Metrics::~Metrics() = default;

// Each thread has one cache for all Metrics objects, and the id tells whether it belongs to this
// one. Comparing ids and not addresses matters because a new Metrics may be placed where a
// destroyed one was, and the cached pointer would then dangle.
Metrics::Block& Metrics::block() {
    struct Cached {
        std::uint64_t owner = 0;
        Block* block = nullptr;
    };
    thread_local Cached cached;
    if (cached.owner != id_) {
        cached.block = &blockOfThisThread();
        cached.owner = id_;
    }
    return *cached.block;
}

// The slow way, once per thread (or again when a thread counts for several servers in turn).
Metrics::Block& Metrics::blockOfThisThread() {
    const std::thread::id me = std::this_thread::get_id();
    std::lock_guard lock(mutex_);
    // Finds the thread's own block again when another Metrics has taken over the cache. The system
    // may also give a new thread the id of one that has ended; it then goes on with that block,
    // whose counts stay in the totals.
    for (auto& b : blocks_)
        if (b->thread == me)
            return *b;
    // Held by pointer so that a block stays in place when the vector grows, since threads keep its
    // address in their cache.
    blocks_.push_back(std::make_unique<Block>());
    blocks_.back()->thread = me;
    return *blocks_.back();
}

void Metrics::gameStarted() {
    block().gamesStarted.add();
}

void Metrics::gameEnded(GameEnd how, std::uint64_t n) {
    block().gamesEnded[static_cast<std::size_t>(how)].add(n);
}

void Metrics::request(MetricsRoute route, int status, std::int64_t durationNs) {
    Block& b = block();
    const auto r = static_cast<std::size_t>(route);
    b.requests[r][codeIndex(status)].add();
    b.requestTimes[r].observe(durationNs);
}

void Metrics::storeCall(std::int64_t durationNs, std::optional<StoreError> error) {
    Block& b = block();
    b.storeTimes.observe(durationNs);
    if (error)
        b.storeErrors[static_cast<std::size_t>(*error)].add();
}

void Metrics::connectionRefused(ConnectionRefusal why) {
    block().refused[static_cast<std::size_t>(why)].add();
}

void Metrics::limitHit(Limit limit) {
    const auto i = static_cast<std::size_t>(limit);
    // Limit::None, 0, is not counted; the others move down by one, so StartRate, 3, adds to
    // limitsHit[2].
    if (i >= 1 && i <= kLimits)
        block().limitsHit[i - 1].add();
}

#ifdef ORBELIN_PROMETHEUS

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

// The sums of every thread's block.
struct Totals {
    std::uint64_t gamesStarted = 0;
    std::uint64_t gamesEnded[kEnds] = {};
    std::uint64_t requests[kRoutes][kMetricsCodeCount] = {};
    std::uint64_t requestBuckets[kRoutes][kMetricsBucketCount + 1] = {};
    std::uint64_t requestSumNs[kRoutes] = {};
    std::uint64_t storeBuckets[kMetricsBucketCount + 1] = {};
    std::uint64_t storeSumNs = 0;
    std::uint64_t storeErrors[kStoreErrors] = {};
    std::uint64_t refused[kRefusals] = {};
    std::uint64_t limitsHit[kLimits] = {};
};

MetricFamily family(std::string name, std::string help, MetricType type) {
    MetricFamily f;
    f.name = std::move(name);
    f.help = std::move(help);
    f.type = type;
    return f;
}

ClientMetric counter(double value, std::vector<ClientMetric::Label> labels = {}) {
    ClientMetric m;
    m.label = std::move(labels);
    m.counter.value = value;
    return m;
}

ClientMetric gauge(double value) {
    ClientMetric m;
    m.gauge.value = value;
    return m;
}

// Prometheus wants each bucket to include the ones below it, so the separate counts are added up
// on the way: 3, 0, 2 become 3, 3, 5. The last bucket's bound is infinity, and its value is the
// number of all observations.
ClientMetric histogram(const std::uint64_t (&buckets)[kMetricsBucketCount + 1], std::uint64_t sumNs,
                       std::vector<ClientMetric::Label> labels = {}) {
    ClientMetric m;
    m.label = std::move(labels);
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i <= kMetricsBucketCount; ++i) {
        cumulative += buckets[i];
        ClientMetric::Bucket b;
        b.cumulative_count = cumulative;
        b.upper_bound =
            i < kMetricsBucketCount ? kMetricsBuckets[i] : std::numeric_limits<double>::infinity();
        m.histogram.bucket.push_back(b);
    }
    m.histogram.sample_count = cumulative;
    m.histogram.sample_sum = static_cast<double>(sumNs) * 1e-9;
    return m;
}

// The label for an index from codeIndex(): 4 gives "404", 13 gives "other".
std::string codeText(std::size_t i) {
    return i < std::size(kMetricsCodes) ? std::to_string(kMetricsCodes[i]) : "other";
}

// Adds one thread's counts to the sums, place by place.
template <class C, std::size_t N> void addUp(std::uint64_t (&sums)[N], const C (&counts)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        sums[i] += counts[i].get();
}

// One counter of the family for each value of its label: values[i] as label="names[i]".
template <std::size_t N>
void addLabelledCounters(MetricFamily& f, const std::uint64_t (&values)[N],
                         const std::string_view (&names)[N], const std::string& label) {
    for (std::size_t i = 0; i < N; ++i)
        f.metric.push_back(
            counter(static_cast<double>(values[i]), {{label, std::string(names[i])}}));
}

} // namespace

std::string Metrics::exposition(const Gauges& gauges) const {
    Totals t;
    {
        // Keeps the list from growing under the loop. It does not stop the counting, so a request
        // seen in the counter may still be missing from its histogram; a later scrape has it. The
        // text is built after the lock is released, so a new thread waits only for the adding up.
        std::lock_guard lock(mutex_);
        for (const auto& b : blocks_) {
            t.gamesStarted += b->gamesStarted.get();
            addUp(t.gamesEnded, b->gamesEnded);
            for (std::size_t r = 0; r < kRoutes; ++r) {
                addUp(t.requests[r], b->requests[r]);
                addUp(t.requestBuckets[r], b->requestTimes[r].buckets);
                t.requestSumNs[r] += b->requestTimes[r].sumNs.get();
            }
            addUp(t.storeBuckets, b->storeTimes.buckets);
            t.storeSumNs += b->storeTimes.sumNs.get();
            addUp(t.storeErrors, b->storeErrors);
            addUp(t.refused, b->refused);
            addUp(t.limitsHit, b->limitsHit);
        }
    }
    const auto d = [](std::uint64_t v) { return static_cast<double>(v); };
    std::vector<MetricFamily> out;

    out.push_back(family("orbelin_games_started_total", "Games started on this server.",
                         MetricType::Counter));
    out.back().metric.push_back(counter(d(t.gamesStarted)));

    out.push_back(family("orbelin_games_ended_total",
                         "Games ended on this server: landed, crashed, or expired for being idle.",
                         MetricType::Counter));
    addLabelledCounters(out.back(), t.gamesEnded, kEndNames, "outcome");

    if (gauges.liveGames) {
        out.push_back(
            family("orbelin_live_games", "Games held by this server now.", MetricType::Gauge));
        out.back().metric.push_back(gauge(d(*gauges.liveGames)));
    }

    // Only the pairs that occurred, else every route would carry every code.
    out.push_back(family("orbelin_requests_total", "Requests answered, by route and status code.",
                         MetricType::Counter));
    // The first code, 200, is the exception: it is written even at 0 for each route but Other, so
    // those series exist before their first request.
    for (std::size_t r = 0; r < kRoutes; ++r)
        for (std::size_t c = 0; c < kMetricsCodeCount; ++c)
            if (t.requests[r][c] != 0 ||
                (c == 0 && r != static_cast<std::size_t>(MetricsRoute::Other)))
                out.back().metric.push_back(
                    counter(d(t.requests[r][c]),
                            {{"code", codeText(c)}, {"route", std::string(kRouteNames[r])}}));

    out.push_back(family("orbelin_request_duration_seconds",
                         "Time from a request's arrival to its reply, by route.",
                         MetricType::Histogram));
    for (std::size_t r = 0; r < kRoutes; ++r)
        out.back().metric.push_back(histogram(t.requestBuckets[r], t.requestSumNs[r],
                                              {{"route", std::string(kRouteNames[r])}}));

    out.push_back(family("orbelin_store_request_duration_seconds",
                         "Time of each call of the game store, from the call to its answer.",
                         MetricType::Histogram));
    out.back().metric.push_back(histogram(t.storeBuckets, t.storeSumNs));

    out.push_back(family("orbelin_store_errors_total",
                         "Calls of the game store that failed: unreachable or late, or full.",
                         MetricType::Counter));
    addLabelledCounters(out.back(), t.storeErrors, kStoreErrorNames, "kind");

    out.push_back(family("orbelin_connections_open", "Connections open now.", MetricType::Gauge));
    out.back().metric.push_back(gauge(d(gauges.connectionsOpen)));

    out.push_back(family("orbelin_connections_refused_total",
                         "Connections closed before any request was read, by reason.",
                         MetricType::Counter));
    addLabelledCounters(out.back(), t.refused, kRefusalNames, "reason");

    out.push_back(family("orbelin_limits_hit_total",
                         "Requests (429) and connections (503) refused by a limit per client "
                         "address, by limit.",
                         MetricType::Counter));
    addLabelledCounters(out.back(), t.limitsHit, kLimitNames, "limit");

    return prometheus::TextSerializer().Serialize(out);
}

#else

std::string Metrics::exposition(const Gauges&) const {
    return {};
}

#endif

HttpReply metricsReply(const Metrics& metrics, const Metrics::Gauges& gauges,
                       std::string_view method, bool addressAllowed) {
#ifndef ORBELIN_PROMETHEUS
    (void)metrics;
    (void)gauges;
    (void)method;
    (void)addressAllowed;
    return textReply(404, "this build of the server has no metrics");
#else
    // The method is checked before the address, so a POST gets 405 from any address. A HEAD builds
    // the whole text as well, as its Content-Length has to be that of the body.
    if (method != "GET" && method != "HEAD") {
        HttpReply reply = textReply(405, "only GET and HEAD are served");
        reply.allowGet = true;
        return reply;
    }
    if (!addressAllowed)
        return textReply(403, "metrics are not served to this address (see --metrics-from)");
    HttpReply reply;
    reply.body = metrics.exposition(gauges);
    // A view of a static constant, so it stays valid after this function returns; contentType does
    // not own its text.
    reply.contentType = Metrics::kContentType;
    return reply;
#endif
}

} // namespace orbelin::server
