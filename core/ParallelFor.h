#pragma once
// Splitting a loop across the cores, safe against a body that throws and
// against a thread that cannot be started.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

// The most threads one loop runs on, however many cores there are or are asked for.
inline constexpr int64_t MaxLoopThreads = 16;

// The cores a loop may use, at most MaxLoopThreads.
inline int64_t LoopThreads() {
    return std::clamp<int64_t>(std::thread::hardware_concurrency(), 1, MaxLoopThreads);
}

// Starts a worker; throws (std::system_error) when no thread can be had.
struct TStartThread {
    template <class Work> std::jthread operator()(Work&& work) const {
        return std::jthread(std::forward<Work>(work));
    }
};

// Runs fn(begin, end) over [0, n) in consecutive shares of at least
// minPerThread, one per thread up to maxThreads; the last share runs on the
// calling thread, and so does any share whose thread cannot be started.
// Every thread is joined before this returns or throws. An exception of the
// calling thread's share goes on; otherwise that of the first share that threw
// is rethrown here.
template <class Fn, class Start = TStartThread>
void ParallelFor(int64_t n, int64_t minPerThread, const Fn& fn, int64_t maxThreads = LoopThreads(),
                 Start start = {}) {
    const int64_t threads =
        std::min(maxThreads, std::max<int64_t>(1, n / std::max<int64_t>(1, minPerThread)));
    if (threads <= 1) {
        fn(int64_t(0), n);
        return;
    }
    std::vector<std::exception_ptr> failed(size_t(threads - 1));
    {
        std::vector<std::jthread> pool; // joins on every way out of this block
        pool.reserve(size_t(threads - 1));
        for (int64_t t = 0; t < threads - 1; ++t) {
            auto share = [&fn, &failed, t, begin = n * t / threads,
                          end = n * (t + 1) / threads]() noexcept {
                try {
                    fn(begin, end);
                } catch (...) {
                    failed[size_t(t)] = std::current_exception();
                }
            };
            try {
                pool.push_back(start(share));
            } catch (...) {
                // No thread to spare: this share runs here instead.
                share();
            }
        }
        fn(n * (threads - 1) / threads, n);
    }
    for (const auto& e : failed)
        if (e) std::rethrow_exception(e);
}
