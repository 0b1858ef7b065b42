// A thread's pool of finished objects of one kind, handed out again so that a request that uses
// one allocates nothing once the thread has served a few (their strings keep the room they grew).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace orbelin::server {

// T's `done` is the completion it carries; it is let go when the object comes back, so that
// nothing it captured lives on in the pool. Up to kKept objects are kept, the rest deleted.
template <class T> class RecyclingPool {
public:
    T* take() {
        if (free_.empty())
            return new T;
        T* t = free_.back().release();
        free_.pop_back();
        return t;
    }
    void give(T* t) {
        t->done = nullptr;
        if (free_.size() < kKept)
            free_.emplace_back(t);
        else
            delete t;
    }

private:
    static constexpr std::size_t kKept = 64;
    std::vector<std::unique_ptr<T>> free_;
};

} // namespace orbelin::server
