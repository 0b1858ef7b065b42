// A game store that times every call of the store it wraps, and counts the calls that fail,
// in the server's Metrics. Everything else passes straight through.
#pragma once

#include <memory>

#include "server/GameStore.h"
#include "server/Metrics.h"

namespace orbelin::server {

class MeteredGameStore final : public GameStore {
public:
    MeteredGameStore(std::unique_ptr<GameStore> inner, Metrics& metrics);

    void open(const StoredGame& game, OpenDone done) override;
    void change(std::uint32_t id, std::int64_t nowNs, Change change, ChangeDone done) override;
    void check(CheckDone done) override;
    std::size_t sweep(std::int64_t nowNs) override { return inner_->sweep(nowNs); }
    std::optional<std::size_t> liveGames() const override { return inner_->liveGames(); }
    void loopStarted(boost::asio::io_context& loop) override { inner_->loopStarted(loop); }
    void loopStopped() override { inner_->loopStopped(); }
    bool shared() const override { return inner_->shared(); }

private:
    std::unique_ptr<GameStore> inner_;
    Metrics& metrics_;
};

} // namespace orbelin::server
