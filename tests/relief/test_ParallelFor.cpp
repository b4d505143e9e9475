// The loop split across threads: every index once, and no thread left
// unjoined when a share throws or a thread cannot be started.
#include "ParallelFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

TEST(ParallelFor, EveryIndexOnceInAtMostTheThreadsAllowed) {
    struct Case {
        int64_t n, minPerThread, maxThreads;
    } cases[] = {{0, 1, 4}, {1, 1, 4}, {10, 1, 4}, {7, 1, 16}, {1000, 64, 8}, {100, 200, 4}};
    for (const auto& k : cases) {
        std::vector<std::atomic<int>> seen(size_t(k.n));
        std::vector<std::thread::id> by(size_t(k.n));
        ParallelFor(
            k.n, k.minPerThread,
            [&](int64_t begin, int64_t end) {
                for (int64_t i = begin; i < end; ++i) {
                    ++seen[size_t(i)];
                    by[size_t(i)] = std::this_thread::get_id();
                }
            },
            k.maxThreads);
        for (int64_t i = 0; i < k.n; ++i)
            EXPECT_EQ(seen[size_t(i)], 1) << k.n << " at " << i;
        const std::set<std::thread::id> threads(by.begin(), by.end());
        EXPECT_LE(int64_t(threads.size()), std::max<int64_t>(1, k.maxThreads)) << k.n;
        // The last share is the calling thread's.
        if (k.n > 0) {
            EXPECT_EQ(by.back(), std::this_thread::get_id()) << k.n;
        }
    }
}

// Four shares of one index each; the workers finish only once the caller's
// share has started, so none of them is done when it throws.
class ParallelForFaults : public ::testing::Test {
protected:
    static constexpr int64_t shares = 4;
    // The share [index, index + 1) throws.
    auto Body(int64_t throwing) {
        return [this, throwing](int64_t begin, int64_t) {
            by[size_t(begin)] = std::this_thread::get_id();
            if (begin == shares - 1)
                released = true;
            else
                while (!released)
                    std::this_thread::yield();
            if (begin == throwing) throw std::runtime_error("share " + std::to_string(begin));
            ++finished;
        };
    }
    // Expects the exception of share `throwing`, with every other share done.
    template <class Start> void ExpectRethrownAfterTheOthers(int64_t throwing, Start start) {
        try {
            ParallelFor(shares, 1, Body(throwing), shares, start);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), "share " + std::to_string(throwing));
        }
        EXPECT_EQ(finished, shares - 1);
    }
    std::atomic<bool> released = false;
    std::atomic<int> finished = 0;
    std::vector<std::thread::id> by = std::vector<std::thread::id>(shares);
};

TEST_F(ParallelForFaults, TheCallersExceptionArrivesOnceTheWorkersAreJoined) {
    ExpectRethrownAfterTheOthers(shares - 1, TStartThread{});
}

TEST_F(ParallelForFaults, AWorkersExceptionIsRethrownOnTheCaller) {
    ExpectRethrownAfterTheOthers(1, TStartThread{});
    EXPECT_NE(by[1], std::this_thread::get_id());
}

// The second thread cannot be started: its share runs on the calling thread,
// before the caller's own share releases the workers.
TEST_F(ParallelForFaults, AShareWithoutAThreadRunsOnTheCaller) {
    int starts = 0;
    auto second_fails = [&starts](auto&& work) {
        if (++starts == 2)
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        return TStartThread{}(std::forward<decltype(work)>(work));
    };
    released = true; // the share run in place must not wait for the caller's
    ParallelFor(shares, 1, Body(-1), shares, second_fails);
    EXPECT_EQ(finished, shares);
    EXPECT_EQ(by[1], std::this_thread::get_id());
    EXPECT_NE(by[0], std::this_thread::get_id());
    EXPECT_NE(by[2], std::this_thread::get_id());
    EXPECT_EQ(by[3], std::this_thread::get_id());

    // And when that share throws, the started threads are joined first.
    starts = 0;
    finished = 0;
    ExpectRethrownAfterTheOthers(1, second_fails);
    EXPECT_EQ(by[1], std::this_thread::get_id());
}

} // namespace
