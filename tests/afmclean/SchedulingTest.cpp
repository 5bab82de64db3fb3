// How a run lends its cores to the scans in progress.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "RunProgram.h"
#include "afmclean/CoreBudget.h"

using afmclean::CoreBudget;

// A session of four large scans and 64 small ones on 15 cores: the large
// ones ask for about their share of what is left, the small ones for one
// core, and the last few for the cores the others gave back.
TEST(CoreBudget, SharesFollowTheSizesLeft)
{
    std::vector<std::uint64_t> sizes(4, 16);
    sizes.insert(sizes.end(), 64, 1);
    const std::vector<unsigned> shares = CoreBudget(15, 15).shares(sizes);
    ASSERT_EQ(shares.size(), sizes.size());
    EXPECT_EQ(shares[0], 2u);  // 15 x 16 / 128
    EXPECT_EQ(shares[1], 2u);  // 15 x 16 / 112
    EXPECT_EQ(shares[2], 3u);  // 15 x 16 / 96, a half rounded up
    EXPECT_EQ(shares[3], 3u);  // 15 x 16 / 80
    EXPECT_EQ(shares[4], 1u);
    EXPECT_EQ(shares[60], 2u);  // 15 / 8
    EXPECT_EQ(shares[66], 8u);  // 15 / 2
    EXPECT_EQ(shares[67], 15u);

    EXPECT_EQ(CoreBudget(15, 4).shares({100})[0], 4u) << "held at the most a scan may have";
    EXPECT_EQ(CoreBudget(1, 15).shares({100, 1})[0], 1u) << "one core: one each";
    EXPECT_EQ(CoreBudget(8, 8).shares({0, 0})[1], 1u) << "empty files still get a core";
}

// A worker gets what is free up to what it asks, and waits while nothing is.
TEST(CoreBudget, TakeWaitsForAFreeCore)
{
    CoreBudget budget(3, 3);
    EXPECT_EQ(budget.take(2), 2u);
    EXPECT_EQ(budget.take(5), 1u);
    std::atomic<unsigned> got{0};
    std::thread waiter([&] { got = budget.take(2); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(got.load(), 0u) << "no core was free";
    budget.give(2);
    waiter.join();
    EXPECT_EQ(got.load(), 2u);
}

// Without -j a run uses the cores the process may run on (taskset, a batch
// system's cpuset), not every core of the machine.
TEST(CoreBudget, DefaultJobsAreTheCoresTheProcessMayUse)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);
    for (std::size_t count = 1; count <= cpus.size(); ++count) {
        const ProgramResult help = runProgram({"--help"}, "", [&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (std::size_t k = 0; k < count; ++k)
                CPU_SET(cpus[k], &set);
            sched_setaffinity(0, sizeof set, &set);
            unsetenv("OMP_NUM_THREADS");
            unsetenv("AFM_THREADS");
        });
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("(default: the " + std::to_string(count) + " this process may use)"), std::string::npos)
            << help.out;
    }
}
