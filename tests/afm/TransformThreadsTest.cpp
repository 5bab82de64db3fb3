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

// The choice follows the times: threads while they are faster, one thread
// once they are slower, and now and then the other again.
TEST(ThreadChoice, UsesTheFasterAndTriesTheOtherNowAndThen)
{
    afm::ThreadChoice choice;
    EXPECT_EQ(choice.pick(16, 1), 1u);
    EXPECT_EQ(choice.pick(16, 8), 8u) << "threads are tried first";
    choice.record(16, 8, 1.0e-3);
    EXPECT_EQ(choice.pick(16, 8), 1u) << "then one thread, to compare";
    choice.record(16, 1, 4.0e-3);
    unsigned threaded = 0;
    for (int i = 0; i < 64; ++i)
        threaded += choice.pick(16, 8) == 8;
    EXPECT_GE(threaded, 56u) << "threads pay";
    EXPECT_LT(threaded, 64u) << "one thread is tried again now and then";
    for (int i = 0; i < 40; ++i)
        choice.record(16, 8, 20.0e-3);  // the machine is loaded: threads now cost
    unsigned single = 0;
    for (int i = 0; i < 64; ++i)
        single += choice.pick(16, 8) == 1;
    EXPECT_GE(single, 56u);
    EXPECT_LT(single, 64u);
    EXPECT_EQ(choice.pick(20, 8), 8u) << "each size learns for itself";
}
