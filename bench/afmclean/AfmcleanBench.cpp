// afmclean over a generated session of 64 scans of 512 x 512 and 4 of
// 2048 x 2048, in one process, rounds alternating:
//  - files per second of whole runs with -j 1 (one core) and with more
//    cores, and their ratio per core (how far the runs scale);
//  - beside them, the chain alone on the scans already read, with as many
//    cores lent to the scans as afmclean lends them: how far this machine
//    lets the cleaning itself scale (the scans in progress share its
//    memory), and the ratio of the two rates, round by round (how much of
//    that the whole runs keep);
//  - the machine alone on as many threads: the chain on scans small enough
//    to stay in each core's cache, and copies that only the memory holds;
//  - at 512 x 512, the share of a run's time spent outside the cleaning chain
//    itself (reading, hashing, previews, writing): a -j 1 run over the 512
//    scans against the chain alone on the same scans, read beforehand.
// Medians of the rounds. The machine is shared: compare the ratios, which
// come from rounds taken side by side, rather than the absolute times.
//
//   afmclean_bench [ROUNDS] [FOLDER]     (3 rounds; a scratch folder in /tmp)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <time.h>
#include <utility>
#include <vector>

#include "afmclean/Batch.h"
#include "afmclean/ProcessSetup.h"
#include "afmclean/CoreBudget.h"
#include "ostrel/images/ImageAFM.h"
#include "ostrel/images/Trace.h"
#include "ostrel/signal/Cleaning.h"
#include "ostrel/signal/Signal1D.h"
#include "afm/ThreadLimit.h"
#include "ostrel/signal/TransformThreads.h"
#include "tools/SynthScan.h"

namespace fs = std::filesystem;

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU time of the whole process, every thread.
double cpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Wall and CPU seconds of f().
template <typename F>
std::pair<double, double> timed(F f)
{
    const double wall = now(), cpu = cpuNow();
    f();
    return {now() - wall, cpuNow() - cpu};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void writeSession(const std::string& folder, const std::string& name, int count, int size, std::uint32_t seed)
{
    fs::create_directories(folder);
    for (int k = 0; k < count; ++k) {
        SynthScanOptions options;
        options.width = size;
        options.height = size;
        options.seed = seed + k;
        options.channels = 1 + k % 2;
        writeSynthScan(folder + "/" + name + "-" + std::to_string(k) + ".000", options);
    }
}

// One whole run of the program, in this process; its wall time in seconds.
double runOnce(const std::vector<std::string>& inputs, const std::string& out, unsigned jobs)
{
    fs::remove_all(out);
    std::vector<std::string> words{"afmclean"};
    words.insert(words.end(), inputs.begin(), inputs.end());
    for (const char* w : {"-o", out.c_str(), "-q", "-j"})
        words.push_back(w);
    words.push_back(std::to_string(jobs));
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    std::istringstream in;
    std::ostringstream out_, err;
    const double start = now();
    const int status = afmclean::runBatch(static_cast<int>(argv.size()), argv.data(), in, out_, err, false);
    const double seconds = now() - start;
    if (status != 0) {
        std::fprintf(stderr, "afmclean ended with status %d: %s\n", status, err.str().c_str());
        std::exit(1);
    }
    return seconds;
}

// The chain alone (Ostrel's Auto, the default method) over scans already
// read, on one core.
double chainOnly(const std::vector<std::unique_ptr<ostrel::Signal1D>>& sources)
{
    ostrel::setTransformThreadLimit(1);
    const double start = now();
    for (const auto& source : sources) {
        ostrel::NoiseBand band;
        delete ostrel::cleanAuto(*source, static_cast<unsigned>(source->getWidth()), 12.0, band);
    }
    const double seconds = now() - start;
    ostrel::setTransformThreadLimit(0);
    return seconds;
}

// The chain alone over the same scans with threads cores, each scan lent
// its share as afmclean lends it (largest first): the most a batch could
// give on this machine, whose memory the scans in progress share.
double chainOnThreads(const std::vector<std::unique_ptr<ostrel::Signal1D>>& sources, unsigned threads)
{
    afmclean::CoreBudget budget(threads, afm::defaultTransformThreads());
    std::vector<std::uint64_t> sizes;
    for (const auto& source : sources)
        sizes.push_back(source->getCount());
    const std::vector<unsigned> shares = budget.shares(sizes);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k = next++; k < sources.size(); k = next++) {
            const unsigned cores = budget.take(shares[k]);
            ostrel::setTransformThreadLimit(cores);
            ostrel::NoiseBand band;
            delete ostrel::cleanAuto(*sources[k], static_cast<unsigned>(sources[k]->getWidth()), 12.0, band);
            budget.give(cores);
        }
    };
    const double start = now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(work);
    for (std::thread& thread : pool)
        thread.join();
    return now() - start;
}

