// The server's counters for Prometheus (GET /metrics): games, requests and their times, the
// store's calls, connections. Each thread counts in a block of its own, with no lock and no
// shared cache line; a scrape adds the blocks up and writes Prometheus' text format.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/HttpReply.h"

namespace orbelin::server {

enum class Limit; // AddressLimits.h

// Every label has a small fixed set of values.
enum class MetricsRoute : unsigned char { Start, Stav, Healthz, Metrics, Page, Other, Count };
enum class GameEnd : unsigned char { Landed, Crashed, Expired, Count };
enum class StoreError : unsigned char { Unavailable, Full, Count };
// Why a connection was closed before its first request was read.
enum class ConnectionRefusal : unsigned char { MaxConnections, PerAddress, Count };

// The route a request's target counts under (a page's files count as Page where they are
// served, not here).
MetricsRoute metricsRouteOf(std::string_view target);

// The upper bounds of the time histograms' buckets, in seconds: 0.1 ms to 1 s.
inline constexpr double kMetricsBuckets[] = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01,
                                             0.025,  0.05,    0.1,    0.25,  0.5,    1.0};
inline constexpr std::size_t kMetricsBucketCount = std::size(kMetricsBuckets);

// The status codes counted each under its own label; any other counts as "other".
inline constexpr int kMetricsCodes[] = {200, 304, 400, 403, 404, 405, 408,
                                        413, 429, 431, 500, 501, 503};
inline constexpr std::size_t kMetricsCodeCount = std::size(kMetricsCodes) + 1;

class Metrics {
public:
    Metrics();
    ~Metrics();
    Metrics(const Metrics&) = delete;
    Metrics& operator=(const Metrics&) = delete;

    void gameStarted();
    void gameEnded(GameEnd how, std::uint64_t n = 1);
    // A request answered with status, durationNs after it had arrived whole.
    void request(MetricsRoute route, int status, std::int64_t durationNs);
    // A call of the game store that took durationNs; error when it failed.
    void storeCall(std::int64_t durationNs, std::optional<StoreError> error);
    void connectionRefused(ConnectionRefusal why);
    // A request or connection refused by one of the limits per client address.
    void limitHit(Limit limit);

    // What is read off elsewhere at each scrape.
    struct Gauges {
        std::optional<std::size_t> liveGames; // when the store counts them, else left out
        std::size_t connectionsOpen = 0;
    };

    // The whole exposition in Prometheus' text format (version 0.0.4); empty in a build
    // without prometheus-cpp.
    std::string exposition(const Gauges& gauges) const;

    // The Content-Type of the exposition.
    static constexpr std::string_view kContentType = "text/plain; version=0.0.4; charset=utf-8";

    struct Block; // one thread's counters

private:
    Block& block();
    Block& blockOfThisThread();

    std::uint64_t id_; // never reused, so a thread's cached block is never another's
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Block>> blocks_;
};

// The reply to a request for /metrics: the exposition for GET (and HEAD) from an address that may
// read it, 403 for any other address (the page is there, but not for it: an operator who set
// --metrics-from too narrow sees why), 405 for another method, 404 in a build without it.
HttpReply metricsReply(const Metrics& metrics, const Metrics::Gauges& gauges,
                       std::string_view method, bool addressAllowed);

} // namespace orbelin::server
