#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "afm/ThreadChoice.h"
#include "afm/WorkerPool.h"

// Every item of every phase done exactly once, and no item of a phase before
// all of the one before: for one to many threads (more than the pool has),
// odd grains, empty phases, and several callers at once sharing the pool.
TEST(WorkerPool, EachItemOnceAndPhasesInOrder)
{
    const afm::WorkerPool::Phase phases[] = {{1000, 7}, {0, 3}, {1, 1}, {4096, 64}, {33, 2}};
    const unsigned count = 5;
    auto check = [&](unsigned threads) {
        std::vector<std::vector<std::atomic<int>>> done(count);
        for (unsigned p = 0; p < count; ++p)
            done[p] = std::vector<std::atomic<int>>(phases[p].items);
        std::atomic<int> outOfOrder{0};
        auto body = [&](unsigned phase, std::size_t begin, std::size_t end) {
            for (unsigned before = 0; before < phase; ++before) {
                for (const std::atomic<int>& d : done[before])
                    outOfOrder += d.load() != 1;
            }
            for (std::size_t i = begin; i < end; ++i)
                ++done[phase][i];
        };
        afm::WorkerPool::run(threads, phases, count, body);
        int wrong = 0;
        for (unsigned p = 0; p < count; ++p) {
            for (const std::atomic<int>& d : done[p])
                wrong += d.load() != 1;
        }
        EXPECT_EQ(wrong, 0) << threads << " threads";
        EXPECT_EQ(outOfOrder.load(), 0) << threads << " threads";
    };
    for (unsigned threads : {1u, 2u, 3u, 8u, 15u, 64u})
        check(threads);
    std::vector<std::thread> callers;
    for (unsigned c = 0; c < 6; ++c)
        callers.emplace_back([&, c] { check(2 + c); });
    for (std::thread& t : callers)
        t.join();
}

// Picks of count calls of size k with allowed threads; how many were threaded.
unsigned threadedPicks(afm::ThreadChoice& choice, unsigned k, unsigned allowed, unsigned count)
{
    unsigned threaded = 0;
    for (unsigned i = 0; i < count; ++i)
        threaded += choice.pick(k, allowed) == allowed;
    return threaded;
}

// The choice follows the times: both tried in turn at first, then the
// faster, the other tried again about once in 32 x r calls (r its time over
// the faster's), one held-up transform ignored, a lasting change followed;
// each size and each number of threads learns for itself.
TEST(ThreadChoice, UsesTheFasterAndTriesTheOtherNowAndThen)
{
    afm::ThreadChoice choice;
    EXPECT_EQ(choice.pick(16, 1), 1u);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(choice.pick(16, 8), 8u) << "threads, then one thread, in turn";
        choice.record(16, 8, 1.0e-3);
        EXPECT_EQ(choice.pick(16, 8), 1u);
        choice.record(16, 1, 4.0e-3);
    }
    // Threads 4 times as fast: one thread tried once in 128 calls.
    EXPECT_EQ(threadedPicks(choice, 16, 8, 1280), 1270u);
    choice.record(16, 8, 50.0e-3);  // one transform held up by the system
    EXPECT_EQ(threadedPicks(choice, 16, 8, 128), 127u) << "one long time does not turn the choice";
    for (int i = 0; i < 4; ++i)
        choice.record(16, 8, 20.0e-3);  // the machine is loaded: threads now cost 5 times one thread's time
    EXPECT_EQ(threadedPicks(choice, 16, 8, 1600), 10u);
    choice.record(16, 1, 4.0e-3);
    EXPECT_EQ(choice.pick(20, 8), 8u) << "each size learns for itself";
    EXPECT_EQ(choice.pick(16, 2), 2u) << "and each number of threads";
    EXPECT_EQ(choice.pick(16, 15), 1u) << "8 to 15 threads share their times";
}
