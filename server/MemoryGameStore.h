// The games in this process's memory: a table split into locked shards, with the limit on live
// games and the idle timeout. Every call completes before it returns. The default store, so a
// single server needs nothing else.
#pragma once

#include <memory>

#include "server/GameStore.h"

namespace orbelin::server {

class MemoryGameStore final : public GameStore {
public:
    using LogSink = std::function<void(std::string_view line)>;

    // log receives the line of each game removed for being idle.
    MemoryGameStore(std::size_t maxGames, std::int64_t idleTimeoutNs, LogSink log);
    ~MemoryGameStore() override;

    void open(const StoredGame& game, OpenDone done) override;
    void change(std::uint32_t id, std::int64_t nowNs, Change change, ChangeDone done) override;
    void check(CheckDone done) override;
    std::size_t sweep(std::int64_t nowNs) override;
    std::optional<std::size_t> liveGames() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace orbelin::server