// The machine alone, on threads threads at once, each on its own data:
// the chain on scans of 64 x 64, which stay in each core's cache, and a
// copy of 64 MB each, which only the memory holds. Seconds of the slowest.
double onThreads(unsigned threads, const std::function<void(unsigned)>& work)
{
    const double start = now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(work, t);
    for (std::thread& thread : pool)
        thread.join();
    return now() - start;
}

double cachedChains(unsigned threads)
{
    ostrel::Signal1D tiny(64 * 64);
    for (unsigned i = 0; i < tiny.getCount(); ++i)
        tiny[i] = ostrel::Complex(static_cast<double>((i * 7919u) % 1000u), 0.0);
    return onThreads(threads, [&](unsigned) {
        ostrel::setTransformThreadLimit(1);
        for (int k = 0; k < 20000; ++k) {
            ostrel::NoiseBand band;
            delete ostrel::cleanAuto(tiny, 64, 12.0, band);
        }
    });
}

double memoryCopies(unsigned threads, std::vector<std::vector<char>>& buffers)
{
    return onThreads(threads, [&](unsigned t) {
        std::vector<char>& from = buffers[2 * t];
        std::vector<char>& to = buffers[2 * t + 1];
        for (int k = 0; k < 8; ++k)
            std::memcpy(to.data(), from.data(), from.size());
    });
}

}  // namespace

