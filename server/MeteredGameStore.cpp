#include "server/MeteredGameStore.h"

#include "server/MonotonicClock.h"
#include "server/RecyclingPool.h"

namespace orbelin::server {

namespace {

std::optional<StoreError> errorOf(StoreStatus status) {
    switch (status) {
    case StoreStatus::Unavailable:
        return StoreError::Unavailable;
    case StoreStatus::Full:
        return StoreError::Full;
    default:
        return std::nullopt; // a game that is not there is an answer, not a failure
    }
}

// One state request's call in flight: kept for the next call of the thread, as the completion
// holds it by a plain pointer (which a std::function keeps without allocating), so that timing
// a call allocates nothing.
struct TimedChange {
    Metrics* metrics = nullptr;
    std::int64_t startNs = 0;
    GameStore::ChangeDone done;
};

thread_local RecyclingPool<TimedChange> timedChanges;

} // namespace

MeteredGameStore::MeteredGameStore(std::unique_ptr<GameStore> inner, Metrics& metrics)
    : inner_(std::move(inner)), metrics_(metrics) {}

void MeteredGameStore::open(const StoredGame& game, OpenDone done) {
    inner_->open(game, [this, startNs = monotonicNs(), done = std::move(done)](
                           StoreStatus status, std::uint32_t id, std::string_view reason) {
        metrics_.storeCall(monotonicNs() - startNs, errorOf(status));
        done(status, id, reason);
    });
}

void MeteredGameStore::change(std::uint32_t id, std::int64_t nowNs, Change change,
                              ChangeDone done) {
    TimedChange* t = timedChanges.take(); // given back by the completion, which comes once
    t->metrics = &metrics_;
    t->done = std::move(done);
    t->startNs = monotonicNs();
    inner_->change(id, nowNs, std::move(change), [t](StoreStatus status, std::string_view reason) {
        t->metrics->storeCall(monotonicNs() - t->startNs, errorOf(status));
        GameStore::ChangeDone done = std::move(t->done);
        timedChanges.give(t);
        done(status, reason);
    });
}

void MeteredGameStore::check(CheckDone done) {
    inner_->check(
        [this, startNs = monotonicNs(), done = std::move(done)](bool ok, std::string_view reason) {
            metrics_.storeCall(monotonicNs() - startNs,
                               ok ? std::nullopt : std::optional(StoreError::Unavailable));
            done(ok, reason);
        });
}

} // namespace orbelin::server