int main(int argc, char** argv)
{
    // The allocator as the program sets it up.
    afmclean::keepFreedArrays();
    ostrel::setTraceTarget(ostrel::NO_TRACE);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string root = argc > 2 ? argv[2] : (fs::temp_directory_path() / "afmclean-bench").string();
    const std::string small = root + "/session/512", large = root + "/session/2048", out = root + "/out";
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    if (!fs::exists(small) || !fs::exists(large)) {
        std::printf("Writing the session into %s ...\n", root.c_str());
        writeSession(small, "s", 64, 512, 100);
        writeSession(large, "l", 4, 2048, 900);
    }
    const std::vector<std::string> session{small, large};
    std::vector<unsigned> jobCounts{1};
    for (unsigned j = 2; j < cores; j *= 2)
        jobCounts.push_back(j);
    jobCounts.push_back(cores);

    // The scans as the chain takes them, read once, largest first.
    std::vector<std::unique_ptr<ostrel::ImageAFM>> images;
    std::vector<std::unique_ptr<ostrel::Signal1D>> sources, smallSources;
    for (const std::string& folder : {large, small})
        for (const auto& entry : fs::directory_iterator(folder)) {
            images.push_back(std::make_unique<ostrel::ImageAFM>(entry.path().c_str()));
            sources.push_back(std::make_unique<ostrel::Signal1D>(*images.back()));
            if (folder == small)
                smallSources.push_back(std::make_unique<ostrel::Signal1D>(*sources.back()));
        }

    // The whole session, and its 512 x 512 scans alone: with four scans of
    // 2048 x 2048, one of them, cleaned by one worker, is the shortest a
    // session run can take, so the scans of one size show how far the
    // workers themselves scale.
    std::vector<std::vector<double>> runTimes(jobCounts.size()), smallTimes(jobCounts.size());
    std::vector<std::vector<double>> chainTimes(jobCounts.size()), smallChainTimes(jobCounts.size());
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t k = 0; k < jobCounts.size(); ++k) {
            runTimes[k].push_back(runOnce(session, out, jobCounts[k]));
            chainTimes[k].push_back(chainOnThreads(sources, jobCounts[k]));
            smallTimes[k].push_back(runOnce({small}, out, jobCounts[k]));
            smallChainTimes[k].push_back(chainOnThreads(smallSources, jobCounts[k]));
        }
        std::printf("round %d of %d done\n", r + 1, rounds);
        std::fflush(stdout);
    }
    // What the machine itself scales to: work that stays in the cache and
    // copies that go to memory, on as many threads as the runs.
    std::vector<std::vector<double>> cachedTimes(jobCounts.size()), copyTimes(jobCounts.size());
    std::vector<std::vector<char>> buffers(2 * cores, std::vector<char>(64u << 20, 1));
    for (int r = 0; r < rounds; ++r)
        for (std::size_t k = 0; k < jobCounts.size(); ++k) {
            cachedTimes[k].push_back(cachedChains(jobCounts[k]));
            copyTimes[k].push_back(memoryCopies(jobCounts[k], buffers));
        }
    buffers.clear();

    // The share outside the chain: a -j 1 run over the 512 x 512 scans and
    // the chain alone on them, one after the other, in rounds of their own
    // (three times as many: each takes about a second). In wall time, and in
    // CPU time, which the machine's other work moves less.
    std::vector<double> smallRun, smallChain, wallShares, cpuShares;
    for (int r = 0; r < 3 * rounds; ++r) {
        const auto run = timed([&] { runOnce({small}, out, 1); });
        const auto chain = timed([&] { chainOnly(smallSources); });
        smallRun.push_back(run.first);
        smallChain.push_back(chain.first);
        wallShares.push_back(1.0 - chain.first / run.first);
        cpuShares.push_back(1.0 - chain.second / run.second);
    }
    fs::remove_all(out);

    std::printf("\n%u cores; medians of %d rounds\n", cores, rounds);
    // Beside each run, the chain alone on as many threads: how far the
    // machine lets the cleaning itself scale, and how much of that afmclean keeps.
    const auto table = [&](const char* title, double files, const std::vector<std::vector<double>>& times,
                           const std::vector<std::vector<double>>& chain) {
        std::printf("\n%s\n%6s %10s %12s %16s %18s %14s\n", title, "-j", "seconds", "files/s", "rate/(N x -j 1)",
                    "chain alone: same", "run/chain");
        const double base = files / median(times[0]), chainBase = files / median(chain[0]);
        for (std::size_t k = 0; k < jobCounts.size(); ++k) {
            const double rate = files / median(times[k]), chainRate = files / median(chain[k]);
            std::vector<double> ratios;
            for (int r = 0; r < rounds; ++r)
                ratios.push_back(chain[k][r] / times[k][r]);
            std::printf("%6u %10.2f %12.2f %16.2f %18.2f %14.2f\n", jobCounts[k], median(times[k]), rate,
                        rate / base / jobCounts[k], chainRate / chainBase / jobCounts[k], median(ratios));
        }
    };
    table("Session: 64 scans of 512 x 512 and 4 of 2048 x 2048", 68.0, runTimes, chainTimes);
    table("The 64 scans of 512 x 512 alone", 64.0, smallTimes, smallChainTimes);
    std::printf("\nThe machine alone: rate per thread against one thread\n%6s %22s %24s %14s\n", "threads",
                "chain, 64 x 64 (cache)", "copies of 64 MB (memory)", "memory GB/s");
    for (std::size_t k = 0; k < jobCounts.size(); ++k) {
        const unsigned n = jobCounts[k];
        const double gigabytes = 2.0 * 8 * 64 * n / 1024.0;  // read and written
        std::printf("%6u %22.2f %24.2f %14.1f\n", n, median(cachedTimes[0]) / median(cachedTimes[k]),
                    median(copyTimes[0]) / median(copyTimes[k]), gigabytes / median(copyTimes[k]));
    }
    std::printf("\n512 x 512, -j 1 (%d rounds): run %.3f s, chain alone %.3f s for 64 scans; outside the chain "
                "%.1f %% of the wall time, %.1f %% of the CPU time\n",
                3 * rounds, median(smallRun), median(smallChain), 100.0 * median(wallShares),
                100.0 * median(cpuShares));
    return 0;
}
